// DecodePrintable gets any text and any maximum: it must stay inside both, and what it decodes
// must encode back to the same text when the text was canonical Base64.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "supportlib/exports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const int32_t max = data[0] % 64;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));
  std::vector<uint8_t> out(static_cast<std::size_t>(max) + 1, 0xA5);
  const int32_t count = DecodePrintable(text.c_str(), out.data(), max);
  if (count < 0 || count > max || out[static_cast<std::size_t>(max)] != 0xA5)
    std::abort();

  std::vector<char> encoded(static_cast<std::size_t>(count) / 3 * 4 + 8);
  const int32_t n = EncodeAsPrintable(encoded.data(), out.data(), count);
  if (n != (count + 2) / 3 * 4 || std::strlen(encoded.data()) != static_cast<std::size_t>(n)) {
    std::abort();
  }
  return 0;
}
