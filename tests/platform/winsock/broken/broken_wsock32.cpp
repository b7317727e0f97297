// Broken socket libraries for the tests of the socket layer's loading: the same entry points as
// libwsock32.so, none of them working, built three ways:
// NB_BROKEN_NO_ISBLOCKING  lacks WSAIsBlocking (start-up would succeed);
// NB_BROKEN_STARTUP_FAILS  start-up answers WSASYSNOTREADY;
// NB_BROKEN_VERSION_ZERO   start-up succeeds and reports version word 0.
// NbBrokenStartups and NbBrokenCleanups count the calls, for a test that keeps the library
// mapped with its own load.
#include "platform/winsock/winsock.h"

// Exports the socket entry points under their real names while the functions themselves carry
// other names, so they do not clash with the declarations in the header. Start-up is where the
// builds differ in behaviour; after it, the socket calls return their failure values without
// looking at their arguments. The two counters are the only state, changed by start-up and
// clean-up alone. The first macro sets the symbol name, and it sits on separate declarations
// because the compiler does not accept such a label on a function definition.
#define NB_BROKEN_ENTRY(name) __asm__(#name) __attribute__((visibility("default")))
#define NB_BROKEN_DATA __attribute__((visibility("default")))

extern "C" {

// Exported as plain C symbols, so a test can look them up by name in the mapped library. They
// start again from 0 if the library is unmapped and loaded anew.
NB_BROKEN_DATA int NbBrokenStartups = 0;
NB_BROKEN_DATA int NbBrokenCleanups = 0;

int BrokenStartup(WORD version, WSADATA* data) NB_BROKEN_ENTRY(WSAStartup);
int BrokenCleanup(void) NB_BROKEN_ENTRY(WSACleanup);
int BrokenGetLastError(void) NB_BROKEN_ENTRY(WSAGetLastError);
uint16_t BrokenHtons(uint16_t value) NB_BROKEN_ENTRY(htons);
uint32_t BrokenInetAddr(const char* text) NB_BROKEN_ENTRY(inet_addr);
HOSTENT* BrokenGetHostByName(const char* name) NB_BROKEN_ENTRY(gethostbyname);
HOSTENT* BrokenGetHostByAddr(const char* address, int length, int type)
    NB_BROKEN_ENTRY(gethostbyaddr);
SOCKET BrokenSocket(int family, int type, int protocol) NB_BROKEN_ENTRY(socket);
int BrokenCloseSocket(SOCKET s) NB_BROKEN_ENTRY(closesocket);
int BrokenConnect(SOCKET s, const SOCKADDR* name, int length) NB_BROKEN_ENTRY(connect);
int BrokenSend(SOCKET s, const char* buffer, int length, int flags) NB_BROKEN_ENTRY(send);
int BrokenRecv(SOCKET s, char* buffer, int length, int flags) NB_BROKEN_ENTRY(recv);
int BrokenShutdown(SOCKET s, int how) NB_BROKEN_ENTRY(shutdown);
int BrokenSelect(int ignored, WS_FD_SET* r, WS_FD_SET* w, WS_FD_SET* e, const WS_TIMEVAL* t)
    NB_BROKEN_ENTRY(select);
int BrokenAsyncSelect(SOCKET s, HWND window, UINT message, LONG events)
    NB_BROKEN_ENTRY(WSAAsyncSelect);
int BrokenIoctlSocket(SOCKET s, LONG command, uint32_t* argument) NB_BROKEN_ENTRY(ioctlsocket);

int BrokenStartup(WORD /*version*/, WSADATA* data) {
  // Counted before the outcome is decided, so failed start-ups are included.
  ++NbBrokenStartups;
#ifdef NB_BROKEN_STARTUP_FAILS
  (void)data;
  return WSASYSNOTREADY;
#else
  *data = WSADATA{};
#ifndef NB_BROKEN_VERSION_ZERO
  // Major and minor version sit in one byte each, so 0x0101 is version 1.1. Where this line is
  // left out, the cleared record keeps version 0 while start-up still returns success.
  data->wVersion = 0x0101;
#endif
  data->wHighVersion = 0x0101;
  return 0;
#endif
}
int BrokenCleanup(void) {
  ++NbBrokenCleanups;
  return 0;
}
int BrokenGetLastError(void) {
  return WSASYSNOTREADY;
}
// Returns the value in host order: port 80 stays 0x0050, where a little-endian machine should send
// 0x5000.
uint16_t BrokenHtons(uint16_t value) {
  return value;
}
uint32_t BrokenInetAddr(const char*) {
  return INADDR_NONE_WS;
}
HOSTENT* BrokenGetHostByName(const char*) {
  return nullptr;
}
HOSTENT* BrokenGetHostByAddr(const char*, int, int) {
  return nullptr;
}
SOCKET BrokenSocket(int, int, int) {
  return INVALID_SOCKET;
}
int BrokenCloseSocket(SOCKET) {
  return SOCKET_ERROR;
}
int BrokenConnect(SOCKET, const SOCKADDR*, int) {
  return SOCKET_ERROR;
}
int BrokenSend(SOCKET, const char*, int, int) {
  return SOCKET_ERROR;
}
int BrokenRecv(SOCKET, char*, int, int) {
  return SOCKET_ERROR;
}
int BrokenShutdown(SOCKET, int) {
  return SOCKET_ERROR;
}
int BrokenSelect(int, WS_FD_SET*, WS_FD_SET*, WS_FD_SET*, const WS_TIMEVAL*) {
  return SOCKET_ERROR;
}
int BrokenAsyncSelect(SOCKET, HWND, UINT, LONG) {
  return SOCKET_ERROR;
}
int BrokenIoctlSocket(SOCKET, LONG, uint32_t*) {
  return SOCKET_ERROR;
}

#ifndef NB_BROKEN_NO_ISBLOCKING
// Declared here and not with the others, so that the build without it has no such symbol at all
// and a look-up finds nothing.
BOOL BrokenIsBlocking(void) NB_BROKEN_ENTRY(WSAIsBlocking);
BOOL BrokenIsBlocking(void) {
  return FALSE;
}
#endif
}
