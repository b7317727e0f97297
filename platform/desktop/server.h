// desktopd's core: the listening socket, one epoll loop over the clients, a timer queue on the
// monotonic clock and signals as events; frames are split, checked and handed to the module that
// owns their range. A client that misbehaves is dropped alone; the server goes on.
#pragma once

#include <signal.h>
#include <sys/epoll.h>

#include <chrono>
#include <functional>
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

// The system calls whose failures the server must survive, replaceable so that tests can make
// one fail.
struct ServerSystemCalls {
  std::function<int(int epoll_fd, int op, int fd, epoll_event* event)> epoll_ctl = ::epoll_ctl;
  std::function<int(int fd, const sigset_t* mask, int flags)> signalfd;  // empty: ::signalfd
};

class Server : public ServerContext {
 public:
  explicit Server(ListenSocket listen, ServerSystemCalls calls = {});
  ~Server() override;

  // Adds a subject module; messages go to the first module that owns their type. Call before
  // Run. Returns the module, for modules that look at another (the keyboard at the windows).
  template <typename Module>
  Module& AddModule(std::unique_ptr<Module> module) {
    Module& added = *module;
    modules_.push_back(std::move(module));
    return added;
  }

  // Runs until SIGTERM, SIGINT or SIGHUP, which it blocks in the calling thread (they stay
  // blocked after a stop, which leaves one pending; a set-up that fails unblocks them again).
  // Error, with a sentence, when the loop cannot be set up or cannot go on; a failure that
  // concerns one client drops that client alone.
  Status Run();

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
  Status SetUp();
  // Registers fd with epoll under tag; false (errno set) when epoll refused.
  bool Watch(int fd, uint64_t tag);

  ListenSocket listen_;
  ServerSystemCalls calls_;
  sigset_t signals_{};
  sigset_t previous_mask_{};
  bool signals_blocked_ = false;
  std::string fatal_;  // set when the loop cannot go on: Run returns it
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
