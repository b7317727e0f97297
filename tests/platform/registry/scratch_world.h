// A throw-away world for the registry tests: a fresh folder under /tmp with drives.ini (c: is
// drive_c), the Windows directory, and NB_WORLD pointing at it; all undone on destruction.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nb::registry::testing {

class ScratchWorld {
 public:
  ScratchWorld();
  ~ScratchWorld();
  ScratchWorld(const ScratchWorld&) = delete;
  ScratchWorld& operator=(const ScratchWorld&) = delete;

  const std::string& root() const { return root_; }
  // Host path of the store file, c:\windows\classes.reg.
  std::string StorePath() const { return root_ + "/drive_c/windows/classes.reg"; }

  void WriteStore(std::string_view text) const;
  // The store file's bytes; nothing when there is no file.
  std::optional<std::string> ReadStore() const;

 private:
  std::string root_;
  std::optional<std::string> saved_world_;
};

}  // namespace nb::registry::testing
