// A throw-away world for the handle-layer and stream tests: a fresh folder under /tmp whose
// drives.ini maps c: to drive_c, z: to the host root and d: to cdrom_d, a CD-ROM drive. NB_WORLD
// points at it and the current directory is c:\ while the fixture lives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace nb::testing {

class DriveWorldTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of a path relative to the world root ("drive_c/in/a.txt").
  std::string Host(std::string_view relative) const;
  void MakeDir(std::string_view relative) const;
  void WriteFile(std::string_view relative, std::string_view content) const;
  std::string ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  // Clears or sets the owner write permission directly on the host.
  void SetHostWritable(std::string_view relative, bool writable) const;
  // Changes the time zone for the rest of the test (restored in TearDown).
  void SetTimeZone(const char* zone);

  std::string root_;

 private:
  std::string saved_cwd_;
  std::string saved_zone_;
  bool zone_changed_ = false;
  bool had_zone_ = false;
};

}  // namespace nb::testing
