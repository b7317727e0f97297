// Messages and the message loop: posting (to this process's queue or through the desktop),
// sending (through the hooks), getting with filters, waiting on the desktop connection and the
// timers, reporting idle, dispatching, quitting, and nested modal loops.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/internal.h"

namespace nb::win32::detail {
namespace {

bool Matches(const MSG& msg, uint32_t hwnd_filter, bool thread_only, UINT min, UINT max) {
  if (thread_only && msg.hwnd != nullptr)
    return false;
  if (hwnd_filter != 0 && FromHwnd(msg.hwnd) != hwnd_filter)
    return false;
  if ((min != 0 || max != 0) && (msg.message < min || msg.message > max))
    return false;
  return true;
}

enum class Next { kMessage, kQuit, kEvents, kTimeout, kError };

int WaitMs(Clock::time_point until) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  if (left <= 0)
    return 0;
  return left > 60000 ? 60000 : static_cast<int>(left) + 1;
}

void ReportIdle(bool idle) {
  desktop::Connection* connection = desktop::OpenProcessConnection();
  ProcessState& state = State();
  if (connection == nullptr || state.reported_idle == idle)
    return;
  if (connection->Notify(desktop::IdleReportRequest{idle, connection->frames_received()}).ok())
    state.reported_idle = idle;
}

// The core of GetMessage, PeekMessage and the modal loops. Waits until `until` at most; with
// return_on_events it also comes back after handling desktop events that queued nothing.
Next GetNext(MSG* msg, uint32_t hwnd_filter, bool thread_only, UINT min, UINT max, bool remove,
             Clock::time_point until, bool return_on_events) {
  ProcessState& state = State();
  for (;;) {
    SendKeyAcknowledgements();
    const bool handled = HandleDesktopEvents();
    QueueDueTimers();
    if (std::optional<QueuedMessage> taken =
            TakeMessage(hwnd_filter, thread_only, min, max, remove)) {
      *msg = taken->msg;
      State().reported_idle = false;
      return Next::kMessage;
    }
    if (state.quit_posted) {
      std::memset(msg, 0, sizeof *msg);
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(state.quit_code);
      if (remove)
        state.quit_posted = false;
      return Next::kQuit;
    }
    if (handled && return_on_events)
      return Next::kEvents;
    const Clock::time_point now = Clock::now();
    if (now >= until)
      return Next::kTimeout;
    Clock::time_point wake = until;
    if (std::optional<Clock::time_point> timer = NextTimerDue())
      wake = std::min(wake, *timer);
    desktop::Connection* connection = desktop::OpenProcessConnection();
    if (connection == nullptr) {
      if (wake == Clock::time_point::max()) {
        SetLastError(ERROR_NOT_CONNECTED);  // nothing could ever arrive
        return Next::kError;
      }
      usleep(static_cast<useconds_t>(std::min(WaitMs(wake), 60000)) * 1000u);
      continue;
    }
    if (state.queue.empty())
      ReportIdle(true);
    const uint64_t frames_before = connection->frames_received();
    const int timeout = wake == Clock::time_point::max() ? -1 : WaitMs(wake);
    if (state.end_of_session_fd >= 0 && !state.end_of_session_seen) {
      pollfd watched[2] = {{connection->fd(), POLLIN, 0}, {state.end_of_session_fd, POLLIN, 0}};
      const int ready = poll(watched, 2, timeout);
      if (ready > 0 && watched[1].revents != 0) {
        // The session ends: the nested loops end as at WM_QUIT, so that the application's own
        // loop gets to its end-of-session steps (a box open at SIGTERM must not hold them up).
        state.end_of_session_seen = true;
        PostQuitMessage(0);
        continue;
      }
      if (ready > 0 && !connection->ReadAvailable().ok())
        continue;  // broken: the next round waits on the timers alone
    } else if (!connection->WaitReadable(timeout).ok()) {
      continue;  // broken: the next round waits on the timers alone
    }
    if (connection->frames_received() == frames_before && !connection->HasEvents())
      ReportIdle(false);  // woken by a timer of our own: busy again
  }
}

}  // namespace

std::optional<QueuedMessage> TakeMessage(uint32_t hwnd_filter, bool thread_only, UINT min, UINT max,
                                         bool remove) {
  std::deque<QueuedMessage>& queue = State().queue;
  for (auto at = queue.begin(); at != queue.end(); ++at) {
    if (!Matches(at->msg, hwnd_filter, thread_only, min, max))
      continue;
    QueuedMessage taken = *at;
    if (remove) {
      queue.erase(at);
      if (taken.msg.message == WM_TIMER) {
        for (Timer& timer : State().timers) {
          if (timer.hwnd == FromHwnd(taken.msg.hwnd) && timer.id == taken.msg.wParam)
            timer.queued = false;
        }
      }
      NoteKeyMessageTaken(taken.key_sequence);
    }
    return taken;
  }
  return std::nullopt;
}

void NoteKeyMessageTaken(uint32_t key_sequence) {
  if (key_sequence == 0)
    return;
  ProcessState& state = State();
  auto left = state.key_messages_left.find(key_sequence);
  if (left == state.key_messages_left.end())
    return;
  if (--left->second <= 0) {
    state.key_messages_left.erase(left);
    // Acknowledged when the process next asks for a message: by then it has handled this one.
    state.keys_to_acknowledge.push_back(key_sequence);
  }
}

void SendKeyAcknowledgements() {
  ProcessState& state = State();
  if (state.keys_to_acknowledge.empty())
    return;
  std::vector<uint32_t> due;
  due.swap(state.keys_to_acknowledge);
  desktop::Connection* connection = desktop::OpenProcessConnection();
  if (connection == nullptr)
    return;
  for (uint32_t sequence : due) {
    if (!connection->Notify(desktop::KeyAckRequest{sequence}).ok())
      return;
  }
}

void PurgeWindowMessages(uint32_t hwnd) {
  std::deque<QueuedMessage>& queue = State().queue;
  for (auto at = queue.begin(); at != queue.end();) {
    if (FromHwnd(at->msg.hwnd) == hwnd) {
      NoteKeyMessageTaken(at->key_sequence);
      at = queue.erase(at);
    } else {
      ++at;
    }
  }
  DropTimersOf(hwnd);
}

LRESULT SendToLocal(LocalWindow& window, UINT message, WPARAM wParam, LPARAM lParam) {
  const uint32_t hwnd = window.hwnd;
  CallHooks(ToHwnd(hwnd), message, wParam, lParam);
  // A hook may have destroyed the window.
  LocalWindow* still = FindLocal(hwnd);
  if (still == nullptr || still->proc == nullptr)
    return 0;
  return still->proc(ToHwnd(hwnd), message, wParam, lParam);
}

}  // namespace nb::win32::detail

using namespace nb::win32::detail;
namespace desktop = nb::desktop;

namespace nb::win32 {

bool PumpUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (done())
      return true;
    MSG msg{};
    const auto next = GetNext(&msg, 0, false, 0, 0, true, deadline, true);
    if (next == Next::kQuit) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
      return false;
    }
    if (next == Next::kTimeout || next == Next::kError)
      return done();
    if (next == Next::kMessage) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

void SetEndOfSessionDescriptor(int fd) {
  ProcessState& state = State();
  state.end_of_session_fd = fd;
  state.end_of_session_seen = false;
}

bool WaitForInput(std::vector<pollfd>& extra, std::chrono::steady_clock::time_point deadline) {
  ProcessState& state = State();
  for (;;) {
    SendKeyAcknowledgements();
    const bool handled = HandleDesktopEvents();
    QueueDueTimers();
    if (handled || !state.queue.empty() || state.quit_posted)
      return true;
    Clock::time_point wake = deadline;
    if (std::optional<Clock::time_point> timer = NextTimerDue())
      wake = std::min(wake, *timer);
    std::vector<pollfd> watched = extra;
    desktop::Connection* connection = desktop::OpenProcessConnection();
    if (connection == nullptr && desktop::ProcessConnectionLost() && !state.desktop_loss_seen) {
      // The desktop went away: nothing can arrive from it any more, so the loops end as at
      // WM_QUIT (once; a loop that goes on waits on its own descriptors alone).
      state.desktop_loss_seen = true;
      PostQuitMessage(0);
      return true;
    }
    if (connection != nullptr) {
      watched.push_back(pollfd{connection->fd(), POLLIN, 0});
      ReportIdle(true);
    }
    const int timeout = wake == Clock::time_point::max() ? -1 : WaitMs(wake);
    const int ready = poll(watched.data(), watched.size(), timeout);
    for (std::size_t i = 0; i < extra.size(); ++i)
      extra[i].revents = watched[i].revents;
    if (ready > 0) {
      for (const pollfd& fd : extra) {
        if (fd.revents != 0) {
          // What the desktop sent before comes first (a hook added before a command to use it).
          HandleDesktopEvents();
          ReportIdle(false);  // busy with work of its own
          return true;
        }
      }
      continue;  // the desktop sent something: handled at the top
    }
    if (Clock::now() >= deadline)
      return false;
    ReportIdle(false);  // a timer of our own is due: the top of the loop queues it
  }
}

}  // namespace nb::win32

extern "C" {

BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const uint32_t handle = FromHwnd(hwnd);
  if (hwnd == nullptr || FindLocal(handle) != nullptr) {
    // This process's own queue; no round trip.
    if (hwnd != nullptr && FindLocal(handle)->pending) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    QueuedMessage queued;
    queued.msg = MSG{hwnd, message, wParam, lParam, GetTickCount(), POINT{0, 0}};
    State().queue.push_back(queued);
    return TRUE;
  }
  if (handle == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return Ask(desktop::PostMessageRequest{handle, message, static_cast<uint64_t>(wParam),
                                         static_cast<int64_t>(lParam)})
             ? TRUE
             : FALSE;
}

LRESULT WINAPI SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const uint32_t handle = FromHwnd(hwnd);
  if (LocalWindow* window = FindLocal(handle))
    return SendToLocal(*window, message, wParam, lParam);
  // Another process's window: only its text can be read, from the desktop's record.
  std::optional<desktop::WindowInfo> info = QueryWindow(handle);
  if (!info)
    return 0;
  if (message == WM_GETTEXTLENGTH)
    return static_cast<LRESULT>(info->caption.size());
  if (message == WM_GETTEXT) {
    char* buffer = reinterpret_cast<char*>(lParam);
    if (buffer == nullptr || wParam == 0)
      return 0;
    const std::size_t length = std::min<std::size_t>(info->caption.size(), wParam - 1);
    std::memcpy(buffer, info->caption.data(), length);
    buffer[length] = '\0';
    return static_cast<LRESULT>(length);
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return 0;
}

BOOL WINAPI GetMessageA(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  const bool thread_only = hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
  const uint32_t filter = thread_only ? 0 : FromHwnd(hwnd);
  if (filter != 0 && FindLocal(filter) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  for (;;) {
    switch (GetNext(msg, filter, thread_only, filter_min, filter_max, true,
                    Clock::time_point::max(), false)) {
      case Next::kMessage:
        return TRUE;
      case Next::kQuit:
        return FALSE;
      case Next::kError:
        return -1;
      default:
        break;
    }
  }
}

BOOL WINAPI PeekMessageA(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool thread_only = hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
  const uint32_t filter = thread_only ? 0 : FromHwnd(hwnd);
  const Next next = GetNext(msg, filter, thread_only, filter_min, filter_max,
                            (remove & PM_REMOVE) != 0, Clock::now(), false);
  return next == Next::kMessage || next == Next::kQuit ? TRUE : FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  // The desktop queues the character of a key itself, right behind its key-down.
  if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
    return FALSE;
  const std::deque<QueuedMessage>& queue = State().queue;
  return !queue.empty() &&
                 (queue.front().msg.message == WM_CHAR || queue.front().msg.message == WM_SYSCHAR)
             ? TRUE
             : FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) {
    if (msg != nullptr && msg->message == WM_TIMER && msg->lParam != 0) {
      reinterpret_cast<TIMERPROC>(msg->lParam)(nullptr, WM_TIMER, msg->wParam, GetTickCount());
    }
    return 0;
  }
  LocalWindow* window = FindLocal(FromHwnd(msg->hwnd));
  if (window == nullptr || window->proc == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  // Posted messages go straight to the procedure: the hooks see sent messages only.
  return window->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void WINAPI PostQuitMessage(int exit_code) {
  ProcessState& state = State();
  state.quit_posted = true;
  state.quit_code = exit_code;
}

BOOL WINAPI WaitMessage(void) {
  MSG msg{};
  const Next next = GetNext(&msg, 0, false, 0, 0, false, Clock::time_point::max(), false);
  return next == Next::kMessage || next == Next::kQuit ? TRUE : FALSE;
}

}  // extern "C"
