// The .reg-style importer (accepted text in reg_import.h).
#include "platform/registry/reg_import.h"

#include "platform/base/ansi.h"

namespace nb::registry {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsHeader(std::string_view line) {
  return EqualsNoCase(line, "REGEDIT4") ||
         EqualsNoCase(line, "Windows Registry Editor Version 5.00");
}

bool IsRootName(std::string_view name) {
  return EqualsNoCase(name, "HKEY_CLASSES_ROOT") || EqualsNoCase(name, "HKCR");
}

std::string Printable(std::string_view text) {
  // Keeps error messages short: a text of 61 bytes is shown as its first 60 followed by "...".
  constexpr std::size_t kShown = 60;
  std::string out(text.substr(0, kShown));
  if (text.size() > kShown)
    out += "...";
  return out;
}

// Imports line by line into a private tree; the caller gets it only when every line passed.
class Importer {
 public:
  // Works on a copy, so an import that fails halfway leaves the caller's tree as it was.
  explicit Importer(const Key& root) { outcome_.root = root; }

  Result<ImportOutcome> Run(std::string_view text) {
    if (text.size() >= 2 && (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF")) {
      // The loop has not started counting yet, and Fail puts line_ in front of its message.
      line_ = 1;
      return Fail("UTF-16 text; save the file as ANSI text");
    }
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom)
      text.remove_prefix(kUtf8Bom.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      // The last line may lack its LF. For "a\nb" the second pass gets end = 3 and pos = 4, which
      // ends the loop; a text that does end in LF yields no extra empty line.
      if (end == std::string_view::npos)
        end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      ++line_;
      if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
      Status done = ImportLine(line);
      if (!done)
        return done.error();
    }
    return std::move(outcome_);
  }

 private:
  enum class Section { kNone, kKey, kDeletion };

  RtError Fail(std::string_view what) const {
    return RtError{kErrorBadImportText, std::to_string(line_) + ": " + std::string(what)};
  }

  Status ImportLine(std::string_view raw) {
    // Measured before blanks are trimmed, and for continuation lines as well.
    if (raw.size() > kMaxImportLineBytes)
      return Fail("line longer than the limit");
    if (raw.find('\0') != std::string_view::npos)
      return Fail("NUL byte in the line");
    const std::string_view line = TrimBlanks(raw);
    // Continuation lines are swallowed before any other test, because hex data would otherwise be
    // refused as unrecognised. The run goes on while lines end in a backslash; the first that does
    // not, even a blank one, is still swallowed and ends it.
    if (in_continuation_) {
      in_continuation_ = !line.empty() && line.back() == '\\';
      return Ok();
    }
    if (line_ == 1 && IsHeader(line))
      return Ok();
    if (line.empty() || line.front() == ';')
      return Ok();
    if (line.front() == '[')
      return StartSection(line);
    if (line.front() == '@')
      return SetDefault(line.substr(1));
    if (line.front() == '"')
      return SkipNamedValue(line);
    return Fail("unrecognised line: " + Printable(line));
  }

  Status StartSection(std::string_view line) {
    // The line starts with "[", so it is not empty. A lone "[" fails here, which keeps the length
    // subtraction below from wrapping.
    if (line.back() != ']')
      return Fail("section without closing \"]\"");
    std::string_view inner = line.substr(1, line.size() - 2);
    const bool deletion = !inner.empty() && inner.front() == '-';
    if (deletion)
      inner.remove_prefix(1);
    // Without a separator, sep is npos: the whole text is then the root name and path stays empty,
    // meaning the root key itself.
    const std::size_t sep = inner.find('\\');
    const std::string_view root_name = inner.substr(0, sep);
    if (!IsRootName(root_name)) {
      return Fail("key outside HKEY_CLASSES_ROOT: " + Printable(inner));
    }
    std::vector<std::string> path;
    if (sep != std::string_view::npos) {
      Result<std::vector<std::string>> split = SplitKeyPath(inner.substr(sep + 1));
      // SplitKeyPath accepts an empty text, so "HKCR\" has to be caught here by its empty result.
      if (!split || split->empty())
        return Fail("empty name in key path");
      path = std::move(*split);
    }
    if (path.size() > kMaxDepth)
      return Fail("key deeper than 512 levels");
    for (const std::string& name : path) {
      Status valid = CheckKeyName(name);
      if (!valid)
        return Fail(valid.error().description);
    }
    if (deletion) {
      if (path.empty())
        return Fail("HKEY_CLASSES_ROOT itself cannot be deleted");
      (void)DeletePath(outcome_.root, path);
      section_ = Section::kDeletion;
      // Erasing a key can destroy or shift the one current_ pointed to, so the pointer is dropped.
      // CheckInKeySection refuses values until the next key section sets it again.
      current_ = nullptr;
      return Ok();
    }
    // Points into outcome_.root. Creating or deleting keys can invalidate it, but both happen only
    // here in StartSection, which then sets it anew.
    current_ = &CreatePath(outcome_.root, path);
    section_ = Section::kKey;
    return Ok();
  }

  Status CheckInKeySection() const {
    if (section_ == Section::kNone)
      return Fail("value before the first section");
    if (section_ == Section::kDeletion)
      return Fail("value in a deletion section");
    return Ok();
  }

  // A double-quoted text with "\\" and "\"" escapes starting at text[0]; *rest is what follows
  // the closing quote.
  Result<std::string> ParseQuoted(std::string_view text, std::string_view* rest) const {
    std::string out;
    // Callers have already seen the opening quote at index 0. As an example, the text "a\\b\"c" =
    // comes out as a\b"c, with the blank and the equals sign left in *rest.
    for (std::size_t i = 1; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') {
        *rest = text.substr(i + 1);
        return out;
      }
      if (c == '\\') {
        // A backslash as the last byte has nothing to escape, so the text is reported as
        // unterminated.
        if (i + 1 >= text.size())
          break;
        const char next = text[++i];
        if (next != '\\' && next != '"') {
          return Fail(std::string("unknown escape \"\\") + next +
                      "\" in a quoted text (write \\\\ for a backslash)");
        }
        out += next;
        continue;
      }
      out += c;
    }
    return Fail("unterminated quote");
  }

  Status SetDefault(std::string_view after_at) {
    std::string_view rest = TrimBlanks(after_at);
    if (rest.empty() || rest.front() != '=')
      return Fail("\"=\" expected after \"@\"");
    // Once this passes, section_ is kKey and current_ is not null, which the assignments below
    // depend on.
    Status in_section = CheckInKeySection();
    if (!in_section)
      return in_section;
    rest = TrimBlanks(rest.substr(1));
    if (rest == "-") {
      current_->value.clear();
      return Ok();
    }
    if (rest.empty() || rest.front() != '"') {
      return Fail("the default value must be a quoted text: " + Printable(rest));
    }
    std::string_view after;
    Result<std::string> value = ParseQuoted(rest, &after);
    if (!value)
      return value.error();
    if (!TrimBlanks(after).empty())
      return Fail("text after the closing quote");
    Status valid = CheckValue(*value);
    if (!valid)
      return Fail(valid.error().description);
    current_->value = std::move(*value);
    return Ok();
  }

  Status SkipNamedValue(std::string_view line) {
    std::string_view rest;
    Result<std::string> name = ParseQuoted(line, &rest);
    if (!name)
      return name.error();
    rest = TrimBlanks(rest);
    if (rest.empty() || rest.front() != '=')
      return Fail("\"=\" expected after the value name");
    Status in_section = CheckInKeySection();
    if (!in_section)
      return in_section;
    rest = TrimBlanks(rest.substr(1));
    // Quoted data is parsed only to refuse malformed text; the result is thrown away.
    if (!rest.empty() && rest.front() == '"') {
      std::string_view after;
      Result<std::string> data = ParseQuoted(rest, &after);
      if (!data)
        return data.error();
      if (!TrimBlanks(after).empty())
        return Fail("text after the closing quote");
    } else {
      in_continuation_ = !rest.empty() && rest.back() == '\\';
    }
    outcome_.warnings.push_back(
        {line_, "named value \"" + Printable(*name) + "\" skipped (only default values are kept)"});
    return Ok();
  }

  ImportOutcome outcome_;
  std::size_t line_ = 0;
  Section section_ = Section::kNone;
  Key* current_ = nullptr;  // the key of the current section; valid until the next section
  // Set by SkipNamedValue and carried from line to line by ImportLine.
  bool in_continuation_ = false;
};

}  // namespace

Result<ImportOutcome> ImportRegText(std::string_view text, const Key& root) {
  return Importer(root).Run(text);
}

}  // namespace nb::registry
