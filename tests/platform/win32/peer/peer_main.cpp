// desktop_peer: a window-owning process for the multi-process tests. It connects to the desktop,
// prints "ready PID", then runs its message loop while reading commands from standard input,
// one per line, answering each with one line; its window procedure prints every message of
// interest as "msg HWND NAME WPARAM LPARAM". Options: --busy MS (stay busy MS after ready, then
// run a plain GetMessageA loop with no commands), --connect-delay MS (wait before connecting),
// --connect-after-line 1 (read one line from standard input before connecting).
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/pump.h"
#include "platform/win32/win32.h"

namespace {

// Acts on windows as a test process tells it to and reports what their procedure receives, all on
// one thread. RunCommandLoop empties the message queue, waits for input, cuts it into lines and
// gives each to Command, which makes the window call and prints the answer. LoggingProc can run
// inside such a call, so "msg" lines may come out before the answer to the command that caused
// them. The tab ring, the hook module and the registered class names last from one command to the
// next.
std::vector<HWND> tab_ring;
void* hook_module = nullptr;
std::set<std::string> registered;

HWND ToHwnd(unsigned long value) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

unsigned long FromHwnd(HWND hwnd) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hwnd));
}

// Output to a pipe is buffered in full, so without the flush the test would wait for a line still
// held here.
void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Null means the message is not reported, which LoggingProc uses as its filter. Every message from
// WM_USER up shares one name.
const char* MessageName(UINT message) {
  switch (message) {
    case WM_ACTIVATE:
      return "WM_ACTIVATE";
    case WM_SETFOCUS:
      return "WM_SETFOCUS";
    case WM_KILLFOCUS:
      return "WM_KILLFOCUS";
    case WM_KEYDOWN:
      return "WM_KEYDOWN";
    case WM_KEYUP:
      return "WM_KEYUP";
    case WM_CHAR:
      return "WM_CHAR";
    case WM_SYSKEYDOWN:
      return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP:
      return "WM_SYSKEYUP";
    case WM_SYSCHAR:
      return "WM_SYSCHAR";
    case WM_COMMAND:
      return "WM_COMMAND";
    case WM_TIMER:
      return "WM_TIMER";
    case WM_DESTROY:
      return "WM_DESTROY";
    case WM_NCDESTROY:
      return "WM_NCDESTROY";
    default:
      return message >= WM_USER ? "WM_USER" : nullptr;
  }
}

LRESULT CALLBACK LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (const char* name = MessageName(message)) {
    // Above WM_USER the offset takes the place of wParam: WM_USER + 5 with wParam 3 and lParam -3
    // prints "WM_USER 5 -3".
    std::string line = "msg " + std::to_string(FromHwnd(hwnd)) + " " + name + " " +
                       std::to_string(message >= WM_USER ? message - WM_USER : wParam) + " " +
                       std::to_string(lParam);
    // For WM_USER itself the offset would be 0 and tell nothing, so wParam is printed after all.
    if (message == WM_USER)
      line = "msg " + std::to_string(FromHwnd(hwnd)) + " WM_USER " + std::to_string(wParam) + " " +
             std::to_string(lParam);
    // The key's state is read while the message is being handled, which shows whether the desktop
    // already counts it as down.
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
      line += (GetAsyncKeyState(static_cast<int>(wParam)) & 0x8000) != 0 ? " held" : " free";
    Say(line);
  }
  if (message == WM_KEYDOWN && wParam == VK_TAB) {
    for (std::size_t i = 0; i < tab_ring.size(); ++i) {
      if (tab_ring[i] == hwnd) {
        // The remainder leads from the last window back to the first. A window outside the ring
        // keeps the focus on Tab, and one listed twice uses its first place.
        SetFocus(tab_ring[(i + 1) % tab_ring.size()]);
        break;
      }
    }
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void EnsureClass(const std::string& name) {
  // Button stays the built-in class, so LoggingProc is not its procedure and it prints no "msg"
  // lines.
  if (name == "Button" || registered.count(name) != 0)
    return;
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = LoggingProc;
  window_class.lpszClassName = name.c_str();
  window_class.hInstance = reinterpret_cast<HINSTANCE>(1);
  RegisterClassA(&window_class);
  registered.insert(name);
}

// Null when no module is loaded or it lacks the name, so callers test before calling. T must match
// the real signature, as nothing checks the cast.
template <typename T>
T HookFunction(const char* name) {
  return hook_module == nullptr ? nullptr : reinterpret_cast<T>(dlsym(hook_module, name));
}

// Sends text as key events: each character down (with its character) and up.
std::vector<NB_KEY_EVENT> KeysOf(const std::string& text) {
  std::vector<NB_KEY_EVENT> keys;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Command reads the text up to the next white space, so a Tab has to be written as a backslash
    // and a t. The four characters a\tb make three keys and six events.
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
      c = '\t';
      ++i;
    }
    // Letter key codes are those of the capitals: 'b' becomes 98 - 97 + 65 = 66, the code of 'B'.
    WORD vk = static_cast<WORD>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (c == '\t')
      vk = VK_TAB;
    const BYTE character = c == '\t' ? 0 : static_cast<BYTE>(c);
    keys.push_back(NB_KEY_EVENT{vk, 1, character});
    keys.push_back(NB_KEY_EVENT{vk, 0, 0});
  }
  return keys;
}

// Arguments start at zero and stay so when the line leaves them out. Numbers are decimal except
// the style given to "create".
void Command(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "create") {
    std::string class_name;
    std::string style_text;
    unsigned long parent = 0;
    unsigned long id = 0;
    in >> class_name >> style_text >> parent >> id;
    std::string title;
    // The title is the rest of the line and may hold spaces; only the one that separates it from
    // the id is dropped.
    std::getline(in, title);
    if (!title.empty() && title.front() == ' ')
      title.erase(0, 1);
    EnsureClass(class_name);
    const auto style = static_cast<DWORD>(std::strtoul(style_text.c_str(), nullptr, 16));
    const HWND hwnd =
        CreateWindowExA(0, class_name.c_str(), title.c_str(), style, 0, 0, 100, 50, ToHwnd(parent),
                        reinterpret_cast<HMENU>(id), reinterpret_cast<HINSTANCE>(1), nullptr);
    // A failed creation gives handle 0, and the error code after it then tells why.
    Say("hwnd " + std::to_string(FromHwnd(hwnd)) + " " + std::to_string(GetLastError()));
  } else if (verb == "focus") {
    unsigned long hwnd = 0;
    in >> hwnd;
    Say("focus " + std::to_string(FromHwnd(SetFocus(ToHwnd(hwnd)))));
  } else if (verb == "show") {
    unsigned long hwnd = 0;
    int command = 0;
    in >> hwnd >> command;
    Say("show " + std::to_string(ShowWindow(ToHwnd(hwnd), command)));
  } else if (verb == "top") {
    unsigned long hwnd = 0;
    in >> hwnd;
    Say("top " + std::to_string(BringWindowToTop(ToHwnd(hwnd))));
  } else if (verb == "destroy") {
    unsigned long hwnd = 0;
    in >> hwnd;
    Say("destroy " + std::to_string(DestroyWindow(ToHwnd(hwnd))));
  } else if (verb == "post") {
    unsigned long hwnd = 0;
    unsigned message = 0;
    unsigned long wparam = 0;
    long lparam = 0;
    in >> hwnd >> message >> wparam >> lparam;
    Say("post " + std::to_string(PostMessageA(ToHwnd(hwnd), message, wparam, lparam)));
  } else if (verb == "send") {
    unsigned long hwnd = 0;
    unsigned message = 0;
    in >> hwnd >> message;
    // Unlike "post", this waits for the receiving procedure and prints its result.
    Say("send " + std::to_string(SendMessageA(ToHwnd(hwnd), message, 0, 0)));
  } else if (verb == "keys") {
    std::string text;
    in >> text;
    const std::vector<NB_KEY_EVENT> keys = KeysOf(text);
    Say("keys " +
        std::to_string(NbSendKeyEvents(keys.data(), static_cast<UINT>(keys.size()), TRUE)));
  } else if (verb == "press") {
    // A key-down alone, as a sender stopped between the parts of a long text leaves it.
    int vk = 0;
    in >> vk;
    const NB_KEY_EVENT key{static_cast<WORD>(vk), 1, 0};
    Say("press " + std::to_string(NbSendKeyEvents(&key, 1, TRUE)));
  } else if (verb == "hang") {
    // Does not read the desktop for MS milliseconds: a hung process.
    int ms = 0;
    in >> ms;
    // Said before the sleep so that the test knows the hang has begun; "awake" follows as a second
    // line.
    Say("hanging");
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    Say("awake");
  } else if (verb == "keystate") {
    int vk = 0;
    in >> vk;
    // The high bit means down at this moment; the other bits are masked out.
    Say("keystate " + std::to_string((GetAsyncKeyState(vk) & 0x8000) != 0 ? 1 : 0));
  } else if (verb == "tabs") {
    tab_ring.clear();
    unsigned long hwnd = 0;
    // Reading stops at the first word that is no number. "tabs" alone empties the ring and answers
    // "tabs 0".
    while (in >> hwnd)
      tab_ring.push_back(ToHwnd(hwnd));
    Say("tabs " + std::to_string(tab_ring.size()));
  } else if (verb == "hookmodule") {
    std::string path;
    in >> path;
    // A failed load leaves null here even if an earlier module was loaded, and the hook commands
    // then give their fallback answers.
    hook_module = dlopen(path.c_str(), RTLD_NOW);
    Say(std::string("hookmodule ") + (hook_module != nullptr ? "1" : "0"));
  } else if (verb == "install") {
    auto install = HookFunction<unsigned (*)(int)>("TestHookInstall");
    Say("install " + std::to_string(install != nullptr ? install(0) : 0));
  } else if (verb == "remove") {
    auto remove = HookFunction<int (*)(int)>("TestHookRemove");
    // -2 is the answer when there is no function to call; "install" answers 0 and "hooklog" a dash
    // in that case.
    Say("remove " + std::to_string(remove != nullptr ? remove(0) : -2));
  } else if (verb == "hooklog") {
    auto log = HookFunction<const char* (*)()>("TestHookLog");
    Say(std::string("hooklog ") + (log != nullptr ? log() : "-"));
  } else if (verb == "style") {
    unsigned long hwnd = 0;
    in >> hwnd;
    char text[16];
    std::snprintf(text, sizeof text, "%08x",
                  static_cast<unsigned>(GetWindowLongA(ToHwnd(hwnd), GWL_STYLE)));
    Say(std::string("style ") + text);
  } else if (verb == "idle") {
    // A plain message loop until WM_USER+99 arrives.
    MSG msg;
    // Standard input is not read in this loop, so later commands wait. WM_USER + 99 ends it before
    // being dispatched and is not logged.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_USER + 99)
        break;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Say("awake");
  } else if (verb == "quit") {
    std::exit(0);
  } else {
    Say("unknown " + verb);
  }
}

void RunCommandLoop() {
  std::string pending;
  for (;;) {
    MSG msg;
    // The queue is emptied before each wait, so messages left by the last commands are handled
    // before the process goes idle.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT)
        return;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // Standard input beside the desktop: idle for the desktop while both are quiet.
    std::vector<pollfd> fds{{0, POLLIN, 0}};
    if (!nb::win32::WaitForInput(fds))
      continue;
    // A closed pipe may show only as POLLHUP; it is let through so that read returns 0 and the
    // loop ends.
    if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
      char chunk[4096];
      const ssize_t n = read(0, chunk, sizeof chunk);
      if (n <= 0)
        return;
      pending.append(chunk, static_cast<std::size_t>(n));
      // One read may bring several lines or part of one. From "focus 5\nsh" the first line runs
      // and "sh" stays in pending until its end arrives.
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        Command(line);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int busy_ms = -1;
  int connect_delay_ms = 0;
  bool connect_after_line = false;
  // Options go in pairs, so a last one without its value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--busy")
      busy_ms = std::atoi(argv[i + 1]);
    else if (option == "--connect-delay")
      connect_delay_ms = std::atoi(argv[i + 1]);
    else if (option == "--connect-after-line")
      connect_after_line = std::atoi(argv[i + 1]) != 0;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(connect_delay_ms));
  for (char c = 0; connect_after_line && c != '\n';) {
    // One byte at a time, so that commands sent right behind the newline stay in the pipe for
    // RunCommandLoop.
    if (read(0, &c, 1) != 1)
      return 1;
  }
  // Nothing earlier asks for the desktop, so both options above really hold back the connection.
  if (!nb::win32::Desktop().ok()) {
    Say("no-desktop");
    return 1;
  }
  Say("ready " + std::to_string(getpid()));
  // The default of -1 means command mode; even "--busy 0" takes the plain loop. During the sleep
  // no message is fetched.
  if (busy_ms >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(busy_ms));
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
      DispatchMessageA(&msg);
    return 0;
  }
  RunCommandLoop();
  return 0;
}
