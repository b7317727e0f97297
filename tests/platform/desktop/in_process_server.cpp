// A desktop server on a thread of the test (in_process_server.h).
#include "tests/platform/desktop/in_process_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace nb::desktop::testing {

// Every early return comes before the thread starts, which leaves ok() false. The modules are
// added before it too, so the server is never touched from two threads while it is being set up.
InProcessServer::InProcessServer(AddModules add_modules, server::ServerSystemCalls calls) {
  char folder[] = "/tmp/nb_desktop_XXXXXX";
  if (mkdtemp(folder) == nullptr)
    return;
  folder_ = folder;
  socket_path_ = folder_ + "/desktop/socket";
  Result<server::ListenSocket> listen = server::OpenListenSocket(socket_path_);
  if (!listen.ok()) {
    std::fprintf(stderr, "%s\n", listen.error().description.c_str());
    return;
  }
  int lifeline[2];
  if (pipe2(lifeline, O_CLOEXEC) != 0)
    return;
  lifeline_read_ = lifeline[0];
  lifeline_write_ = lifeline[1];
  server_ = std::make_unique<server::Server>(std::move(listen.value()), std::move(calls));
  if (add_modules)
    add_modules(*server_);
  server_->StopWhenClosed(lifeline_read_);
  thread_ = std::thread([this] {
    Status run = server_->Run();
    if (!run.ok())
      std::fprintf(stderr, "in-process desktop: %s\n", run.error().description.c_str());
  });
}

// Closing the write end is what ends Run, so it must come before the join, which would otherwise
// wait forever. The server goes next, while the descriptor it watches is still open. A half-built
// object skips the steps it never reached.
InProcessServer::~InProcessServer() {
  if (lifeline_write_ >= 0)
    close(lifeline_write_);
  if (thread_.joinable())
    thread_.join();
  server_.reset();
  if (lifeline_read_ >= 0)
    close(lifeline_read_);
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

}  // namespace nb::desktop::testing
