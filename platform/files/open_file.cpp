// Opens with share modes, the OpenFile handle, atomic writes and whole-file reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/files/files.h"
#include "platform/files/host_io.h"
#include "platform/files/open_shared.h"
#include "platform/files/resolve.h"
#include "platform/files/share_lock.h"

namespace nb::files {

using internal::ErrnoError;
using internal::IsDirectory;
using internal::IsReadOnly;
using internal::Resolve;
using internal::ResolvedPath;

namespace internal {
namespace {

// Read, Write, Seek and Size share this answer: once fd_ is -1, after Close or a move, they report
// kErrBadFileName and make no host call.
RtError ClosedFileError() {
  return MakeRtError(kErrBadFileName);
}

// Opens the host file: writers read-write (the share markers need a readable descriptor),
// write-only when the file may not be read (that open goes unmarked).
int OpenHost(const std::string& host, Access access, bool create) {
  // O_EXCL makes a creating open fail with EEXIST when the name already exists, so a descriptor
  // returned with create set proves that this call made the file.
  const int common = O_CLOEXEC | O_NOCTTY | (create ? O_CREAT | O_EXCL : 0);
  const int flags = access == Access::kRead ? O_RDONLY : O_RDWR;
  int fd = open(host.c_str(), flags | common, 0666);
  // Only kWrite falls back to write-only. A caller that also asked to read keeps the EACCES
  // failure.
  if (fd < 0 && errno == EACCES && access == Access::kWrite) {
    fd = open(host.c_str(), O_WRONLY | common, 0666);
  }
  return fd;
}

}  // namespace

// Judges the resolved state first, then opens, checks again on the descriptor, settles sharing and
// truncates last. The caller owns the returned descriptor; failures after a successful open close
// it here.
Result<int> OpenResolved(const ResolvedPath& path, Access access, uint32_t share,
                         Disposition disposition) {
  if (!path.folder_exists)
    return MakeRtError(kErrPathNotFound);
  if (path.exists && IsDirectory(path.st))
    return MakeRtError(kErrPathFileAccess);
  if (!path.exists && disposition == Disposition::kOpenExisting) {
    return MakeRtError(kErrFileNotFound);
  }
  if (path.exists && disposition == Disposition::kCreateNew)
    return MakeRtError(kErrFileExists);
  const bool writes = access != Access::kRead;
  const bool truncates = disposition == Disposition::kCreateAlways;

  bool created = false;
  int fd = -1;
  if (!path.exists) {
    if (Status name = internal::CheckNewEntry(path); !name)
      return name.error();
    fd = OpenHost(path.host, access, true);
    created = fd >= 0;
    // Created by someone else in the meantime: open what is there now.
    if (fd < 0 && errno == EEXIST) {
      // kCreateNew lost the race and must fail; the other dispositions go on with the file that
      // appeared, and created stays false so the checks for existing files apply to it.
      if (disposition == Disposition::kCreateNew)
        return MakeRtError(kErrFileExists);
      fd = OpenHost(path.host, access, false);
    }
  } else {
    // Tested on the mode bits because a privileged process could open the file regardless.
    // kCreateAlways counts even with kRead access, since it empties the file.
    if (IsReadOnly(path.st) && (writes || truncates))
      return MakeRtError(kErrPathFileAccess);
    fd = OpenHost(path.host, access, false);
  }
  if (fd < 0)
    return ErrnoError(errno);

  struct stat st {};
  // path.st dates from before the open, so the entry may have been replaced since; fstat describes
  // what was really opened. A file just created is exempt from the read-only test, as the umask
  // can strip its owner write bit.
  if (fstat(fd, &st) != 0 || IsDirectory(st) ||
      (!created && IsReadOnly(st) && (writes || truncates))) {
    close(fd);
    return MakeRtError(kErrPathFileAccess);
  }

  // For example, kRead with kShareRead gives reads and shares_read true, writes and shares_write
  // false.
  ShareRequest request;
  request.reads = access != Access::kWrite;
  request.writes = writes;
  request.shares_read = (share & kShareRead) != 0;
  request.shares_write = (share & kShareWrite) != 0;
  // Markers first, then the test: of two opens racing for the file, at least the later one
  // sees the other.
  (void)TakeShareMarkers(fd, request);
  if (ConflictsWithMarkers(fd, request) || ConflictsWithOtherProcesses(path.host, request)) {
    close(fd);
    return MakeRtError(kErrPermissionDenied);
  }
  // Truncation waits until the share test has passed, so a refused open leaves the contents
  // intact; O_TRUNC in OpenHost would empty the file too early.
  if (truncates && !created && ftruncate(fd, 0) != 0) {
    // Saved first because close may overwrite errno.
    const int error_number = errno;
    close(fd);
    return ErrnoError(error_number);
  }
  return fd;
}

}  // namespace internal

OpenFile::~OpenFile() {
  Close();
}

// The source is left at -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
OpenFile::OpenFile(OpenFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  // Without this test a self-move would close the file and leave the handle at -1.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// May return fewer bytes than asked for; 0 for a nonzero size means end of file. A read
// interrupted by a signal before any data arrived is repeated.
Result<std::size_t> OpenFile::Read(void* buffer, std::size_t size) {
  if (fd_ < 0)
    return internal::ClosedFileError();
  for (;;) {
    const ssize_t got = read(fd_, buffer, size);
    if (got >= 0)
      return static_cast<std::size_t>(got);
    if (errno == EINTR)
      continue;
    if (errno == EBADF)
      return MakeRtError(kErrBadFileMode);
    return MakeRtError(kErrDeviceIo);
  }
}

Status OpenFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0)
    return internal::ClosedFileError();
  return internal::WriteAll(fd_, data, size);
}

Result<uint64_t> OpenFile::Seek(uint64_t offset) {
  if (fd_ < 0)
    return internal::ClosedFileError();
  // off_t is signed: an offset of 2^63 would turn negative in the cast below.
  if (offset > static_cast<uint64_t>(INT64_MAX))
    return MakeRtError(kErrInvalidCall);
  const off_t at = lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
  if (at < 0)
    return ErrnoError(errno);
  return static_cast<uint64_t>(at);
}

Result<uint64_t> OpenFile::Size() const {
  if (fd_ < 0)
    return internal::ClosedFileError();
  struct stat st {};
  if (fstat(fd_, &st) != 0)
    return ErrnoError(errno);
  return static_cast<uint64_t>(st.st_size);
}

// Can be called repeatedly: fd_ becomes -1, so the destructor after an explicit Close does not
// close a number the host may have reused.
void OpenFile::Close() {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
}

Result<OpenFile> Open(std::string_view path, Access access, uint32_t share,
                      Disposition disposition) {
  Result<ResolvedPath> resolved = Resolve(path);
  if (!resolved)
    return resolved.error();
  Result<int> fd = internal::OpenResolved(*resolved, access, share, disposition);
  if (!fd)
    return fd.error();
  return OpenFile(*fd);
}

// The temporary file lies in the target's own folder, so the rename stays on one file system and
// readers see either the old contents or the new. Each step runs only while status is good, except
// close, which must always run.
Status WriteFileAtomically(std::string_view path, std::string_view data) {
  Result<ResolvedPath> resolved = Resolve(path);
  if (!resolved)
    return resolved.error();
  if (!resolved->folder_exists)
    return MakeRtError(kErrPathNotFound);
  if (resolved->exists && (IsDirectory(resolved->st) || IsReadOnly(resolved->st))) {
    return MakeRtError(kErrPathFileAccess);
  }
  if (!resolved->exists) {
    if (Status name = internal::CheckNewEntry(*resolved); !name)
      return name;
  }
  Result<internal::TempFile> temp = internal::CreateTempFile(resolved->folder_host);
  if (!temp)
    return temp.error();
  Status status = internal::WriteAll(temp->fd, data.data(), data.size());
  // The new file takes over the old one's permissions; the mask drops the file type, so 0100644
  // becomes 0644.
  if (status && resolved->exists && fchmod(temp->fd, resolved->st.st_mode & 07777) != 0) {
    status = ErrnoError(errno);
  }
  // Flushed before the rename, or a crash could leave the target's name on incomplete data.
  if (status && fsync(temp->fd) != 0)
    status = MakeRtError(kErrDeviceIo);
  if (close(temp->fd) != 0 && status)
    status = MakeRtError(kErrDeviceIo);
  if (status && rename(temp->path.c_str(), resolved->host.c_str()) != 0)
    status = ErrnoError(errno);
  // The target is still as it was; only the temporary file has to go.
  if (!status) {
    unlink(temp->path.c_str());
    return status;
  }
  internal::SyncFolder(resolved->folder_host);
  return Ok();
}

Result<std::string> ReadWholeFile(std::string_view path) {
  Result<OpenFile> file = Open(path, Access::kRead, kShareReadWrite, Disposition::kOpenExisting);
  if (!file)
    return file.error();
  std::string content;
  char buffer[1 << 16];
  // Reads until 0 rather than trusting a size taken beforehand, so a file that grows meanwhile is
  // still read to its end.
  for (;;) {
    Result<std::size_t> got = file->Read(buffer, sizeof buffer);
    if (!got)
      return got.error();
    if (*got == 0)
      return content;
    content.append(buffer, *got);
  }
}

}  // namespace nb::files
