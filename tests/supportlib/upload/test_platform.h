// Stand-ins for the platform calls of the HTTP code, for its tests and fuzzer (no gtest here):
// - RecordingPlatform keeps the real library loader but records the boxes instead of showing
//   them, answers the Esc key from a flag, "creates" the hidden window (or fails to), and counts
//   the socket library's send, shutdown, start-up and clean-up calls through wrappers.
// - FakeSocketPlatform also replaces the socket library: "wsock32.dll" is a module without a
//   network whose recv hands out a script of chunks and whose send records the bytes.
// One stand-in at a time; the counters and the script are process-wide (the entry points are
// plain functions).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "supportlib/http/platform_calls.h"

namespace nb::supportlib::testing {

struct RecordedBox {
  std::string text;
  std::string title;
  UINT type = 0;
};

struct SocketCallCounts {
  std::vector<int> send_sizes;  // every send, in order
  int shutdown_send = 0;
  int shutdown_both = 0;
  int startups = 0;
  int cleanups = 0;
  int loads = 0;
  int frees = 0;
};
SocketCallCounts& Counts();

class RecordingPlatform : public PlatformCalls {
 public:
  RecordingPlatform();
  ~RecordingPlatform() override;

  HMODULE LoadLibraryA(LPCSTR name) override;
  FARPROC GetProcAddress(HMODULE module, LPCSTR name) override;
  BOOL FreeLibrary(HMODULE module) override;
  int MessageBoxA(LPCSTR text, LPCSTR caption, UINT type) override;
  SHORT GetAsyncKeyState(int virtual_key) override;
  // Advances by tick_step at every call (by default far past the Esc sampling interval).
  DWORD GetTickCount() override;
  ATOM RegisterClassA(const WNDCLASSA* window_class) override;
  HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x,
                       int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                       LPVOID param) override;
  BOOL ShowWindow(HWND window, int command) override;
  BOOL IsWindow(HWND window) override;

  std::vector<RecordedBox> boxes;
  std::atomic<bool> escape_down{false};
  std::atomic<int> escape_reads{0};
  // Esc reads as down from this read on (counting from 0), -1 for never; escape_down wins.
  std::atomic<int> escape_down_from_read{-1};
  std::atomic<DWORD> tick{0};
  std::atomic<DWORD> tick_step{1000};
  bool fail_window = false;
  struct Window {
    std::string class_name;
    std::string title;
    DWORD style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool hidden = false;
    bool alive = true;
  };
  std::vector<Window> windows;
  std::vector<std::string> registered_classes;
};

// The script of the fake socket library.
struct FakeSocketScript {
  std::vector<std::string> chunks;  // what recv hands out, in order; then 0 (closed)
  int recv_error_at = -1;           // recv number (from 0) that fails instead, -1 none
  int connect_error = 0;            // WSAE... for connect, 0 to succeed
  std::string sent;                 // every byte sent
  size_t next_chunk = 0;
  int recv_calls = 0;
  int last_error = 0;
  int open_sockets = 0;
  int recv_calls_at_shutdown_send = -1;  // recv calls made when the sending side was shut
};
FakeSocketScript& Script();

class FakeSocketPlatform : public RecordingPlatform {
 public:
  FakeSocketPlatform();
  HMODULE LoadLibraryA(LPCSTR name) override;
  FARPROC GetProcAddress(HMODULE module, LPCSTR name) override;
  BOOL FreeLibrary(HMODULE module) override;
};

}  // namespace nb::supportlib::testing
