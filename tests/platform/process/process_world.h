// The process tests' world: the shared scratch world (c: on drive_c with c:\windows\system32,
// z: on the host root, current directory c:\) with PATH empty while the fixture lives;
// places_ makes <world>/caller the caller's program folder.
#pragma once

#include "platform/process/program_search.h"
#include "tests/support/scratch_world.h"

namespace nb::process::testing {

class ProcessWorldTest : public nb::testing::ScratchWorldTest {
 protected:
  ProcessWorldTest()
      : nb::testing::ScratchWorldTest(
            {.drives = "c=drive_c\nz=/\n", .folders = {"drive_c/windows/system32", "caller"}}) {}

  void SetUp() override {
    nb::testing::ScratchWorldTest::SetUp();
    SetEnv("PATH", "");
    places_.caller_directory = Host("caller");
  }

  SearchPlaces places_;
};

}  // namespace nb::process::testing
