// The profile tests' world: the shared scratch world with only c: (drive_c) and the Windows
// directory; the current directory is c:\.
#pragma once

#include "tests/support/scratch_world.h"

namespace nb::profile::testing {

class ProfileWorldTest : public nb::testing::ScratchWorldTest {
 protected:
  ProfileWorldTest()
      : nb::testing::ScratchWorldTest({.drives = "c=drive_c\n", .folders = {"drive_c/windows"}}) {}
};

}  // namespace nb::profile::testing
