// A process's connection to its desktop: synchronous requests with bounded waits for their
// replies, events buffered while waiting, and a file descriptor to poll for more.
//
// One connection per process (ProcessConnection), opened on first use from NB_DESKTOP or, without
// it, from <world>/desktop/socket; a child process started with the same environment finds the
// same desktop. The descriptor is close-on-exec; after a fork the child opens its own.
// Errors: the reply's status (an old-platform error number: 1400 invalid window handle, 5 access
// denied, ...), kErrNotConnected when there is no desktop or the connection broke, kErrTimeout
// when no reply came in time. The connection is used from one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/result.h"
#include "platform/desktop/protocol.h"
#include "platform/desktop/wire.h"

namespace nb::desktop {

inline constexpr int kErrNotConnected = errors::kErrorNotConnected;
inline constexpr int kErrTimeout = errors::kErrorTimeout;
inline constexpr std::chrono::milliseconds kDefaultCallTimeout{10000};

// NB_DESKTOP when set and not empty, else <world>/desktop/socket (error when neither is known).
Result<std::string> SocketPath();

// An error of the desktop client with its number and a text saying what failed.
RtError DesktopError(int code, std::string_view what);

class Connection {
 public:
  // Connects, says hello and checks the server's version. Before the hello it checks that the
  // server is of this user (private_socket.h: the socket's folder ours and mode 0700, the
  // server's credentials our uid); a desktop that fails is kErrNotConnected, saying why.
  static Result<std::unique_ptr<Connection>> Open(const std::string& socket_path,
                                                  std::string_view program);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd() const { return fd_; }
  uint32_t client_id() const { return client_id_; }
  uint32_t server_pid() const { return server_pid_; }
  bool broken() const { return fd_ < 0; }

  // Sends a request and waits for its reply; events arriving meanwhile are kept in order.
  template <typename Request>
  Result<typename Request::Reply> Call(const Request& request,
                                       std::chrono::milliseconds timeout = kDefaultCallTimeout) {
    Result<std::vector<uint8_t>> reply = CallRaw(Request::kType, EncodePayload(request), timeout);
    if (!reply.ok())
      return reply.error();
    std::optional<typename Request::Reply> decoded =
        DecodePayload<typename Request::Reply>(reply.value());
    if (!decoded)
      return BreakWith("malformed reply");
    return std::move(*decoded);
  }

  // Sends a notification (no reply).
  template <typename Note>
  Status Notify(const Note& note) {
    static_assert(std::is_void_v<typename Note::Reply>, "requests go through Call");
    return SendFrame(Note::kType, 0, EncodePayload(note));
  }

  // Reads what the server has sent without waiting; events are kept. Error once broken.
  Status ReadAvailable();
  // Waits up to timeout_ms (-1: no limit) for data from the server, then reads it.
  Status WaitReadable(int timeout_ms);

  bool HasEvents() const { return !events_.empty(); }
  std::optional<Frame> PopEvent();
  // Puts an event back in front (a dispatcher that cannot take it yet).
  void PushFrontEvent(Frame frame) { events_.push_front(std::move(frame)); }

  // Frames read from the server so far (idle reports carry it).
  uint64_t frames_received() const { return frames_received_; }
  // Frames sent to the server so far (requests and notifications).
  uint64_t frames_sent() const { return frames_sent_; }

 private:
  Connection() = default;
  Result<std::vector<uint8_t>> CallRaw(uint16_t type, std::vector<uint8_t> payload,
                                       std::chrono::milliseconds timeout);
  Status SendFrame(uint16_t type, uint32_t request_id, const std::vector<uint8_t>& payload);
  // Reads once (a recv that may block up to timeout_ms); false when the connection broke.
  Status ReadOnce(int timeout_ms);
  RtError BreakWith(std::string_view why);

  int fd_ = -1;
  uint32_t client_id_ = 0;
  uint32_t server_pid_ = 0;
  uint32_t next_request_id_ = 1;
  uint64_t frames_received_ = 0;
  uint64_t frames_sent_ = 0;
  FrameReader reader_;
  std::deque<Frame> events_;
  std::optional<Frame> pending_reply_;
};

// Counts the forks this process came out of (pthread_atfork; a fork that skips the handlers,
// such as a raw clone, is not counted). A connection or state made in one generation is not the
// next one's: a cheap test where getpid would cost a system call per request.
uint64_t ForkGeneration();

// The process's connection, opened on first use (and anew in a forked child). Error when there is
// no desktop. A broken connection stays broken (its windows are gone on the server) until
// CloseProcessConnection.
Result<Connection*> ProcessConnection();
// The process's connection only if it is already open and usable (no connecting).
Connection* OpenProcessConnection();
// Whether this process had its connection and the desktop has gone away since: nothing more can
// arrive from it.
bool ProcessConnectionLost();
// Closes the process's connection (its windows and hooks go with it on the server).
void CloseProcessConnection();

}  // namespace nb::desktop
