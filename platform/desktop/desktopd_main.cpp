// desktopd: the window-station server of one desktop.
// Usage: desktopd [--socket PATH] [--auto-ok SECONDS] [--lifeline]
// The socket is PATH, else NB_DESKTOP, else <NB_WORLD>/desktop/socket. With --auto-ok, dialogs
// that offer only an OK button are answered after SECONDS (a decimal number, fractions allowed,
// at most a day) and each is logged (auto_ok_module.h). With --lifeline, it stops when its
// standard input reaches its end: a starting process (a test, a demo script) that keeps the
// other end of a pipe takes the desktop with it however it ends. Exit status 0 after a
// stop signal, 1 when it cannot serve (another server holds the socket, an unsafe folder), 2 on
// bad usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/desktop/client.h"
#include "platform/desktop/server.h"

namespace {

constexpr const char* kUsage = "usage: desktopd [--socket PATH] [--auto-ok SECONDS] [--lifeline]\n";

// SECONDS of --auto-ok: digits with an optional fraction, 0 to one day.
std::optional<std::chrono::milliseconds> ParseDelay(const char* text) {
  if (text[0] < '0' || text[0] > '9')
    return std::nullopt;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(seconds >= 0.0) || seconds > 86400.0)
    return std::nullopt;
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0 + 0.5));
}

}  // namespace

int main(int argc, char** argv) {
  std::string socket_path;
  std::optional<std::chrono::milliseconds> auto_ok;
  bool lifeline = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--socket" && i + 1 < argc) {
      socket_path = argv[++i];
    } else if (arg == "--auto-ok" && i + 1 < argc) {
      auto_ok = ParseDelay(argv[++i]);
      if (!auto_ok) {
        std::fprintf(stderr, "desktopd: --auto-ok needs a number of seconds, not %s\n%s", argv[i],
                     kUsage);
        return 2;
      }
    } else if (arg == "--lifeline") {
      lifeline = true;
    } else if (arg == "--help" || arg == "-h") {
      std::printf("%s", kUsage);
      return 0;
    } else {
      std::fprintf(stderr, "desktopd: unknown argument %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (socket_path.empty()) {
    nb::Result<std::string> path = nb::desktop::SocketPath();
    if (!path.ok()) {
      std::fprintf(stderr, "desktopd: %s\n", path.error().description.c_str());
      return 2;
    }
    socket_path = path.value();
  }
  nb::Result<nb::desktop::server::ListenSocket> listen =
      nb::desktop::server::OpenListenSocket(socket_path);
  if (!listen.ok()) {
    std::fprintf(stderr, "desktopd: %s\n", listen.error().description.c_str());
    return 1;
  }
  nb::desktop::server::Server server(std::move(listen.value()));
  if (auto_ok)
    server.EnableAutoOk(*auto_ok);
  if (lifeline)
    server.StopWhenClosed(0);
  nb::Status run = server.Run();
  if (!run.ok()) {
    std::fprintf(stderr, "desktopd: %s\n", run.error().description.c_str());
    return 1;
  }
  return 0;
}
