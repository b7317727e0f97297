// A hook module for the tests: a call-window-procedure hook that takes the system-modal bit off
// popups in WM_NCCREATE and writes down what it saw, the class argument too (per process: each
// process that loads the module has its own log), and a second hook to check the chain.
#include <cstring>
#include <string>

#include "platform/win32/win32.h"

namespace {

HHOOK first_hook = nullptr;
HHOOK second_hook = nullptr;
std::string log_text;

void Note(const std::string& entry) {
  if (!log_text.empty())
    log_text += ';';
  log_text += entry;
}

std::string ClassOf(HWND hwnd) {
  char name[128] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) LRESULT CALLBACK TestCallWndProc(int code, WPARAM wParam,
                                                                        LPARAM lParam) {
  const auto* record = reinterpret_cast<const CWPSTRUCT*>(lParam);
  const auto hwnd = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record->hwnd));
  switch (record->message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(record->lParam);
      const auto style = static_cast<DWORD>(create->style);
      if ((style & WS_POPUP) != 0 && (style & DS_SYSMODAL) != 0)
        create->style = static_cast<LONG>(style & ~DS_SYSMODAL);
      const HWND parent = GetParent(record->hwnd);
      // The class argument may be an atom, which is no text to read.
      const std::string argument = IS_INTRESOURCE(create->lpszClass)
                                       ? "atom " + std::to_string(LOWORD(create->lpszClass))
                                       : std::string(create->lpszClass);
      Note("nccreate " + std::to_string(hwnd) + " " + ClassOf(record->hwnd) + " " +
           (parent != nullptr ? ClassOf(parent) : std::string("-")) + " (" + argument + ")");
      break;
    }
    case WM_CREATE:
      Note("create " + std::to_string(hwnd));
      break;
    case WM_ACTIVATE:
      Note("activate " + std::to_string(hwnd) + " " + std::to_string(LOWORD(record->wParam)));
      break;
    case WM_NCDESTROY:
      Note("ncdestroy " + std::to_string(hwnd));
      break;
    case WM_USER + 1:
      Note("user1 " + std::to_string(hwnd));
      break;
    default:
      break;
  }
  // Other processes do not know the handle: the chain goes on all the same.
  return CallNextHookEx(first_hook, code, wParam, lParam);
}

__attribute__((visibility("default"))) LRESULT CALLBACK TestSecondProc(int code, WPARAM wParam,
                                                                       LPARAM lParam) {
  const auto* record = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (record->message == WM_USER + 1)
    Note("second");
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

__attribute__((visibility("default"))) unsigned TestHookInstall(int second) {
  HHOOK* slot = second != 0 ? &second_hook : &first_hook;
  if (*slot != nullptr)
    return 0;
  *slot = SetWindowsHookExA(WH_CALLWNDPROC, second != 0 ? TestSecondProc : TestCallWndProc,
                            reinterpret_cast<HINSTANCE>(1), 0);
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(*slot));
}

__attribute__((visibility("default"))) int TestHookRemove(int second) {
  HHOOK* slot = second != 0 ? &second_hook : &first_hook;
  if (*slot == nullptr)
    return -1;
  const BOOL removed = UnhookWindowsHookEx(*slot);
  if (removed)
    *slot = nullptr;
  return removed;
}

__attribute__((visibility("default"))) const char* TestHookLog(void) {
  return log_text.c_str();
}

__attribute__((visibility("default"))) void TestHookClear(void) {
  log_text.clear();
}

}  // extern "C"
