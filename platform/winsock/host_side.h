// The host side of the socket library: start-up state, the per-thread last error and the socket
// calls on host descriptors, with plain types so that this header mixes with either the host's
// socket headers or winsock.h. Every call that fails sets the last error to an old-interface
// number (WSAE...) and returns -1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nb::winsock {

// ---- start-up and errors ----
// Counts a start-up and reads the blocking bound (NB_SOCKET_TIMEOUT_MS, default 30000 ms).
void CountStartup();
// Balances one start-up; false (WSANOTINITIALISED) when none is open.
bool CountCleanup();
// Whether a start-up is open; sets WSANOTINITIALISED when not.
bool RequireStarted();
int LastError();
void SetLastError(int code);
// The old-interface number for a host errno value.
int ErrorFromErrno(int host_errno);

// ---- the blocking hook (per thread) ----
using BlockingHook = int (*)();  // called as the library's WINAPI hook
// Installs hook (nullptr removes it); the previous one.
BlockingHook SetBlockingHook(BlockingHook hook);
// Makes the waiting call of this thread fail with WSAEINTR; false (WSAEINVAL) when none waits.
bool CancelBlockingCall();
// Whether the hook runs inside a blocking call of this thread.
bool InBlockingCall();

// ---- sockets (descriptors of this process; -1 and the last error on failure) ----
int NewSocket(int family, int type, int protocol);
int CloseSocket(int64_t socket);
// address and port in network order.
int Connect(int64_t socket, uint32_t address, uint16_t port);
int Send(int64_t socket, const char* buffer, int length, int flags);
int Recv(int64_t socket, char* buffer, int length, int flags);
int Shutdown(int64_t socket, int how);
int SetNonBlocking(int64_t socket, bool non_blocking);
// Bytes waiting to be received.
int BytesReadable(int64_t socket, uint32_t* count);

// One socket of a select call and what became of it.
struct SelectEntry {
  int64_t socket = -1;
  int set = 0;  // 0 read, 1 write, 2 except
  bool ready = false;
};
// Waits until an entry is ready or timeout_ms passes (-1: no limit); the number ready.
int Select(std::vector<SelectEntry>& entries, int64_t timeout_ms);

// ---- names ----
// The dotted forms of the old run time, in network order; false for anything else.
bool ParseDottedAddress(const char* text, uint32_t* address);

struct HostAnswer {
  std::string name;
  std::vector<uint32_t> addresses;  // network order, IPv4 only, no repeats
};
// Forward and reverse look-ups; false with WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY or
// WSANO_DATA.
bool LookUpName(const char* name, HostAnswer* answer);
bool LookUpAddress(uint32_t address, HostAnswer* answer);

}  // namespace nb::winsock
