// Which files of a folder other processes are writing: every open for writing, made through
// the platform or not, as /proc shows it. One scan of /proc answers for the whole folder, so a
// caller that checks many files of a folder pays for it once.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/base/result.h"

namespace nb::files {

// The names (as stored) of the files directly in folder (a drive path) that a process other
// than this one holds open for writing. 76 when the folder is missing, 52/68 as ResolveHostPath.
Result<std::unordered_set<std::string>> NamesOpenForWriting(std::string_view folder);

}  // namespace nb::files
