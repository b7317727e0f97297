// Menu items: their properties and shortcut keys.
#include "platform/forms/menus.h"

#include "platform/base/ansi.h"
#include "platform/forms/form.h"

namespace nb::forms {
namespace {

using wnd::kMfChecked;
using wnd::kMfSeparator;

// Holds a menu item's state and decides whether it can be chosen. ParseShortcut turns shortcut
// text into a virtual key and modifiers, which SetShortcut stores beside the original text for the
// form's key handling to compare. Checked and separator states go to the desktop as style bits
// through window_style. Choosable combines the item's own state with that of its parents and the
// form.
struct Shortcut {
  int vk = 0;
  bool ctrl = false;
  bool shift = false;
};

// "{F1}".."{F12}", "^A".."^Z", "^{F1}", "+{F1}", "{DEL}", "{INSERT}", "^{INSERT}", ...
std::optional<Shortcut> ParseShortcut(std::string_view text) {
  Shortcut shortcut;
  while (!text.empty() && (text.front() == '^' || text.front() == '+')) {
    (text.front() == '^' ? shortcut.ctrl : shortcut.shift) = true;
    text.remove_prefix(1);
  }
  // A bare letter needs "^": "^s" gives the key S with ctrl set, while "s" or "+s" fails the brace
  // test below.
  if (text.size() == 1 && shortcut.ctrl && AsciiUpper(text[0]) >= 'A' &&
      AsciiUpper(text[0]) <= 'Z') {
    shortcut.vk = AsciiUpper(text[0]);
    return shortcut;
  }
  // Needs at least one character between the braces, so "{}" is refused.
  if (text.size() < 3 || text.front() != '{' || text.back() != '}')
    return std::nullopt;
  const std::string name = AsciiUpper(text.substr(1, text.size() - 2));
  if (name == "DEL" || name == "DELETE") {
    shortcut.vk = VK_DELETE;
  } else if (name == "INSERT" || name == "INS") {
    shortcut.vk = VK_INSERT;
  } else if (name.size() >= 2 && name[0] == 'F') {
    int number = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9')
        return std::nullopt;
      number = number * 10 + (name[i] - '0');
    }
    if (number < 1 || number > 12)
      return std::nullopt;
    // Function keys have consecutive codes, so "{F12}" gives VK_F1 + 11, which is VK_F12.
    shortcut.vk = VK_F1 + number - 1;
  } else {
    return std::nullopt;
  }
  return shortcut;
}

}  // namespace

Menu::Menu(Form* form, std::string name, int index, Control* parent)
    : Control(form, ControlKind::kMenu, std::move(name), index, parent) {
  RegisterCommon(true, false);
  properties_.Add(
      "Visible", [this] { return FormatBool(visible()); },
      [this](std::string_view value) -> Status {
        Result<bool> parsed = ParseBool(value);
        if (!parsed.ok())
          return parsed.error();
        return SetVisible(*parsed);
      });
  properties_.Add(
      "Checked", [this] { return FormatBool(checked_); },
      [this](std::string_view value) -> Status {
        Result<bool> parsed = ParseBool(value);
        if (!parsed.ok())
          return parsed.error();
        return SetChecked(*parsed);
      });
  properties_.Add(
      "Shortcut", [this] { return shortcut_; },
      [this](std::string_view value) { return SetShortcut(value); });
}

uint32_t Menu::window_style() const {
  return (checked_ ? kMfChecked : 0) | (is_separator() ? kMfSeparator : 0);
}

Status Menu::SetChecked(bool checked) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // Only setting the mark is refused; clearing it on a menu of the bar succeeds.
  if (top_level() && checked)
    return FormsRtError(kErrInvalidPropertyValue);  // the menu bar's menus cannot be checked
  checked_ = checked;
  SyncStyle();
  return Ok();
}

Status Menu::SetShortcut(std::string_view shortcut) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (shortcut.empty()) {
    shortcut_.clear();
    // A zero key alone means no shortcut, so the stored modifiers need no reset.
    shortcut_vk_ = 0;
    return Ok();
  }
  std::optional<Shortcut> parsed = ParseShortcut(shortcut);
  // Refused before anything is stored, so a bad text leaves the earlier shortcut working.
  if (!parsed || top_level())
    return FormsRtError(kErrInvalidPropertyValue);
  // Kept as written, so the property reads back "^s" and not a normalised form.
  shortcut_ = std::string(shortcut);
  shortcut_vk_ = parsed->vk;
  shortcut_ctrl_ = parsed->ctrl;
  shortcut_shift_ = parsed->shift;
  return Ok();
}

bool Menu::Choosable() const {
  if (is_separator())
    return false;
  // The walk starts at the item itself and goes up to the menu bar, so disabling or hiding a menu
  // blocks everything below it, shortcuts included.
  for (const Control* at = this; at != nullptr; at = at->container()) {
    if (!at->enabled() || !at->visible())
      return false;
  }
  return form().loaded();
}

}  // namespace nb::forms
