// Percent-encoding of URL path names.
#include "platform/base/percent_encoding.h"

namespace nb {
namespace {

// Copies the bytes a URL path may hold as they are and writes each other byte as three characters.
bool IsUnreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string PercentEncodeName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    // Where char is signed, a byte from 0x80 up would be negative and index outside kHex; as
    // unsigned, 0xE9 gives "%E9".
    const auto byte = static_cast<unsigned char>(c);
    if (IsUnreserved(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

}  // namespace nb
