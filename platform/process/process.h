// Starting programs from command lines, directly and never through a shell (so no file name
// or argument can change what runs), and handles to the started processes.
//
// A command line is split and its program found as command_line.h and program_search.h say;
// the program is started with posix_spawn: argv[0] is the program as written, the other
// arguments as split. The child gets:
//   - this process's environment (NB_WORLD and NB_DESKTOP with it), with NB_START_HIDDEN=1
//     when it is started hidden and without NB_START_HIDDEN otherwise (the contract for the
//     platform's window code, which is to keep the top-level windows of such a process
//     hidden; it honours the variable once joined to the desktop);
//   - standard input, output and error of this process, and no other open descriptor (so
//     that open files, their share locks and the desktop connection stay this process's);
//   - default signal handling and an empty signal mask;
//   - the working folder asked for (a drive path), else this process's current directory.
// Errors: those of program_search.h; 76 for a working folder that does not exist; from the
// start itself 70 (permission denied), 75 (not a program this host can run), 7 (out of memory).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/base/system_errors.h"
#include "platform/process/command_line.h"
#include "platform/process/program_search.h"

namespace nb::process {

inline constexpr const char* kStartHiddenVariable = "NB_START_HIDDEN";

struct ExitStatus {
  int code = 0;    // the exit code, when it exited
  int signal = 0;  // the signal that ended it; 0 when it exited

  bool operator==(const ExitStatus&) const = default;
};

struct StartOptions {
  std::string working_directory;  // a drive path; empty: this process's current directory
  bool hidden = false;            // NB_START_HIDDEN=1 for the child
  SearchPlaces search;
};

// A started process. Move-only. Dropping the handle leaves the process running; it is reaped
// then if it has already ended (otherwise it stays unreaped until this process ends), so keep
// the handle while the process matters.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool valid() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& host_path() const { return host_path_; }
  // The program's drive path (its host path when no drive maps it): the module file name.
  const std::string& module_path() const { return module_path_; }

  // Waits at most timeout for the process to end: its exit status, or nullopt while it still
  // runs. Once known the status is kept and returned at once. 5 on a handle without a process.
  Result<std::optional<ExitStatus>> Wait(std::chrono::milliseconds timeout);

  // Whether it still runs (a wait of no time).
  bool IsRunning();

  // Ends it at once (as a kill signal); nothing once it has been seen to end. Wait to reap it.
  Status Kill();

 private:
  friend Result<Process> StartResolved(const ResolvedCommand&, const StartOptions&);
  void Reset();
  std::optional<ExitStatus> Reap();  // without waiting

  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<ExitStatus> status_;
  std::string host_path_;
  std::string module_path_;
};

// Splits a command line, finds its program and starts it.
Result<Process> StartCommandLine(std::string_view command_line, const StartOptions& options = {});

// Starts an already resolved program.
Result<Process> StartResolved(const ResolvedCommand& command, const StartOptions& options = {});

// Waits until a started program is connected to the desktop and waits for input with nothing
// queued, so that it can answer (DDE, its windows); at most timeout. The desktop tracks that
// state (every GetMessageA that is about to wait reports it). A program that has not connected
// yet is waited for: it may connect late, and one that never does (no windows, no DDE) runs into
// the bound. Errors:
//   1460 (time-out) when the bound passes first; the description says whether the program
//        never connected or stayed busy;
//   1067 (process ended) when it ends before it was seen idle;
//   2250 (not connected) when this process has no desktop to ask;
//   5 for a handle without a process.
Status WaitUntilIdle(const Process& process, std::chrono::milliseconds timeout);

inline constexpr int kErrIdleTimeout = errors::kErrorTimeout;
inline constexpr int kErrProcessEnded = errors::kErrorProcessAborted;
inline constexpr int kErrNoDesktop = errors::kErrorNotConnected;

}  // namespace nb::process
