// The host side of the socket calls: descriptors of this process, blocking with the library's
// bound, and the start-up count. The C library's own socket calls are looked up by handle,
// because this library exports entry points of the same names (socket, connect, send, ...) and
// plain symbol resolution could bind a call here to one of those.
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/winsock/host_side.h"
#include "platform/winsock/winsock.h"

namespace nb::winsock {
namespace {

constexpr int kDefaultTimeoutMs = 30000;

struct HostCalls {
  int (*socket)(int, int, int) = nullptr;
  int (*connect)(int, const sockaddr*, socklen_t) = nullptr;
  ssize_t (*send)(int, const void*, size_t, int) = nullptr;
  ssize_t (*recv)(int, void*, size_t, int) = nullptr;
  int (*shutdown)(int, int) = nullptr;

  bool complete() const { return socket && connect && send && recv && shutdown; }
};

template <typename Fn>
void LookUp(void* library, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(dlsym(library, name));
}

const HostCalls& Host() {
  static const HostCalls calls = [] {
    HostCalls found;
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (libc == nullptr)
      return found;
    LookUp(libc, "socket", &found.socket);
    LookUp(libc, "connect", &found.connect);
    LookUp(libc, "send", &found.send);
    LookUp(libc, "recv", &found.recv);
    LookUp(libc, "shutdown", &found.shutdown);
    return found;
  }();
  return calls;
}

std::atomic<int> g_startups{0};
std::atomic<int> g_timeout_ms{kDefaultTimeoutMs};
thread_local int t_last_error = 0;

// The blocking hook of this thread, called after every kHookIntervalMs of a blocking wait.
constexpr int kHookIntervalMs = 10;
thread_local BlockingHook t_hook = nullptr;
thread_local bool t_in_blocking_call = false;
thread_local bool t_cancelled = false;

int ReadTimeoutMs() {
  const char* text = std::getenv("NB_SOCKET_TIMEOUT_MS");
  if (text == nullptr || *text == '\0')
    return kDefaultTimeoutMs;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 1 || value > INT_MAX)
    return kDefaultTimeoutMs;
  return static_cast<int>(value);
}

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline() {
  return Clock::now() + std::chrono::milliseconds(g_timeout_ms.load());
}

// Runs the hook of this thread once, inside a blocking call; true when it cancelled the call.
bool RunHook() {
  t_in_blocking_call = true;
  t_cancelled = false;
  t_hook();
  t_in_blocking_call = false;
  return t_cancelled;
}

// 1 when fd has one of events before deadline, 0 when the deadline passed, -1 on error (errno;
// EINTR when the blocking hook cancelled the call).
int WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return 0;
    int wait_ms = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    if (t_hook != nullptr && wait_ms > kHookIntervalMs)
      wait_ms = kHookIntervalMs;
    pollfd entry{fd, events, 0};
    int ready = poll(&entry, 1, wait_ms);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready == 0 && t_hook != nullptr && RunHook()) {
      errno = EINTR;
      return -1;
    }
    if (ready == 0)
      continue;  // the deadline is checked above
    return ready < 0 ? -1 : 1;
  }
}

int Fail(int code) {
  t_last_error = code;
  return -1;
}

int FailErrno() {
  return Fail(ErrorFromErrno(errno));
}

// The descriptor of a socket argument for send and recv, which learn from the host call itself
// whether it is a socket (ENOTSOCK, EBADF); -1 (WSANOTINITIALISED, WSAENOTSOCK) when it cannot
// be a descriptor. Sparing the check of every call matters: an upload makes thousands.
int TransferDescriptor(int64_t socket) {
  if (!RequireStarted())
    return -1;
  if (socket < 0 || socket > INT_MAX)
    return Fail(WSAENOTSOCK);
  return static_cast<int>(socket);
}

// The descriptor of a socket argument, or -1 (WSANOTINITIALISED, WSAENOTSOCK).
int Descriptor(int64_t socket) {
  if (!RequireStarted())
    return -1;
  struct stat info {};
  if (socket < 0 || socket > INT_MAX || fstat(static_cast<int>(socket), &info) != 0 ||
      !S_ISSOCK(info.st_mode))
    return Fail(WSAENOTSOCK);
  return static_cast<int>(socket);
}

bool IsNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

// Checks length and buffer of send and recv; flags outside allowed fail.
bool CheckTransferArguments(const void* buffer, int length, int flags, int allowed) {
  int error = 0;
  if (length < 0)
    error = WSAEINVAL;
  else if (buffer == nullptr && length > 0)
    error = WSAEFAULT;
  else if ((flags & ~allowed) != 0)
    error = WSAEOPNOTSUPP;
  if (error != 0)
    Fail(error);
  return error == 0;
}

int ConnectBlocking(int fd, const sockaddr_in& address) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
    return FailErrno();
  int result = Host().connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int error = result == 0 ? 0 : errno;
  if (result != 0 && error == EINPROGRESS) {
    int waited = WaitFor(fd, POLLOUT, Deadline());
    if (waited == 0) {
      error = ETIMEDOUT;
    } else if (waited < 0) {
      error = errno;
    } else {
      socklen_t size = sizeof error;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    }
  }
  fcntl(fd, F_SETFL, flags);
  return error == 0 ? 0 : Fail(ErrorFromErrno(error));
}

}  // namespace

void CountStartup() {
  g_timeout_ms.store(ReadTimeoutMs());
  g_startups.fetch_add(1);
}

bool CountCleanup() {
  int open = g_startups.load();
  while (open > 0 && !g_startups.compare_exchange_weak(open, open - 1)) {
  }
  if (open > 0)
    return true;
  t_last_error = WSANOTINITIALISED;
  return false;
}

bool RequireStarted() {
  if (g_startups.load() > 0 && Host().complete())
    return true;
  t_last_error = WSANOTINITIALISED;
  return false;
}

BlockingHook SetBlockingHook(BlockingHook hook) {
  BlockingHook previous = t_hook;
  t_hook = hook;
  return previous;
}

bool CancelBlockingCall() {
  if (!t_in_blocking_call) {
    t_last_error = WSAEINVAL;
    return false;
  }
  t_cancelled = true;
  return true;
}

bool InBlockingCall() {
  return t_in_blocking_call;
}

int LastError() {
  return t_last_error;
}

void SetLastError(int code) {
  t_last_error = code;
}

int NewSocket(int family, int type, int protocol) {
  if (!RequireStarted())
    return -1;
  if (family != AF_INET_WS)
    return Fail(WSAEAFNOSUPPORT);
  if (type != SOCK_STREAM_WS && type != SOCK_DGRAM_WS)
    return Fail(WSAESOCKTNOSUPPORT);
  int expected = type == SOCK_STREAM_WS ? IPPROTO_TCP : IPPROTO_UDP;
  if (protocol != 0 && protocol != expected)
    return Fail(WSAEPROTONOSUPPORT);
  int host_type = type == SOCK_STREAM_WS ? SOCK_STREAM : SOCK_DGRAM;
  int fd = Host().socket(AF_INET, host_type | SOCK_CLOEXEC, protocol);
  return fd < 0 ? FailErrno() : fd;
}

int CloseSocket(int64_t socket) {
  int fd = Descriptor(socket);
  if (fd < 0)
    return -1;
  if (close(fd) != 0 && errno != EINTR)
    return FailErrno();
  return 0;
}

int Connect(int64_t socket, uint32_t address, uint16_t port) {
  int fd = Descriptor(socket);
  if (fd < 0)
    return -1;
  sockaddr_in host_address{};
  host_address.sin_family = AF_INET;
  host_address.sin_port = port;
  host_address.sin_addr.s_addr = address;
  if (!IsNonBlocking(fd))
    return ConnectBlocking(fd, host_address);
  if (Host().connect(fd, reinterpret_cast<const sockaddr*>(&host_address), sizeof host_address) ==
      0)
    return 0;
  return Fail(errno == EINPROGRESS ? WSAEWOULDBLOCK : ErrorFromErrno(errno));
}

// Every host send and recv is made without waiting; whether the socket blocks is asked only when
// the host would have had to wait, so a call that can go through at once costs one host call.
int Send(int64_t socket, const char* buffer, int length, int flags) {
  int fd = TransferDescriptor(socket);
  if (fd < 0 || !CheckTransferArguments(buffer, length, flags, MSG_OOB_WS | MSG_DONTROUTE_WS))
    return -1;
  std::optional<Clock::time_point> deadline;
  size_t done = 0;
  const size_t total = static_cast<size_t>(length);
  do {
    ssize_t sent =
        Host().send(fd, buffer + done, total - done, flags | MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) {
      done += static_cast<size_t>(sent);
      continue;
    }
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return FailErrno();
    if (!deadline) {
      if (IsNonBlocking(fd))
        return done > 0 ? static_cast<int>(done) : Fail(WSAEWOULDBLOCK);
      deadline = Deadline();
    }
    int waited = WaitFor(fd, POLLOUT, *deadline);
    if (waited <= 0)
      return waited == 0 ? Fail(WSAETIMEDOUT) : FailErrno();
  } while (done < total);
  return length;
}

int Recv(int64_t socket, char* buffer, int length, int flags) {
  int fd = TransferDescriptor(socket);
  if (fd < 0 || !CheckTransferArguments(buffer, length, flags, MSG_OOB_WS | MSG_PEEK_WS))
    return -1;
  std::optional<Clock::time_point> deadline;
  for (;;) {
    ssize_t received = Host().recv(fd, buffer, static_cast<size_t>(length), flags | MSG_DONTWAIT);
    if (received >= 0)
      return static_cast<int>(received);
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return FailErrno();
    if (!deadline) {
      if (IsNonBlocking(fd))
        return FailErrno();
      deadline = Deadline();
    }
    int waited = WaitFor(fd, POLLIN, *deadline);
    if (waited <= 0)
      return waited == 0 ? Fail(WSAETIMEDOUT) : FailErrno();
  }
}

int Shutdown(int64_t socket, int how) {
  int fd = Descriptor(socket);
  if (fd < 0)
    return -1;
  if (how != SD_RECEIVE && how != SD_SEND && how != SD_BOTH)
    return Fail(WSAEINVAL);
  return Host().shutdown(fd, how) == 0 ? 0 : FailErrno();
}

int SetNonBlocking(int64_t socket, bool non_blocking) {
  int fd = Descriptor(socket);
  if (fd < 0)
    return -1;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0)
    return FailErrno();
  flags = non_blocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0 ? 0 : FailErrno();
}

int BytesReadable(int64_t socket, uint32_t* count) {
  int fd = Descriptor(socket);
  if (fd < 0)
    return -1;
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) != 0)
    return FailErrno();
  *count = static_cast<uint32_t>(waiting);
  return 0;
}

int Select(std::vector<SelectEntry>& entries, int64_t timeout_ms) {
  std::vector<pollfd> polled;
  polled.reserve(entries.size());
  for (const SelectEntry& entry : entries) {
    int fd = Descriptor(entry.socket);
    if (fd < 0)
      return -1;
    short events = entry.set == 0 ? POLLIN : (entry.set == 1 ? POLLOUT : POLLPRI);
    polled.push_back(pollfd{fd, events, 0});
  }
  Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  int ready = 0;
  for (;;) {
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait_ms = left <= 0 ? 0 : (left > INT_MAX ? INT_MAX : static_cast<int>(left));
    }
    ready = poll(polled.data(), polled.size(), wait_ms);
    if (ready >= 0)
      break;
    if (errno != EINTR)
      return FailErrno();
  }
  int count = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    short wanted = polled[i].events;
    if (entries[i].set != 2)
      wanted = static_cast<short>(wanted | POLLERR | POLLHUP);
    entries[i].ready = (polled[i].revents & wanted) != 0;
    count += entries[i].ready ? 1 : 0;
  }
  return count;
}

}  // namespace nb::winsock
