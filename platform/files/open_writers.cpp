// Writers of a folder's files found in /proc (see open_writers.h).
#include "platform/files/open_writers.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>

#include <string>

#include "platform/files/files.h"
#include "platform/files/share_lock.h"

namespace nb::files {

Result<std::unordered_set<std::string>> NamesOpenForWriting(std::string_view folder) {
  Result<std::string> host = ResolveHostPath(folder);
  if (!host.ok())
    return host.error();
  char real[PATH_MAX];
  // The links in /proc show paths with symbolic links resolved, so the folder must be in the same
  // form for the prefix test to match.
  if (realpath(host->c_str(), real) == nullptr)
    return RtError{kErrPathNotFound, "Path not found"};
  std::string prefix(real);
  // The closing slash keeps "/data/a" from matching files in "/data/ab".
  if (prefix.empty() || prefix.back() != '/')
    prefix += '/';

  std::unordered_set<std::string> names;
  internal::ForEachOtherDescriptor([&](std::string_view link, const std::string& fdinfo_path) {
    if (link.size() <= prefix.size() || link.substr(0, prefix.size()) != prefix)
      return;
    const std::string_view name = link.substr(prefix.size());
    // With prefix "/data/a/", "/data/a/x.txt" gives "x.txt", while "/data/a/sub/x.txt" leaves a
    // slash and is skipped as belonging to a subfolder.
    if (name.find('/') != std::string_view::npos)
      return;
    // Every writer counts, also one that opened through the platform.
    const long flags = internal::ReadDescriptorInfo(fdinfo_path).flags;
    if (flags < 0 || (flags & O_PATH) != 0)
      return;
    // The access mode is a field to compare whole, not separate bits: O_RDONLY is 0 on Linux.
    const long access = flags & O_ACCMODE;
    if (access == O_WRONLY || access == O_RDWR)
      names.emplace(name);
  });
  return names;
}

}  // namespace nb::files
