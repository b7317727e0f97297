// desktopd's core: the listening socket, one epoll loop over the clients, a timer queue on the
// monotonic clock and signals as events; frames are split, checked and handed to the module that
// owns their range. A client that misbehaves is dropped alone; the server goes on.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/result.h"
#include "platform/desktop/server_module.h"
#include "platform/desktop/timer_queue.h"

namespace nb::desktop::server {

struct ServerOptions {
  std::string socket_path;
};

// The socket's folder, checked (a folder only its owner can enter) or created mode 0700, the lock
// beside the socket taken, and the socket bound. Errors say what is wrong in a sentence.
struct ListenSocket {
  int fd = -1;
  int lock_fd = -1;
  std::string path;
};
Result<ListenSocket> OpenListenSocket(const std::string& socket_path);

class Server : public ServerContext {
 public:
  explicit Server(ListenSocket listen);
  ~Server() override;

  // Runs until SIGTERM, SIGINT or SIGHUP. Error when the loop itself cannot run.
  Status Run();

  // Answers dialogs that offer only an OK button once they have been shown for delay
  // (auto_ok_module.h). Call before Run.
  void EnableAutoOk(std::chrono::milliseconds delay);

  // Stops the server when fd reaches its end or fails (a pipe whose writer went away). Call
  // before Run.
  void StopWhenClosed(int fd) { lifeline_fd_ = fd; }

  // ServerContext
  ClientConn* FindClient(uint32_t client_id) override;
  std::vector<ClientConn*> Clients() override;
  void SendReply(ClientConn& client, uint16_t request_type, uint32_t request_id, uint32_t status,
                 const std::vector<uint8_t>& fields) override;
  void SendEvent(ClientConn& client, uint16_t type, const std::vector<uint8_t>& payload) override;
  void Drop(ClientConn& client, std::string_view why) override;
  void Log(std::string_view line) override;
  TimerId AddTimer(Clock::time_point when, std::function<void()> action) override;
  void CancelTimer(TimerId id) override;

 private:
  void Accept();
  void PauseListening();
  void ReadFrom(ClientConn& client);
  void HandleFrame(ClientConn& client, const Frame& frame);
  void HandleHello(ClientConn& client, const Frame& frame);
  void HandleListClients(ClientConn& client, const Frame& frame);
  void QueueBytes(ClientConn& client, const std::vector<uint8_t>& bytes);
  void Flush(ClientConn& client);
  void WatchOutput(ClientConn& client, bool want);
  void FinishDrops();

  ListenSocket listen_;
  int epoll_fd_ = -1;
  int signal_fd_ = -1;
  int lifeline_fd_ = -1;
  uint32_t next_client_id_ = 1;
  std::unordered_map<uint32_t, std::unique_ptr<ClientConn>> clients_;
  std::vector<uint32_t> to_drop_;
  std::vector<std::unique_ptr<ServerModule>> modules_;
  TimerQueue timers_;
};

}  // namespace nb::desktop::server
