// A throw-away world for tests: a fresh folder under /tmp with drives.ini (c=drive_c, z=/), the
// Windows and system directories, NB_WORLD pointing at it and the current directory moved into
// it. Everything is put back (NB_WORLD, current directory) and the folder removed on destruction.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nb::testing {

class ScratchWorld {
 public:
  // current_folder: a folder below the world root (created when missing) that becomes the
  // process's current directory; "drive_c" is c:\.
  explicit ScratchWorld(std::string_view current_folder = "drive_c");
  ~ScratchWorld();
  ScratchWorld(const ScratchWorld&) = delete;
  ScratchWorld& operator=(const ScratchWorld&) = delete;

  // The world root as a host path (no trailing slash).
  const std::string& root() const { return root_; }
  // Host path of a path relative to the root ("drive_c/windows/nbostrel.ini").
  std::string HostPath(std::string_view relative) const;
  // Host path of the Windows directory (c:\windows), where bare profile names live.
  std::string WindowsDirHost() const { return HostPath("drive_c/windows"); }
  std::string SystemDirHost() const { return HostPath("drive_c/windows/system32"); }

  // Creates a folder and its parents below the root.
  void MakeDir(std::string_view relative) const;
  // Writes a file below the root (parents created), replacing what was there.
  void WriteFile(std::string_view relative, std::string_view content) const;
  // The content of a file below the root; nothing when it cannot be read.
  std::optional<std::string> ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  // Moves the current directory to a folder below the root (created when missing).
  void ChangeDirectory(std::string_view relative) const;

 private:
  std::string root_;
  std::string saved_cwd_;
  std::optional<std::string> saved_world_;
};

}  // namespace nb::testing
