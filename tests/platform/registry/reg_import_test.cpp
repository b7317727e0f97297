// Tests of the .reg-style importer: a realistic registration file, the accepted variants, the
// skipped named values and the line-numbered refusals.
#include "platform/registry/reg_import.h"

#include <gtest/gtest.h>

#include <string>

namespace nb::registry {
namespace {

using namespace std::string_view_literals;

// A text editor registered by command line, a word processor by DDE.
constexpr std::string_view kRealisticFile =
    "REGEDIT4\n"
    "\n"
    "; plain text, printed by command line\n"
    "[HKEY_CLASSES_ROOT\\.txt]\n"
    "@=\"txtfile\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\txtfile]\n"
    "@=\"Text Document\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\txtfile\\shell\\print\\command]\n"
    "@=\"notepad.exe /p %1\"\n"
    "\n"
    "; word processor, printed by DDE\n"
    "[HKCR\\.wpd]\n"
    "@=\"WordPro.Document\"\n"
    "[HKCR\\WordPro.Document]\n"
    "@=\"Word Pro Document\"\n"
    "[HKCR\\WordPro.Document\\shell\\print\\command]\n"
    "@=\"C:\\\\APPS\\\\WORDPRO.EXE /p \\\"%1\\\"\"\n"
    "[HKCR\\WordPro.Document\\shell\\print\\ddeexec]\n"
    "@=\"[FileOpen(\\\"%1\\\")][FilePrint][FileClose]\"\n"
    "[HKCR\\WordPro.Document\\shell\\print\\ddeexec\\application]\n"
    "@=\"WordPro\"\n"
    "[HKCR\\WordPro.Document\\shell\\print\\ddeexec\\topic]\n"
    "@=\"System\"\n"
    "[HKCR\\WordPro.Document\\shell\\print\\ddeexec\\ifexec]\n"
    "@=\"[FileOpen(\\\"%1\\\")][FilePrint][FileClose][Exit]\"\n";

// The default value at a path, or "<missing>".
std::string ValueAt(const Key& root, std::string_view path) {
  // A path that does not split gives its own marker, so a typing mistake in a test table is not
  // taken for a key that is absent.
  Result<std::vector<std::string>> parts = SplitKeyPath(path);
  if (!parts)
    return "<bad path>";
  const Key* key = FindPath(root, *parts);
  // A key that exists without a value gives an empty string, so the tests can tell it from a key
  // that is not there.
  return key == nullptr ? "<missing>" : key->value;
}

// Imports text on top of root, an empty tree by default, and returns the merged tree. It uses
// EXPECT because ASSERT needs a function returning void; after a failure the caller goes on with
// an empty tree, and its own checks fail too.
Key Imported(std::string_view text, const Key& root = {}) {
  Result<ImportOutcome> outcome = ImportRegText(text, root);
  EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error().description);
  return outcome.ok() ? outcome->root : Key{};
}

// Keys are looked up by path from the root, so neither HKEY_CLASSES_ROOT nor HKCR appears in the
// expected paths: both spellings lead to the same tree.
TEST(RegImportTest, ImportsARealisticRegistrationFile) {
  Result<ImportOutcome> outcome = ImportRegText(kRealisticFile, Key{});
  ASSERT_TRUE(outcome.ok()) << outcome.error().description;
  EXPECT_TRUE(outcome->warnings.empty());
  const Key& root = outcome->root;
  // Backslashes are escaped twice in the input: four in the C++ literal are two in the file and
  // one in the stored value, as in C:\APPS. The row for txtfile\shell has no section of its own;
  // that key comes into being on the way to print\command and keeps an empty value.
  const struct {
    const char* path;
    const char* value;
  } expected[] = {
      {".txt", "txtfile"},
      {"txtfile", "Text Document"},
      {"txtfile\\shell", ""},
      {"txtfile\\shell\\print\\command", "notepad.exe /p %1"},
      {".wpd", "WordPro.Document"},
      {"WordPro.Document", "Word Pro Document"},
      {"WordPro.Document\\shell\\print\\command", "C:\\APPS\\WORDPRO.EXE /p \"%1\""},
      {"WordPro.Document\\shell\\print\\ddeexec", "[FileOpen(\"%1\")][FilePrint][FileClose]"},
      {"WordPro.Document\\shell\\print\\ddeexec\\application", "WordPro"},
      {"WordPro.Document\\shell\\print\\ddeexec\\topic", "System"},
      {"WordPro.Document\\shell\\print\\ddeexec\\ifexec",
       "[FileOpen(\"%1\")][FilePrint][FileClose][Exit]"},
  };
  for (const auto& e : expected)
    EXPECT_EQ(ValueAt(root, e.path), e.value) << e.path;
  // The count is asserted before the indexing below, which would otherwise read past the end of a
  // shorter list. The ten sections give four top-level keys, since the others nest under txtfile
  // and WordPro.Document.
  ASSERT_EQ(root.subkeys.size(), 4u);  // in the order of the file
  EXPECT_EQ(root.subkeys[0].name, ".txt");
  EXPECT_EQ(root.subkeys[1].name, "txtfile");
  EXPECT_EQ(root.subkeys[2].name, ".wpd");
  EXPECT_EQ(root.subkeys[3].name, "WordPro.Document");
}

// Each row is imported into an empty tree and checked at one path, so a row can't lean on what an
// earlier one left.
TEST(RegImportTest, AcceptsTheUsualVariantsOfTheFormat) {
  // In the escapes row the file holds a doubled backslash and an escaped quote between the quotes,
  // and the value is the two characters backslash and quote. In "later value wins" the second
  // section is spelled A but reaches key a. "@=-" empties the value and leaves the key in place.
  // The empty path in "root value" means the root itself. The byte 0xE9 must come through
  // unchanged in names and values.
  const struct {
    const char* label;
    std::string_view text;
    const char* path;
    const char* value;
  } cases[] = {
      {"version 5 header", "Windows Registry Editor Version 5.00\n[HKCR\\a]\n@=\"v\"\n", "a", "v"},
      {"no header", "[HKCR\\a]\n@=\"v\"\n", "a", "v"},
      {"CR LF line ends", "REGEDIT4\r\n[HKCR\\a]\r\n@=\"v\"\r\n", "a", "v"},
      {"no final line end", "[HKCR\\a]\n@=\"v\"", "a", "v"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBFREGEDIT4\n[HKCR\\a]\n@=\"v\"\n", "a", "v"},
      {"root names in any case", "[hkey_classes_root\\a]\n@=\"v\"\n[hkcr\\b]\n", "a", "v"},
      {"blanks around the parts", "  [HKCR\\a]  \n\t@ = \"v\" \n", "a", "v"},
      {"comments", "; one\n[HKCR\\a]\n  ; two\n@=\"v\"\n", "a", "v"},
      {"semicolon inside a value", "[HKCR\\a]\n@=\"x;y\"\n", "a", "x;y"},
      {"escapes", "[HKCR\\a]\n@=\"\\\\\\\"\"\n", "a", "\\\""},
      {"empty value", "[HKCR\\a]\n@=\"\"\n", "a", ""},
      {"later value wins", "[HKCR\\a]\n@=\"1\"\n[HKCR\\A]\n@=\"2\"\n", "a", "2"},
      {"value cleared", "[HKCR\\a]\n@=\"1\"\n@=-\n", "a", ""},
      {"section makes the key", "[HKCR\\a\\b\\c]\n", "a\\b\\c", ""},
      {"root value", "[HKEY_CLASSES_ROOT]\n@=\"top\"\n", "", "top"},
      {"high bytes", "[HKCR\\\xE9]\n@=\"caf\xE9\"\n", "\xE9", "caf\xE9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The imported tree is a temporary that lives until the end of this statement; ValueAt returns
    // its own string, so nothing points into the tree afterwards.
    EXPECT_EQ(ValueAt(Imported(c.text), c.path), c.value);
  }
}

// Keys match without regard to case, and the spelling that created a key stays. The second import
// takes the first one's tree as its start, as a later registration file would.
TEST(RegImportTest, MergesSectionsIntoExistingKeysKeepingTheirSpelling) {
  Key root = Imported("[HKCR\\TxtFile]\n@=\"old\"\n[HKCR\\other]\n");
  root = Imported("[HKCR\\txtfile\\Shell]\n[HKCR\\TXTFILE]\n@=\"new\"\n", root);
  // Three spellings of txtfile must have met in one key, leaving only TxtFile and other at the
  // top. A case-sensitive match would give more keys here.
  ASSERT_EQ(root.subkeys.size(), 2u);
  EXPECT_EQ(root.subkeys[0].name, "TxtFile");
  EXPECT_EQ(root.subkeys[0].value, "new");
  // Shell was added under the existing TxtFile, although its section was written with txtfile, and
  // setting the value afterwards did not drop it.
  ASSERT_EQ(root.subkeys[0].subkeys.size(), 1u);
  EXPECT_EQ(root.subkeys[0].subkeys[0].name, "Shell");
}

TEST(RegImportTest, DeletesKeysWithEverythingBelow) {
  Key root = Imported(kRealisticFile);
  // The three deletions cover a subtree below a key that stays, a path that does not exist, which
  // is no error, and a root and name in another case.
  root = Imported(
      "[-HKEY_CLASSES_ROOT\\WordPro.Document\\shell]\n[-HKCR\\no\\such\\key]\n[-hkcr\\.WPD]\n",
      root);
  EXPECT_EQ(ValueAt(root, "WordPro.Document"), "Word Pro Document");
  EXPECT_EQ(ValueAt(root, "WordPro.Document\\shell"), "<missing>");
  EXPECT_EQ(ValueAt(root, ".wpd"), "<missing>");
  EXPECT_EQ(ValueAt(root, ".txt"), "txtfile");
  // A deleted key named again later is created afresh.
  root = Imported("[-HKCR\\txtfile]\n[HKCR\\txtfile]\n@=\"again\"\n", root);
  // The value alone would not prove the deletion, as it is overwritten anyway; the missing shell
  // subkey on the next line does.
  EXPECT_EQ(ValueAt(root, "txtfile"), "again");
  EXPECT_EQ(ValueAt(root, "txtfile\\shell"), "<missing>");
}

TEST(RegImportTest, SkipsNamedValuesWithAWarning) {
  Result<ImportOutcome> outcome = ImportRegText(
      "REGEDIT4\n"
      "[HKCR\\txtfile]\n"
      "@=\"Text Document\"\n"
      "\"EditFlags\"=hex:00,00,\\\n"
      "  01,00,\\\n"
      "  02\n"
      "\"FriendlyName\"=\"Text \\\"file\\\"\"\n"
      "\"AlwaysShowExt\"=\"\"\n"
      "[HKCR\\next]\n",
      Key{});
  ASSERT_TRUE(outcome.ok()) << outcome.error().description;
  EXPECT_EQ(ValueAt(outcome->root, "txtfile"), "Text Document");
  // The section after the skipped values is still imported, so skipping stops where the last value
  // ends.
  EXPECT_EQ(ValueAt(outcome->root, "next"), "");
  ASSERT_EQ(outcome->warnings.size(), 3u);
  // A warning carries the line on which its value starts: 4 for the continued hex value, then 7
  // and 8 for the two strings after it.
  EXPECT_EQ(outcome->warnings[0].line, 4u);
  EXPECT_NE(outcome->warnings[0].message.find("EditFlags"), std::string::npos);
  EXPECT_EQ(outcome->warnings[1].line, 7u);
  EXPECT_EQ(outcome->warnings[2].line, 8u);
}

TEST(RegImportTest, RefusesBadTextWithTheLineNumber) {
  // Both texts are one byte over their limit, the shortest length that must be refused.
  const std::string long_name(kMaxNameBytes + 1, 'n');
  const std::string long_value(kMaxValueBytes + 1, 'v');
  // The text is a std::string because some rows are joined at run time and two contain NUL bytes.
  // Those two start from sv literals, which know their length; a plain literal would be cut at the
  // first NUL and the row would test something else. The huge line is a comment of one semicolon
  // plus the full limit, so the limit counts for comments too.
  const struct {
    const char* label;
    std::string text;
    const char* expected;  // start of the description
  } cases[] = {
      {"other root", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n", "2: key outside"},
      {"other short root", "[HKCR\\a]\n[HKLM\\a]\n", "2: key outside"},
      {"root as a prefix only", "[HKEY_CLASSES_ROOTX\\a]\n", "1: key outside"},
      {"deletion outside", "[-HKEY_CURRENT_USER\\a]\n", "1: key outside"},
      {"deleting the root", "[-HKEY_CLASSES_ROOT]\n", "1: HKEY_CLASSES_ROOT itself"},
      {"section not closed", "[HKCR\\a\n", "1: section without"},
      {"empty name", "[HKCR\\a\\\\b]\n", "1: empty name"},
      {"trailing backslash", "[HKCR\\a\\]\n", "1: empty name"},
      {"name too long", "[HKCR\\" + long_name + "]\n", "1: key name longer"},
      {"value before any section", "REGEDIT4\n@=\"v\"\n", "2: value before"},
      {"value in a deletion", "[-HKCR\\a]\n@=\"v\"\n", "2: value in a deletion"},
      {"named value in a deletion", "[-HKCR\\a]\n\"n\"=\"v\"\n", "2: value in a deletion"},
      {"unterminated quote", "[HKCR\\a]\n\n@=\"abc\n", "3: unterminated quote"},
      {"escaped final quote", "[HKCR\\a]\n@=\"abc\\\"\n", "2: unterminated quote"},
      {"unknown escape", "[HKCR\\a]\n@=\"c:\\windows\"\n", "2: unknown escape \"\\w\""},
      {"text after the quote", "[HKCR\\a]\n@=\"a\" \"b\"\n", "2: text after"},
      {"binary default value", "[HKCR\\a]\n@=hex:41,00\n", "2: the default value must"},
      {"dword default value", "[HKCR\\a]\n@=dword:00000001\n", "2: the default value must"},
      {"missing =", "[HKCR\\a]\n@\"v\"\n", "2: \"=\" expected"},
      {"named value without =", "[HKCR\\a]\n\"n\" \"v\"\n", "2: \"=\" expected"},
      {"named value unterminated", "[HKCR\\a]\n\"n=\"v\n", "2: \"=\" expected"},
      {"unknown line", "[HKCR\\a]\nkey=value\n", "2: unrecognised line"},
      {"header not first", "\nREGEDIT4\n", "2: unrecognised line"},
      {"NUL byte", std::string("[HKCR\\a]\n@=\"a\0b\"\n"sv), "2: NUL byte"},
      {"UTF-16 text", std::string("\xFF\xFE[\0H\0"sv), "1: UTF-16"},
      {"value too long", "[HKCR\\a]\n@=\"" + long_value + "\"\n", "2: value longer"},
      {"huge line", "[HKCR\\a]\n;" + std::string(kMaxImportLineBytes, 'x') + "\n",
       "2: line longer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Result<ImportOutcome> outcome = ImportRegText(c.text, Key{});
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().code, kErrorBadImportText);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // As the prefix begins with the line number, a right message on the wrong line fails as well.
    EXPECT_EQ(outcome.error().description.rfind(c.expected, 0), 0u) << outcome.error().description;
  }
}

// The first three lines are valid and delete, create and set keys; only the fourth is refused. If
// the importer worked directly on the caller's tree, txtfile would be gone and new would be
// present when the error came back.
TEST(RegImportTest, LeavesTheGivenTreeAloneOnError) {
  const Key before = Imported(kRealisticFile);
  Key copy = before;
  Result<ImportOutcome> outcome =
      ImportRegText("[-HKCR\\txtfile]\n[HKCR\\new]\n@=\"v\"\n[HKLM\\x]\n", copy);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(copy, before);
}

}  // namespace
}  // namespace nb::registry
