// Internal to platform/files: host-level writing helpers shared by copies, renames and atomic
// writes: complete writes with the platform's error numbers, temporary files that are renamed
// into place, and the copy of an open file into a folder.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "platform/base/result.h"

namespace nb::files::internal {

// Writes all bytes (61 disk full, 57 other I/O errors).
Status WriteAll(int fd, const void* data, std::size_t size);

// Creates a new hidden file in folder (a name that listings skip); its fd, or an error.
struct TempFile {
  int fd = -1;
  std::string path;
};
Result<TempFile> CreateTempFile(const std::string& folder);

// Flushes a folder's entries to disk after a rename; failures are ignored (not every file
// system can sync a directory).
void SyncFolder(const std::string& folder);

// Copies the open file source (its stat in source_st) to target in folder: written to a
// temporary file with source's permission bits and times, flushed, and renamed into place.
// With replace false an existing target is left alone and the copy fails with 58.
Status CopyIntoPlace(int source_fd, const struct stat& source_st, const std::string& folder,
                     const std::string& target, bool replace);

// Renames without replacing an existing entry (58 when target exists).
Status RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace nb::files::internal
