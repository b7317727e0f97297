// CheckVXViaHTTP: the confirmation export. One HEAD request, HTTP/1.0 over the same socket
// layer and 4096-byte transfer buffer as the upload, tells how long the document is that the
// server now holds. The answer shows nothing: the caller says what went wrong.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "supportlib/exports.h"
#include "supportlib/http/http_stream.h"
#include "supportlib/http/response_header.h"
#include "supportlib/http/socket_layer.h"

namespace nb::supportlib {
namespace {

constexpr char kUserAgent[] = "Nimbrel/2.0";

// The request, the status and the announced length; 0 when no status came.
int32_t Head(ConnectionRecord& record, const char* path, const char* authorization,
             int32_t* length) {
  SocketLibrary& library = Sockets();
  const SocketEntryPoints& ws = library.entry;
  char* buffer = library.TransferBuffer;
  int written = 0;
  if (*authorization != '\0') {
    written = std::snprintf(buffer, kTransferBufferSize,
                            "HEAD %s HTTP/1.0\r\nUser-agent: %s\r\nAuthorization: %s\r\n\r\n", path,
                            kUserAgent, authorization);
  } else {
    written = std::snprintf(buffer, kTransferBufferSize,
                            "HEAD %s HTTP/1.0\r\nUser-agent: %s\r\n\r\n", path, kUserAgent);
  }
  if (written < 0 || static_cast<size_t>(written) >= kTransferBufferSize)
    return 0;
  const SOCKET s = ws.socket(AF_INET_WS, SOCK_STREAM_WS, 0);
  if (s == INVALID_SOCKET)
    return 0;
  int32_t status = 0;
  if (ws.connect(s, reinterpret_cast<const SOCKADDR*>(&record.address),
                 static_cast<int>(sizeof record.address)) != SOCKET_ERROR &&
      ws.send(s, buffer, written, 0) == written) {
    ResponseHeader header(false);
    // Each receive is bounded by the socket library's timeout; the block by kMaxBlock.
    while (!header.ended() && !header.too_long()) {
      const int n = ws.recv(s, buffer, static_cast<int>(kTransferBufferSize), 0);
      if (n <= 0 || n > static_cast<int>(kTransferBufferSize))
        break;
      size_t at = 0;
      while (!header.ended() && at < static_cast<size_t>(n))
        at += header.Scan(buffer + at, static_cast<size_t>(n) - at);
    }
    // A header block cut off before its end tells nothing for sure.
    if (header.ended() && header.status_read()) {
      status = header.status();
      *length = header.content_length();
    }
  }
  ws.closesocket(s);
  return status;
}

}  // namespace
}  // namespace nb::supportlib

extern "C" NB_EXPORT int32_t CheckVXViaHTTP(const char* url, const char* authorization,
                                            int32_t* length) {
  int32_t ignored = -1;
  int32_t* out = length != nullptr ? length : &ignored;
  *out = -1;
  int32_t status = -1;
  {
    nb::supportlib::HttpStream destination;
    destination.SetName(url, 0);
    if (destination.Open(nb::supportlib::kModeRead) && destination.connection() != nullptr) {
      status = nb::supportlib::Head(*destination.connection(), destination.path(),
                                    authorization != nullptr ? authorization : "", out);
    }
  }
  // As after an upload, the socket library is let go once the request is over.
  nb::supportlib::UnloadSockets();
  return status;
}
