// Line records of our own strict text formats (print jobs, .vx documents): fields separated by
// one blank, every line ended by LF, and one spelling for every value, so that a reader can
// refuse anything a writer would not have written and an accepted text writes back byte for
// byte. Text fields escape "\", bytes up to 0x20 and bytes from 0x7f as "\xHH" (upper-case
// hex); numbers are plain decimal without leading zeros; fractions in their shortest exact form.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/rt_error.h"

namespace nb::record {

// True for the bytes a text field writes as "\xHH".
bool NeedsEscape(unsigned char byte);
// Appends text to out with its bytes escaped.
void AppendEscaped(std::string& out, std::string_view text);
// The text of an escaped field; nothing for a bad escape (lower-case hex, or an escape of a byte
// that needs none), an unescaped byte that needed one, or a text longer than limit.
std::optional<std::string> Unescape(std::string_view field, std::size_t limit);
// The value of an upper-case hex digit, or -1.
int HexDigitValue(char c);

// The shortest text that reads back as the same number.
std::string ShortestText(double value);
// A number in exactly the spelling ShortestText gives it; nothing for any other text.
std::optional<double> ParseShortest(std::string_view field);

// A decimal integer without leading zeros (and not "-0"); nothing for any other text or one out
// of Number's range.
template <typename Number>
std::optional<Number> ParseInteger(std::string_view field) {
  Number value{};
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc() || end != field.data() + field.size())
    return std::nullopt;
  if (field.size() > 1 && (field[0] == '0' || (field[0] == '-' && field[1] == '0')))
    return std::nullopt;
  return value;
}

// Hands out a text line by line; every line must end with LF (a last line without one is not
// handed out, so AtEnd stays false and the reader can say the text was cut).
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  std::optional<std::string_view> Next();
  bool AtEnd() const { return rest_.empty(); }
  // The number of the last line handed out (1 for the first).
  std::size_t number() const { return number_; }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;
};

// The blank-separated fields of a line; a line with more than max_fields fields gives
// max_fields + 1 (enough to refuse it), so no line makes a long list.
std::vector<std::string_view> Fields(std::string_view line, std::size_t max_fields);

// What the strict readers share: the lines, the reason a text is refused, and the records
// "<keyword> <field>...". A refused text is error 57 "damaged <kind>: <reason> (line n)".
class RecordParser {
 protected:
  RecordParser(std::string_view text, std::string kind) : lines_(text), kind_(std::move(kind)) {}

  // Notes why the text is refused; always false, to be returned.
  bool Refuse(std::string reason);
  // The error of a refused text, at the line last handed out.
  RtError Damaged() const;
  // The fields after keyword of the next line, which must have exactly count of them; nothing
  // (and the reason noted) for a missing line, another keyword or another count.
  std::optional<std::vector<std::string_view>> Record(std::string_view keyword, std::size_t count);

  LineReader lines_;

 private:
  std::string kind_;
  std::string reason_;
};

}  // namespace nb::record
