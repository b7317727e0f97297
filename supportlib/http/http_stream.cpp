// The HTTP stream: name checks, URL splitting, open and close, and reads through Transfer.
#include "supportlib/http/http_stream.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/base/ansi.h"
#include "supportlib/http/response_header.h"
#include "supportlib/http/transfer.h"

namespace nb::supportlib {
namespace {

// Serves reads of a ".vx" file over HTTP. SetName decides whether reads ask for byte ranges,
// OpenImpl splits the name and has ResolveHost attach a connection record, and Read hands host,
// path and record to Transfer. Host, path and record exist together only while the stream is open:
// a failed open and a close both drop them through FreeConnection, and Read refuses to run when
// one is missing.
constexpr std::string_view kScheme = "http://";
// Includes the terminator, so the path with its range suffix may have at most 255 characters.
constexpr size_t kRangePathSize = 256;

// A heap copy of text (nullptr when it cannot be allocated).
std::unique_ptr<char[]> CopyText(std::string_view text) {
  std::unique_ptr<char[]> copy(new (std::nothrow) char[text.size() + 1]);
  if (copy) {
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
  }
  return copy;
}

}  // namespace

// "example.com:8080/a/b.vx" gives host "example.com", port 8080 and path "/a/b.vx". The path is
// split off first, so a colon inside it is not taken for a port.
UrlParts SplitHttpUrl(std::string_view after_scheme) {
  UrlParts parts;
  size_t slash = after_scheme.find('/');
  std::string_view host = after_scheme.substr(0, slash);
  if (slash != std::string_view::npos)
    parts.path = std::string(after_scheme.substr(slash));
  size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    parts.port = LeadingInteger(std::string(host.substr(colon + 1)).c_str());
    host = host.substr(0, colon);
  }
  parts.host = std::string(host);
  return parts;
}

bool IsHttpVxName(std::string_view name) {
  return name.size() >= kScheme.size() && EqualsNoCase(name.substr(0, kScheme.size()), kScheme) &&
         name.size() >= 3 && EqualsNoCase(name.substr(name.size() - 3), ".vx");
}

HttpStream::~HttpStream() {
  if (host_)
    FreeConnection();
}

bool HttpStream::Delete(int32_t* /*out_code*/) {
  return false;
}

bool HttpStream::SetPos(int32_t offset, int32_t origin) {
  if (origin == kFromStart) {
    position_ = offset;
    return true;
  }
  if (origin == kFromCurrent) {
    // Added as unsigned because signed overflow is undefined; the sum wraps instead.
    position_ =
        static_cast<int32_t>(static_cast<uint32_t>(position_) + static_cast<uint32_t>(offset));
    return true;
  }
  return false;
}

bool HttpStream::Read(void* buffer, uint32_t count, uint32_t* bytes_read) {
  *bytes_read = 0;
  if (count == 0)
    return true;
  if (!connection_ || !host_ || !path_)
    return false;
  int32_t size = count > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(count);
  char range_path[kRangePathSize];
  const char* target = path_.get();
  if (range_mode_) {
    // The range includes both ends: position 100 and size 50 append ";bytes=100-149". The 64-bit
    // sum keeps a position near INT32_MAX from overflowing.
    int written =
        std::snprintf(range_path, sizeof range_path, "%s;bytes=%" PRId64 "-%" PRId64, path_.get(),
                      int64_t{position_}, int64_t{position_} + int64_t{size} - 1);
    if (written < 0 || static_cast<size_t>(written) >= sizeof range_path)
      return false;
    target = range_path;
  }
  int32_t stored = 0;
  // The bytes stored are reported even when the result is not 1, so a failed read can still have
  // filled part of the buffer.
  int32_t result = Transfer(connection_.get(), host_.get(), target, nullptr,
                            static_cast<char*>(buffer), size, &stored, nullptr, range_mode_);
  *bytes_read = static_cast<uint32_t>(stored);
  return result == 1;
}

bool HttpStream::Write(const void* /*buffer*/, uint32_t* count) {
  *count = 0;
  return false;
}

void HttpStream::SetName(const char* name, uint32_t flags) {
  Stream::SetName(name, flags);
  flags_ = flags;
  // Tests the name the base class now holds, which may be null.
  range_mode_ = this->name() != nullptr && std::strstr(this->name(), "nbweb.cgi") != nullptr;
}

bool HttpStream::OpenImpl(int32_t /*mode*/) {
  if (LoadSockets() != 0 && name() != nullptr && IsHttpVxName(name())) {
    UrlParts parts = SplitHttpUrl(std::string_view(name()).substr(kScheme.size()));
    host_ = CopyText(parts.host);
    path_ = CopyText(parts.path);
    port_ = parts.port;
    // ResolveHost works on this stream and attaches the record to it, so host and port must be set
    // before the call.
    if (host_ && path_ && ResolveHost(*this) != 0)
      return true;
  }
  static_cast<void>(CloseImpl());
  return false;
}

bool HttpStream::CloseImpl() {
  FreeConnection();
  return true;
}

void HttpStream::AttachConnection(std::unique_ptr<ConnectionRecord> record) {
  connection_ = std::move(record);
}

void HttpStream::FreeConnection() {
  SocketLibrary& library = Sockets();
  // closesocket is a pointer loaded from the library, so it is called only while the module is
  // loaded. The socket must be closed before the record holding its number is freed.
  if (connection_ && connection_->socket != -1 && library.module != nullptr)
    library.entry.closesocket(static_cast<SOCKET>(connection_->socket));
  connection_.reset();
  host_.reset();
  path_.reset();
}

}  // namespace nb::supportlib
