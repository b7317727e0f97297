// OKToDismiss: whether the program may send its configured keystrokes to a dialog it found.
// Keeps the "frm" application's "Quillset" dialogs that offer only Cancel, and "pm5" dialogs with
// fewer than two captioned buttons.
#include <cstring>

#include "supportlib/exports.h"
#include "supportlib/windows/extension_code.h"
#include "supportlib/windows/window_names.h"

namespace nb::supportlib {
namespace {

constexpr int32_t kMayDismiss = -1;
constexpr int32_t kLeaveAlone = 0;

constexpr const char* kButtonClass = "Button";

// A child of class "Button" with a caption of at least one character; its caption in caption.
bool IsCaptionedButton(HWND child, WindowNameBuffer& caption) {
  if (!HasClass(child, kButtonClass))
    return false;
  ReadCaption(child, caption);
  return caption[0] != '\0';
}

int32_t CheckQuillDialog(HWND dialog) {
  WindowNameBuffer caption;
  ReadCaption(dialog, caption);
  if (std::strcmp(caption, "Quillset") != 0)
    return kMayDismiss;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    WindowNameBuffer button_caption;
    if (IsCaptionedButton(child, button_caption) && std::strcmp(button_caption, "Cancel") != 0)
      return kMayDismiss;
  }
  return kLeaveAlone;
}

int32_t CheckPm5Dialog(HWND dialog) {
  int captioned_buttons = 0;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    WindowNameBuffer caption;
    if (IsCaptionedButton(child, caption) && ++captioned_buttons == 2)
      return kMayDismiss;
  }
  return kLeaveAlone;
}

}  // namespace
}  // namespace nb::supportlib

extern "C" int32_t OKToDismiss(HWND window, const char* extension) {
  switch (nb::supportlib::PackExtension(extension)) {
    case nb::supportlib::kExtensionFrm:
      return nb::supportlib::CheckQuillDialog(window);
    case nb::supportlib::kExtensionPm5:
      return nb::supportlib::CheckPm5Dialog(window);
    default:
      return nb::supportlib::kMayDismiss;
  }
}
