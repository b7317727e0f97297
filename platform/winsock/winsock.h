/* The socket library of the stand-in platform (libwsock32.so, loaded as "wsock32.dll"): the
 * records, numbers and entry points of the 1.1 sockets interface as the support library uses
 * them. Nothing links against the library; callers load it by name and look the entry points up
 * (the LPFN_ types below are their signatures).
 *
 * Behaviour kept, and choices made where the old platform leaves one:
 * - WSAStartup accepts versions 1.0 to 2.2 (a higher request gets 2.2), fills the version word
 *   with the version granted and the high version with 2.2, and counts balanced start-ups; every
 *   other call except htons and inet_addr fails with WSANOTINITIALISED before a start-up.
 * - Failures set a per-thread last error (WSAGetLastError) with the old numbers: WSAETIMEDOUT
 *   10060, WSAECONNREFUSED 10061, WSAECONNRESET 10054, WSAHOST_NOT_FOUND 11001, ...
 * - Sockets are AF_INET only and blocking unless ioctlsocket(FIONBIO) says otherwise. A blocking
 *   connect, send or recv waits at most the library's bound (30 seconds, or the milliseconds in
 *   the environment variable NB_SOCKET_TIMEOUT_MS read at WSAStartup) and then fails with
 *   WSAETIMEDOUT; the connection is unusable afterwards. A blocking send returns only once every
 *   byte is handed to the host (or fails); a send to a closed peer fails with WSAECONNRESET,
 *   never with a signal.
 * - inet_addr reads the dotted forms of the old run time (a.b.c.d, a.b.c, a.b, a; decimal, octal
 *   or hex parts) and answers INADDR_NONE for anything else.
 * - gethostbyname and gethostbyaddr resolve through the host's resolver (so "localhost" and
 *   /etc/hosts work) into one host entry per thread, valid until that thread's next look-up. An
 *   address of 127.0.0.0/8 always has a name: "localhost" when the resolver knows none.
 * - select works on the old fd_set record (at most 64 sockets a set). WSAAsyncSelect needs window
 *   notifications, which this library does not offer: it fails with WSAEOPNOTSUPP.
 *   ioctlsocket knows FIONBIO and FIONREAD.
 * - Blocking hooks of the 1.1 interface, per thread: WSASetBlockingHook installs a hook (and
 *   answers the previous one, NULL for none), WSAUnhookBlockingHook removes it. A blocking
 *   connect, send or recv that has to wait calls the hook after every 10 ms of waiting; a call
 *   of WSACancelBlockingCall from the hook ends the waiting call with WSAEINTR (the connection
 *   is unusable afterwards). WSAIsBlocking answers TRUE while the hook runs inside a blocking
 *   call, else FALSE. The time-out bound holds with or without a hook. These three entries are
 *   not among the seventeen that every socket library has: a caller looks them up and does
 *   without them when they are missing.
 * - Names that the host's own socket headers also define (AF_INET, FIONBIO, ...) carry the
 *   suffix _WS, and the records have their own tags, so that a file can include both; integer
 *   widths are those of the old 32-bit interface (its "u_long" is uint32_t here).
 */
#ifndef NB_PLATFORM_WINSOCK_WINSOCK_H
#define NB_PLATFORM_WINSOCK_WINSOCK_H

#include <stdint.h>

#include "platform/win32/win32.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A socket: the host's descriptor, in the 32 bits of the old interface. */
typedef uint32_t SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0u))
#define SOCKET_ERROR (-1)

#define AF_UNSPEC_WS 0
#define AF_INET_WS 2
#define PF_INET_WS AF_INET_WS
#define SOCK_STREAM_WS 1
#define SOCK_DGRAM_WS 2
#define IPPROTO_TCP_WS 6
#define INADDR_NONE_WS 0xFFFFFFFFu
#define INADDR_ANY_WS 0x00000000u

/* shutdown's how */
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

/* send/recv flags */
#define MSG_OOB_WS 0x1
#define MSG_PEEK_WS 0x2
#define MSG_DONTROUTE_WS 0x4

/* ioctlsocket commands */
#define FIONBIO_WS ((LONG)0x8004667Eu)
#define FIONREAD_WS ((LONG)0x4004667Fu)

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
#define FD_SETSIZE_WS 64

/* Last-error numbers. */
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

typedef struct WSAData {
  WORD wVersion;     /* version granted: low byte major, high byte minor */
  WORD wHighVersion; /* highest version the library offers */
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  uint16_t iMaxSockets;
  uint16_t iMaxUdpDg;
  char* lpVendorInfo;
} WSADATA;

typedef struct nb_in_addr {
  uint32_t s_addr_ws; /* network order */
} IN_ADDR;

/* Family, port (network order), address, 8 zero bytes: 16 bytes. */
typedef struct nb_sockaddr_in {
  short sin_family;
  uint16_t sin_port;
  IN_ADDR sin_addr;
  char sin_zero[8];
} SOCKADDR_IN;

typedef struct nb_sockaddr {
  uint16_t sa_family;
  char sa_data[14];
} SOCKADDR;

/* The old host entry: 16-bit type and length fields. */
typedef struct nb_hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list; /* NULL-terminated; each h_length bytes in network order */
} HOSTENT;

typedef struct nb_fd_set {
  uint32_t fd_count;
  SOCKET fd_array[FD_SETSIZE_WS];
} WS_FD_SET;

typedef struct nb_timeval {
  LONG tv_sec;
  LONG tv_usec;
} WS_TIMEVAL;

/* The entry points, in the order the support library looks them up. */
typedef int(WINAPI* LPFN_WSASTARTUP)(WORD version_requested, WSADATA* data);
typedef int(WINAPI* LPFN_WSACLEANUP)(void);
typedef int(WINAPI* LPFN_WSAGETLASTERROR)(void);
typedef uint16_t(WINAPI* LPFN_HTONS)(uint16_t host_short);
typedef uint32_t(WINAPI* LPFN_INET_ADDR)(const char* text);
typedef HOSTENT*(WINAPI* LPFN_GETHOSTBYNAME)(const char* name);
typedef HOSTENT*(WINAPI* LPFN_GETHOSTBYADDR)(const char* address, int length, int type);
typedef SOCKET(WINAPI* LPFN_SOCKET)(int family, int type, int protocol);
typedef int(WINAPI* LPFN_CLOSESOCKET)(SOCKET s);
typedef int(WINAPI* LPFN_CONNECT)(SOCKET s, const SOCKADDR* name, int name_length);
typedef int(WINAPI* LPFN_SEND)(SOCKET s, const char* buffer, int length, int flags);
typedef int(WINAPI* LPFN_RECV)(SOCKET s, char* buffer, int length, int flags);
typedef int(WINAPI* LPFN_SHUTDOWN)(SOCKET s, int how);
typedef int(WINAPI* LPFN_SELECT)(int ignored, WS_FD_SET* read_set, WS_FD_SET* write_set,
                                 WS_FD_SET* except_set, const WS_TIMEVAL* timeout);
typedef int(WINAPI* LPFN_WSAASYNCSELECT)(SOCKET s, HWND window, UINT message, LONG events);
typedef int(WINAPI* LPFN_IOCTLSOCKET)(SOCKET s, LONG command, uint32_t* argument);
typedef BOOL(WINAPI* LPFN_WSAISBLOCKING)(void);

/* Optional entry points: the blocking hook. */
typedef BOOL(WINAPI* WS_BLOCKING_HOOK)(void);
typedef WS_BLOCKING_HOOK(WINAPI* LPFN_WSASETBLOCKINGHOOK)(WS_BLOCKING_HOOK hook);
typedef int(WINAPI* LPFN_WSAUNHOOKBLOCKINGHOOK)(void);
typedef int(WINAPI* LPFN_WSACANCELBLOCKINGCALL)(void);

#ifdef __cplusplus
}
#endif

#endif
