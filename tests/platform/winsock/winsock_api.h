// The socket library's entry points, loaded through the platform's loader as the support library
// loads them, for the socket tests.
#pragma once

#include "platform/loader/loader.h"
#include "platform/winsock/winsock.h"

namespace nb::testing {

struct WinsockApi {
  HMODULE module = nullptr;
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
  LPFN_SELECT select = nullptr;
  LPFN_WSAASYNCSELECT WSAAsyncSelect = nullptr;
  LPFN_IOCTLSOCKET ioctlsocket = nullptr;
  LPFN_WSAISBLOCKING WSAIsBlocking = nullptr;
  // Optional: the blocking hook (null when the library lacks them).
  LPFN_WSASETBLOCKINGHOOK WSASetBlockingHook = nullptr;
  LPFN_WSAUNHOOKBLOCKINGHOOK WSAUnhookBlockingHook = nullptr;
  LPFN_WSACANCELBLOCKINGCALL WSACancelBlockingCall = nullptr;

  // Loads "wsock32.dll" and every entry point; false when any of the seventeen is missing.
  bool Load();
  void Free();
};

}  // namespace nb::testing
