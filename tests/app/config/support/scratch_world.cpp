// The scratch world of the configuration tests (see scratch_world.h).
#include "tests/app/config/support/scratch_world.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace nb::testing {
namespace fs = std::filesystem;

// Builds a temporary folder, points the process at it and undoes that when the object dies. The
// constructor notes NB_WORLD and the current directory before it changes either, then creates the
// folder, fills it and moves into it; the destructor works back from those notes. root_ is set
// once mkdtemp has succeeded, and the file helpers build their paths from it through HostPath, so
// it has to be set before the first WriteFile. Because the environment and the current directory
// belong to the whole process, two live worlds must be destroyed in reverse order of creation.
ScratchWorld::ScratchWorld(std::string_view current_folder) {
  if (const char* old = std::getenv("NB_WORLD"))
    saved_world_ = old;
  std::error_code ec;
  saved_cwd_ = fs::current_path(ec).string();

  char pattern[] = "/tmp/nbworld-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
    return;
  }
  root_ = pattern;
  WriteFile("drives.ini", "[Drives]\nc=drive_c\nz=/\n");
  MakeDir("drive_c/windows/system32");
  if (setenv("NB_WORLD", root_.c_str(), 1) != 0)
    ADD_FAILURE() << "setenv NB_WORLD failed";
  ChangeDirectory(current_folder);
}

ScratchWorld::~ScratchWorld() {
  std::error_code ec;
  if (!saved_cwd_.empty())
    fs::current_path(saved_cwd_, ec);
  // The optional keeps an unset variable apart from one set to an empty text, so either state
  // comes back as it was.
  if (saved_world_) {
    setenv("NB_WORLD", saved_world_->c_str(), 1);
  } else {
    unsetenv("NB_WORLD");
  }
  if (root_.empty())
    return;
  // Read-only entries must not stop the clean-up: give the owner full rights first.
  for (auto it = fs::recursive_directory_iterator(root_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Setting permissions follows links, so without this skip a link could change the rights of a
    // file outside the world.
    if (it->is_symlink(ec))
      continue;
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root_, ec);
}

std::string ScratchWorld::HostPath(std::string_view relative) const {
  std::string path = root_;
  if (!relative.empty()) {
    path += '/';
    path += relative;
  }
  return path;
}

void ScratchWorld::MakeDir(std::string_view relative) const {
  std::error_code ec;
  fs::create_directories(HostPath(relative), ec);
  if (ec)
    ADD_FAILURE() << "cannot create " << HostPath(relative) << ": " << ec.message();
}

void ScratchWorld::WriteFile(std::string_view relative, std::string_view content) const {
  const fs::path path = HostPath(relative);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A failed open shows up here too, because writing to an unopened stream sets its error state.
  if (!out)
    ADD_FAILURE() << "cannot write " << path;
}

std::optional<std::string> ScratchWorld::ReadFile(std::string_view relative) const {
  std::ifstream in(HostPath(relative), std::ios::binary);
  if (!in)
    return std::nullopt;
  // An empty file gives an empty string, which callers can tell from nullopt.
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool ScratchWorld::Exists(std::string_view relative) const {
  std::error_code ec;
  return fs::exists(HostPath(relative), ec);
}

void ScratchWorld::ChangeDirectory(std::string_view relative) const {
  MakeDir(relative);
  std::error_code ec;
  fs::current_path(HostPath(relative), ec);
  if (ec)
    ADD_FAILURE() << "cannot change to " << HostPath(relative) << ": " << ec.message();
}

}  // namespace nb::testing
