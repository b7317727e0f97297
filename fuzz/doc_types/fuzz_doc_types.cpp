// Fuzzes SplitField and ParseDialogEntry with arbitrary dialog values. Input: one byte whose
// value modulo 4 is the delimiter's length, the delimiter, then the value. Checks the results
// against a small reference written as a character scan, and the invariants of both calls.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/config/doc_types.h"
#include "platform/base/ansi.h"

namespace {

using nb::config::DialogEntry;
using nb::config::SplitResult;

// One input drives two checks, and the first mismatch aborts, which the fuzzer reports as a crash.
// SplitField must agree with the character scan on success, field and rest. ParseDialogEntry then
// gets the same value without the fuzzed delimiter: a success must match two comma splits by the
// scan, and a failure must leave the entry as it was.
void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// The splitting rules, one character at a time over the trimmed text.
SplitResult ReferenceSplit(std::string_view text, std::string_view delimiter) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  // An empty delimiter matches everywhere, so "ab" gives an empty field and the rest "ab".
  const auto delimiter_at = [&](std::size_t at) {
    return text.substr(at, delimiter.size()) == delimiter;
  };
  SplitResult out;
  std::size_t i = 0;
  if (!text.empty() && (text[0] == '"' || text[0] == '\'')) {
    const char quote = text[i++];
    for (;;) {
      if (i >= text.size()) {
        return {};
      }
      if (text[i] != quote) {
        // A doubled quote stands for one: 'it''s' gives it's. A quote missing its partner at the
        // end fails the split.
        out.field += text[i++];
      } else if (i + 1 < text.size() && text[i + 1] == quote) {
        out.field += quote;
        i += 2;
      } else {
        ++i;
        break;
      }
    }
  } else {
    // Spaces before the delimiter stay in an unquoted field: "a , b" at a comma gives "a " and
    // "b".
    while (i < text.size() && !delimiter_at(i)) {
      out.field += text[i++];
    }
  }
  // This also skips a delimiter's own leading space, so "a b" split at a single space is refused.
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  if (i < text.size()) {
    if (!delimiter_at(i)) {
      return {};
    }
    i += delimiter.size();
    while (i < text.size() && text[i] == ' ') {
      ++i;
    }
    out.rest.assign(text.substr(i));
  }
  out.ok = true;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The cap keeps both substr calls within the input: two bytes, the first 3, give a one-byte
  // delimiter and an empty value.
  const std::size_t delimiter_length = std::min<std::size_t>(data[0] % 4, size - 1);
  const std::string_view delimiter = input.substr(1, delimiter_length);
  const std::string_view value = input.substr(1 + delimiter_length);

  const SplitResult split = nb::config::SplitField(value, delimiter);
  const SplitResult reference = ReferenceSplit(value, delimiter);
  Check(split.ok == reference.ok);
  if (split.ok) {
    Check(split.field == reference.field);
    Check(split.rest == reference.rest);
    Check(split.field.size() <= value.size());
    Check(value.find(split.rest) != std::string_view::npos);
    Check(split.rest.empty() || (split.rest.front() != ' ' && split.rest.back() != ' '));
  } else {
    Check(split.field.empty() && split.rest.empty());
  }

  // A Wait of 7 is neither result of a successful parse, so a change on failure shows.
  DialogEntry entry{"Name", "title before", "keys before", 7};
  if (nb::config::ParseDialogEntry(value, entry)) {
    Check(entry.Name == "Name");
    Check(entry.Title.size() + entry.Keys.size() <= value.size());
    Check(entry.Wait == 0 || entry.Wait == -1);
    const SplitResult title = ReferenceSplit(value, ",");
    const SplitResult keys = ReferenceSplit(title.rest, ",");
    Check(title.ok && keys.ok);
    Check(entry.Title == title.field && entry.Keys == keys.field);
    // Other text after the second comma doesn't fail the parse: "a,b,WAIT" gives -1, "a,b,x" gives
    // 0.
    Check((entry.Wait != 0) == nb::EqualsNoCase(keys.rest, "wait"));
  } else {
    Check(entry.Title == "title before" && entry.Keys == "keys before" && entry.Wait == 7);
  }
  return 0;
}
