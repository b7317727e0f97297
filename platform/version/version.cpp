// The version-information calls over the reader and the block layout.
#include "platform/version/version.h"

#include <cstring>
#include <limits>
#include <string>

#include "platform/version/version_block.h"
#include "platform/version/version_reader.h"

namespace {

// Offers three C calls that size a version block, fill a caller's buffer with it and answer path
// queries from that buffer. The first two share ReadBlock, which reads the file and builds the
// block anew each time, so no state is kept between calls. Queries work on the buffer alone and
// their answers point into it, so it must outlive them. Error details are dropped: callers see
// just 0.
nb::Result<std::string> ReadBlock(const char* path) {
  if (path == nullptr)
    return nb::MakeRtError(nb::kErrInvalidCall);
  const auto info = nb::version::ReadVersionResourceFile(path);
  if (!info.ok())
    return info.error();
  return nb::version::BuildQueryBlock(*info);
}

}  // namespace

extern "C" {

uint32_t GetFileVersionInfoSizeA(const char* path, uint32_t* handle) {
  if (handle != nullptr)
    *handle = 0;
  const auto block = ReadBlock(path);
  if (!block.ok() || block->size() > std::numeric_limits<uint32_t>::max())
    return 0;
  return static_cast<uint32_t>(block->size());
}

int32_t GetFileVersionInfoA(const char* path, uint32_t /*handle*/, uint32_t size, void* data) {
  if (data == nullptr)
    return 0;
  // Read again: the file may have changed since its size was asked for.
  const auto block = ReadBlock(path);
  if (!block.ok() || block->size() > size)
    return 0;
  std::memcpy(data, block->data(), block->size());
  return 1;
}

int32_t VerQueryValueA(const void* block, const char* sub_block, void** buffer, uint32_t* length) {
  // Clearing the outputs first means each failure below leaves them null and 0.
  if (buffer != nullptr)
    *buffer = nullptr;
  if (length != nullptr)
    *length = 0;
  if (block == nullptr || sub_block == nullptr || buffer == nullptr)
    return 0;
  // The caller passes no size, so the block's own headers supply it.
  const std::string_view bytes(static_cast<const char*>(block),
                               nb::version::ClaimedBlockSize(block));
  const auto answer = nb::version::QueryBlock(bytes, sub_block);
  if (!answer)
    return 0;
  *buffer = const_cast<char*>(answer->data);
  if (length != nullptr)
    *length = answer->length;
  return 1;
}

}  // extern "C"
