// Tests of the store file's text: its exact form, round trips of awkward bytes, and refusal of
// every text that is not a complete store.
#include "platform/registry/store_text.h"

#include <gtest/gtest.h>

#include <string>

namespace nb::registry {
namespace {

using namespace std::string_view_literals;

// Builds key trees, turns them into store text with SerializeStoreText and reads them back with
// ParseStoreText. Valid trees must come back equal, while damaged texts must be refused with
// ERROR_BADDB and the line at fault. MakeKey and SampleTree supply the trees, and the refusal
// cases are partly cut from the sample's text, so a change to the sample shifts the expected line
// numbers.
Key MakeKey(std::string name, std::string value, std::vector<Key> subkeys = {}) {
  return Key{std::move(name), std::move(value), std::move(subkeys)};
}

// Five keys below the root, which make seven lines of text with the header and the end line. shell
// and print have empty values, to show that such keys are written without an equals sign.
Key SampleTree() {
  Key root;
  root.subkeys.push_back(MakeKey(".txt", "txtfile"));
  root.subkeys.push_back(MakeKey(
      "txtfile", "Text Document",
      {MakeKey("shell", "", {MakeKey("print", "", {MakeKey("command", "notepad.exe /p %1")})})}));
  return root;
}

TEST(StoreTextTest, WritesTheDocumentedForm) {
  EXPECT_EQ(SerializeStoreText(SampleTree()),
            "nb-registry 1\n"
            ".txt=\"txtfile\"\n"
            "txtfile=\"Text Document\"\n"
            "txtfile\\shell\n"
            "txtfile\\shell\\print\n"
            "txtfile\\shell\\print\\command=\"notepad.exe /p %1\"\n"
            "end 5\n");
  // A root without a value gets no line of its own and is not counted, hence "end 0".
  EXPECT_EQ(SerializeStoreText(Key{}), "nb-registry 1\nend 0\n");
}

TEST(StoreTextTest, AwkwardBytesRoundTrip) {
  std::string every_byte;
  // Starts at 1 because NUL cannot be stored. The counter is an int, as an 8-bit one would never
  // reach 256.
  for (int c = 1; c < 256; ++c)
    every_byte += static_cast<char>(c);
  std::string every_name_byte;  // all but NUL and "\"
  for (int c = 1; c < 256; ++c) {
    if (c != '\\')
      every_name_byte += static_cast<char>(c);
  }
  // The look-alikes already read like escapes: unless the writer escapes their percent signs and
  // backslashes too, "%41%" would come back as "A%" or be refused. The name of every byte is cut
  // to kMaxNameBytes to stay legal.
  const struct {
    const char* label;
    std::string name;
    std::string value;
  } cases[] = {
      {"quotes and backslashes", "q", "say \"hi\" to c:\\dir\\ and \\\\server"},
      {"percent placeholders", "p", "%1 %2 %%"},
      {"separators", "a=b;c \"d\"", "[x]=y;z"},
      {"spaces at the ends", " spaced ", "  both ends  "},
      {"line ends", "cr\rlf\n", "one\r\ntwo\n"},
      {"high bytes", "\xE9t\xE9", "caf\xE9 \xFF"},
      {"every byte", every_name_byte.substr(0, kMaxNameBytes), every_byte},
      {"escape look-alikes", "%41%", "\\x41 \\\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Key root;
    root.value = c.value;
    // The child makes the awkward name appear twice, on its own line and as the first part of the
    // child's path, so both places must be escaped alike.
    root.subkeys.push_back(MakeKey(c.name, c.value, {MakeKey("child", c.value)}));
    const std::string text = SerializeStoreText(root);
    for (const char ch : text) {  // plain printable text, one key a line
      // Where char is signed, a high byte is negative here and fails the lower bound, as it
      // should.
      EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch <= 0x7E)) << static_cast<int>(ch);
    }
    Result<Key> back = ParseStoreText(text);
    ASSERT_TRUE(back.ok()) << back.error().description;
    EXPECT_EQ(*back, root);
  }
}

TEST(StoreTextTest, ReadsNamesWithoutRegardToHexCase) {
  // In the file the name is a%3db and the value \x4a\x4A: 3d is the equals sign, and 4a in either
  // case is J.
  Result<Key> parsed = ParseStoreText("nb-registry 1\na%3db=\"\\x4a\\x4A\"\nend 1\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error().description;
  ASSERT_EQ(parsed->subkeys.size(), 1u);
  EXPECT_EQ(parsed->subkeys[0].name, "a=b");
  EXPECT_EQ(parsed->subkeys[0].value, "JJ");
}

TEST(StoreTextTest, RefusesTextThatIsNoCompleteStore) {
  const std::string good = SerializeStoreText(SampleTree());
  const std::string long_name(kMaxNameBytes + 1, 'n');
  const struct {
    const char* label;
    std::string text;
    const char* line;  // "line N:" expected in the description
  } cases[] = {
      {"empty file", "", "line 1:"},
      {"foreign first line", "REGEDIT4\n[HKEY_CLASSES_ROOT\\.txt]\n", "line 1:"},
      {"header only", "nb-registry 1\n", "line 1:"},
      {"cut inside a line", good.substr(0, good.size() - 12), "line 6:"},
      {"cut before the end line", good.substr(0, good.find("end")), "line 6:"},
      {"end line without line end", good.substr(0, good.size() - 1), "line 7:"},
      {"count too small", "nb-registry 1\na\nb\nend 1\n", "line 4:"},
      {"count not a number", "nb-registry 1\na\nend x\n", "line 3:"},
      {"count overflowing", "nb-registry 1\nend 99999999999999999999999\n", "line 2:"},
      {"text after the end", "nb-registry 1\nend 0\na\n", "line 3:"},
      {"CR line ends", "nb-registry 1\r\nend 0\r\n", "line 1:"},
      {"binary bytes", std::string("nb-registry 1\na\x01\xFF\nend 1\n"sv), "line 2:"},
      {"NUL in a name", std::string("nb-registry 1\na\0b\nend 1\n"sv), "line 2:"},
      {"NUL escaped in a value", "nb-registry 1\na=\"x\\x00\"\nend 1\n", "line 2:"},
      {"backslash escaped in a name", "nb-registry 1\na%5Cb\nend 1\n", "line 2:"},
      {"bad name escape", "nb-registry 1\na%4\nend 1\n", "line 2:"},
      {"bad value escape", "nb-registry 1\na=\"\\n\"\nend 1\n", "line 2:"},
      {"unterminated value", "nb-registry 1\na=\"abc\nend 1\n", "line 2:"},
      {"raw quote in a value", "nb-registry 1\na=\"a\"b\"\nend 1\n", "line 2:"},
      {"value without quotes", "nb-registry 1\na=abc\nend 1\n", "line 2:"},
      {"empty line", "nb-registry 1\n\nend 1\n", "line 2:"},
      {"empty name", "nb-registry 1\na\na\\\\b\nend 2\n", "line 3:"},
      {"child before parent", "nb-registry 1\na\\b\nend 1\n", "line 2:"},
      {"child of a closed sub-tree", "nb-registry 1\na\nb\na\\c\nend 3\n", "line 4:"},
      {"duplicate ignoring case", "nb-registry 1\nAbc\nabC\nend 2\n", "line 3:"},
      {"name too long", "nb-registry 1\n" + long_name + "\nend 1\n", "line 2:"},
      {"root value twice", "nb-registry 1\n=\"a\"\n=\"b\"\nend 2\n", "line 3:"},
      {"root value after keys", "nb-registry 1\na\n=\"b\"\nend 2\n", "line 3:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Result<Key> parsed = ParseStoreText(c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().code, ERROR_BADDB);
    EXPECT_NE(parsed.error().description.find(c.line), std::string::npos)
        << parsed.error().description;
  }
}

TEST(StoreTextTest, RefusesValuesBeyondTheLimit) {
  const std::string at_limit(kMaxValueBytes, 'v');
  // The limit itself is allowed; one byte more is refused.
  EXPECT_TRUE(ParseStoreText("nb-registry 1\na=\"" + at_limit + "\"\nend 1\n").ok());
  EXPECT_FALSE(ParseStoreText("nb-registry 1\na=\"" + at_limit + "v\"\nend 1\n").ok());
}

TEST(StoreTextTest, KeepsDeepTreesWithinTheDepthLimit) {
  Key root;
  Key* key = &root;
  for (std::size_t depth = 0; depth < kMaxDepth; ++depth) {
    key->subkeys.push_back(MakeKey("k", "v"));
    // Each subkeys vector gets a single element before the walk moves into it, so no later
    // push_back moves the key pointed to.
    key = &key->subkeys.back();
  }
  const std::string text = SerializeStoreText(root);
  Result<Key> back = ParseStoreText(text);
  ASSERT_TRUE(back.ok()) << back.error().description;
  EXPECT_EQ(*back, root);

  // key is the deepest node, at level kMaxDepth, so this child is one level too deep and the whole
  // text is refused.
  key->subkeys.push_back(MakeKey("k", ""));
  EXPECT_FALSE(ParseStoreText(SerializeStoreText(root)).ok());
}

}  // namespace
}  // namespace nb::registry
