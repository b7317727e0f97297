// Printable (Base64) and password encodings behind the library's encoder exports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nb::supportlib {

// Base64 of data into out (which holds 4 * ceil(size / 3) + 1 bytes); returns the characters
// written, not counting the NUL.
std::size_t EncodeBase64(char* out, const uint8_t* data, std::size_t size);

// Decodes text (exactly size characters; no NUL needed) into at most max bytes.
// A last group shorter than four characters decodes as if padded with "=": two characters give
// one byte, three give two, and a single character gives one byte (its bits, the rest 0).
std::size_t DecodeBase64(const char* text, std::size_t size, uint8_t* out, std::size_t max);

using DesBlock = std::array<uint8_t, 8>;

// The password folded into a DES key: characters 1-8 shifted left by one and XORed in forwards,
// 9-16 bit-reversed and XORed in backwards, and so on. Parity bits are left as they fall.
DesBlock PasswordFold(std::string_view password);

// The final block of a DES CBC encryption of the password (zero-filled to whole blocks) under
// key, with key also as the initial value; key itself for an empty password.
DesBlock PasswordChecksum(std::string_view password, const DesBlock& key);

// The 12-character token: Base64 of PasswordChecksum(password, PasswordFold(password)).
std::string PasswordToken(std::string_view password);

}  // namespace nb::supportlib
