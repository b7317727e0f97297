// What desktopd's subject modules (windows, keys, hooks, clipboard, idle; DDE next) see of the
// server: the clients, replies and events, dropping a misbehaving client, and timers.
//
// A module owns one or more message ranges (protocol.h) and keeps its own per-client state,
// keyed by client id, which it clears in OnClientGone. To add a subject: a range in protocol.h,
// a ServerModule subclass, and one Server::AddModule line where desktopd is assembled
// (platform/desktopd/desktopd_main.cpp).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/desktop/protocol.h"
#include "platform/desktop/wire.h"

namespace nb::desktop::server {

using Clock = std::chrono::steady_clock;

struct ClientConn {
  uint32_t id = 0;
  int fd = -1;
  pid_t pid = 0;
  std::string program;
  bool ready = false;     // said hello
  bool dropping = false;  // being disconnected: nothing more is sent to it
  bool idle = false;      // waits for input with nothing queued (idle tracking)
  uint64_t frames_sent = 0;
  FrameReader reader;
  std::vector<uint8_t> output;  // bytes not yet written (the socket was full)
  std::size_t output_sent = 0;
  bool output_watched = false;  // epoll also waits for room to write
};

class ServerContext {
 public:
  virtual ~ServerContext() = default;

  virtual ClientConn* FindClient(uint32_t client_id) = 0;
  virtual std::vector<ClientConn*> Clients() = 0;  // ready and not dropping

  // A reply to request_id of a request of type request_type.
  virtual void SendReply(ClientConn& client, uint16_t request_type, uint32_t request_id,
                         uint32_t status, const std::vector<uint8_t>& fields) = 0;
  virtual void SendEvent(ClientConn& client, uint16_t type,
                         const std::vector<uint8_t>& payload) = 0;
  // Logs one line and disconnects the client once the current message is handled.
  virtual void Drop(ClientConn& client, std::string_view why) = 0;
  virtual void Log(std::string_view line) = 0;

  using TimerId = uint64_t;
  virtual TimerId AddTimer(Clock::time_point when, std::function<void()> action) = 0;
  virtual void CancelTimer(TimerId id) = 0;

  // ---- helpers over the above ----
  template <typename Reply>
  void ReplyOk(ClientConn& client, const Frame& request, const Reply& reply) {
    SendReply(client, request.type, request.request_id, kOk, EncodePayload(reply));
  }
  void ReplyError(ClientConn& client, const Frame& request, uint32_t status) {
    SendReply(client, request.type, request.request_id, status, {});
  }
  template <typename Event>
  void Send(ClientConn& client, const Event& event) {
    SendEvent(client, Event::kType, EncodePayload(event));
  }
  // The request in a frame, checked for form and for having (or, for a notification, not
  // having) a request id; a frame that fails drops the client and gives nothing.
  template <typename Request>
  std::optional<Request> Decode(ClientConn& client, const Frame& frame) {
    constexpr bool kNotification = std::is_void_v<typename Request::Reply>;
    if ((frame.request_id == 0) != kNotification) {
      Drop(client, kNotification ? "notification with a request id" : "request without an id");
      return std::nullopt;
    }
    std::optional<Request> request = DecodePayload<Request>(frame.payload);
    if (!request)
      Drop(client, "malformed message of type " + std::to_string(frame.type));
    return request;
  }
};

class ServerModule {
 public:
  virtual ~ServerModule() = default;
  // Whether messages of this type are this module's.
  virtual bool Owns(uint16_t type) const = 0;
  // A message from a ready client; the module checks it, acts and replies.
  virtual void OnMessage(ClientConn& client, const Frame& frame) = 0;
  // A client said hello; events sent now arrive before the hello reply.
  virtual void OnClientReady(ClientConn& client) {}
  // A client is gone (disconnected, died or dropped): release everything it had.
  virtual void OnClientGone(ClientConn& client) {}
};

// True when type lies in the 0x100-wide range starting at first.
inline constexpr bool InRange(uint16_t type, uint16_t first) {
  return (type & 0xFF00) == first;
}

}  // namespace nb::desktop::server
