// Base64 both ways and the password token, and the three encoder exports.
#include "supportlib/windows/encodings.h"

#include <cstring>

#include "supportlib/exports.h"
#include "supportlib/windows/des_block.h"

namespace nb::supportlib {
namespace {

// Turns bytes into Base64 text and back, and a password into a fixed-length printable token. For
// the token, the password is folded into a DES key, its blocks are chained through DesEncryptBlock
// under that key, and the last block goes through the same Base64 encoder. The exports at the end
// check their arguments before calling these functions, which take their pointers as valid.
// Nothing is kept between calls.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 6-bit values of the alphabet; "=" and every other character count as 0.
struct SixBitTable {
  uint8_t value[256] = {};
  constexpr SixBitTable() {
    // Stops at 64 so that the NUL closing the alphabet gets no entry; it would store 64, which
    // does not fit in six bits.
    for (int i = 0; i < 64; ++i)
      value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
};
constexpr SixBitTable kSixBits;

uint32_t SixBits(char c) {
  // The cast matters where char is signed: a byte above 127 would otherwise index before the
  // table.
  return kSixBits.value[static_cast<uint8_t>(c)];
}

uint8_t ReverseBits(uint8_t c) {
  uint8_t out = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if ((c >> bit) & 1)
      out = static_cast<uint8_t>(out | (1u << (7 - bit)));
  }
  return out;
}

}  // namespace

std::size_t EncodeBase64(char* out, const uint8_t* data, std::size_t size) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < size; i += 3) {
    const std::size_t left = size - i;
    // A lone byte 0x4D gives bits 0x4D0000, whose top two sextets are 19 and 16, so the group
    // becomes "TQ==".
    uint32_t bits = static_cast<uint32_t>(data[i]) << 16;
    if (left > 1)
      bits |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (left > 2)
      bits |= data[i + 2];
    out[written++] = kAlphabet[(bits >> 18) & 63];
    out[written++] = kAlphabet[(bits >> 12) & 63];
    out[written++] = left > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
    out[written++] = left > 2 ? kAlphabet[bits & 63] : '=';
  }
  out[written] = '\0';
  return written;
}

std::size_t DecodeBase64(const char* text, std::size_t size, uint8_t* out, std::size_t max) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < size && count < max) {
    const std::size_t group = size - pos < 4 ? size - pos : 4;
    // Characters missing from a short last group count as padding.
    char chars[4] = {'=', '=', '=', '='};
    std::memcpy(chars, text + pos, group);
    pos += group;
    // Characters outside the alphabet are not skipped: a line break takes a place in its group as
    // 0 and shifts what follows.
    const uint32_t bits = SixBits(chars[0]) << 18 | SixBits(chars[1]) << 12 |
                          SixBits(chars[2]) << 6 | SixBits(chars[3]);
    out[count++] = static_cast<uint8_t>(bits >> 16);
    if (count < max && chars[2] != '=') {
      out[count++] = static_cast<uint8_t>(bits >> 8);
      if (count < max && chars[3] != '=')
        out[count++] = static_cast<uint8_t>(bits);
    }
  }
  return count;
}

DesBlock PasswordFold(std::string_view password) {
  DesBlock key{};
  for (std::size_t i = 0; i < password.size(); ++i) {
    const auto c = static_cast<uint8_t>(password[i]);
    if (i % 16 < 8) {
      key[i % 8] ^= static_cast<uint8_t>(c << 1);
    } else {
      // Character 9 (i = 8) lands in key[7] and character 16 in key[0]; "a", 0x61, goes in as
      // 0x86.
      key[7 - i % 8] ^= ReverseBits(c);
    }
  }
  return key;
}

DesBlock PasswordChecksum(std::string_view password, const DesBlock& key) {
  DesBlock x = key;
  for (std::size_t start = 0; start < password.size(); start += 8) {
    DesBlock block{};
    const std::size_t n = password.size() - start < 8 ? password.size() - start : 8;
    std::memcpy(block.data(), password.data() + start, n);
    // x holds the previous ciphertext block, or the key in the first round, so each block depends
    // on those before it.
    for (std::size_t i = 0; i < 8; ++i)
      block[i] ^= x[i];
    DesEncryptBlock(key.data(), block.data());
    x = block;
  }
  return x;
}

std::string PasswordToken(std::string_view password) {
  const DesBlock x = PasswordChecksum(password, PasswordFold(password));
  // Eight bytes encode to 12 characters, plus the NUL.
  char out[13];
  EncodeBase64(out, x.data(), x.size());
  return std::string(out);
}

}  // namespace nb::supportlib

extern "C" NB_EXPORT int32_t EncodeAsPrintable(char* out, const void* data, int32_t count) {
  if (out == nullptr)
    return 0;
  if (count <= 0 || data == nullptr) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<int32_t>(nb::supportlib::EncodeBase64(out, static_cast<const uint8_t*>(data),
                                                           static_cast<std::size_t>(count)));
}

extern "C" NB_EXPORT int32_t DecodePrintable(const char* text, void* out, int32_t max) {
  if (text == nullptr || out == nullptr || max <= 0)
    return 0;
  // No NUL is added to the output; the returned count is its only length.
  return static_cast<int32_t>(nb::supportlib::DecodeBase64(
      text, std::strlen(text), static_cast<uint8_t*>(out), static_cast<std::size_t>(max)));
}

extern "C" NB_EXPORT int32_t EncodeAsPassword(char* out, const char* password) {
  if (out == nullptr)
    return 0;
  const std::string token = nb::supportlib::PasswordToken(password != nullptr ? password : "");
  // Copies the NUL too, so out must hold 13 bytes.
  std::memcpy(out, token.c_str(), token.size() + 1);
  return static_cast<int32_t>(token.size());
}
