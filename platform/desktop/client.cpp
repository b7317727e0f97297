// The client end of the desktop connection: connect and hello, requests with bounded waits for
// their replies, buffered events, and the process-wide connection.
#include "platform/desktop/client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/desktop/private_socket.h"
#include "platform/world/world.h"

namespace nb::desktop {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps to 0 through 1000000 ms so the result fits the int that poll() takes. A longer wait is
// done in rounds by CallRaw's loop. Fractions are cut off, so 0.4 ms left gives 0.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0)
    return 0;
  return left.count() > 1000000 ? 1000000 : static_cast<int>(left.count());
}

// The kernel's short name for the process, at most 15 characters; empty when the file cannot be
// read.
std::string ProgramName() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

RtError DesktopError(int code, std::string_view what) {
  return RtError{code, "desktop: " + std::string(what)};
}

Result<std::string> SocketPath() {
  const char* named = std::getenv("NB_DESKTOP");
  // NB_DESKTOP wins and is used as it stands; set but empty counts as not set. Otherwise a world
  // root of /srv/w gives /srv/w/desktop/socket.
  if (named != nullptr && named[0] != '\0')
    return std::string(named);
  Result<std::string> root = world::WorldRoot();
  if (!root.ok())
    return DesktopError(kErrNotConnected, "neither NB_DESKTOP nor NB_WORLD is set");
  return root.value() + "/desktop/socket";
}

Result<std::unique_ptr<Connection>> Connection::Open(const std::string& socket_path,
                                                     std::string_view program) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Using >= leaves room for the terminating zero: with the 108-byte sun_path of Linux, the
  // longest accepted path is 107 bytes.
  if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path)
    return DesktopError(kErrNotConnected, "socket path too long or empty: " + socket_path);
  std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
  // Only a desktop of our own user is trusted: it names hook modules that we load and call.
  if (Status folder = CheckPrivateFolder(SocketFolderOf(socket_path)); !folder.ok())
    return DesktopError(kErrNotConnected,
                        "not connecting to " + socket_path + ": " + folder.error().description);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return DesktopError(kErrNotConnected, std::string("socket: ") + std::strerror(errno));
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Saved first, since close() may overwrite errno before the message is built.
    const int err = errno;
    close(fd);
    return DesktopError(kErrNotConnected,
                        "cannot connect to " + socket_path + ": " + std::strerror(err));
  }
  // The folder check looked at the path; this one looks at the process that actually accepted the
  // connection.
  if (Status peer = CheckPeerUid(fd, geteuid()); !peer.ok()) {
    close(fd);
    return DesktopError(kErrNotConnected, "not talking to the server at " + socket_path + ": " +
                                              peer.error().description);
  }
  // A server that stops reading must not block us for ever.
  timeval send_limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);

  std::unique_ptr<Connection> connection(new Connection());
  // From here the Connection owns the descriptor, so the early returns below close it through the
  // destructor.
  connection->fd_ = fd;
  HelloRequest hello;
  hello.program = program.empty() ? ProgramName() : std::string(program);
  // The hello is an ordinary call, and the ids are filled in only once the protocol version has
  // matched.
  Result<HelloReply> reply = connection->Call(hello);
  if (!reply.ok())
    return reply.error();
  if (reply->version != kVersion)
    return DesktopError(kErrNotConnected, "server speaks another protocol version");
  connection->client_id_ = reply->client_id;
  connection->server_pid_ = reply->server_pid;
  return connection;
}

Connection::~Connection() {
  if (fd_ >= 0)
    close(fd_);
}

// Closes the descriptor and returns the error for the caller to pass on. With fd_ at -1, later
// sends and reads fail with "not connected" instead of touching a descriptor number that may since
// have been reused.
RtError Connection::BreakWith(std::string_view why) {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  return DesktopError(kErrNotConnected, std::string("connection lost: ") + std::string(why));
}

Status Connection::SendFrame(uint16_t type, uint32_t request_id,
                             const std::vector<uint8_t>& payload) {
  if (fd_ < 0)
    return DesktopError(kErrNotConnected, "not connected");
  const std::vector<uint8_t> bytes = EncodeFrame(type, request_id, payload);
  // Nothing has been sent at this point, so the connection stays usable.
  if (bytes.empty())
    return DesktopError(errors::kErrorInvalidParameter, "message too large");
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send() may take only part of the frame, hence the loop. MSG_NOSIGNAL turns a vanished server
    // into an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    // This includes running into the send limit set in Open. Part of the frame may already be out,
    // and the server could not find the next frame's start, so the connection is given up.
    if (n <= 0)
      return BreakWith(std::strerror(errno));
    sent += static_cast<std::size_t>(n);
  }
  ++frames_sent_;
  return Ok();
}

// Does at most one wait and one recv, then sorts the complete frames into the pending reply or the
// event queue. A timeout of 0 skips the wait and a negative one waits without limit. Ok does not
// mean that anything arrived, so callers must check and loop.
Status Connection::ReadOnce(int timeout_ms) {
  if (fd_ < 0)
    return DesktopError(kErrNotConnected, "not connected");
  if (timeout_ms != 0) {
    pollfd wait_for{fd_, POLLIN, 0};
    const int ready = poll(&wait_for, 1, timeout_ms);
    if (ready < 0 && errno != EINTR)
      return BreakWith(std::strerror(errno));
    // An interrupted poll() also ends here, as ready is then -1; the caller works out the
    // remaining time again.
    if (ready <= 0)
      return Ok();
  }
  uint8_t buffer[16384];
  // MSG_DONTWAIT is needed because with a timeout of 0 nothing has polled, and a plain recv()
  // would block.
  const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    return Ok();
  if (n <= 0)
    return BreakWith(n == 0 ? "closed by the server" : std::strerror(errno));
  reader_.Append(buffer, static_cast<std::size_t>(n));
  // One recv may bring several frames or only part of one; the reader keeps an incomplete rest for
  // the next read.
  for (;;) {
    Frame frame;
    const FrameReader::State state = reader_.Next(&frame);
    if (state == FrameReader::State::kNeedMore)
      break;
    if (state == FrameReader::State::kMalformed)
      return BreakWith("malformed frame from the server");
    ++frames_received_;
    // The latest call's id is next_request_id_ - 1. If call 7 timed out and call 8 is waiting, the
    // counter is 9, so a reply numbered 7 does not match.
    if ((frame.type & kReplyFlag) != 0) {
      // Only the reply being waited for is kept; a late one for an abandoned call is dropped.
      if (frame.request_id == next_request_id_ - 1)
        pending_reply_ = std::move(frame);
    } else {
      events_.push_back(std::move(frame));
    }
  }
  return Ok();
}

Status Connection::ReadAvailable() {
  return ReadOnce(0);
}

Status Connection::WaitReadable(int timeout_ms) {
  return ReadOnce(timeout_ms < 0 ? -1 : timeout_ms);
}

std::optional<Frame> Connection::PopEvent() {
  if (events_.empty())
    return std::nullopt;
  Frame frame = std::move(events_.front());
  events_.pop_front();
  return frame;
}

Result<std::vector<uint8_t>> Connection::CallRaw(uint16_t type, std::vector<uint8_t> payload,
                                                 std::chrono::milliseconds timeout) {
  // When the counter has wrapped to 0 that number is skipped, so no call carries the id 0.
  if (next_request_id_ == 0)
    ++next_request_id_;
  const uint32_t id = next_request_id_++;
  // A reply to the previous call may have come in after its time-out, while its id was still the
  // latest; it must not be taken for this one's.
  pending_reply_.reset();
  Status sent = SendFrame(type, id, payload);
  if (!sent.ok())
    return sent.error();
  const Clock::time_point deadline = Clock::now() + timeout;
  // Events that arrive during the wait are queued for PopEvent, not handled here. A time-out
  // leaves the connection open.
  while (!pending_reply_) {
    const int wait_ms = RemainingMs(deadline);
    if (wait_ms == 0 && Clock::now() >= deadline)
      return DesktopError(kErrTimeout, "no reply in time");
    // Less than a millisecond left rounds to 0, which would make ReadOnce skip its wait and this
    // loop spin; 1 makes it sleep.
    Status read = ReadOnce(wait_ms == 0 ? 1 : wait_ms);
    if (!read.ok())
      return read.error();
  }
  Frame reply = std::move(*pending_reply_);
  pending_reply_.reset();
  if (reply.type != (type | kReplyFlag))
    return BreakWith("reply of the wrong type");
  Reader reader(reply.payload);
  uint32_t status = 0;
  reader.Get(status);
  if (!reader.ok())
    return BreakWith("reply without status");
  // A refusal concerns this request only: its status becomes the error code and the connection
  // stays open.
  if (status != kOk)
    return DesktopError(static_cast<int>(status), "request refused");
  // Skips the 4-byte status, whose presence reader.ok() has just established: a 12-byte payload
  // leaves 8 bytes of fields.
  std::vector<uint8_t> fields(reply.payload.begin() + 4, reply.payload.end());
  return fields;
}

namespace {

struct ProcessSlot {
  std::unique_ptr<Connection> connection;
  uint64_t fork_generation = 0;
};

std::atomic<uint64_t> fork_generation{0};

// Runs in the child after each fork(). Relaxed order is enough, as no other data is published
// through the counter.
void CountFork() {
  fork_generation.fetch_add(1, std::memory_order_relaxed);
}

// Registered once, when the library is loaded.
[[maybe_unused]] const bool kForksCounted = pthread_atfork(nullptr, nullptr, CountFork) == 0;

// A function-local static is built on first use, so the slot also works when called from another
// file's static initialiser.
ProcessSlot& Slot() {
  static ProcessSlot slot;
  return slot;
}

// A connection opened at generation 0 is stamped 0; in a forked child the counter is 1, so the two
// differ and the slot counts as inherited.
bool Inherited(const ProcessSlot& slot) {
  return slot.fork_generation != ForkGeneration();
}

}  // namespace

uint64_t ForkGeneration() {
  return fork_generation.load(std::memory_order_relaxed);
}

Result<Connection*> ProcessConnection() {
  ProcessSlot& slot = Slot();
  if (slot.connection && Inherited(slot)) {
    // A forked child: the parent's connection is not ours to use.
    slot.connection.reset();
  }
  if (slot.connection) {
    // A lost connection is reported, not silently replaced, because ids from the old one mean
    // nothing on a new one. CloseProcessConnection empties the slot and so allows a fresh start.
    if (slot.connection->broken())
      return DesktopError(kErrNotConnected, "the desktop connection was lost");
    return slot.connection.get();
  }
  Result<std::string> path = SocketPath();
  if (!path.ok())
    return path.error();
  Result<std::unique_ptr<Connection>> opened = Connection::Open(path.value(), "");
  if (!opened.ok())
    return opened.error();
  slot.connection = std::move(opened.value());
  slot.fork_generation = ForkGeneration();
  return slot.connection.get();
}

// Never opens a connection, which suits cleanup; null covers none, inherited and lost alike.
Connection* OpenProcessConnection() {
  ProcessSlot& slot = Slot();
  if (!slot.connection || Inherited(slot) || slot.connection->broken())
    return nullptr;
  return slot.connection.get();
}

// Tells a connection that broke from one that was never opened or was closed on purpose: those
// leave the slot empty.
bool ProcessConnectionLost() {
  ProcessSlot& slot = Slot();
  return slot.connection && !Inherited(slot) && slot.connection->broken();
}

// Destroys the Connection, so pointers handed out by ProcessConnection are invalid afterwards.
void CloseProcessConnection() {
  ProcessSlot& slot = Slot();
  if (slot.connection && Inherited(slot)) {
    // Closing the inherited descriptor in a child does not end the parent's connection.
    slot.connection.reset();
    return;
  }
  slot.connection.reset();
}

}  // namespace nb::desktop
