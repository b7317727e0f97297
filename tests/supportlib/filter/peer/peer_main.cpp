// filter_peer: a process of the test desktop that the filter tests drive over its standard input,
// one command a line, answering one line each on standard output. It creates and changes
// windows, and loads libnbosapp.so to call its window exports, so that every check runs across
// real processes. Between commands it pumps its messages and reports every WM_COMMAND that
// reaches one of its windows as "command HWND ID CODE LPARAM" (decimal), which is how a test
// sees the filter's clicks.
//
// Commands (arguments separated by single spaces; "-" is an empty text, "null" a NULL pointer):
//   register CLASS                      -> ok | error N
//   create CLASS STYLE PARENT ID TEXT   -> hwnd H STYLE   (STYLE hex; TEXT the rest of the line;
//                                          H 0 on failure; STYLE as the desktop records it)
//   style H / iconic H / top            -> style S | iconic 0/1 | top H (first top-level window)
//   show H SW / focus H / raise H / destroy H -> ok | error N
//   load PATH / unload                  -> ok | error TEXT  (dlopen / dlclose)
//   loaded                              -> loaded 0/1 (whether the library is still mapped)
//   install EXT / remove / wep          -> result N
//   oktodismiss H EXT / undead EXT      -> result N
//   killfile EXT FILL / killapp EXT FILL -> result N keys [TEXT]  (the buffer starts as FILL,
//                                           "null" passes no buffer)
//   sync                                -> sync (every message before it has been handled)
//   quit                                -> ends the process
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/pump.h"
#include "platform/win32/win32.h"

namespace {

using InstallHooksCall = int32_t (*)(const char*);
using RemoveHooksCall = int32_t (*)(int32_t);
using OkToDismissCall = int32_t (*)(HWND, const char*);
using ExtensionCall = int32_t (*)(const char*);
using KillCall = int32_t (*)(const char*, char*);
using WepCall = int32_t (*)(int32_t);

struct Library {
  void* handle = nullptr;
  InstallHooksCall install_hooks = nullptr;
  RemoveHooksCall remove_hooks = nullptr;
  OkToDismissCall ok_to_dismiss = nullptr;
  ExtensionCall is_file_undead = nullptr;
  KillCall kill_undead_file = nullptr;
  KillCall kill_undead_app = nullptr;
  WepCall wep = nullptr;
};

Library g_library;
std::string g_library_path;

void Reply(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

uint32_t HandleValue(HWND window) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

HWND ToWindow(const std::string& text) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(text.c_str(), nullptr, 10)));
}

// "-" an empty text, "null" no text at all.
const char* TextArgument(const std::string& word) {
  if (word == "null")
    return nullptr;
  if (word == "-")
    return "";
  return word.c_str();
}

template <typename Pointer>
bool Resolve(void* handle, const char* name, Pointer& pointer) {
  pointer = reinterpret_cast<Pointer>(dlsym(handle, name));
  return pointer != nullptr;
}

std::string LoadLibrary(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    return std::string("error ") + dlerror();
  Library library;
  library.handle = handle;
  const bool all = Resolve(handle, "InstallHooks", library.install_hooks) &&
                   Resolve(handle, "RemoveHooks", library.remove_hooks) &&
                   Resolve(handle, "OKToDismiss", library.ok_to_dismiss) &&
                   Resolve(handle, "IsFileUndead", library.is_file_undead) &&
                   Resolve(handle, "KillUndeadFile", library.kill_undead_file) &&
                   Resolve(handle, "KillUndeadApp", library.kill_undead_app) &&
                   Resolve(handle, "WEP", library.wep);
  if (!all)
    return "error missing export";
  g_library = library;
  g_library_path = path;
  return "ok";
}

// Frees the library as the program would; the pointers go with it.
std::string UnloadLibrary() {
  if (g_library.handle == nullptr)
    return "error library not loaded";
  const int closed = dlclose(g_library.handle);
  g_library = Library{};
  return closed == 0 ? "ok" : std::string("error ") + dlerror();
}

// Whether the library is still mapped in this process.
std::string IsLibraryLoaded() {
  void* handle = dlopen(g_library_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr)
    return "loaded 0";
  dlclose(handle);
  return "loaded 1";
}

std::string Result(int32_t value) {
  return "result " + std::to_string(value);
}

std::string KillCommand(KillCall call, const std::string& extension, const std::string& fill) {
  if (fill == "null")
    return Result(call(TextArgument(extension), nullptr)) + " keys []";
  std::vector<char> keys(128, '\0');
  // The buffer starts as FILL (underscores stand for spaces), as the program's buffer of spaces.
  for (std::size_t i = 0; i < fill.size() && i + 1 < keys.size(); ++i)
    keys[i] = fill[i] == '_' ? ' ' : fill[i];
  const int32_t result = call(TextArgument(extension), keys.data());
  return Result(result) + " keys [" + std::string(keys.data()) + "]";
}

std::string StatusReply(BOOL ok) {
  return ok != FALSE ? std::string("ok") : "error " + std::to_string(GetLastError());
}

LRESULT CALLBACK PlainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

std::string Register(const std::string& class_name) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = PlainProcedure;
  window_class.lpszClassName = class_name.c_str();
  return StatusReply(RegisterClassA(&window_class) != 0 ? TRUE : FALSE);
}

// The text after the first count space-separated fields of line, kept as it is.
std::string RestOfLine(const std::string& line, int count) {
  std::size_t at = 0;
  for (int field = 0; field < count && at != std::string::npos; ++field) {
    at = line.find(' ', at);
    if (at != std::string::npos)
      ++at;
  }
  return at == std::string::npos ? std::string() : line.substr(at);
}

std::string Create(const std::vector<std::string>& words, const std::string& line) {
  if (words.size() < 6)
    return "error usage";
  const auto style = static_cast<DWORD>(std::strtoul(words[2].c_str(), nullptr, 16));
  // The caption is the rest of the line, spaces and all ("-" for none).
  const std::string caption = RestOfLine(line, 5);
  const auto identifier = static_cast<uintptr_t>(std::strtoul(words[4].c_str(), nullptr, 10));
  HWND window =
      CreateWindowExA(0, words[1].c_str(), TextArgument(caption), style, 0, 0, 100, 50,
                      ToWindow(words[3]), reinterpret_cast<HMENU>(identifier), nullptr, nullptr);
  char style_text[16];
  std::snprintf(style_text, sizeof style_text, "%x",
                static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)));
  return "hwnd " + std::to_string(HandleValue(window)) + " " + style_text;
}

std::string Execute(const std::vector<std::string>& words, const std::string& line) {
  const std::string& verb = words[0];
  const auto argument = [&](std::size_t index) {
    return index < words.size() ? words[index] : std::string("-");
  };
  if (verb == "register")
    return Register(argument(1));
  if (verb == "create")
    return Create(words, line);
  if (verb == "style") {
    char text[16];
    std::snprintf(text, sizeof text, "%x",
                  static_cast<uint32_t>(GetWindowLongA(ToWindow(argument(1)), GWL_STYLE)));
    return std::string("style ") + text;
  }
  if (verb == "iconic")
    return "iconic " + std::to_string(IsIconic(ToWindow(argument(1))) != FALSE ? 1 : 0);
  if (verb == "top")
    return "top " + std::to_string(HandleValue(FindWindowA(nullptr, nullptr)));
  if (verb == "raise")
    return StatusReply(BringWindowToTop(ToWindow(argument(1))));
  if (verb == "show") {
    (void)ShowWindow(ToWindow(argument(1)), std::atoi(argument(2).c_str()));
    return "ok";
  }
  if (verb == "focus") {
    SetLastError(0);
    HWND before = SetFocus(ToWindow(argument(1)));
    return before != nullptr || GetLastError() == 0 ? "ok"
                                                    : "error " + std::to_string(GetLastError());
  }
  if (verb == "destroy")
    return StatusReply(DestroyWindow(ToWindow(argument(1))));
  if (verb == "load")
    return LoadLibrary(argument(1));
  if (verb == "sync")
    return "sync";
  if (verb == "unload")
    return UnloadLibrary();
  if (verb == "loaded")
    return IsLibraryLoaded();
  if (g_library.handle == nullptr)
    return "error library not loaded";
  if (verb == "install")
    return Result(g_library.install_hooks(TextArgument(argument(1))));
  if (verb == "remove")
    return Result(g_library.remove_hooks(0x717864));
  if (verb == "wep")
    return Result(g_library.wep(0));
  if (verb == "oktodismiss")
    return Result(g_library.ok_to_dismiss(ToWindow(argument(1)), TextArgument(argument(2))));
  if (verb == "undead")
    return Result(g_library.is_file_undead(TextArgument(argument(1))));
  if (verb == "killfile")
    return KillCommand(g_library.kill_undead_file, argument(1), argument(2));
  if (verb == "killapp")
    return KillCommand(g_library.kill_undead_app, argument(1), argument(2));
  return "error unknown command";
}

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream stream(line);
  std::string word;
  while (stream >> word)
    words.push_back(word);
  return words;
}

// Handles every queued message, reporting the WM_COMMANDs. False once WM_QUIT came.
bool PumpMessages() {
  MSG message{};
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
    if (message.message == WM_QUIT)
      return false;
    if (message.message == WM_COMMAND) {
      Reply("command " + std::to_string(HandleValue(message.hwnd)) + " " +
            std::to_string(LOWORD(message.wParam)) + " " + std::to_string(HIWORD(message.wParam)) +
            " " + std::to_string(static_cast<uint32_t>(message.lParam)));
    }
    (void)DispatchMessageA(&message);
  }
  return true;
}

// The desktop connection's descriptor, to wake up for its events; -1 without a desktop.
int DesktopDescriptor() {
  nb::Result<nb::desktop::Connection*> connection = nb::win32::Desktop();
  return connection.ok() ? connection.value()->fd() : -1;
}

}  // namespace

int main() {
  std::string pending;
  Reply("ready");
  while (true) {
    if (!PumpMessages())
      return 0;
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {DesktopDescriptor(), POLLIN, 0}};
    // The time-out is only a safety net: both descriptors wake the loop when there is work.
    if (poll(watched, watched[1].fd < 0 ? 1 : 2, 50) < 0 && errno != EINTR)
      return 1;
    if ((watched[0].revents & (POLLIN | POLLHUP)) == 0)
      continue;
    char buffer[4096];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0)
      return 0;  // the test went away
    pending.append(buffer, static_cast<std::size_t>(count));
    std::size_t end = 0;
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      const std::vector<std::string> words = SplitWords(line);
      if (words.empty())
        continue;
      if (words[0] == "quit")
        return 0;
      if (!PumpMessages())
        return 0;
      Reply(Execute(words, line));
    }
  }
}
