// Code page 1252 bytes to Unicode.
#include "platform/text/cp1252.h"

#include <gtest/gtest.h>

namespace nb::text {
namespace {

// Checks single bytes against their Unicode characters, mostly at the edges of ranges. Bytes below
// 0x80 and from 0xA0 up keep their number, while those between are scattered: 0x80 becomes U+20AC.
TEST(Cp1252Test, MapsBytesToTheirCharacters) {
  struct Case {
    std::uint8_t byte;
    char32_t character;
  };
  const Case cases[] = {
      {0x00, 0x0000}, {0x1F, 0x001F}, {'A', U'A'},    {0x7F, 0x007F}, {0x80, 0x20AC},
      {0x82, 0x201A}, {0x85, 0x2026}, {0x8C, 0x0152}, {0x8E, 0x017D}, {0x91, 0x2018},
      {0x93, 0x201C}, {0x96, 0x2013}, {0x99, 0x2122}, {0x9F, 0x0178}, {0xA0, 0x00A0},
      {0xC4, 0x00C4}, {0xDF, 0x00DF}, {0xFF, 0x00FF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cp1252ToUnicode(c.byte), c.character) << "byte " << int{c.byte};
}

// These gaps lie among the mapped bytes 0x80 to 0x9F and must give kNoCharacter.
TEST(Cp1252Test, TheFiveUndefinedBytesHaveNoCharacter) {
  for (int byte : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
    EXPECT_EQ(Cp1252ToUnicode(static_cast<std::uint8_t>(byte)), kNoCharacter) << "byte " << byte;
}

}  // namespace
}  // namespace nb::text
