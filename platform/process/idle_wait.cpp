// Waiting until a started program is idle on the desktop: the desktop's idle wait, asked in short
// slices so that a program that ends in the meantime is noticed at once.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

#include "platform/process/process.h"
#include "platform/win32/win32.h"

namespace nb::process {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kSlice{50};

// Whether the process has ended, without reaping it (its handle does that).
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
    return info.si_pid == pid;
  // Not a child of ours (or already reaped): is it still there at all?
  return kill(pid, 0) != 0 && errno == ESRCH;
}

DWORD Milliseconds(Clock::duration span) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(span).count();
  return ms <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(ms, 0x7FFFFFFF));
}

}  // namespace

Status WaitUntilIdle(const Process& process, std::chrono::milliseconds timeout) {
  if (!process.valid())
    return MakeRtError(kErrInvalidCall);
  const pid_t pid = process.pid();
  const auto id = static_cast<DWORD>(pid);
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (HasEnded(pid))
      return RtError{kErrProcessEnded, "the program ended before it was ready for input"};
    const Clock::duration left = deadline - Clock::now();
    const int outcome =
        NbWaitForProcessIdle(id, Milliseconds(std::min<Clock::duration>(left, kSlice)), TRUE);
    if (outcome == NB_IDLE_READY)
      return Ok();
    if (outcome < 0)
      return RtError{kErrNoDesktop, "no desktop to ask whether the program is ready for input"};
    if (Clock::now() >= deadline)
      break;
  }
  if (HasEnded(pid))
    return RtError{kErrProcessEnded, "the program ended before it was ready for input"};
  // A wait of no time tells whether it is on the desktop at all.
  const int last = NbWaitForProcessIdle(id, 0, FALSE);
  if (last == NB_IDLE_READY)
    return Ok();
  if (last == NB_IDLE_NO_PROCESS)
    return RtError{kErrIdleTimeout, "the program did not connect to the desktop in time"};
  return RtError{kErrIdleTimeout, "the program stayed busy and was not ready for input in time"};
}

}  // namespace nb::process
