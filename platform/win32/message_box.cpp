// MessageBoxA: the box's windows, its procedure, the keys a dialog answers to, and the nested
// modal loop that runs until a button is chosen.
#include "platform/win32/message_box.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/ansi.h"
#include "platform/win32/internal.h"

namespace nb::win32::detail {
namespace {

// The id serves both as the button's control id and as the value MessageBoxA returns. An '&' in
// the caption marks the letter that picks the button from the keyboard.
struct ButtonPlan {
  int id = 0;
  const char* caption = "";
};

// OK and Cancel carry no '&', so MnemonicOf gives 0 for them and no letter chooses them; Enter and
// Esc do.
constexpr ButtonPlan kOk{IDOK, "OK"};
constexpr ButtonPlan kCancel{IDCANCEL, "Cancel"};
constexpr ButtonPlan kAbort{IDABORT, "&Abort"};
constexpr ButtonPlan kRetry{IDRETRY, "&Retry"};
constexpr ButtonPlan kIgnore{IDIGNORE, "&Ignore"};
constexpr ButtonPlan kYes{IDYES, "&Yes"};
constexpr ButtonPlan kNo{IDNO, "&No"};
constexpr ButtonPlan kTryAgain{IDTRYAGAIN, "&Try Again"};
constexpr ButtonPlan kContinue{IDCONTINUE, "&Continue"};

// The buttons of each MB_ button set, left to right.
std::vector<ButtonPlan> ButtonsOf(UINT type) {
  // The order matters beyond the layout: a position here is the number MB_DEFMASK selects and the
  // order in which Tab and the arrows move.
  switch (type & MB_TYPEMASK) {
    case MB_OK:
      return {kOk};
    case MB_OKCANCEL:
      return {kOk, kCancel};
    case MB_ABORTRETRYIGNORE:
      return {kAbort, kRetry, kIgnore};
    case MB_YESNOCANCEL:
      return {kYes, kNo, kCancel};
    case MB_YESNO:
      return {kYes, kNo};
    case MB_RETRYCANCEL:
      return {kRetry, kCancel};
    case MB_CANCELTRYCONTINUE:
      return {kCancel, kTryAgain, kContinue};
    default:
      // MessageBoxA takes the empty list as an unknown button set and fails before any window is
      // made.
      return {};
  }
}

// The old platform's resource names of the standard icons.
const char* IconName(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return "#32513";
    case MB_ICONQUESTION:
      return "#32514";
    case MB_ICONEXCLAMATION:
      return "#32515";
    case MB_ICONASTERISK:
      return "#32516";
    default:
      // Null means no icon: BuildBox makes no icon child and LayOut keeps no room for one.
      return nullptr;
  }
}

// Rough layout, in pixels: the rectangles are for viewers; nothing measures them.
constexpr int kCharWidth = 6;
constexpr int kLineHeight = 13;
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kMaxTextWidth = 480;
constexpr int kCaptionHeight = 20;

struct Layout {
  int width = 0;
  int height = 0;
  int text_x = 0;
  int text_width = 0;
  int text_height = 0;
  int buttons_x = 0;
  int buttons_y = 0;
};

// Needs at least one button. For "Hello" without an icon and with one button, the text is 5 * 6 =
// 30 wide and 13 high and the button row is 75, so width is max(12 + 30 + 12, 75 + 24) = 99,
// buttons_x is 12, buttons_y is 12 + 13 + 12 = 37 and height is 37 + 23 + 12 + 20 = 92.
Layout LayOut(std::string_view text, bool icon, std::size_t buttons) {
  int longest = 0;
  int lines = 0;
  std::size_t start = 0;
  // With <= an empty text, or the empty piece after a final newline, still counts as one line.
  // After the last line start becomes size + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    // The cap keeps the products below small however long the line is.
    const int chars = static_cast<int>(std::min<std::size_t>(end - start, 1000));
    const int width = std::min(chars * kCharWidth, kMaxTextWidth);
    longest = std::max(longest, width);
    // Estimates wrapping: 100 characters are 600 pixels, so 1 + 600 / 480 = 2 lines, while the
    // width stops at 480.
    lines += 1 + chars * kCharWidth / kMaxTextWidth;
    start = end + 1;
  }
  Layout layout;
  layout.text_x = kMargin + (icon ? kIconSize + kMargin : 0);
  layout.text_width = longest;
  layout.text_height = std::max(lines * kLineHeight, icon ? kIconSize : kLineHeight);
  // There is one gap fewer than there are buttons: three take 3 * 81 - 6 = 237 pixels.
  const int row = static_cast<int>(buttons) * (kButtonWidth + kButtonGap) - kButtonGap;
  layout.width = std::max(layout.text_x + longest + kMargin, row + 2 * kMargin);
  layout.buttons_x = (layout.width - row) / 2;
  layout.buttons_y = kMargin + layout.text_height + kMargin;
  layout.height = layout.buttons_y + kButtonHeight + kMargin + kCaptionHeight;
  return layout;
}

struct BoxButton {
  int id = 0;
  HWND hwnd = nullptr;
  char mnemonic = 0;  // lower case; 0 for none
};

// The state of one box, kept on MessageBoxA's stack while the window holds a bare pointer to it in
// GWL_USERDATA. An answer of 0 means undecided; the modal loop ends once answer or destroyed is
// set.
struct Box {
  HWND hwnd = nullptr;
  UINT type = 0;
  std::vector<BoxButton> buttons;
  std::size_t default_index = 0;
  int answer = 0;
  bool destroyed = false;

  bool HasButton(int id) const {
    return std::any_of(buttons.begin(), buttons.end(),
                       [id](const BoxButton& button) { return button.id == id; });
  }
  // What Esc, WM_CLOSE and IDCANCEL mean for this box (0: nothing).
  int EscapeAnswer() const {
    // Yes/No and Abort/Retry/Ignore boxes have no Cancel button and get 0, so Esc or closing
    // leaves them open.
    if (HasButton(IDCANCEL))
      return IDCANCEL;
    return (type & MB_TYPEMASK) == MB_OK ? IDOK : 0;
  }
  // The first answer stands. Ids that match no button are dropped, since WM_COMMAND can bring any
  // id; IDCANCEL alone is translated, so Esc in an MB_OK box answers IDOK.
  void Choose(int id) {
    if (answer != 0)
      return;
    if (HasButton(id))
      answer = id;
    else if (id == IDCANCEL)
      answer = EscapeAnswer();
  }
  bool Owns(HWND window) const {
    if (window == hwnd)
      return true;
    // Only direct children count, which is enough because the icon, the text and the buttons are
    // all made directly under the box.
    const LocalWindow* local = FindLocal(FromHwnd(window));
    return local != nullptr && local->parent == FromHwnd(hwnd);
  }
  // The index of the focused button, if a button of this box has the focus.
  std::optional<std::size_t> FocusedButton() const {
    const HWND focus = GetFocus();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      if (buttons[i].hwnd == focus)
        return i;
    }
    return std::nullopt;
  }
  // Wraps around at both ends. The remainder of a negative number is negative in C++, hence the
  // added count: from 0 by -1 with three buttons gives (-1 + 3) % 3 = 2. When no button has the
  // focus, the move starts from the default one.
  void MoveFocus(int step) {
    const auto count = static_cast<int>(buttons.size());
    const int from = static_cast<int>(FocusedButton().value_or(default_index));
    SetFocus(buttons[static_cast<std::size_t>(((from + step) % count + count) % count)].hwnd);
  }
  void ChooseMnemonic(char c) {
    const char lower = AsciiLower(c);
    for (const BoxButton& button : buttons) {
      if (button.mnemonic != 0 && button.mnemonic == lower) {
        Choose(button.id);
        return;
      }
    }
  }
};

// "&Try Again" gives 't'. A doubled "&&" stands for a plain ampersand and is skipped as a pair, so
// its second half is not taken for a marker.
char MnemonicOf(const char* caption) {
  for (const char* at = caption; *at != '\0'; ++at) {
    if (*at == '&' && at[1] != '\0' && at[1] != '&')
      return AsciiLower(at[1]);
    if (*at == '&' && at[1] == '&')
      ++at;
  }
  return 0;
}

// Handles the box's messages only while GWL_USERDATA points to a Box; MessageBoxA clears it before
// destroying the window, and from then on everything gets the default treatment.
LRESULT CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Box* box = reinterpret_cast<Box*>(GetWindowLongPtrA(hwnd, GWL_USERDATA));
  if (box != nullptr) {
    switch (message) {
      case WM_COMMAND:
        box->Choose(LOWORD(wParam));
        return 0;
      case WM_CLOSE:
        // Default handling of WM_CLOSE would destroy the window. Here closing is only a request
        // for an answer, and a box without an escape answer stays up.
        box->Choose(IDCANCEL);
        return 0;
      case WM_DESTROY:
        box->destroyed = true;
        break;
      default:
        break;
    }
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool IsKeyInput(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR ||
         message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
}

// For these keys the virtual-key code equals the ASCII code, which lets HandleBoxKey cast it
// straight to a character.
bool IsAlphanumericKey(WPARAM vk) {
  return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
}

// A dialog's keyboard interface. True when the key was the box's to handle.
bool HandleBoxKey(Box& box, const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
      switch (msg.wParam) {
        case VK_RETURN:
          // Enter takes the focused button, or the default one when the focus is elsewhere. The
          // index is valid because the loop runs only after BuildBox has added every button.
          box.Choose(box.buttons[box.FocusedButton().value_or(box.default_index)].id);
          return true;
        case VK_ESCAPE:
          box.Choose(IDCANCEL);
          return true;
        case VK_TAB:
          // The high bit tells that Shift is down at this moment, which turns Tab backwards.
          box.MoveFocus((GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0 ? -1 : 1);
          return true;
        case VK_LEFT:
        case VK_UP:
          box.MoveFocus(-1);
          return true;
        case VK_RIGHT:
        case VK_DOWN:
          box.MoveFocus(1);
          return true;
        default:
          return false;
      }
    case WM_KEYUP:
      // Space acts on release and only on a focused button; the release is swallowed even when
      // there is none.
      if (msg.wParam == VK_SPACE) {
        if (std::optional<std::size_t> focused = box.FocusedButton())
          box.Choose(box.buttons[*focused].id);
        return true;
      }
      return false;
    case WM_SYSKEYDOWN:
      if (IsAlphanumericKey(msg.wParam)) {
        box.ChooseMnemonic(static_cast<char>(msg.wParam));
        return true;
      }
      return false;
    case WM_CHAR:
    case WM_SYSCHAR:
      // Letters work without Alt too. The range leaves out space and control characters and keeps
      // the cast within ASCII; a character that matches no button is still swallowed.
      if (msg.wParam > ' ' && msg.wParam < 0x7F) {
        box.ChooseMnemonic(static_cast<char>(msg.wParam));
        return true;
      }
      return false;
    default:
      return false;
  }
}

// Climbs to the first window without WS_CHILD, so that an owner given as a child control disables
// its whole top-level window. The depth limit ends the walk if the parent chain never does; the
// result may be null.
HWND TopLevelOf(HWND hwnd) {
  for (int depth = 0; hwnd != nullptr && depth < 1000; ++depth) {
    if ((static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & WS_CHILD) == 0)
      return hwnd;
    hwnd = GetParent(hwnd);
  }
  return hwnd;
}

// Disables the windows the box stands in front of; gives back those it disabled.
std::vector<HWND> DisableBehind(HWND owner, UINT type, HWND box) {
  std::vector<HWND> candidates;
  if (owner != nullptr)
    candidates.push_back(TopLevelOf(owner));
  if ((type & MB_MODEMASK) == MB_TASKMODAL) {
    // Handles are collected first and disabled after the walk, so nothing EnableWindow sets off
    // can disturb the iteration over the map.
    for (const auto& [handle, window] : State().windows) {
      if (window.parent == 0 && !window.pending && !window.destroying && ToHwnd(handle) != box)
        candidates.push_back(ToHwnd(handle));
    }
  }
  // The owner's top-level window may also be among this process's windows; it must be listed once.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<HWND> disabled;
  for (HWND window : candidates) {
    // Windows that were already disabled, such as those behind an outer box, are not recorded and
    // so stay disabled when this box ends.
    if (window != nullptr && IsWindowEnabled(window)) {
      EnableWindow(window, FALSE);
      disabled.push_back(window);
    }
  }
  return disabled;
}

HWND MakeChild(HWND box, const char* class_name, const char* text, DWORD style, int id, int x,
               int y, int width, int height) {
  // For a child window the menu argument carries the control id.
  return CreateWindowExA(0, class_name, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height,
                         box, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

// Makes the box's windows (hidden); false when the desktop refused any of them.
bool BuildBox(Box& box, HWND owner, const char* text, const char* caption, UINT type) {
  // A failure part way leaves box.hwnd set with some children made; MessageBoxA destroys whatever
  // exists.
  const std::vector<ButtonPlan> plans = ButtonsOf(type);
  const char* icon = IconName(type);
  const Layout layout = LayOut(text, icon != nullptr, plans.size());
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  DWORD ex_style = 0;
  if ((type & MB_MODEMASK) == MB_SYSTEMMODAL) {
    style |= DS_SYSMODAL;
    ex_style |= WS_EX_TOPMOST;
  } else if ((type & MB_MODEMASK) == MB_TASKMODAL) {
    style |= NB_DS_TASKMODAL;
  }
  if ((type & MB_TOPMOST) != 0)
    ex_style |= WS_EX_TOPMOST;
  box.hwnd = CreateWindowExA(ex_style, "#32770", caption, style, CW_USEDEFAULT, CW_USEDEFAULT,
                             layout.width, layout.height, owner, nullptr, nullptr, nullptr);
  if (box.hwnd == nullptr)
    return false;
  // The pointer is stored before the procedure is replaced, so BoxProc finds its Box from its
  // first message on.
  SetWindowLongPtrA(box.hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&box));
  SetWindowLongPtrA(box.hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&BoxProc));
  if (icon != nullptr && MakeChild(box.hwnd, "Static", icon, SS_ICON, NB_MB_ICON_ID, kMargin,
                                   kMargin, kIconSize, kIconSize) == nullptr)
    return false;
  if (MakeChild(box.hwnd, "Static", text, SS_LEFT, NB_MB_TEXT_ID, layout.text_x, kMargin,
                layout.text_width, layout.text_height) == nullptr)
    return false;
  // MB_DEFBUTTON2 is 0x100 and gives index 1. A number past the last button, such as the fourth of
  // two, falls back to the first.
  const auto defaults = static_cast<std::size_t>((type & MB_DEFMASK) >> 8);
  box.default_index = defaults < plans.size() ? defaults : 0;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const int x = layout.buttons_x + static_cast<int>(i) * (kButtonWidth + kButtonGap);
    const DWORD button_style =
        WS_TABSTOP | (i == box.default_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    const HWND button = MakeChild(box.hwnd, "Button", plans[i].caption, button_style, plans[i].id,
                                  x, layout.buttons_y, kButtonWidth, kButtonHeight);
    if (button == nullptr)
      return false;
    // Added in plan order, so default_index is valid for box.buttons as well.
    box.buttons.push_back(BoxButton{plans[i].id, button, MnemonicOf(plans[i].caption)});
  }
  return true;
}

// The nested loop: runs until the box is answered or can no longer be.
void RunModalLoop(Box& box) {
  while (box.answer == 0 && !box.destroyed) {
    MSG msg{};
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    // This loop has consumed the quit message; without posting it again the caller's loop would
    // never end. The box stays unanswered.
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
      return;
    }
    if (got < 0)
      return;
    if (desktop::OpenProcessConnection() == nullptr) {
      SetLastError(ERROR_NOT_CONNECTED);  // the desktop went: nobody can answer any more
      return;
    }
    if (IsKeyInput(msg.message)) {
      // Keys the box does not use, such as the press of Space, go on to normal dispatch.
      if (box.Owns(msg.hwnd)) {
        if (HandleBoxKey(box, msg))
          continue;
      } else if (FindLocal(FromHwnd(msg.hwnd)) != nullptr) {
        continue;  // this process's other windows get no input while the box is up
      }
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace
}  // namespace nb::win32::detail

using namespace nb::win32::detail;

extern "C" {

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (ButtonsOf(type).empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (Connection() == nullptr)
    return 0;
  if (owner != nullptr && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  Box box;
  box.type = type;
  const bool built = BuildBox(box, owner, text != nullptr ? text : "",
                              caption != nullptr ? caption : "Error", type);
  std::vector<HWND> disabled;
  if (built) {
    // From here on the disabled windows must be enabled again on every path, so nothing returns
    // before the loop below that does it.
    disabled = DisableBehind(owner, type, box.hwnd);
    ShowWindow(box.hwnd, SW_SHOW);
    // Showing the box can run window procedures, which may already have answered or destroyed it.
    if (!box.destroyed && box.answer == 0)
      SetFocus(box.buttons[box.default_index].hwnd);
    RunModalLoop(box);
  }
  // Saved now because the cleanup calls below may overwrite it.
  const DWORD error = GetLastError();
  // The windows behind come back first, so that activation returns to them.
  for (HWND window : disabled)
    EnableWindow(window, TRUE);
  // Also removes a box that was only partly built.
  if (box.hwnd != nullptr && !box.destroyed && FindLocal(FromHwnd(box.hwnd)) != nullptr) {
    // Cuts the link to the local Box first, so that the WM_DESTROY of this call does not set
    // destroyed, which would change the error reported below.
    SetWindowLongPtrA(box.hwnd, GWL_USERDATA, 0);
    DestroyWindow(box.hwnd);
  }
  // The key that answered (and any purged with the box) is handled: tell the desktop now, not
  // at this process's next GetMessageA, which may be a long way off.
  SendKeyAcknowledgements();
  // Without an answer, a box destroyed by someone else reports an invalid window handle; otherwise
  // the error saved before the cleanup is restored.
  if (box.answer == 0)
    SetLastError(box.destroyed ? static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE) : error);
  return box.answer;
}

}  // extern "C"
