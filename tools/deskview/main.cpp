// deskview: shows one desktop as a live web page and sends a person's clicks and keys back.
//
// usage: deskview [--port N] [--unsafe-listen-any]
//   Connects to the desktop of NB_DESKTOP (or the world's), listens on 127.0.0.1 port N (0, the
//   default: any free port) and prints one line, "deskview: URL", with the access token in the
//   URL. --unsafe-listen-any listens on every interface instead: anyone who can reach the port
//   and learns the token drives the desktop; prefer an SSH tunnel. It ends when the desktop goes
//   away (status 1) or on SIGTERM/SIGINT (status 0).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/desktop/client.h"
#include "tools/deskview/access.h"
#include "tools/deskview/http_server.h"
#include "tools/deskview/hub.h"

namespace {

constexpr std::chrono::milliseconds kReadPeriod{40};

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
  g_stop = 1;
}

int Usage() {
  std::fputs("usage: deskview [--port N] [--unsafe-listen-any]\n", stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "deskview: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  deskview::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--unsafe-listen-any") {
      options.any_interface = true;
    } else if (word == "--port" && i + 1 < argc) {
      const std::string text = argv[++i];
      char* end = nullptr;
      const unsigned long port = std::strtoul(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || port > 65535)
        return Usage();
      options.port = static_cast<uint16_t>(port);
    } else if (word == "--help" || word == "-h") {
      std::puts("usage: deskview [--port N] [--unsafe-listen-any]");
      return 0;
    } else {
      return Usage();
    }
  }
  nb::Result<std::string> socket_path = nb::desktop::SocketPath();
  if (!socket_path.ok())
    return Fail(socket_path.error().description);
  nb::Result<std::unique_ptr<nb::desktop::Connection>> connection =
      nb::desktop::Connection::Open(socket_path.value(), "deskview");
  if (!connection.ok())
    return Fail(connection.error().description);
  nb::Result<std::string> token = deskview::NewToken();
  nb::Result<std::string> cookie_id = deskview::NewToken();
  if (!token.ok() || !cookie_id.ok())
    return Fail("no random bytes for the access token");
  options.token = token.value();
  // Each viewer's cookie has a name of its own: cookies do not tell ports apart.
  options.cookie_name = "deskview_" + cookie_id->substr(0, 12);

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  deskview::Hub hub(*connection.value(), kReadPeriod);
  nb::Result<std::unique_ptr<deskview::HttpServer>> server =
      deskview::HttpServer::Start(options, hub);
  if (!server.ok())
    return Fail(server.error().description);
  if (options.any_interface)
    std::fprintf(stderr, "deskview: listening on every interface (--unsafe-listen-any)\n");
  std::printf("deskview: http://127.0.0.1:%u/?token=%s\n", server.value()->port(),
              options.token.c_str());
  std::fflush(stdout);

  std::thread watcher([&hub] {
    while (g_stop == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hub.Stop();
  });
  const nb::Status ran = hub.Run();
  g_stop = 1;
  watcher.join();
  server.value().reset();
  if (!ran.ok())
    return Fail(ran.error().description);
  return 0;
}
