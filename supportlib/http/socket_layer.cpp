// The socket layer: loading and releasing the socket library, its error messages, host
// resolution, Esc, and the status display.
#include "supportlib/http/socket_layer.h"

#include <time.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>

#include "supportlib/http/http_stream.h"
#include "supportlib/http/platform_calls.h"

namespace nb::supportlib {
namespace {

// Initialized at compile time, so it can be used before any run-time initializer has run.
// LoadSockets fills it, ResolveHost and EscapePressed share its Esc latch, and UnloadSockets
// resets it, which turns every entry pointer back to null.
constinit SocketLibrary g_sockets{};
constinit StatusDisplay* g_status_display = nullptr;
// The hidden window; outside the block, since it outlives every release.
constinit HWND g_http_window = nullptr;
// When EscapePressed last asked for the key (valid while sampled).
constinit bool g_escape_sampled = false;
constinit DWORD g_escape_sample_time = 0;

constexpr char kNoNetworkText[] =
    "The operation you requested requires network access. This program obtains network access "
    "through the Windows sockets facility and a file called \"winsock.dll.\"  The \"winsock.dll\" "
    "file could not be found. This may mean that your computer does not have a network "
    "installed. Please correct the problem and repeat the operation.";
constexpr WORD kRequestedVersion = 0x0101;
constexpr size_t kMessageSize = 256;

// Pairs an exported name with the function that stores its address. The members of
// SocketEntryPoints have different function types, so one table cannot hold pointers to them
// directly; it holds a Store instance for each instead.
struct EntryPointSlot {
  const char* name;
  void (*store)(SocketEntryPoints& entries, FARPROC address);
};

// The member is a template argument, so each instance knows the exact function type to convert the
// untyped address to.
template <auto Member>
void Store(SocketEntryPoints& entries, FARPROC address) {
  using Fn = std::remove_reference_t<decltype(entries.*Member)>;
  entries.*Member = EntryPointAs<Fn>(address);
}

constexpr EntryPointSlot kEntryPoints[] = {
    {"WSAStartup", &Store<&SocketEntryPoints::WSAStartup>},
    {"WSACleanup", &Store<&SocketEntryPoints::WSACleanup>},
    {"WSAGetLastError", &Store<&SocketEntryPoints::WSAGetLastError>},
    {"htons", &Store<&SocketEntryPoints::htons>},
    {"inet_addr", &Store<&SocketEntryPoints::inet_addr>},
    {"gethostbyname", &Store<&SocketEntryPoints::gethostbyname>},
    {"gethostbyaddr", &Store<&SocketEntryPoints::gethostbyaddr>},
    {"socket", &Store<&SocketEntryPoints::socket>},
    {"closesocket", &Store<&SocketEntryPoints::closesocket>},
    {"connect", &Store<&SocketEntryPoints::connect>},
    {"send", &Store<&SocketEntryPoints::send>},
    {"recv", &Store<&SocketEntryPoints::recv>},
    {"shutdown", &Store<&SocketEntryPoints::shutdown>},
    {"select", &Store<&SocketEntryPoints::select>},
    {"WSAAsyncSelect", &Store<&SocketEntryPoints::WSAAsyncSelect>},
    {"ioctlsocket", &Store<&SocketEntryPoints::ioctlsocket>},
    {"WSAIsBlocking", &Store<&SocketEntryPoints::WSAIsBlocking>},
};
// A row lost from the table would leave its member null without any message at load time. Change
// this number together with the table and SocketEntryPoints.
static_assert(std::size(kEntryPoints) == 17);

// The name of the first entry point the module lacks, or nullptr when it has all.
const char* LookUpEntryPoints(SocketLibrary& library) {
  for (const EntryPointSlot& slot : kEntryPoints) {
    FARPROC address = Platform().GetProcAddress(library.module, slot.name);
    if (address == nullptr)
      return slot.name;
    // Addresses are stored as they are found, so a failure halfway leaves the block partly filled;
    // LoadSockets then clears it through FailLoad.
    slot.store(library.entry, address);
  }
  return nullptr;
}

// Reports nothing when a name is absent. Users must ask blocking_hook() before calling through
// these pointers, since it requires all three.
void LookUpOptionalEntryPoints(SocketLibrary& library) {
  PlatformCalls& platform = Platform();
  OptionalSocketEntryPoints& optional = library.optional;
  optional.WSASetBlockingHook = EntryPointAs<LPFN_WSASETBLOCKINGHOOK>(
      platform.GetProcAddress(library.module, "WSASetBlockingHook"));
  optional.WSAUnhookBlockingHook = EntryPointAs<LPFN_WSAUNHOOKBLOCKINGHOOK>(
      platform.GetProcAddress(library.module, "WSAUnhookBlockingHook"));
  optional.WSACancelBlockingCall = EntryPointAs<LPFN_WSACANCELBLOCKINGCALL>(
      platform.GetProcAddress(library.module, "WSACancelBlockingCall"));
}

// Gives LoadSockets its failure result after undoing the load. The module handle is null again
// afterwards, so the next LoadSockets starts from the beginning instead of answering 1.
int32_t FailLoad(const char* message) {
  ShowLibraryBox(message, "Error");
  UnloadSockets();
  return 0;
}

// The hidden window of the library; false when it cannot be created.
bool EnsureHttpWindow() {
  PlatformCalls& platform = Platform();
  // The stored handle alone is not enough, because the window may have been destroyed since the
  // load that created it.
  if (g_http_window != nullptr && platform.IsWindow(g_http_window))
    return true;
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = nullptr;  // the main program's module: a null handle on this platform
  window_class.lpszClassName = "NB_HttpClass";
  platform.RegisterClassA(&window_class);  // fails on a second load: the class is there already
  HWND window = platform.CreateWindowExA(0, "NB_HttpClass", "HttpWindow", WS_POPUP, 0, 0, 0, 0,
                                         nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr)
    return false;
  platform.ShowWindow(window, SW_HIDE);
  g_http_window = window;
  return true;
}

// Guards the copy in ResolveHost, which takes exactly four bytes from the first address in the
// list. A null entry, another address family or an empty list counts as a failed look-up.
bool UsableHostEntry(const HOSTENT* entry) {
  return entry != nullptr && entry->h_addrtype == AF_INET_WS && entry->h_length == 4 &&
         entry->h_addr_list != nullptr && entry->h_addr_list[0] != nullptr;
}

}  // namespace

SocketLibrary& Sockets() {
  return g_sockets;
}

TimeMark Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return TimeMark{static_cast<int64_t>(now.tv_sec), static_cast<int32_t>(now.tv_nsec / 1000000)};
}

int32_t LoadSockets() {
  SocketLibrary& library = g_sockets;
  if (library.module != nullptr)
    return 1;
  library.module = Platform().LoadLibraryA("wsock32.dll");
  if (library.module == nullptr) {
    ShowLibraryBox(kNoNetworkText, "Error");
    return 0;
  }
  char message[kMessageSize];
  if (const char* missing = LookUpEntryPoints(library)) {
    std::snprintf(message, sizeof message, "Unusable winsock.dll (missing %s() entry point)",
                  missing);
    return FailLoad(message);
  }
  LookUpOptionalEntryPoints(library);
  WSADATA data{};
  int result = library.entry.WSAStartup(kRequestedVersion, &data);
  if (result != 0) {
    // WSAStartup returns its error code directly; WSAGetLastError cannot be relied on before
    // start-up has succeeded.
    std::snprintf(message, sizeof message, "Cannot initialize winsock library, error %d: %s",
                  result, ErrorText(result));
    return FailLoad(message);
  }
  // Set only after WSAStartup succeeded, so the failures above free the library without calling
  // WSACleanup, while the version failure below does call it.
  library.started = true;
  // Only version 0 is refused; any other version the library answers with is accepted. The low
  // byte holds the major number and the high byte the minor one.
  if (data.wVersion == 0) {
    std::snprintf(message, sizeof message, "WinSock version %02X.%02X; needs at least %02X.%02X",
                  data.wVersion & 0xFFu, (data.wVersion >> 8) & 0xFFu, 1u, 0u);
    return FailLoad(message);
  }
  return EnsureHttpWindow() ? 1 : 0;
}

int32_t UnloadSockets() {
  SocketLibrary& library = g_sockets;
  if (library.module != nullptr) {
    // WSACleanup is code inside the module, so it must run before FreeLibrary. The block is reset
    // last, because both steps read it, and the reset also clears EscapeSeen and the transfer
    // buffer.
    if (library.started && library.entry.WSACleanup != nullptr)
      library.entry.WSACleanup();
    Platform().FreeLibrary(library.module);
    library = SocketLibrary{};
  }
  return 1;
}

const char* ErrorText(int32_t /*error*/) {
  // The text would be the program's string resource of that number; the program has none.
  return "unknown";
}

void ReportSocketError(const ConnectionRecord* record, const char* host, const char* call,
                       bool show) {
  const SocketLibrary& library = g_sockets;
  // The error number is fetched before anything else is called, since later calls could change it.
  // With the library not loaded the pointer is null and the number is 0.
  int error = library.entry.WSAGetLastError != nullptr ? library.entry.WSAGetLastError() : 0;
  char message[kMessageSize];
  std::snprintf(message, sizeof message, "Error: %s(), host %s, error %d: %s", call,
                host != nullptr ? host : "", error, ErrorText(error));
  if (show)
    ShowLibraryBox(message, "TCP/IP-Error");
  else
    ShowStatus(record, message, -1, 0);
}

// Needs a successful LoadSockets first: the entry pointers are called without a null check.
int32_t ResolveHost(HttpStream& stream) {
  SocketLibrary& library = g_sockets;
  const char* host = stream.host() != nullptr ? stream.host() : "";
  uint32_t address = library.entry.inet_addr(host);
  // Forgets an Esc latched by an earlier transfer, which would otherwise cancel this one at once.
  // Clearing the sample flag as well makes the next EscapePressed query the key whatever the time.
  library.EscapeSeen = false;
  g_escape_sampled = false;
  HOSTENT* entry = nullptr;
  const char* call = nullptr;
  if (address != INADDR_NONE_WS) {
    call = "gethostbyaddr";
    // inet_addr already delivers the address in network order, so its four bytes are passed as
    // they stand.
    entry = library.entry.gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET_WS);
  } else {
    call = "gethostbyname";
    entry = library.entry.gethostbyname(host);
  }
  if (!UsableHostEntry(entry)) {
    ReportSocketError(nullptr, host, call, true);
    return 0;
  }
  std::unique_ptr<ConnectionRecord> record(new (std::nothrow) ConnectionRecord);
  if (!record)
    return 0;
  record->address.sin_family = AF_INET_WS;
  record->address.sin_port = library.entry.htons(static_cast<uint16_t>(stream.port()));
  // The entry is storage of the socket library that a later look-up may overwrite, so the address
  // is copied out now.
  std::memcpy(&record->address.sin_addr, entry->h_addr_list[0], 4);
  record->socket = -1;
  record->bytes_so_far = 0;
  record->remaining = -1;
  record->status_window = StatusWindowFromProvider();
  record->owner = &stream;
  // Attached only when fully filled in, so no failure above leaves the stream with a half-made
  // record.
  stream.AttachConnection(std::move(record));
  return 1;
}

bool EscapePressed() {
  SocketLibrary& library = g_sockets;
  if (library.EscapeSeen)
    return true;
  PlatformCalls& platform = Platform();
  const DWORD now = platform.GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: a sample at 0xFFFFFFFC and a call
  // at 3 are 7 ms apart, so the key is not asked.
  if (g_escape_sampled && now - g_escape_sample_time < kEscapeSampleMs)
    return false;
  g_escape_sampled = true;
  g_escape_sample_time = now;
  // The high bit means the key is down at this moment. A press and release that both fall between
  // two samples is not counted.
  if ((platform.GetAsyncKeyState(VK_ESCAPE) & 0x8000) == 0)
    return false;
  platform.GetAsyncKeyState(VK_ESCAPE);  // consumes the press recorded since the last query
  library.EscapeSeen = true;
  return true;
}

bool HasStatusWindow(const ConnectionRecord* record) {
  // ShowStatus relies on the display check here before it calls Draw through the pointer.
  return record != nullptr && record->status_window != nullptr && g_status_display != nullptr;
}

void ShowStatus(const ConnectionRecord* record, const char* text, int32_t part, int32_t whole) {
  if (!HasStatusWindow(record))
    return;
  g_status_display->Draw(record->status_window, text, part, whole);
}

void FormatTransferRate(char* out, size_t out_size, TimeMark start, TimeMark end, int32_t bytes) {
  // From 5 s 900 ms to 7 s 100 ms this is 2000 + 100 - 900 = 1200 ms. With 60000 bytes the rate is
  // 50000, shown as "60000 bytes (50 Kbytes/sec)".
  int64_t ms = (end.seconds - start.seconds) * 1000 + end.milliseconds - start.milliseconds;
  if (ms <= 0)
    ms = 1000;  // a span too short to measure counts as one second; this clock never runs back
  // Multiplied in 64 bits, since in 32 bits the product would overflow from 2147484 bytes on.
  int64_t rate = int64_t{bytes} * 1000 / ms;
  const char* prefix = "";
  // A rate changes unit only above 20000 of the smaller one, and the division drops the fraction:
  // 20000 stays "20000 bytes/sec", 20001 becomes "20 Kbytes/sec", and 20000001 becomes "20
  // Mbytes/sec". The larger limit must be tested first, as such rates pass the smaller one too.
  if (rate >= 20000001) {
    rate /= 1000000;
    prefix = "M";
  } else if (rate >= 20001) {
    rate /= 1000;
    prefix = "K";
  }
  std::snprintf(out, out_size, "%" PRId32 " bytes (%" PRId64 " %sbytes/sec)", bytes, rate, prefix);
}

void ShowTransferRate(const ConnectionRecord* record, TimeMark start, TimeMark end, int32_t bytes) {
  // ShowStatus makes the same check; doing it here first saves forming a text that nobody would
  // see.
  if (!HasStatusWindow(record))
    return;
  char text[128];
  FormatTransferRate(text, sizeof text, start, end, bytes);
  ShowStatus(record, text, 1, 1);
}

// Stores the bare pointer without taking ownership, so the display must outlive its use here;
// nullptr removes it.
void SetStatusDisplayForTesting(StatusDisplay* display) {
  g_status_display = display;
}

// ResolveHost asks for the window once per record. A record made while no display was set keeps a
// null window, and shows nothing even if a display is set later.
HWND StatusWindowFromProvider() {
  return g_status_display != nullptr ? g_status_display->StatusWindow() : nullptr;
}

}  // namespace nb::supportlib
