// Copying profile results into the caller's buffer with the old platform's counts: a value cut
// to size-1 characters, a NUL-separated list cut to size-2 characters followed by two NULs.
// Nothing is ever written at or past buffer[size].
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nb::profile {

// Copies value (cut to size-1) and a NUL; returns the characters copied. 0 when size is 0.
uint32_t CopyValue(std::string_view value, char* buffer, uint32_t size);

// Copies items, each followed by a NUL, plus one final NUL, and returns the characters copied
// without that final NUL. When they do not fit: the first size-2 characters, two NULs, and
// size-2. Size 1 gets one NUL and 0; an empty list two NULs (when there is room) and 0.
uint32_t CopyList(std::string_view packed_items, char* buffer, uint32_t size);

// items joined as the list format wants them for CopyList: each followed by a NUL.
std::string PackList(const std::vector<std::string_view>& items);

}  // namespace nb::profile
