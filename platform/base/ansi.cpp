// Single-byte text helpers.
#include "platform/base/ansi.h"

namespace nb {

// Copies, searches and trims byte strings, leaving case folding to the header's per-character
// functions.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = AsciiLower(c);
  }
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = AsciiUpper(c);
  }
  return out;
}

std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from) {
  // Testing from first keeps the subtraction from wrapping. In "abc" from 2, one byte is left, so
  // a two-byte needle gives npos.
  if (from > text.size() || needle.size() > text.size() - from) {
    return needle.empty() && from <= text.size() ? from : std::string_view::npos;
  }
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (EqualsNoCase(text.substr(i, needle.size()), needle)) {
      return i;
    }
  }
  return std::string_view::npos;
}

// The result points into the caller's bytes and is valid only while they are; a text of blanks
// alone gives an empty view.
std::string_view TrimBlanks(std::string_view text) {
  const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && is_blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace nb
