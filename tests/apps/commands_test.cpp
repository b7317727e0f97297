// The word processor's execute strings and the applications' command lines.
#include <gtest/gtest.h>

#include "apps/common/arguments.h"
#include "apps/nbwordapp/word_commands.h"

namespace nb::apps {
namespace {

using word::Verb;
using word::WordCommand;

// Checks two parsers from tables, without starting a program: one turns a bracketed execute string
// into a list of verbs with their arguments, the other turns command line arguments into a print
// flag and one file name. Accepted input is compared with the exact result, and refused input must
// give no value.
TEST(WordCommandsTest, AcceptedStrings) {
  using Commands = std::vector<WordCommand>;
  // The rows fix that verbs ignore case, that blanks around the punctuation are skipped, that a
  // print may come without a document, and that a doubled quote inside a string stands for one.
  const struct {
    const char* text;
    Commands expected;
  } cases[] = {
      {"[FilePrint(\"c:\\a b\\x.wpd\")]", {{Verb::kPrint, "c:\\a b\\x.wpd"}}},
      {"[FilePrint(\"c:\\x.wpd\")][FileExit()]", {{Verb::kPrint, "c:\\x.wpd"}, {Verb::kExit, ""}}},
      {" [ fileopen ( \"a\" ) ]  [FILEPRINT] [FileClose()] ",
       {{Verb::kOpen, "a"}, {Verb::kPrint, ""}, {Verb::kClose, ""}}},
      {"[FileOpen(\"say \"\"hi\"\".wpd\")]", {{Verb::kOpen, "say \"hi\".wpd"}}},
      {"[FileExit]", {{Verb::kExit, ""}}},
  };
  for (const auto& c : cases) {
    const auto parsed = word::ParseWordCommands(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

// One bad part refuses the whole string: a good print command followed by junk gives no value, not
// a list of one command.
TEST(WordCommandsTest, RefusedStrings) {
  for (const char* text :
       {"", "  ", "FilePrint(\"a\")", "[FilePrint(\"a\")", "[FilePrint(\"a)]", "[FileOpen()]",
        "[FileOpen]", "[FileExit(\"a\")]", "[FilePrint(\"\")]", "[FileSave()]",
        "[FilePrint(\"a\") x]", "[FilePrint(\"a\")] junk", "[FilePrint(a)]"}) {
    EXPECT_FALSE(word::ParseWordCommands(text).has_value()) << text;
  }
}

// Words after the switch are joined with a blank, so an unquoted path that was split at its blank
// comes back whole.
TEST(DocumentArgumentsTest, SwitchAndFileName) {
  const struct {
    std::vector<std::string> args;
    bool print;
    const char* file;  // nullptr: refused
  } cases[] = {
      {{"/p", "c:\\docs\\a b.txt"}, true, "c:\\docs\\a b.txt"},
      {{"/P", "c:\\docs\\a", "b.txt"}, true, "c:\\docs\\a b.txt"},
      {{"-p", "x"}, true, "x"},
      {{"c:\\x.txt"}, false, "c:\\x.txt"},
      {{"/p"}, true, nullptr},
      {{}, false, nullptr},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseDocumentArguments(c.args);
    // Has to come before parsed is dereferenced. The print column is not compared in the refused
    // rows.
    if (c.file == nullptr) {
      EXPECT_FALSE(parsed.has_value());
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << c.file;
    EXPECT_EQ(parsed->print, c.print);
    EXPECT_EQ(parsed->file, c.file);
  }
}

}  // namespace
}  // namespace nb::apps
