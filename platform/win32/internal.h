// The window API's per-process state and the helpers its files share: classes, this process's
// windows, the message queue, timers, the hook chain, and the desktop connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/desktop/client.h"
#include "platform/desktop/protocol.h"
#include "platform/win32/pump.h"
#include "platform/win32/win32.h"

namespace nb::win32::detail {

using Clock = std::chrono::steady_clock;

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct ClassInfo {
  std::string name;
  WNDPROC proc = nullptr;
  UINT style = 0;
  HINSTANCE instance = nullptr;
  ATOM atom = 0;  // what RegisterClassA returned (0: a system class)
};

// A window of this process. While `pending` (inside WM_NCCREATE) the desktop has no record yet
// and queries about it are answered from here.
struct LocalWindow {
  uint32_t hwnd = 0;
  WNDPROC proc = nullptr;
  std::string class_name;
  HINSTANCE instance = nullptr;
  LONG_PTR user_data = 0;
  uint32_t parent = 0;
  uint32_t owner = 0;
  bool pending = false;
  bool destroying = false;
  // Used only while pending.
  std::string caption;
  uint32_t style = 0;
  uint32_t ex_style = 0;
  uint32_t control_id = 0;
};

struct QueuedMessage {
  MSG msg{};
  uint32_t key_sequence = 0;  // the key event it came from (0: none)
};

struct Timer {
  uint32_t hwnd = 0;
  UINT_PTR id = 0;
  uint32_t elapse_ms = 0;
  TIMERPROC proc = nullptr;
  Clock::time_point due;
  bool queued = false;  // its WM_TIMER waits in the queue
};

struct HookEntry {
  uint32_t id = 0;
  HOOKPROC proc = nullptr;
  bool mine = false;  // installed by this process
};

struct EventHandlerEntry {
  uint16_t first = 0;
  uint16_t last = 0;
  DesktopEventHandler handler;
};

struct ProcessState {
  pid_t pid = 0;
  uint64_t fork_generation = 0;  // desktop::ForkGeneration() when made
  std::map<std::string, ClassInfo, NoCaseLess> classes;
  std::map<ATOM, std::string> class_atoms;  // atoms RegisterClassA gave -> class name
  std::unordered_map<uint32_t, LocalWindow> windows;
  // This process's windows by parent and by owner (creation order): destruction walks them.
  std::unordered_map<uint32_t, std::vector<uint32_t>> children_of;
  std::unordered_map<uint32_t, std::vector<uint32_t>> owned_by;
  std::deque<QueuedMessage> queue;
  bool quit_posted = false;
  bool desktop_loss_seen = false;    // the quit that ends the loops once the desktop is gone
  int end_of_session_fd = -1;        // readable once the session ends (the application's signals)
  bool end_of_session_seen = false;  // the quit that ends the nested loops at the session's end
  int quit_code = 0;
  std::vector<Timer> timers;
  UINT_PTR next_thread_timer_id = 1;
  // Newest first; a chain call works on a snapshot.
  std::shared_ptr<const std::vector<HookEntry>> hooks = std::make_shared<std::vector<HookEntry>>();
  std::set<uint32_t> skipped_hooks;
  std::map<std::string, void*> loaded_modules;  // module path -> dlopen handle (kept loaded)
  std::map<uint32_t, int> key_messages_left;    // key sequence -> queued messages not yet taken
  std::vector<uint32_t> keys_to_acknowledge;    // sent at the next GetMessage/PeekMessage
  std::map<uint32_t, uint32_t> finished_key_batches;  // batch -> its done event's status
  bool reported_idle = false;
  std::vector<EventHandlerEntry> event_handlers;
};

// The state, made anew in a forked child.
ProcessState& State();

inline HWND ToHwnd(uint32_t handle) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
}
// 0 for values that are no desktop handle.
inline uint32_t FromHwnd(HWND hwnd) {
  const auto value = reinterpret_cast<uintptr_t>(hwnd);
  return value > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(value);
}

LocalWindow* FindLocal(uint32_t hwnd);
// Adds a window of this process, or forgets one, keeping children_of and owned_by.
void AddLocal(const LocalWindow& window);
void EraseLocal(uint32_t hwnd);

// The connection, or nullptr with the last error set to ERROR_NOT_CONNECTED.
desktop::Connection* Connection();

// Turns a failed call into the last error; true when it succeeded.
template <typename T>
bool Check(const Result<T>& result) {
  if (result.ok())
    return true;
  SetLastError(static_cast<DWORD>(result.code()));
  return false;
}

// A request on the process's connection; the last error is set when it fails.
template <typename Request>
std::optional<typename Request::Reply> Ask(const Request& request) {
  desktop::Connection* connection = Connection();
  if (connection == nullptr)
    return std::nullopt;
  Result<typename Request::Reply> reply = connection->Call(request);
  if (!Check(reply))
    return std::nullopt;
  return std::move(reply.value());
}

// The desktop's record of any window (this process's pending windows from here).
std::optional<desktop::WindowInfo> QueryWindow(uint32_t hwnd);

// Sends a message to a window of this process: the hooks, then its procedure.
LRESULT SendToLocal(LocalWindow& window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the call-window-procedure hooks for a message about to be sent.
void CallHooks(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Hook bookkeeping for events from the desktop.
void OnHookAdded(const desktop::HookAddedEvent& event);
void OnHookRemoved(uint32_t hook_id);

// Sends WM_DESTROY and WM_NCDESTROY for a window the desktop has already removed.
void ForgetGoneWindow(uint32_t hwnd);

// Drops queued messages and timers of a window (acknowledging its keys).
void PurgeWindowMessages(uint32_t hwnd);

// Timers: the earliest due time, and WM_TIMER queued for those due.
std::optional<Clock::time_point> NextTimerDue();
void QueueDueTimers();
void DropTimersOf(uint32_t hwnd);

// Takes the next queued message matching the filter; nullopt when none.
std::optional<QueuedMessage> TakeMessage(uint32_t hwnd_filter, bool thread_only, UINT min, UINT max,
                                         bool remove);
void NoteKeyMessageTaken(uint32_t key_sequence);
void SendKeyAcknowledgements();

// Handles everything the desktop has sent; true when anything was handled.
bool HandleDesktopEvents();

void RegisterSystemClasses(ProcessState& state);

// The class name a class-name argument stands for: the text, or for an atom (a value below
// 0x10000, MAKEINTATOM) the class RegisterClassA gave it to, or the class "#<number>" (the
// system classes' form). Nothing, with the last error ERROR_CANNOT_FIND_WND_CLASS, for an atom
// that names no class of this process.
std::optional<std::string> ClassNameArgument(LPCSTR class_name);  // not NULL

}  // namespace nb::win32::detail
