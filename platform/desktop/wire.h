// The desktop's wire format: frames and typed fields, one encoder and one decoder for every
// message of protocol.h.
//
// Frame: u32 length (of everything after it), u16 type, u32 request id, payload. All numbers are
// little-endian. Payload fields: integers of fixed width; strings as u32 length + bytes; lists as
// u32 count + elements. A frame longer than kMaxFrame, a field running past the payload, or bytes
// left over after the last field make the frame malformed; nothing is read past the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace nb::desktop {

inline constexpr std::size_t kFrameHeaderSize = 10;  // length + type + request id
inline constexpr std::size_t kMaxFrame = 64 * 1024;  // whole frame, header included

struct Frame {
  uint16_t type = 0;
  uint32_t request_id = 0;  // 0 for events and notifications
  std::vector<uint8_t> payload;
};

// Appends fields to a payload.
class Writer {
 public:
  void Put(uint8_t v) { bytes_.push_back(v); }
  void Put(int8_t v) { Put(static_cast<uint8_t>(v)); }
  void Put(bool v) { Put(static_cast<uint8_t>(v ? 1 : 0)); }
  void Put(uint16_t v) { PutLittle(v, 2); }
  void Put(int16_t v) { PutLittle(static_cast<uint16_t>(v), 2); }
  void Put(uint32_t v) { PutLittle(v, 4); }
  void Put(int32_t v) { PutLittle(static_cast<uint32_t>(v), 4); }
  void Put(uint64_t v) { PutLittle(v, 8); }
  void Put(int64_t v) { PutLittle(static_cast<uint64_t>(v), 8); }
  void Put(const std::string& v);
  template <typename T>
  void Put(const std::vector<T>& list) {
    Put(static_cast<uint32_t>(list.size()));
    for (const T& item : list)
      Put(item);
  }
  // A struct with NB_FIELDS.
  template <typename T,
            typename = decltype(std::declval<const T&>().Visit(std::declval<Writer&>()))>
  void Put(const T& record) {
    record.Visit(*this);
  }
  template <typename... T>
  void operator()(const T&... fields) {
    (Put(fields), ...);
  }

  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  void PutLittle(uint64_t v, int width);
  std::vector<uint8_t> bytes_;
};

// Reads fields from a payload; after the first failure every read fails and ok() is false.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}
  Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  void Get(uint8_t& v) { v = static_cast<uint8_t>(GetLittle(1)); }
  void Get(int8_t& v) { v = static_cast<int8_t>(GetLittle(1)); }
  void Get(bool& v);
  void Get(uint16_t& v) { v = static_cast<uint16_t>(GetLittle(2)); }
  void Get(int16_t& v) { v = static_cast<int16_t>(GetLittle(2)); }
  void Get(uint32_t& v) { v = static_cast<uint32_t>(GetLittle(4)); }
  void Get(int32_t& v) { v = static_cast<int32_t>(static_cast<uint32_t>(GetLittle(4))); }
  void Get(uint64_t& v) { v = GetLittle(8); }
  void Get(int64_t& v) { v = static_cast<int64_t>(GetLittle(8)); }
  void Get(std::string& v);
  template <typename T>
  void Get(std::vector<T>& list) {
    uint32_t count = 0;
    Get(count);
    // Every element takes at least one byte: a count beyond what is left is a lie.
    if (!ok_ || count > Remaining()) {
      ok_ = false;
      return;
    }
    list.clear();
    list.reserve(count);
    for (uint32_t i = 0; i < count && ok_; ++i) {
      T item{};
      Get(item);
      list.push_back(std::move(item));
    }
  }
  template <typename T, typename = decltype(std::declval<T&>().Visit(std::declval<Reader&>()))>
  void Get(T& record) {
    record.Visit(*this);
  }
  template <typename... T>
  void operator()(T&... fields) {
    (Get(fields), ...);
  }

  bool ok() const { return ok_; }
  std::size_t Remaining() const { return size_ - pos_; }
  // True when every field was read and nothing is left over.
  bool Finished() const { return ok_ && pos_ == size_; }

 private:
  uint64_t GetLittle(int width);
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Declares a message's fields once, for both the encoder and the decoder.
#define NB_FIELDS(...)     \
  template <typename V>    \
  void Visit(V& v) {       \
    v(__VA_ARGS__);        \
  }                        \
  template <typename V>    \
  void Visit(V& v) const { \
    v(__VA_ARGS__);        \
  }
#define NB_NO_FIELDS    \
  template <typename V> \
  void Visit(V&) {}     \
  template <typename V> \
  void Visit(V&) const {}

// The payload of a message.
template <typename T>
std::vector<uint8_t> EncodePayload(const T& message) {
  Writer writer;
  writer.Put(message);
  return std::move(writer.bytes());
}

// The message in a payload, or nothing when the payload is not exactly its form.
template <typename T>
std::optional<T> DecodePayload(const std::vector<uint8_t>& payload) {
  T message{};
  Reader reader(payload);
  reader.Get(message);
  if (!reader.Finished())
    return std::nullopt;
  return message;
}

// A whole frame as bytes to send. Empty when it would exceed kMaxFrame.
std::vector<uint8_t> EncodeFrame(uint16_t type, uint32_t request_id,
                                 const std::vector<uint8_t>& payload);

// Splits a byte stream into frames. Feed it what arrives; take frames out as they complete.
class FrameReader {
 public:
  enum class State { kNeedMore, kFrame, kMalformed };

  void Append(const uint8_t* data, std::size_t size);
  // kFrame with *frame filled; kNeedMore when no complete frame is buffered; kMalformed when the
  // next frame's length is impossible (too short or longer than kMaxFrame): the stream is broken.
  State Next(Frame* frame);
  // Bytes of an incomplete frame are waiting (a disconnect now is a disconnect mid-message).
  bool HasPartial() const { return buffer_.size() > consumed_; }

 private:
  std::vector<uint8_t> buffer_;
  std::size_t consumed_ = 0;
};

}  // namespace nb::desktop
