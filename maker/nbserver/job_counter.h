// The Maker's job numbers: a counter file in its folder, the system directory
// (c:\windows\system32\nbserver.job, the last number given as decimal text), so numbers go on
// increasing across restarts. Each number is written through a temporary name and a rename
// before it is used. Numbers run from 1 to 32767 (the program holds them in 16 bits), then
// start at 1 again; a missing or unreadable counter starts at 1.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/result.h"

namespace nb::maker {

inline constexpr uint32_t kMaxJobNumber = 32767;

// The counter file's drive path.
std::string JobCounterPath();

// The next job number, stored before it is returned.
Result<uint32_t> TakeJobNumber();

}  // namespace nb::maker
