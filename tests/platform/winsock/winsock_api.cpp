// Loads the socket library's entry points for the socket tests.
#include "tests/platform/winsock/winsock_api.h"

namespace nb::testing {
namespace {

// Writes null to out when the name is missing, so a failed look-up leaves no stale pointer.
template <typename Fn>
bool Find(HMODULE module, const char* name, Fn* out) {
  *out = EntryPointAs<Fn>(GetProcAddress(module, name));
  return *out != nullptr;
}

}  // namespace

bool WinsockApi::Load() {
  module = LoadLibraryA("wsock32.dll");
  if (module == nullptr)
    return false;
  // The results of these three are ignored: a library without them still loads, and tests that
  // need them check the pointers.
  Find(module, "WSASetBlockingHook", &WSASetBlockingHook);
  Find(module, "WSAUnhookBlockingHook", &WSAUnhookBlockingHook);
  Find(module, "WSACancelBlockingCall", &WSACancelBlockingCall);
  // The chain stops at the first missing name and leaves the later pointers null. The module stays
  // loaded after a failure until Free.
  return Find(module, "WSAStartup", &WSAStartup) && Find(module, "WSACleanup", &WSACleanup) &&
         Find(module, "WSAGetLastError", &WSAGetLastError) && Find(module, "htons", &htons) &&
         Find(module, "inet_addr", &inet_addr) && Find(module, "gethostbyname", &gethostbyname) &&
         Find(module, "gethostbyaddr", &gethostbyaddr) && Find(module, "socket", &socket) &&
         Find(module, "closesocket", &closesocket) && Find(module, "connect", &connect) &&
         Find(module, "send", &send) && Find(module, "recv", &recv) &&
         Find(module, "shutdown", &shutdown) && Find(module, "select", &select) &&
         Find(module, "WSAAsyncSelect", &WSAAsyncSelect) &&
         Find(module, "ioctlsocket", &ioctlsocket) && Find(module, "WSAIsBlocking", &WSAIsBlocking);
}

void WinsockApi::Free() {
  // Resetting the whole struct afterwards drops the pointers into the library and makes a second
  // Free do nothing.
  if (module != nullptr)
    FreeLibrary(module);
  *this = WinsockApi{};
}

}  // namespace nb::testing
