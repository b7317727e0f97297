// Window queries and window state: finding windows, class names, captions, styles, relations,
// visibility, z-order, focus and activation. Answered from the desktop's records for any window.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/internal.h"

using namespace nb::win32::detail;
namespace desktop = nb::desktop;

namespace {

// Answers window calls by sending typed requests to the desktop and unpacking the replies. Reads
// of one window's record go through QueryWindow, which serves a window still pending from this
// process's own table. Calls that can move activation or focus go through Change, so the resulting
// notices are handled before the caller has its result. Procedure, instance and user data live
// only in the local table, so those need a window of this process. Where a call about a single
// window gets no reply, the result is 0, FALSE or null.
int CopyText(const std::string& text, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0)
    return 0;
  // One byte is kept for the NUL: "Notepad" with size 4 copies "Not" and returns 3. The check
  // above keeps size - 1 from going negative before the cast to an unsigned type.
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

// Nothing (ERROR_CANNOT_FIND_WND_CLASS) when class_name is an atom of no class.
std::optional<desktop::FindWindowRequest> MakeFind(uint32_t parent, uint32_t after,
                                                   LPCSTR class_name, LPCSTR window_name) {
  desktop::FindWindowRequest find;
  find.parent = parent;
  find.after = after;
  find.match_class = class_name != nullptr;
  if (class_name != nullptr) {
    // class_name may be an atom and no pointer to text, so it is resolved here before anything
    // reads it as a string.
    std::optional<std::string> name = ClassNameArgument(class_name);
    if (!name)
      return std::nullopt;
    find.class_name = std::move(*name);
  }
  // The flag carries whether the caption counts, since a std::string cannot hold null; the text
  // set for a null name is only a filler.
  find.match_caption = window_name != nullptr;
  find.caption = window_name != nullptr ? window_name : "";
  return find;
}

// A state change the desktop answers with activation and focus notices for this process: those
// are sent to the window procedures before the call returns.
template <typename Request>
std::optional<typename Request::Reply> Change(const Request& request) {
  // The reply is kept while the events are handled, so callers can still report the state from
  // before the change after window procedures have run. Events are handled after a failed request
  // too.
  std::optional<typename Request::Reply> reply = Ask(request);
  HandleDesktopEvents();
  return reply;
}

}  // namespace

extern "C" {

HWND WINAPI FindWindowA(LPCSTR class_name, LPCSTR window_name) {
  return FindWindowExA(nullptr, nullptr, class_name, window_name);
}

HWND WINAPI FindWindowExA(HWND parent, HWND child_after, LPCSTR class_name, LPCSTR window_name) {
  std::optional<desktop::FindWindowRequest> find =
      MakeFind(FromHwnd(parent), FromHwnd(child_after), class_name, window_name);
  if (!find)
    return nullptr;
  std::optional<desktop::HandleReply> found = Ask(*find);
  return found ? ToHwnd(found->hwnd) : nullptr;
}

int WINAPI GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
  std::optional<desktop::WindowInfo> info = QueryWindow(FromHwnd(hwnd));
  return info ? CopyText(info->class_name, buffer, size) : 0;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  // Cleared before the query, so a failed call still leaves a terminated string. GetClassNameA
  // leaves the buffer as it was in that case.
  if (buffer != nullptr && size > 0)
    buffer[0] = '\0';
  std::optional<desktop::WindowInfo> info = QueryWindow(FromHwnd(hwnd));
  return info ? CopyText(info->caption, buffer, size) : 0;
}

int WINAPI GetWindowTextLengthA(HWND hwnd) {
  std::optional<desktop::WindowInfo> info = QueryWindow(FromHwnd(hwnd));
  // 0 stands for an empty caption as well as for a failed query.
  return info ? static_cast<int>(info->caption.size()) : 0;
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
  LocalWindow* window = FindLocal(FromHwnd(hwnd));
  if (window == nullptr) {
    // The query only picks the error: a window that exists belongs to another process, otherwise
    // the handle is reported as invalid. It runs before SetLastError takes effect, so this code
    // replaces the one it may have set.
    SetLastError(QueryWindow(FromHwnd(hwnd)) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The text goes through the window procedure, not straight to the desktop's record, so the
  // window can act on it or refuse it by answering 0.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

LONG WINAPI GetWindowLongA(HWND hwnd, int index) {
  // User data is pointer-sized and kept locally; the cast keeps its low 32 bits, so 0x100000002
  // reads as 2.
  if (index == GWL_USERDATA)
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
  std::optional<desktop::WindowInfo> info = QueryWindow(FromHwnd(hwnd));
  if (!info)
    return 0;
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG>(info->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(info->ex_style);
    case GWL_ID:
      return static_cast<LONG>(info->control_id);
    case GWL_HWNDPARENT:
      // The parent wins; the owner is given only when there is no parent, whatever the window's
      // style.
      return static_cast<LONG>(info->parent != 0 ? info->parent : info->owner);
    default:
      // GWL_WNDPROC and GWL_HINSTANCE end here too, as a LONG cannot hold their pointers. An
      // unknown window has already returned above, with the error of the query.
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value) {
  const uint32_t handle = FromHwnd(hwnd);
  if (index == GWL_USERDATA)
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
  // The index is checked before the window, so a bad index gives ERROR_INVALID_INDEX even with a
  // bad handle; GetWindowLongA does it the other way round.
  if (index != GWL_STYLE && index != GWL_EXSTYLE && index != GWL_ID) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // The desktop does not have a pending window yet, so the change is made in the local record,
  // from which QueryWindow also answers meanwhile. The check above leaves three indexes, so the
  // last arm of the choice is GWL_ID.
  if (LocalWindow* window = FindLocal(handle); window != nullptr && window->pending) {
    uint32_t* field = index == GWL_STYLE     ? &window->style
                      : index == GWL_EXSTYLE ? &window->ex_style
                                             : &window->control_id;
    const uint32_t previous = *field;
    *field = static_cast<uint32_t>(value);
    return static_cast<LONG>(previous);
  }
  std::optional<desktop::ValueReply> previous =
      Ask(desktop::SetWindowLongRequest{handle, index, static_cast<uint32_t>(value)});
  return previous ? static_cast<LONG>(previous->value) : 0;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) {
  LocalWindow* window = FindLocal(FromHwnd(hwnd));
  if (index == GWL_WNDPROC || index == GWL_USERDATA || index == GWL_HINSTANCE) {
    // These values exist only in the owning process's table, so there is nothing to ask the
    // desktop for except which error fits.
    if (window == nullptr) {
      SetLastError(QueryWindow(FromHwnd(hwnd)) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (index == GWL_WNDPROC)
      return reinterpret_cast<LONG_PTR>(window->proc);
    if (index == GWL_HINSTANCE)
      return reinterpret_cast<LONG_PTR>(window->instance);
    return window->user_data;
  }
  // The two getters call each other, but on separate indexes: GWL_USERDATA is answered above and
  // never comes back here, so the calls cannot loop.
  return GetWindowLongA(hwnd, index);
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  LocalWindow* window = FindLocal(FromHwnd(hwnd));
  if (index == GWL_WNDPROC || index == GWL_USERDATA) {
    if (window == nullptr) {
      SetLastError(QueryWindow(FromHwnd(hwnd)) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (index == GWL_WNDPROC) {
      // Refused before anything is stored, so the window keeps its working procedure.
      if (value == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      // The old procedure is returned so that a caller that subclasses the window can pass
      // messages on to it with CallWindowProcA.
      const WNDPROC previous = window->proc;
      window->proc = reinterpret_cast<WNDPROC>(value);
      return reinterpret_cast<LONG_PTR>(previous);
    }
    const LONG_PTR previous = window->user_data;
    window->user_data = value;
    return previous;
  }
  // GWL_HINSTANCE is not handled above, so it fails in SetWindowLongA with ERROR_INVALID_INDEX:
  // the instance can be read but not set. Other values are cut to 32 bits.
  return SetWindowLongA(hwnd, index, static_cast<LONG>(value));
}

HWND WINAPI GetWindow(HWND hwnd, UINT relation) {
  const uint32_t handle = FromHwnd(hwnd);
  // Only the owner is known locally for a pending window; the other relations are asked of the
  // desktop even then.
  if (const LocalWindow* window = FindLocal(handle);
      window != nullptr && window->pending && relation == GW_OWNER)
    return ToHwnd(window->owner);
  std::optional<desktop::HandleReply> related = Ask(desktop::GetRelatedRequest{handle, relation});
  return related ? ToHwnd(related->hwnd) : nullptr;
}

HWND WINAPI GetParent(HWND hwnd) {
  const uint32_t handle = FromHwnd(hwnd);
  if (const LocalWindow* window = FindLocal(handle); window != nullptr && window->pending) {
    if (window->parent != 0)
      return ToHwnd(window->parent);
    // Only a popup reports its owner. A pending overlapped window with an owner gives null here,
    // while GWL_HWNDPARENT gives that owner.
    return (window->style & WS_POPUP) != 0 ? ToHwnd(window->owner) : nullptr;
  }
  std::optional<desktop::HandleReply> related =
      Ask(desktop::GetRelatedRequest{handle, desktop::kRelationParent});
  return related ? ToHwnd(related->hwnd) : nullptr;
}

HWND WINAPI GetDlgItem(HWND dialog, int control_id) {
  std::optional<desktop::HandleReply> found =
      Ask(desktop::GetDlgItemRequest{FromHwnd(dialog), static_cast<uint32_t>(control_id)});
  return found ? ToHwnd(found->hwnd) : nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
  std::optional<desktop::WindowInfo> info = QueryWindow(FromHwnd(hwnd));
  return info ? static_cast<int>(info->control_id) : 0;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  std::optional<desktop::WindowInfo> info = QueryWindow(FromHwnd(hwnd));
  // On failure *process_id is left untouched, so callers must test the result before reading it.
  if (!info)
    return 0;
  if (process_id != nullptr)
    *process_id = info->pid;
  return info->pid;  // one user-interface thread per process: its id is the process's
}

BOOL WINAPI IsWindow(HWND hwnd) {
  // The query may set the last error. Restoring it lets a caller test a handle without losing the
  // error of an earlier call.
  const DWORD saved = GetLastError();
  const bool exists = FromHwnd(hwnd) != 0 && QueryWindow(FromHwnd(hwnd)).has_value();
  SetLastError(saved);
  return exists ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
  uint32_t handle = FromHwnd(hwnd);
  // Climbs the parents, not the owners: a visible button in a hidden dialog passes the first round
  // and fails on the dialog in the second. The depth limit ends the walk should the parent links
  // form a loop.
  for (int depth = 0; handle != 0 && depth < 1000; ++depth) {
    std::optional<desktop::WindowInfo> info = QueryWindow(handle);
    if (!info || (info->style & WS_VISIBLE) == 0)
      return FALSE;
    handle = info->parent;
  }
  return TRUE;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  std::optional<desktop::WindowInfo> info = QueryWindow(FromHwnd(hwnd));
  return info && (info->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
  // The reply holds the state before the call: TRUE means the window was disabled. FALSE covers
  // both a window that was enabled and a failed request.
  std::optional<desktop::ValueReply> was_disabled =
      Ask(desktop::EnableWindowRequest{FromHwnd(hwnd), enable != FALSE});
  return was_disabled && was_disabled->value != 0 ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hwnd) {
  std::optional<desktop::WindowInfo> info = QueryWindow(FromHwnd(hwnd));
  return info && (info->style & WS_MINIMIZE) != 0 ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND hwnd, int command) {
  std::optional<desktop::ValueReply> was_visible =
      Change(desktop::ShowWindowRequest{FromHwnd(hwnd), command});
  return was_visible && was_visible->value != 0 ? TRUE : FALSE;
}

BOOL WINAPI BringWindowToTop(HWND hwnd) {
  // Only the arrival of a reply counts here; its value is not looked at.
  return Change(desktop::BringToTopRequest{FromHwnd(hwnd)}) ? TRUE : FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  // The same request as SetActiveWindow, but answering success where that one returns the window
  // active before.
  return Change(desktop::SetActiveRequest{FromHwnd(hwnd)}) ? TRUE : FALSE;
}

HWND WINAPI SetActiveWindow(HWND hwnd) {
  std::optional<desktop::ValueReply> previous = Change(desktop::SetActiveRequest{FromHwnd(hwnd)});
  return previous ? ToHwnd(previous->value) : nullptr;
}

HWND WINAPI GetForegroundWindow(void) {
  // The desktop keeps one active window for all processes, so foreground and active are the same
  // window here.
  return GetActiveWindow();
}

HWND WINAPI GetActiveWindow(void) {
  std::optional<desktop::FocusStateReply> state = Ask(desktop::GetFocusStateRequest{});
  return state ? ToHwnd(state->active) : nullptr;
}

HWND WINAPI SetFocus(HWND hwnd) {
  std::optional<desktop::ValueReply> previous = Change(desktop::SetFocusRequest{FromHwnd(hwnd)});
  return previous ? ToHwnd(previous->value) : nullptr;
}

HWND WINAPI GetFocus(void) {
  std::optional<desktop::FocusStateReply> state = Ask(desktop::GetFocusStateRequest{});
  return state ? ToHwnd(state->focus) : nullptr;
}

BOOL WINAPI GetWindowRect(HWND hwnd, RECT* rect) {
  std::optional<desktop::WindowInfo> info = QueryWindow(FromHwnd(hwnd));
  // rect is written only on success. Its right and bottom are position plus size, so x 10 with
  // width 100 gives right 110, one past the last column.
  if (!info || rect == nullptr)
    return FALSE;
  *rect = RECT{info->rect.x, info->rect.y, info->rect.x + info->rect.width,
               info->rect.y + info->rect.height};
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return Ask(desktop::MoveWindowRequest{FromHwnd(hwnd), desktop::Rect{x, y, width, height}})
             ? TRUE
             : FALSE;
}

BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (proc == nullptr)
    return FALSE;
  // The list is complete before the first callback, so proc may create or destroy windows without
  // upsetting the loop; a handle may be gone by its turn.
  std::optional<desktop::HandleListReply> list = Ask(desktop::ListWindowsRequest{0});
  if (!list)
    return FALSE;
  for (uint32_t hwnd : list->handles) {
    // Stopping early is not a failure: the result is still TRUE.
    if (!proc(ToHwnd(hwnd), lParam))
      break;
  }
  return TRUE;
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (proc == nullptr)
    return FALSE;
  if (parent == nullptr)
    return EnumWindows(proc, lParam);  // the desktop's children are the top-level windows
  // Depth first, in child order, as the old platform walks them.
  std::vector<uint32_t> pending{FromHwnd(parent)};
  // The stack starts with parent itself, which is expanded but not reported to proc.
  bool first = true;
  while (!pending.empty()) {
    const uint32_t current = pending.back();
    pending.pop_back();
    if (!first && !proc(ToHwnd(current), lParam))
      return TRUE;
    first = false;
    // Asked after proc has seen the window, so children it added are included. A window that
    // cannot be listed, perhaps because proc destroyed it, is skipped and the walk goes on.
    std::optional<desktop::HandleListReply> children = Ask(desktop::ListWindowsRequest{current});
    if (!children)
      continue;
    // Pushed in reverse because the stack gives back the last one first. With children 5 and 6,
    // and 7 under 5, the stack holds 6, 5; 5 is taken and 7 goes on top, so proc sees 5, 7, 6.
    for (auto at = children->handles.rbegin(); at != children->handles.rend(); ++at)
      pending.push_back(*at);
  }
  return TRUE;
}

}  // extern "C"
