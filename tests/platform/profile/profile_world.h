// A throw-away world for the profile tests: a fresh folder under /tmp with drives.ini
// (c=drive_c) and the Windows directory, NB_WORLD pointing at it and the current directory in
// drive_c. NB_WORLD and the current directory are put back and the folder removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace nb::profile::testing {

class ProfileWorldTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of a path below the world root ("drive_c/windows/a.ini").
  std::string HostPath(std::string_view relative) const;
  std::string WindowsFile(std::string_view name) const {
    return HostPath("drive_c/windows/" + std::string(name));
  }
  void WriteHostFile(const std::string& host_path, std::string_view content) const;
  // The content of a host file; nothing when it cannot be read.
  std::optional<std::string> ReadHostFile(const std::string& host_path) const;

  std::string root_;

 private:
  std::string saved_cwd_;
  std::optional<std::string> saved_world_;
};

}  // namespace nb::profile::testing
