// The registry tests' scratch world (see scratch_world.h).
#include "tests/platform/registry/scratch_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace nb::registry::testing {
namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends as given. A failure is recorded without stopping the test, which
// also works when called from the constructor.
void WriteFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out)
    ADD_FAILURE() << "cannot write " << path;
}

}  // namespace

ScratchWorld::ScratchWorld() {
  // The old setting is saved before anything can change it, for the destructor to restore.
  if (const char* old = std::getenv("NB_WORLD"))
    saved_world_ = old;
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char pattern[] = "/tmp/nbreg-world-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    // root_ stays empty, which tells the destructor that there is nothing to delete.
    return;
  }
  root_ = pattern;
  WriteFile(root_ + "/drives.ini", "[Drives]\nc=drive_c\n");
  std::error_code ec;
  fs::create_directories(root_ + "/drive_c/windows", ec);
  if (ec)
    ADD_FAILURE() << "cannot create the Windows directory: " << ec.message();
  setenv("NB_WORLD", root_.c_str(), 1);
}

ScratchWorld::~ScratchWorld() {
  // Restoring comes before the early return below. A variable that was not set is removed, not
  // left empty.
  if (saved_world_) {
    setenv("NB_WORLD", saved_world_->c_str(), 1);
  } else {
    unsetenv("NB_WORLD");
  }
  if (root_.empty())
    return;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Rights are added before the iterator moves on, so a directory a test had locked can be
    // entered and emptied.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root_, ec);
}

void ScratchWorld::WriteStore(std::string_view text) const {
  WriteFile(StorePath(), text);
}

std::optional<std::string> ScratchWorld::ReadStore() const {
  std::ifstream in(StorePath(), std::ios::binary);
  // A store that does not exist gives nullopt, an empty one an empty string.
  if (!in)
    return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace nb::registry::testing
