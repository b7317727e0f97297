// desktopd: the window-station server of one desktop. Usage: desktopd [--socket PATH]
// The socket is PATH, else NB_DESKTOP, else <NB_WORLD>/desktop/socket. Exit status 0 after a
// stop signal, 1 when it cannot serve (another server holds the socket, an unsafe folder), 2 on
// bad usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/desktop/client.h"
#include "platform/desktop/server.h"

int main(int argc, char** argv) {
  std::string socket_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--socket" && i + 1 < argc) {
      socket_path = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      std::printf("usage: desktopd [--socket PATH]\n");
      return 0;
    } else {
      std::fprintf(stderr, "desktopd: unknown argument %s\nusage: desktopd [--socket PATH]\n",
                   argv[i]);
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
  nb::Status run = server.Run();
  if (!run.ok()) {
    std::fprintf(stderr, "desktopd: %s\n", run.error().description.c_str());
    return 1;
  }
  return 0;
}
