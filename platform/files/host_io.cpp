// Host-level writes: complete writes, temporary files, copies renamed into place.
#include "platform/files/host_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/files/resolve.h"

namespace nb::files::internal {
namespace {

// Writes data completely and puts copies in place through a temporary file, so the target name
// appears only once its content is ready. CopyIntoPlace drives the path: CreateTempFile,
// CopyContent with WriteAll, times and mode, fsync, close, rename, then SyncFolder. Names combine
// process id, a random seed and an atomic counter to keep threads and processes apart.
std::string TempName() {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  return ".nb-tmp-" + std::to_string(getpid()) + "-" + std::to_string(seed) + "-" +
         std::to_string(counter.fetch_add(1));
}

RtError WriteError(int error_number) {
  // A used-up quota or a file size limit is reported like a full disk.
  if (error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG) {
    return MakeRtError(kErrDiskFull);
  }
  if (error_number == EBADF)
    return MakeRtError(kErrBadFileMode);
  return MakeRtError(kErrDeviceIo);
}

Status CopyContent(int source_fd, int target_fd) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(source_fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data arrived, so it is simply retried.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return MakeRtError(kErrDeviceIo);
    if (got == 0)
      return Ok();
    Status written = WriteAll(target_fd, buffer, static_cast<std::size_t>(got));
    if (!written)
      return written;
  }
}

}  // namespace

Status WriteAll(int fd, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = write(fd, next, size);
    if (put < 0 && errno == EINTR)
      continue;
    if (put < 0)
      return WriteError(errno);
    // Without this, a write that makes no progress would loop forever.
    if (put == 0)
      return MakeRtError(kErrDiskFull);
    next += put;
    size -= static_cast<std::size_t>(put);
  }
  return Ok();
}

Result<TempFile> CreateTempFile(const std::string& folder) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    TempFile temp;
    temp.path = JoinHostPath(folder, TempName());
    // O_EXCL makes the open fail if the name exists, so another file is never overwritten; the
    // loop then tries the next name.
    temp.fd = open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (temp.fd >= 0)
      return temp;
    if (errno != EEXIST)
      return ErrnoError(errno);
  }
  return MakeRtError(kErrPathFileAccess);
}

// Syncing the folder makes a rename in it durable. This is best effort: failures are ignored.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  (void)fsync(fd);
  close(fd);
}

Status CopyIntoPlace(int source_fd, const struct stat& source_st, const std::string& folder,
                     const std::string& target, bool replace) {
  Result<TempFile> temp = CreateTempFile(folder);
  if (!temp)
    return temp.error();
  Status status = CopyContent(source_fd, temp->fd);
  if (status) {
    // Times are set after the content, because writing would change the modification time again.
    const struct timespec times[2] = {source_st.st_atim, source_st.st_mtim};
    (void)futimens(temp->fd, times);
    if (fchmod(temp->fd, source_st.st_mode & 07777) != 0)
      status = ErrnoError(errno);
  }
  // The data must reach the disk before the rename, or a crash could leave the target name on
  // incomplete content.
  if (status && fsync(temp->fd) != 0)
    status = WriteError(errno);
  // The descriptor is closed even after a failure, but the first error is the one kept.
  if (close(temp->fd) != 0 && status)
    status = WriteError(errno);
  if (status) {
    if (replace) {
      if (rename(temp->path.c_str(), target.c_str()) != 0)
        status = ErrnoError(errno);
    } else {
      status = RenameNoReplace(temp->path, target);
    }
  }
  if (!status) {
    unlink(temp->path.c_str());
    return status;
  }
  SyncFolder(folder);
  return Ok();
}

Status RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return Ok();
  // Only these two errors mean the flag is unsupported; others, such as an existing target, are
  // final.
  if (errno != EINVAL && errno != ENOSYS)
    return ErrnoError(errno);
  // A file system without no-replace renames: check first (a narrow race, as on such systems
  // everywhere).
  struct stat st {};
  if (lstat(to.c_str(), &st) == 0)
    return MakeRtError(kErrFileExists);
  if (rename(from.c_str(), to.c_str()) != 0)
    return ErrnoError(errno);
  return Ok();
}

}  // namespace nb::files::internal
