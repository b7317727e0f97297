// The real platform calls behind PlatformCalls, and the library's box.
#include "supportlib/http/platform_calls.h"

#include <new>

#include "platform/win32/message_box.h"

namespace nb::supportlib {
namespace {

PlatformCalls* g_calls = nullptr;

// Never destroyed (the library's unload still releases the socket library through it), and not
// on the heap, so nothing is left behind when the library is unloaded.
PlatformCalls& RealCalls() {
  alignas(PlatformCalls) static unsigned char storage[sizeof(PlatformCalls)];
  static PlatformCalls* real = new (storage) PlatformCalls;
  return *real;
}

}  // namespace

HMODULE PlatformCalls::LoadLibraryA(LPCSTR name) {
  return ::LoadLibraryA(name);
}

FARPROC PlatformCalls::GetProcAddress(HMODULE module, LPCSTR name) {
  return ::GetProcAddress(module, name);
}

BOOL PlatformCalls::FreeLibrary(HMODULE module) {
  return ::FreeLibrary(module);
}

int PlatformCalls::MessageBoxA(LPCSTR text, LPCSTR caption, UINT type) {
  return ::MessageBoxA(nullptr, text, caption, type);
}

SHORT PlatformCalls::GetAsyncKeyState(int virtual_key) {
  return ::GetAsyncKeyState(virtual_key);
}

DWORD PlatformCalls::GetTickCount() {
  return ::GetTickCount();
}

ATOM PlatformCalls::RegisterClassA(const WNDCLASSA* window_class) {
  return ::RegisterClassA(window_class);
}

HWND PlatformCalls::CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name,
                                    DWORD style, int x, int y, int width, int height, HWND parent,
                                    HMENU menu, HINSTANCE instance, LPVOID param) {
  return ::CreateWindowExA(ex_style, class_name, window_name, style, x, y, width, height, parent,
                           menu, instance, param);
}

BOOL PlatformCalls::ShowWindow(HWND window, int command) {
  return ::ShowWindow(window, command);
}

BOOL PlatformCalls::IsWindow(HWND window) {
  return ::IsWindow(window);
}

PlatformCalls& Platform() {
  return g_calls != nullptr ? *g_calls : RealCalls();
}

void SetPlatformForTesting(PlatformCalls* calls) {
  g_calls = calls;
}

void ShowLibraryBox(const char* text, const char* title) {
  Platform().MessageBoxA(text, title, MB_OK | MB_TASKMODAL);
}

}  // namespace nb::supportlib
