// The single-byte ("ANSI") text of the program is code page 1252; glyphs are looked up by
// Unicode, so every byte is mapped through this table first.
#pragma once

#include <cstdint>

namespace nb::text {

// Marks the five bytes that code page 1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The Unicode character of a code page 1252 byte: 0x00-0x7F and 0xA0-0xFF are themselves,
// 0x80-0x9F the punctuation and letters of the code page (0x80 is the euro sign), and the five
// undefined bytes kNoCharacter.
char32_t Cp1252ToUnicode(std::uint8_t byte);

}  // namespace nb::text
