// Folders and atomic file writes on host paths, with errors that name the path and the cause.
#include "tools/nbworld/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace nb::nbworld {
namespace {

// Creates folders, files and links on host paths and reports a failed system call with the path
// and the system's text; a full disk gets its own error code. Files and links are first made under
// a temporary name beside their destination and then renamed, so a reader finds the old entry or
// the complete new one. Since later calls can overwrite errno, it is passed on or saved right
// after the failure.
RtError HostError(const std::string& what, const std::string& path, int error_number) {
  const int code = error_number == ENOSPC ? kErrDiskFull : kErrPathFileAccess;
  return RtError{code, what + " " + path + ": " + std::strerror(error_number)};
}

// A write may take only part of the content: if 4 of 10 bytes go out, the view shrinks to the
// other 6. An interrupted call is repeated.
Status WriteAll(int fd, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    const ssize_t put = write(fd, content.data(), content.size());
    if (put < 0 && errno == EINTR)
      continue;
    // A result of zero sets no errno, so it is reported as a full disk; returning here also keeps
    // the loop from spinning.
    if (put <= 0)
      return HostError("cannot write", path, put < 0 ? errno : ENOSPC);
    content.remove_prefix(static_cast<std::size_t>(put));
  }
  return Ok();
}

}  // namespace

bool IsFolder(const std::string& path) {
  // Follows links, so a link to a folder is a folder.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  // Looks at the entry itself, so a link counts even when its target is gone.
  return lstat(path.c_str(), &st) == 0;
}

Status MakeFolders(const std::string& path, mode_t mode, bool exact_mode) {
  std::size_t next = path.find_first_not_of('/');
  while (next != std::string::npos) {
    const std::size_t end = path.find('/', next);
    const std::string prefix = path.substr(0, end);
    // Trailing slashes do not start another part: in /w/a/ the prefix /w/a is already the last and
    // gets mode.
    const bool last =
        end == std::string::npos || path.find_first_not_of('/', end) == std::string::npos;
    if (mkdir(prefix.c_str(), last ? mode : 0777) != 0 && errno != EEXIST) {
      return HostError("cannot create the folder", prefix, errno);
    }
    // EEXIST also arises when a plain file has the name, which this test turns into an error.
    if (!IsFolder(prefix))
      return HostError("cannot create the folder", prefix, ENOTDIR);
    if (last)
      break;
    next = path.find_first_not_of('/', end);
  }
  if (exact_mode && chmod(path.c_str(), mode) != 0) {
    return HostError("cannot set the mode of", path, errno);
  }
  return Ok();
}

Status WriteFileAtomically(const std::string& path, std::string_view content, IfExists if_exists) {
  if (if_exists == IfExists::kKeep && Exists(path))
    return Ok();
  // Renaming works only within one file system, hence the same folder; the process ID keeps
  // parallel runs apart.
  const std::string temp = path + ".tmp-" + std::to_string(getpid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return HostError("cannot create", temp, errno);
  Status status = WriteAll(fd, content, temp);
  // Flushed before the rename, so that the final name does not appear ahead of its content after a
  // crash.
  if (status && fsync(fd) != 0)
    status = HostError("cannot flush", temp, errno);
  // The descriptor is closed after a failure too, but the first error is the one kept.
  if (close(fd) != 0 && status)
    status = HostError("cannot close", temp, errno);
  if (status) {
    int renamed = 0;
    if (if_exists == IfExists::kReplace) {
      renamed = rename(temp.c_str(), path.c_str());
    } else {
      // Fails with EEXIST if the file appeared after the check at the top, instead of replacing
      // it.
      renamed = renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
      // A file system without no-replace renames: check, then rename.
      if (renamed != 0 && errno == EINVAL && !Exists(path)) {
        renamed = rename(temp.c_str(), path.c_str());
      }
    }
    // Someone made the file meanwhile: theirs stays.
    const int error_number = errno;
    // Under kKeep, a file that is there by now counts as success.
    if (renamed != 0 &&
        !(if_exists == IfExists::kKeep && (error_number == EEXIST || Exists(path)))) {
      status = HostError("cannot write", path, error_number);
    }
  }
  unlink(temp.c_str());  // left over only when the rename did not happen
  return status;
}

Result<std::string> ProgramBesideThisTool(std::string_view name) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0)
    return RtError{kErrPathFileAccess, "cannot find the nbworld program's folder"};
  // readlink adds no NUL, so the length sets the end. The name may itself be a relative path such
  // as ../lib/x; whether the result exists is not checked.
  std::string program(self, static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/') + 1).append(name);
}

Status LinkAtomically(const std::string& target, const std::string& link) {
  const std::string temporary = link + ".new";
  (void)unlink(temporary.c_str());
  if (symlink(target.c_str(), temporary.c_str()) != 0)
    return HostError("cannot create the link", temporary, errno);
  // Replaces an existing link itself, not the file it points to.
  if (rename(temporary.c_str(), link.c_str()) != 0) {
    const int error_number = errno;
    (void)unlink(temporary.c_str());
    return HostError("cannot install", link, error_number);
  }
  return Ok();
}

}  // namespace nb::nbworld
