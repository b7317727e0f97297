// Timers on the monotonic clock: WM_TIMER is queued when a timer is due and not already waiting
// in the queue; the next period starts when it is taken.
#include <algorithm>

#include "platform/win32/internal.h"

namespace nb::win32::detail {
namespace {

// Keeps the timers in the process state and turns due ones into WM_TIMER messages on that state's
// queue. NextTimerDue tells how long a wait may last, and QueueDueTimers adds the messages; both
// pass over a timer whose queued flag is set. SetTimer raises shorter periods to this minimum, so
// 0 becomes 10 ms.
constexpr uint32_t kMinimumElapseMs = 10;

}  // namespace

std::optional<Clock::time_point> NextTimerDue() {
  std::optional<Clock::time_point> earliest;
  for (const Timer& timer : State().timers) {
    // A queued timer cannot add another message yet, so waking for it would be pointless. With no
    // other timer the result is empty.
    if (!timer.queued && (!earliest || timer.due < *earliest))
      earliest = timer.due;
  }
  return earliest;
}

void QueueDueTimers() {
  ProcessState& state = State();
  const Clock::time_point now = Clock::now();
  for (Timer& timer : state.timers) {
    if (timer.queued || timer.due > now)
      continue;
    timer.queued = true;
    // Counted from now, not from the missed time, so late periods are not made up: a 100 ms timer
    // found 350 ms late gives one message.
    timer.due = now + std::chrono::milliseconds(timer.elapse_ms);
    QueuedMessage queued;
    queued.msg.hwnd = ToHwnd(timer.hwnd);
    queued.msg.message = WM_TIMER;
    queued.msg.wParam = timer.id;
    queued.msg.lParam = reinterpret_cast<LPARAM>(timer.proc);
    queued.msg.time = GetTickCount();
    state.queue.push_back(queued);
  }
}

void DropTimersOf(uint32_t hwnd) {
  // Handle 0 marks timers without a window; going on would remove all of those.
  if (hwnd == 0)
    return;
  std::vector<Timer>& timers = State().timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [hwnd](const Timer& timer) { return timer.hwnd == hwnd; }),
               timers.end());
}

}  // namespace nb::win32::detail

using namespace nb::win32::detail;

extern "C" {

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  const uint32_t handle = FromHwnd(hwnd);
  if (hwnd != nullptr && FindLocal(handle) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  ProcessState& state = State();
  const uint32_t elapse = std::max<uint32_t>(elapse_ms, kMinimumElapseMs);
  auto existing = std::find_if(state.timers.begin(), state.timers.end(), [&](const Timer& timer) {
    // The last condition keeps a call with no window and id 0 from matching, so each such call
    // makes a new timer.
    return timer.hwnd == handle && timer.id == id && (handle != 0 || id != 0);
  });
  if (existing == state.timers.end()) {
    Timer timer;
    timer.hwnd = handle;
    timer.id = id;
    if (handle == 0 && id == 0) {
      // A timer without a window gets an identifier of its own.
      timer.id = state.next_thread_timer_id++;
    }
    state.timers.push_back(timer);
    // push_back may move the vector's storage, so the iterator is taken afresh.
    existing = state.timers.end() - 1;
  }
  // Setting an existing timer again restarts its period but leaves queued alone, so a message
  // already waiting stays.
  existing->elapse_ms = elapse;
  existing->proc = proc;
  existing->due = Clock::now() + std::chrono::milliseconds(elapse);
  // Without a window this is the id KillTimer needs, together with a null hwnd.
  return handle != 0 ? id : existing->id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
  ProcessState& state = State();
  const uint32_t handle = FromHwnd(hwnd);
  auto found = std::find_if(state.timers.begin(), state.timers.end(), [&](const Timer& timer) {
    return timer.hwnd == handle && timer.id == id;
  });
  if (found == state.timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  state.timers.erase(found);
  // A WM_TIMER already queued for it goes too.
  for (auto at = state.queue.begin(); at != state.queue.end();) {
    // Window and id must both match, so other timers keep their messages.
    if (at->msg.message == WM_TIMER && FromHwnd(at->msg.hwnd) == handle && at->msg.wParam == id)
      at = state.queue.erase(at);
    else
      ++at;
  }
  return TRUE;
}

DWORD WINAPI GetTickCount(void) {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Wraps to 0 after about 49.7 days. Unsigned subtraction still gives the right span: from
  // 0xFFFFFFF0 to 0x10 is 32 ms.
  return static_cast<DWORD>(static_cast<uint64_t>(since.count()) & 0xFFFFFFFFu);
}

}  // extern "C"
