// Driver claims, the registered processors' waiting, and running processor programs for the
// jobs of a driver (handover.h).
#include "platform/print/handover.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/ansi.h"
#include "platform/print/spool.h"
#include "platform/print/spooler_config.h"
#include "platform/world/world.h"

extern char** environ;

namespace nb::print {
namespace {

constexpr std::size_t kMaxKeyLength = 150;
constexpr char kHexDigits[] = "0123456789abcdef";

uint64_t Fnv1a(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Tries the claim's lock without waiting: the lock fd, -1 when another holds it, or an error.
Result<int> TryLock(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return RtError{kErrPathFileAccess, "cannot open " + path};
  struct flock request {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &request) == 0)
    return fd;
  const int error = errno;
  close(fd);
  if (error == EAGAIN || error == EACCES)
    return -1;
  return RtError{kErrPathFileAccess, "cannot lock " + path};
}

std::optional<DriverEntry> FindDriver(std::string_view name) {
  for (DriverEntry& driver : ReadSpoolerConfig().drivers) {
    if (EqualsNoCase(driver.name, name))
      return std::move(driver);
  }
  return std::nullopt;
}

// Runs "<program> <job path>" to its end, at most kProcessorProgramTimeout.
JobOutcome RunProcessorProgram(const std::string& program, const std::string& job_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string program_arg = program;
  std::string job_arg = job_path;
  char* argv[] = {program_arg.data(), job_arg.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return {JobOutcome::kKeepWaiting, "the processor program could not be started"};
  const auto deadline = std::chrono::steady_clock::now() + kProcessorProgramTimeout;
  auto pause = std::chrono::milliseconds(1);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      break;
    if (done < 0 && errno != EINTR)
      return {JobOutcome::kKeepWaiting, "lost the processor program"};
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return {JobOutcome::kKeepWaiting, "the processor program took too long"};
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return {JobOutcome::kDone, ""};
  if (WIFEXITED(status))
    return {JobOutcome::kFailed,
            "the processor program ended with status " + std::to_string(WEXITSTATUS(status))};
  return {JobOutcome::kFailed,
          "the processor program was ended by signal " + std::to_string(WTERMSIG(status))};
}

bool AnyWaitingJobOf(const std::string& spool, std::string_view driver) {
  for (uint32_t number : WaitingJobNumbers(spool)) {
    Result<PrintJob> job = ReadSpoolJob(spool, number);
    if (job && EqualsNoCase(job->driver, driver))
      return true;
  }
  return false;
}

// Reads the watch's pending events: whether one of them is a job file moved into place (the
// spool's own lock and counter files come and go too).
bool ArrivedJobFile(int watch_fd) {
  bool arrived = false;
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t got = read(watch_fd, events, sizeof events);
    if (got <= 0)
      return arrived;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, events + at, sizeof event);
      const char* name = events + at + sizeof event;
      if (event.len > 0 && IsJobFileName(std::string_view(name, strnlen(name, event.len))))
        arrived = true;
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
}

}  // namespace

std::string DriverKey(std::string_view driver) {
  std::string key;
  for (char c : driver) {
    const auto byte = static_cast<unsigned char>(AsciiLower(c));
    if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' ||
        byte == '_') {
      key += static_cast<char>(byte);
    } else {
      key += '%';
      key += kHexDigits[byte >> 4];
      key += kHexDigits[byte & 0xf];
    }
  }
  if (key.size() <= kMaxKeyLength)
    return key;
  const uint64_t hash = Fnv1a(AsciiLower(driver));
  key.resize(kMaxKeyLength);
  key += '~';
  for (int shift = 60; shift >= 0; shift -= 4)
    key += kHexDigits[(hash >> shift) & 0xf];
  return key;
}

ProcessorClaim::ProcessorClaim(std::string driver, std::string spool, int lock_fd, int watch_fd)
    : driver_(std::move(driver)),
      spool_(std::move(spool)),
      lock_fd_(lock_fd),
      watch_fd_(watch_fd) {}

ProcessorClaim::ProcessorClaim(ProcessorClaim&& other) noexcept
    : driver_(std::move(other.driver_)),
      spool_(std::move(other.spool_)),
      lock_fd_(std::exchange(other.lock_fd_, -1)),
      watch_fd_(std::exchange(other.watch_fd_, -1)) {}

ProcessorClaim::~ProcessorClaim() {
  if (watch_fd_ >= 0)
    close(watch_fd_);
  if (lock_fd_ >= 0)
    close(lock_fd_);
}

Result<ProcessorClaim> ProcessorClaim::Claim(std::string_view driver) {
  if (driver.empty())
    return MakeRtError(kErrInvalidCall);
  Result<std::string> spool = SpoolFolder();
  if (!spool)
    return spool.error();
  Result<int> lock = TryLock(*spool + "/" + DriverKey(driver) + ".processor");
  if (!lock)
    return lock.error();
  if (*lock < 0)
    return RtError{kErrPermissionDenied,
                   "the driver " + std::string(driver) + " has its processor already"};
  // The watch first: a job renamed in after it is seen, one renamed in before is listed.
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, spool->c_str(), IN_MOVED_TO) < 0) {
    if (watch >= 0)
      close(watch);
    close(*lock);
    return RtError{kErrPathFileAccess, "cannot watch the spool folder"};
  }
  return ProcessorClaim(std::string(driver), *spool, *lock, watch);
}

std::size_t ProcessorClaim::TakeWaitingJobs(const Handler& handler,
                                            const DamagedHandler& on_damaged) {
  std::size_t taken = 0;
  for (uint32_t number : WaitingJobNumbers(spool_)) {
    Result<PrintJob> job = ReadSpoolJob(spool_, number);
    if (!job && job.error().code == kErrDeviceIo && on_damaged)
      on_damaged(number, job.error().description);
    if (!job || !EqualsNoCase(job->driver, driver_))
      continue;  // damaged (now moved aside), gone, or another driver's
    const JobOutcome outcome = handler(*job, SpoolJobPath(spool_, number));
    if (outcome.kind == JobOutcome::kKeepWaiting)
      break;
    ++taken;
    const Status finished =
        outcome.kind == JobOutcome::kDone
            ? RemoveFinishedJob(spool_, number)
            : MoveJobAside(spool_, number, AsideFolder::kFailed, outcome.reason);
    if (!finished)
      break;  // the job stays where it is; taking it again beats losing it
  }
  return taken;
}

bool ProcessorClaim::WaitForJobs(std::chrono::milliseconds timeout, int cancel_fd) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fds[2] = {{watch_fd_, POLLIN, 0}, {cancel_fd, POLLIN, 0}};
    const int ready =
        poll(fds, cancel_fd >= 0 ? 2 : 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready <= 0 || (fds[0].revents & POLLIN) == 0)
      return false;
    if (ArrivedJobFile(watch_fd_))
      return true;
  }
}

Result<HandOver> HandOverWaitingJobs(std::string_view driver) {
  // Bounded: each round either empties the spool of the driver's jobs or stops.
  for (int round = 0; round < 8; ++round) {
    std::string spool;
    {
      Result<ProcessorClaim> claim = ProcessorClaim::Claim(driver);
      if (!claim) {
        if (claim.error().code == kErrPermissionDenied)
          return HandOver::kToProcessor;
        return claim.error();
      }
      const std::optional<DriverEntry> entry = FindDriver(driver);
      if (!entry || entry->processor.empty())
        return HandOver::kWaiting;
      Result<std::string> program = nb::world::DriveToHostLexical(entry->processor);
      if (!program)
        return HandOver::kWaiting;
      bool stopped = false;
      claim->TakeWaitingJobs([&](const PrintJob&, const std::string& path) {
        JobOutcome outcome = RunProcessorProgram(*program, path);
        stopped = outcome.kind == JobOutcome::kKeepWaiting;
        return outcome;
      });
      if (stopped)
        return HandOver::kWaiting;
      spool = claim->spool();
    }  // the claim is given up here; a job written meanwhile is seen below
    if (!AnyWaitingJobOf(spool, driver))
      return HandOver::kDelivered;
  }
  return HandOver::kWaiting;
}

}  // namespace nb::print
