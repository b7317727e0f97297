// wyclient_test_app: the application the wyclient tests start. It writes the arguments it got,
// one per line, to the file named by WYCLIENT_TEST_REPORT (when set), opens a visible top-level
// window titled by WYCLIENT_TEST_TITLE (default "Test App"), then runs its message loop - or,
// with WYCLIENT_TEST_BUSY=1, stays busy and never asks for a message. It ends by itself after
// 20 s so that nothing outlives a test.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win32/win32.h"

namespace {

constexpr UINT kLifeMs = 20000;

void Report(int argc, char** argv) {
  const char* report = std::getenv("WYCLIENT_TEST_REPORT");
  if (report == nullptr) {
    return;
  }
  const std::string temporary = std::string(report) + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (int i = 1; i < argc; ++i) {
      out << argv[i] << '\n';
    }
  }
  std::rename(temporary.c_str(), report);
}

}  // namespace

int main(int argc, char** argv) {
  Report(argc, argv);
  const char* title = std::getenv("WYCLIENT_TEST_TITLE");
  HWND window = CreateWindowExA(0, "Static", title != nullptr ? title : "Test App",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
  if (window == nullptr) {
    return 1;
  }
  const char* busy = std::getenv("WYCLIENT_TEST_BUSY");
  if (busy != nullptr && std::string(busy) == "1") {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLifeMs));
    return 0;
  }
  SetTimer(nullptr, 1, kLifeMs, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER) {
      break;
    }
    DispatchMessageA(&msg);
  }
  return 0;
}
