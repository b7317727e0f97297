// The platform calls of the HTTP code: the library loader (for the socket library), the desktop's
// message boxes, the Esc key's state and the hidden window's class and creation. One interface
// whose base class makes the real calls, so that a test or the fuzzer can stand in for any of
// them (record boxes, hold Esc, hand out a fake socket library) without a desktop.
#pragma once

#include <cstdint>

#include "platform/loader/loader.h"
#include "platform/win32/win32.h"

namespace nb::supportlib {

class PlatformCalls {
 public:
  virtual ~PlatformCalls() = default;

  virtual HMODULE LoadLibraryA(LPCSTR name);
  virtual FARPROC GetProcAddress(HMODULE module, LPCSTR name);
  virtual BOOL FreeLibrary(HMODULE module);
  // A box without owner; the answer, 0 when it could not be shown.
  virtual int MessageBoxA(LPCSTR text, LPCSTR caption, UINT type);
  virtual SHORT GetAsyncKeyState(int virtual_key);
  // Milliseconds of the monotonic clock.
  virtual DWORD GetTickCount();
  virtual ATOM RegisterClassA(const WNDCLASSA* window_class);
  virtual HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style,
                               int x, int y, int width, int height, HWND parent, HMENU menu,
                               HINSTANCE instance, LPVOID param);
  virtual BOOL ShowWindow(HWND window, int command);
  virtual BOOL IsWindow(HWND window);
};

// The calls in use: the real ones unless a test replaced them.
PlatformCalls& Platform();
// nullptr puts the real calls back; the caller keeps ownership.
void SetPlatformForTesting(PlatformCalls* calls);

// The library's one way to show something: a task-modal box without owner (the network failures
// of the socket layer and the engine, titled "Error" or "TCP/IP-Error"). OK button, no icon.
void ShowLibraryBox(const char* text, const char* title);

}  // namespace nb::supportlib
