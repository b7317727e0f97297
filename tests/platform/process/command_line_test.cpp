// Command-line splitting by the old platform's rules, quoting, and the round trip of joining
// arguments and splitting them again.
#include "platform/process/command_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace nb::process {
namespace {

using Args = std::vector<std::string>;

struct SplitCase {
  std::string line;
  Args expected;
};

TEST(SplitCommandLine, Rules) {
  const std::vector<SplitCase> cases = {
      // The documented examples, as arguments after a program name.
      {R"(p "hello\"there")", {"p", R"(hello"there)"}},
      {R"(p "hello\\")", {"p", R"(hello\)"}},
      {R"(p "c:\temp\" x)", {"p", R"(c:\temp" x)"}},
      // Backslashes: 2n before a quote halve and toggle, 2n+1 halve and give a quote,
      // others stay.
      {R"(p a\\"b c"d)", {"p", R"(a\b cd)"}},
      {R"(p a\\\\"b c")", {"p", R"(a\\b c)"}},
      {R"(p a\"b)", {"p", R"(a"b)"}},
      {R"(p a\\\"b c)", {"p", R"(a\"b)", "c"}},
      {R"(p a\\b c:\dir\)", {"p", R"(a\\b)", R"(c:\dir\)"}},
      {R"(p \\\\)", {"p", R"(\\\\)"}},
      // Blanks: spaces and tabs separate, runs count once, trailing ones are dropped,
      // leading ones give an empty program name.
      {"p a  b\t\tc  \t", {"p", "a", "b", "c"}},
      {"  p a", {"", "p", "a"}},
      {"\tp", {"", "p"}},
      {"   ", {""}},
      {"p a\nb", {"p", "a\nb"}},
      // Quotes: blanks literal inside, quotes dropped, empty arguments kept.
      {R"(p "a b" c)", {"p", "a b", "c"}},
      {R"(p a"b c"d e)", {"p", "ab cd", "e"}},
      {R"(p "" "")", {"p", "", ""}},
      {R"(p a "" b)", {"p", "a", "", "b"}},
      {R"(p "a""b")", {"p", "ab"}},
      {R"(p "a b)", {"p", "a b"}},
      {R"(p ")", {"p", ""}},
      // The program name: quoted to the next quote, backslashes literal; unquoted to the
      // first blank, quotes literal.
      {R"("c:\my dir\p.exe" x)", {R"(c:\my dir\p.exe)", "x"}},
      {R"("c:\dir\" x)", {R"(c:\dir\)", "x"}},
      {R"("p"x y)", {"p", "x", "y"}},
      {R"("c:\my prog)", {R"(c:\my prog)"}},
      {R"(c:\a"b c)", {R"(c:\a"b)", "c"}},
      {R"(c:\a\\"b" c)", {R"(c:\a\\"b")", "c"}},
      {R"("" x)", {"", "x"}},
      {"notepad.exe", {"notepad.exe"}},
  };
  for (const SplitCase& c : cases)
    EXPECT_EQ(SplitCommandLine(c.line, "c:\\self.exe"), c.expected) << "line: " << c.line;
}

TEST(SplitCommandLine, EmptyLineIsTheCurrentProgram) {
  EXPECT_EQ(SplitCommandLine("", "c:\\apps\\self.exe"), Args{"c:\\apps\\self.exe"});
  EXPECT_EQ(SplitArguments(""), Args{});
  EXPECT_EQ(SplitArguments(" \t "), Args{});
}

TEST(QuoteArgument, QuotesOnlyWhatNeedsIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc", "abc"},
      {R"(c:\temp\)", R"(c:\temp\)"},
      {R"(a\\b)", R"(a\\b)"},
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {R"(a"b)", R"("a\"b")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(c:\my dir\)", R"("c:\my dir\\")"},
      {R"(\\)", R"(\\)"},
      {R"(" )", R"("\" ")"},
  };
  for (const auto& [argument, quoted] : cases) {
    EXPECT_EQ(QuoteArgument(argument), quoted) << argument;
    EXPECT_EQ(SplitArguments(quoted), Args{argument}) << argument;
  }
}

TEST(JoinCommandLine, ProgramNameRulesAndErrors) {
  const std::vector<std::pair<Args, std::string>> cases = {
      {{"notepad.exe", "c:\\in\\a.txt"}, "notepad.exe c:\\in\\a.txt"},
      {{"c:\\program files\\app.exe", "/p", "a b"}, R"("c:\program files\app.exe" /p "a b")"},
      {{"c:\\dir\\", ""}, R"(c:\dir\ "")"},
      {{"c:\\my dir\\"}, R"("c:\my dir\")"},
      {{""}, R"("")"},
  };
  for (const auto& [arguments, line] : cases) {
    Result<std::string> joined = JoinCommandLine(arguments);
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(*joined, line);
    EXPECT_EQ(SplitCommandLine(*joined, "self"), arguments) << line;
  }
  EXPECT_EQ(JoinCommandLine({}).code(), kErrInvalidCall);
  EXPECT_EQ(JoinCommandLine({"a\"b", "x"}).code(), kErrInvalidCall);
}

// Random arguments of the characters that matter (blanks, quotes, backslashes) survive
// joining and splitting unchanged.
TEST(JoinCommandLine, SplitGivesTheArgumentsBack) {
  std::mt19937 random(20240611);
  const std::string alphabet = "ab \t\"\\\\\\";
  const auto random_text = [&](bool allow_quote) {
    std::string text;
    const std::size_t length = random() % 9;
    while (text.size() < length) {
      const char c = alphabet[random() % alphabet.size()];
      if (c != '"' || allow_quote)
        text += c;
    }
    return text;
  };
  for (int round = 0; round < 5000; ++round) {
    Args arguments{random_text(false)};
    const std::size_t count = random() % 5;
    for (std::size_t i = 0; i < count; ++i)
      arguments.push_back(random_text(true));
    Result<std::string> line = JoinCommandLine(arguments);
    ASSERT_TRUE(line.ok());
    ASSERT_EQ(SplitCommandLine(*line, "self"), arguments) << "line: [" << *line << "]";
  }
}

}  // namespace
}  // namespace nb::process
