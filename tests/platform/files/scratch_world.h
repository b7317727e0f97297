// A throw-away world for the file tests: a fresh folder under /tmp whose drives.ini maps
// c: to drive_c, d: to drive_d and z: to the host root; NB_WORLD points at it and the current
// directory is c:\ while the fixture lives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace nb::files::testing {

class ScratchWorldTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of a path relative to the world root ("drive_c/in/a.txt").
  std::string Host(std::string_view relative) const;
  void MakeDir(std::string_view relative) const;
  void WriteFile(std::string_view relative, std::string_view content) const;
  std::string ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  // Sets or clears the owner write permission directly on the host.
  void SetHostWritable(std::string_view relative, bool writable) const;

  std::string root_;

 private:
  std::string saved_cwd_;
};

}  // namespace nb::files::testing
