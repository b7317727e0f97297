// The socket layer of the HTTP engine: the socket library ("wsock32.dll") loaded at run time by
// name and released after every upload, the reporting of socket errors, host resolution into a
// stream's ConnectionRecord, the Esc key as cancellation, and the status display. One thread;
// the process-wide block below is unguarded.
//
// Choices of this implementation:
// - The hidden window ("NB_HttpClass", "HttpWindow") is created once per process: a later load
//   finds it still there and creates no other (every upload loads the socket library again, and
//   the window is never destroyed, so each load would otherwise leave one more window behind).
//   When the window has gone, the next load creates a new one.
// - The program has no string table, so ErrorText is "unknown" for every number.
// - Time marks come from the monotonic clock (seconds and milliseconds), so a change of the
//   wall clock cannot distort a rate.
// - The library supplies no status window (see StatusDisplay), so status texts are formed only
//   when a test has put a display in place.
// - EscapePressed samples the key at most every 10 ms: a call within 10 ms of the last sample
//   that found Esc up answers false without asking. The desktop answers the key state over its
//   connection, a round trip that costs more than sending a 4096-byte chunk, so asking after
//   every chunk held uploads to a tenth of their speed. The first call after ResolveHost always
//   asks, so Esc held when an upload begins stops it after its first chunk; Esc pressed later
//   stops it within 10 ms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/loader/loader.h"
#include "platform/winsock/winsock.h"

namespace nb::supportlib {

class HttpStream;

inline constexpr size_t kTransferBufferSize = 4096;

// The entry points, in the order they are looked up (which decides the name a message about a
// missing one gives first).
struct SocketEntryPoints {
  LPFN_WSASTARTUP WSAStartup = nullptr;
  LPFN_WSACLEANUP WSACleanup = nullptr;
  LPFN_WSAGETLASTERROR WSAGetLastError = nullptr;
  LPFN_HTONS htons = nullptr;
  LPFN_INET_ADDR inet_addr = nullptr;
  LPFN_GETHOSTBYNAME gethostbyname = nullptr;
  LPFN_GETHOSTBYADDR gethostbyaddr = nullptr;
  LPFN_SOCKET socket = nullptr;
  LPFN_CLOSESOCKET closesocket = nullptr;
  LPFN_CONNECT connect = nullptr;
  LPFN_SEND send = nullptr;
  LPFN_RECV recv = nullptr;
  LPFN_SHUTDOWN shutdown = nullptr;
  LPFN_SELECT select = nullptr;                  // required, never called
  LPFN_WSAASYNCSELECT WSAAsyncSelect = nullptr;  // required, never called
  LPFN_IOCTLSOCKET ioctlsocket = nullptr;        // required, never called
  LPFN_WSAISBLOCKING WSAIsBlocking = nullptr;    // required, never called
};

// Entry points a socket library may lack: the blocking hook. Looked up after the seventeen; a
// library without all three is used without them.
struct OptionalSocketEntryPoints {
  LPFN_WSASETBLOCKINGHOOK WSASetBlockingHook = nullptr;
  LPFN_WSAUNHOOKBLOCKINGHOOK WSAUnhookBlockingHook = nullptr;
  LPFN_WSACANCELBLOCKINGCALL WSACancelBlockingCall = nullptr;

  bool blocking_hook() const {
    return WSASetBlockingHook != nullptr && WSAUnhookBlockingHook != nullptr &&
           WSACancelBlockingCall != nullptr;
  }
};

// The process's one block, zeroed as a whole when the socket library is released.
struct SocketLibrary {
  HMODULE module = nullptr;  // the loaded socket library, none while not loaded
  bool started = false;      // start-up succeeded and no clean-up has balanced it
  char TransferBuffer[kTransferBufferSize] = {};  // requests, file chunks, received data
  bool EscapeSeen = false;  // Esc was seen during a transfer: no more error boxes
  SocketEntryPoints entry;
  OptionalSocketEntryPoints optional;
};

SocketLibrary& Sockets();

// One HTTP stream's connection, made by ResolveHost and owned by the stream.
struct ConnectionRecord {
  SOCKADDR_IN address{};         // AF_INET, port in network order, the host's first address
  int32_t socket = -1;           // the open socket, -1 for none
  int32_t bytes_so_far = 0;      // delivered over a connection kept open between reads
  int32_t remaining = -1;        // body length still announced by Content-Length, -1 for none
  HWND status_window = nullptr;  // from the status display, none in this library
  HttpStream* owner = nullptr;
};

// A time mark: seconds and a millisecond part.
struct TimeMark {
  int64_t seconds = 0;
  int32_t milliseconds = 0;
};
TimeMark Now();

// 1 when the socket library is loaded and started (at once when it is loaded already), else 0
// after an "Error" box -- except when only the hidden window could not be created (no box; the
// library stays loaded and started, and the next call answers 1).
int32_t LoadSockets();
// Calls the clean-up entry when started, frees the library and zeroes the block. Always 1.
int32_t UnloadSockets();
// The text for an error number (valid until the next call): "unknown" here.
const char* ErrorText(int32_t error);
// "Error: <call>(), host <host>, error <n>: <text>" for the library's last error, in a
// "TCP/IP-Error" box when show is set (always, in this library), else as a status text.
void ReportSocketError(const ConnectionRecord* record, const char* host, const char* call,
                       bool show);
// Resolves the stream's host (a dotted address by reverse look-up, else by name) and attaches a
// new ConnectionRecord for its port. 1, or 0 after a "TCP/IP-Error" box naming the failed call
// (nothing is shown when the record cannot be allocated).
int32_t ResolveHost(HttpStream& stream);
// True once Esc has been seen down during a transfer (latched in EscapeSeen); the key itself is
// sampled at most every kEscapeSampleMs.
inline constexpr DWORD kEscapeSampleMs = 10;
bool EscapePressed();
// A status line (a bar of part/whole unless part is -1, then the text) in the record's status
// window; nothing without one.
void ShowStatus(const ConnectionRecord* record, const char* text, int32_t part, int32_t whole);
// "<bytes> bytes (<rate> <prefix>bytes/sec)" as a status text, part 1 of 1.
void ShowTransferRate(const ConnectionRecord* record, TimeMark start, TimeMark end, int32_t bytes);
// The rate text of ShowTransferRate into out (out_size bytes, cut to fit).
void FormatTransferRate(char* out, size_t out_size, TimeMark start, TimeMark end, int32_t bytes);
// Whether status texts for the record would be shown anywhere (they need not be formed if not).
bool HasStatusWindow(const ConnectionRecord* record);

// StatusWindowProvider: the window and drawing of the status line. The library's provider
// supplies no window; tests put a recording one in place.
class StatusDisplay {
 public:
  virtual ~StatusDisplay() = default;
  virtual HWND StatusWindow() = 0;
  virtual void Draw(HWND window, const char* text, int32_t part, int32_t whole) = 0;
};
void SetStatusDisplayForTesting(StatusDisplay* display);
HWND StatusWindowFromProvider();

}  // namespace nb::supportlib
