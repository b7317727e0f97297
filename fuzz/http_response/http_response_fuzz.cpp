// The HTTP engine's response handling fed with arbitrary answers through the fake socket
// library: the first byte picks the exchange (an upload or a read, range mode, a connection kept
// from an earlier read, a prompt that answers 401s), the second the answer buffer's size, and the
// rest is the answer, cut into receives by length bytes. Every exchange must end, keep within
// the answer buffer, close what it opened, release the socket library after an upload, and show
// only the engine's own texts or a status text that fits the header text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "supportlib/http/credentials.h"
#include "supportlib/http/http_stream.h"
#include "supportlib/http/socket_layer.h"
#include "supportlib/http/transfer.h"
#include "tests/supportlib/upload/test_platform.h"

namespace {

using namespace nb::supportlib;
using nb::supportlib::testing::FakeSocketPlatform;
using nb::supportlib::testing::Script;

void Require(bool condition) {
  if (!condition)
    std::abort();
}

// A source stream over bytes in memory.
class MemoryStream : public Stream {
 public:
  explicit MemoryStream(std::string data) : data_(std::move(data)) {}
  bool Exists() override { return true; }
  bool Delete(int32_t*) override { return false; }
  bool SetPos(int32_t offset, int32_t origin) override {
    if (origin != kFromStart || offset < 0 || static_cast<size_t>(offset) > data_.size())
      return false;
    position_ = static_cast<size_t>(offset);
    return true;
  }
  int32_t GetPos() override { return static_cast<int32_t>(position_); }
  int32_t GetEOF() override { return static_cast<int32_t>(data_.size()); }
  bool SetEOF(int32_t) override { return false; }
  bool Read(void* buffer, uint32_t count, uint32_t* bytes_read) override {
    size_t n = std::min<size_t>(count, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    *bytes_read = static_cast<uint32_t>(n);
    return true;
  }
  bool Write(const void*, uint32_t* count) override {
    *count = 0;
    return false;
  }
  bool Flush() override { return false; }
  bool GetCreateTime(TimeStamp*) override { return false; }
  bool GetTime(TimeStamp*) override { return false; }
  bool SetTime(TimeStamp) override { return false; }
  bool IsReadOnlyMedium() override { return true; }
  bool OpenImpl(int32_t) override { return true; }
  bool CloseImpl() override { return true; }

 private:
  std::string data_;
  size_t position_ = 0;
};

bool AnsweringPrompt(const char*, std::string* user, std::string* password) {
  *user = "u";
  *password = "p";
  return true;
}

bool IsEngineText(const std::string& text) {
  for (const char* known :
       {"GetEOF() error", "SetPos() error", "Read() error", "file length mismatch", "Cancelled",
        "Read Overflow", "Invalid HTTP response", "Request too long"}) {
    if (text == known)
      return true;
  }
  return text.rfind("Error: recv(), host 127.0.0.1, error ", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  const uint8_t mode = data[0];
  const bool upload = (mode & 1) != 0;
  const bool range_mode = (mode & 2) != 0;
  const bool kept = !upload && (mode & 4) != 0;
  const bool prompt_answers = (mode & 8) != 0;
  const bool recv_fails = (mode & 16) != 0;
  const int32_t buffer_size = (data[1] * 9) % 2049;

  FakeSocketPlatform platform;
  SetCredentialsPromptForTesting(prompt_answers ? &AnsweringPrompt : nullptr);
  // The answer: a length byte, then that many bytes (at most 4096 are received at once).
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  while (!rest.empty()) {
    size_t length = static_cast<uint8_t>(rest[0]) * 17u + 1u;
    rest.remove_prefix(1);
    length = std::min({length, rest.size(), size_t{4096}});
    Script().chunks.emplace_back(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  if (recv_fails)
    Script().recv_error_at = static_cast<int>(Script().chunks.size() / 2);

  HttpStream stream;
  stream.SetName(range_mode ? "http://127.0.0.1/cgi/nbweb.cgi/a.vx" : "http://127.0.0.1/a.vx", 0);
  Require(stream.Open(kModeRead));
  ConnectionRecord* record = stream.connection();
  if (kept)
    record->socket = 7;  // as an earlier read would have left it
  std::string buffer(static_cast<size_t>(buffer_size) + 16, '\x5A');
  MemoryStream source(std::string(5000, 'd'));
  int32_t count = -1;
  int32_t result = Transfer(record, stream.host(), stream.path(), "", buffer.data(), buffer_size,
                            &count, upload ? &source : nullptr, range_mode);
  Require(result == 0 || result == 1);
  Require(count >= 0 && count <= buffer_size);
  Require(result == 1 || count == 0);
  for (size_t i = static_cast<size_t>(buffer_size); i < buffer.size(); ++i)
    Require(buffer[i] == '\x5A');
  for (const auto& box : platform.boxes) {
    Require(box.title == "TCP/IP-Error");
    Require(IsEngineText(box.text) || box.text.size() < 384);
  }
  if (upload) {
    Require(Sockets().module == nullptr);
    Require(Script().open_sockets == 0);
  } else if (record->socket != -1) {
    Require(result == 1 && count > 0 && !range_mode);  // kept for the next read
  } else {
    Require(Script().open_sockets <= 0);
  }
  UnloadSockets();
  FreeCredentialsCache();
  SetCredentialsPromptForTesting(nullptr);
  return 0;
}
