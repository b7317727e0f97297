// The spool folder: job numbers, atomic job files, listing, and moving jobs aside (spool.h).
#include "platform/print/spool.h"
#include "platform/base/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "platform/world/world.h"

namespace nb::print {
namespace {

// Stores print jobs as numbered files in one folder and reads them back. WriteSpoolJob formats a
// job, takes a number through TakeJobNumber under SpoolLock and writes the file with
// WriteFileAtomically, which also writes the counter and the reason files. The lock covers the
// choice of the number but not the writing of the job, so the job file is renamed into place
// without replacing an existing one. ReadSpoolJob reads through ReadJobFile and passes damaged
// files to MoveJobAside. No state is kept in memory between calls; processes share what is in the
// folder.
constexpr auto kLockWait = std::chrono::seconds(10);

// Takes errno as an argument, so callers must pass it before another call can change it. Codes not
// listed, such as EEXIST from a rename that may not replace, become kErrPathFileAccess.
RtError HostError(int error_number) {
  switch (error_number) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return MakeRtError(kErrDiskFull);
    case EACCES:
    case EPERM:
    case EROFS:
      return MakeRtError(kErrPermissionDenied);
    case ENOENT:
      return MakeRtError(kErrFileNotFound);
    case EIO:
      return MakeRtError(kErrDeviceIo);
    default:
      return MakeRtError(kErrPathFileAccess);
  }
}

// write may take fewer bytes than asked: if 4 of 10 go out, the loop comes round with the
// remaining 6.
Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR)
      continue;
    // A write of 0 bytes is reported as a full disk, because retrying it could loop forever.
    if (put <= 0)
      return HostError(put < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return Ok();
}

// Writes through "<folder>/.<name>.tmp-<pid>", fsync, rename; nothing is left on failure.
Status WriteFileAtomically(const std::string& folder, const std::string& name,
                           std::string_view bytes, bool replace) {
  // The temporary file lies in the target folder because rename cannot cross file systems. A name
  // such as ".5.job.tmp-812" does not end in ".job", so JobNumbersIn passes over one left by a
  // crash.
  const std::string temp = folder + "/." + name + ".tmp-" + std::to_string(getpid());
  const std::string path = folder + "/" + name;
  UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0)
    return HostError(errno);
  Status status = WriteAll(fd.get(), bytes);
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an empty or partial file.
  if (status && fsync(fd.get()) != 0)
    status = HostError(errno);
  // The descriptor is closed on failure too, but a close error counts only when nothing failed
  // earlier, so the first error is the one returned.
  if (!fd.Close() && status)
    status = HostError(errno);
  if (status) {
    // Without replace, an existing file of that name makes the rename fail with EEXIST instead of
    // being overwritten.
    const int renamed =
        replace ? rename(temp.c_str(), path.c_str())
                : renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    if (renamed != 0)
      status = HostError(errno);
  }
  if (!status) {
    unlink(temp.c_str());
    return status;
  }
  if (UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.get() >= 0)
    fsync(dir.get());  // the rename itself on disk; a failure here loses nothing written
  return Ok();
}

// "<n>.job" with n from 1 without leading zeros; nothing for other names.
std::optional<uint32_t> JobNumberOfName(std::string_view name) {
  constexpr std::string_view kSuffix = ".job";
  // The length test comes first, so name[0] exists. "12.job" goes on; ".job", "0.job" and
  // "007.job" stop here.
  if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix) || name[0] == '0')
    return std::nullopt;
  name.remove_suffix(kSuffix.size());
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  // The digits must fill the whole stem and fit 32 bits. "5.1.job", a name MoveJobAside can give,
  // stops at the second dot and is no job number.
  if (error != std::errc() || end != name.data() + name.size())
    return std::nullopt;
  return number;
}

// A folder that cannot be opened gives an empty list, which is what TakeJobNumber gets while
// damaged/ or failed/ does not exist yet.
std::vector<uint32_t> JobNumbersIn(const std::string& folder) {
  std::vector<uint32_t> numbers;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr)
    return numbers;
  while (const dirent* entry = readdir(dir)) {
    if (auto number = JobNumberOfName(entry->d_name))
      numbers.push_back(*number);
  }
  closedir(dir);
  // readdir promises no order; sorting the numbers puts 9 before 10, which sorting names would
  // not.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

Status MakePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return HostError(errno);
  struct stat info {};
  // lstat does not follow links, so a symbolic link to a folder fails the S_ISDIR test below.
  if (lstat(path.c_str(), &info) != 0)
    return HostError(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
    return RtError{kErrPermissionDenied, path + " is not a folder of this user"};
  // The mask includes the set-id and sticky bits. A new folder can need this as well, since the
  // umask may have removed bits from the mode given to mkdir.
  if ((info.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0)
    return HostError(errno);
  return Ok();
}

// An exclusive lock on spool.lock for as long as it lives; taking it waits at most kLockWait.
class SpoolLock {
 public:
  // The lock belongs to the open file description rather than the process, so two threads that
  // each call Take exclude one another as well.
  static Result<SpoolLock> Take(const std::string& spool) {
    const std::string path = spool + "/spool.lock";
    SpoolLock lock(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.fd_ < 0)
      return HostError(errno);
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    // Zeroed fields matter here: start and length 0 cover the whole file, and these locks require
    // l_pid to be 0.
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    while (fcntl(lock.fd_, F_OFD_SETLK, &request) != 0) {
      // EAGAIN and EACCES mean that someone else holds the lock; another errno ends the wait at
      // once.
      if ((errno != EAGAIN && errno != EACCES) || std::chrono::steady_clock::now() > deadline)
        return RtError{kErrPathFileAccess, "the spool is locked by another process"};
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return lock;
  }
  // The source gives up its descriptor; otherwise its destructor would close it and release the
  // lock while the new object still relies on it.
  SpoolLock(SpoolLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  SpoolLock& operator=(SpoolLock&&) = delete;
  ~SpoolLock() {
    if (fd_ >= 0)
      close(fd_);  // releases the lock
  }

 private:
  explicit SpoolLock(int fd) : fd_(fd) {}
  int fd_;
};

// Parsing stops at the newline, so "17\n" gives 17. A missing file or one without leading digits
// gives 0.
uint32_t ReadLastJobNumber(const std::string& spool) {
  UniqueFd fd(open((spool + "/last-job").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0)
    return 0;
  char digits[16];
  const ssize_t got = read(fd.get(), digits, sizeof digits);
  uint32_t number = 0;
  if (got > 0)
    std::from_chars(digits, digits + got, number);  // anything else: the job files decide
  return number;
}

Result<uint32_t> TakeJobNumber(const std::string& spool) {
  Result<SpoolLock> lock = SpoolLock::Take(spool);
  if (!lock)
    return lock.error();
  uint32_t last = ReadLastJobNumber(spool);
  // With the counter lost and 3.job waiting beside failed/9.job, last becomes 9 and the next
  // number is 10.
  for (const char* folder : {"", "/damaged", "/failed"}) {
    for (uint32_t number : JobNumbersIn(spool + folder))
      last = std::max(last, number);
  }
  // Tested before the addition, which would wrap to 0.
  if (last == UINT32_MAX)
    return RtError{kErrOverflow, "no job numbers left in the spool"};
  const uint32_t next = last + 1;
  // The counter is saved before the job is written, so a job that fails later leaves a gap in the
  // numbers.
  Status saved = WriteFileAtomically(spool, "last-job", std::to_string(next) + "\n", true);
  if (!saved)
    return saved.error();
  return next;
}

}  // namespace

Result<std::string> SpoolFolder() {
  Result<std::string> root = nb::world::WorldRoot();
  if (!root)
    return root.error();
  std::string spool = *root + "/spool";
  Status made = MakePrivateFolder(spool);
  if (!made)
    return made.error();
  return spool;
}

std::string SpoolJobPath(const std::string& spool, uint32_t number) {
  return spool + "/" + std::to_string(number) + ".job";
}

Result<std::string> WriteSpoolJob(PrintJob& job) {
  Result<std::string> spool = SpoolFolder();
  if (!spool)
    return spool;
  job.number = 1;  // checked below with its real number; 0 would be refused
  // This trial run finds a job that cannot be formatted before a number is used up for it. The
  // text is made again below because it has to carry the real number.
  if (Result<std::string> checked = FormatJob(job); !checked)
    return checked.error();
  Result<uint32_t> number = TakeJobNumber(*spool);
  if (!number)
    return number.error();
  job.number = *number;
  Result<std::string> text = FormatJob(job);
  if (!text)
    return text.error();
  const std::string name = std::to_string(job.number) + ".job";
  Status written = WriteFileAtomically(*spool, name, *text, false);
  if (!written)
    return written.error();
  return SpoolJobPath(*spool, job.number);
}

Result<PrintJob> ReadJobFile(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0)
    return errno == ELOOP ? RtError{kErrDeviceIo, "damaged print job: a symbolic link"}
                          : HostError(errno);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0)
    return HostError(errno);
  // The checks use the open descriptor, so they apply to the same file that is read below, even if
  // the name is replaced meanwhile.
  if (!S_ISREG(info.st_mode))
    return RtError{kErrDeviceIo, "damaged print job: not a regular file"};
  // The size is limited before it decides how much memory is allocated.
  if (static_cast<uint64_t>(info.st_size) > kMaxJobFileBytes)
    return RtError{kErrDeviceIo, "damaged print job: file larger than the limit"};
  std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');  // one more shows growth
  std::size_t have = 0;
  while (have < text.size()) {
    const ssize_t got = read(fd.get(), text.data() + have, text.size() - have);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return HostError(errno);
    if (got == 0)
      break;
    have += static_cast<std::size_t>(got);
  }
  // A file that shrank after fstat ends the loop early; this drops the unused NULs.
  text.resize(have);
  return ParseJob(text);
}

Result<PrintJob> ReadSpoolJob(const std::string& spool, uint32_t number) {
  Result<PrintJob> job = ReadJobFile(SpoolJobPath(spool, number));
  if (job && job->number == number)
    return job;
  // Just kErrDeviceIo leads to moving the file; other errors, such as kErrFileNotFound, leave the
  // folder as it is.
  if (!job && job.error().code != kErrDeviceIo)
    return job;  // gone, or unreadable for now: not the file's fault
  const std::string reason =
      job ? "damaged print job: its number does not match its file name" : job.error().description;
  Status moved = MoveJobAside(spool, number, AsideFolder::kDamaged, reason);
  if (!moved)
    return RtError{kErrDeviceIo, reason + "; not moved aside: " + moved.error().description};
  return RtError{kErrDeviceIo, reason};
}

bool IsJobFileName(std::string_view name) {
  return JobNumberOfName(name).has_value();
}

std::vector<uint32_t> WaitingJobNumbers(const std::string& spool) {
  return JobNumbersIn(spool);
}

// The job is moved first and its reason written second, so an error from the last step means that
// the job is already aside, without its reason.
Status MoveJobAside(const std::string& spool, uint32_t number, AsideFolder folder,
                    std::string_view reason) {
  const std::string aside = spool + (folder == AsideFolder::kDamaged ? "/damaged" : "/failed");
  Status made = MakePrivateFolder(aside);
  if (!made)
    return made;
  const std::string from = SpoolJobPath(spool, number);
  std::string stem = std::to_string(number);
  // If 5.job is taken, the next tries are 5.1.job and 5.2.job, up to 5.1000.job. The reason file
  // uses the same stem, for example 5.1.reason.
  for (int suffix = 1;; ++suffix) {
    const std::string to = aside + "/" + stem + ".job";
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
      break;
    if (errno != EEXIST || suffix > 1000)
      return HostError(errno);
    stem = std::to_string(number) + "." + std::to_string(suffix);
  }
  return WriteFileAtomically(aside, stem + ".reason", std::string(reason) + "\n", true);
}

Status RemoveFinishedJob(const std::string& spool, uint32_t number) {
  // A file that is already gone counts as removed, so the call can be repeated.
  if (unlink(SpoolJobPath(spool, number).c_str()) != 0 && errno != ENOENT)
    return HostError(errno);
  return Ok();
}

}  // namespace nb::print
