// The tests' shared scratch world (see scratch_world.h).
#include "tests/support/scratch_world.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace nb::testing {
namespace fs = std::filesystem;

// Gives a test a temporary world folder and puts the process back as it was afterwards. The
// constructor creates the folder, writes drives.ini, makes the folders of the layout, sets
// NB_WORLD and moves into the current folder. The destructor undoes this, using the saved
// directory and the first saved value of each variable. File helpers take paths relative to the
// root, and most report a failure to the running test without stopping it. An empty root_ means
// that the folder could not be made.
ScratchWorld::ScratchWorld(WorldLayout layout) {
  std::error_code ec;
  // Has to be read before ChangeDirectory below. If it cannot be read it stays empty, and the
  // destructor then leaves the directory alone.
  saved_cwd_ = fs::current_path(ec).string();
  char pattern[] = "/tmp/nb-test-world-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
    return;
  }
  root_ = pattern;
  WriteFile("drives.ini", "[Drives]\n" + layout.drives);
  for (const std::string& folder : layout.folders)
    MakeDir(folder);
  SetEnv("NB_WORLD", root_.c_str());
  ChangeDirectory(layout.current_folder);
}

ScratchWorld::~ScratchWorld() {
  std::error_code ec;
  // Leaves the world before it is deleted, so the process is not left in a removed directory.
  if (!saved_cwd_.empty())
    fs::current_path(saved_cwd_, ec);
  for (auto it = saved_env_.rbegin(); it != saved_env_.rend(); ++it) {
    if (it->second)
      setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      unsetenv(it->first.c_str());
  }
  // The C library keeps its own copy of the time zone, so it has to read TZ again after the
  // variable is restored.
  tzset();
  if (root_.empty())
    return;
  // Read-only entries must not stop the clean-up: give the owner full rights first.
  for (auto it = fs::recursive_directory_iterator(root_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Changing permissions follows symbolic links and would alter a target that may lie outside
    // the world. A folder gets its rights before the iterator steps into it, so one that was
    // unreadable can still be entered.
    if (!it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root_, ec);
}

std::string ScratchWorld::Host(std::string_view relative) const {
  std::string path = root_;
  // An empty path gives the root itself, without a trailing slash.
  if (!relative.empty()) {
    path += '/';
    path += relative;
  }
  return path;
}

std::string ScratchWorld::WindowsFile(std::string_view name) const {
  return Host("drive_c/windows/" + std::string(name));
}

void ScratchWorld::MakeDir(std::string_view relative) const {
  std::error_code ec;
  fs::create_directories(Host(relative), ec);
  if (ec)
    ADD_FAILURE() << "cannot create " << Host(relative) << ": " << ec.message();
}

void ScratchWorld::WriteFile(std::string_view relative, std::string_view content) const {
  WriteHostFile(Host(relative), content);
}

void ScratchWorld::WriteFile(std::string_view relative, std::string_view content,
                             mode_t mode) const {
  WriteFile(relative, content);
  // Set by chmod after writing, so the umask does not reduce the mode and a file that already
  // existed gets it too.
  if (chmod(Host(relative).c_str(), mode) != 0)
    ADD_FAILURE() << "cannot chmod " << Host(relative) << ": " << std::strerror(errno);
}

std::optional<std::string> ScratchWorld::ReadFile(std::string_view relative) const {
  return ReadHostFile(Host(relative));
}

bool ScratchWorld::Exists(std::string_view relative) const {
  struct stat st {};
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // missing.
  return lstat(Host(relative).c_str(), &st) == 0;
}

void ScratchWorld::Remove(std::string_view relative) const {
  // Deletes a file or an empty folder; a folder with contents is reported as a failure.
  if (remove(Host(relative).c_str()) != 0)
    ADD_FAILURE() << "cannot remove " << Host(relative) << ": " << std::strerror(errno);
}

void ScratchWorld::InstallProgram(std::string_view relative, const std::string& source) const {
  const std::optional<std::string> bytes = ReadHostFile(source);
  if (!bytes) {
    ADD_FAILURE() << "cannot read " << source;
    return;
  }
  WriteFile(relative, *bytes, 0755);
}

void ScratchWorld::SetHostWritable(std::string_view relative, bool writable) const {
  struct stat st {};
  if (stat(Host(relative).c_str(), &st) != 0) {
    ADD_FAILURE() << "cannot stat " << Host(relative);
    return;
  }
  // Only the owner's write bit changes: 0644 becomes 0444, and back again when writable is true.
  const mode_t mode = writable ? (st.st_mode | S_IWUSR) : (st.st_mode & ~mode_t{S_IWUSR});
  // st_mode also holds the file type, which the mask removes: 0100644 becomes 0644.
  if (chmod(Host(relative).c_str(), mode & 07777) != 0)
    ADD_FAILURE() << "cannot chmod " << Host(relative);
}

void ScratchWorld::ChangeDirectory(std::string_view relative) const {
  MakeDir(relative);
  std::error_code ec;
  fs::current_path(Host(relative), ec);
  if (ec)
    ADD_FAILURE() << "cannot change to " << Host(relative) << ": " << ec.message();
}

void ScratchWorld::SetEnv(const char* name, const char* value) {
  // Only the value from before the first change is saved. Setting TZ twice must restore what the
  // test started with, not the first of the two settings.
  bool saved = false;
  for (const auto& entry : saved_env_)
    saved = saved || entry.first == name;
  if (!saved) {
    const char* before = std::getenv(name);
    saved_env_.emplace_back(name,
                            before != nullptr ? std::optional<std::string>(before) : std::nullopt);
  }
  if (setenv(name, value, 1) != 0)
    ADD_FAILURE() << "setenv " << name << " failed";
}

void ScratchWorld::SetTimeZone(const char* zone) {
  SetEnv("TZ", zone);
  tzset();
}

void WriteHostFile(const std::string& host_path, std::string_view content) {
  std::error_code ec;
  fs::create_directories(fs::path(host_path).parent_path(), ec);
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A failed folder creation is not reported on its own; it shows here because the file could not
  // be opened.
  if (!out)
    ADD_FAILURE() << "cannot write " << host_path;
}

std::optional<std::string> ReadHostFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  // A file that cannot be opened gives nothing, while an empty file gives an empty string.
  if (!in)
    return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void ScratchWorldTest::SetUp() {
  // The layout is read at this point, so a derived fixture has to change layout_ before this runs.
  world_.emplace(layout_);
  root_ = world_->root();
  // A fatal failure in SetUp makes the test framework skip the test body, so no test runs without
  // a world.
  ASSERT_FALSE(root_.empty());
}

void ScratchWorldTest::TearDown() {
  // Destroys the world now, which restores the environment and directory before the next test.
  world_.reset();
}

}  // namespace nb::testing
