// The keyboard side of a form's menus: Alt and the menu letters, the open menu, shortcuts.
#include <algorithm>

#include "platform/base/ansi.h"
#include "platform/forms/form.h"
#include "platform/forms/menus.h"

namespace nb::forms {
namespace {

// Turns key messages into menu actions. HandleMenuKey tracks Alt and, while a menu or the bar is
// active, routes keys to ChooseMenu, which either opens an item's own items through OpenMenu or
// closes the menus and fires Click. ChooseShortcut and ChooseMenuFromOutside end in the same
// ChooseMenu. They share open_menu_ and highlighted_, and because a Click handler can change these
// or unload the form, the state is checked again after a menu's Click.
bool KeyDown(int vk) {
  return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

}  // namespace

std::vector<Menu*> Form::ItemsOf(const Menu* parent) const {
  std::vector<Menu*> items;
  for (Menu* menu : menus_) {
    if (menu->container() == parent && menu->visible())
      items.push_back(menu);
  }
  return items;
}

void Form::CloseMenus() {
  open_menu_ = nullptr;
  highlighted_ = nullptr;
  menu_bar_selected_ = false;
}

void Form::OpenMenu(Menu* menu) {
  CloseMenus();
  open_menu_ = menu;
  Fire(menu->on_click);  // the program brings the items up to date here
  // The handler may have unloaded the form, closed this menu or opened another; setting a
  // highlight then would disturb the newer state.
  if (!loaded() || open_menu_ != menu)
    return;
  // Listed after the Click, so items the handler has just shown or enabled are counted.
  for (Menu* item : ItemsOf(menu)) {
    if (item->Choosable()) {
      highlighted_ = item;
      break;
    }
  }
}

void Form::ChooseMenu(Menu* item) {
  if (item == nullptr || !item->Choosable())
    return;
  // ItemsOf leaves out hidden items, so a menu whose items are all hidden acts as a plain item and
  // fires its Click.
  if (!ItemsOf(item).empty()) {
    OpenMenu(item);
    return;
  }
  // Closed before the Click, so a menu the handler opens is not closed again on return.
  CloseMenus();
  Fire(item->on_click);
}

void Form::ChooseMenuFromOutside(Menu* item) {
  if (!loaded() || !visible() || hwnd() == nullptr || !IsWindowEnabled(hwnd()) ||
      !item->Choosable())
    return;
  // Outermost menu first: for File > Recent > item the path is File, Recent, and each gets its
  // Click in that order.
  std::vector<Menu*> path;
  for (Control* up = item->container(); up != nullptr; up = up->container())
    path.insert(path.begin(), static_cast<Menu*>(up));
  for (Menu* menu : path) {
    OpenMenu(menu);
    if (!loaded() || open_menu_ != menu || !item->Choosable()) {
      CloseMenus();  // the program closed the menu or took the item away in its Click
      return;
    }
  }
  ChooseMenu(item);
}

bool Form::OpenMenuByLetter(char letter) {
  const char wanted = AsciiLower(letter);
  for (Menu* menu : ItemsOf(nullptr)) {
    if (MnemonicOf(menu->caption()) == wanted && menu->Choosable()) {
      OpenMenu(menu);
      return true;
    }
  }
  return false;
}

bool Form::ChooseShortcut(int vk) {
  // A menu without a shortcut has vk 0, so a zero key would match it.
  if (vk == 0 || menus_.empty())
    return false;
  for (Menu* menu : menus_) {
    if (menu->shortcut_vk() != vk || !menu->Choosable())
      continue;
    // Modifiers must match exactly: with Ctrl and Shift both down, "^S" is passed over.
    if (menu->shortcut_ctrl() != KeyDown(VK_CONTROL) || menu->shortcut_shift() != KeyDown(VK_SHIFT))
      continue;
    ChooseMenu(menu);
    return true;
  }
  return false;
}

bool Form::HandleMenuKey(const MSG& msg) {
  const auto key = static_cast<int>(msg.wParam);
  // Alt pressed and released with no key between selects the menu bar.
  if (msg.message == WM_SYSKEYDOWN || msg.message == WM_KEYDOWN) {
    const bool alt = key == VK_MENU;
    // Bit 30 of lParam is set on auto-repeat. A held Alt therefore cannot set the flag again after
    // another key has cleared it.
    if (alt && msg.message == WM_SYSKEYDOWN && (msg.lParam & (1 << 30)) == 0)
      alt_alone_ = true;
    else if (!alt)
      alt_alone_ = false;
  }
  if ((msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) && key == VK_MENU) {
    const bool select = alt_alone_ && !ItemsOf(nullptr).empty();
    alt_alone_ = false;
    if (select) {
      if (open_menu_ != nullptr || menu_bar_selected_) {
        CloseMenus();
      } else {
        menu_bar_selected_ = true;
      }
      return true;
    }
    return false;
  }
  if (open_menu_ == nullptr && !menu_bar_selected_)
    return false;

  // A menu (or the bar) takes every key while it is open.
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (key == VK_ESCAPE) {
        CloseMenus();
      } else if (key == VK_RETURN && highlighted_ != nullptr) {
        ChooseMenu(highlighted_);
      } else if ((key == VK_UP || key == VK_DOWN) && open_menu_ != nullptr) {
        std::vector<Menu*> items;
        for (Menu* item : ItemsOf(open_menu_)) {
          if (item->Choosable())
            items.push_back(item);
        }
        if (!items.empty()) {
          const auto at = std::find(items.begin(), items.end(), highlighted_);
          const auto count = static_cast<int>(items.size());
          int index = at == items.end() ? 0 : static_cast<int>(at - items.begin());
          // Wraps at both ends. Adding count keeps the remainder from going negative: Up from 0 of
          // 3 gives -1, then 2.
          index = ((index + (key == VK_DOWN ? 1 : -1)) % count + count) % count;
          highlighted_ = items[static_cast<std::size_t>(index)];
        }
      } else if (msg.message == WM_SYSKEYDOWN && key >= 'A' && key <= 'Z') {
        if (!OpenMenuByLetter(static_cast<char>(key)) && open_menu_ != nullptr)
          return true;
      }
      return true;
    case WM_CHAR:
    case WM_SYSCHAR: {
      const char letter = AsciiLower(static_cast<char>(msg.wParam));
      if (open_menu_ == nullptr) {
        OpenMenuByLetter(letter);
        return true;
      }
      if (msg.message == WM_SYSCHAR)
        return true;  // Alt+letter was handled as a key-down
      for (Menu* item : ItemsOf(open_menu_)) {
        if (MnemonicOf(item->caption()) == letter && item->Choosable()) {
          ChooseMenu(item);
          break;
        }
      }
      return true;
    }
    default:
      return true;
  }
}

}  // namespace nb::forms
