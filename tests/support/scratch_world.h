// A throw-away world for tests: a fresh folder under /tmp with a drives.ini and the folders a
// test asks for, NB_WORLD pointing at it and the current directory moved into it. Everything
// it changed (NB_WORLD, other environment variables, the current directory) is put back and
// the folder removed when it goes away. ScratchWorldTest is the same world as a gtest fixture.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nb::testing {

// What the world holds from the start.
struct WorldLayout {
  // The lines of drives.ini's [Drives] section ("c=drive_c\nd=cdrom_d,cdrom\n").
  std::string drives = "c=drive_c\nz=/\n";
  // Folders created below the root, with their parents.
  std::vector<std::string> folders = {"drive_c/windows/system32"};
  // The folder below the root that becomes the current directory; "drive_c" is c:\.
  std::string current_folder = "drive_c";
};

class ScratchWorld {
 public:
  explicit ScratchWorld(WorldLayout layout = {});
  ~ScratchWorld();
  ScratchWorld(const ScratchWorld&) = delete;
  ScratchWorld& operator=(const ScratchWorld&) = delete;

  // The world root as a host path (no trailing slash); empty when it could not be made.
  const std::string& root() const { return root_; }
  // Host path of a path relative to the root ("drive_c/windows/a.ini").
  std::string Host(std::string_view relative) const;
  std::string WindowsFile(std::string_view name) const;
  std::string WindowsDirHost() const { return Host("drive_c/windows"); }
  std::string SystemDirHost() const { return Host("drive_c/windows/system32"); }

  // Creates a folder and its parents below the root.
  void MakeDir(std::string_view relative) const;
  // Writes a file below the root (parents created), replacing what was there; with a mode,
  // the file's permissions are set to it.
  void WriteFile(std::string_view relative, std::string_view content) const;
  void WriteFile(std::string_view relative, std::string_view content, mode_t mode) const;
  // The content of a file below the root; nothing when it cannot be read.
  std::optional<std::string> ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  // Removes one file or empty folder below the root.
  void Remove(std::string_view relative) const;
  // Copies a host program (a runnable one by default) into the world, mode 0755.
  void InstallProgram(std::string_view relative, const std::string& source = "/bin/true") const;
  // Sets or clears the owner write permission directly on the host.
  void SetHostWritable(std::string_view relative, bool writable) const;
  // Moves the current directory to a folder below the root (created when missing).
  void ChangeDirectory(std::string_view relative) const;

  // Sets an environment variable until the world goes away.
  void SetEnv(const char* name, const char* value);
  // Changes the time zone until the world goes away.
  void SetTimeZone(const char* zone);

 private:
  std::string root_;
  std::string saved_cwd_;
  // Variables changed so far with their values before (nothing: it was not set).
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// Host-path file helpers for tests that compute their own paths.
void WriteHostFile(const std::string& host_path, std::string_view content);
// The content of a host file; nothing when it cannot be read.
std::optional<std::string> ReadHostFile(const std::string& host_path);

// The scratch world as a fixture: made in SetUp, gone in TearDown, with the world's helpers.
class ScratchWorldTest : public ::testing::Test {
 protected:
  explicit ScratchWorldTest(WorldLayout layout = {}) : layout_(std::move(layout)) {}
  void SetUp() override;
  void TearDown() override;

  ScratchWorld& world() { return *world_; }
  std::string Host(std::string_view relative) const { return world_->Host(relative); }
  std::string WindowsFile(std::string_view name) const { return world_->WindowsFile(name); }
  void MakeDir(std::string_view relative) const { world_->MakeDir(relative); }
  void WriteFile(std::string_view relative, std::string_view content) const {
    world_->WriteFile(relative, content);
  }
  void WriteFile(std::string_view relative, std::string_view content, mode_t mode) const {
    world_->WriteFile(relative, content, mode);
  }
  std::optional<std::string> ReadFile(std::string_view relative) const {
    return world_->ReadFile(relative);
  }
  bool Exists(std::string_view relative) const { return world_->Exists(relative); }
  void Remove(std::string_view relative) const { world_->Remove(relative); }
  void InstallProgram(std::string_view relative, const std::string& source = "/bin/true") const {
    world_->InstallProgram(relative, source);
  }
  void SetHostWritable(std::string_view relative, bool writable) const {
    world_->SetHostWritable(relative, writable);
  }
  static void WriteHostFile(const std::string& host_path, std::string_view content) {
    nb::testing::WriteHostFile(host_path, content);
  }
  static std::optional<std::string> ReadHostFile(const std::string& host_path) {
    return nb::testing::ReadHostFile(host_path);
  }
  void SetEnv(const char* name, const char* value) { world_->SetEnv(name, value); }
  void SetTimeZone(const char* zone) { world_->SetTimeZone(zone); }

  // The world root as a host path, set in SetUp.
  std::string root_;

 private:
  WorldLayout layout_;
  std::optional<ScratchWorld> world_;
};

}  // namespace nb::testing
