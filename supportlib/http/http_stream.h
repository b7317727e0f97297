// The stream over an http:// URL: opening it loads the socket library, splits the URL into host,
// port and path and resolves the host into the stream's ConnectionRecord; Read fetches with GET
// (one byte range at a time when the name contains "nbweb.cgi"). Writing, lengths and times are
// not available.
//
// Choices of this implementation:
// - A range path that does not fit its 256-byte buffer fails the Read; nothing is sent.
// - CloseImpl closes a socket still held in the connection record (a read that left its
//   connection open) while the socket library is loaded, instead of leaving it open for good.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "supportlib/http/socket_layer.h"
#include "supportlib/http/stream.h"

namespace nb::supportlib {

// Host, port and path of a name after its "http://".
struct UrlParts {
  std::string host;   // up to the first "/" and before any ":"
  int32_t port = 80;  // the number after the ":" read like atoi, no check; 80 without a ":"
  std::string path;   // from the first "/" on; empty when there is none
};
UrlParts SplitHttpUrl(std::string_view after_scheme);

// Whether a name can be opened as an HTTP stream: at least 7 characters, "http://" at the start
// and ".vx" at the end, case ignored.
bool IsHttpVxName(std::string_view name);

class HttpStream : public Stream {
 public:
  HttpStream() = default;
  // Frees the connection record, the host and the path; the base destructor frees the name.
  ~HttpStream() override;

  [[nodiscard]] bool Exists() override { return true; }
  [[nodiscard]] bool Delete(int32_t* out_code) override;
  // kFromStart sets the position, kFromCurrent adds to it; other origins fail.
  [[nodiscard]] bool SetPos(int32_t offset, int32_t origin) override;
  int32_t GetPos() override { return position_; }
  // -1: the length is not available.
  int32_t GetEOF() override { return -1; }
  [[nodiscard]] bool SetEOF(int32_t /*length*/) override { return false; }
  // GET of count bytes into buffer (at the stream position, in range mode); *bytes_read is the
  // body bytes stored. True at once for a count of 0. The position does not move.
  [[nodiscard]] bool Read(void* buffer, uint32_t count, uint32_t* bytes_read) override;
  [[nodiscard]] bool Write(const void* buffer, uint32_t* count) override;
  [[nodiscard]] bool Flush() override { return false; }
  [[nodiscard]] bool GetCreateTime(TimeStamp* /*out*/) override { return false; }
  [[nodiscard]] bool GetTime(TimeStamp* /*out*/) override { return false; }
  [[nodiscard]] bool SetTime(TimeStamp /*stamp*/) override { return false; }
  [[nodiscard]] bool IsReadOnlyMedium() override { return true; }
  // The base SetName; keeps flags and sets range mode when the name contains "nbweb.cgi"
  // (case counts).
  void SetName(const char* name, uint32_t flags) override;
  // Loads the socket library, checks and splits the name, resolves the host. On failure
  // everything set is freed again. The mode is not used.
  [[nodiscard]] bool OpenImpl(int32_t mode) override;
  // Frees the connection record, the host and the path; true.
  [[nodiscard]] bool CloseImpl() override;

  const char* host() const { return host_.get(); }
  int32_t port() const { return port_; }
  const char* path() const { return path_.get(); }
  ConnectionRecord* connection() const { return connection_.get(); }
  uint32_t flags() const { return flags_; }
  bool range_mode() const { return range_mode_; }
  // Called by ResolveHost.
  void AttachConnection(std::unique_ptr<ConnectionRecord> record);

 private:
  void FreeConnection();

  int32_t position_ = 0;
  std::unique_ptr<char[]> host_;
  int32_t port_ = 80;
  std::unique_ptr<char[]> path_;
  std::unique_ptr<ConnectionRecord> connection_;
  uint32_t flags_ = 0;
  bool range_mode_ = false;
};

}  // namespace nb::supportlib
