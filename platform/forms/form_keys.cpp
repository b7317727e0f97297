// The keyboard interface of forms: Enter, Esc, Tab and Shift+Tab, Alt with a caption's letter,
// and characters for the focused control after its KeyPress event.
#include <algorithm>

#include "platform/base/ansi.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace nb::forms {
namespace {

bool ShiftDown() {
  // The high bit means the key is down now; the low bit says something else and is masked off.
  return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
}

// A control counts only if it and every container around it are visible and enabled. Unlike
// CanFocusNow, this suits labels too, whose letter works though they take no focus themselves.
bool Usable(const Control* control) {
  for (const Control* at = control; at != nullptr; at = at->container()) {
    if (!at->visible() || !at->enabled())
      return false;
  }
  return control->hwnd() != nullptr || control->kind() == ControlKind::kTimer;
}

}  // namespace

void Form::MoveFocus(int step) {
  std::vector<Control*> stops;
  for (Control* control : tab_order_) {
    if (control->CanFocusNow() && control->tab_stop())
      stops.push_back(control);
  }
  if (stops.empty())
    return;
  const auto count = static_cast<int>(stops.size());
  const auto at = std::find(stops.begin(), stops.end(), active_control_);
  // With no active stop, forward starts at -1 and so lands on the first stop, and backward starts
  // at 0 and wraps to the last.
  int from = at == stops.end() ? (step > 0 ? -1 : 0) : static_cast<int>(at - stops.begin());
  // The second remainder keeps the result from being negative: with 3 stops, from 0 back gives -1,
  // then 2.
  const int next = ((from + step) % count + count) % count;
  ::SetFocus(stops[static_cast<std::size_t>(next)]->hwnd());
}

// The first match in tab order that can act wins; one that cannot is passed over, so a later
// control with the same letter gets its turn.
bool Form::ActOnMnemonic(char letter) {
  const char wanted = AsciiLower(letter);
  for (std::size_t i = 0; i < tab_order_.size(); ++i) {
    Control* control = tab_order_[i];
    if (MnemonicOf(control->caption()) != wanted || !Usable(control))
      continue;
    const ControlKind kind = control->kind();
    if (kind == ControlKind::kLabel || kind == ControlKind::kFrame || kind == ControlKind::kPanel) {
      // A label's letter belongs to the control after it in tab order.
      for (std::size_t j = i + 1; j < tab_order_.size(); ++j) {
        if (tab_order_[j]->CanFocusNow()) {
          ::SetFocus(tab_order_[j]->hwnd());
          return true;
        }
      }
      continue;
    }
    if (!control->CanFocusNow())
      continue;
    ::SetFocus(control->hwnd());
    // Buttons, check boxes and option buttons are pressed as well; others only get the focus.
    if (kind == ControlKind::kCommandButton || kind == ControlKind::kCheckBox ||
        kind == ControlKind::kOptionButton)
      control->Press();
    return true;
  }
  return false;
}

// True means the key is used up; false leaves it to the caller. The target is null for keys sent
// to the form's own window.
bool Form::HandleKey(Control* target, const MSG& msg) {
  if (!loaded())
    return true;
  if (HandleMenuKey(msg))
    return true;
  const auto key = static_cast<int>(msg.wParam);
  switch (msg.message) {
    case WM_KEYDOWN:
      if (ChooseShortcut(key))
        return true;
      switch (key) {
        case VK_RETURN: {
          auto* text = dynamic_cast<TextBox*>(target);
          if (text != nullptr && text->multi_line() && default_button_ == nullptr)
            return false;  // a new line, below
          CommandButton* button = dynamic_cast<CommandButton*>(target);
          // A focused button comes before the default one.
          if (button == nullptr)
            button = default_button_;
          if (button != nullptr && button->CanFocusNow())
            button->Press();
          return true;
        }
        case VK_ESCAPE:
          if (cancel_button_ != nullptr && cancel_button_->CanFocusNow())
            cancel_button_->Press();
          return true;
        case VK_TAB:
          MoveFocus(ShiftDown() ? -1 : 1);
          return true;
        default:
          return target != nullptr && target->OnKeyDown(key);
      }
    case WM_CHAR: {
      const char c = static_cast<char>(msg.wParam);
      // Tab and Esc were handled at WM_KEYDOWN, so their characters are dropped.
      if (c == '\t' || c == 27)
        return true;
      if (c == '\r') {
        auto* text = dynamic_cast<TextBox*>(target);
        if (text == nullptr || !text->multi_line() || default_button_ != nullptr)
          return true;
      }
      if (target == nullptr)
        return true;
      // Taken as unsigned, so the byte 0xE9 reaches KeyPress as 233 and not -23.
      int key_ascii = static_cast<unsigned char>(c);
      if (target->on_key_press)
        target->on_key_press(key_ascii);
      // The event may change the character, drop it by setting 0, or unload the form.
      if (key_ascii == 0 || !loaded())
        return true;
      target->OnChar(static_cast<char>(key_ascii));
      return true;
    }
    case WM_SYSKEYDOWN:
      if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
        if (!ActOnMnemonic(static_cast<char>(key)))
          OpenMenuByLetter(static_cast<char>(key));
        return true;
      }
      return ChooseShortcut(key);
    // The letter was dealt with at WM_SYSKEYDOWN.
    case WM_SYSCHAR:
      return true;
    default:
      return false;
  }
}

}  // namespace nb::forms
