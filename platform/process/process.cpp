// Direct start with posix_spawn, and the handles of started processes.
#include "platform/process/process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/files.h"

extern char** environ;

namespace nb::process {
namespace {

// Inherited entries of the hidden variable are dropped first, so a hidden parent does not hide its
// children by accident and a hidden child gets the variable once. The "=" in the prefix spares
// variables whose names merely begin the same way.
std::vector<std::string> ChildEnvironment(bool hidden) {
  const std::string hidden_prefix = std::string(kStartHiddenVariable) + "=";
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, hidden_prefix.c_str(), hidden_prefix.size()) != 0)
      environment.emplace_back(*entry);
  }
  if (hidden)
    environment.push_back(hidden_prefix + "1");
  return environment;
}

// The NUL-terminated pointer array posix_spawn takes; the strings must outlive it.
std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  // The pointers lead into the strings' own buffers, so the vector must not be changed while the
  // array is in use.
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// posix_spawn returns its error number instead of setting errno, hence the parameter. Numbers
// without a case, such as ENOEXEC for a file that is no program, end in the default.
RtError SpawnError(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return MakeRtError(kErrFileNotFound);
    case EACCES:
    case EPERM:
      return MakeRtError(kErrPermissionDenied);
    case ENOMEM:
      return MakeRtError(kErrOutOfMemory);
    default:
      return MakeRtError(kErrPathFileAccess);
  }
}

// Checking the folder before the start gives a missing one its own error; an ENOENT from the spawn
// would be reported by SpawnError as a missing file.
Result<std::string> WorkingFolderHost(const std::string& drive_path) {
  Result<std::string> host = files::ResolveHostPath(drive_path);
  if (!host)
    return host.error();
  struct stat st {};
  if (stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return MakeRtError(kErrPathNotFound);
  return host;
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  // A copy would destroy the same attribute and action objects twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Default signal handling, an empty mask, only descriptors 0-2, and the working folder.
  int Prepare(const std::string& working_folder) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    int error = posix_spawnattr_setsigmask(&attributes_, &none);
    if (error == 0)
      error = posix_spawnattr_setsigdefault(&attributes_, &all);
    // Without these flags posix_spawn ignores the mask and the default set stored above.
    if (error == 0)
      error =
          posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0)
      error = posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    // With no folder no action is added, and the child inherits the current directory.
    if (error == 0 && !working_folder.empty())
      error = posix_spawn_file_actions_addchdir_np(&actions_, working_folder.c_str());
    return error;
  }

  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

// A descriptor that becomes readable when the process ends; -1 on kernels without it, where
// Wait polls instead. Called through syscall: the C library's wrapper is not declared for C++
// on every version.
int OpenPidfd(pid_t pid) {
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
}

}  // namespace

Result<Process> StartCommandLine(std::string_view command_line, const StartOptions& options) {
  Result<ResolvedCommand> command = ResolveCommandLine(command_line, options.search);
  if (!command)
    return command.error();
  return StartResolved(*command, options);
}

Result<Process> StartResolved(const ResolvedCommand& command, const StartOptions& options) {
  if (command.argv.empty())
    return MakeRtError(kErrInvalidCall);
  for (const std::string& argument : command.argv) {
    if (argument.find('\0') != std::string::npos)
      return MakeRtError(kErrInvalidCall);  // a C argument list cannot carry it
  }
  std::string working_folder;
  if (!options.working_directory.empty()) {
    Result<std::string> host = WorkingFolderHost(options.working_directory);
    if (!host)
      return host.error();
    working_folder = std::move(*host);
  }
  SpawnSetup setup;
  if (setup.Prepare(working_folder) != 0)
    return MakeRtError(kErrOutOfMemory);
  // posix_spawn wants pointers to non-const characters, so the const command's arguments are
  // copied. argv and envp point into these two vectors, which must stay untouched until the call
  // returns.
  std::vector<std::string> arguments = command.argv;
  std::vector<std::string> environment = ChildEnvironment(options.hidden);
  std::vector<char*> argv = PointerArray(arguments);
  std::vector<char*> envp = PointerArray(environment);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, command.host_path.c_str(), setup.actions(),
                                setup.attributes(), argv.data(), envp.data());
  if (error != 0)
    return SpawnError(error);
  Process process;
  process.pid_ = pid;
  // Failure is no error here: pidfd_ is then -1 and Wait sleeps in short steps instead.
  process.pidfd_ = OpenPidfd(pid);
  process.host_path_ = command.host_path;
  process.module_path_ = command.module_path;
  return process;
}

Process::~Process() {
  Reset();
}

// The source is left with pid and descriptor at -1, so its destructor neither reaps the child nor
// closes the descriptor now owned here.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      status_(std::exchange(other.status_, std::nullopt)),
      host_path_(std::move(other.host_path_)),
      module_path_(std::move(other.module_path_)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The old process is let go first, or its descriptor would leak when overwritten.
    Reset();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
    host_path_ = std::move(other.host_path_);
    module_path_ = std::move(other.module_path_);
  }
  return *this;
}

void Process::Reset() {
  // One last try to reap, which needs pid_ and so comes before the fields are cleared. With a
  // status already known it is skipped, as the id may by then belong to another child.
  if (pid_ > 0 && !status_)
    (void)Reap();
  // Reap may have closed the descriptor and set it to -1, so it is tested only now.
  if (pidfd_ >= 0)
    close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
  status_.reset();
}

// Callers make sure that pid_ is valid and status_ empty: waitpid with -1 would reap any child of
// this process. The first call that sees the end stores the status, because the kernel hands it
// out once.
std::optional<ExitStatus> Process::Reap() {
  int raw = 0;
  pid_t reaped;
  do {
    reaped = waitpid(pid_, &raw, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == 0)
    return std::nullopt;
  if (reaped < 0) {
    // Reaped elsewhere (children ignored by this process): it has ended, status unknown.
    status_ = ExitStatus{-1, 0};
  } else if (WIFSIGNALED(raw)) {
    status_ = ExitStatus{0, WTERMSIG(raw)};
  } else {
    status_ = ExitStatus{WEXITSTATUS(raw), 0};
  }
  // The descriptor has no further use: with status_ set, Wait returns before it would poll.
  if (pidfd_ >= 0)
    close(pidfd_);
  pidfd_ = -1;
  return status_;
}

Result<std::optional<ExitStatus>> Process::Wait(std::chrono::milliseconds timeout) {
  if (!valid())
    return MakeRtError(kErrInvalidCall);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (status_)
      return status_;
    // Reaping comes before the time check, so a timeout of zero still notices a process that has
    // ended.
    if (std::optional<ExitStatus> ended = Reap())
      return ended;
    // Rounding up keeps a remainder of 0.4 ms as 1 ms; cut down to 0, it would end the wait before
    // the deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return std::optional<ExitStatus>();
    if (pidfd_ >= 0) {
      pollfd watch{pidfd_, POLLIN, 0};
      // poll takes an int, so long waits are cut into slices: 150000 ms is polled as 60000, 60000
      // and about 30000. The result of poll does not matter, since after a wake-up, time-out or
      // signal the loop asks Reap again.
      const auto slice = std::min<std::chrono::milliseconds::rep>(left.count(), 60000);
      (void)poll(&watch, 1, static_cast<int>(slice));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
    }
  }
}

bool Process::IsRunning() {
  // Reap keeps the status it collects, so a later Wait still returns it.
  return valid() && !status_ && !Reap();
}

Status Process::Kill() {
  if (!valid())
    return MakeRtError(kErrInvalidCall);
  if (status_ || Reap())
    return Ok();
  // The child is not reaped yet, so its pid cannot have been reused.
  if (kill(pid_, SIGKILL) != 0 && errno != ESRCH)
    return MakeRtError(kErrPermissionDenied);
  // The signal is only sent, not waited for: status_ stays empty until a later call reaps the
  // child. An id that no longer exists (ESRCH) counts as ended.
  return Ok();
}

}  // namespace nb::process
