// The text of a profile file as lines, with the lookups and edits the profile functions make.
// Pure: no I/O. Every line keeps its bytes and its own line end, so serialising an unedited
// document gives back the input exactly, whatever its bytes; an edit touches only the lines it
// must. The reading and writing rules are those listed in profile.h.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace nb::profile {

enum class LineKind {
  kBlank,    // empty or blanks only
  kComment,  // first non-blank character is ";"
  kSection,  // first non-blank character is "["
  kKey,      // "name=value" with a non-empty name
  kOther,    // anything else: kept, never read
};

struct Line {
  std::string_view text;  // the line's bytes without its line end
  std::string_view eol;   // "\r\n", "\n", a bare "\r", or "" (a last line without one)
  LineKind kind = LineKind::kBlank;
  std::string_view name;       // section or key name, blanks trimmed
  std::string_view raw_value;  // key lines: everything after the first "="
};

// A key and its value, for section listings and for replacing a section.
struct Entry {
  std::string_view key;
  std::string_view value;
};

// A value as reads return it: blanks trimmed, then one pair of surrounding quotes removed.
std::string_view CookValue(std::string_view raw);

// Whether a name or value can be written without changing what the file says elsewhere
// (kErrInvalidCall when not; see profile.h for the rules).
Status CheckSectionName(std::string_view section);
Status CheckKeyName(std::string_view key);
Status CheckValue(std::string_view value);

class Document {
 public:
  // Splits bytes (copied) into lines; never fails.
  static Document Parse(std::string_view bytes);
  // The same, taking over the bytes instead of copying them.
  static Document ParseOwned(std::string bytes);

  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  std::string Serialize() const;
  const std::vector<Line>& lines() const { return lines_; }
  // The line end new lines get: that of the first line that has one, else "\r\n".
  std::string_view line_end() const { return line_end_; }
  // Whether the bytes began with a UTF-16 byte-order mark (such files are not edited).
  bool starts_as_utf16() const { return utf16_; }

  // The cooked value of the first key of that name in the first section of that name.
  std::optional<std::string_view> Value(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;
  // Names listed once each, as first spelled, in file order; names that are empty or hold a
  // NUL byte (which a NUL-separated list cannot carry) are left out.
  std::vector<std::string_view> SectionNames() const;
  std::vector<std::string_view> KeyNames(std::string_view section) const;
  // One entry per key name (the first of duplicates), value trimmed with its quotes kept.
  std::vector<Entry> SectionEntries(std::string_view section) const;

  // Edits. The names and values are checked first; a refused edit changes nothing.
  Status SetValue(std::string_view section, std::string_view key, std::string_view value);
  void DeleteKey(std::string_view section, std::string_view key);
  void DeleteSection(std::string_view section);
  Status ReplaceSection(std::string_view section, const std::vector<Entry>& entries);

 private:
  Document() = default;
  struct Range {
    std::size_t header = 0;  // index of the header line
    std::size_t end = 0;     // index of the next header, or the line count
  };
  std::optional<Range> FindSection(std::string_view section) const;
  std::optional<std::size_t> FindKey(const Range& range, std::string_view key) const;
  // Where a new key line of the section goes.
  std::size_t KeyInsertionPoint(const Range& range) const;
  // A line with bytes owned by the document.
  Line MakeLine(std::string text, bool first_line = false);
  void InsertLines(std::size_t at, std::vector<Line> new_lines);
  // Called before an edit adds, removes or reorders lines.
  void LinesMoved() {
    headers_.clear();
    headers_valid_ = false;
  }

  std::unique_ptr<std::string> original_;
  std::vector<std::unique_ptr<std::string>> owned_;
  std::vector<Line> lines_;
  // The indexes of the section headers while no edit has moved lines (reads of a kept
  // document look only at these); empty and unused after an edit.
  std::vector<std::size_t> headers_;
  bool headers_valid_ = false;
  std::string_view line_end_;
  bool utf16_ = false;
};

}  // namespace nb::profile
