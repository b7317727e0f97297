// Reading and writing the store file's text (format in store_text.h).
#include "platform/registry/store_text.h"

#include <cstdint>
#include <unordered_set>

#include "platform/base/ansi.h"

namespace nb::registry {
namespace {

// Converts between a Key tree and its line-based text, refusing any text that strays from the
// form. Parsing is a single forward pass: NextLine hands out terminated lines, AddKeyLine splits
// and decodes each one, and Place hangs the key on the chain of open ancestors kept in stack_.
// Writing walks the tree depth first, so a parent's line precedes those of its sub-keys, which is
// the order Place demands. Both directions share IsNameByte and IsValueByte, so a byte the writer
// leaves bare is one the parser takes bare.
constexpr std::string_view kHeader = "nb-registry 1";
constexpr std::string_view kEndPrefix = "end ";
constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// Two hex digits at text[at], at+1 as a byte; -1 when they are missing or not hex.
int HexByte(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size())
    return -1;
  const int high = HexValue(text[at]);
  const int low = HexValue(text[at + 1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Space is left out, '%' starts an escape and '=' ends the path. A backslash passes here, but
// DecodeName does not meet a raw one, because AddKeyLine has already split the path at each.
bool IsNameByte(unsigned char c) {
  return c >= 0x21 && c <= 0x7E && c != '%' && c != '=';
}
bool IsValueByte(unsigned char c) {
  return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
}

// c must be unsigned: 0xE9 splits into 14 and 9 and is written "E9", while a negative char would
// index before the table.
void AppendHex(std::string& out, unsigned char c) {
  out += kHexDigits[c >> 4];
  out += kHexDigits[c & 0x0F];
}

void AppendEscapedName(std::string& out, std::string_view name) {
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsNameByte(c)) {
      out += ch;
    } else {
      out += '%';
      AppendHex(out, c);
    }
  }
}

void AppendQuotedValue(std::string& out, std::string_view value) {
  out += '"';
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsValueByte(c)) {
      out += ch;
    } else if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else {
      // The escape has exactly two digits, so a tab followed by "A" becomes \x09A and reads back
      // as those same two bytes.
      out += "\\x";
      AppendHex(out, c);
    }
  }
  out += '"';
}

// Reads the lines of a store text one at a time, knowing each line's number.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<Key> Run() {
    std::string_view line;
    if (!NextLine(&line)) {
      // An empty text leaves the number at 0, so it is set to 1 for the message.
      line_number_ = 1;
      return Fail("empty or unterminated first line");
    }
    if (line != kHeader)
      return Fail("not a registry store (bad first line)");
    Key root;
    // stack_[0] is the root and stack_[d] the key at depth d on the path of the last key placed.
    stack_.push_back(Frame{&root, {}});
    bool saw_end = false;
    while (NextLine(&line)) {
      if (saw_end)
        return Fail("text after the end line");
      // No key line can be mistaken for the end line: a space in a name is written as %20, so a
      // key "end x" starts with "end%20x".
      if (line.substr(0, kEndPrefix.size()) == kEndPrefix) {
        Status counted = CheckCount(line.substr(kEndPrefix.size()));
        if (!counted)
          return counted.error();
        saw_end = true;
        continue;
      }
      Status added = AddKeyLine(line, root);
      if (!added)
        return added.error();
      // Counted only after the line is added, so AddKeyLine sees the number of key lines before
      // its own.
      ++key_lines_;
    }
    // NextLine also returns false for an unterminated remainder; only then is pos_ still short of
    // the end. An end line that lost its "\n" is refused here.
    if (pos_ < text_.size())
      return Fail("last line has no line end (truncated store)");
    if (!saw_end)
      return Fail("no end line (truncated store)");
    return root;
  }

 private:
  // One open key on the path from the root. The pointer refers to an element of the parent's
  // subkeys, which may move when that list grows, so a frame must be dropped before a sibling is
  // appended.
  struct Frame {
    Key* key;
    std::unordered_set<std::string> lower_names;  // of the sub-keys added so far
  };

  RtError Fail(std::string_view what) const {
    return RtError{ERROR_BADDB, "line " + std::to_string(line_number_) + ": " + std::string(what)};
  }

  // The next "\n"-terminated line without its "\n"; false at the end or before an unterminated
  // remainder (left in text_ past pos_).
  bool NextLine(std::string_view* line) {
    const std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) {
      // The remainder counts as a line, so that Fail names it and not the line before.
      if (pos_ < text_.size())
        ++line_number_;
      return false;
    }
    *line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    ++line_number_;
    return true;
  }

  Status CheckCount(std::string_view digits) const {
    // At most 18 digits keeps the count below 10^18, so the sum cannot overflow 64 bits. Leading
    // zeros are accepted.
    if (digits.empty() || digits.size() > 18)
      return Fail("bad key count in the end line");
    std::uint64_t count = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9')
        return Fail("bad key count in the end line");
      count = count * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (count != key_lines_)
      return Fail("key count in the end line does not match (truncated?)");
    return Ok();
  }

  Status AddKeyLine(std::string_view line, Key& root) {
    // The first '=' ends the path, because names carry theirs escaped; later ones belong to the
    // value, as in a="b=c".
    const std::size_t eq = line.find('=');
    const std::string_view path = line.substr(0, eq);
    if (path.empty()) {
      if (eq == std::string_view::npos)
        return Fail("empty line");
      // This also refuses a second root value, since the first one has already been counted.
      if (key_lines_ != 0)
        return Fail("root value not on the first key line");
      return ParseValue(line.substr(eq + 1), &root.value);
    }
    std::vector<std::string> names;
    std::size_t start = 0;
    // The path is split before its names are decoded, so an escaped byte cannot act as a
    // separator.
    while (true) {
      const std::size_t sep = path.find('\\', start);
      Result<std::string> name =
          DecodeName(path.substr(start, sep == path.npos ? path.npos : sep - start));
      if (!name)
        return name.error();
      names.push_back(std::move(*name));
      if (sep == std::string_view::npos)
        break;
      start = sep + 1;
    }
    if (names.size() > kMaxDepth)
      return Fail("key deeper than 512 levels");
    Status placed = Place(names);
    if (!placed)
      return placed;
    if (eq == std::string_view::npos)
      return Ok();
    // Place has just pushed the new key, so the top of stack_ is the key this value belongs to.
    // Without '=' it keeps the empty value Place gave it.
    return ParseValue(line.substr(eq + 1), &stack_.back().key->value);
  }

  // Appends the key as the next sub-key of its parent, which must be on the path of the key
  // line before (the store lists keys in tree order).
  Status Place(const std::vector<std::string>& names) {
    // After a\b\c the stack holds root, a, b, c. For a\d the parent depth is 1: stack_[1] matches
    // "a", the stack is cut to root, a, and d is appended to a and pushed.
    const std::size_t parent_depth = names.size() - 1;
    if (stack_.size() <= parent_depth)
      return Fail("key listed before its parent");
    for (std::size_t i = 0; i < parent_depth; ++i) {
      // Shifted by one because stack_[0] is the nameless root. The case of A-Z may differ from the
      // parent's own line, whose spelling is the one kept.
      if (!EqualsNoCase(stack_[i + 1].key->name, names[i])) {
        return Fail("key listed before its parent");
      }
    }
    // This only shrinks, given the size check above. It drops the frames of earlier siblings and
    // their sub-trees before push_back below can move those keys.
    stack_.resize(parent_depth + 1);
    Frame& parent = stack_.back();
    // Lower-casing makes "Shell" and "shell" the same key. Names of a dropped frame need no
    // keeping: going back to that key would take its line again, which its own parent's set
    // refuses.
    if (!parent.lower_names.insert(AsciiLower(names.back())).second) {
      return Fail("key listed twice");
    }
    parent.key->subkeys.push_back(Key{names.back(), "", {}});
    stack_.push_back(Frame{&parent.key->subkeys.back(), {}});
    return Ok();
  }

  Result<std::string> DecodeName(std::string_view escaped) const {
    std::string name;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      const auto c = static_cast<unsigned char>(escaped[i]);
      if (c == '%') {
        const int byte = HexByte(escaped, i + 1);
        if (byte < 0)
          return Fail("bad % escape in a key name");
        name += static_cast<char>(byte);
        // Skips the two digits; the loop's own step then passes the '%'.
        i += 2;
      } else if (IsNameByte(c)) {
        name += escaped[i];
      } else {
        return Fail("unexpected byte in a key name");
      }
    }
    // Checked after decoding, so an escape cannot bring in a name that would be refused when
    // written bare.
    Status valid = CheckKeyName(name);
    if (!valid)
      return Fail(valid.error().description);
    return name;
  }

  Status ParseValue(std::string_view quoted, std::string* value) const {
    // The length check matters for a lone quote, which is both the first and the last character.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
      return Fail("value not in double quotes");
    }
    const std::string_view body = quoted.substr(1, quoted.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
      const auto c = static_cast<unsigned char>(body[i]);
      if (IsValueByte(c)) {
        out += body[i];
        continue;
      }
      // A backslash at the end of the body means the last quote was escaped and nothing closes the
      // value, as in "abc\". A bare quote inside the body is refused here too.
      if (c != '\\' || i + 1 >= body.size())
        return Fail("unexpected byte in a value");
      const char next = body[++i];
      if (next == '\\' || next == '"') {
        out += next;
      } else if (next == 'x') {
        const int byte = HexByte(body, i + 1);
        if (byte < 0)
          return Fail("bad \\x escape in a value");
        out += static_cast<char>(byte);
        i += 2;
      } else {
        return Fail("unknown escape in a value");
      }
    }
    Status valid = CheckValue(out);
    if (!valid)
      return Fail(valid.error().description);
    *value = std::move(out);
    return Ok();
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_number_ = 0;
  std::uint64_t key_lines_ = 0;
  std::vector<Frame> stack_;
};

// prefix is the parent's path, already escaped, so only the new name is escaped and the separators
// stay bare. count grows by one per line, matching the parser's key_lines_.
void AppendKeys(std::string& out, const Key& key, const std::string& prefix, std::size_t* count) {
  for (const Key& sub : key.subkeys) {
    std::string path = prefix;
    if (!path.empty())
      path += '\\';
    AppendEscapedName(path, sub.name);
    out += path;
    // An empty value is written as a bare path and reads back as empty.
    if (!sub.value.empty()) {
      out += '=';
      AppendQuotedValue(out, sub.value);
    }
    out += '\n';
    ++*count;
    AppendKeys(out, sub, path, count);
  }
}

}  // namespace

Result<Key> ParseStoreText(std::string_view text) {
  return Parser(text).Run();
}

std::string SerializeStoreText(const Key& root) {
  std::string out(kHeader);
  out += '\n';
  std::size_t count = 0;
  // The root has no name, so its line starts with '='. It counts as a key line: a root value and
  // one key give "end 2".
  if (!root.value.empty()) {
    out += '=';
    AppendQuotedValue(out, root.value);
    out += '\n';
    ++count;
  }
  AppendKeys(out, root, "", &count);
  out += kEndPrefix;
  out += std::to_string(count);
  out += '\n';
  return out;
}

}  // namespace nb::registry
