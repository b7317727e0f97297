// Reading and writing profile values as the program does everywhere: fixed buffers, a cut at the
// first NUL, and an empty value counting as missing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nb::config {

// The value read into a 255-character buffer, or default_value when nothing was read.
std::string GetProfileText(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view default_value);

// The value read into a buffer of buffer_size characters (at least 1), cut at the first NUL;
// empty when nothing was read.
std::string GetProfileTextSized(std::string_view file, std::string_view section,
                                std::string_view key, uint32_t buffer_size);

// The value read into a 128-character buffer as a 32-bit number, or default_value when nothing
// was read or the text is no number that fits.
int32_t GetProfileNumber(std::string_view file, std::string_view section, std::string_view key,
                         int32_t default_value);

// GetProfileNumber narrowed to 16 bits (default_value when it does not fit).
int16_t GetProfileShort(std::string_view file, std::string_view section, std::string_view key,
                        int16_t default_value);

// A location: the stored value lower-cased, kept as it is even when it names no existing
// directory; a missing key gives default_value lower-cased, with check set only when it is an
// existing directory (else empty).
std::string ReadLocation(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view default_value, bool check);

// Writes; their results are not checked by any caller.
void WriteProfileText(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view value);
void WriteProfileNumber(std::string_view file, std::string_view section, std::string_view key,
                        int32_t number);
void DeleteProfileKey(std::string_view file, std::string_view section, std::string_view key);

}  // namespace nb::config
