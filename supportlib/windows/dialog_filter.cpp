// InstallHooks, RemoveHooks and the hook procedure SystemModalFilter: the filter strips the
// system-modal bit from new popups, remembers one dialog (the first such popup, or a dialog of a
// forms-runtime program) and clicks its button whenever it is activated or deactivated.
#include "supportlib/windows/dialog_filter.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "supportlib/exports.h"
#include "supportlib/windows/extension_code.h"
#include "supportlib/windows/filter_record.h"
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

uint32_t HookId(HHOOK hook) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hook));
}

// Tells the desktop's other processes which button this installation clicks. Without the
// record (no private folder, a write that failed) the filter still runs; elsewhere it then
// clicks what a process that never installed it clicks, and that is said on standard error.
void PublishButton(const FilterState& state) {
  Result<FilterRecord> record = RecordForOwnHook(state.button_identifier, HookId(state.hook));
  Status written = record.ok() ? WriteFilterRecord(record.value()) : Status(record.error());
  if (!written.ok())
    std::fprintf(stderr, "nbosapp: the dialog filter's button is known in this process only: %s\n",
                 written.error().description.c_str());
}

// Takes the record of a removed hook away, so that no process goes on reading it.
void WithdrawButton(uint32_t hook_id) {
  Status removed = RemoveOwnFilterRecord(hook_id);
  if (!removed.ok())
    std::fprintf(stderr, "nbosapp: %s\n", removed.error().description.c_str());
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

// The button the filter clicks here: this process's own while its filter is installed;
// elsewhere the one that the installing process recorded for the desktop, or failing a record
// that passes its checks, this process's own (0 in a process that never installed the filter).
int32_t ButtonToClick(const FilterState& state) {
  if (state.hook != nullptr)
    return state.button_identifier;
  return DesktopButtonIdentifier().value_or(state.button_identifier);
}

// Posts the click (WM_COMMAND, notification 0) for the button, or for its fallback.
void ClickButton(const FilterState& state) {
  int32_t identifier = ButtonToClick(state);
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
  if (state.hook != nullptr) {
    nb::supportlib::PinLibrary();
    nb::supportlib::PublishButton(state);
  }
  return -1;
}

int32_t RemoveHooks(int32_t /*ignored*/) {
  FilterState& state = ProcessFilterState();
  if (state.hook == nullptr)
    return -1;
  if (UnhookWindowsHookEx(state.hook) == FALSE)
    return 0;
  const uint32_t removed = nb::supportlib::HookId(state.hook);
  state.hook = nullptr;
  nb::supportlib::UnpinLibrary();
  nb::supportlib::WithdrawButton(removed);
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
