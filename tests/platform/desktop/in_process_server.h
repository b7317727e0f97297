// A desktop server run on a thread of the test itself, in a private folder, with the modules the
// test gives it and system calls the test may replace: for faults that only a seam can show and
// for looking at the window station without other processes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/desktop/client.h"
#include "platform/desktop/server.h"

namespace nb::desktop::testing {

class InProcessServer {
 public:
  using AddModules = std::function<void(server::Server&)>;

  // Opens the socket and starts the loop; ok() says whether it is serving.
  explicit InProcessServer(AddModules add_modules = {}, server::ServerSystemCalls calls = {});
  // Stops the loop (its lifeline closes) and waits for it.
  ~InProcessServer();
  InProcessServer(const InProcessServer&) = delete;
  InProcessServer& operator=(const InProcessServer&) = delete;

  bool ok() const { return thread_.joinable(); }
  const std::string& socket_path() const { return socket_path_; }
  Result<std::unique_ptr<Connection>> Connect(std::string_view program) const {
    return Connection::Open(socket_path_, program);
  }

 private:
  std::string folder_;
  std::string socket_path_;
  std::unique_ptr<server::Server> server_;
  int lifeline_write_ = -1;
  int lifeline_read_ = -1;
  std::thread thread_;
};

}  // namespace nb::desktop::testing
