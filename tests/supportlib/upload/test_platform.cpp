// The recording platform and the fake socket library of the HTTP tests and fuzzer.
#include "tests/supportlib/upload/test_platform.h"

#include <cstring>

#include "platform/base/ansi.h"
#include "platform/winsock/winsock.h"

namespace nb::supportlib::testing {
namespace {

// Gives the HTTP tests control over the library, window, key and clock calls. RecordingPlatform
// passes library calls on to PlatformCalls but swaps four socket entry points for counting
// wrappers, and it answers the other calls from its own fields. FakeSocketPlatform hands out the
// fake functions below, which follow g_script and touch no network. Socket entry points are plain
// functions without an object, so counts and script are shared by the whole process; the two
// constructors reset them, and two platforms at once would mix their numbers.
SocketCallCounts g_counts;
FakeSocketScript g_script;

// The real entry points behind the counting wrappers.
LPFN_SEND g_real_send = nullptr;
LPFN_SHUTDOWN g_real_shutdown = nullptr;
LPFN_WSASTARTUP g_real_startup = nullptr;
LPFN_WSACLEANUP g_real_cleanup = nullptr;

// Notes the length asked for, not the length sent, so a short or failed send is recorded in full.
// g_real_send is set by then, because Wrap() stores it before it hands this function out.
int WINAPI CountingSend(SOCKET s, const char* buffer, int length, int flags) {
  g_counts.send_sizes.push_back(length);
  return g_real_send(s, buffer, length, flags);
}
int WINAPI CountingShutdown(SOCKET s, int how) {
  if (how == SD_SEND)
    ++g_counts.shutdown_send;
  if (how == SD_BOTH)
    ++g_counts.shutdown_both;
  return g_real_shutdown(s, how);
}
// Counted before the call, so a start-up that fails counts too.
int WINAPI CountingStartup(WORD version, WSADATA* data) {
  ++g_counts.startups;
  return g_real_startup(version, data);
}
int WINAPI CountingCleanup(void) {
  ++g_counts.cleanups;
  return g_real_cleanup();
}

// Keeps the real entry point in "store" and returns the wrapper in its place. A missing entry
// point stays null, so the caller still sees it as missing.
template <typename Fn>
FARPROC Wrap(FARPROC real, Fn* store, Fn wrapper) {
  if (real == nullptr)
    return nullptr;
  *store = EntryPointAs<Fn>(real);
  // The detour through void (*)(void) is the usual neutral step between unrelated function types;
  // the caller must cast back to the true type before calling.
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(wrapper));
}

// ---- the fake socket library ----
int g_fake_module_tag = 0;
// The address of a static serves as a handle that is unique and never null. It is only compared,
// never read through.
HMODULE FakeModule() {
  return reinterpret_cast<HMODULE>(&g_fake_module_tag);
}

uint32_t g_fake_address = 0x0100007Fu;  // 127.0.0.1 in network order
char g_fake_name[] = "localhost";
char* g_fake_aliases[] = {nullptr};
// Both lists end with a null pointer, as readers of a HOSTENT expect; the one address is the 4
// bytes of g_fake_address.
char* g_fake_addresses[] = {reinterpret_cast<char*>(&g_fake_address), nullptr};
HOSTENT g_fake_host = {g_fake_name, g_fake_aliases, AF_INET_WS, 4, g_fake_addresses};

int WINAPI FakeStartup(WORD, WSADATA* data) {
  ++g_counts.startups;
  *data = WSADATA{};
  // Version 1.1, with the major number in the low byte and the minor in the high one.
  data->wVersion = 0x0101;
  data->wHighVersion = 0x0101;
  return 0;
}
int WINAPI FakeCleanup(void) {
  ++g_counts.cleanups;
  return 0;
}
int WINAPI FakeLastError(void) {
  return g_script.last_error;
}
uint16_t WINAPI FakeHtons(uint16_t value) {
  // Swaps the two bytes: 80 is 0x0050 and becomes 0x5000. The cast drops the bits that the shift
  // moved above 16.
  return static_cast<uint16_t>((value << 8) | (value >> 8));
}
uint32_t WINAPI FakeInetAddr(const char* text) {
  return text != nullptr && std::strcmp(text, "127.0.0.1") == 0 ? g_fake_address : INADDR_NONE_WS;
}
// Knows "localhost" alone, in upper or lower case. For other names the error is stored first, so
// that FakeLastError() can report it.
HOSTENT* WINAPI FakeHostByName(const char* name) {
  if (name != nullptr && EqualsNoCase(name, "localhost"))
    return &g_fake_host;
  g_script.last_error = WSAHOST_NOT_FOUND;
  return nullptr;
}
HOSTENT* WINAPI FakeHostByAddr(const char*, int, int) {
  return &g_fake_host;
}
// Each socket gets the same number, so open_sockets is what tells whether opens and closes
// balance; it is back at 0 when they do.
SOCKET WINAPI FakeSocket(int, int, int) {
  ++g_script.open_sockets;
  return 7;
}
int WINAPI FakeCloseSocket(SOCKET) {
  --g_script.open_sockets;
  return 0;
}
int WINAPI FakeConnect(SOCKET, const SOCKADDR*, int) {
  if (g_script.connect_error == 0)
    return 0;
  g_script.last_error = g_script.connect_error;
  return SOCKET_ERROR;
}
// Takes the whole buffer each time, so a caller never sees a partial send here.
int WINAPI FakeSend(SOCKET, const char* buffer, int length, int) {
  g_counts.send_sizes.push_back(length);
  g_script.sent.append(buffer, static_cast<size_t>(length));
  return length;
}
// Hands out one scripted chunk per call. The call counter starts at 0 and is compared with
// recv_error_at before a chunk is taken, so a failing call uses none up. After the last chunk it
// returns 0, the sign of an orderly close. Bytes of a chunk beyond "length" are dropped, not kept
// for the next call.
int WINAPI FakeRecv(SOCKET, char* buffer, int length, int) {
  int call = g_script.recv_calls++;
  if (call == g_script.recv_error_at) {
    g_script.last_error = WSAECONNRESET;
    return SOCKET_ERROR;
  }
  if (g_script.next_chunk >= g_script.chunks.size())
    return 0;
  const std::string& chunk = g_script.chunks[g_script.next_chunk++];
  size_t size =
      chunk.size() < static_cast<size_t>(length) ? chunk.size() : static_cast<size_t>(length);
  std::memcpy(buffer, chunk.data(), size);
  return static_cast<int>(size);
}
int WINAPI FakeShutdown(SOCKET, int how) {
  if (how == SD_SEND) {
    ++g_counts.shutdown_send;
    // Keeps how many reads came before the sending side was closed, so a test can check the order
    // of the two.
    g_script.recv_calls_at_shutdown_send = g_script.recv_calls;
  }
  if (how == SD_BOTH)
    ++g_counts.shutdown_both;
  return 0;
}
int WINAPI FakeSelect(int, WS_FD_SET*, WS_FD_SET*, WS_FD_SET*, const WS_TIMEVAL*) {
  return SOCKET_ERROR;
}
int WINAPI FakeAsyncSelect(SOCKET, HWND, UINT, LONG) {
  return SOCKET_ERROR;
}
int WINAPI FakeIoctl(SOCKET, LONG, uint32_t*) {
  return SOCKET_ERROR;
}
BOOL WINAPI FakeIsBlocking(void) {
  return FALSE;
}

template <typename Fn>
FARPROC Entry(Fn function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(function));
}

// Looks a name up by exact spelling and returns null for an unknown one, as the real look-up does.
FARPROC FakeEntry(const char* name) {
  struct Pair {
    const char* name;
    FARPROC entry;
  };
  const Pair entries[] = {
      {"WSAStartup", Entry(&FakeStartup)},
      {"WSACleanup", Entry(&FakeCleanup)},
      {"WSAGetLastError", Entry(&FakeLastError)},
      {"htons", Entry(&FakeHtons)},
      {"inet_addr", Entry(&FakeInetAddr)},
      {"gethostbyname", Entry(&FakeHostByName)},
      {"gethostbyaddr", Entry(&FakeHostByAddr)},
      {"socket", Entry(&FakeSocket)},
      {"closesocket", Entry(&FakeCloseSocket)},
      {"connect", Entry(&FakeConnect)},
      {"send", Entry(&FakeSend)},
      {"recv", Entry(&FakeRecv)},
      {"shutdown", Entry(&FakeShutdown)},
      {"select", Entry(&FakeSelect)},
      {"WSAAsyncSelect", Entry(&FakeAsyncSelect)},
      {"ioctlsocket", Entry(&FakeIoctl)},
      {"WSAIsBlocking", Entry(&FakeIsBlocking)},
  };
  for (const Pair& pair : entries) {
    if (std::strcmp(pair.name, name) == 0)
      return pair.entry;
  }
  return nullptr;
}

// Window handles of the recording platform: 0x1001 for its first window, and so on.
constexpr uintptr_t kFirstWindow = 0x1001;
// Handle 0x1003 gives index 2. A handle below the first wraps round to a huge value, so callers
// must compare the result with windows.size() before they use it.
size_t WindowIndex(HWND window) {
  return static_cast<size_t>(reinterpret_cast<uintptr_t>(window) - kFirstWindow);
}

}  // namespace

SocketCallCounts& Counts() {
  return g_counts;
}

FakeSocketScript& Script() {
  return g_script;
}

RecordingPlatform::RecordingPlatform() {
  g_counts = SocketCallCounts{};
  SetPlatformForTesting(this);
}

RecordingPlatform::~RecordingPlatform() {
  // Unregisters the object, so that no later call reaches a destroyed platform.
  SetPlatformForTesting(nullptr);
}

HMODULE RecordingPlatform::LoadLibraryA(LPCSTR name) {
  ++g_counts.loads;
  return PlatformCalls::LoadLibraryA(name);
}

// The real address is looked up first, because the wrappers call on to it. The name is compared as
// text, so it must be a string and not an ordinal.
FARPROC RecordingPlatform::GetProcAddress(HMODULE module, LPCSTR name) {
  FARPROC real = PlatformCalls::GetProcAddress(module, name);
  if (std::strcmp(name, "send") == 0)
    return Wrap(real, &g_real_send, &CountingSend);
  if (std::strcmp(name, "shutdown") == 0)
    return Wrap(real, &g_real_shutdown, &CountingShutdown);
  if (std::strcmp(name, "WSAStartup") == 0)
    return Wrap(real, &g_real_startup, &CountingStartup);
  if (std::strcmp(name, "WSACleanup") == 0)
    return Wrap(real, &g_real_cleanup, &CountingCleanup);
  return real;
}

BOOL RecordingPlatform::FreeLibrary(HMODULE module) {
  ++g_counts.frees;
  return PlatformCalls::FreeLibrary(module);
}

int RecordingPlatform::MessageBoxA(LPCSTR text, LPCSTR caption, UINT type) {
  // Null pointers become empty strings, since std::string cannot be built from null.
  boxes.push_back({text != nullptr ? text : "", caption != nullptr ? caption : "", type});
  return 1;
}

SHORT RecordingPlatform::GetAsyncKeyState(int virtual_key) {
  if (virtual_key != VK_ESCAPE)
    return 0;
  int read = escape_reads++;
  int from = escape_down_from_read;
  // escape_down_from_read is a read number counted from 0, and a negative value turns it off. With
  // 2, the first two reads find the key up and the third finds it down.
  bool down = escape_down || (from >= 0 && read >= from);
  // -32768 sets only the top bit, which means that the key is down now.
  return down ? static_cast<SHORT>(-32768) : 0;
}

DWORD RecordingPlatform::GetTickCount() {
  // The clock moves before it answers, so with a step of 1 no two calls see the same time, and
  // with a step of 0 it stands still.
  return tick += tick_step;
}

// A name already registered, in upper or lower case, gives 0, the failure value; new classes get
// 1, 2 and so on.
ATOM RecordingPlatform::RegisterClassA(const WNDCLASSA* window_class) {
  for (const std::string& name : registered_classes) {
    if (EqualsNoCase(name, window_class->lpszClassName))
      return 0;
  }
  registered_classes.emplace_back(window_class->lpszClassName);
  return static_cast<ATOM>(registered_classes.size());
}

HWND RecordingPlatform::CreateWindowExA(DWORD, LPCSTR class_name, LPCSTR window_name, DWORD style,
                                        int x, int y, int width, int height, HWND, HMENU, HINSTANCE,
                                        LPVOID) {
  if (fail_window)
    return nullptr;
  // The last two values are "hidden" and "alive": a new window is not hidden until ShowWindow()
  // hides it.
  windows.push_back({class_name, window_name, style, x, y, width, height, false, true});
  // Entries are never removed, so a handle keeps meaning the same window and is not given out
  // twice.
  return reinterpret_cast<HWND>(kFirstWindow + windows.size() - 1);
}

BOOL RecordingPlatform::ShowWindow(HWND window, int command) {
  size_t index = WindowIndex(window);
  if (index < windows.size() && command == SW_HIDE)
    windows[index].hidden = true;
  return FALSE;
}

// A window lives until a test clears its "alive" field; null and unknown handles are no windows.
BOOL RecordingPlatform::IsWindow(HWND window) {
  if (window == nullptr)
    return FALSE;
  size_t index = WindowIndex(window);
  return index < windows.size() && windows[index].alive;
}

FakeSocketPlatform::FakeSocketPlatform() {
  g_script = FakeSocketScript{};
}

// Loads nothing: only "wsock32.dll", in upper or lower case, gets the fake handle. Attempts that
// fail are counted as well.
HMODULE FakeSocketPlatform::LoadLibraryA(LPCSTR name) {
  ++g_counts.loads;
  return name != nullptr && EqualsNoCase(name, "wsock32.dll") ? FakeModule() : nullptr;
}

FARPROC FakeSocketPlatform::GetProcAddress(HMODULE module, LPCSTR name) {
  // A null or foreign handle finds no entry points, even for names that the table knows.
  return module == FakeModule() ? FakeEntry(name) : nullptr;
}

BOOL FakeSocketPlatform::FreeLibrary(HMODULE module) {
  ++g_counts.frees;
  return module == FakeModule() ? TRUE : FALSE;
}

}  // namespace nb::supportlib::testing
