// The scratch world of the profile tests (see profile_world.h).
#include "tests/platform/profile/profile_world.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace nb::profile::testing {
namespace fs = std::filesystem;

// Builds a new directory tree for each test, points NB_WORLD at it and makes its drive_c the
// current directory; TearDown undoes this. The old variable and directory are saved before
// anything changes, because TearDown restores from them. WriteHostFile and ReadHostFile use plain
// host I/O, so a test can check the profile calls independently.
void ProfileWorldTest::SetUp() {
  if (const char* old = std::getenv("NB_WORLD"))
    saved_world_ = old;
  std::error_code ec;
  saved_cwd_ = fs::current_path(ec).string();
  char pattern[] = "/tmp/nbprofile-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  fs::create_directories(HostPath("drive_c/windows"), ec);
  ASSERT_FALSE(ec) << ec.message();
  WriteHostFile(HostPath("drives.ini"), "[Drives]\nc=drive_c\n");
  ASSERT_EQ(setenv("NB_WORLD", root_.c_str(), 1), 0);
  fs::current_path(HostPath("drive_c"), ec);
  ASSERT_FALSE(ec) << ec.message();
}

void ProfileWorldTest::TearDown() {
  std::error_code ec;
  if (!saved_cwd_.empty())
    fs::current_path(saved_cwd_, ec);
  if (saved_world_) {
    setenv("NB_WORLD", saved_world_->c_str(), 1);
  } else {
    unsetenv("NB_WORLD");
  }
  // TearDown also runs after a failed SetUp, when there may be no directory to remove.
  if (root_.empty())
    return;
  for (auto it = fs::recursive_directory_iterator(root_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Folders a test made unreadable get their rights back so that they can be emptied. Links are
    // skipped because the change would reach their targets.
    if (!it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root_, ec);
}

std::string ProfileWorldTest::HostPath(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

void ProfileWorldTest::WriteHostFile(const std::string& host_path, std::string_view content) const {
  std::error_code ec;
  fs::create_directories(fs::path(host_path).parent_path(), ec);
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out)
    ADD_FAILURE() << "cannot write " << host_path;
}

std::optional<std::string> ProfileWorldTest::ReadHostFile(const std::string& host_path) const {
  std::ifstream in(host_path, std::ios::binary);
  // A missing file gives no value, which keeps it apart from an empty one.
  if (!in)
    return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace nb::profile::testing
