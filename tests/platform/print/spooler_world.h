// Test fixture for the spooler: a fresh world under /tmp (c=drive_c, z=/, the Windows and
// system directories), NB_WORLD pointing at it for this process, and a way to hand-write the
// spooler's configuration and win.ini.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace nb::testing {

class SpoolerWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("NB_WORLD"))
      saved_world_ = old;
    char pattern[] = "/tmp/nbprint-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr) << std::strerror(errno);
    root_ = pattern;
    WriteFile("drives.ini", "[Drives]\nc=drive_c\nz=/\n");
    std::filesystem::create_directories(root_ + "/drive_c/windows/system32");
    ASSERT_EQ(setenv("NB_WORLD", root_.c_str(), 1), 0);
  }

  void TearDown() override {
    if (saved_world_) {
      setenv("NB_WORLD", saved_world_->c_str(), 1);
    } else {
      unsetenv("NB_WORLD");
    }
    std::error_code ec;
    if (!root_.empty())
      std::filesystem::remove_all(root_, ec);
  }

  // Writes a file below the world root, replacing what was there.
  void WriteFile(std::string_view relative, std::string_view content) const {
    std::ofstream out(root_ + "/" + std::string(relative), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << relative;
  }

  std::string ReadFile(std::string_view relative) const {
    std::ifstream in(root_ + "/" + std::string(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void WriteSpooler(std::string_view content) const {
    WriteFile("drive_c/windows/spooler.ini", content);
  }
  std::string ReadSpooler() const { return ReadFile("drive_c/windows/spooler.ini"); }

  std::string root_;
  std::optional<std::string> saved_world_;
};

}  // namespace nb::testing
