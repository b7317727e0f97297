// Property registry and the text forms of property values.
#include "platform/forms/property_table.h"

#include <cmath>
#include <cstdlib>

#include "platform/base/ansi.h"

namespace nb::forms {
namespace {

// Maps property names to text getters and setters and converts between text and values. Split cuts
// a name such as "List(3)" into base and index; Get and Set look the base up in entries_ and then
// call the plain or the indexed callback, depending on whether an index was given. Both report a
// malformed name before an unknown one. ParseNumber reads the index as well as setter values, so
// both follow the same number rules.
struct SplitName {
  std::string base;
  std::optional<int> index;
  bool malformed = false;
};

// For "List(3)" the parenthesis is at 4 and the size is 7, so one character from position 5 is
// parsed. "List(" fails on its last character, and "List()" fails because ParseNumber refuses
// empty text.
SplitName Split(std::string_view name) {
  SplitName split;
  const std::size_t open = name.find('(');
  if (open == std::string_view::npos) {
    split.base = std::string(name);
    return split;
  }
  split.base = std::string(name.substr(0, open));
  if (name.back() != ')') {
    split.malformed = true;
    return split;
  }
  Result<int64_t> index = ParseNumber(name.substr(open + 1, name.size() - open - 2));
  // The range is checked while the value is still 64 bits wide, since the cast to int below would
  // change a larger one. Negative indexes pass and are left to the callback.
  if (!index.ok() || *index < INT32_MIN || *index > INT32_MAX) {
    split.malformed = true;
    return split;
  }
  split.index = static_cast<int>(*index);
  return split;
}

}  // namespace

RtError FormsRtError(int code) {
  return MakeRtError(code);
}

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = AsciiLower(a[i]);
    const char y = AsciiLower(b[i]);
    // Bytes compare as unsigned, so 0x80-0xFF sort after ASCII whether or not char is signed.
    if (x != y)
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

void PropertyTable::Add(std::string name, Getter get, Setter set) {
  // Must run before entries_[name] creates the entry. Adding a plain name again replaces its
  // callbacks but keeps its one place in order_.
  if (entries_.find(name) == entries_.end())
    order_.push_back(name);
  Entry& entry = entries_[name];
  entry.get = std::move(get);
  entry.set = std::move(set);
}

void PropertyTable::AddIndexed(std::string name, IndexedGetter get, IndexedSetter set) {
  // order_ is not touched, which keeps names that are only indexed out of Names().
  Entry& entry = entries_[std::move(name)];
  entry.indexed_get = std::move(get);
  entry.indexed_set = std::move(set);
}

bool PropertyTable::Has(std::string_view name) const {
  const SplitName split = Split(name);
  return !split.malformed && entries_.find(split.base) != entries_.end();
}

Result<std::string> PropertyTable::Get(std::string_view name) const {
  const SplitName split = Split(name);
  if (split.malformed)
    return FormsRtError(kErrSubscript);
  const auto found = entries_.find(split.base);
  if (found == entries_.end())
    return FormsRtError(kErrNoSuchProperty);
  const Entry& entry = found->second;
  if (split.index) {
    if (!entry.indexed_get)
      return FormsRtError(kErrSubscript);
    return entry.indexed_get(*split.index);
  }
  if (!entry.get)
    return FormsRtError(kErrSubscript);
  return entry.get();
}

Status PropertyTable::Set(std::string_view name, std::string_view value) const {
  const SplitName split = Split(name);
  if (split.malformed)
    return FormsRtError(kErrSubscript);
  const auto found = entries_.find(split.base);
  if (found == entries_.end())
    return FormsRtError(kErrNoSuchProperty);
  const Entry& entry = found->second;
  if (split.index) {
    // The getter is tested first, so an index on a plain property is a subscript error rather than
    // a read-only one.
    if (!entry.indexed_get)
      return FormsRtError(kErrSubscript);
    if (!entry.indexed_set)
      return FormsRtError(kErrPropertyReadOnly);
    return entry.indexed_set(*split.index, value);
  }
  if (!entry.get)
    return FormsRtError(kErrSubscript);
  if (!entry.set)
    return FormsRtError(kErrPropertyReadOnly);
  return entry.set(value);
}

std::vector<std::string> PropertyTable::Names() const {
  return order_;
}

Result<bool> ParseBool(std::string_view text) {
  const std::string_view trimmed = TrimBlanks(text);
  if (EqualsNoCase(trimmed, "true"))
    return true;
  if (EqualsNoCase(trimmed, "false"))
    return false;
  Result<int64_t> number = ParseNumber(trimmed);
  if (!number.ok())
    return number.error();
  return *number != 0;
}

Result<int64_t> ParseNumber(std::string_view text) {
  const std::string trimmed(TrimBlanks(text));
  if (trimmed.empty())
    return FormsRtError(kErrTypeMismatch);
  char* end = nullptr;
  const double value = std::strtod(trimmed.c_str(), &end);
  // The whole text must be consumed: "12x" stops at the x and is a type mismatch. So is "1e400",
  // which strtod turns into infinity.
  if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value))
    return FormsRtError(kErrTypeMismatch);
  // Within this bound, which lies below 2^53, a double holds each whole number exactly and llround
  // cannot overflow. Halves round away from zero: "2.5" gives 3, "-2.5" gives -3.
  if (value > 9.0e15 || value < -9.0e15)
    return FormsRtError(kErrOverflow);
  return static_cast<int64_t>(std::llround(value));
}

std::string FormatBool(bool value) {
  return value ? "True" : "False";
}

}  // namespace nb::forms
