// The profile-file line model: splitting, classifying, looking up and editing lines.
#include "platform/profile/document.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/base/ansi.h"

namespace nb::profile {
namespace {

// Splits profile bytes into lines that are views into strings the document owns, answers lookups
// by scanning those lines, and edits by swapping, adding or dropping them. Classify decides what a
// line means both in parsing and in MakeLine, so edited lines read like parsed ones. Lookups call
// FindSection and then FindKey within its range. Edits that write names or values check them
// first, and LinesMoved must run before lines change index, or the stored header indexes would
// point at the wrong lines.
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";
constexpr std::string_view kCr = "\r";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The position of the next CR or LF from start, or npos (a plain loop: find_first_of with a
// set tests each byte with a library call).
std::size_t FindLineBreak(std::string_view text, std::size_t start) {
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r')
      return i;
  }
  return std::string_view::npos;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != text.npos;
}
bool HasNul(std::string_view text) {
  return text.find('\0') != text.npos;
}

// Sets kind, name and raw_value from the line's text.
void Classify(Line& line, bool first_line) {
  std::string_view body = line.text;
  // Only the view is shortened: with the mark skipped, a first line "[main]" is still seen as a
  // section, while line.text keeps the mark for Serialize.
  if (first_line && body.substr(0, kUtf8Bom.size()) == kUtf8Bom)
    body.remove_prefix(kUtf8Bom.size());
  const std::size_t start = body.find_first_not_of(" \t");
  line.name = {};
  line.raw_value = {};
  if (start == body.npos) {
    line.kind = LineKind::kBlank;
    return;
  }
  body.remove_prefix(start);
  if (body.front() == ';') {
    line.kind = LineKind::kComment;
    return;
  }
  if (body.front() == '[') {
    const std::size_t close = body.find(']', 1);
    line.kind = LineKind::kSection;
    // The name starts at index 1, so its length is close - 1: in "[ab]" close is 3 and two
    // characters are taken. Without a "]" the rest of the line is the name.
    line.name = TrimBlanks(body.substr(1, close == body.npos ? body.npos : close - 1));
    return;
  }
  const std::size_t eq = body.find('=');
  const std::string_view name =
      eq == body.npos ? std::string_view() : TrimBlanks(body.substr(0, eq));
  // A line without "=", one such as "=x", and one with a NUL in its name all end up here, so key
  // lookups and listings pass over them.
  if (name.empty() || HasNul(name)) {
    line.kind = LineKind::kOther;
    return;
  }
  line.kind = LineKind::kKey;
  line.name = name;
  // Only the first "=" separates, so "a=b=c" has the value "b=c".
  line.raw_value = body.substr(eq + 1);
}

// Remembers names case-insensitively, for listing each name once.
class NameSet {
 public:
  // Returns true for the first spelling only: after "Path", inserting "PATH" gives false.
  bool Insert(std::string_view name) { return seen_.insert(AsciiLower(name)).second; }

 private:
  std::unordered_set<std::string> seen_;
};

// In a NUL-separated list an empty name would look like the end, and a NUL inside a name would
// split it in two.
bool Listable(std::string_view name) {
  return !name.empty() && !HasNul(name);
}

Status Invalid() {
  return MakeRtError(kErrInvalidCall);
}

}  // namespace

std::string_view CookValue(std::string_view raw) {
  // Trimming comes before the quotes are removed, so blanks inside the quotes survive. The size
  // test keeps a lone quote character, which is its own front and back, from being treated as a
  // pair.
  std::string_view value = TrimBlanks(raw);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

Status CheckSectionName(std::string_view section) {
  const std::string_view name = TrimBlanks(section);
  // Classify ends a section name at the first "]", so a name holding one would read back shorter
  // than it was written.
  if (name.empty() || name.find(']') != name.npos || HasLineBreak(name) || HasNul(name)) {
    return Invalid();
  }
  return Ok();
}

Status CheckKeyName(std::string_view key) {
  const std::string_view name = TrimBlanks(key);
  // A leading ";" or "[" would make Classify read the written line as a comment or a section, and
  // an "=" would end the name early.
  if (name.empty() || name.front() == ';' || name.front() == '[' || name.find('=') != name.npos ||
      HasLineBreak(name) || HasNul(name)) {
    return Invalid();
  }
  return Ok();
}

Status CheckValue(std::string_view value) {
  // A line break would let the rest of the value be parsed as a line of its own, possibly as a new
  // key or section.
  if (HasLineBreak(value) || HasNul(value))
    return Invalid();
  return Ok();
}

Document Document::Parse(std::string_view bytes) {
  return ParseOwned(std::string(bytes));
}

Document Document::ParseOwned(std::string bytes) {
  Document doc;
  // The bytes live on the heap so that moving the Document leaves their address alone. A short
  // string held directly as a member could move its characters with it and leave the line views
  // dangling.
  doc.original_ = std::make_unique<std::string>(std::move(bytes));
  const std::string_view all = *doc.original_;
  // An upper bound that avoids regrowth: a CR LF pair counts twice, and the extra one is for a
  // last line without a line end.
  doc.lines_.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n') +
                                              std::count(all.begin(), all.end(), '\r')) +
                     1);
  doc.utf16_ = all.substr(0, 2) == "\xFF\xFE" || all.substr(0, 2) == "\xFE\xFF";
  std::size_t start = 0;
  while (start < all.size()) {
    Line line;
    // CR LF, LF and a bare CR each end a line.
    const std::size_t end = FindLineBreak(all, start);
    if (end == all.npos) {
      line.text = all.substr(start);
      start = all.size();
    } else {
      line.text = all.substr(start, end - start);
      // The bounds check comes before the look at the next byte, as a CR may be the last byte of
      // the text.
      const bool crlf = all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n';
      line.eol = crlf ? kCrLf : all[end] == '\r' ? kCr : kLf;
      if (doc.line_end_.empty())
        doc.line_end_ = line.eol;
      start = end + line.eol.size();
    }
    Classify(line, doc.lines_.empty());
    // The index is taken before the push_back below, so it is the one this line is about to get.
    if (line.kind == LineKind::kSection)
      doc.headers_.push_back(doc.lines_.size());
    doc.lines_.push_back(line);
  }
  doc.headers_valid_ = true;
  if (doc.line_end_.empty())
    doc.line_end_ = kCrLf;
  return doc;
}

std::string Document::Serialize() const {
  std::size_t total = 0;
  for (const Line& line : lines_)
    total += line.text.size() + line.eol.size();
  std::string out;
  out.reserve(total);
  for (const Line& line : lines_) {
    out += line.text;
    out += line.eol;
  }
  return out;
}

std::optional<Document::Range> Document::FindSection(std::string_view section) const {
  const std::string_view wanted = TrimBlanks(section);
  if (headers_valid_) {
    for (std::size_t h = 0; h < headers_.size(); ++h) {
      if (!EqualsNoCase(lines_[headers_[h]].name, wanted))
        continue;
      return Range{headers_[h], h + 1 < headers_.size() ? headers_[h + 1] : lines_.size()};
    }
    return std::nullopt;
  }
  // After an edit has moved lines the header list is empty, so the same range is found by scanning
  // the lines.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind != LineKind::kSection || !EqualsNoCase(lines_[i].name, wanted))
      continue;
    std::size_t end = i + 1;
    while (end < lines_.size() && lines_[end].kind != LineKind::kSection)
      ++end;
    return Range{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> Document::FindKey(const Range& range, std::string_view key) const {
  const std::string_view wanted = TrimBlanks(key);
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    if (lines_[i].kind == LineKind::kKey && EqualsNoCase(lines_[i].name, wanted))
      return i;
  }
  return std::nullopt;
}

std::size_t Document::KeyInsertionPoint(const Range& range) const {
  // Starting from the header makes a section without keys give the line right below it. With the
  // header at 0, a key at 1 and a blank at 2, the result is 2, so the blank stays below the new
  // key.
  std::size_t last = range.header;
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    if (lines_[i].kind == LineKind::kKey)
      last = i;
  }
  return last + 1;
}

std::optional<std::string_view> Document::Value(std::string_view section,
                                                std::string_view key) const {
  const std::optional<Range> range = FindSection(section);
  if (!range)
    return std::nullopt;
  const std::optional<std::size_t> index = FindKey(*range, key);
  if (!index)
    return std::nullopt;
  // The view points into the document's own strings. Edits never free those, so it outlives later
  // edits but not the document.
  return CookValue(lines_[*index].raw_value);
}

bool Document::HasSection(std::string_view section) const {
  return FindSection(section).has_value();
}

std::vector<std::string_view> Document::SectionNames() const {
  std::vector<std::string_view> names;
  NameSet seen;
  for (const Line& line : lines_) {
    if (line.kind == LineKind::kSection && Listable(line.name) && seen.Insert(line.name)) {
      names.push_back(line.name);
    }
  }
  return names;
}

std::vector<std::string_view> Document::KeyNames(std::string_view section) const {
  std::vector<std::string_view> names;
  for (const Entry& entry : SectionEntries(section))
    names.push_back(entry.key);
  return names;
}

std::vector<Entry> Document::SectionEntries(std::string_view section) const {
  std::vector<Entry> entries;
  const std::optional<Range> range = FindSection(section);
  if (!range)
    return entries;
  NameSet seen;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const Line& line = lines_[i];
    // The first of duplicate keys is kept, which is also the one Value finds.
    if (line.kind == LineKind::kKey && seen.Insert(line.name)) {
      entries.push_back({line.name, TrimBlanks(line.raw_value)});
    }
  }
  return entries;
}

Line Document::MakeLine(std::string text, bool first_line) {
  // Each string has its own allocation, so growth of owned_ moves pointers and not characters.
  // Strings of replaced lines stay in owned_, which keeps views handed out earlier valid.
  owned_.push_back(std::make_unique<std::string>(std::move(text)));
  Line line;
  line.text = *owned_.back();
  Classify(line, first_line);
  return line;
}

void Document::InsertLines(std::size_t at, std::vector<Line> new_lines) {
  // Without this, adding "j=2" after a final "k=1" would serialise as "k=1j=2".
  if (at > 0 && lines_[at - 1].eol.empty())
    lines_[at - 1].eol = line_end_;  // a last line without a line end gets one
  for (Line& line : new_lines)
    line.eol = line_end_;
  LinesMoved();
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), new_lines.begin(),
                new_lines.end());
}

Status Document::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  if (Status s = CheckSectionName(section); !s)
    return s;
  if (Status s = CheckKeyName(key); !s)
    return s;
  if (Status s = CheckValue(value); !s)
    return s;

  const std::string key_line = std::string(TrimBlanks(key)) + "=" + std::string(value);
  const std::optional<Range> range = FindSection(section);
  if (!range) {
    std::vector<Line> added;
    added.push_back(MakeLine(std::string("[").append(TrimBlanks(section)).append("]")));
    added.push_back(MakeLine(key_line));
    InsertLines(lines_.size(), std::move(added));
    return Ok();
  }
  if (const std::optional<std::size_t> index = FindKey(*range, key)) {
    // Keep the file's own spelling and spacing of the key: replace only what follows "=".
    const Line old = lines_[*index];
    // Setting "  Key = old" to "new" gives "  Key =new". The first "=" of the whole text is the
    // one Classify split at, as only blanks come before the name.
    const std::size_t eq = old.text.find('=');
    Line replaced = MakeLine(std::string(old.text.substr(0, eq + 1)) + std::string(value));
    replaced.eol = old.eol;
    // LinesMoved is not needed: the line keeps its index and stays a key line, so the header
    // indexes still hold.
    lines_[*index] = replaced;
    return Ok();
  }
  std::vector<Line> added;
  added.push_back(MakeLine(key_line));
  InsertLines(KeyInsertionPoint(*range), std::move(added));
  return Ok();
}

void Document::DeleteKey(std::string_view section, std::string_view key) {
  const std::optional<Range> range = FindSection(section);
  if (!range)
    return;
  // Only the first match goes; a later duplicate in the section then becomes the one that reads
  // return.
  if (const std::optional<std::size_t> index = FindKey(*range, key)) {
    LinesMoved();
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*index));
  }
}

void Document::DeleteSection(std::string_view section) {
  const std::string_view wanted = TrimBlanks(section);
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  bool deleting = false;
  bool first_deleted = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    // Decided anew at each header, so all sections of that name go, with their comments and blank
    // lines. Lines before the first header are kept.
    if (line.kind == LineKind::kSection)
      deleting = EqualsNoCase(line.name, wanted);
    if (deleting) {
      first_deleted = first_deleted || i == 0;
      continue;
    }
    kept.push_back(line);
  }
  // A byte-order mark on a deleted first line moves to the new first line.
  const bool had_bom = !lines_.empty() && lines_[0].text.substr(0, kUtf8Bom.size()) == kUtf8Bom;
  LinesMoved();
  lines_ = std::move(kept);
  if (had_bom && first_deleted && !lines_.empty()) {
    // MakeLine leaves eol empty, so the line's own ending is saved and put back. Passing true
    // makes Classify skip the mark and still see the header.
    const std::string_view eol = lines_[0].eol;
    lines_[0] = MakeLine(std::string(kUtf8Bom) + std::string(lines_[0].text), true);
    lines_[0].eol = eol;
  }
}

Status Document::ReplaceSection(std::string_view section, const std::vector<Entry>& entries) {
  if (Status s = CheckSectionName(section); !s)
    return s;
  // All entries are checked before anything is built, so one bad entry leaves the document
  // unchanged.
  for (const Entry& entry : entries) {
    if (Status s = CheckKeyName(entry.key); !s)
      return s;
    if (Status s = CheckValue(entry.value); !s)
      return s;
  }
  std::vector<Line> added;
  const std::optional<Range> range = FindSection(section);
  if (!range)
    added.push_back(MakeLine(std::string("[").append(TrimBlanks(section)).append("]")));
  for (const Entry& entry : entries) {
    added.push_back(MakeLine(std::string(TrimBlanks(entry.key)) + "=" + std::string(entry.value)));
  }
  if (!range) {
    InsertLines(lines_.size(), std::move(added));
    return Ok();
  }
  // Drop the section's key lines; the new ones go where the first of them was.
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  std::optional<std::size_t> first_key;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const bool in_body = i > range->header && i < range->end;
    if (in_body && lines_[i].kind == LineKind::kKey) {
      if (!first_key)
        first_key = kept.size();
      continue;
    }
    kept.push_back(lines_[i]);
  }
  LinesMoved();
  lines_ = std::move(kept);
  // For a section without keys the old index header + 1 still fits, because nothing was dropped
  // before it.
  InsertLines(first_key.value_or(range->header + 1), std::move(added));
  return Ok();
}

}  // namespace nb::profile
