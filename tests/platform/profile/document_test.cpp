// The profile line model: exact round trips of any bytes, line classification, lookups and
// listings, and edits that touch only the lines they must.
#include "platform/profile/document.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace nb::profile {
namespace {

using namespace std::string_literals;

TEST(DocumentRoundTrip, OddInputsComeBackExactly) {
  // Literals with embedded NULs carry the s suffix, since a plain literal turned into a
  // std::string would stop at the first NUL and test less than it shows.
  const std::vector<std::string> inputs = {
      "",
      "\n",
      "\r\n",
      "\r",
      "a",
      "a\r",
      "[s]\r\nk=v",
      "[s]\nk=v\r\nx\n\n",
      "\r\r\n\n\r",
      "\xEF\xBB\xBF[s]\nk=v\n",
      "\xFF\xFE[\0s\0]\0"s,
      "[s\0]\nk\0=v\0\n"s,
      std::string(100000, 'x') + "\n" + std::string(3, '\0'),
  };
  for (const std::string& input : inputs) {
    EXPECT_EQ(Document::Parse(input).Serialize(), input);
  }
}

TEST(DocumentRoundTrip, RandomBytesComeBackExactly) {
  // A fixed seed repeats the same inputs on each run, so the round number in a failure message is
  // enough to find the input again.
  std::mt19937 random(20240601);
  const std::string alphabet = "[]=;# \t\r\n\"'abcK\0\xEF\xBB\xBF\xFF"s;
  std::uniform_int_distribution<std::size_t> length(0, 400);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 2000; ++round) {
    std::string input(length(random), '\0');
    // Even rounds draw from characters that mean something to the parser, which makes headers,
    // keys, quotes and mixed line ends frequent; odd rounds use any byte value.
    const bool ini_like = round % 2 == 0;
    for (char& c : input) {
      c = ini_like ? alphabet[pick(random)] : static_cast<char>(any_byte(random));
    }
    ASSERT_EQ(Document::Parse(input).Serialize(), input) << "round " << round;
  }
}

// The name is expected without surrounding blanks, raw_value exactly as it stands after the first
// '='. Both are empty for lines that have neither.
struct LineCase {
  std::string text;
  LineKind kind;
  std::string name;
  std::string raw_value;
};

TEST(DocumentLines, ClassifiesEachKindOfLine) {
  // Several results are easy to get wrong. '#' starts a key, not a comment; a header without ']'
  // still counts, and one with two ends at the first, so "[a]b]" names "a"; text after ']' is
  // ignored; a ';' behind a value belongs to the value. A line without a key name before '=', or
  // with a NUL in it, is kOther.
  const std::vector<LineCase> cases = {
      {"", LineKind::kBlank, "", ""},
      {" \t ", LineKind::kBlank, "", ""},
      {"; note", LineKind::kComment, "", ""},
      {"  ;k=v", LineKind::kComment, "", ""},
      {"#k=v", LineKind::kKey, "#k", "v"},
      {"[ Sec ]", LineKind::kSection, "Sec", ""},
      {"  [Sec] trailing", LineKind::kSection, "Sec", ""},
      {"[Sec", LineKind::kSection, "Sec", ""},
      {"[a]b]", LineKind::kSection, "a", ""},
      {" k = v ", LineKind::kKey, "k", " v "},
      {"k=v=w", LineKind::kKey, "k", "v=w"},
      {"k=v ; c", LineKind::kKey, "k", "v ; c"},
      {"=v", LineKind::kOther, "", ""},
      {"  = v", LineKind::kOther, "", ""},
      {"novalue", LineKind::kOther, "", ""},
      {"k\0=v"s, LineKind::kOther, "", ""},
  };
  for (const LineCase& c : cases) {
    // The added line end makes even the empty text a line, so each case must yield exactly one.
    const Document doc = Document::Parse(c.text + "\n");
    ASSERT_EQ(doc.lines().size(), 1u) << c.text;
    const Line& line = doc.lines()[0];
    EXPECT_EQ(line.kind, c.kind) << c.text;
    EXPECT_EQ(line.name, c.name) << c.text;
    EXPECT_EQ(line.raw_value, c.raw_value) << c.text;
  }
}

TEST(DocumentLines, KeepsEachLinesOwnEnding) {
  const Document doc = Document::Parse("a\r\nb\nc");
  ASSERT_EQ(doc.lines().size(), 3u);
  EXPECT_EQ(doc.lines()[0].eol, "\r\n");
  EXPECT_EQ(doc.lines()[1].eol, "\n");
  EXPECT_EQ(doc.lines()[2].eol, "");
  // The document's own line end is that of its first line, here CR LF although the second line has
  // LF. A text without any line end falls back to CR LF.
  EXPECT_EQ(doc.line_end(), "\r\n");
  EXPECT_EQ(Document::Parse("a\nb\r\n").line_end(), "\n");
  EXPECT_EQ(Document::Parse("no ending").line_end(), "\r\n");
}

TEST(DocumentLines, BareCarriageReturnEndsALine) {
  // CR directly followed by LF is one line end, any other CR ends a line by itself. LF followed by
  // CR is not a pair: after "c\n" the CR closes an empty line, and "d" starts behind it. That
  // gives six lines.
  const Document doc = Document::Parse("a\rb\r\n\rc\n\rd\r");
  std::vector<std::pair<std::string_view, std::string_view>> got;
  for (const Line& line : doc.lines())
    got.emplace_back(line.text, line.eol);
  const std::vector<std::pair<std::string_view, std::string_view>> expected = {
      {"a", "\r"}, {"b", "\r\n"}, {"", "\r"}, {"c", "\n"}, {"", "\r"}, {"d", "\r"}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(doc.line_end(), "\r");
  EXPECT_EQ(doc.Serialize(), "a\rb\r\n\rc\n\rd\r");
}

TEST(DocumentLines, ValuesOfBareCarriageReturnFilesHoldNoCarriageReturn) {
  // A CR that stayed on the line would become part of the value, so "k=v\r" must give "v" and not
  // "v\r".
  const struct {
    const char* text;
    const char* key;
    const char* value;
  } cases[] = {
      {"[s]\rk=v\r", "k", "v"},             // a file cut after its last CR
      {"[s]\rk=v\rnext=2", "next", "2"},    // the CR ends the line before
      {"[s]\r\nk=v\r\r\nm=w\r", "k", "v"},  // CR CR LF: a line end and an empty line
      {"[s]\r\nk=v\r\r\nm=w\r", "m", "w"},
      {"[s]\rk=\"q\"\r", "k", "q"},  // quotes still removed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Document::Parse(c.text).Value("s", c.key), c.value) << c.text;
  }
}

TEST(DocumentLines, ByteOrderMarks) {
  // The UTF-8 mark must not hide a header on the first line. The two UTF-16 marks, one for each
  // byte order, are only reported through starts_as_utf16.
  EXPECT_EQ(Document::Parse("\xEF\xBB\xBF[s]\nk=1\n").Value("s", "k"), "1");
  EXPECT_TRUE(Document::Parse("\xFF\xFE[\0s\0]\0"s).starts_as_utf16());
  EXPECT_TRUE(Document::Parse("\xFE\xFF\0["s).starts_as_utf16());
  EXPECT_FALSE(Document::Parse("[s]\n").starts_as_utf16());
}

// Shared by the lookup and listing tests, which count on its order and its traps: a key before any
// header, a duplicate key in another case, a line without '=', a commented key and a second
// [settings].
const char kSample[] =
    "; header comment\n"
    "top=before any section\n"
    "[Settings]\n"
    "InputDir = c:\\in  \n"
    "Quoted=\" spaced \"\n"
    "Double=\"\"x\"\"\n"
    "Single='y'\n"
    "Mismatch=\"z'\n"
    "Lone=\"\n"
    "Semi=a ; b\n"
    "Tabs=\t v\t\n"
    "#hash=1\n"
    "dup=first\n"
    "DUP=second\n"
    "novalue\n"
    "; k=commented\n"
    "Empty=\n"
    "[settings]\n"
    "later=hidden\n"
    "[ Other ]\n"
    "k=o\n";

// An empty optional means the key is not there; an empty string means it is there without a value,
// as with "Empty=".
struct LookupCase {
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

TEST(DocumentLookup, ValuesAsReadsSeeThem) {
  const Document doc = Document::Parse(kSample);
  // Names match without regard to case or surrounding blanks. A value is trimmed and then loses
  // one pair of equal quotes: ""x"" becomes "x" with its inner quotes, while "z' and a lone quote
  // stay as they are. An empty section name does not reach the keys above the first header.
  const std::vector<LookupCase> cases = {
      {"Settings", "InputDir", "c:\\in"},
      {"SETTINGS", "inputdir", "c:\\in"},
      {" Settings\t", "  InputDir ", "c:\\in"},
      {"Settings", "Quoted", " spaced "},
      {"Settings", "Double", "\"x\""},
      {"Settings", "Single", "y"},
      {"Settings", "Mismatch", "\"z'"},
      {"Settings", "Lone", "\""},
      {"Settings", "Semi", "a ; b"},
      {"Settings", "Tabs", "v"},
      {"Settings", "#hash", "1"},
      {"Settings", "dup", "first"},
      {"Settings", "Empty", ""},
      {"Settings", "novalue", std::nullopt},
      {"Settings", "; k", std::nullopt},
      {"Settings", "later", std::nullopt},  // only the first [Settings] counts
      {"", "top", std::nullopt},
      {"Other", "k", "o"},
      {"Missing", "k", std::nullopt},
      {"Settings", "missing", std::nullopt},
  };
  for (const LookupCase& c : cases) {
    EXPECT_EQ(doc.Value(c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
}

TEST(DocumentLookup, ListingsNameEachOnceInFileOrder) {
  const Document doc = Document::Parse(kSample);
  EXPECT_EQ(doc.SectionNames(), (std::vector<std::string_view>{"Settings", "Other"}));
  // The duplicate appears once, in the spelling of its first line. The line without '=', the
  // commented key and the key of the second [settings] are left out, which leaves eleven names.
  EXPECT_EQ(doc.KeyNames("settings"),
            (std::vector<std::string_view>{"InputDir", "Quoted", "Double", "Single", "Mismatch",
                                           "Lone", "Semi", "Tabs", "#hash", "dup", "Empty"}));
  EXPECT_TRUE(doc.KeyNames("Missing").empty());
  const std::vector<Entry> entries = doc.SectionEntries("Settings");
  // Fatal, because the indexes below would read past the end of a shorter list. Entry 9 is dup,
  // whose value must come from its first line.
  ASSERT_EQ(entries.size(), 11u);
  EXPECT_EQ(entries[0].key, "InputDir");
  EXPECT_EQ(entries[0].value, "c:\\in");
  EXPECT_EQ(entries[1].value, "\" spaced \"");  // quotes kept in section listings
  EXPECT_EQ(entries[9].value, "first");
  // Headers with an empty name or with a NUL in the name are not listed.
  EXPECT_EQ(Document::Parse("[]\n[a\0b]\n[c]\n"s).SectionNames(),
            (std::vector<std::string_view>{"c"}));
}

TEST(DocumentLookup, CookValue) {
  // Blanks outside the quotes go, blanks inside stay: " ' x ' " is trimmed to "' x '" and then
  // unquoted to " x ". Only one pair is removed, and a single quote character is no pair.
  EXPECT_EQ(CookValue("  x  "), "x");
  EXPECT_EQ(CookValue(" ' x ' "), " x ");
  EXPECT_EQ(CookValue("\"\""), "");
  EXPECT_EQ(CookValue("''x''"), "'x'");
  EXPECT_EQ(CookValue("'"), "'");
  EXPECT_EQ(CookValue("\"a'"), "\"a'");
}

// The edit returns a Status so that refusals fail the test; the delete calls are followed by Ok()
// to fit the same type.
struct EditCase {
  const char* name;
  std::string before;
  std::function<Status(Document&)> edit;
  std::string after;
};

Status Set(Document& doc, const char* s, const char* k, const char* v) {
  return doc.SetValue(s, k, v);
}

// Replacing a value keeps everything up to and including the '=', so "  Key = old" becomes "  Key
// =new". A new key goes below the section's last key line, or below the header if there is none.
// This keeps a comment that introduces the next section next to that section.
TEST(DocumentEdit, TouchesOnlyTheLinesItMust) {
  // Added lines use the file's line end, taken from its first line: in "[s]\nk=1\n[a\r" the header
  // keeps its CR and the new key gets LF. An unfinished last line is ended first, or the new text
  // would run into it. Section and key names are trimmed before writing, the value is not, hence
  // "k= v ".
  const std::vector<EditCase> cases = {
      {"replace keeps the file's key spelling and the first duplicate",
       "[s]\r\n  Key = old\r\nkey=2\r\n", [](Document& d) { return Set(d, "S", "KEY", "new"); },
       "[s]\r\n  Key =new\r\nkey=2\r\n"},
      {"new key after the last key line, before blanks and comments",
       "[a]\nx=1\n\n; about b\n[b]\ny=2\n", [](Document& d) { return Set(d, "a", "z", "3"); },
       "[a]\nx=1\nz=3\n\n; about b\n[b]\ny=2\n"},
      {"new key in a section without keys goes after its header", "[a]\n; c\n[b]\n",
       [](Document& d) { return Set(d, "a", "k", "v"); }, "[a]\nk=v\n; c\n[b]\n"},
      {"new section at the end, with the file's line end", "; c\r\n[a]\r\nx=1\r\n",
       [](Document& d) { return Set(d, "b", "k", "v"); }, "; c\r\n[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
      {"a last line without a line end gets one", "[a]\nx=1",
       [](Document& d) { return Set(d, "a", "y", "2"); }, "[a]\nx=1\ny=2\n"},
      {"a last line ending in a bare CR keeps it as its line end", "[s]\nk=1\n[a\r",
       [](Document& d) { return Set(d, "a", "k", "v"); }, "[s]\nk=1\n[a\rk=v\n"},
      {"a file with bare CR line ends gets CR line ends", "[s]\rk=1\r",
       [](Document& d) { return Set(d, "t", "k", "v"); }, "[s]\rk=1\r[t]\rk=v\r"},
      {"new file uses CR LF", "", [](Document& d) { return Set(d, " s ", " k ", " v "); },
       "[s]\r\nk= v \r\n"},
      {"empty value keeps the key", "[s]\nk=1\n", [](Document& d) { return Set(d, "s", "k", ""); },
       "[s]\nk=\n"},
      {"section found below a BOM", "\xEF\xBB\xBF[a]\nx=1\n",
       [](Document& d) { return Set(d, "a", "x", "2"); }, "\xEF\xBB\xBF[a]\nx=2\n"},
      {"a later duplicate section is not written", "[a]\nx=1\n[A]\ny=1\n",
       [](Document& d) { return Set(d, "a", "y", "2"); }, "[a]\nx=1\ny=2\n[A]\ny=1\n"},
      {"binary bytes around the edit survive", "\x01\xFF\0junk\n[s]\nk=1\n\0\0"s,
       [](Document& d) { return Set(d, "s", "k", "2"); }, "\x01\xFF\0junk\n[s]\nk=2\n\0\0"s},
      {"delete the first of duplicate keys", "[s]\nk=1\nk=2\n",
       [](Document& d) {
         // Only the first duplicate goes, so the key still exists afterwards and reads now find
         // k=2.
         d.DeleteKey("S", "K");
         return Ok();
       },
       "[s]\nk=2\n"},
      {"delete a missing key changes nothing", "[s]\nk=1\n",
       [](Document& d) {
         // One call misses the key, the other the whole section; neither may add or change a line.
         d.DeleteKey("s", "x");
         d.DeleteKey("t", "k");
         return Ok();
       },
       "[s]\nk=1\n"},
      {"delete every section of the name with its comments",
       "; top\n[a]\nx=1\n; c\n[b]\ny=2\n[A]\nz=3",
       [](Document& d) {
         // Reads use only the first section of a name, so removing just that one would bring the
         // later [A] into view. The comment above [b] goes too, as it lies inside [a]; the one
         // above the first header stays.
         d.DeleteSection(" a ");
         return Ok();
       },
       "; top\n[b]\ny=2\n"},
      {"deleting the first section keeps the BOM", "\xEF\xBB\xBF[a]\nx=1\n[b]\n",
       [](Document& d) {
         // The mark stands on the same line as the deleted header but belongs to the file, so it
         // has to stay in front of what is now the first line.
         d.DeleteSection("a");
         return Ok();
       },
       "\xEF\xBB\xBF[b]\n"},
      {"replace a section's keys where the first was", "[a]\nx=1\n; keep\ny=2\n[b]\n",
       [](Document& d) {
         // Both old keys go, and the new ones take the place of x, ahead of the comment that used
         // to follow it. The name " q " is trimmed as in SetValue.
         return d.ReplaceSection("a", {{"p", "1"}, {" q ", "2"}});
       },
       "[a]\np=1\nq=2\n; keep\n[b]\n"},
      {"replace a missing section appends it", "[a]\nx=1",
       [](Document& d) {
         return d.ReplaceSection("b", {{"p", "1"}});
       },
       "[a]\nx=1\n[b]\np=1\n"},
      {"replace with no entries empties the section", "[a]\nx=1\n; c\n",
       [](Document& d) { return d.ReplaceSection("a", {}); }, "[a]\n; c\n"},
  };
  for (const EditCase& c : cases) {
    Document doc = Document::Parse(c.before);
    ASSERT_TRUE(c.edit(doc).ok()) << c.name;
    EXPECT_EQ(doc.Serialize(), c.after) << c.name;
  }
}

struct RefusedWrite {
  const char* section;
  const char* key;
  const char* value;
};

TEST(DocumentEdit, RefusesTextThatWouldChangeWhatTheFileSays) {
  // Each text would read back as something else: "a]b" would end the header at "a", "a=b" would
  // become key "a", ";k" a comment and "[k" a header. A CR or LF would start another line, so
  // "x\r\n[t]" would add a section.
  const std::vector<RefusedWrite> cases = {
      {"", "k", "v"},         {"  ", "k", "v"},  {"a]b", "k", "v"},  {"a\nb", "k", "v"},
      {"s", "", "v"},         {"s", " \t", "v"}, {"s", "a=b", "v"},  {"s", ";k", "v"},
      {"s", "[k", "v"},       {"s", "k\r", "v"}, {"s", "k", "a\nb"}, {"s", "k", "a\rb"},
      {"s", "k", "x\r\n[t]"},
  };
  const std::string before = "[s]\nk=1\n";
  for (const RefusedWrite& c : cases) {
    Document doc = Document::Parse(before);
    const Status status = doc.SetValue(c.section, c.key, c.value);
    EXPECT_EQ(status.code(), kErrInvalidCall) << c.section << "/" << c.key << "/" << c.value;
    EXPECT_EQ(doc.Serialize(), before);
    // A fresh document, so that ReplaceSection is judged alone. It must refuse before it removes
    // the old keys, or k=1 would be lost although the call failed.
    Document again = Document::Parse(before);
    EXPECT_FALSE(again.ReplaceSection(c.section, {{c.key, c.value}}).ok());
    EXPECT_EQ(again.Serialize(), before);
  }
  Document doc = Document::Parse(before);
  // Passed as a std::string because the table's char pointers would end at the NUL and offer a
  // harmless "a".
  EXPECT_FALSE(doc.SetValue("s", "k", "a\0b"s).ok());
}

TEST(DocumentEdit, WrittenValuesReadBackAfterReparsing) {
  std::mt19937 random(7);
  // Few letters, among them both cases of "a" and the key "K", raise the chance that the random
  // text already holds the section or key being written. Existing, duplicate and broken lines are
  // then met as well as empty files.
  const std::string alphabet = "[]=;# \t\r\n\"'aAbK\0"s;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 200);
  const std::vector<std::string> values = {"v", " padded ", "\"quoted\"", "a=b;c", ""};
  for (int round = 0; round < 1000; ++round) {
    std::string input(length(random), '\0');
    for (char& c : input)
      c = alphabet[pick(random)];
    Document doc = Document::Parse(input);
    // The round number walks through the five values in turn; round 7 takes index 2, the quoted
    // one.
    const std::string& value = values[static_cast<std::size_t>(round) % values.size()];
    ASSERT_TRUE(doc.SetValue("a", "K", value).ok());
    // Parsing the written bytes again shows what the next reader of the file gets, which the
    // edited document alone could not prove. The comparison is with CookValue because reads trim
    // and unquote: " padded " comes back as "padded".
    const Document reread = Document::Parse(doc.Serialize());
    EXPECT_EQ(reread.Value("A", "k"), CookValue(value)) << "input: " << input;
  }
}

}  // namespace
}  // namespace nb::profile
