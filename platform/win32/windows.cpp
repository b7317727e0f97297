// Classes, creating and destroying windows, and the default window procedure.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/base/ansi.h"
#include "platform/win32/internal.h"

namespace nb::win32::detail {
namespace {

// MakeRect uses this and the three values after it when a creation gives CW_USEDEFAULT instead of
// a position or a size.
constexpr int kDefaultX = 0;
constexpr int kDefaultY = 0;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// Atoms of registered classes, as the old platform numbers them.
constexpr uint32_t kFirstClassAtom = 0xC000;
// The last atom that still fits in 16 bits. FreeClassAtom returns 0 rather than go past it.
constexpr uint32_t kLastClassAtom = 0xFFFF;

// Class arguments are either a pointer to a name or a number of at most 16 bits in the pointer's
// place. A null pointer counts as atom 0 here, so callers need not test for null before they
// dereference a non-atom.
bool IsAtom(LPCSTR class_name) {
  return reinterpret_cast<uintptr_t>(class_name) <= 0xFFFF;
}

// The lowest atom no class of the process has (0 when all are taken).
ATOM FreeClassAtom(const ProcessState& state) {
  // Wider than ATOM on purpose: one step past 0xFFFF gives 0x10000, which the final test rejects,
  // where a 16-bit counter would wrap to 0.
  uint32_t atom = kFirstClassAtom;
  // Looks for the first gap, which needs class_atoms to be walked in ascending order. With 0xC000,
  // 0xC001 and 0xC003 in use, the third step compares 0xC003 with 0xC002, stops, and 0xC002 is
  // given out.
  for (const auto& [used, name] : state.class_atoms) {
    if (used != atom)
      break;
    ++atom;
  }
  return atom <= kLastClassAtom ? static_cast<ATOM>(atom) : 0;
}

// Hooks installed by other processes in the meantime are loaded before a creation is announced.
void ApplyPendingHookEvents(desktop::Connection& connection) {
  if (!connection.ReadAvailable().ok())
    return;
  // Events that are not about hooks are set aside here, so that window events are not acted on in
  // the middle of a creation.
  std::deque<desktop::Frame> others;
  while (std::optional<desktop::Frame> event = connection.PopEvent()) {
    if (event->type == desktop::kHookAddedEvent) {
      if (auto added = desktop::DecodePayload<desktop::HookAddedEvent>(event->payload))
        OnHookAdded(*added);
    } else if (event->type == desktop::kHookRemovedEvent) {
      if (auto removed = desktop::DecodePayload<desktop::HookRemovedEvent>(event->payload))
        OnHookRemoved(removed->hook_id);
    } else {
      others.push_back(std::move(*event));
    }
  }
  // Put back from last to first: events A, B, C are pushed to the front as C, B, A and so are read
  // again as A, B, C.
  while (!others.empty()) {
    connection.PushFrontEvent(std::move(others.back()));
    others.pop_back();
  }
}

// Sends the destruction messages of a window and its descendants and owned windows of this
// process: WM_DESTROY, the others, WM_NCDESTROY last. Collects their handles.
void SendDestroyMessages(uint32_t hwnd, std::vector<uint32_t>* destroyed) {
  LocalWindow* window = FindLocal(hwnd);
  if (window == nullptr || window->destroying)
    return;
  // Set before any message goes out. A procedure that calls DestroyWindow on this window again, or
  // a second path to it through the tree, then stops at the test above.
  window->destroying = true;
  destroyed->push_back(hwnd);
  // Copies: a window procedure may create or destroy windows meanwhile.
  auto listed = [](const std::unordered_map<uint32_t, std::vector<uint32_t>>& index, uint32_t key) {
    auto found = index.find(key);
    return found == index.end() ? std::vector<uint32_t>{} : found->second;
  };
  std::vector<uint32_t> owned = listed(State().owned_by, hwnd);
  // Sorted by handle, so the order of destruction does not depend on the order in which the index
  // lists them.
  std::sort(owned.begin(), owned.end());
  // Owned windows go through their whole sequence before this window gets its own WM_DESTROY.
  for (uint32_t handle : owned)
    SendDestroyMessages(handle, destroyed);
  // Looked up again because the procedures run above may have changed the window table, leaving
  // the first pointer stale.
  if (LocalWindow* self = FindLocal(hwnd))
    SendToLocal(*self, WM_DESTROY, 0, 0);
  // The list is read only after WM_DESTROY has been handled, so it includes children the handler
  // created and leaves out those it removed.
  for (uint32_t child : listed(State().children_of, hwnd))
    SendDestroyMessages(child, destroyed);
  DropTimersOf(hwnd);
  // The local entry outlives this message. The caller erases it later, using the collected
  // handles.
  if (LocalWindow* self = FindLocal(hwnd))
    SendToLocal(*self, WM_NCDESTROY, 0, 0);
}

RECT MakeRect(int x, int y, int width, int height) {
  // x alone decides for the position and width alone for the size: x = CW_USEDEFAULT with y = 50
  // gives 0, 0, and the 50 is dropped. Otherwise 10, 20, 100, 50 becomes the edges 10, 20, 110,
  // 70.
  if (x == CW_USEDEFAULT) {
    x = kDefaultX;
    y = kDefaultY;
  }
  if (width == CW_USEDEFAULT) {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  return RECT{x, y, x + width, y + height};
}

}  // namespace

// Turns a class argument into the key for the class table. A string is returned as it is,
// registered or not, so callers still have to look it up; an atom that matches nothing sets the
// last error and gives nullopt.
std::optional<std::string> ClassNameArgument(LPCSTR class_name) {
  if (!IsAtom(class_name))
    return std::string(class_name);
  const auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(class_name));
  ProcessState& state = State();
  if (auto registered = state.class_atoms.find(atom); registered != state.class_atoms.end())
    return registered->second;
  // Classes named by number are found under their "#" form: atom 32770 becomes "#32770". Atom 0 is
  // kept out, so a null argument ends in the error below.
  const std::string numbered = std::string("#").append(std::to_string(atom));
  if (atom != 0 && state.classes.count(numbered) != 0)
    return numbered;
  SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
  return std::nullopt;
}

// For a window the desktop has already removed: the procedure gets its last messages, but no
// request is sent. Windows marked as destroying are skipped, which keeps DestroyWindow from
// announcing the same end twice.
void ForgetGoneWindow(uint32_t hwnd) {
  LocalWindow* window = FindLocal(hwnd);
  if (window == nullptr || window->destroying)
    return;
  window->destroying = true;
  SendToLocal(*window, WM_DESTROY, 0, 0);
  DropTimersOf(hwnd);
  // A fresh look-up, since the WM_DESTROY handler may have altered the table.
  if (LocalWindow* self = FindLocal(hwnd))
    SendToLocal(*self, WM_NCDESTROY, 0, 0);
  PurgeWindowMessages(hwnd);
  EraseLocal(hwnd);
}

}  // namespace nb::win32::detail

using namespace nb::win32::detail;
namespace desktop = nb::desktop;

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  // A class is registered by its name; an atom in place of the name is refused, not read.
  if (wc == nullptr || IsAtom(wc->lpszClassName) || wc->lpszClassName[0] == '\0' ||
      wc->lpfnWndProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ProcessState& state = State();
  static const std::set<std::string, NoCaseLess> kSystem = {
      "Button", "ComboBox", "ComboLBox", "Edit",   "ListBox", "MDIClient", "ScrollBar",
      "Static", "#32768",   "#32769",    "#32770", "#32771",  "#32772"};
  // System classes are recognised by a null instance. Replacing "Edit" stores a non-null instance,
  // so a second attempt to register "Edit" fails the test below.
  auto existing = state.classes.find(wc->lpszClassName);
  // A process may put its own class in place of a system class, once.
  if (existing != state.classes.end() &&
      (kSystem.count(wc->lpszClassName) == 0 || existing->second.instance != nullptr)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Taken before anything is written, so running out of atoms leaves both tables as they were.
  const ATOM atom = FreeClassAtom(state);
  if (atom == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // A null hInstance is stored as 1, because a null instance would make the class look like a
  // system class and block its later unregistration.
  state.classes[wc->lpszClassName] =
      ClassInfo{wc->lpszClassName, wc->lpfnWndProc, wc->style,
                wc->hInstance != nullptr ? wc->hInstance : reinterpret_cast<HINSTANCE>(1), atom};
  // The two tables must change together: ClassNameArgument goes from atom to name here, then
  // callers go from name to class.
  state.class_atoms[atom] = wc->lpszClassName;
  return atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR class_name, HINSTANCE instance) {
  if (class_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::optional<std::string> name = ClassNameArgument(class_name);
  if (!name)
    return FALSE;
  ProcessState& state = State();
  auto found = state.classes.find(*name);
  // System classes, with their null instance, are reported as not found and so cannot be removed.
  if (found == state.classes.end() || found->second.instance == nullptr) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  // A class stays while a window of this process uses it. Names are compared without regard to
  // case.
  for (const auto& [hwnd, window] : state.windows) {
    if (nb::EqualsNoCase(window.class_name, *name)) {
      SetLastError(nb::errors::kErrorClassHasWindows);
      return FALSE;
    }
  }
  // The atom goes first, since it is read through the iterator that the next line invalidates.
  state.class_atoms.erase(found->second.atom);
  state.classes.erase(found);
  RegisterSystemClasses(state);  // a replaced system class comes back
  return TRUE;
}

// Creation runs in stages: reserve a handle, add a pending local window, send WM_NCCREATE, record
// the window with the desktop, send WM_CREATE, then show it. Procedures run in between and may
// destroy the window, hence the repeated look-ups by handle.
HWND WINAPI CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
  if (class_name == nullptr) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  const std::optional<std::string> name = ClassNameArgument(class_name);
  if (!name)
    return nullptr;
  ProcessState& state = State();
  auto found_class = state.classes.find(*name);
  if (found_class == state.classes.end()) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  const ClassInfo window_class = found_class->second;
  const uint32_t parent_handle = FromHwnd(parent);
  const bool child = (style & WS_CHILD) != 0;
  if (child && parent_handle == 0) {
    SetLastError(nb::errors::kErrorTopLevelWithChildStyle);
    return nullptr;
  }
  desktop::Connection* connection = Connection();
  if (connection == nullptr)
    return nullptr;
  if (parent_handle != 0 && !QueryWindow(parent_handle))
    return nullptr;
  // The handle is needed before the desktop knows the window, because WM_NCCREATE is already sent
  // to it.
  std::optional<desktop::HandleReply> reserved = Ask(desktop::ReserveHandleRequest{});
  if (!reserved)
    return nullptr;
  const uint32_t hwnd = reserved->hwnd;
  ApplyPendingHookEvents(*connection);

  LocalWindow local;
  local.hwnd = hwnd;
  local.proc = window_class.proc;
  local.class_name = window_class.name;
  local.instance = instance;
  // One argument serves two relations: with WS_CHILD it is the parent, without it the owner. The
  // other field stays 0.
  local.parent = child ? parent_handle : 0;
  local.owner = child ? 0 : parent_handle;
  // While this is set, DestroyWindow refuses the handle and DefWindowProcA keeps new text locally
  // instead of asking the desktop.
  local.pending = true;
  local.caption = window_name != nullptr ? window_name : "";
  local.style = style;
  local.ex_style = ex_style;
  // A child has no menu, so its menu argument carries the control number: a value of 101 is stored
  // as control 101.
  local.control_id = child ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(menu)) : 0;
  AddLocal(local);

  CREATESTRUCTA create{};
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = parent;
  create.cy = height;
  create.cx = width;
  create.y = y;
  create.x = x;
  create.style = static_cast<LONG>(style);
  create.lpszName = window_name;
  create.lpszClass = class_name;  // as given: an atom stays an atom
  create.dwExStyle = ex_style;
  // Undoes a creation the desktop has not recorded: drops the local window and gives the handle
  // back. An error of 0 leaves the last error untouched, for a procedure that refused the
  // creation.
  auto fail = [&](DWORD error) -> HWND {
    EraseLocal(hwnd);
    if (desktop::Connection* open = desktop::OpenProcessConnection()) {
      if (!open->Notify(desktop::ReleaseHandleRequest{hwnd}).ok()) {
        // The connection is gone: so is the reservation.
      }
    }
    if (error != 0)
      SetLastError(error);
    return nullptr;
  };

  LocalWindow* pending = FindLocal(hwnd);
  if (pending == nullptr ||
      SendToLocal(*pending, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0)
    return fail(0);
  pending = FindLocal(hwnd);
  if (pending == nullptr)
    return fail(0);

  // What the hooks and WM_NCCREATE left in the creation record is what the desktop records.
  const auto final_style = static_cast<uint32_t>(create.style);
  const RECT rect = MakeRect(create.x, create.y, create.cx, create.cy);
  desktop::CreateWindowRequest record;
  record.hwnd = hwnd;
  record.parent = pending->parent;
  record.owner = pending->owner;
  record.class_name = pending->class_name;
  record.caption = create.lpszName != nullptr ? create.lpszName : "";
  // Recorded as hidden even if WS_VISIBLE was asked for. ShowWindow makes it visible once
  // WM_CREATE has succeeded.
  record.style = final_style & ~static_cast<uint32_t>(WS_VISIBLE);
  record.ex_style = create.dwExStyle;
  record.control_id = pending->control_id;
  record.rect = desktop::Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  if (!Ask(record))
    return fail(GetLastError());
  // From here on the desktop holds the text, so the local caption is no longer needed and
  // DestroyWindow accepts the handle.
  pending->pending = false;
  pending->caption.clear();

  LocalWindow* created = FindLocal(hwnd);
  if (created == nullptr)
    return nullptr;
  if (SendToLocal(*created, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    // Both halves exist by now, so the full destruction is needed rather than fail. The error is
    // set afterwards because DestroyWindow may change it.
    DestroyWindow(ToHwnd(hwnd));
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((final_style & WS_VISIBLE) != 0 && FindLocal(hwnd) != nullptr)
    ShowWindow(ToHwnd(hwnd), SW_SHOW);
  HandleDesktopEvents();
  // Handling events can also end the window, so the handle is returned only if it is still in the
  // table.
  return FindLocal(hwnd) != nullptr ? ToHwnd(hwnd) : nullptr;
}

HWND WINAPI CreateWindowA(LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                          LPVOID param) {
  return CreateWindowExA(0, class_name, window_name, style, x, y, width, height, parent, menu,
                         instance, param);
}

// The order matters: procedures get their messages while the desktop still has the window, then
// the desktop removes it, and the local entries go last.
BOOL WINAPI DestroyWindow(HWND hwnd) {
  const uint32_t handle = FromHwnd(hwnd);
  LocalWindow* window = FindLocal(handle);
  if (window == nullptr || window->pending) {
    // A window that exists on the desktop but not in this process gives access denied; an unknown
    // or pending one gives invalid handle.
    if (window == nullptr && handle != 0 && QueryWindow(handle)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (window->destroying)
    return FALSE;
  std::vector<uint32_t> destroyed;
  SendDestroyMessages(handle, &destroyed);
  const std::optional<desktop::HandleListReply> removed =
      Ask(desktop::DestroyWindowRequest{handle});
  if (removed) {
    // Windows of this process below another process's window in the tree went too: they are
    // told now, as a window destroyed by someone else is.
    for (uint32_t gone : removed->handles)
      ForgetGoneWindow(gone);
  }
  // Done even if the request failed, since these windows have already had WM_NCDESTROY. Keeping
  // them until now preserves the destroying mark that ForgetGoneWindow tests.
  for (uint32_t gone : destroyed) {
    PurgeWindowMessages(gone);
    EraseLocal(gone);
  }
  HandleDesktopEvents();
  return removed.has_value() ? TRUE : FALSE;
}

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const uint32_t handle = FromHwnd(hwnd);
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT:
    case ::nb::wnd::kNbWmSetTextPosted: {  // automation's text: a window without its own handling
      const char* text = reinterpret_cast<const char*>(lParam);
      // A pending window is not yet recorded with the desktop, so its text is kept in the local
      // entry.
      if (LocalWindow* window = FindLocal(handle); window != nullptr && window->pending) {
        window->caption = text != nullptr ? text : "";
        return TRUE;
      }
      return Ask(desktop::SetWindowTextRequest{handle, text != nullptr ? text : ""}) ? TRUE : FALSE;
    }
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      if (buffer == nullptr || wParam == 0)
        return 0;
      std::optional<desktop::WindowInfo> info = QueryWindow(handle);
      const std::string caption = info ? info->caption : "";
      // wParam counts the closing zero: with wParam = 5, "Window" is cut to "Wind" and 4 is
      // returned. The test for 0 above keeps the subtraction from wrapping.
      const std::size_t length = std::min<std::size_t>(caption.size(), wParam - 1);
      std::memcpy(buffer, caption.data(), length);
      buffer[length] = '\0';
      return static_cast<LRESULT>(length);
    }
    case WM_GETTEXTLENGTH: {
      std::optional<desktop::WindowInfo> info = QueryWindow(handle);
      return info ? static_cast<LRESULT>(info->caption.size()) : 0;
    }
    default:
      return 0;
  }
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam,
                               LPARAM lParam) {
  if (proc == nullptr)
    return 0;
  return proc(hwnd, message, wParam, lParam);
}

}  // extern "C"
