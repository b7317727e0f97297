// The scripted TCP peer of the socket and HTTP tests.
#include "tests/platform/winsock/tcp_peer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/ansi.h"

namespace nb::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until fd is readable or the deadline passes.
bool WaitReadable(int fd, Clock::time_point deadline) {
  // Each turn works out the time left again, so a poll cut short by a signal resumes with the rest
  // and not with the full time.
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast drops fractions, so less than one millisecond left counts as expired. This also
    // keeps a negative value from poll, which would wait without limit.
    if (left.count() <= 0)
      return false;
    pollfd entry{fd, POLLIN, 0};
    int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    return ready > 0;
  }
}

// Appends what arrives before the deadline; false when the peer closed or the time is up.
bool ReadSome(int fd, std::string* into, Clock::time_point deadline) {
  if (!WaitReadable(fd, deadline))
    return false;
  char buffer[65536];
  ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  // Zero is the peer's orderly close and a negative value an error; both end the read, and the
  // caller keeps what it had.
  if (n <= 0)
    return false;
  into->append(buffer, static_cast<size_t>(n));
  return true;
}

// The Content-length value of a header block (any case), 0 when none.
size_t AnnouncedLength(std::string_view header) {
  // The leading newline ties the match to the start of a header line, so "X-Content-Length:" is
  // not taken for it.
  size_t at = FindNoCase(header, "\ncontent-length:");
  if (at == std::string_view::npos)
    return 0;
  // The needle is 16 characters long, so the value starts at at + 16. strtoul skips the blank,
  // stops at the line's end and needs the terminated copy.
  return static_cast<size_t>(
      std::strtoul(std::string(header.substr(at + 16)).c_str(), nullptr, 10));
}

}  // namespace

PeerConnection::~PeerConnection() {
  Close();
}

std::string PeerConnection::ReadRequest(std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  std::string data;
  size_t header_end = std::string::npos;
  // Searches the whole of data again after each read, so a blank line split over two reads is
  // found.
  while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
    if (!ReadSome(fd_, &data, deadline))
      return data;
  }
  // With header_end 40 and an announced length of 5, wanted is 40 + 4 + 5 = 49 bytes.
  size_t wanted = header_end + 4 + AnnouncedLength(std::string_view(data).substr(0, header_end));
  while (data.size() < wanted) {
    if (!ReadSome(fd_, &data, deadline))
      break;
  }
  return data;
}

std::string PeerConnection::ReadToEnd(std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  std::string data;
  while (ReadSome(fd_, &data, deadline)) {
  }
  return data;
}

std::string PeerConnection::ReadAtLeast(size_t count, std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  std::string data;
  // The size is tested first, so enough data ends the loop without another wait. One read may
  // bring more than count.
  while (data.size() < count && ReadSome(fd_, &data, deadline)) {
  }
  return data;
}

bool PeerConnection::Send(std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a vanished client into a false result; a SIGPIPE would end the test
    // process.
    ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void PeerConnection::Close() {
  if (fd_ >= 0)
    close(fd_);
  // Makes a second Close harmless, as when the destructor follows a script's own Close or Reset.
  fd_ = -1;
}

void PeerConnection::Reset() {
  if (fd_ < 0)
    return;
  // Must be set before the close, which then drops unsent data and sends a reset.
  linger option{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &option, sizeof option);
  Close();
}

TcpPeer::TcpPeer(std::vector<Script> scripts) : scripts_(std::move(scripts)) {
  // The port stays 0 for bind, so the system picks a free one and getsockname reads it back.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    std::abort();
  port_ = ntohs(address.sin_port);
  // Started last, because Run uses listener_.
  thread_ = std::thread([this] { Run(); });
}

TcpPeer::~TcpPeer() {
  stopping_ = true;
  // Run looks at stopping_ only while waiting for a connection. A script already running is waited
  // for, so a script that waits on a test's flag needs that flag set first.
  thread_.join();
  close(listener_);
}

// Scripts are matched to connections by order alone. If one gets no connection within 30 seconds,
// the later ones are not run.
void TcpPeer::Run() {
  for (Script& script : scripts_) {
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    bool ready = false;
    while (!stopping_ && Clock::now() < deadline) {
      pollfd entry{listener_, POLLIN, 0};
      // Waits in slices of 50 ms so that stopping_ is noticed soon.
      if (poll(&entry, 1, 50) > 0) {
        ready = true;
        break;
      }
    }
    if (!ready)
      return;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      return;
    ++accepted_;
    // Lives for one turn of the loop, so the socket closes when the script returns and the client
    // then sees the end of the stream.
    PeerConnection connection(fd);
    script(connection);
  }
}

// Returns a copy made under the lock, since scripts call Record on the peer's thread.
std::vector<std::string> TcpPeer::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void TcpPeer::Record(std::string data) {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.push_back(std::move(data));
}

uint16_t UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Bound but never put into listening, so a connection to this port is refused.
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace nb::testing
