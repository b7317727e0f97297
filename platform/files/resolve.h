// Internal to platform/files: a drive path resolved to its host path with the case-insensitive
// lookup, and what is known about it (whether its folder and the entry itself exist), so that
// each operation can tell "file not found" (53) from "path not found" (76).
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/result.h"

namespace nb::files::internal {

struct ResolvedPath {
  std::string host;          // the host path (stored names where they exist, else as written)
  std::string folder_host;   // the host path of the folder that holds the last component
  std::string name;          // the last component: the stored name, or as written when missing
  std::string written_name;  // the last component as the caller wrote it, trailing dots and
                             // blanks dropped
  bool is_drive_root = false;
  bool folder_exists = false;  // the folder exists and is a directory
  bool exists = false;         // the entry exists (st is valid)
  struct stat st {};
};

// What a resolution depended on beyond the existence of the path it found, for callers that
// keep resolutions (path_lookup.h): the drive's host folder, and each folder whose listing
// decided a step (a name found only without regard to case, or missing), with its stat taken
// before the listing was read. complete is false when the outcome rests on something else (a
// missing drive folder, a file where a folder was expected, a folder that could not be stated).
struct ResolveTrace {
  char drive_letter = 0;
  std::string drive_root;
  std::vector<std::pair<std::string, struct stat>> searched_folders;
  bool complete = true;
};

// Resolves a drive path. Fails only for texts that are no drive path (52), unmapped drives
// (68), a missing world (76) and folders that may not be searched (75).
Result<ResolvedPath> Resolve(std::string_view drive_path, ResolveTrace* trace = nullptr);

// 52 when a name that is about to come into being (a new file or folder, the target of a
// rename) could not exist on the old platform (see files.h, CheckNewName).
Status CheckNewEntry(const ResolvedPath& path);

// The error for a path whose entry is missing: 53 when its folder exists, else 76.
RtError MissingError(const ResolvedPath& path);

// The run-time error for an errno value of a host call (mapping in resolve.cpp).
RtError ErrnoError(int error_number);

bool IsReadOnly(const struct stat& st);
bool IsDirectory(const struct stat& st);

// Joins a host folder and a name ("/" + "a" is "/a").
std::string JoinHostPath(std::string_view folder, std::string_view name);

}  // namespace nb::files::internal
