// The program's message boxes shown on the desktop: MessageBoxA (platform/win32/message_box.h)
// behind the MessageBoxes interface, so that automation (deskctl) and the desktop's unattended
// answer see and answer them.
//
// The program selects them once at start-up with UseDesktopMessageBoxes (when it can reach a
// desktop; otherwise the console default of message_box.h stays), passing its hidden
// application window as the owner once it has one (none until then: the boxes are unowned).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/forms/message_box.h"
#include "platform/win32/win32.h"

namespace nb::forms {

class DesktopMessageBoxes : public MessageBoxes {
 public:
  explicit DesktopMessageBoxes(HWND owner = nullptr) : owner_(owner) {}

  void set_owner(HWND owner) { owner_ = owner; }
  HWND owner() const { return owner_; }

  // The style goes to MessageBoxA as it is (the runtime's values are the platform's). When no
  // box can be shown (the desktop went away, WM_QUIT during the box) the answer is the box's
  // default button, and a line on standard error says so.
  int Show(std::string_view text, uint32_t style, std::string_view title) override;

 private:
  HWND owner_ = nullptr;
};

// Puts desktop boxes in place of the current ones when this process can reach a desktop; true
// when it did. Calling it again only changes the owner.
bool UseDesktopMessageBoxes(HWND owner = nullptr);

}  // namespace nb::forms
