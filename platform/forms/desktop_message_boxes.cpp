// The program's message boxes on the desktop, with the default answer when none can be shown.
#include "platform/forms/desktop_message_boxes.h"

#include <cstdio>
#include <string>

#include "platform/win32/message_box.h"
#include "platform/win32/pump.h"

namespace nb::forms {

int DesktopMessageBoxes::Show(std::string_view text, uint32_t style, std::string_view title) {
  // A string_view need not end in a null character, which MessageBoxA requires.
  const std::string text_copy(text);
  const std::string title_copy(title);
  const int answer = MessageBoxA(owner_, text_copy.c_str(), title_copy.c_str(), style);
  // MessageBoxA returns 0 only on failure; button ids start at 1.
  if (answer != 0)
    return answer;
  const int fallback = DefaultAnswer(style);
  std::fprintf(stderr, "[%s] %s\n  (answered %d: the box could not be shown, error %u)\n",
               title_copy.c_str(), text_copy.c_str(), fallback,
               static_cast<unsigned>(GetLastError()));
  return fallback;
}

bool UseDesktopMessageBoxes(HWND owner) {
  // Static because SetMessageBoxes is given its address, which must stay valid after this function
  // returns.
  static DesktopMessageBoxes boxes;
  // Tested first, so a failure leaves the current boxes and owner untouched.
  if (!win32::Desktop().ok())
    return false;
  boxes.set_owner(owner);
  SetMessageBoxes(&boxes);
  return true;
}

}  // namespace nb::forms
