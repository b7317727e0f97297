// box_peer: a program that shows message boxes for the multi-process tests. It connects to the
// desktop, prints "ready PID", then reads commands from standard input, one per line:
//   app                          makes its hidden application window (class "ThunderRTMain",
//                                caption "App"); prints "app HWND"
//   form                         makes a visible window (class "PeerForm", caption "Form") whose
//                                procedure prints "msg HWND WM_CHAR C" for each character;
//                                prints "form HWND"
//   box TYPE OWNED TITLE|TEXT    shows MessageBoxA (owned by the application window when OWNED
//                                is 1; "\n" in TEXT is a line break) while a 20 ms timer ticks,
//                                and prints "answer ID ticks N error E"
//   enabled HWND                 prints "enabled 0|1"
//   quit                         exits
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/message_box.h"
#include "platform/win32/pump.h"
#include "platform/win32/win32.h"

namespace {

HWND app_window = nullptr;
int ticks = 0;

unsigned long Handle(HWND hwnd) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hwnd));
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR)
    Say("msg " + std::to_string(Handle(hwnd)) + " WM_CHAR " + std::to_string(wParam));
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  ++ticks;
}

HWND MakeWindow(const char* class_name, const char* caption, DWORD style) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = FormProc;
  window_class.lpszClassName = class_name;
  RegisterClassA(&window_class);
  return CreateWindowExA(0, class_name, caption, style, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                         nullptr);
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void Command(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "app") {
    app_window = MakeWindow("ThunderRTMain", "App", WS_POPUP);
    Say("app " + std::to_string(Handle(app_window)));
  } else if (verb == "form") {
    const HWND form = MakeWindow("PeerForm", "Form", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    Say("form " + std::to_string(Handle(form)));
  } else if (verb == "box") {
    unsigned long type = 0;
    int owned = 0;
    in >> type >> owned;
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest.front() == ' ')
      rest.erase(0, 1);
    const std::size_t bar = rest.find('|');
    const std::string title = rest.substr(0, bar);
    const std::string text = bar == std::string::npos ? "" : Unescape(rest.substr(bar + 1));
    ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, Tick);
    SetLastError(0);
    const int answer = MessageBoxA(owned != 0 ? app_window : nullptr, text.c_str(),
                                   title == "-" ? nullptr : title.c_str(), static_cast<UINT>(type));
    const DWORD error = GetLastError();
    KillTimer(nullptr, timer);
    Say("answer " + std::to_string(answer) + " ticks " + std::to_string(ticks) + " error " +
        std::to_string(error));
  } else if (verb == "enabled") {
    unsigned long hwnd = 0;
    in >> hwnd;
    Say(std::string("enabled ") +
        (IsWindowEnabled(reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd))) ? "1" : "0"));
  } else if (verb == "quit") {
    std::exit(0);
  } else {
    Say("unknown " + verb);
  }
}

// Dispatches messages while waiting for command lines, as a program's message loop would.
void RunCommandLoop() {
  std::string pending;
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    std::vector<pollfd> fds{{0, POLLIN, 0}};
    if (nb::Result<nb::desktop::Connection*> desktop = nb::win32::Desktop(); desktop.ok())
      fds.push_back(pollfd{desktop.value()->fd(), POLLIN, 0});
    poll(fds.data(), fds.size(), 100);
    if ((fds[0].revents & (POLLIN | POLLHUP)) == 0)
      continue;
    char chunk[4096];
    const ssize_t n = read(0, chunk, sizeof chunk);
    if (n <= 0)
      return;
    pending.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      Command(line);
    }
  }
}

}  // namespace

int main() {
  if (!nb::win32::Desktop().ok()) {
    Say("no-desktop");
    return 1;
  }
  Say("ready " + std::to_string(getpid()));
  RunCommandLoop();
  return 0;
}
