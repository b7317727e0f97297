// The command line: switches in either form and case, file words as a multiple selection,
// empty and quoted words, the modes, which names ask the merge question, and the merge itself
// over a real nbostrel.ini in a scratch world.
#include "app/engine/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config/profile_helpers.h"
#include "platform/forms/message_box.h"
#include "tests/support/scratch_world.h"

namespace nb::testing {
namespace {

using engine::CommandLine;
using engine::CommandLineMode;
using engine::ParseCommandLine;

// Feeds command-line texts to the parser and compares the resulting CommandLine fields, then uses
// the parsed line to drive the merge question and the merge. Parsing comes first in each test,
// because the mode, the question and the merge take their input from the CommandLine it fills.
// Message boxes are recorded in place of being shown, and the recorder supplies the answer to the
// question. The merge tests set up a file in the scratch world and look at the boxes and at
// nbostrel.ini afterwards.
constexpr std::string_view kQuestion = "Merge this file into your current initialization file?";
constexpr std::string_view kFailed = "The new initialization file entries could not be merged.";
constexpr std::string_view kMerged =
    "The new initialization file entries were merged successfully.";

TEST(CommandLineTest, ParsesSwitchesAndFileWords) {
  // The mode is 0 without files, 1 with files and 2 once the v switch is given, with or without a
  // file.
  struct Case {
    const char* text;
    bool start_at_once;
    bool no_delete_question;
    bool close_after_startup;
    const char* file_list;
    int mode;
  };
  // One file keeps its full path; with several, the first word's folder leads and bare names
  // follow. So c:\in\a.doc d:\x\b.xls becomes c:\in a.doc b.xls, and the d:\x of the second word
  // is lost. Names come out in lower case. The unclosed quote in "c:\a b.doc gives the words "c:\a
  // and b.doc, and cutting the first at its backslash yields "c: a b.doc.
  const Case cases[] = {
      {"", false, false, false, "", 0},
      {"   ", false, false, false, "", 0},
      {"/s", true, false, false, "", 0},
      {"/S", true, false, false, "", 0},
      {"-s", true, false, false, "", 0},
      {"-d", false, true, false, "", 0},
      {"/D", false, true, false, "", 0},
      {"  /s /d  ", true, true, false, "", 0},
      {"c:\\in\\a.doc", false, false, false, "c:\\in\\a.doc", 1},
      {"C:\\In\\A.doc C:\\In\\B.xls", false, false, false, "c:\\in a.doc b.xls", 1},
      {"c:\\in\\a.doc d:\\x\\b.xls", false, false, false, "c:\\in a.doc b.xls", 1},
      {"c:\\in\\a.doc b.xls c:\\y\\c.txt", false, false, false, "c:\\in a.doc b.xls c.txt", 1},
      {"/s c:\\in\\a.doc", true, false, false, "c:\\in\\a.doc", 1},
      {"/v c:\\in\\a.doc", false, false, true, "c:\\in\\a.doc", 2},
      {"-V", false, false, true, "", 2},
      // Two blanks make an empty file word, which leaves the list empty.
      {"/s  /d", true, true, false, "", 0},
      // A quoted path is one word, blanks and all.
      {"\"C:\\My Docs\\A.doc\"", false, false, false, "c:\\my docs\\a.doc", 1},
      {"/s \"c:\\my docs\\a.doc\" /d", true, true, false, "c:\\my docs\\a.doc", 1},
      {"\"c:\\my docs\\a.doc\" \"c:\\my docs\\b c.doc\"", false, false, false,
       "c:\\my docs a.doc b c.doc", 1},
      // Without its closing quote the word is split at blanks like any other.
      {"\"c:\\a b.doc", false, false, false, "\"c: a b.doc", 1},
      // A first word without a backslash stays as it is.
      {"a.doc b.doc", false, false, false, "a.doc b.doc", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh object for each row is needed, since CloseAfterStartup survives a second parse and
    // would leak from the /v rows into later ones.
    CommandLine line;
    ParseCommandLine(line, c.text);
    EXPECT_EQ(line.StartAtOnce, c.start_at_once);
    EXPECT_EQ(line.NoDeleteQuestion, c.no_delete_question);
    EXPECT_EQ(line.CloseAfterStartup, c.close_after_startup);
    EXPECT_EQ(line.FileList, c.file_list);
    EXPECT_EQ(CommandLineMode(line), c.mode);
  }
}

TEST(CommandLineTest, ParsingAgainResetsAllButTheCloseSwitch) {
  CommandLine line;
  ParseCommandLine(line, "/s /d /v c:\\a.doc");
  ParseCommandLine(line, "");
  EXPECT_FALSE(line.StartAtOnce);
  EXPECT_FALSE(line.NoDeleteQuestion);
  EXPECT_TRUE(line.CloseAfterStartup);
  EXPECT_EQ(line.FileList, "");
}

// The question needs a single file with a drive, a name that starts with nb and the ending .ini,
// in either case. c:\cfg\extra.ini lacks just the nb, and nbextra.ini just the drive.
TEST(CommandLineTest, OnlySettingsFilesOnADriveAskTheMergeQuestion) {
  struct Case {
    const char* text;
    bool asks;
  };
  const Case cases[] = {
      {"c:\\cfg\\nbextra.ini", true},
      {"C:\\CFG\\NBEXTRA.INI", true},
      {"c:nbextra.ini", true},  // a drive but no folder: the name after the colon
      {"c:\\cfg\\nbextra.ini.bak", false},
      {"c:\\cfg\\extra.ini", false},
      {"nbextra.ini", false},
      {"c:\\cfg\\nbextra.txt", false},
      {"c:\\nb.dir\\other.doc", false},
      {"c:\\cfg\\nbextra.ini c:\\cfg\\b.doc", false},  // two files
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CommandLine line;
    ParseCommandLine(line, c.text);
    // With No the box still appears but the result is false; the rows that must not ask are run
    // with both answers to show that neither matters.
    for (const int answer : {forms::kIdYes, forms::kIdNo}) {
      forms::RecordingMessageBoxes boxes;
      boxes.answer = answer;
      forms::ScopedMessageBoxes scope(&boxes);
      EXPECT_EQ(engine::AskMergeSettingsFile(line), c.asks && answer == forms::kIdYes);
      ASSERT_EQ(boxes.boxes.size(), c.asks ? 1u : 0u);
      if (c.asks) {
        EXPECT_EQ(boxes.boxes[0].text, kQuestion);
        EXPECT_EQ(boxes.boxes[0].style, forms::kMbYesNo);
        EXPECT_EQ(boxes.boxes[0].title, "Veltrex Duvivez");
      }
    }
  }
}

class MergeSettingsFileTest : public ScratchWorldTest {
 protected:
  // Merges the file written at c:\cfg\nbextra.ini; the texts of the boxes shown.
  std::vector<std::string> Merge(std::string_view content) {
    WriteFile("drive_c/cfg/nbextra.ini", content);
    return MergeNamed("c:\\cfg\\nbextra.ini");
  }
  std::vector<std::string> MergeNamed(std::string_view path) {
    // The path goes through the parser like a typed command line, so a path with blanks would need
    // quotes to stay one file.
    CommandLine line;
    ParseCommandLine(line, path);
    forms::RecordingMessageBoxes boxes;
    forms::ScopedMessageBoxes scope(&boxes);
    engine::MergeSettingsFile(line);
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes) {
      EXPECT_EQ(box.style, forms::kMbOkOnly);
      EXPECT_EQ(box.title, "Veltrex Duvivez");
      texts.push_back(box.text);
    }
    return texts;
  }
  std::string Value(const char* section, const char* key) {
    // The default text tells a missing key from one with an empty value.
    return config::GetProfileText("nbostrel.ini", section, key, "<missing>");
  }
};

TEST_F(MergeSettingsFileTest, WritesKeyLinesOfSectionsAsTheyAre) {
  // Before=1 stands ahead of the first section and is dropped. After=x=y is cut at the first
  // equals sign, giving the key After and the value x=y. The text mixes CR LF, LF and a lone CR as
  // line ends and has none after the last line.
  const std::vector<std::string> said = Merge(
      "Before=1\r\n[Settings]\r\nPeriod=60\r\n; note\r\nno equals here\r\n[Maker]\r\n"
      " Saved = 1\r\n[Broken\r\nAfter=x=y\n[txt]\rSkip=-1");
  EXPECT_EQ(said, std::vector<std::string>{std::string(kMerged)});
  EXPECT_EQ(Value("Settings", "Period"), "60");
  EXPECT_EQ(Value("Settings", "Before"), "<missing>");
  EXPECT_EQ(Value("Settings", "; note"), "<missing>");
  // The value keeps its blanks (the profile layer writes key names without them); "[Broken"
  // keeps [Maker].
  const std::optional<std::string> ini = ReadFile("drive_c/windows/nbostrel.ini");
  ASSERT_TRUE(ini.has_value());
  EXPECT_NE(ini->find("Saved= 1\r\n"), std::string::npos) << *ini;
  EXPECT_EQ(Value("Maker", "After"), "x=y");
  EXPECT_EQ(Value("txt", "Skip"), "-1");
}

TEST_F(MergeSettingsFileTest, TheExampleWritesOnlyThePeriod) {
  EXPECT_EQ(Merge("[Settings]\nPeriod=60\n; note\n"),
            std::vector<std::string>{std::string(kMerged)});
  const std::optional<std::string> ini = ReadFile("drive_c/windows/nbostrel.ini");
  ASSERT_TRUE(ini.has_value());
  EXPECT_EQ(Value("Settings", "Period"), "60");
  EXPECT_EQ(ini->find("note"), std::string::npos) << *ini;
}

TEST_F(MergeSettingsFileTest, AMissingFileIsSaidAndWritesNothing) {
  EXPECT_EQ(MergeNamed("c:\\cfg\\nbmissing.ini"), std::vector<std::string>{std::string(kFailed)});
  EXPECT_FALSE(Exists("drive_c/windows/nbostrel.ini"));
}

TEST_F(MergeSettingsFileTest, AFileThatIsNoTextProfileMergesNothing) {
  const std::string overlong = "[Settings]\nA=1\nB=" + std::string(2000, 'x') + "\n";
  const std::string binary = std::string("[Settings]\nA=1\n") + '\0' + "B=2\n";
  // A=1 is a good line ahead of the bad one, yet it must not arrive either: a file is merged as a
  // whole or not at all.
  for (const std::string& content : {overlong, binary}) {
    EXPECT_EQ(Merge(content), std::vector<std::string>{std::string(kFailed)});
    EXPECT_EQ(Value("Settings", "A"), "<missing>");
    EXPECT_EQ(Value("Settings", "B"), "<missing>");
  }
}

TEST_F(MergeSettingsFileTest, AFolderOfTheNameIsRefused) {
  // The name has the form of a settings file, so the refusal has to come from the merge itself.
  MakeDir("drive_c/cfg/nbdir.ini");
  EXPECT_EQ(MergeNamed("c:\\cfg\\nbdir.ini"), std::vector<std::string>{std::string(kFailed)});
}

}  // namespace
}  // namespace nb::testing
