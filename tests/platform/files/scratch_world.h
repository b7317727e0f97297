// The file tests' world: the shared scratch world with c: on drive_c, d: on drive_d and z: on
// the host root; the current directory is c:\.
#pragma once

#include "tests/support/scratch_world.h"

namespace nb::files::testing {

class ScratchWorldTest : public nb::testing::ScratchWorldTest {
 protected:
  ScratchWorldTest()
      : nb::testing::ScratchWorldTest({.drives = "c=drive_c\nd=drive_d\nz=/\n",
                                       .folders = {"drive_c", "drive_d"},
                                       .current_folder = "drive_c"}) {}
};

}  // namespace nb::files::testing
