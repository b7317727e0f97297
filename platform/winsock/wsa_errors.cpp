// Host errno values in the old interface's last-error numbers.
#include <cerrno>

#include "platform/winsock/host_side.h"
#include "platform/winsock/winsock.h"

namespace nb::winsock {

// Translates an errno value by searching a fixed table from the top and returning the first match.
// It only computes the number: storing it as the last error is left to the caller, which must also
// know that a call failed, since 0 has no row and would come back as WSAEINVAL.
int ErrorFromErrno(int host_errno) {
  struct Pair {
    int host;
    int old;
  };
  // Several host values may share one old number: EMFILE and ENFILE both give WSAEMFILE. EBADF
  // gives WSAENOTSOCK, so a closed descriptor reads the same as one that is no socket.
  static constexpr Pair kPairs[] = {
      {EINTR, WSAEINTR},
      {EBADF, WSAENOTSOCK},
      {ENOTSOCK, WSAENOTSOCK},
      {EACCES, WSAEACCES},
      {EPERM, WSAEACCES},
      {EFAULT, WSAEFAULT},
      {EINVAL, WSAEINVAL},
      {EMFILE, WSAEMFILE},
      {ENFILE, WSAEMFILE},
      {EAGAIN, WSAEWOULDBLOCK},
      {EINPROGRESS, WSAEINPROGRESS},
      {EALREADY, WSAEALREADY},
      {EDESTADDRREQ, WSAEDESTADDRREQ},
      {EMSGSIZE, WSAEMSGSIZE},
      {EPROTOTYPE, WSAEPROTOTYPE},
      {ENOPROTOOPT, WSAENOPROTOOPT},
      {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
      {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
      {EOPNOTSUPP, WSAEOPNOTSUPP},
      {EPFNOSUPPORT, WSAEPFNOSUPPORT},
      {EAFNOSUPPORT, WSAEAFNOSUPPORT},
      {EADDRINUSE, WSAEADDRINUSE},
      {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
      {ENETDOWN, WSAENETDOWN},
      {ENETUNREACH, WSAENETUNREACH},
      {ENETRESET, WSAENETRESET},
      {ECONNABORTED, WSAECONNABORTED},
      {ECONNRESET, WSAECONNRESET},
      {EPIPE, WSAECONNRESET},  // a send to a peer that has gone
      {ENOBUFS, WSAENOBUFS},
      {ENOMEM, WSAENOBUFS},
      {EISCONN, WSAEISCONN},
      {ENOTCONN, WSAENOTCONN},
      {ESHUTDOWN, WSAESHUTDOWN},
      {ETIMEDOUT, WSAETIMEDOUT},
      {ECONNREFUSED, WSAECONNREFUSED},
      {EHOSTDOWN, WSAEHOSTDOWN},
      {EHOSTUNREACH, WSAEHOSTUNREACH},
  };
  for (const Pair& pair : kPairs) {
    if (pair.host == host_errno)
      return pair.old;
  }
  // A value without a row, such as EIO, cannot be told from a real EINVAL afterwards.
  return WSAEINVAL;
}

}  // namespace nb::winsock
