// The program's help file: it parses, every window and dialog has its topic under the context
// number the program uses, the keyword search finds them, and every message it quotes is
// written exactly as the program shows it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/help_contexts.h"
#include "platform/help/help_file.h"

namespace nb::ui {
namespace {

// A file that cannot be opened gives empty text here, not an error of its own. When parsing fails,
// the failure is recorded and an empty HelpFile comes back, so the caller goes on and fails on its
// own checks too. Binary mode keeps the line endings as they are stored.
help::HelpFile ReadHelpFile() {
  std::ifstream in(NB_SOURCE_DIR "/app/ui/help/nbostrel.hlp", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  Result<help::HelpFile> parsed = help::ParseHelpFile(text.str());
  // The description is asked for only on failure, since a successful result has no error to read.
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().description);
  return parsed.ok() ? std::move(parsed).value() : help::HelpFile{};
}

// This ties three things together: the context number, the topic's title and the presence of some
// text. Renaming a window or renumbering a context needs the same change in the help file.
TEST(HelpFile, HasATopicForEveryWindowAndDialog) {
  const help::HelpFile file = ReadHelpFile();
  // Stops here when the file did not load, before ContentsTopic is asked for a topic from an empty
  // list.
  ASSERT_FALSE(file.topics.empty());
  EXPECT_EQ(help::ContentsTopic(file).context, kHelpContents);
  // Titles are compared in full, so a topic that merely contains the window's name does not pass.
  const std::map<uint32_t, std::string> windows = {
      {kHelpMainWindow, "Main window"},
      {kHelpDirectories, "Directories"},
      {kHelpSelectDirectory, "Select Directory"},
      {kHelpDocumentTypes, "Document Type"},
      {kHelpNewDialogHandler, "New Dialog Handler"},
      {kHelpFrequency, "Set Ostrel Frequency"},
      {kHelpDocumentSecurity, "Document Security"},
      {kHelpHttpPassword, "HTTP Password"},
      {kHelpLogViewer, "Ostrel Log"},
      {kHelpAbout, "About Veltrex Duvivez"},
  };
  for (const auto& [context, title] : windows) {
    const help::Topic* topic = help::FindContext(file, context);
    // An assertion and not an expectation, because the next checks read through the pointer.
    ASSERT_NE(topic, nullptr) << title;
    EXPECT_EQ(topic->title, title);
    EXPECT_FALSE(topic->lines.empty()) << title;
  }
  // These topics belong to no single window, so only their presence is checked and their titles
  // may change freely.
  for (uint32_t context : {kHelpContents, kHelpSettingUp, kHelpCommandLine, kHelpLocationTypes,
                           kHelpJobLog, kHelpStartExitMessages, kHelpRunMessages, kHelpStatusLine})
    EXPECT_NE(help::FindContext(file, context), nullptr) << context;
}

// Each key must bring its topic up first; further matches may follow it. The last check wants as
// many matches as there are topics, so a new topic without keywords, or one listed twice, changes
// the count and fails the test.
TEST(HelpFile, PartialKeysFindTheTopics) {
  const help::HelpFile file = ReadHelpFile();
  struct KeyCase {
    const char* key;
    // The context number expected of the first match, not its place in the file.
    uint32_t best;
  };
  // The keys cover a cut-off word such as "direc", a phrase that breaks off in its second word
  // such as "http p", and whole words and phrases.
  for (const KeyCase& c : std::vector<KeyCase>{{"direc", kHelpDirectories},
                                               {"frequency", kHelpFrequency},
                                               {"http p", kHelpHttpPassword},
                                               {"job log", kHelpJobLog},
                                               {"keystr", kHelpDocumentTypes},
                                               {"status line", kHelpStatusLine},
                                               {"Delete", kHelpLocationTypes}}) {
    const std::vector<help::KeywordMatch> matches = help::SearchKeywords(file, c.key, true);
    // Reading front() of an empty list is undefined, so the test has to stop here when nothing
    // matches.
    ASSERT_FALSE(matches.empty()) << c.key;
    // A match holds an index into file.topics, so it takes this lookup to get from the match to a
    // context number.
    EXPECT_EQ(file.topics[matches.front().topic].context, c.best) << c.key;
  }
  // An empty key, as Search for Help on... passes, lists every topic that has keywords.
  EXPECT_EQ(help::SearchKeywords(file, "", true).size(), file.topics.size());
}

// A message as the program builds it: the text with "%1" for a line break and the values its
// other placeholders take in the help's example.
struct Message {
  std::string text;
  // Keys are whole placeholders with their percent sign, such as "%n". "%1" is left out because
  // Filled supplies it.
  std::map<std::string, std::string> values;
};

// Builds the text to look for in the help. "Timed out after %n seconds" with "%n" as "120" becomes
// "Timed out after 120 seconds". A placeholder that has no value stays in the text as it is, and
// the search for that message then fails unless the help shows it literally.
std::string Filled(const Message& m) {
  std::string out = m.text;
  std::map<std::string, std::string> values = m.values;
  // Goes into a copy, so the message keeps its own map, and it replaces any "%1" given there.
  values["%1"] = "\r\n";
  // Placeholders are filled in the map's key order, one after the other over the whole text. A
  // value that itself contains a later placeholder would therefore be filled as well.
  for (const auto& [token, value] : values) {
    // The search goes on behind the inserted value. Starting over from the beginning would never
    // end for a value that contains its own placeholder.
    for (std::size_t at = out.find(token); at != std::string::npos;
         at = out.find(token, at + value.size()))
      out.replace(at, token.size(), value);
  }
  return out;
}

TEST(HelpFile, QuotesMessagesExactly) {
  const help::HelpFile file = ReadHelpFile();
  // All topics are joined into one text, so a message counts as quoted whichever topic holds it.
  // The line break after each topic keeps the end of one from running into the start of the next.
  std::string all;
  for (const help::Topic& topic : file.topics)
    all += topic.Text() + "\r\n";
  // The texts are copies kept in this test, so a reworded message has to be changed here as well
  // as in the help. Case, blanks and punctuation all count. An entry that ends in a blank, such as
  // "Processing file ", matches only the fixed start and leaves open what follows. One with "%1"
  // is found only where the topic text breaks the line at the same place with a carriage return
  // and line feed.
  const std::vector<Message> messages = {
      // Start-up, command line and exit.
      {"Veltrex Duvivez is already running", {}},
      {"Veltrex Duvivez was unable to restore certain Maker options after its last run. "
       "Restore them now?",
       {}},
      {"Merge this file into your current initialization file?", {}},
      {"The new initialization file entries could not be merged.", {}},
      {"The new initialization file entries were merged successfully.", {}},
      {"Stop Veltrex Duvivez and exit?", {}},
      // Run validation and the end of a run.
      {"The Nimbrel Maker is not installed.", {}},
      {"Are you sure you want to delete the original files?", {}},
      {"The application directory cannot be used as the input directory.", {}},
      {"The output directory cannot be used as the input directory.", {}},
      {"The Windows directory cannot be used as the input directory.", {}},
      {"The Windows System directory cannot be used as the input directory.", {}},
      {"Required directories do not exist. Create them?", {}},
      {"Can't connect to the Nimbrel Maker.", {}},
      {"Your file was processed successfully.", {}},
      {"No files were processed.", {}},
      {"All files were processed successfully.", {}},
      {"Your file could not be processed.", {}},
      {"Some files could not be processed.", {}},
      {"Unexpected error: ", {}},
      // Status line.
      {"Veltrex Duvivez idle", {}},
      {"Veltrex Duvivez waiting", {}},
      {"Validating parameters", {}},
      {"Preparing file list", {}},
      {"Processing file ", {}},
      // Job log warnings.
      {"There is no extension on this file name", {}},
      {"There is no application associated with this file", {}},
      {"Files for this application will be skipped", {}},
      {"Could not start this application", {}},
      {"This document is already in Nimbrel format", {}},
      {"System not configured for PostScript printing", {}},
      {"Timed out after %n seconds", {{"%n", "120"}}},
      // Directories.
      {"The specified path is invalid.", {}},
      {"This version of Veltrex Duvivez does not support HTTP destinations.", {}},
      {"Specific HTTP destinations must end in .vx so the output can be recognized as "
       "Veltrex.%1Please enter an appropriate address.",
       {}},
      {"The Default setting cannot be used with this output setting.%1The current Converted "
       "Originals setting will be used.",
       {}},
      {"The Default setting cannot be used with this output setting.%1The current Failed "
       "Originals setting will be used.",
       {}},
      // Document types and the name dialog.
      {"This application already has a dialog with this name. Please select another name.", {}},
      {"Remove the dialog titled \"%T\" (%I)%1from the list of dialogs for %X files?",
       {{"%T", "Print"}, {"%I", "PrintDialog"}, {"%X", ".doc"}}},
      {"Save changes to the configuration options for %X files?", {{"%X", "doc"}}},
      {"A dialog name can only contain letters and numbers (no spaces or punctuation).", {}},
      // Frequency: 2147483 / 86400 + 1 with its leading blank, and the unit.
      {"The interval must be less than%I %U. Please enter a smaller interval.",
       {{"%I", " 25"}, {"%U", "days"}}},
      // Security.
      {"Please enter a Settings password between 5 and 8 characters long.", {}},
      {"The passwords you typed in do not match.%1Please enter a new password.", {}},
      // Log viewer.
      {"There is no log file in the current output directory.", {}},
      {"The log file is too large to be viewed. Please use%1an editor or word processor to "
       "view the file:",
       {}},
      {"No text is selected. Do you want to copy the entire log file to the clipboard?", {}},
      {"Are you sure you want to clear the Veltrex Duvivez log file?", {}},
  };
  // The loop goes on after a miss, so one run names every message that is absent. The failure
  // prints the text with its placeholders, as it stands in the list above.
  for (const Message& m : messages)
    EXPECT_NE(all.find(Filled(m)), std::string::npos) << m.text;
}

}  // namespace
}  // namespace nb::ui
