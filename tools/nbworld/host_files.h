// Host-level file steps for setting up a world before any drive map exists: folders with a
// given mode, files written through a temporary name and a rename, and links to programs.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace nb::nbworld {

// Creates a folder and its missing parents. With exact_mode the folder gets mode exactly
// (also when it existed), whatever the umask.
Status MakeFolders(const std::string& path, mode_t mode, bool exact_mode = false);

enum class IfExists { kReplace, kKeep };

// Writes content to path through a temporary file in the same folder, flushed, then renamed
// into place; with kKeep an existing file is left as it is.
Status WriteFileAtomically(const std::string& path, std::string_view content, IfExists if_exists);

// Makes link a symbolic link to target, replacing what is there in one rename.
Status LinkAtomically(const std::string& target, const std::string& link);

// The host path of a program in the folder of the running nbworld.
Result<std::string> ProgramBesideThisTool(std::string_view name);

bool IsFolder(const std::string& path);
bool Exists(const std::string& path);

}  // namespace nb::nbworld
