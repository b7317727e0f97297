// Helpers for the tests of caches that keep file contents: changes made the way another program
// would make them, and waits for the moment a cache may keep a file (its stamp settled,
// platform/base/file_stamp.h). Every wait is bounded.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace nb::testing {

// Waits up to ten seconds until a host file's stamp has settled; whether it did.
[[nodiscard]] bool WaitUntilSettled(const std::string& host_path);

// Whether a host file's stamp is still unsettled now (a cache must not keep what it read).
[[nodiscard]] bool StillUnsettled(const std::string& host_path);

// Rewrites the start of a file in place with plain host calls: same inode, no truncation.
[[nodiscard]] bool OverwriteInPlace(const std::string& host_path, std::string_view text);

// Writes text to a new file and renames it over host_path.
[[nodiscard]] bool ReplaceByRename(const std::string& host_path, std::string_view text);

// Sets a file's modification time back to what it was in a stat taken earlier.
[[nodiscard]] bool PutBackModificationTime(const std::string& host_path, const struct stat& before);

// Waits up to ten seconds for a child; kills it when it overstays. Its exit status, or -1.
int WaitForChild(pid_t pid);

}  // namespace nb::testing
