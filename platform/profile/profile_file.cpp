// Profile file locations, reads, and locked atomic writes.
#include "platform/profile/profile_file.h"
#include "platform/base/unique_fd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "platform/base/ansi.h"
#include "platform/base/rt_error.h"
#include "platform/files/files.h"
#include "platform/world/world.h"

namespace nb::profile {
namespace {

std::atomic<std::chrono::milliseconds::rep> lock_wait_ms{10000};

bool IsDriveLetter(char c) {
  return AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z';
}

struct SplitPath {
  std::string folder;
  std::string name;
};

SplitPath Split(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos)
    return {".", host_path};
  return {slash == 0 ? "/" : host_path.substr(0, slash), host_path.substr(slash + 1)};
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Waits up to the lock wait for an exclusive lock on fd.
Status LockExclusive(int fd) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms.load());
  auto pause = std::chrono::microseconds(200);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR)
      return MakeRtError(kErrPathFileAccess);
    if (std::chrono::steady_clock::now() >= deadline)
      return MakeRtError(kErrPermissionDenied);
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
  return Ok();
}

Status WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return MakeRtError(errno == ENOSPC || errno == EDQUOT ? kErrDiskFull : kErrDeviceIo);
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return Ok();
}

// Replaces target with text through a hidden temporary file in its folder. mode < 0: a new
// file with the default permissions.
Status ReplaceFile(const std::string& target, std::string_view text, int mode) {
  static std::atomic<unsigned> counter{0};
  const SplitPath where = Split(target);
  std::string temp;
  int raw_fd = -1;
  for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
    temp = where.folder + "/." + where.name + "." + std::to_string(getpid()) + "." +
           std::to_string(counter.fetch_add(1)) + ".tmp";
    raw_fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw_fd < 0 && errno != EEXIST)
      break;
  }
  if (raw_fd < 0)
    return MakeRtError(errno == ENOSPC ? kErrDiskFull : kErrPathFileAccess);
  UniqueFd fd(raw_fd);
  Status status = WriteAll(fd.get(), text);
  if (status && mode >= 0 && fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) {
    status = MakeRtError(kErrPathFileAccess);
  }
  if (status && fsync(fd.get()) != 0)
    status = MakeRtError(kErrDeviceIo);
  if (status && close(fd.release()) != 0)
    status = MakeRtError(kErrDeviceIo);
  if (status && rename(temp.c_str(), target.c_str()) != 0)
    status = MakeRtError(kErrPathFileAccess);
  if (!status)
    unlink(temp.c_str());
  return status;
}

// The file a write must replace: the target of a symbolic link, else the path itself.
std::string WriteTarget(const std::string& host_path) {
  struct stat st {};
  if (lstat(host_path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    return host_path;
  char resolved[PATH_MAX];
  if (realpath(host_path.c_str(), resolved) == nullptr)
    return host_path;
  return resolved;
}

}  // namespace

void SetLockWait(std::chrono::milliseconds wait) {
  lock_wait_ms = wait.count();
}

Result<std::string> ProfileDrivePath(std::string_view file_name) {
  if (file_name.empty())
    return MakeRtError(kErrBadFileName);
  const bool has_drive =
      file_name.size() >= 2 && file_name[1] == ':' && IsDriveLetter(file_name[0]);
  const std::string_view rest = has_drive ? file_name.substr(2) : file_name;
  if (rest.find(':') != std::string_view::npos)
    return MakeRtError(kErrBadFileName);
  const bool bare = !has_drive && file_name.find_first_of("\\/") == std::string_view::npos;
  if (bare) {
    const std::string windows = world::WindowsDirectory();
    std::string path;
    path.reserve(windows.size() + 1 + file_name.size());
    path.append(windows).append(1, '\\').append(file_name);
    return path;
  }
  return std::string(file_name);
}

Result<std::string> ProfileHostPath(std::string_view file_name) {
  Result<std::string> drive_path = ProfileDrivePath(file_name);
  if (!drive_path)
    return drive_path.error();
  return files::ResolveHostPath(*drive_path);
}

Status MakeProfileFilePrivate(std::string_view file_name) {
  Result<std::string> host = ProfileHostPath(file_name);
  if (!host)
    return host.error();
  struct stat st {};
  if (::stat(host->c_str(), &st) != 0) {
    if (errno != ENOENT)
      return MakeRtError(kErrPathFileAccess);
    UniqueFd fd(::open(host->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (fd.get() >= 0)
      return Ok();
    // Made by someone else meanwhile: it is made private below like any other.
    if (errno != EEXIST || ::stat(host->c_str(), &st) != 0)
      return MakeRtError(kErrPathFileAccess);
  }
  if (::chmod(host->c_str(), st.st_mode & S_IRWXU) != 0)
    return MakeRtError(kErrPathFileAccess);
  return Ok();
}

Result<std::string> ReadProfileBytes(const std::string& host_path, struct stat* read_st) {
  // Non-blocking, so that a FIFO in the file's place cannot stall the caller.
  UniqueFd fd(open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) {
      return MakeRtError(IsDirectory(Split(host_path).folder) ? kErrFileNotFound
                                                              : kErrPathNotFound);
    }
    return MakeRtError(errno == ENOTDIR ? kErrPathNotFound : kErrPathFileAccess);
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return MakeRtError(kErrPathFileAccess);
  if (read_st != nullptr)
    *read_st = st;
  // Read straight into the result, with one spare byte so that the end shows without growing
  // it; a file that grows meanwhile is read to its end.
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size())
      bytes.resize(bytes.size() + 65536);
    const ssize_t got = read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got == 0)
      break;
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return MakeRtError(kErrPathFileAccess);
    }
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

Status EditProfile(std::string_view file_name, const std::function<Status(Document&)>& edit) {
  Result<std::string> host_path = ProfileHostPath(file_name);
  if (!host_path)
    return host_path.error();
  const SplitPath where = Split(*host_path);
  if (where.name.empty())
    return MakeRtError(kErrBadFileName);
  if (!IsDirectory(where.folder))
    return MakeRtError(kErrPathNotFound);
  // Before the lock file is made: a new file needs a name the old platform could hold.
  if (struct stat st{}; stat(host_path->c_str(), &st) != 0 && errno == ENOENT) {
    if (Status name = files::CheckNewName(where.name); !name)
      return name;
  }

  // One lock file per name, spelled in lower case so that writers who spell the name
  // differently still exclude each other; the profile file itself is replaced by every write.
  const std::string lock_path = where.folder + "/." + AsciiLower(where.name) + ".lock";
  UniqueFd lock(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (lock.get() < 0)
    return MakeRtError(kErrPathFileAccess);
  if (Status locked = LockExclusive(lock.get()); !locked)
    return locked;

  // Resolve again under the lock: another writer may just have created the file.
  host_path = ProfileHostPath(file_name);
  if (!host_path)
    return host_path.error();
  const std::string target = WriteTarget(*host_path);

  std::string old_bytes;
  int mode = -1;
  struct stat st {};
  if (stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
      return MakeRtError(kErrPathFileAccess);
    Result<std::string> bytes = ReadProfileBytes(target);
    if (!bytes)
      return bytes.error().code == kErrPathNotFound ? bytes.error()
                                                    : MakeRtError(kErrPathFileAccess);
    old_bytes = std::move(*bytes);
    mode = static_cast<int>(st.st_mode & 07777);
  } else if (errno != ENOENT) {
    return MakeRtError(errno == ENOTDIR ? kErrPathNotFound : kErrPathFileAccess);
  } else if (Status name = files::CheckNewName(Split(target).name); !name) {
    return name;  // a new file needs a name the old platform could hold
  }

  Document doc = Document::Parse(old_bytes);  // a copy: old_bytes decides whether to write
  if (doc.starts_as_utf16())
    return MakeRtError(kErrPathFileAccess);
  if (Status edited = edit(doc); !edited)
    return edited;
  const std::string new_bytes = doc.Serialize();
  const bool unchanged = mode >= 0 ? new_bytes == old_bytes : new_bytes.empty();
  if (unchanged)
    return Ok();
  return ReplaceFile(target, new_bytes, mode);
}

}  // namespace nb::profile
