// Val() and the rounding conversions.
#include "platform/base/numeric_text.h"

#include <cmath>
#include <string>

namespace nb {
namespace {

// Reads a number from the front of a text and rounds doubles to whole numbers. ParseLeadingNumber
// first copies the text without its blanks, then either hands "&H" and "&O" texts to ParseRadix or
// collects sign, digits, fraction and exponent itself. Text after the number is ignored, and
// failure comes back as a zero value with has_digits false. The 16-bit rounding builds on the
// 32-bit one.
bool IsSkipped(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  // 99 is above both radices in use, so a character that is no digit ends the loop in ParseRadix.
  return 99;
}

ParsedNumber ParseRadix(const std::string& s, std::size_t pos, int radix) {
  // Hexadecimal and octal literals wrap like the runtime's 16- and 32-bit integers.
  uint64_t value = 0;
  bool any = false;
  for (; pos < s.size(); ++pos) {
    const int d = DigitValue(s[pos]);
    if (d >= radix)
      break;
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    // Testing after every digit also keeps the 64-bit value itself from wrapping, however long the
    // text is.
    if (value > 0xFFFFFFFFull)
      return {0, false};  // too large: the runtime's Overflow
    any = true;
  }
  if (!any)
    return {0, false};
  // The narrowing gives the sign: "&HFFFF" is -1, while "&H10000" takes the 32-bit way and is
  // 65536.
  if (value <= 0xFFFF)
    return {static_cast<double>(static_cast<int16_t>(value)), true};
  return {static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(value))), true};
}

}  // namespace

ParsedNumber ParseLeadingNumber(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    if (!IsSkipped(c))
      s.push_back(c);
  }
  std::size_t pos = 0;
  if (s.size() >= 2 && s[0] == '&') {
    if (s[1] == 'H' || s[1] == 'h')
      return ParseRadix(s, 2, 16);
    if (s[1] == 'O' || s[1] == 'o')
      return ParseRadix(s, 2, 8);
    return {0, false};
  }
  double sign = 1;
  if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) {
    if (s[pos] == '-')
      sign = -1;
    ++pos;
  }
  double mantissa = 0;
  bool any = false;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    mantissa = mantissa * 10 + (s[pos] - '0');
    any = true;
    ++pos;
  }
  int fraction_digits = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Fraction digits extend the same mantissa and are only counted: "1.25" gives 125 with two
      // digits, scaled below by 10 to the -2.
      mantissa = mantissa * 10 + (s[pos] - '0');
      ++fraction_digits;
      any = true;
      ++pos;
    }
  }
  if (!any)
    return {0, false};
  int exponent = 0;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E' || s[pos] == 'd' || s[pos] == 'D')) {
    // A separate position lets an exponent without digits be dropped: "5e+" is still 5.
    std::size_t p = pos + 1;
    int exp_sign = 1;
    if (p < s.size() && (s[p] == '-' || s[p] == '+')) {
      if (s[p] == '-')
        exp_sign = -1;
      ++p;
    }
    int exp_value = 0;
    bool exp_any = false;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      // Stops growing at five digits, so a long exponent cannot overflow the int.
      if (exp_value < 10000)
        exp_value = exp_value * 10 + (s[p] - '0');
      exp_any = true;
      ++p;
    }
    if (exp_any)
      exponent = exp_sign * exp_value;
  }
  const double value = sign * mantissa * std::pow(10.0, exponent - fraction_digits);
  if (!std::isfinite(value))
    return {0, false};
  return {value, true};
}

std::optional<int32_t> RoundToInt32(double value) {
  if (!std::isfinite(value))
    return std::nullopt;
  const double rounded = std::nearbyint(value);  // default rounding mode: halves to even
  // The range is tested after rounding: 2147483647.4 passes, 2147483647.5 does not.
  if (rounded < -2147483648.0 || rounded > 2147483647.0)
    return std::nullopt;
  return static_cast<int32_t>(rounded);
}

std::optional<int16_t> RoundToInt16(double value) {
  const std::optional<int32_t> wide = RoundToInt32(value);
  if (!wide || *wide < -32768 || *wide > 32767)
    return std::nullopt;
  return static_cast<int16_t>(*wide);
}

}  // namespace nb
