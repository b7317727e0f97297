// Writers of a folder's files found in /proc (see open_writers.h).
#include "platform/files/open_writers.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/files/files.h"

namespace nb::files {
namespace {

bool IsNumber(const char* text) {
  if (*text == '\0')
    return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9')
      return false;
  }
  return true;
}

// The open flags of a descriptor from its fdinfo ("flags:\t0100001", octal); -1 when unknown.
long DescriptorFlags(const std::string& fdinfo_path) {
  std::ifstream file(fdinfo_path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("flags:", 0) == 0)
      return std::strtol(line.c_str() + 6, nullptr, 8);
  }
  return -1;
}

}  // namespace

Result<std::unordered_set<std::string>> NamesOpenForWriting(std::string_view folder) {
  Result<std::string> host = ResolveHostPath(folder);
  if (!host.ok())
    return host.error();
  char real[PATH_MAX];
  if (realpath(host->c_str(), real) == nullptr)
    return RtError{kErrPathNotFound, "Path not found"};
  std::string prefix(real);
  if (prefix.empty() || prefix.back() != '/')
    prefix += '/';

  std::unordered_set<std::string> names;
  const std::string own_pid = std::to_string(getpid());
  DIR* proc = opendir("/proc");
  if (proc == nullptr)
    return names;
  while (const dirent* process = readdir(proc)) {
    if (!IsNumber(process->d_name) || own_pid == process->d_name)
      continue;
    const std::string base = std::string("/proc/") + process->d_name;
    DIR* fds = opendir((base + "/fd").c_str());
    if (fds == nullptr)
      continue;  // gone, or another user's
    while (const dirent* entry = readdir(fds)) {
      if (!IsNumber(entry->d_name))
        continue;
      char link[PATH_MAX];
      const std::string fd_path = base + "/fd/" + entry->d_name;
      const ssize_t length = readlink(fd_path.c_str(), link, sizeof link);
      if (length <= 0 || static_cast<std::size_t>(length) <= prefix.size() ||
          std::memcmp(link, prefix.data(), prefix.size()) != 0)
        continue;
      const std::string_view name(link + prefix.size(),
                                  static_cast<std::size_t>(length) - prefix.size());
      if (name.find('/') != std::string_view::npos)
        continue;
      const long flags = DescriptorFlags(base + "/fdinfo/" + entry->d_name);
      if (flags < 0 || (flags & O_PATH) != 0)
        continue;
      const long access = flags & O_ACCMODE;
      if (access == O_WRONLY || access == O_RDWR)
        names.emplace(name);
    }
    closedir(fds);
  }
  closedir(proc);
  return names;
}

}  // namespace nb::files
