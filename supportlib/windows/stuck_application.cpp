// IsFileUndead, KillUndeadFile and KillUndeadApp: for the "frm" application, which keeps its
// document window open after printing, whether it still holds a document and which keystrokes
// (send-keys notation) close the document or end the application. The program focuses the
// returned frame window and sends the keys itself.
#include <cstdint>
#include <cstring>

#include "supportlib/exports.h"
#include "supportlib/windows/extension_code.h"
#include "supportlib/windows/window_names.h"

namespace nb::supportlib {
namespace {

constexpr const char* kRestoreKeys = "% r";    // window menu, Restore
constexpr const char* kCloseFileKeys = "%fc";  // File menu, Close
constexpr const char* kExitKeys = "%fx";       // File menu, Exit

int32_t HandleValue(HWND window) {
  return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
}

// The frame's first child of class "MDIClient", or NULL.
HWND FindMdiClient(HWND frame) {
  for (HWND child = GetWindow(frame, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (HasClass(child, "MDIClient"))
      return child;
  }
  return nullptr;
}

// The application shows one of its dialogs: keystrokes would go to it, so ask again later.
bool IsShowingQuillDialog() {
  return FindTopLevelWindow("#32770", "Quillset") != nullptr;
}

// A caller without a buffer gets the handle only.
void SetKeys(char* keys, const char* text) {
  if (keys != nullptr)
    std::strcpy(keys, text);
}

void AppendKeys(char* keys, const char* text) {
  if (keys != nullptr)
    std::strcat(keys, text);
}

// The two kill exports, which differ only in the last keystroke piece. keys must hold 7 bytes.
int32_t KillUndead(const char* extension, char* keys, const char* last_piece) {
  if (PackExtension(extension) != kExtensionFrm)
    return 0;
  HWND frame = FindQuillFrame();
  SetKeys(keys, "");
  if (frame == nullptr)
    return 0;
  if (IsShowingQuillDialog())
    return HandleValue(frame);
  if (IsIconic(frame) != FALSE)
    SetKeys(keys, kRestoreKeys);
  AppendKeys(keys, last_piece);
  (void)BringWindowToTop(frame);
  return HandleValue(frame);
}

}  // namespace
}  // namespace nb::supportlib

extern "C" {

int32_t IsFileUndead(const char* extension) {
  if (nb::supportlib::PackExtension(extension) != nb::supportlib::kExtensionFrm)
    return 0;
  HWND frame = nb::supportlib::FindQuillFrame();
  if (frame == nullptr)
    return 0;
  HWND client = nb::supportlib::FindMdiClient(frame);
  if (client == nullptr)
    return 0;
  return GetWindow(client, GW_CHILD) != nullptr ? -1 : 0;
}

int32_t KillUndeadFile(const char* extension, char* keys) {
  return nb::supportlib::KillUndead(extension, keys, nb::supportlib::kCloseFileKeys);
}

int32_t KillUndeadApp(const char* extension, char* keys) {
  return nb::supportlib::KillUndead(extension, keys, nb::supportlib::kExitKeys);
}
}
