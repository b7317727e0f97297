// desktopd: the window-station server of one desktop.
// Usage: desktopd [--socket PATH] [--auto-ok SECONDS] [--lifeline]
// The socket is PATH, else NB_DESKTOP, else <NB_WORLD>/desktop/socket. With --auto-ok, dialogs
// that offer only an OK button are answered after SECONDS (a decimal number, fractions allowed,
// at most a day) and each is logged (auto_ok_module.h). With --lifeline, it stops when its
// standard input reaches its end: a starting process (a test, a demo script) that keeps the
// other end of a pipe takes the desktop with it however it ends. Exit status 0 after a
// stop signal, 1 when it cannot serve (another server holds the socket, an unsafe folder), 2 on
// bad usage.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/dde/broker.h"
#include "platform/desktop/auto_ok_module.h"
#include "platform/desktop/client.h"
#include "platform/desktop/content_module.h"
#include "platform/desktop/server.h"
#include "platform/desktop/server_modules.h"

namespace {

namespace server = nb::desktop::server;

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

// The desktop's subjects: windows (with focus and posting), keys, hooks, the clipboard, idle
// tracking, DDE and windows' contents, and the unattended OK when asked for.
void AddModules(server::Server& desktop, std::optional<std::chrono::milliseconds> auto_ok) {
  const server::WindowStation& station =
      desktop.AddModule(std::make_unique<server::WindowStation>(desktop));
  desktop.AddModule(std::make_unique<server::KeysModule>(desktop, station));
  desktop.AddModule(std::make_unique<server::HooksModule>(desktop));
  desktop.AddModule(std::make_unique<server::ClipboardModule>(desktop));
  desktop.AddModule(std::make_unique<server::IdleModule>(desktop));
  desktop.AddModule(std::make_unique<server::DdeBroker>(desktop));
  desktop.AddModule(std::make_unique<server::ContentModule>(desktop, station));
  if (auto_ok)
    desktop.AddModule(std::make_unique<server::AutoOkModule>(desktop, station, *auto_ok));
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
  // Clients may connect (and a starter may send a stop signal) as soon as the socket exists:
  // hold the stop signals from here, so that one sent before the loop runs stops it cleanly.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  nb::Result<server::ListenSocket> listen = server::OpenListenSocket(socket_path);
  if (!listen.ok()) {
    std::fprintf(stderr, "desktopd: %s\n", listen.error().description.c_str());
    return 1;
  }
  server::Server desktop(std::move(listen.value()));
  AddModules(desktop, auto_ok);
  if (lifeline)
    desktop.StopWhenClosed(0);
  nb::Status run = desktop.Run();
  if (!run.ok()) {
    std::fprintf(stderr, "desktopd: %s\n", run.error().description.c_str());
    return 1;
  }
  return 0;
}
