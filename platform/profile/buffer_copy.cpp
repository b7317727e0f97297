// Buffer copies with the old platform's truncated counts (see buffer_copy.h).
#include "platform/profile/buffer_copy.h"

#include <algorithm>
#include <cstring>

namespace nb::profile {

uint32_t CopyValue(std::string_view value, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0)
    return 0;
  const std::size_t copied = std::min<std::size_t>(value.size(), size - 1);
  std::memmove(buffer, value.data(), copied);  // the default may be the buffer itself
  buffer[copied] = '\0';
  return static_cast<uint32_t>(copied);
}

uint32_t CopyList(std::string_view packed_items, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0)
    return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  if (packed_items.size() < size) {
    std::memmove(buffer, packed_items.data(), packed_items.size());
    buffer[packed_items.size()] = '\0';
    // An empty list still ends in two NULs, for callers that scan for them.
    if (packed_items.empty())
      buffer[1] = '\0';
    return static_cast<uint32_t>(packed_items.size());
  }
  const uint32_t kept = size - 2;
  std::memmove(buffer, packed_items.data(), kept);
  buffer[kept] = '\0';
  buffer[kept + 1] = '\0';
  return kept;
}

std::string PackList(const std::vector<std::string_view>& items) {
  std::size_t total = 0;
  for (std::string_view item : items)
    total += item.size() + 1;
  std::string packed;
  packed.reserve(total);
  for (std::string_view item : items) {
    packed += item;
    packed += '\0';
  }
  return packed;
}

}  // namespace nb::profile
