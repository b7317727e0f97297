// The stream base class: name, counted open and close, and the base-offset search with its
// process-wide guard.
#include "supportlib/http/stream.h"

#include <cstring>
#include <new>
#include <optional>

#include "supportlib/http/base_offset.h"

namespace nb::supportlib {
namespace {

// Set while some stream of the process computes its base offset: every BaseOffset call then
// answers 0, so the search's own SetPos and GetEOF calls work on raw positions.
constinit bool g_computing_base_offset = false;

bool IsOpenMode(int32_t mode) {
  return mode == kModeRead || mode == kModeReadWrite || mode == kModeCreate;
}

bool IsWritingMode(int32_t mode) {
  return mode == kModeReadWrite || mode == kModeCreate;
}

}  // namespace

Stream::Stream() : time_stamp_(CurrentTimeStamp()) {
  StoreName(nullptr);
}

Stream::~Stream() = default;

bool Stream::HasRoom(uint32_t byte_count) {
  return true;
}

void Stream::SetName(const char* name, uint32_t flags) {
  StoreName(name);
}

bool Stream::UnusedQueryFalse() {
  return false;
}

bool Stream::UnusedQueryTrue() {
  return true;
}

// Allocates before the old name is let go and counts the terminator in the size; a failed
// allocation leaves name_ null, so name() then returns null rather than the previous text.
void Stream::StoreName(const char* name) {
  const char* text = name != nullptr ? name : "";
  const std::size_t size = std::strlen(text) + 1;
  name_.reset(new (std::nothrow) char[size]);
  if (name_ != nullptr)
    std::memcpy(name_.get(), text, size);
}

bool Stream::Open(int32_t mode) {
  if (!IsOpenMode(mode))
    return false;
  if (open_count_ == 0 && !OpenImpl(mode))
    return false;
  // A stream that is not open has mode 0, so this branch concerns streams already held open for
  // reading. If the reopening fails, read access is tried again for the earlier holders, and mode_
  // and open_count_ stay as they were.
  if (mode_ == kModeRead && mode != kModeRead) {
    if (!CloseImpl())
      return false;
    if (!OpenImpl(mode)) {
      (void)OpenImpl(kModeRead);
      return false;
    }
  }
  TimeStamp stamp = kEmptyTimeStamp;
  time_stamp_ = GetTime(&stamp) ? stamp : kEmptyTimeStamp;
  // A stream open in mode 2 and asked for mode 1 stays at 2, so the holder that writes keeps its
  // access.
  if (!(IsWritingMode(mode_) && mode == kModeRead))
    mode_ = mode;
  ++open_count_;
  return true;
}

bool Stream::Close() {
  if (open_count_ == 0)
    return true;
  --open_count_;
  if (open_count_ > 0)
    return true;
  mode_ = kModeClosed;
  if (restore_time_ && time_stamp_ != kEmptyTimeStamp)
    (void)SetTime(time_stamp_);
  return CloseImpl();
}

int32_t Stream::BaseOffset() {
  // This 0 is not stored, so a call made during a search does not fix the offset of the stream
  // that asked.
  if (g_computing_base_offset)
    return 0;
  if (base_offset_known_)
    return base_offset_;
  // The guard goes up before Open and comes down after Close, so the remembered position is read
  // and restored as a raw one. A failed Open also ends as a known offset of 0 and is not tried
  // again.
  g_computing_base_offset = true;
  int32_t found = 0;
  if (Open(kModeRead)) {
    const int32_t remembered = GetPos();
    found = FindExecutableBaseOffset(*this).value_or(0);
    (void)SetPos(remembered, kFromStart);
    (void)Close();
  }
  base_offset_known_ = true;
  base_offset_ = found;
  g_computing_base_offset = false;
  return found;
}

int32_t Stream::KnownBaseOffset() const {
  return g_computing_base_offset || !base_offset_known_ ? 0 : base_offset_;
}

}  // namespace nb::supportlib
