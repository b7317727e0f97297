// Numbers read from text the way the old runtime read them: Val() takes the leading number of a
// text (blanks anywhere ignored, "&H"/"&O" prefixes, "." as the decimal point), and whole-number
// conversion rounds halves to the even neighbour.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nb {

struct ParsedNumber {
  double value = 0;
  bool has_digits = false;  // false: the text held no leading number at all (Val gives 0)
};

// Val(): the leading number of text; blanks, tabs and line feeds are skipped everywhere first.
// "&H" and "&O" read hexadecimal and octal as a 16-bit value when it fits 16 bits, else 32 bits.
ParsedNumber ParseLeadingNumber(std::string_view text);

// Val() as the runtime gives it: 0 when there is no number.
inline double Val(std::string_view text) {
  return ParseLeadingNumber(text).value;
}

// Rounds to the nearest whole number, halves to the even neighbour (CLng / CInt);
// nothing when the result lies outside the 32-bit (or 16-bit) range (the runtime's Overflow).
std::optional<int32_t> RoundToInt32(double value);
std::optional<int16_t> RoundToInt16(double value);

}  // namespace nb
