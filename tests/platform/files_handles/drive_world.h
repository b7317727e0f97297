// The world of the handle-layer and stream tests: the shared scratch world with c: on drive_c,
// z: on the host root and d: on cdrom_d, a CD-ROM drive; the current directory is c:\.
#pragma once

#include "tests/support/scratch_world.h"

namespace nb::testing {

class DriveWorldTest : public ScratchWorldTest {
 protected:
  DriveWorldTest()
      : ScratchWorldTest({.drives = "c=drive_c\nz=/\nd=cdrom_d,cdrom\n",
                          .folders = {"drive_c", "cdrom_d"},
                          .current_folder = "drive_c"}) {}
};

}  // namespace nb::testing
