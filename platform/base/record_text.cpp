// Line records of our strict text formats (see record_text.h).
#include "platform/base/record_text.h"

#include <utility>

namespace nb::record {
namespace {

// Writes and reads the fields and lines of the strict text formats. Reading is the exact inverse
// of writing: Unescape and ParseShortest refuse a spelling that AppendEscaped and ShortestText
// would not produce. RecordParser draws lines from its LineReader, splits them with Fields and
// keeps the reason of a refusal, so Damaged is of use only after Refuse has been called. Lines and
// fields are views into the caller's text, which must outlive them.
constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

bool NeedsEscape(unsigned char byte) {
  return byte <= 0x20 || byte >= 0x7f || byte == '\\';
}

void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!NeedsEscape(byte)) {
      out += c;
      continue;
    }
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xf];
  }
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view field, std::size_t limit) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Tested before each further character, so a text of exactly limit bytes is still accepted.
    if (text.size() >= limit)
      return std::nullopt;
    const auto byte = static_cast<unsigned char>(field[i]);
    if (byte != '\\') {
      if (NeedsEscape(byte))
        return std::nullopt;
      text += field[i];
      continue;
    }
    // An escape takes four characters: the backslash, "x" and two digits.
    if (field.size() - i < 4 || field[i + 1] != 'x')
      return std::nullopt;
    const int high = HexDigitValue(field[i + 2]);
    const int low = HexDigitValue(field[i + 3]);
    // "\x41" is refused because "A" is written plainly; "\x20" is the one spelling of a blank.
    if (high < 0 || low < 0 || !NeedsEscape(static_cast<unsigned char>(high * 16 + low)))
      return std::nullopt;
    text += static_cast<char>(high * 16 + low);
    // The loop's own increment steps over the fourth character.
    i += 3;
  }
  return text;
}

std::string ShortestText(double value) {
  char digits[32];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;  // 32 bytes hold any double's shortest form
  return std::string(digits, end);
}

std::optional<double> ParseShortest(std::string_view field) {
  double value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc() || end != field.data() + field.size())
    return std::nullopt;
  // "1.0" reads as 1, but ShortestText writes "1", so the field is refused.
  if (ShortestText(value) != field)
    return std::nullopt;
  return value;
}

std::optional<std::string_view> LineReader::Next() {
  const std::size_t end = rest_.find('\n');
  if (end == std::string_view::npos)
    return std::nullopt;
  const std::string_view line = rest_.substr(0, end);
  rest_.remove_prefix(end + 1);
  ++number_;
  return line;
}

std::vector<std::string_view> Fields(std::string_view line, std::size_t max_fields) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = line.find(' ', start);
    // Without a further blank the count is huge, and substr cuts it to the rest of the line. An
    // empty line gives one empty field, so the list is never empty.
    fields.push_back(line.substr(start, blank - start));
    if (blank == std::string_view::npos || fields.size() > max_fields)
      return fields;
    start = blank + 1;
  }
}

bool RecordParser::Refuse(std::string reason) {
  reason_ = std::move(reason);
  return false;
}

RtError RecordParser::Damaged() const {
  // After a missing line this is the number of the last complete one, or 0 if there was none.
  return RtError{kErrDeviceIo, "damaged " + kind_ + ": " + reason_ + " (line " +
                                   std::to_string(lines_.number()) + ")"};
}

std::optional<std::vector<std::string_view>> RecordParser::Record(std::string_view keyword,
                                                                  std::size_t count) {
  const auto line = lines_.Next();
  if (!line) {
    Refuse("cut short before " + std::string(keyword));
    return std::nullopt;
  }
  // The keyword counts as a field, hence count + 1; one field too many still shows up as count + 2
  // and fails the test below.
  std::vector<std::string_view> fields = Fields(*line, count + 1);
  if (fields[0] != keyword || fields.size() != count + 1) {
    Refuse(std::string(keyword) + " expected");
    return std::nullopt;
  }
  fields.erase(fields.begin());
  return fields;
}

}  // namespace nb::record
