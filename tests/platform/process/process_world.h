// A throw-away world for the process tests: a fresh folder under /tmp whose drives.ini maps
// c: to drive_c and z: to the host root, with c:\windows and c:\windows\system32; NB_WORLD
// points at it, the current directory is c:\ and PATH is empty while the fixture lives.
// places_ makes <world>/caller the caller's program folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/process/program_search.h"

namespace nb::process::testing {

class ProcessWorldTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of a path relative to the world root ("drive_c/apps/tool.exe").
  std::string Host(std::string_view relative) const;
  void MakeDir(std::string_view relative) const;
  void WriteFile(std::string_view relative, std::string_view content, mode_t mode = 0644) const;
  // Copies a host program (a runnable one by default) into the world, mode 0755.
  void InstallProgram(std::string_view relative, const std::string& source = "/bin/true") const;
  void Remove(std::string_view relative) const;
  std::string ReadFile(std::string_view relative) const;

  std::string root_;
  SearchPlaces places_;

 private:
  std::string saved_cwd_;
  std::string saved_path_;
  bool had_path_ = false;
};

}  // namespace nb::process::testing
