// Menus: each menu item is a child record of the form on the desktop (class "#32768", the
// caption as its text, MF_CHECKED 0x0008 and MF_SEPARATOR 0x0800 in its style, WS_DISABLED and
// WS_VISIBLE as for any window), below its parent menu's record, so automation reads the menu
// bar and its items like the other controls. Declared with Form::Add<Menu>(name, parent).
//
// Keys: Alt with a top-level menu's "&" letter opens it (its Click fires, as the program
// synchronises the items there), when no control's caption has that letter; Alt pressed and
// released alone selects the menu bar, where a letter opens a menu. In an open menu a letter
// chooses the item with that letter, Up and Down move the highlight over the enabled items,
// Enter chooses the highlighted one, Esc closes. A chosen item closes the menus, then its Click
// fires (an item with items of its own opens instead). Shortcut ("{F1}", "^S", "+{F2}", ...,
// 380 for anything else) chooses its item from anywhere on the form while the item and its
// parents are enabled. Separators ("-") are never chosen.
#pragma once

#include <string>
#include <string_view>

#include "platform/forms/control.h"

namespace nb::forms {

class Menu : public Control {
 public:
  // parent: the menu it belongs to; nullptr for a menu of the menu bar.
  Menu(Form* form, std::string name, int index, Control* parent);
  bool checked() const { return checked_; }
  Status SetChecked(bool checked);
  const std::string& shortcut() const { return shortcut_; }
  Status SetShortcut(std::string_view shortcut);
  bool is_separator() const { return caption_ == "-"; }
  bool top_level() const { return container() == nullptr; }
  // Usable now: it and its parents enabled and visible, not a separator.
  bool Choosable() const;
  // The virtual key and modifiers of the shortcut (vk 0: none).
  int shortcut_vk() const { return shortcut_vk_; }
  bool shortcut_ctrl() const { return shortcut_ctrl_; }
  bool shortcut_shift() const { return shortcut_shift_; }

 protected:
  const char* window_class() const override { return "#32768"; }
  uint32_t window_style() const override;
  void OnCaptionChanged() override { SyncStyle(); }

 private:
  bool checked_ = false;
  std::string shortcut_;
  int shortcut_vk_ = 0;
  bool shortcut_ctrl_ = false;
  bool shortcut_shift_ = false;
};

}  // namespace nb::forms
