// The window API's process state: the last error, the class table with the system classes, this
// process's windows, the connection, and the record of any window.
#include <unistd.h>

#include "platform/base/ansi.h"
#include "platform/win32/internal.h"

namespace nb::win32::detail {
namespace {

// Keeps this process's window bookkeeping in one ProcessState, which State builds on first use and
// again after a fork. AddLocal and EraseLocal keep the window table in step with its two reverse
// indexes, by parent and by owner. QueryWindow joins local and desktop knowledge: pending windows
// come from the table, others from the desktop. The last error is separate and per thread, so
// ResetProcessState does not clear it.
thread_local DWORD last_error = 0;

std::unique_ptr<ProcessState>& StateSlot() {
  static std::unique_ptr<ProcessState> state;
  return state;
}

// Buttons tell their parent when clicked (BM_CLICK from automation or a runtime).
LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == BM_CLICK) {
    const HWND parent = GetParent(hwnd);
    if (parent != nullptr) {
      // The low word is the control's id, cut to 16 bits, and the high word the notification code,
      // so id 7 arrives as LOWORD 7 with BN_CLICKED in HIWORD.
      const WPARAM command =
          MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), static_cast<WORD>(BN_CLICKED));
      // A parent in this process handles the click before BM_CLICK returns. One in another process
      // can only be posted to, since SendMessageA refuses it this message.
      if (FindLocal(FromHwnd(parent)) != nullptr)
        SendMessageA(parent, WM_COMMAND, command, reinterpret_cast<LPARAM>(hwnd));
      else
        PostMessageA(parent, WM_COMMAND, command, reinterpret_cast<LPARAM>(hwnd));
    }
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

// "EDIT" and "Edit" are equal under this order, as neither sorts before the other.
bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return AsciiLower(a) < AsciiLower(b);
}

void RegisterSystemClasses(ProcessState& state) {
  static const char* const kSystemClasses[] = {
      "ComboBox", "ComboLBox", "Edit",   "ListBox", "MDIClient", "ScrollBar",
      "Static",   "#32768",    "#32769", "#32770",  "#32771",    "#32772",
  };
  for (const char* name : kSystemClasses)
    state.classes[name] = ClassInfo{name, DefWindowProcA, 0, nullptr};
  // Needs its own procedure, as DefWindowProcA would not notify the parent of a BM_CLICK.
  state.classes["Button"] = ClassInfo{"Button", ButtonProc, 0, nullptr};
}

// Rebuilding destroys the old state, so references from here and pointers from FindLocal must not
// be kept across a fork or ResetProcessState.
ProcessState& State() {
  std::unique_ptr<ProcessState>& slot = StateSlot();
  if (!slot || slot->fork_generation != desktop::ForkGeneration()) {
    // First use, or a forked child: the parent's windows and hooks are not this process's.
    slot = std::make_unique<ProcessState>();
    slot->pid = getpid();
    slot->fork_generation = desktop::ForkGeneration();
    RegisterSystemClasses(*slot);
  }
  return *slot;
}

// Null means the window is not this process's, or does not exist. The pointer leads into the table
// and is good until EraseLocal removes the window.
LocalWindow* FindLocal(uint32_t hwnd) {
  if (hwnd == 0)
    return nullptr;
  ProcessState& state = State();
  auto found = state.windows.find(hwnd);
  return found == state.windows.end() ? nullptr : &found->second;
}

// Call it once per window: a second call replaces the record but appends the handle to the index
// lists again.
void AddLocal(const LocalWindow& window) {
  ProcessState& state = State();
  state.windows[window.hwnd] = window;
  if (window.parent != 0)
    state.children_of[window.parent].push_back(window.hwnd);
  if (window.owner != 0)
    state.owned_by[window.owner].push_back(window.hwnd);
}

void EraseLocal(uint32_t hwnd) {
  ProcessState& state = State();
  auto found = state.windows.find(hwnd);
  if (found == state.windows.end())
    return;
  // Drops the key along with its last window, so an index holds no empty lists.
  auto leave = [hwnd](std::unordered_map<uint32_t, std::vector<uint32_t>>& index, uint32_t key) {
    auto list = index.find(key);
    if (list == index.end())
      return;
    std::erase(list->second, hwnd);
    if (list->second.empty())
      index.erase(list);
  };
  if (found->second.parent != 0)
    leave(state.children_of, found->second.parent);
  if (found->second.owner != 0)
    leave(state.owned_by, found->second.owner);
  // Must come last: the parent and owner used above are read from this entry.
  state.windows.erase(found);
}

desktop::Connection* Connection() {
  // Read before ProcessConnection, which may open the connection; afterwards a new one could not
  // be told from an old one.
  const bool was_open = desktop::OpenProcessConnection() != nullptr;
  Result<desktop::Connection*> connection = desktop::ProcessConnection();
  if (!connection.ok()) {
    SetLastError(ERROR_NOT_CONNECTED);
    return nullptr;
  }
  if (!was_open) {
    // The hooks already installed come before the hello reply: load them before anything else.
    HandleDesktopEvents();
  }
  return connection.value();
}

std::optional<desktop::WindowInfo> QueryWindow(uint32_t hwnd) {
  if (hwnd == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  if (const LocalWindow* local = FindLocal(hwnd); local != nullptr && local->pending) {
    desktop::WindowInfo info;
    info.hwnd = hwnd;
    info.pid = static_cast<uint32_t>(getpid());
    info.parent = local->parent;
    info.owner = local->owner;
    info.class_name = local->class_name;
    info.caption = local->caption;
    info.style = local->style;
    info.ex_style = local->ex_style;
    info.control_id = local->control_id;
    return info;
  }
  // This process's own windows are asked for too once no longer pending, because SetWindowLongA
  // then changes only the desktop's record.
  return Ask(desktop::GetWindowInfoRequest{hwnd});
}

}  // namespace nb::win32::detail

namespace nb::win32 {

Result<desktop::Connection*> Desktop() {
  desktop::Connection* connection = detail::Connection();
  if (connection == nullptr)
    return desktop::DesktopError(desktop::kErrNotConnected, "no desktop");
  return connection;
}

void ResetProcessState() {
  // The next call to State starts again with no windows and just the system classes.
  desktop::CloseProcessConnection();
  detail::StateSlot().reset();
}

}  // namespace nb::win32

extern "C" {

DWORD WINAPI GetLastError(void) {
  return nb::win32::detail::last_error;
}

void WINAPI SetLastError(DWORD code) {
  nb::win32::detail::last_error = code;
}

}  // extern "C"
