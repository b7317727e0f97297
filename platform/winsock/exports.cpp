// The seventeen entry points of libwsock32.so, and the three optional ones of the blocking hook,
// under their old names, with the old records:
// WSADATA, the host entry (one per thread), SOCKADDR_IN and the fd_set. The functions here have
// their own names and take the old names as their symbols (the host's headers declare socket,
// send, select, ... with other signatures); the work is done in host_side.h.
#include <cstring>
#include <string>
#include <vector>

#include "platform/winsock/host_side.h"
#include "platform/winsock/winsock.h"

// A definition exported under its old name.
#define NB_WINSOCK_ENTRY(name) __asm__(#name) __attribute__((visibility("default")))

namespace {

// The low byte is the major version and the high byte the minor one, as WsStartup takes them
// apart.
constexpr WORD kHighestVersion = 0x0202;  // 2.2
// Further addresses of a host are dropped by FillHostEntry.
constexpr size_t kMaxAddresses = 35;

// The host entry of this thread, valid until its next look-up.
struct HostEntryStorage {
  // Its pointers lead into the arrays below, so a copy of this struct would still point into the
  // original.
  HOSTENT entry{};
  char name[256] = {};
  // A single null pointer, which is an empty alias list.
  char* aliases[1] = {nullptr};
  uint32_t addresses[kMaxAddresses] = {};
  // One slot more than there are addresses, so a null pointer ends the list even when all 35 are
  // used.
  char* address_list[kMaxAddresses + 1] = {};
};

// Callers get a pointer into this storage and must not free it.
thread_local HostEntryStorage t_host_entry;

HOSTENT* FillHostEntry(const nb::winsock::HostAnswer& answer) {
  HostEntryStorage& storage = t_host_entry;
  // Clearing first does the terminating: the name keeps a zero in its last byte after at most 255
  // characters are copied, and the address list keeps a null after its last entry.
  storage = HostEntryStorage{};
  std::strncpy(storage.name, answer.name.c_str(), sizeof storage.name - 1);
  size_t count = answer.addresses.size() < kMaxAddresses ? answer.addresses.size() : kMaxAddresses;
  for (size_t i = 0; i < count; ++i) {
    storage.addresses[i] = answer.addresses[i];
    storage.address_list[i] = reinterpret_cast<char*>(&storage.addresses[i]);
  }
  storage.entry.h_name = storage.name;
  storage.entry.h_aliases = storage.aliases;
  storage.entry.h_addrtype = AF_INET_WS;
  storage.entry.h_length = 4;
  storage.entry.h_addr_list = storage.address_list;
  return &storage.entry;
}

// Appends the sockets of one set, tagged with the set they came from. A socket in two sets gets
// two entries, so each can be ready on its own. The count must have passed SetTooLarge, as it is
// not checked here.
void AddSet(const WS_FD_SET* set, int which, std::vector<nb::winsock::SelectEntry>* entries) {
  if (set == nullptr)
    return;
  for (uint32_t i = 0; i < set->fd_count; ++i)
    entries->push_back({set->fd_array[i], which, false});
}

// Rewrites the caller's set in place, in the original order: with 4, 7, 9 and only 7 ready, the
// count becomes 1 and the first slot 7. It cannot overrun, as the matching entries came from this
// same set.
void KeepReady(WS_FD_SET* set, int which, const std::vector<nb::winsock::SelectEntry>& entries) {
  if (set == nullptr)
    return;
  set->fd_count = 0;
  for (const nb::winsock::SelectEntry& entry : entries) {
    if (entry.set == which && entry.ready)
      set->fd_array[set->fd_count++] = static_cast<SOCKET>(entry.socket);
  }
}

bool SetTooLarge(const WS_FD_SET* set) {
  return set != nullptr && set->fd_count > FD_SETSIZE_WS;
}

// The host side takes a signed 64-bit number. The invalid value is mapped to -1 by name, so this
// does not rest on how the cast would widen it.
int64_t SocketArgument(SOCKET s) {
  return s == INVALID_SOCKET ? -1 : static_cast<int64_t>(s);
}

}  // namespace

extern "C" {

// The old symbol names are attached to these declarations because the compiler does not accept
// such a label on a function definition. Each must stay ahead of its definition.
int WsStartup(WORD version_requested, WSADATA* data) NB_WINSOCK_ENTRY(WSAStartup);
int WsCleanup(void) NB_WINSOCK_ENTRY(WSACleanup);
int WsGetLastError(void) NB_WINSOCK_ENTRY(WSAGetLastError);
uint16_t WsHtons(uint16_t host_short) NB_WINSOCK_ENTRY(htons);
uint32_t WsInetAddr(const char* text) NB_WINSOCK_ENTRY(inet_addr);
HOSTENT* WsGetHostByName(const char* name) NB_WINSOCK_ENTRY(gethostbyname);
HOSTENT* WsGetHostByAddr(const char* address, int length, int type) NB_WINSOCK_ENTRY(gethostbyaddr);
SOCKET WsSocket(int family, int type, int protocol) NB_WINSOCK_ENTRY(socket);
int WsCloseSocket(SOCKET s) NB_WINSOCK_ENTRY(closesocket);
int WsConnect(SOCKET s, const SOCKADDR* name, int name_length) NB_WINSOCK_ENTRY(connect);
int WsSend(SOCKET s, const char* buffer, int length, int flags) NB_WINSOCK_ENTRY(send);
int WsRecv(SOCKET s, char* buffer, int length, int flags) NB_WINSOCK_ENTRY(recv);
int WsShutdown(SOCKET s, int how) NB_WINSOCK_ENTRY(shutdown);
int WsSelect(int, WS_FD_SET* read_set, WS_FD_SET* write_set, WS_FD_SET* except_set,
             const WS_TIMEVAL* timeout) NB_WINSOCK_ENTRY(select);
int WsAsyncSelect(SOCKET, HWND, UINT, LONG) NB_WINSOCK_ENTRY(WSAAsyncSelect);
int WsIoctlSocket(SOCKET s, LONG command, uint32_t* argument) NB_WINSOCK_ENTRY(ioctlsocket);
BOOL WsIsBlocking(void) NB_WINSOCK_ENTRY(WSAIsBlocking);
WS_BLOCKING_HOOK WsSetBlockingHook(WS_BLOCKING_HOOK hook) NB_WINSOCK_ENTRY(WSASetBlockingHook);
int WsUnhookBlockingHook(void) NB_WINSOCK_ENTRY(WSAUnhookBlockingHook);
int WsCancelBlockingCall(void) NB_WINSOCK_ENTRY(WSACancelBlockingCall);

// Errors are returned directly, not through the last error. The startup is counted only on
// success, so a refused call needs no matching cleanup.
int WsStartup(WORD version_requested, WSADATA* data) {
  int major = version_requested & 0xFF;
  int minor = (version_requested >> 8) & 0xFF;
  if (major < 1)
    return WSAVERNOTSUPPORTED;
  if (data == nullptr)
    return WSAEFAULT;
  // Versions from 1.0 to 2.2 are granted as asked; higher ones get the highest: 0x0101 (1.1)
  // stays, while 0x0302 (2.3) and 0x0003 (3.0) become 0x0202.
  WORD granted = version_requested;
  if (major > 2 || (major == 2 && minor > 2))
    granted = kHighestVersion;
  std::memset(data, 0, sizeof *data);
  data->wVersion = granted;
  data->wHighVersion = kHighestVersion;
  std::strncpy(data->szDescription, "Sockets of the stand-in platform on host sockets",
               WSADESCRIPTION_LEN);
  std::strncpy(data->szSystemStatus, "Running", WSASYS_STATUS_LEN);
  data->iMaxSockets = 32767;
  data->iMaxUdpDg = 65467;
  nb::winsock::CountStartup();
  return 0;
}

int WsCleanup(void) {
  return nb::winsock::CountCleanup() ? 0 : SOCKET_ERROR;
}

int WsGetLastError(void) {
  return nb::winsock::LastError();
}

uint16_t WsHtons(uint16_t host_short) {
  // Swaps the two bytes: port 8080 is 0x1F90 and becomes 0x901F.
  return static_cast<uint16_t>(((host_short & 0xFF) << 8) | (host_short >> 8));
}

uint32_t WsInetAddr(const char* text) {
  uint32_t address = INADDR_NONE_WS;
  if (!nb::winsock::ParseDottedAddress(text, &address))
    return INADDR_NONE_WS;
  return address;
}

HOSTENT* WsGetHostByName(const char* name) {
  nb::winsock::HostAnswer answer;
  if (!nb::winsock::LookUpName(name, &answer))
    return nullptr;
  return FillHostEntry(answer);
}

HOSTENT* WsGetHostByAddr(const char* address, int length, int type) {
  if (!nb::winsock::RequireStarted())
    return nullptr;
  if (type != AF_INET_WS) {
    nb::winsock::SetLastError(WSAEAFNOSUPPORT);
    return nullptr;
  }
  // A longer address is accepted, but only its first four bytes are read.
  if (address == nullptr || length < 4) {
    nb::winsock::SetLastError(WSAEFAULT);
    return nullptr;
  }
  uint32_t ipv4 = 0;
  // Copied rather than read through a cast, since a char pointer need not be aligned for a 32-bit
  // read.
  std::memcpy(&ipv4, address, sizeof ipv4);
  nb::winsock::HostAnswer answer;
  if (!nb::winsock::LookUpAddress(ipv4, &answer))
    return nullptr;
  return FillHostEntry(answer);
}

SOCKET WsSocket(int family, int type, int protocol) {
  int fd = nb::winsock::NewSocket(family, type, protocol);
  // The descriptor number itself serves as the socket; a negative one becomes INVALID_SOCKET.
  return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(fd);
}

int WsCloseSocket(SOCKET s) {
  return nb::winsock::CloseSocket(SocketArgument(s));
}

int WsConnect(SOCKET s, const SOCKADDR* name, int name_length) {
  if (!nb::winsock::RequireStarted())
    return SOCKET_ERROR;
  // The length is checked before the copy below reads a whole SOCKADDR_IN.
  if (name == nullptr || name_length < static_cast<int>(sizeof(SOCKADDR_IN))) {
    nb::winsock::SetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  SOCKADDR_IN address;
  std::memcpy(&address, name, sizeof address);
  if (address.sin_family != AF_INET_WS) {
    nb::winsock::SetLastError(WSAEAFNOSUPPORT);
    return SOCKET_ERROR;
  }
  // Address and port are passed on as they stand in the record, with no byte swap here.
  return nb::winsock::Connect(SocketArgument(s), address.sin_addr.s_addr_ws, address.sin_port);
}

int WsSend(SOCKET s, const char* buffer, int length, int flags) {
  return nb::winsock::Send(SocketArgument(s), buffer, length, flags);
}

int WsRecv(SOCKET s, char* buffer, int length, int flags) {
  return nb::winsock::Recv(SocketArgument(s), buffer, length, flags);
}

int WsShutdown(SOCKET s, int how) {
  return nb::winsock::Shutdown(SocketArgument(s), how);
}

// Flattens the three sets into one list tagged 0, 1 and 2, waits on it, then writes the ready
// sockets back into the sets.
int WsSelect(int /*ignored*/, WS_FD_SET* read_set, WS_FD_SET* write_set, WS_FD_SET* except_set,
             const WS_TIMEVAL* timeout) {
  if (!nb::winsock::RequireStarted())
    return SOCKET_ERROR;
  // Must come before AddSet, which reads as many slots as the count says.
  if (SetTooLarge(read_set) || SetTooLarge(write_set) || SetTooLarge(except_set) ||
      (timeout != nullptr && (timeout->tv_sec < 0 || timeout->tv_usec < 0))) {
    nb::winsock::SetLastError(WSAEINVAL);
    return SOCKET_ERROR;
  }
  std::vector<nb::winsock::SelectEntry> entries;
  AddSet(read_set, 0, &entries);
  AddSet(write_set, 1, &entries);
  AddSet(except_set, 2, &entries);
  // With no socket at all the call fails even if a timeout is given, so it cannot serve as a plain
  // sleep.
  if (entries.empty()) {
    nb::winsock::SetLastError(WSAEINVAL);
    return SOCKET_ERROR;
  }
  // A null timeout stays -1, which no given timeout can produce because negative parts were
  // refused. 2 s and 500000 µs give 2500; 0 s and 900 µs give 0, as parts of a millisecond are
  // dropped.
  int64_t timeout_ms = -1;
  if (timeout != nullptr)
    timeout_ms = int64_t{timeout->tv_sec} * 1000 + timeout->tv_usec / 1000;
  int ready = nb::winsock::Select(entries, timeout_ms);
  // On failure the caller's sets are left as they were.
  if (ready < 0)
    return SOCKET_ERROR;
  KeepReady(read_set, 0, entries);
  KeepReady(write_set, 1, entries);
  KeepReady(except_set, 2, entries);
  return ready;
}

int WsAsyncSelect(SOCKET /*s*/, HWND /*window*/, UINT /*message*/, LONG /*events*/) {
  // Fails in either case. The unsupported error is set only after a startup, so that it does not
  // replace the one from RequireStarted.
  if (nb::winsock::RequireStarted())
    nb::winsock::SetLastError(WSAEOPNOTSUPP);
  return SOCKET_ERROR;
}

int WsIoctlSocket(SOCKET s, LONG command, uint32_t* argument) {
  if (!nb::winsock::RequireStarted())
    return SOCKET_ERROR;
  if (argument == nullptr) {
    nb::winsock::SetLastError(WSAEFAULT);
    return SOCKET_ERROR;
  }
  // This command reads the argument as a switch, any nonzero value meaning non-blocking; the next
  // one passes it on as the place for the result.
  if (command == FIONBIO_WS)
    return nb::winsock::SetNonBlocking(SocketArgument(s), *argument != 0);
  if (command == FIONREAD_WS)
    return nb::winsock::BytesReadable(SocketArgument(s), argument);
  nb::winsock::SetLastError(WSAEINVAL);
  return SOCKET_ERROR;
}

BOOL WsIsBlocking(void) {
  return nb::winsock::InBlockingCall() ? TRUE : FALSE;
}

WS_BLOCKING_HOOK WsSetBlockingHook(WS_BLOCKING_HOOK hook) {
  if (!nb::winsock::RequireStarted())
    return nullptr;
  // Null is refused because it is what WsUnhookBlockingHook passes on to take a hook away.
  if (hook == nullptr) {
    nb::winsock::SetLastError(WSAEFAULT);
    return nullptr;
  }
  return nb::winsock::SetBlockingHook(hook);
}

int WsUnhookBlockingHook(void) {
  if (!nb::winsock::RequireStarted())
    return SOCKET_ERROR;
  nb::winsock::SetBlockingHook(nullptr);
  return 0;
}

int WsCancelBlockingCall(void) {
  if (!nb::winsock::RequireStarted())
    return SOCKET_ERROR;
  return nb::winsock::CancelBlockingCall() ? 0 : SOCKET_ERROR;
}
}
