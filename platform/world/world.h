// The world: the one folder (NB_WORLD) that holds everything a run touches, and its drive map,
// which turns drive paths (c:\conv\in) into host paths and host paths back into drive paths.
//
// <world>/drives.ini, section [Drives]: one key per drive letter, the value a host folder
// (relative values lie below the world), optionally followed by ",cdrom" to mark a CD-ROM drive.
// Without the file, or without a [Drives] section, the map is c=drive_c and z=/.
// Host roots, NB_WORLD and host paths given to HostToDrive are cleaned lexically ("." and ".."
// resolved, doubled slashes dropped) before they are compared.
// The Windows directory is c:\windows and the system directory c:\windows\system32.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace nb::world {

struct DriveMapping {
  char letter = 'c';      // lower case
  std::string host_root;  // absolute host folder, no trailing slash ("/" for the host root)
  bool cdrom = false;
};

// NB_WORLD made absolute; error 76 when it is unset or empty.
Result<std::string> WorldRoot();

// The drive map of the current world: one stat of drives.ini per call, which is read again when
// it changed in any way (also at the same size within one clock tick) or was changed so lately
// that its stamp cannot yet tell (platform/base/file_stamp.h). CurrentDriveMap shares the map
// as read (never changed once handed out); LoadDriveMap gives a copy. The stat is the check:
// each call of the old platform's API that maps a drive path looks once, and a change made by
// anybody before the call began is seen. Within a consistency scope (platform/base/
// file_check_scope.h) a thread checks once and is served that map until the scope ends. (A change
// notification would be cheaper, but misses a world folder whose parent is renamed and costs a
// kernel instance per process.)
Result<std::shared_ptr<const std::vector<DriveMapping>>> CurrentDriveMap();
Result<std::vector<DriveMapping>> LoadDriveMap();

// A drive path split into its lower-case drive letter and its components, with "." and ".."
// resolved lexically ("..", at the root, stays at the root). Both "\" and "/" separate.
// A path without a drive letter is taken relative to the current directory's drive path.
// Error 52 for texts that are no drive path (a server share, an empty text).
struct DrivePath {
  char letter = 'c';
  std::vector<std::string> components;
};
Result<DrivePath> ParseDrivePath(std::string_view path);

// "c:\a\b" from its parts ("c:\" for the root).
std::string FormatDrivePath(const DrivePath& path);

// The host path of a drive path, component for component as written (no case folding; see
// platform/files for the case-insensitive lookup). Error 68 for a drive that is not mapped.
Result<std::string> DriveToHostLexical(std::string_view drive_path);

// The drive path of an absolute host path by the longest matching mapping, lower-case drive
// letter; error 76 when no mapping covers it.
Result<std::string> HostToDrive(std::string_view host_path);

// The process's current directory as a drive path.
Result<std::string> CurrentDirectoryDrivePath();

// Whether the drive of a drive path is marked as a CD-ROM drive.
bool IsCdromDrive(char letter);

// The Windows directory and the system directory, as drive paths and as host paths.
std::string WindowsDirectory();  // "c:\windows"
std::string SystemDirectory();   // "c:\windows\system32"
Result<std::string> WindowsDirectoryHost();
Result<std::string> SystemDirectoryHost();

}  // namespace nb::world

// The old platform's calls: the length copied (without the NUL), the size needed (with the NUL)
// when buf is too small, 0 on failure.
extern "C" {
uint32_t GetWindowsDirectoryA(char* buf, uint32_t size);
uint32_t GetSystemDirectoryA(char* buf, uint32_t size);
}
