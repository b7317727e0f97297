// InstallHooks, RemoveHooks and the hook procedure SystemModalFilter: the filter strips the
// system-modal bit from new popups, remembers one dialog (the first such popup, or a dialog of a
// forms-runtime program) and clicks its button whenever it is activated or deactivated.
#include "supportlib/windows/dialog_filter.h"

#include <dlfcn.h>

#include <cstring>

#include "supportlib/exports.h"
#include "supportlib/windows/extension_code.h"
#include "supportlib/windows/window_names.h"

namespace nb::supportlib {
namespace {

constexpr const char* kDialogClass = "#32770";
// The hidden application windows of forms-runtime programs (compiled and interpreted).
constexpr const char* kRuntimeMainClasses[] = {"ThunderRTMain", "ThunderMain"};

constexpr uint32_t kSystemModalBit = DS_SYSMODAL;

constinit FilterState g_filter_state;

// While the filter is on, this process's hook chain holds the filter's address: the library
// takes a reference to itself so that the program freeing it cannot leave that address dangling.
// The reference goes with a successful RemoveHooks.
void* g_library_pin = nullptr;

void PinLibrary() {
  Dl_info info{};
  if (g_library_pin != nullptr ||
      dladdr(reinterpret_cast<const void*>(&SystemModalFilter), &info) == 0 ||
      info.dli_fname == nullptr)
    return;
  g_library_pin = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

// Called from inside the library by a caller that holds its own reference, so this is never
// the last one.
void UnpinLibrary() {
  if (g_library_pin == nullptr)
    return;
  (void)dlclose(g_library_pin);
  g_library_pin = nullptr;
}

bool IsSystemModalPopup(uint32_t style) {
  return (style & WS_POPUP) != 0 && (style & kSystemModalBit) != 0;
}

void RememberIfNone(FilterState& state, HWND window) {
  if (state.remembered_window == nullptr)
    state.remembered_window = window;
}

// The class name of a window being created, as the window API reports it (it answers for a
// window of its own process while WM_NCCREATE is under way, before the desktop has the record);
// failing that, the name in the creation record (an atom there is no text and reads as empty).
void ReadNewWindowClass(HWND window, const CREATESTRUCTA& creation, WindowNameBuffer& name) {
  ReadClassName(window, name);
  if (name[0] != '\0')
    return;
  const auto class_value = reinterpret_cast<uintptr_t>(creation.lpszClass);
  if (class_value <= 0xFFFF)
    return;
  std::strncpy(name, creation.lpszClass, kWindowNameBufferSize - 1);
  name[kWindowNameBufferSize - 1] = '\0';
}

// The parent of a window being created, as GetParent answers: the parent of a child window,
// the owner of a popup, none otherwise; from the creation record when the window API does not
// know the window yet.
HWND NewWindowParent(HWND window, const CREATESTRUCTA& creation) {
  if (IsWindow(window))
    return GetParent(window);
  const auto style = static_cast<uint32_t>(creation.style);
  if ((style & (WS_CHILD | WS_POPUP)) == 0)
    return nullptr;
  return creation.hwndParent;
}

bool IsRuntimeMainWindow(HWND window) {
  if (window == nullptr)
    return false;
  WindowNameBuffer name;
  ReadClassName(window, name);
  for (const char* runtime_class : kRuntimeMainClasses) {
    if (std::strcmp(name, runtime_class) == 0)
      return true;
  }
  return false;
}

void OnCreate(FilterState& state, HWND window, CREATESTRUCTA* creation) {
  if (creation == nullptr)
    return;
  const auto style = static_cast<uint32_t>(creation->style);
  if (IsSystemModalPopup(style)) {
    creation->style = static_cast<LONG>(style & ~kSystemModalBit);
    RememberIfNone(state, window);
  }
  WindowNameBuffer name;
  ReadNewWindowClass(window, *creation, name);
  if (std::strcmp(name, kDialogClass) == 0 &&
      IsRuntimeMainWindow(NewWindowParent(window, *creation)))
    RememberIfNone(state, window);
}

// Posts the click (WM_COMMAND, notification 0) for the button, or for its fallback.
void ClickButton(const FilterState& state) {
  int32_t identifier = state.button_identifier;
  HWND control = GetDlgItem(state.remembered_window, identifier);
  if (control == nullptr) {
    identifier += kFallbackButtonOffset;
    control = GetDlgItem(state.remembered_window, identifier);
  }
  if (control == nullptr)
    return;
  (void)PostMessageA(state.remembered_window, WM_COMMAND, MAKEWPARAM(identifier, 0),
                     reinterpret_cast<LPARAM>(control));
}

void Examine(FilterState& state, const CWPSTRUCT& record) {
  switch (record.message) {
    case WM_ACTIVATE:
      if (state.remembered_window != nullptr && record.hwnd == state.remembered_window)
        ClickButton(state);
      return;
    case WM_NCCREATE:
      OnCreate(state, record.hwnd, reinterpret_cast<CREATESTRUCTA*>(record.lParam));
      return;
    case WM_NCDESTROY:
      if (record.hwnd == state.remembered_window)
        state.remembered_window = nullptr;
      return;
    default:
      return;
  }
}

}  // namespace

FilterState& ProcessFilterState() {
  return g_filter_state;
}

HINSTANCE OwnModuleHandle() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&SystemModalFilter), &info) == 0)
    return nullptr;
  return static_cast<HINSTANCE>(info.dli_fbase);
}

}  // namespace nb::supportlib

using nb::supportlib::FilterState;
using nb::supportlib::ProcessFilterState;

extern "C" {

int32_t InstallHooks(const char* extension) {
  const int32_t code = nb::supportlib::PackExtension(extension);
  if (code != nb::supportlib::kExtensionQxd && code != nb::supportlib::kExtensionSam)
    return 0;
  FilterState& state = ProcessFilterState();
  if (state.hook != nullptr)
    return -1;
  state.button_identifier = code == nb::supportlib::kExtensionQxd ? 2 : 1;
  state.remembered_window = nullptr;
  HINSTANCE module = nb::supportlib::OwnModuleHandle();
  state.hook =
      module == nullptr ? nullptr : SetWindowsHookExA(WH_CALLWNDPROC, SystemModalFilter, module, 0);
  if (state.hook != nullptr)
    nb::supportlib::PinLibrary();
  return -1;
}

int32_t RemoveHooks(int32_t /*ignored*/) {
  FilterState& state = ProcessFilterState();
  if (state.hook == nullptr)
    return -1;
  if (UnhookWindowsHookEx(state.hook) == FALSE)
    return 0;
  state.hook = nullptr;
  nb::supportlib::UnpinLibrary();
  return -1;
}

LRESULT SystemModalFilter(int code, WPARAM wParam, LPARAM record) {
  FilterState& state = ProcessFilterState();
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(record);
  if (message != nullptr)
    nb::supportlib::Examine(state, *message);
  return CallNextHookEx(state.hook, code, wParam, record);
}
}
