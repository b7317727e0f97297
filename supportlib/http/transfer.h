// Transfer: the one exchange of the HTTP engine with a server, HTTP/1.0 over the socket layer.
// With a source stream it uploads the stream's data with PUT (and the caller's Authorization
// value); without one it reads with GET, continuing on a connection an earlier read left open.
// The response body goes to buffer in both cases. Failures are shown in "TCP/IP-Error" boxes
// (none once Esc was seen); Esc held down before a receive ends the exchange silently.
//
// Choices of this implementation where failures must be told apart or inputs bounded:
// - An upload always closes its connection before the socket library is released, also when
//   the answer carried body bytes.
// - An answer that is not HTTP -- bytes whose header block ends, or whose connection closes,
//   without a status line -- fails with "Invalid HTTP response" rather than counting as
//   success; so does a header block longer than 64 KiB. A server that closes without sending
//   anything is still a success with 0 bytes.
// - A request whose header does not fit the 4096-byte transfer buffer (a path or Authorization
//   value of some 4000 characters) fails with "Request too long" instead of overrunning it.
// - A 401 answer is followed by at most kMaxCredentialRetries requests with credentials (a
//   prompt that keeps answering would otherwise resend for ever); the next 401 ends the
//   exchange with its status text.
// - A local file of 2 GiB or more, whose length the request's 32-bit Content-length cannot
//   carry, is refused before anything is sent with "file too large to send (2 GB or more)",
//   not with "GetEOF() error", which is the text for an empty file.
// - No cursor is changed: the platform draws none.
// - Waiting is bounded by the socket library: each connect, send and receive fails with
//   WSAETIMEDOUT (10060) after 30 seconds without completing (see platform/winsock/winsock.h).
#pragma once

#include <cstdint>

#include "supportlib/http/socket_layer.h"
#include "supportlib/http/stream.h"

namespace nb::supportlib {

// Requests sent again with credentials after 401 answers, in one transfer.
inline constexpr int kMaxCredentialRetries = 3;

// 1 on success, 0 on failure. authorization: the whole Authorization value of a PUT, "" or
// nullptr for none (GET sends cached credentials only). out_count (may be nullptr) receives the
// body bytes stored on success, 0 on failure. range_mode: read the whole answer until the server
// closes (the buffer limit then applies to the whole body). An upload releases the socket
// library at its end without the clean-up call.
int32_t Transfer(ConnectionRecord* connection, const char* host, const char* path,
                 const char* authorization, char* buffer, int32_t buffer_size, int32_t* out_count,
                 Stream* source, bool range_mode);

}  // namespace nb::supportlib
