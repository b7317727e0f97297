// A TCP peer on 127.0.0.1 for socket and HTTP tests: listens on a free port and runs one script
// per accepted connection, in order, on its own thread. Every wait of a script is bounded, so a
// peer never outlives its test by more than its bounds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nb::testing {

// One accepted connection as a script sees it.
class PeerConnection {
 public:
  explicit PeerConnection(int fd) : fd_(fd) {}
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;
  ~PeerConnection();

  // Reads an HTTP request: the header block and as many body bytes as its Content-length (any
  // case) announces, or until the client half-closes. Bounded by timeout.
  std::string ReadRequest(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads until the client closes its sending side (or timeout).
  std::string ReadToEnd(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads at least count bytes (fewer when the client closes or timeout passes).
  std::string ReadAtLeast(size_t count, std::chrono::milliseconds timeout);
  // Sends all of data; false when the client has gone.
  bool Send(std::string_view data);
  // Closes normally (FIN).
  void Close();
  // Closes with a reset (RST): linger on, time 0.
  void Reset();
  int fd() const { return fd_; }

 private:
  int fd_;
};

class TcpPeer {
 public:
  using Script = std::function<void(PeerConnection&)>;

  explicit TcpPeer(std::vector<Script> scripts);
  ~TcpPeer();
  TcpPeer(const TcpPeer&) = delete;
  TcpPeer& operator=(const TcpPeer&) = delete;

  uint16_t port() const { return port_; }
  int accepted() const { return accepted_.load(); }
  // What each connection's script read (appended by the scripts through Record).
  std::vector<std::string> received() const;
  void Record(std::string data);

 private:
  void Run();

  std::vector<Script> scripts_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
  std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then closed).
uint16_t UnusedPort();

}  // namespace nb::testing
