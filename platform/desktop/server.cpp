// desktopd's core loop: accepting same-user peers, splitting and checking frames, dispatching them
// to the modules, buffered non-blocking output, timers, signals, and dropping clients.
#include "platform/desktop/server.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/rt_error.h"

namespace nb::desktop::server {
namespace {

// A client that lets this much output pile up is not reading: it is dropped.
constexpr std::size_t kMaxPendingOutput = 8 * 1024 * 1024;
// Tags travel in epoll's 64-bit user data and tell Run what woke it. Values below 16 are for the
// server's own descriptors; a client's tag is its id plus 16, so client 3 has tag 19. The sum is
// made in 64 bits, so even the largest 32-bit id cannot wrap into the low tags.
constexpr uint64_t kListenTag = 0;
constexpr uint64_t kSignalTag = 1;
constexpr uint64_t kLifelineTag = 2;
constexpr uint64_t kFirstClientTag = 16;

}  // namespace

Server::Server(ListenSocket listen, ServerSystemCalls calls)
    : listen_(std::move(listen)), calls_(std::move(calls)) {
  if (!calls_.signalfd)
    calls_.signalfd = ::signalfd;
}

// Clients are closed here without OnClientGone, so modules get no goodbye when the server itself
// ends. Descriptors that SetUp never opened are negative and skipped.
Server::~Server() {
  for (auto& [id, client] : clients_)
    close(client->fd);
  if (epoll_fd_ >= 0)
    close(epoll_fd_);
  if (signal_fd_ >= 0)
    close(signal_fd_);
  if (listen_.fd >= 0) {
    close(listen_.fd);
    // The socket file goes while the lock is still held. With the lock released first, a new
    // server could bind the same path and then have its own socket file removed here.
    unlink(listen_.path.c_str());
  }
  if (listen_.lock_fd >= 0)
    close(listen_.lock_fd);
}

void Server::Log(std::string_view line) {
  // A string_view need not end in a zero byte, so the length is passed as the precision.
  std::fprintf(stderr, "desktopd: %.*s\n", static_cast<int>(line.size()), line.data());
}

// Registration is level-triggered: a descriptor with input left unread wakes the loop again.
// ReadFrom relies on this to take one buffer at a time.
bool Server::Watch(int fd, uint64_t tag) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = tag;
  return calls_.epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) == 0;
}

// Prepares everything Run waits on. It returns at the first failure and leaves what is already
// open to the destructor; Run undoes the signal mask.
Status Server::SetUp() {
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_fd_ < 0)
    return RtError{kErrDeviceIo,
                   std::string("cannot create the event loop (epoll): ") + std::strerror(errno)};
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGHUP);
  // The stop signals are read from a descriptor, so they must not reach their handlers.
  if (pthread_sigmask(SIG_BLOCK, &signals_, &previous_mask_) != 0)
    return RtError{kErrDeviceIo, "cannot block the stop signals"};
  signals_blocked_ = true;
  // A write to a closed pipe or socket, standard error included, then fails with EPIPE instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);
  signal_fd_ = calls_.signalfd(-1, &signals_, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd_ < 0) {
    // errno is saved first because building the message may allocate and change it.
    const int error = errno;
    return RtError{kErrDeviceIo, std::string("cannot watch the stop signals (signalfd): ") +
                                     std::strerror(error)};
  }
  if (!Watch(listen_.fd, kListenTag))
    return RtError{kErrDeviceIo,
                   std::string("cannot watch the listening socket: ") + std::strerror(errno)};
  if (!Watch(signal_fd_, kSignalTag))
    return RtError{kErrDeviceIo,
                   std::string("cannot watch the stop signals: ") + std::strerror(errno)};
  // A negative lifeline descriptor means there is none. epoll refuses regular files, which is why
  // a failure here is reported as a wrong kind of standard input.
  if (lifeline_fd_ >= 0 && !Watch(lifeline_fd_, kLifelineTag))
    return RtError{kErrInvalidCall, "the lifeline (standard input) must be a pipe or a socket"};
  return Ok();
}

// Serves until a stop signal or the end of the lifeline, which both return Ok, or until a failure
// of the loop itself. Everything runs on the calling thread, so a slow module handler delays every
// client and timer.
Status Server::Run() {
  Status set_up = SetUp();
  if (!set_up.ok()) {
    // Blocked with nothing to read them, the stop signals would stop nothing.
    if (signals_blocked_)
      pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    signals_blocked_ = false;
    return set_up;
  }
  Log("serving " + listen_.path);
  for (;;) {
    epoll_event events[64];
    const int count =
        epoll_wait(epoll_fd_, events, 64, timers_.MillisecondsUntilNext(Clock::now(), 60000));
    // An interrupted wait leaves count at -1: the event loop below is skipped, but due timers
    // still run.
    if (count < 0 && errno != EINTR)
      return RtError{kErrDeviceIo, std::string("epoll_wait: ") + std::strerror(errno)};
    for (int i = 0; i < count; ++i) {
      const uint64_t tag = events[i].data.u64;
      if (tag == kListenTag) {
        Accept();
      } else if (tag == kSignalTag) {
        Log("stopping on a signal");
        return Ok();
      } else if (tag == kLifelineTag) {
        // What arrives on the lifeline has no meaning; it is read only so that it does not wake
        // the loop again. End of file (0) is the signal that the other end has closed.
        char ignored[256];
        const ssize_t n = read(lifeline_fd_, ignored, sizeof ignored);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
          Log("stopping: the process that started the desktop is gone");
          return Ok();
        }
      } else {
        // An earlier event of the same batch may have removed this client. Lookup by id rather
        // than by descriptor keeps a leftover event from reaching a newer connection that was
        // given the same descriptor number.
        auto found = clients_.find(static_cast<uint32_t>(tag - kFirstClientTag));
        if (found == clients_.end())
          continue;
        ClientConn& client = *found->second;
        if ((events[i].events & EPOLLOUT) != 0)
          Flush(client);
        // Hang-up and error also go to ReadFrom, where recv delivers any remaining data or reports
        // the end. The Flush above may just have dropped the client, hence the check.
        if ((events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0 && !client.dropping)
          ReadFrom(client);
      }
      // By now no handler further up the stack holds a reference to a client, so dropped ones can
      // be destroyed. Timers can drop clients as well, so the same is done after RunDue.
      FinishDrops();
    }
    timers_.RunDue(Clock::now());
    FinishDrops();
    if (!fatal_.empty())
      return RtError{kErrDeviceIo, fatal_};
  }
}

// Takes every waiting connection until accept4 fails, normally with EAGAIN. This needs the
// listening socket to be non-blocking, or the last call would stall the whole loop.
void Server::Accept() {
  for (;;) {
    const int fd = accept4(listen_.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        PauseListening();
      return;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
      Log("refused a connection from uid " + std::to_string(peer.uid) + " (pid " +
          std::to_string(peer.pid) + "): not the desktop's user");
      close(fd);
      continue;
    }
    auto client = std::make_unique<ClientConn>();
    client->id = next_client_id_++;
    // Ids start again at 1 after 4294967295, so 0 is not handed out after a wrap.
    if (next_client_id_ == 0)
      next_client_id_ = 1;
    client->fd = fd;
    client->pid = peer.pid;
    if (!Watch(fd, kFirstClientTag + client->id)) {
      // Never polled, its calls would hang until their time-out: better refused now.
      Log("refused a connection from pid " + std::to_string(peer.pid) +
          ": cannot watch it (epoll: " + std::strerror(errno) + ")");
      close(fd);
      continue;
    }
    clients_[client->id] = std::move(client);
  }
}

void Server::PauseListening() {
  // Out of descriptors: the waiting connection would wake the loop again at once, for ever.
  // Stop watching the socket for a moment; those waiting are accepted when some have gone.
  Log("out of file descriptors: not accepting connections for a moment");
  calls_.epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, listen_.fd, nullptr);
  // The timer's action has no caller to return an error to, so it leaves the text in fatal_, which
  // Run checks right after the timers and ends on.
  AddTimer(Clock::now() + std::chrono::milliseconds(200), [this] {
    if (!Watch(listen_.fd, kListenTag))
      fatal_ = std::string("cannot watch the listening socket again: ") + std::strerror(errno);
  });
}

// Reads at most 64 KiB per wake-up, so one busy client cannot keep the others waiting, then
// handles every complete frame gathered. A partial frame stays in the reader for the next call.
void Server::ReadFrom(ClientConn& client) {
  uint8_t buffer[65536];
  const ssize_t n = recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    return;
  if (n <= 0) {
    if (client.reader.HasPartial())
      Drop(client, "disconnected in the middle of a message");
    else
      Drop(client, "");  // an ordinary goodbye: nothing to log
    return;
  }
  client.reader.Append(buffer, static_cast<std::size_t>(n));
  for (;;) {
    // Handling the previous frame may have dropped the client; frames behind it are then ignored.
    // The reference remains valid because Drop only marks.
    if (client.dropping)
      return;
    Frame frame;
    const FrameReader::State state = client.reader.Next(&frame);
    if (state == FrameReader::State::kNeedMore)
      return;
    if (state == FrameReader::State::kMalformed) {
      Drop(client, "frame of impossible length");
      return;
    }
    HandleFrame(client, frame);
  }
}

// Enforces the order of a connection: hello first and once, then requests and notifications only.
// Any breach drops the client. The remaining types go to the first module that owns them, so two
// modules should not claim the same type.
void Server::HandleFrame(ClientConn& client, const Frame& frame) {
  if (!client.ready) {
    if (frame.type != kHello) {
      Drop(client, "first message is not hello");
      return;
    }
    HandleHello(client, frame);
    return;
  }
  if ((frame.type & kReplyFlag) != 0 || IsEventType(frame.type)) {
    Drop(client, "sent a reply or event type " + std::to_string(frame.type));
    return;
  }
  if (frame.type == kHello) {
    Drop(client, "said hello twice");
    return;
  }
  if (frame.type == kListClients) {
    HandleListClients(client, frame);
    return;
  }
  for (auto& module : modules_) {
    if (module->Owns(frame.type)) {
      module->OnMessage(client, frame);
      return;
    }
  }
  Drop(client, "unknown message type " + std::to_string(frame.type));
}

void Server::HandleHello(ClientConn& client, const Frame& frame) {
  std::optional<HelloRequest> hello = Decode<HelloRequest>(client, frame);
  if (!hello)
    return;
  if (hello->version != kVersion) {
    // The refusal must be queued before Drop, since QueueBytes discards output for a dropping
    // client. QueueBytes also tries to send at once, which gives the reply its chance before
    // FinishDrops closes the connection.
    ReplyError(client, frame, kUnsupported);
    Drop(client, "protocol version " + std::to_string(hello->version) + " is not " +
                     std::to_string(kVersion));
    return;
  }
  client.program = hello->program.substr(0, 64);
  // Ready is set before the modules are told, so FindClient and Clients already agree that the
  // client exists. The hello reply comes last so that events sent from OnClientReady, such as the
  // installed hooks, arrive ahead of it.
  client.ready = true;
  for (auto& module : modules_)
    module->OnClientReady(client);
  ReplyOk(client, frame,
          HelloReply{kVersion, static_cast<uint32_t>(getpid()), static_cast<uint32_t>(client.id)});
}

void Server::HandleListClients(ClientConn& client, const Frame& frame) {
  if (!Decode<ListClientsRequest>(client, frame))
    return;
  ClientListReply reply;
  for (ClientConn* other : Clients())
    reply.clients.push_back(
        ClientInfo{other->id, static_cast<uint32_t>(other->pid), other->program, other->idle});
  ReplyOk(client, frame, reply);
}

// Also finds clients that have not said hello yet, unlike Clients. The pointer is good only until
// FinishDrops removes the client, so keep the id, not the pointer, across events.
ClientConn* Server::FindClient(uint32_t client_id) {
  auto found = clients_.find(client_id);
  if (found == clients_.end() || found->second->dropping)
    return nullptr;
  return found->second.get();
}

std::vector<ClientConn*> Server::Clients() {
  std::vector<ClientConn*> list;
  for (auto& [id, client] : clients_) {
    if (client->ready && !client->dropping)
      list.push_back(client.get());
  }
  std::sort(list.begin(), list.end(),
            [](const ClientConn* a, const ClientConn* b) { return a->id < b->id; });
  return list;
}

// A request of type 0x0104 is answered with type 0x8104 and the same id. Fields are added only for
// kOk; with any other status they are left out and the payload is the four status bytes.
void Server::SendReply(ClientConn& client, uint16_t request_type, uint32_t request_id,
                       uint32_t status, const std::vector<uint8_t>& fields) {
  Writer writer;
  writer.Put(status);
  std::vector<uint8_t>& payload = writer.bytes();
  if (status == kOk)
    payload.insert(payload.end(), fields.begin(), fields.end());
  std::vector<uint8_t> bytes =
      EncodeFrame(static_cast<uint16_t>(request_type | kReplyFlag), request_id, payload);
  if (bytes.empty()) {
    // Too large to send: the client gets an error instead of a cut reply.
    Writer refusal;
    refusal.Put(static_cast<uint32_t>(kInvalidParameter));
    bytes =
        EncodeFrame(static_cast<uint16_t>(request_type | kReplyFlag), request_id, refusal.bytes());
  }
  QueueBytes(client, bytes);
}

void Server::SendEvent(ClientConn& client, uint16_t type, const std::vector<uint8_t>& payload) {
  const std::vector<uint8_t> bytes = EncodeFrame(type, 0, payload);
  if (bytes.empty()) {
    Log("event of type " + std::to_string(type) + " too large; not sent");
    return;
  }
  // Whoever is sent something has something to do.
  client.idle = false;
  QueueBytes(client, bytes);
}

void Server::QueueBytes(ClientConn& client, const std::vector<uint8_t>& bytes) {
  if (client.dropping)
    return;
  // Each frame is counted, replies and events alike, so that the count can be compared with
  // frames_received in an idle report.
  ++client.frames_sent;
  client.output.insert(client.output.end(), bytes.begin(), bytes.end());
  // Bytes already sent stay at the front of the buffer until it empties, so they are subtracted.
  // Exactly 8 MiB pending is still allowed.
  if (client.output.size() - client.output_sent > kMaxPendingOutput) {
    Drop(client, "does not read what it is sent");
    return;
  }
  Flush(client);
}

// Sends until the buffer is empty or the socket is full. In the second case it asks for EPOLLOUT,
// and Run calls it again when there is room; output_sent remembers where to go on.
void Server::Flush(ClientConn& client) {
  while (client.output_sent < client.output.size()) {
    const ssize_t n = send(client.fd, client.output.data() + client.output_sent,
                           client.output.size() - client.output_sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WatchOutput(client, true);
      return;
    }
    if (n <= 0) {
      // Gone. Input it left unread means it went in the middle of a message.
      Drop(client, client.reader.HasPartial() ? "disconnected in the middle of a message" : "");
      return;
    }
    client.output_sent += static_cast<std::size_t>(n);
  }
  client.output.clear();
  client.output_sent = 0;
  // A socket with room is always writable, so a watch left on would wake the loop without end.
  WatchOutput(client, false);
}

void Server::WatchOutput(ClientConn& client, bool want) {
  // Only a change is told to epoll: most replies go out at once and need no watch.
  if (client.output_watched == want || client.dropping)
    return;
  epoll_event event{};
  // EPOLL_CTL_MOD replaces the whole registration, so input and the tag must be given again.
  event.events = EPOLLIN | (want ? EPOLLOUT : 0u);
  event.data.u64 = kFirstClientTag + client.id;
  if (calls_.epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, client.fd, &event) != 0) {
    // Without the watch the rest of the output might never be sent.
    Drop(client, std::string("cannot watch its connection (epoll: ") + std::strerror(errno) + ")");
    return;
  }
  client.output_watched = want;
}

// Only marks the client and queues its id, because callers such as ReadFrom and the modules still
// use the reference. The check above keeps an id from being queued twice; the first reason is the
// one logged.
void Server::Drop(ClientConn& client, std::string_view why) {
  if (client.dropping)
    return;
  client.dropping = true;
  if (!why.empty()) {
    Log("dropped client " + std::to_string(client.id) + " (pid " + std::to_string(client.pid) +
        (client.program.empty() ? "" : ", " + client.program) + "): " + std::string(why));
  }
  to_drop_.push_back(client.id);
}

void Server::FinishDrops() {
  // Runs until the list is empty, so clients dropped while modules handle OnClientGone are
  // finished in the same call.
  while (!to_drop_.empty()) {
    const uint32_t id = to_drop_.back();
    to_drop_.pop_back();
    auto found = clients_.find(id);
    if (found == clients_.end())
      continue;
    // The client leaves the map before the modules hear of it, so lookups no longer find it, while
    // this pointer keeps the object alive for them. Its descriptor is already closed by then and
    // must not be used.
    std::unique_ptr<ClientConn> client = std::move(found->second);
    clients_.erase(found);
    calls_.epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, client->fd, nullptr);
    close(client->fd);
    // Modules were never told of a client that did not complete hello, so they are not told that
    // it went.
    if (client->ready) {
      for (auto& module : modules_)
        module->OnClientGone(*client);
    }
  }
}

ServerContext::TimerId Server::AddTimer(Clock::time_point when, std::function<void()> action) {
  return timers_.Add(when, std::move(action));
}

void Server::CancelTimer(TimerId id) {
  timers_.Cancel(id);
}

}  // namespace nb::desktop::server
