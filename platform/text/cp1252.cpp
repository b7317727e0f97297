// Code page 1252 to Unicode.
#include "platform/text/cp1252.h"

#include <array>

namespace nb::text {
namespace {

// 0x80-0x9F; the rest of the code page is Latin-1.
constexpr std::array<char32_t, 32> kBytes80To9F = {
    0x20AC,       kNoCharacter, 0x201A, 0x0192, 0x201E, 0x2026,       0x2020, 0x2021,
    0x02C6,       0x2030,       0x0160, 0x2039, 0x0152, kNoCharacter, 0x017D, kNoCharacter,
    kNoCharacter, 0x2018,       0x2019, 0x201C, 0x201D, 0x2022,       0x2013, 0x2014,
    0x02DC,       0x2122,       0x0161, 0x203A, 0x0153, kNoCharacter, 0x017E, 0x0178,
};

}  // namespace

char32_t Cp1252ToUnicode(std::uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F)
    return kBytes80To9F[byte - 0x80u];
  return byte;
}

}  // namespace nb::text
