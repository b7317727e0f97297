// The help file format: good files read as written, damaged ones refused with the line at
// fault, and the look-ups by context number and keyword.
#include "platform/help/help_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/help/request.h"

namespace nb::help {
namespace {

// The sample mixes what a reader has to tell apart: a comment and blank lines before the first
// topic, keywords spread over two directives, a blank line between keywords and text, and CR LF
// line ends with none after the last line. Inside a topic's text a leading "#" no longer marks a
// comment, and a doubled dot stands for one literal dot, so "..keywords" is read as text rather
// than as a directive.
constexpr const char* kSample =
    ".helpfile Converter Help\r\n"
    ".contents 20\r\n"
    "# the sample\r\n"
    "\r\n"
    ".topic 10 Main window\r\n"
    ".keywords main window; Start\r\n"
    ".keywords jobs\r\n"
    "\r\n"
    "The main window shows the jobs.\r\n"
    "..keywords is text here\r\n"
    "# and so is this\r\n"
    "\r\n"
    ".topic 20 Contents\r\n"
    "Main window\r\n"
    ".topic 30 Directories\r\n"
    ".keywords directories; dir list\r\n"
    "\tWhere the documents come from.";

TEST(HelpFile, SampleReadsAsWritten) {
  Result<HelpFile> file = ParseHelpFile(kSample);
  ASSERT_TRUE(file.ok()) << file.error().description;
  EXPECT_EQ(file->title, "Converter Help");
  // Topic 20 is the second one in the file, so this value and the look-up below can come from
  // .contents but not from the first-topic rule.
  EXPECT_EQ(file->contents_context, 20u);
  ASSERT_EQ(file->topics.size(), 3u);
  const Topic& main = file->topics[0];
  EXPECT_EQ(main.context, 10u);
  EXPECT_EQ(main.title, "Main window");
  // Keywords from both directives are joined in file order. The spaces around each semicolon are
  // dropped and the case is kept, as "Start" shows.
  EXPECT_EQ(main.keywords, (std::vector<std::string>{"main window", "Start", "jobs"}));
  // The blank lines around the text are not part of it, and the remaining lines are joined with CR
  // LF.
  EXPECT_EQ(main.Text(),
            "The main window shows the jobs.\r\n.keywords is text here\r\n# and so is this");
  // A tab is allowed in text and is kept at the start of a line, unlike the control bytes refused
  // in the table below.
  EXPECT_EQ(file->topics[2].Text(), "\tWhere the documents come from.");
  EXPECT_EQ(ContentsTopic(*file).context, 20u);
  // The look-up returns a pointer to the topic inside the file's own vector, so it must not
  // outlive the file. An unknown number gives null.
  EXPECT_EQ(FindContext(*file, 30), &file->topics[2]);
  EXPECT_EQ(FindContext(*file, 31), nullptr);
}

TEST(HelpFile, FirstTopicIsContentsWithoutDirective) {
  // Context 0 is a valid number. Topic 5 comes first in the file, so it is the contents topic
  // although 0 is smaller.
  Result<HelpFile> file = ParseHelpFile(".helpfile T\n.topic 5 Five\n.topic 0 Zero\n");
  ASSERT_TRUE(file.ok()) << file.error().description;
  EXPECT_EQ(ContentsTopic(*file).context, 5u);
  EXPECT_TRUE(file->topics[0].lines.empty());
}

TEST(HelpFile, EngineHelpIsAGoodFile) {
  Result<HelpFile> file = ParseHelpFile(EngineHelpText());
  ASSERT_TRUE(file.ok()) << file.error().description;
  // The false argument asks for a whole-keyword match, so a keyword that merely begins with
  // "search" would not satisfy this.
  EXPECT_FALSE(SearchKeywords(*file, "search", false).empty());
}

struct Damaged {
  // Becomes the suffix of the test's name, so it must be unique within the table and made of
  // letters, digits or underscores.
  const char* name;
  std::string text;
  const char* error;  // the start of the description
};

class DamagedFile : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedFile, IsRefusedAtItsLine) {
  Result<HelpFile> file = ParseHelpFile(GetParam().text);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.code(), kErrInvalidFileFormat);
  // rfind with start position 0 can match only at the beginning, so the result is 0 exactly when
  // the description starts with the expected words. The full description is printed on failure.
  EXPECT_EQ(file.error().description.rfind(GetParam().error, 0), 0u) << file.error().description;
}

const std::string kLongLine(4097, 'x');
const std::string kLongTitle(129, 't');

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFile,
    ::testing::Values(
        Damaged{"Empty", "", "line 0: the file is empty"},
        Damaged{"NoMagic", "title\n.topic 1 A\n", "line 1: the file does not start"},
        Damaged{"ByteOrderMark", "\xEF\xBB\xBF.helpfile T\n.topic 1 A\n", "line 1:"},
        Damaged{"NoTitle", ".helpfile\n.topic 1 A\n", "line 1: the file's title"},
        Damaged{"NoTopic", ".helpfile T\n\n# nothing\n", "line 3: the file has no topic"},
        Damaged{"TextBeforeTopic", ".helpfile T\nstray\n.topic 1 A\n", "line 2: text before"},
        Damaged{"UnknownDirective", ".helpfile T\n.topic 1 A\n.bold x\n",
                "line 3: unknown directive"},
        Damaged{"SecondHelpfile", ".helpfile T\n.helpfile U\n", "line 2: a second .helpfile"},
        Damaged{"ContextNotNumber", ".helpfile T\n.topic x A\n", "line 2: the topic's context"},
        Damaged{"ContextNegative", ".helpfile T\n.topic -1 A\n", "line 2: the topic's context"},
        Damaged{"ContextLeadingZero", ".helpfile T\n.topic 01 A\n", "line 2: the topic's context"},
        Damaged{"ContextTooLarge", ".helpfile T\n.topic 4294967296 A\n",
                "line 2: the topic's context"},
        Damaged{"NoTopicTitle", ".helpfile T\n.topic 1\n", "line 2: the topic's title"},
        Damaged{"LongTopicTitle", ".helpfile T\n.topic 1 " + kLongTitle + "\n",
                "line 2: the topic's title"},
        Damaged{"DuplicateContext", ".helpfile T\n.topic 1 A\n.topic 1 B\n",
                "line 3: a second topic"},
        Damaged{"KeywordsBeforeTopic", ".helpfile T\n.keywords a\n.topic 1 A\n",
                "line 2: .keywords before"},
        Damaged{"KeywordsAfterText", ".helpfile T\n.topic 1 A\ntext\n.keywords a\n",
                "line 4: .keywords after"},
        Damaged{"EmptyKeyword", ".helpfile T\n.topic 1 A\n.keywords a;;b\n", "line 3: a keyword"},
        Damaged{"ContentsAfterTopic", ".helpfile T\n.topic 1 A\n.contents 1\n",
                "line 3: .contents after"},
        Damaged{"ContentsUnknown", ".helpfile T\n.contents 7\n.topic 1 A\n",
                "line 2: no topic has"},
        Damaged{"ControlByte", ".helpfile T\n.topic 1 A\nbell\x07\n",
                "line 3: the line holds a control"},
        Damaged{"NulByte", std::string(".helpfile T\n.topic 1 A\nx\0y\n", 27),
                "line 3: the line holds"},
        Damaged{"LongLine", ".helpfile T\n.topic 1 A\n" + kLongLine + "\n",
                "line 3: the line is longer"},
        Damaged{"TooLarge", ".helpfile T\n" + std::string(kMaxFileBytes, '\n'),
                "line 0: the file is larger"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(HelpFile, TopicTextIsBounded) {
  std::string text = ".helpfile T\n.topic 1 A\n";
  for (int line = 0; line < 17; ++line)
    text += std::string(1020, 'a') + "\n";
  Result<HelpFile> file = ParseHelpFile(text);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().description.rfind("line 19: the topic's text is longer", 0), 0u)
      << file.error().description;
}

TEST(HelpFile, TooManyKeywordsAndTopicsAreRefused) {
  std::string keywords = ".helpfile T\n.topic 1 A\n.keywords k0";
  // With k0 already in the string, k1 to k32 make 33 keywords for one topic.
  for (int k = 1; k <= 32; ++k)
    keywords += "; k" + std::to_string(k);
  EXPECT_FALSE(ParseHelpFile(keywords).ok());
  std::string topics = ".helpfile T\n";
  for (int t = 0; t <= 1000; ++t)
    topics += ".topic " + std::to_string(t) + " T\n";
  Result<HelpFile> file = ParseHelpFile(topics);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().description, "line 1002: more than 1000 topics");
}

TEST(HelpFile, KeywordSearchOrdersBestFirst) {
  Result<HelpFile> file = ParseHelpFile(
      ".helpfile T\n"
      ".topic 1 Directory list\n.keywords dir list; directories\n"
      ".topic 2 Dir\n.keywords DIR\n"
      ".topic 3 Frequency\n.keywords frequency\n"
      ".topic 4 Drives\n.keywords directory drives\n");
  ASSERT_TRUE(file.ok()) << file.error().description;
  struct Case {
    const char* key;
    bool prefix;
    // Positions in the file's topic list, not context numbers: {1, 0, 3} means the topics with
    // contexts 2, 1 and 4.
    std::vector<std::size_t> topics;
    std::vector<std::string> keywords;
  };
  // Matching ignores case, and results are ordered by keyword rather than by place in the file:
  // the empty prefix puts "directory drives" (index 3) before "frequency" (index 2). A topic
  // appears once, under its first matching keyword in that order. For "dir", topic 0 is listed as
  // "dir list" and not also as "directories", while "DIRE" rules out "dir list" and brings
  // "directories" up. Without the prefix flag, "freq" does not find "frequency".
  const Case cases[] = {
      {"dir", true, {1, 0, 3}, {"DIR", "dir list", "directory drives"}},
      {"dir", false, {1}, {"DIR"}},
      {"DIRE", true, {0, 3}, {"directories", "directory drives"}},
      {"freq", false, {}, {}},
      {"x", true, {}, {}},
      {"", true, {1, 0, 3, 2}, {"DIR", "dir list", "directory drives", "frequency"}},
  };
  for (const Case& c : cases) {
    const std::vector<KeywordMatch> matches = SearchKeywords(*file, c.key, c.prefix);
    std::vector<std::size_t> topics;
    std::vector<std::string> keywords;
    for (const KeywordMatch& match : matches) {
      topics.push_back(match.topic);
      keywords.push_back(match.keyword);
    }
    EXPECT_EQ(topics, c.topics) << c.key << " prefix " << c.prefix;
    EXPECT_EQ(keywords, c.keywords) << c.key << " prefix " << c.prefix;
  }
}

}  // namespace
}  // namespace nb::help
