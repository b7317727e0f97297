// GetAttr / SetAttr, the host path lookup and the check of new names.
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/files.h"
#include "platform/files/resolve.h"

namespace nb::files {

using internal::Resolve;
using internal::ResolvedPath;

// Success does not mean that the file exists: the exists flag is not looked at here, so a caller
// that needs the file has to test the host path itself.
Result<std::string> ResolveHostPath(std::string_view drive_path) {
  Result<ResolvedPath> path = Resolve(drive_path);
  if (!path)
    return path.error();
  return path->host;
}

Status CheckNewName(std::string_view name) {
  // The search finds nothing in names such as ".", ".." or "  ", which are refused like the empty
  // name.
  if (name.empty() || name.find_first_not_of(". ") == std::string_view::npos)
    return MakeRtError(kErrBadFileName);
  for (const char c : name) {
    // Where char is signed, a byte such as 0xE9 would be negative and fall below 0x20, so accented
    // names would be refused without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::string_view("*?\"<>|").find(c) != std::string_view::npos)
      return MakeRtError(kErrBadFileName);
  }
  return Ok();
}

Result<uint32_t> GetAttributes(std::string_view path) {
  Result<ResolvedPath> resolved = Resolve(path);
  if (!resolved)
    return resolved.error();
  if (!resolved->exists)
    return internal::MissingError(*resolved);
  uint32_t attributes = 0;
  if (internal::IsDirectory(resolved->st))
    attributes |= kAttrDirectory;
  if (internal::IsReadOnly(resolved->st))
    attributes |= kAttrReadOnly;
  if (!resolved->name.empty() && resolved->name.front() == '.')
    attributes |= kAttrHidden;
  // kAttrNormal never joins other bits: a read-only dot file yields 0x03, not 0x83.
  return attributes == 0 ? static_cast<uint32_t>(kAttrNormal) : attributes;
}

Status SetAttributes(std::string_view path, uint32_t attributes) {
  Result<ResolvedPath> resolved = Resolve(path);
  if (!resolved)
    return resolved.error();
  if (!resolved->exists)
    return internal::MissingError(*resolved);
  const mode_t mode = resolved->st.st_mode & 07777;
  // Setting and clearing is not symmetric: 0664 becomes 0444, then 0644, as only the owner's write
  // bit returns.
  const mode_t wanted =
      (attributes & kAttrReadOnly) != 0
          ? static_cast<mode_t>(mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH))
          : static_cast<mode_t>(mode | S_IWUSR);
  if (wanted != mode && chmod(resolved->host.c_str(), wanted) != 0) {
    return internal::ErrnoError(errno);
  }
  return Ok();
}

}  // namespace nb::files
