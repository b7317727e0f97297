// Transfer: connect, send the PUT or GET request, scan the response and store its body, with the
// failure boxes and the release of the socket library after an upload.
#include "supportlib/http/transfer.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "supportlib/http/credentials.h"
#include "supportlib/http/http_stream.h"
#include "supportlib/http/platform_calls.h"
#include "supportlib/http/response_header.h"

namespace nb::supportlib {
namespace {

constexpr char kUserAgent[] = "Nimbrel/2.0";
constexpr char kCrLf[] = "\r\n";
constexpr char kInvalidResponse[] = "Invalid HTTP response";
constexpr char kRequestTooLong[] = "Request too long";
constexpr char kFileTooLarge[] = "file too large to send (2 GB or more)";
constexpr int kChunkSize = static_cast<int>(kTransferBufferSize);

// Text formed piece by piece into a fixed buffer; remembers when a piece did not fit.
class BufferText {
 public:
  // size must be at least 1, because the terminator is written at once.
  BufferText(char* buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }

  __attribute__((format(printf, 2, 3))) void Add(const char* format, ...) {
    if (overflow_)
      return;
    va_list arguments;
    va_start(arguments, format);
    int written = std::vsnprintf(buffer_ + length_, size_ - length_, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length it wanted without the terminator, so a result equal to the
    // space left was already cut. With 96 bytes left, 95 characters fit and 96 overflow. The
    // overflow sticks: later pieces are dropped and length_ stays at the last whole piece, so
    // callers need to test overflow() just once, before sending.
    if (written < 0 || static_cast<size_t>(written) >= size_ - length_)
      overflow_ = true;
    else
      length_ += static_cast<size_t>(written);
  }
  bool overflow() const { return overflow_; }
  int length() const { return static_cast<int>(length_); }

 private:
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
  bool overflow_ = false;
};

// The body block of a socket library with a blocking hook: few enough send calls that their
// cost is small beside the copying, small enough to stay in the caches.
constexpr uint32_t kBodyBlockSize = 128 * 1024;

// The blocking hook of a send: Esc (sampled, see EscapePressed) cancels the waiting call.
BOOL WINAPI CancelOnEscape() {
  // The cancel entry point is called without a null test because SendBody installs this hook only
  // when blocking_hook() has answered true. Returning FALSE tells the socket library that the hook
  // has no more work for now.
  if (EscapePressed())
    Sockets().optional.WSACancelBlockingCall();
  return FALSE;
}

// Installs CancelOnEscape for its lifetime (nothing when optional is null).
class BlockingHookScope {
 public:
  explicit BlockingHookScope(const OptionalSocketEntryPoints* optional) : optional_(optional) {
    if (optional_ != nullptr)
      optional_->WSASetBlockingHook(&CancelOnEscape);
  }
  ~BlockingHookScope() {
    if (optional_ != nullptr)
      optional_->WSAUnhookBlockingHook();
  }
  BlockingHookScope(const BlockingHookScope&) = delete;
  BlockingHookScope& operator=(const BlockingHookScope&) = delete;

 private:
  const OptionalSocketEntryPoints* optional_;
};

// What a stage tells its caller: kGoOn passes to the next stage, kRetry makes Run start another
// Attempt, and the other three end the exchange. kFailure has already been through FailText or
// FailCall; kSilent fails without a box.
enum class Step { kGoOn, kSuccess, kFailure, kSilent, kRetry };

// State of a single transfer, meant for one Run: stored_, asked_ and credential_retries_ are not
// reset between attempts. Null strings become empty and a negative buffer size becomes 0, so the
// stages need not test for them.
class Exchange {
 public:
  Exchange(ConnectionRecord* record, const char* host, const char* path, const char* authorization,
           char* buffer, int32_t buffer_size, Stream* source, bool range_mode)
      : library_(Sockets()),
        ws_(library_.entry),
        record_(record),
        host_(host != nullptr ? host : ""),
        path_(path != nullptr ? path : ""),
        authorization_(authorization != nullptr ? authorization : ""),
        buffer_(buffer),
        buffer_size_(buffer_size < 0 ? 0 : buffer_size),
        source_(source),
        range_mode_(range_mode),
        sock_(record->socket) {}

  int32_t Run(int32_t* out_count) {
    Step step = Step::kRetry;
    while (step == Step::kRetry)
      step = Attempt();
    bool success = step == Step::kSuccess;
    // Finish runs on every outcome, so the stages may return early without closing the socket
    // themselves.
    Finish(success, out_count);
    return success ? 1 : 0;
  }

 private:
  Step Attempt() {
    Step step = Step::kGoOn;
    // A socket taken over from the record skips the connect; after FailStatus has set sock_ to -1,
    // the next attempt makes a new connection here.
    if (sock_ == -1)
      step = Connect();
    if (step != Step::kGoOn)
      return step;
    Announce();
    step = source_ != nullptr ? SendUpload() : SendRead();
    if (step != Step::kGoOn)
      return step;
    return ReceiveResponse();
  }

  Step Connect() {
    SOCKET s = ws_.socket(AF_INET_WS, SOCK_STREAM_WS, 0);
    if (s == INVALID_SOCKET)
      return FailCall("socket");
    // Stored before connect is tried, so that Finish closes the socket when connect fails. The
    // record does not get it yet: record_->socket still being -1 is what tells SendRead that a
    // request must be sent.
    sock_ = static_cast<int32_t>(s);
    Status(-1, 0, "Connecting to host...");
    if (ws_.connect(s, reinterpret_cast<const SOCKADDR*>(&record_->address),
                    static_cast<int>(sizeof record_->address)) == SOCKET_ERROR)
      return FailCall("connect");
    return Step::kGoOn;
  }

  void Announce() {
    if (range_mode_) {
      ShowStatus(record_, path_, 0, 1);
    } else if (record_->bytes_so_far == 0) {
      // A continued read has bytes_so_far above 0 and keeps its remaining count; only the first
      // piece resets it to -1, meaning unknown.
      Status(-1, 0, "Downloading %s ...", path_);
      record_->remaining = -1;
    }
  }

  Step SendUpload() {
    const int32_t length = source_->GetEOF();
    if (length <= 0)
      return FailText(source_->length_too_large() ? kFileTooLarge : "GetEOF() error");
    if (!source_->SetPos(0, kFromStart))
      return FailText("SetPos() error");
    // The request is formed in the same buffer SendBody may use for file data, so it has to be
    // sent before the body is read.
    BufferText request(library_.TransferBuffer, kTransferBufferSize);
    request.Add("PUT %s HTTP/1.0%sUser-agent: %s%sContent-length: %" PRId32 "%s", path_, kCrLf,
                kUserAgent, kCrLf, length, kCrLf);
    if (*authorization_ != '\0')
      request.Add("Authorization: %s%s", authorization_, kCrLf);
    request.Add("%s", kCrLf);
    if (request.overflow())
      return FailText(kRequestTooLong);
    if (Send(library_.TransferBuffer, request.length()) == SOCKET_ERROR)
      return FailCall("send");
    const TimeMark start = Now();
    int64_t total = 0;
    Step step = SendBody(length, &total);
    if (step != Step::kGoOn)
      return step;
    ShowTransferRate(record_, start, Now(), static_cast<int32_t>(total));
    // Catches a source that shrank or grew after GetEOF. With a length of 10000 the totals run
    // 4096, 8192, 10000; if the file has grown to 12288 bytes, the third block brings the total to
    // 12288 and the upload fails here.
    if (total != length)
      return FailText("file length mismatch");
    // Closing only the sending side marks the end of the request while the answer can still be
    // received.
    if (ws_.shutdown(static_cast<SOCKET>(sock_), SD_SEND) == SOCKET_ERROR)
      return FailCall("shutdown");
    return Step::kGoOn;
  }

  // The body: blocks of the source, each sent with one send call, with the status and the Esc
  // check after each. In 4096-byte chunks through the transfer buffer -- unless the socket
  // library has a blocking hook: then in blocks of kBodyBlockSize, and Esc is also checked while
  // a send waits (the hook cancels it), so a larger block does not hold off a cancellation.
  Step SendBody(int32_t length, int64_t* total) {
    char* block = library_.TransferBuffer;
    uint32_t block_size = kTransferBufferSize;
    std::unique_ptr<char[]> large;
    const OptionalSocketEntryPoints& optional = library_.optional;
    if (optional.blocking_hook()) {
      // If this allocation fails, the upload goes on with the small transfer buffer and without
      // the hook.
      large.reset(new (std::nothrow) char[kBodyBlockSize]);
      if (large) {
        block = large.get();
        block_size = kBodyBlockSize;
      }
    }
    BlockingHookScope hook(large ? &optional : nullptr);
    for (;;) {
      uint32_t got = 0;
      // The count is checked against the block before it is used as a send length.
      if (!source_->Read(block, block_size, &got) || got > block_size)
        return FailText("Read() error");
      if (got == 0)
        break;
      int sent = Send(block, static_cast<int>(got));
      if (sent == SOCKET_ERROR)
        return FailCall("send");
      *total += sent;
      // A source that grows past its length can no longer match it: stop sending.
      if (*total > length)
        break;
      // The check above has ended the loop for totals beyond length, so this narrowing to 32 bits
      // cannot overflow.
      Status(static_cast<int32_t>(*total), length, "%" PRId64 " of %" PRId32 " bytes", *total,
             length);
      if (EscapePressed())
        return FailText("Cancelled");
    }
    return Step::kGoOn;
  }

  Step SendRead() {
    if (record_->socket != -1)
      return Step::kGoOn;  // a kept connection: its body goes on
    BufferText request(library_.TransferBuffer, kTransferBufferSize);
    request.Add(
        "GET %s HTTP/1.0%sConnection: Keep-Alive%sUser-agent: %s%s"
        "Accept: application/nimbrel, */*",
        path_, kCrLf, kCrLf, kUserAgent, kCrLf);
    // Set by FailStatus after a 401, so the first request goes out without it. The Accept line has
    // no line end of its own: this piece begins with one, and the last piece ends the final header
    // line and adds the blank line.
    if (credentials_)
      request.Add("\r\nAuthorization: Basic %s", credentials_->c_str());
    request.Add("\r\n\r\n");
    if (request.overflow())
      return FailText(kRequestTooLong);
    if (Send(library_.TransferBuffer, request.length()) == SOCKET_ERROR)
      return FailCall("send");
    return Step::kGoOn;
  }

  Step ReceiveResponse() {
    const TimeMark start = Now();
    // Taken before the loop because StoreBody writes sock_ into the record, after which the test
    // would answer true for a new connection as well.
    const bool kept = record_->socket != -1;
    ResponseHeader header(kept);
    for (;;) {
      PlatformCalls& platform = Platform();
      // The high bit says that the key is down now. The second call uses up the "pressed since the
      // last call" state, so that a later query does not report this same press.
      if ((platform.GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0) {
        platform.GetAsyncKeyState(VK_ESCAPE);
        return Step::kSilent;
      }
      int n = ws_.recv(static_cast<SOCKET>(sock_), library_.TransferBuffer, kChunkSize, 0);
      // 0 means the server has closed its side, which in HTTP/1.0 is a regular end of the body.
      if (n == 0)
        break;
      if (n < 0 || n > kChunkSize)
        return FailCall("recv");
      const char* chunk = library_.TransferBuffer;
      const size_t size = static_cast<size_t>(n);
      size_t at = 0;
      const bool was_ended = header.ended();
      // at counts the header bytes consumed, so the body starts at chunk + at. In a chunk of 300
      // bytes whose header ends after 180, StoreBody gets the remaining 120.
      while (!header.ended() && at < size) {
        at += header.Scan(chunk + at, size - at);
        if (header.TakeNewStatus()) {
          if (!header.status_ok())
            return FailStatus(header, std::string_view(chunk, size));
          if (range_mode_)
            ShowStatus(record_, header.status_text(), -1, 0);
        }
        if (header.too_long())
          return FailText(kInvalidResponse);
      }
      if (header.ended()) {
        if (!kept && !header.status_read())
          return FailText(kInvalidResponse);
        // Done only for the chunk in which the header ends; repeating it later would undo the
        // countdown kept by StoreBody.
        if (!was_ended && !range_mode_)
          record_->remaining = header.content_length();
        Step step = StoreBody(chunk + at, size - at);
        if (step != Step::kGoOn)
          return step;
      }
      if (source_ == nullptr)
        Status(stored_, buffer_size_, "%" PRId32 " bytes", stored_);
      if (EscapePressed())
        return FailText("Cancelled");
    }
    if (!kept && header.received_any() && !header.status_read())
      return FailText(kInvalidResponse);
    if (source_ == nullptr && range_mode_)
      ShowTransferRate(record_, start, Now(), stored_);
    return Step::kSuccess;
  }

  // Body bytes of one chunk; kSuccess when a read outside range mode has what it came for.
  Step StoreBody(const char* body, size_t count) {
    // Added in 64 bits so the sum cannot overflow. With a buffer of 1024 and 1000 bytes stored, 24
    // more fit and 25 fail; nothing of a chunk that does not fit is copied.
    if (int64_t{stored_} + static_cast<int64_t>(count) > int64_t{buffer_size_})
      return FailText("Read Overflow");
    if (count > 0)
      std::memcpy(buffer_ + stored_, body, count);
    stored_ += static_cast<int32_t>(count);
    if (range_mode_)
      return Step::kGoOn;
    // Counts down a known length: 1000 less 400 leaves 600. Receiving more than was announced
    // turns it back to -1, unknown.
    if (record_->remaining != -1) {
      record_->remaining -= static_cast<int32_t>(count);
      if (record_->remaining < 0)
        record_->remaining = -1;
    }
    // From here the connection counts as kept, and a later Transfer goes on receiving without a
    // new request, unless Finish closes it.
    record_->socket = sock_;
    if (EscapePressed())
      return FailText("Cancelled");
    // A chunk that ended exactly with the header brings no body bytes, so another receive is
    // needed.
    return stored_ > 0 ? Step::kSuccess : Step::kGoOn;
  }

  // A status outside 200-299: a 401 with credentials starts over on a new connection, at most
  // kMaxCredentialRetries times.
  Step FailStatus(const ResponseHeader& header, std::string_view received) {
    if (header.status() == 401 && record_->owner != nullptr &&
        credential_retries_ < kMaxCredentialRetries) {
      // received points into the transfer buffer, so the credentials must be worked out before the
      // next request overwrites it. asked_ is false for the first 401 and true for later ones.
      std::optional<std::string> credentials = FindCredentials(*record_->owner, received, asked_);
      asked_ = true;
      if (credentials) {
        ++credential_retries_;
        credentials_ = std::move(credentials);
        ws_.shutdown(static_cast<SOCKET>(sock_), SD_BOTH);
        ws_.closesocket(static_cast<SOCKET>(sock_));
        // Both must become -1: sock_ makes Attempt connect again, and the record's socket makes
        // SendRead send a fresh request instead of waiting for more body.
        record_->socket = -1;
        sock_ = -1;
        return Step::kRetry;
      }
    }
    std::strcpy(status_text_, header.status_text());
    return FailText(status_text_);
  }

  Step FailText(const char* text) {
    if (!library_.EscapeSeen)
      ShowLibraryBox(text, "TCP/IP-Error");
    return Step::kFailure;
  }

  Step FailCall(const char* call) {
    if (!library_.EscapeSeen)
      ReportSocketError(record_, host_, call, true);
    return Step::kFailure;
  }

  int Send(const char* data, int length) {
    return ws_.send(static_cast<SOCKET>(sock_), data, length, 0);
  }

  __attribute__((format(printf, 4, 5))) void Status(int32_t part, int32_t whole, const char* format,
                                                    ...) {
    if (!HasStatusWindow(record_))
      return;
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    // Longer texts, such as a long path, are cut to 255 characters.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    ShowStatus(record_, text, part, whole);
  }

  void Finish(bool success, int32_t* out_count) {
    if (out_count != nullptr)
      *out_count = success ? stored_ : 0;
    // Only a read outside range mode that stored something, and whose caller took the count,
    // leaves its connection open; without out_count the caller could not tell that there is more
    // to fetch.
    const bool keep = sock_ != -1 && out_count != nullptr && *out_count != 0 && !range_mode_ &&
                      source_ == nullptr;
    if (keep) {
      record_->bytes_so_far += stored_;
      Status(-1, 0, "Downloading %s ...(%" PRId32 ")", path_, record_->bytes_so_far);
    } else if (sock_ != -1) {
      ws_.closesocket(static_cast<SOCKET>(sock_));
      // Resetting the record makes the next read begin with a new connection, a new request and a
      // fresh count.
      record_->socket = -1;
      record_->bytes_so_far = 0;
      record_->remaining = -1;
      if (!range_mode_)
        ShowStatus(record_, "", -1, 0);
    }
    if (source_ != nullptr) {
      // Cleared before the unload so that UnloadSockets leaves out the clean-up call. The unload
      // comes last because closesocket above still goes through the library's entry points.
      library_.started = false;
      UnloadSockets();
    }
  }

  SocketLibrary& library_;
  const SocketEntryPoints& ws_;
  ConnectionRecord* record_;
  const char* host_;
  const char* path_;
  const char* authorization_;
  char* buffer_;
  int32_t buffer_size_;
  Stream* source_;
  bool range_mode_;
  // The socket in use by this exchange; record_->socket holds it only once StoreBody has run
  // outside range mode, or when it was taken over from an earlier read.
  int32_t sock_;
  int32_t stored_ = 0;
  bool asked_ = false;
  int credential_retries_ = 0;
  std::optional<std::string> credentials_;
  char status_text_[ResponseHeader::kTextSize] = {};
};

}  // namespace

int32_t Transfer(ConnectionRecord* connection, const char* host, const char* path,
                 const char* authorization, char* buffer, int32_t buffer_size, int32_t* out_count,
                 Stream* source, bool range_mode) {
  // Tested before Exchange is built, because its constructor reads the record's socket and its
  // stages call the library's entry points directly.
  if (connection == nullptr || Sockets().module == nullptr) {
    if (out_count != nullptr)
      *out_count = 0;
    return 0;
  }
  return Exchange(connection, host, path, authorization, buffer, buffer_size, source, range_mode)
      .Run(out_count);
}

}  // namespace nb::supportlib
