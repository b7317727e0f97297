// Single-byte ("ANSI") text helpers: names and values are kept as their bytes, and comparisons
// that ignore case fold the letters A-Z only, as the old platform did.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nb {

constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

// Equal when the texts differ at most in the case of A-Z. Inline: name look-ups call it for
// every candidate, and most differ in size.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && AsciiLower(a[i]) != AsciiLower(b[i]))
      return false;
  }
  return true;
}

// Position of the first occurrence of needle in text at or after from, ignoring case;
// std::string_view::npos when there is none. An empty needle is found at from.
std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from = 0);

// The text without leading and trailing blanks (spaces and tabs).
std::string_view TrimBlanks(std::string_view text);

}  // namespace nb
