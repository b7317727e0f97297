// The desktop's wire format: little-endian fields and length-prefixed frames.
#include "platform/desktop/wire.h"

#include <cstring>

namespace nb::desktop {

// Writes the lowest byte first: 0x0102 with width 2 becomes 02 01.
void Writer::PutLittle(uint64_t v, int width) {
  for (int i = 0; i < width; ++i)
    bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Writer::Put(const std::string& v) {
  Put(static_cast<uint32_t>(v.size()));
  bytes_.insert(bytes_.end(), v.begin(), v.end());
}

// A failure is sticky: once ok_ is false, each later read gives 0 and doesn't advance, so a caller
// can read several fields and check once at the end.
uint64_t Reader::GetLittle(int width) {
  const auto count = static_cast<std::size_t>(width);
  if (!ok_ || Remaining() < count) {
    ok_ = false;
    return 0;
  }
  uint64_t v = 0;
  // Widened before the shift, since a byte would be promoted to int, too narrow for the upper
  // bytes of a 64-bit value.
  for (std::size_t i = 0; i < count; ++i)
    v |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
  pos_ += count;
  return v;
}

void Reader::Get(bool& v) {
  const uint64_t raw = GetLittle(1);
  if (raw > 1)
    ok_ = false;
  v = raw == 1;
}

void Reader::Get(std::string& v) {
  uint32_t length = 0;
  Get(length);
  // The length is compared with what remains before any byte is touched, so a false length can't
  // cause a read past the end.
  if (!ok_ || length > Remaining()) {
    ok_ = false;
    v.clear();
    return;
  }
  v.assign(reinterpret_cast<const char*>(data_ + pos_), length);
  pos_ += length;
}

std::vector<uint8_t> EncodeFrame(uint16_t type, uint32_t request_id,
                                 const std::vector<uint8_t>& payload) {
  // An empty result means the payload was too large; a real frame has at least its header.
  if (payload.size() > kMaxFrame - kFrameHeaderSize)
    return {};
  Writer writer;
  // The length leaves out its own 4 bytes: a 5-byte payload after the 10-byte header gives 11.
  writer.Put(static_cast<uint32_t>(payload.size() + kFrameHeaderSize - 4));
  writer.Put(type);
  writer.Put(request_id);
  std::vector<uint8_t>& bytes = writer.bytes();
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  // bytes is a reference into writer, so without the move it would be copied.
  return std::move(bytes);
}

void FrameReader::Append(const uint8_t* data, std::size_t size) {
  // Drop what was consumed before growing, so the buffer stays as small as the unread part.
  if (consumed_ > 0 && consumed_ == buffer_.size()) {
    buffer_.clear();
    consumed_ = 0;
  } else if (consumed_ > kMaxFrame) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
    consumed_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

FrameReader::State FrameReader::Next(Frame* frame) {
  const std::size_t available = buffer_.size() - consumed_;
  if (available < 4)
    return State::kNeedMore;
  const uint8_t* start = buffer_.data() + consumed_;
  Reader length_reader(start, 4);
  uint32_t length = 0;
  length_reader.Get(length);
  // Tested before waiting for the rest, so an impossible length is reported at once instead of
  // buffering towards it.
  if (length < kFrameHeaderSize - 4 || length > kMaxFrame - 4)
    return State::kMalformed;
  if (available < 4 + static_cast<std::size_t>(length))
    return State::kNeedMore;
  Reader header(start + 4, kFrameHeaderSize - 4);
  header.Get(frame->type);
  header.Get(frame->request_id);
  const uint8_t* payload = start + kFrameHeaderSize;
  frame->payload.assign(payload, payload + (length - (kFrameHeaderSize - 4)));
  consumed_ += 4 + static_cast<std::size_t>(length);
  return State::kFrame;
}

}  // namespace nb::desktop
