// Tests of the document type table: field splitting and dialog values as tables of cases, and
// the lookup against a scratch world with a real registry store and a real nbostrel.ini.
#include "app/config/doc_types.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_file.h"
#include "tests/support/file_changes.h"
#include "tests/support/scratch_world.h"

namespace nb::config {
namespace {

// ---- SplitField ----------------------------------------------------------------------------

struct SplitCase {
  std::string_view text;
  std::string_view delimiter;
  // When ok is false the test does not compare field and rest, so the failing cases leave both
  // empty; that says nothing about what SplitField puts there on failure.
  bool ok;
  std::string_view field;
  std::string_view rest;
};

class SplitFieldTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldTest, SplitsAsWritten) {
  const SplitCase& c = GetParam();
  const SplitResult result = SplitField(c.text, c.delimiter);
  // A wrong ok ends this case here, so field and rest are only compared when the split succeeded
  // as expected. The brackets in the message make leading and trailing blanks of the text visible.
  ASSERT_EQ(result.ok, c.ok) << "text: [" << c.text << "]";
  if (c.ok) {
    EXPECT_EQ(result.field, c.field) << "text: [" << c.text << "]";
    EXPECT_EQ(result.rest, c.rest) << "text: [" << c.text << "]";
  }
}

// Quotes are worked out from the left. In """",x the first quote opens the field, the second and
// third are a pair that stands for one quote, and the fourth closes it, so the field is a single
// quote. In "a"" the two quotes after the a are such a pair, so nothing closes the field and the
// split fails. In 'a" the closing character differs from the opening one, which fails as well.
// Quotes count as delimiters of the field only when one comes first: it's "x" stays as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitFieldTest,
    ::testing::Values(
        // Unquoted: up to the first delimiter, spaces before it kept; rest without leading spaces.
        SplitCase{"Title,Keys", ",", true, "Title", "Keys"},
        SplitCase{"  Save As   ,  ~  ", ",", true, "Save As   ", "~"},
        SplitCase{"a,b,c", ",", true, "a", "b,c"}, SplitCase{"Title", ",", true, "Title", ""},
        SplitCase{"Title,", ",", true, "Title", ""}, SplitCase{",Keys", ",", true, "", "Keys"},
        SplitCase{"", ",", true, "", ""}, SplitCase{"    ", ",", true, "", ""},
        SplitCase{"it's \"x\",y", ",", true, "it's \"x\"", "y"},  // quotes inside are plain
        SplitCase{"a;b;c", ";", true, "a", "b;c"}, SplitCase{"a,b", ";", true, "a,b", ""},
        // Quoted: commas kept, the quote doubled stands for one.
        SplitCase{"\"Print, Setup\",%n", ",", true, "Print, Setup", "%n"},
        SplitCase{"\"Say \"\"hi\"\"\",x", ",", true, "Say \"hi\"", "x"},
        SplitCase{"'Don''t save',n", ",", true, "Don't save", "n"},
        SplitCase{"'a \"b\", c',x", ",", true, "a \"b\", c", "x"},
        SplitCase{"\"It's\",x", ",", true, "It's", "x"},
        SplitCase{"\"\"\"\",x", ",", true, "\"", "x"}, SplitCase{"\"\",x", ",", true, "", "x"},
        SplitCase{"\"A\"   ,   x  ", ",", true, "A", "x"},
        SplitCase{"  \"A\"  ", ",", true, "A", ""},
        SplitCase{"\" padded \",x", ",", true, " padded ", "x"},
        // Unterminated quote; text other than the delimiter after the closing quote.
        SplitCase{"\"unterminated,x", ",", false, "", ""}, SplitCase{"\"a\"\"", ",", false, "", ""},
        SplitCase{"'a\"", ",", false, "", ""}, SplitCase{"\"A\" junk,x", ",", false, "", ""},
        SplitCase{"\"A\"x", ",", false, "", ""}, SplitCase{"\"A\";x", ",", false, "", ""}));

// ---- ParseDialogEntry ----------------------------------------------------------------------

struct EntryCase {
  std::string_view value;
  bool ok;
  std::string_view title;
  std::string_view keys;
  // -1 when all that follows the second field is the word wait in any letter case, 0 otherwise.
  int16_t wait;
};

class ParseDialogEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ParseDialogEntryTest, ParsesTitleKeysAndWait) {
  const EntryCase& c = GetParam();
  // The starting values differ from what the cases expect. A Wait of 7 is neither 0 nor -1, so an
  // entry the parser failed to fill in cannot pass by chance.
  DialogEntry entry{"KeptName", "old title", "old keys", 7};
  ASSERT_EQ(ParseDialogEntry(c.value, entry), c.ok) << "value: [" << c.value << "]";
  // The name comes from the settings key and not from the value, so the parser must keep it
  // whether or not the value parses.
  EXPECT_EQ(entry.Name, "KeptName");
  if (c.ok) {
    EXPECT_EQ(entry.Title, c.title) << "value: [" << c.value << "]";
    EXPECT_EQ(entry.Keys, c.keys) << "value: [" << c.value << "]";
    EXPECT_EQ(entry.Wait, c.wait) << "value: [" << c.value << "]";
  } else {
    // A value that does not parse leaves the entry as it was.
    EXPECT_EQ(entry.Title, "old title");
    // The cases that fail in the second field matter here: in Open,"~ the title has already split
    // well when the keys fail, and still neither may be stored.
    EXPECT_EQ(entry.Keys, "old keys");
    EXPECT_EQ(entry.Wait, 7);
  }
}

// The third part is compared as a whole after its outer blanks are dropped: "   Wait   " counts,
// while "wait more" and "Wait,again" do not and give 0 without being errors. Missing parts are not
// errors either: "Save As" alone has empty keys and no wait, and an empty value gives an entry
// with everything empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDialogEntryTest,
    ::testing::Values(EntryCase{"Save As,~,Wait", true, "Save As", "~", -1},
                      EntryCase{"Save As,~,wait", true, "Save As", "~", -1},
                      EntryCase{"Save As,~,WAIT", true, "Save As", "~", -1},
                      EntryCase{"Save As,~,wAiT", true, "Save As", "~", -1},
                      EntryCase{"Save As,~,   Wait   ", true, "Save As", "~", -1},
                      EntryCase{"Save As,~,wait more", true, "Save As", "~", 0},
                      EntryCase{"Save As,~,Wait,again", true, "Save As", "~", 0},
                      EntryCase{"Save As,~,No", true, "Save As", "~", 0},
                      EntryCase{"Save As,~,", true, "Save As", "~", 0},
                      EntryCase{"Save As,~", true, "Save As", "~", 0},
                      EntryCase{"Save As", true, "Save As", "", 0}, EntryCase{"", true, "", "", 0},
                      EntryCase{"Save As   ,%n", true, "Save As   ", "%n", 0},
                      EntryCase{",{ESC}", true, "", "{ESC}", 0},
                      EntryCase{"\"Print, Setup\",%n,Wait", true, "Print, Setup", "%n", -1},
                      EntryCase{"Print,\"{ENTER},~\",Wait", true, "Print", "{ENTER},~", -1},
                      EntryCase{"\"He said \"\"no\"\"\",n", true, "He said \"no\"", "n", 0},
                      EntryCase{"'Don''t save','%n',wait", true, "Don't save", "%n", -1},
                      EntryCase{"Print,'a',  WaIt", true, "Print", "a", -1},
                      // Failures in the first or in the second field.
                      EntryCase{"\"Open,~", false, "", "", 0},
                      EntryCase{"\"Open\" x,~", false, "", "", 0},
                      EntryCase{"Open,\"~", false, "", "", 0},
                      EntryCase{"Open,'~' x,Wait", false, "", "", 0}));

// ---- The lookup in a scratch world ---------------------------------------------------------

// A .reg line pair setting the default value of a key below HKEY_CLASSES_ROOT.
std::string RegKey(std::string_view key, std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    // In the quoted values of a .reg file a backslash or a quote must have a backslash before it,
    // so c:\apps is written as c:\\apps. The key path between the square brackets is not escaped;
    // its backslashes separate the keys.
    if (c == '\\' || c == '"') {
      escaped += '\\';
    }
    escaped += c;
  }
  // The @ stands for the key's default value. The closing newline lets tests join the results of
  // several calls into one import text.
  return "[HKEY_CLASSES_ROOT\\" + std::string(key) + "]\n@=\"" + escaped + "\"\n";
}

// Records carry markers so that a test can tell which fields a lookup has written.
DocTypeRecord MarkedRecord() {
  // No number here is 0, the default a lookup writes, so a field that was cleared can be told from
  // one that was left alone. A new test that relies on a marker should expect a value different
  // from it.
  DocTypeRecord record;
  record.AppName = "old app";
  record.Skip = 9;
  record.WaitForDialog = -1;
  record.PostScript = 5;
  record.PrintCommand = "old command";
  record.LaunchedModule = "old module";
  record.DDEPrint = "old print";
  record.DDEExec = "old exec";
  record.DDEApplication = "old service";
  record.DDETopic = "old topic";
  record.Launched = -1;
  record.HooksInstalled = -1;
  return record;
}

// The single old entry separates three outcomes: a list left alone still holds OldName, a list
// that was read anew holds other names, and a list without usable entries is empty.
std::vector<DialogEntry> MarkedDialogs() {
  return {{"OldName", "Old title", "old keys", -1}};
}

// GoogleTest builds a new fixture object for each test, so the scratch world, the marked record
// and the marked list start afresh and no test depends on an earlier one.
class DocTypeWorldTest : public ::testing::Test {
 protected:
  // Every test starts with the extension .txt, its class txtfile and a print command, but no
  // settings file and no DDE keys. Tests add what they need on top, and several expect NotePad as
  // the service because of this command.
  void SetUp() override {
    Register(RegKey(".txt", "txtfile") + RegKey("txtfile", "Text Document") +
             RegKey("txtfile\\shell\\print\\command", "c:\\apps\\NotePad.EXE /p %1"));
  }

  void Register(const std::string& reg_text) {
    // An import adds to what the store holds: keys from SetUp that the text does not name stay,
    // and a key it names again takes the new value. A failed assertion here returns from this
    // helper only, so the test continues, already marked as failed.
    const auto imported = registry::ImportIntoStore(reg_text);
    ASSERT_TRUE(imported.ok()) << imported.error().description;
  }
  void WriteSettings(std::string_view text) const {
    // Each call replaces the whole file, which the tests that write settings in a loop rely on
    // when they count entries.
    world_.WriteFile("drive_c/windows/nbostrel.ini", text);
  }

  testing::ScratchWorld world_;
  DocTypeRecord record_ = MarkedRecord();
  std::vector<DialogEntry> dialogs_ = MarkedDialogs();
};

TEST_F(DocTypeWorldTest, RegistryAloneGivesPrintVerbAndDefaults) {
  // The result tells whether the section supplied at least one dialog entry, not whether the
  // lookup worked. It is false here although the record is filled in completely.
  EXPECT_FALSE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  EXPECT_EQ(record_.AppName, "Text Document");
  EXPECT_EQ(record_.Skip, 0);
  EXPECT_EQ(record_.WaitForDialog, 0);
  EXPECT_EQ(record_.PostScript, 0);
  // The command is handed on as registered, with its %1 still in place.
  EXPECT_EQ(record_.PrintCommand, "c:\\apps\\NotePad.EXE /p %1");
  EXPECT_EQ(record_.DDEPrint, "");
  EXPECT_EQ(record_.DDEExec, "");
  // Without an application key the service is the program's base name, as written.
  EXPECT_EQ(record_.DDEApplication, "NotePad");
  EXPECT_EQ(record_.DDETopic, "SYSTEM");
  EXPECT_EQ(record_.Launched, 0);
  // Fields the lookup does not own keep their values; without a section the list is untouched.
  EXPECT_EQ(record_.LaunchedModule, "old module");
  EXPECT_EQ(record_.HooksInstalled, -1);
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].Name, "OldName");
}

TEST_F(DocTypeWorldTest, DdeKeysOfTheRegistryAreRead) {
  // The default value of ddeexec itself becomes DDEPrint, and the subkeys ifexec, application and
  // topic become DDEExec, DDEApplication and DDETopic.
  Register(RegKey("txtfile\\shell\\print\\ddeexec", "[print(\"%1\")]") +
           RegKey("txtfile\\shell\\print\\ddeexec\\ifexec", "[print(\"%1\")][quit()]") +
           RegKey("txtfile\\shell\\print\\ddeexec\\application", "TextEdit") +
           RegKey("txtfile\\shell\\print\\ddeexec\\topic", "Documents"));
  EXPECT_FALSE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  EXPECT_EQ(record_.DDEPrint, "[print(\"%1\")]");
  EXPECT_EQ(record_.DDEExec, "[print(\"%1\")][quit()]");
  // A registered application wins over the name derived from the command, which would have been
  // NotePad.
  EXPECT_EQ(record_.DDEApplication, "TextEdit");
  EXPECT_EQ(record_.DDETopic, "Documents");
}

TEST_F(DocTypeWorldTest, SkipOnlySectionStopsBeforeThePrintVerb) {
  WriteSettings("[.txt]\nSkip=1\n");
  EXPECT_FALSE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  EXPECT_EQ(record_.AppName, "Text Document");
  // Launched is reset before Skip is looked at, so even a skipped type loses its old Launched
  // value.
  EXPECT_EQ(record_.Launched, 0);
  EXPECT_EQ(record_.Skip, 1);
  // Everything after Skip must still carry its marker, which shows that the lookup returned early
  // instead of writing defaults.
  const DocTypeRecord marked = MarkedRecord();
  EXPECT_EQ(record_.PostScript, marked.PostScript);
  EXPECT_EQ(record_.WaitForDialog, marked.WaitForDialog);
  EXPECT_EQ(record_.PrintCommand, marked.PrintCommand);
  EXPECT_EQ(record_.DDEPrint, marked.DDEPrint);
  EXPECT_EQ(record_.DDEExec, marked.DDEExec);
  EXPECT_EQ(record_.DDEApplication, marked.DDEApplication);
  EXPECT_EQ(record_.DDETopic, marked.DDETopic);
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].Name, "OldName");
}

TEST_F(DocTypeWorldTest, ALookUpAfterAnotherProcessChangedTheTypeSeesTheChange) {
  WriteSettings("[.txt]\nCommandLine=c:\\apps\\one.exe %1\n");
  ASSERT_TRUE(testing::WaitUntilSettled(world_.WindowsFile("nbostrel.ini")));
  ASSERT_TRUE(testing::WaitUntilSettled(world_.WindowsFile("classes.reg")));
  EXPECT_FALSE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  // one.exe and two.exe are equally long, so the child's later change of this command leaves the
  // length of the settings text as it was.
  EXPECT_EQ(record_.PrintCommand, "c:\\apps\\one.exe %1");
  EXPECT_FALSE(LookUpDocType("txt", "txtfile", record_, dialogs_));  // all kept now

  // The same size: only the files' stamps tell.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child works on its own copy of the memory, so its changes can reach the parent only
  // through the files, as those of an unrelated process would.
  if (child == 0) {
    const bool written = WritePrivateProfileStringA(".txt", "CommandLine", "c:\\apps\\two.exe %1",
                                                    "nbostrel.ini") == 1 &&
                         RegSetValueA(HKEY_CLASSES_ROOT, "txtfile\\shell\\print\\ddeexec\\topic",
                                      REG_SZ, "Changed", 0) == ERROR_SUCCESS;
    // _exit ends the child without running destructors or exit handlers, so the copy of the
    // fixture does not clean up the scratch world that the parent still uses. The exit status
    // carries the outcome back.
    _exit(written ? 0 : 1);
  }
  // Waiting first makes sure that both writes are finished before the next lookup, and a failed
  // write stops the test here.
  ASSERT_EQ(testing::WaitForChild(child), 0);
  EXPECT_FALSE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  EXPECT_EQ(record_.PrintCommand, "c:\\apps\\two.exe %1");
  // The service is derived again from the new command, and the topic below comes from the
  // registry, so together they show that both files were read again.
  EXPECT_EQ(record_.DDEApplication, "two");
  EXPECT_EQ(record_.DDETopic, "Changed");
}

TEST_F(DocTypeWorldTest, SkipIsReadEvenWhenTheSectionHasDialogs) {
  // The section name and the key are in other letter case than the lookup uses, and Skip is -1 and
  // stands after a dialog line. Any of these going unnoticed would let the lookup run on and
  // replace the old command and the old list.
  WriteSettings("[.TXT]\nPrint=Print,~\nsKiP=-1\n");
  EXPECT_FALSE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  EXPECT_EQ(record_.Skip, -1);
  EXPECT_EQ(record_.PrintCommand, "old command");
  EXPECT_EQ(dialogs_[0].Name, "OldName");
}

TEST_F(DocTypeWorldTest, ClassChangedInTheRegistryStopsAfterAppName) {
  // The job list recorded "oldclass"; the registry now gives ".txt" the class "txtfile".
  Register(RegKey("oldclass", "Old Application"));
  WriteSettings("[.txt]\nPrint=Print,~\n");
  EXPECT_FALSE(LookUpDocType("txt", "oldclass", record_, dialogs_));
  // The name belongs to the class the caller passed, not to the class that .txt has now.
  EXPECT_EQ(record_.AppName, "Old Application");
  EXPECT_EQ(record_.Launched, 0);
  // The marker 9 shows that the settings section was not read at all: the class comparison comes
  // before Skip.
  EXPECT_EQ(record_.Skip, 9);
  EXPECT_EQ(record_.PrintCommand, "old command");
  EXPECT_EQ(dialogs_[0].Name, "OldName");
}

TEST_F(DocTypeWorldTest, ClassComparisonIgnoresCase) {
  EXPECT_FALSE(LookUpDocType("txt", "TXTFILE", record_, dialogs_));
  // Had the classes been taken as different, the lookup would have stopped early and "old command"
  // would still be here.
  EXPECT_EQ(record_.PrintCommand, "c:\\apps\\NotePad.EXE /p %1");
}

TEST_F(DocTypeWorldTest, ExtensionWithoutRegistryEntryIsStillLookedUp) {
  // A class recorded by the job list whose extension key has gone: nothing to compare with.
  Register(RegKey("docfile", "Word Processor") +
           RegKey("docfile\\shell\\print\\command", "wp.exe /p %1"));
  EXPECT_FALSE(LookUpDocType("doc", "docfile", record_, dialogs_));
  EXPECT_EQ(record_.AppName, "Word Processor");
  EXPECT_EQ(record_.DDEApplication, "wp");
}

TEST_F(DocTypeWorldTest, EmptyCommandLineLeavesTheRegistryCommand) {
  // Three spellings of an empty value: nothing, blanks only, and a pair of quotes. None of them
  // may count as an override, or the registry command would be lost.
  WriteSettings("[.txt]\nCommandLine=\nDDECommand=   \nDDEExecCommand=\"\"\n");
  EXPECT_FALSE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  EXPECT_EQ(record_.PrintCommand, "c:\\apps\\NotePad.EXE /p %1");
  // The registry has no ddeexec key here either, so the old text is replaced by an empty one and
  // not kept.
  EXPECT_EQ(record_.DDEPrint, "");
  EXPECT_EQ(record_.DDEExec, "");
  // Keys were present but none gave an entry: the list holds none.
  EXPECT_TRUE(dialogs_.empty());
}

TEST_F(DocTypeWorldTest, OverridesReplaceTheRegistryAndDecideTheService) {
  Register(RegKey("txtfile\\shell\\print\\ddeexec", "[registry print]") +
           RegKey("txtfile\\shell\\print\\ddeexec\\ifexec", "[registry exec]"));
  // The key names are in mixed letter case on purpose, and each of the three command keys competes
  // with a registry value that is also present.
  WriteSettings(
      "[.txt]\ncommandline=c:\\tools\\Better.Edit.exe -print %1\nDDECOMMAND=[open(%1)]\n"
      "DdeExecCommand=[open(%1)][exit]\npostscript=1\n");
  EXPECT_FALSE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  EXPECT_EQ(record_.PrintCommand, "c:\\tools\\Better.Edit.exe -print %1");
  EXPECT_EQ(record_.DDEPrint, "[open(%1)]");
  EXPECT_EQ(record_.DDEExec, "[open(%1)][exit]");
  EXPECT_EQ(record_.PostScript, 1);
  // The service follows the overriding command, and the file name is cut at its first dot:
  // Better.Edit.exe gives Better, not Better.Edit.
  EXPECT_EQ(record_.DDEApplication, "Better");
}

TEST_F(DocTypeWorldTest, PostScriptIsClearedWhenTheSectionHasNone) {
  WriteSettings("[.txt]\nPrint=Print,~\n");
  EXPECT_TRUE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  // The marker 5 must not survive a section that exists but does not mention PostScript.
  EXPECT_EQ(record_.PostScript, 0);
}

struct ServiceCase {
  std::string_view command;
  std::string_view service;
};

TEST_F(DocTypeWorldTest, ServiceDerivedFromTheCommandsFirstWord) {
  // The directory is dropped before the name is cut at a dot, so the dot in c:\apps.d does no
  // harm. For the quoted path with a blank, the first word is "c:\program, which leaves program
  // after its last backslash. For "c:\apps\app.exe" the part after the last backslash is app.exe
  // with the closing quote, and the cut at the dot removes that quote too.
  const ServiceCase cases[] = {
      {"c:\\apps\\WordPad.EXE /p %1", "WordPad"},
      {"wordpad.exe", "wordpad"},
      {"c:\\apps\\viewer /print %1", "viewer"},
      {"c:\\apps.d\\viewer /print %1", "viewer"},
      // The first word of a quoted path with a blank is cut at that blank, as the derivation
      // has always worked; such types register an application key.
      {"\"c:\\program files\\app\\app.exe\" /p %1", "program"},
      {"\"c:\\apps\\app.exe\" /p %1", "app"},
  };
  for (const ServiceCase& c : cases) {
    WriteSettings("[.txt]\nCommandLine=" + std::string(c.command) + "\n");
    // A new record for each command keeps the service found in one round from satisfying the next.
    // The list is shared because it is not checked here.
    DocTypeRecord record = MarkedRecord();
    (void)LookUpDocType("txt", "txtfile", record, dialogs_);
    EXPECT_EQ(record.DDEApplication, c.service) << "command: " << c.command;
  }
}

TEST_F(DocTypeWorldTest, EmptyApplicationAndTopicKeysCountAsMissing) {
  // These keys exist with empty values, which ClassKeyValue by itself reports as found; it is the
  // lookup that must fall back to its defaults.
  Register(RegKey("txtfile\\shell\\print\\ddeexec\\application", "") +
           RegKey("txtfile\\shell\\print\\ddeexec\\topic", ""));
  EXPECT_FALSE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  EXPECT_EQ(record_.DDEApplication, "NotePad");
  EXPECT_EQ(record_.DDETopic, "SYSTEM");
}

TEST_F(DocTypeWorldTest, DialogEntriesInFileOrderWithQuotesAndWait) {
  WriteSettings(
      "[.txt]\n"
      "Setup=\"Print, Setup\",%n\n"
      "Skip=0\n"
      "Confirm=\"Say \"\"yes\"\"\",y,WAIT\n"
      "Spaces=Save As   ,n\n"
      "TitleOnly=Information\n"
      "More=Busy,~,wait more\n");
  EXPECT_TRUE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  // Six keys give five entries: Skip is a setting of the type and never a dialog, and its value 0
  // does not stop the lookup.
  ASSERT_EQ(dialogs_.size(), 5u);
  EXPECT_EQ(dialogs_[0].Name, "Setup");
  EXPECT_EQ(dialogs_[0].Title, "Print, Setup");
  EXPECT_EQ(dialogs_[0].Keys, "%n");
  EXPECT_EQ(dialogs_[0].Wait, 0);
  EXPECT_EQ(dialogs_[1].Name, "Confirm");
  EXPECT_EQ(dialogs_[1].Title, "Say \"yes\"");
  EXPECT_EQ(dialogs_[1].Wait, -1);
  EXPECT_EQ(dialogs_[2].Title, "Save As   ");
  EXPECT_EQ(dialogs_[3].Title, "Information");
  EXPECT_EQ(dialogs_[3].Keys, "");
  EXPECT_EQ(dialogs_[3].Wait, 0);
  EXPECT_EQ(dialogs_[4].Name, "More");
  EXPECT_EQ(dialogs_[4].Wait, 0);
  // One waiting entry is enough to set the flag for the whole type; here only Confirm waits.
  EXPECT_EQ(record_.WaitForDialog, -1);
}

TEST_F(DocTypeWorldTest, EntriesThatDoNotParseAreDroppedAndTheListShrinks) {
  WriteSettings(
      "[.txt]\n"
      "Broken1=\"Open,~\n"
      "Good1=Open,~\n"
      "Broken2=\"Save\" as,n\n"
      "Good2=Save,n\n");
  EXPECT_TRUE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  // The failed entries leave no gaps: Good2 is the fourth key in the file but the second entry in
  // the list.
  ASSERT_EQ(dialogs_.size(), 2u);
  EXPECT_EQ(dialogs_[0].Name, "Good1");
  EXPECT_EQ(dialogs_[0].Title, "Open");
  EXPECT_EQ(dialogs_[1].Name, "Good2");
  EXPECT_EQ(dialogs_[1].Keys, "n");
  // No entry waits: the flag from before is cleared.
  EXPECT_EQ(record_.WaitForDialog, 0);
}

TEST_F(DocTypeWorldTest, SectionWhoseEntriesAllFailGivesAnEmptyList) {
  WriteSettings("[.txt]\nBroken=\"Open,~\nPostScript=1\n");
  EXPECT_FALSE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  EXPECT_TRUE(dialogs_.empty());
  // Settings of the type are still taken from a section that yields no dialog entry.
  EXPECT_EQ(record_.PostScript, 1);
}

TEST_F(DocTypeWorldTest, MissingSectionLeavesTheListAlone) {
  WriteSettings("[.doc]\nPrint=Print,~\n");
  // This function takes the section name with its dot, while LookUpDocType takes the bare
  // extension. A false result alone does not tell whether the list was emptied or left alone: a
  // section without usable entries empties it, a missing section does not touch it.
  EXPECT_FALSE(ReadDocTypeSection(".txt", record_, dialogs_));
  // The flag is cleared from -1 even though there is no section to read.
  EXPECT_EQ(record_.WaitForDialog, 0);
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].Name, "OldName");
}

TEST_F(DocTypeWorldTest, KeyNamesBeyondTwoHundredCharactersAreAllRead) {
  // 30 names of 15 characters (with their NULs): 450 characters, three growths of the buffer.
  std::string section = "[.txt]\n";
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) {
    // Padding to two digits keeps all the names equally long, which the length worked out above
    // depends on.
    names.push_back("DialogNumber" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    section +=
        names.back() + "=Title " + std::to_string(i) + ",{ENTER}" + (i == 29 ? ",Wait" : "") + "\n";
  }
  WriteSettings(section);
  EXPECT_TRUE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  ASSERT_EQ(dialogs_.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(dialogs_[i].Name, names[i]);
    EXPECT_EQ(dialogs_[i].Title, "Title " + std::to_string(i));
  }
  // Only the last of the thirty entries waits, so the flag also proves that the end of the list
  // was reached.
  EXPECT_EQ(record_.WaitForDialog, -1);
}

TEST_F(DocTypeWorldTest, KeyNamesAtTheEdgesOfTheBufferSizes) {
  // Lists of 198 to 202 characters around the first buffer size, and of 400 around the second.
  for (const std::size_t total : {197u, 198u, 199u, 200u, 201u, 202u, 399u, 400u, 401u}) {
    // Names of 9 characters plus NUL, and one name taking up the remainder.
    std::string section = "[.txt]\n";
    std::size_t used = 0;
    std::size_t count = 0;
    // Stopping at 20 or fewer leaves 11 to 20 characters for the last name with its NUL, so it is
    // never empty. For a total of 197, eighteen names take 180 and the last one gets 16 letters
    // and its NUL.
    while (total - used > 20) {
      section += "Dialog" + std::to_string(100 + count) + "=T,k\n";
      used += 10;
      ++count;
    }
    section += std::string(total - used - 1, 'Z') + "=Last,k\n";
    ++count;
    WriteSettings(section);
    std::vector<DialogEntry> dialogs;
    EXPECT_TRUE(ReadDocTypeSection(".txt", record_, dialogs));
    ASSERT_EQ(dialogs.size(), count) << "list of " << total << " characters";
    // The last name is the one that a wrong buffer size would cut, and a cut name would no longer
    // find its value in the section.
    EXPECT_EQ(dialogs.back().Title, "Last") << "list of " << total << " characters";
  }
}

TEST_F(DocTypeWorldTest, HugeKeyListIsReadUpToTheBoundAndEnds) {
  // About 70 000 characters of key names: more than the list is allowed to grow to.
  std::string section = "[.txt]\n";
  std::vector<std::string> names;
  for (int i = 0; i < 70; ++i) {
    // Each name has 4 digits and 995 letters, 1000 characters with its NUL. The digits come first,
    // so the names differ from their start.
    names.push_back(std::to_string(1000 + i) + std::string(995, 'k'));
    section += names.back() + "=T,k\n";
  }
  WriteSettings(section);
  EXPECT_TRUE(ReadDocTypeSection(".txt", record_, dialogs_));
  // With 1000 characters a name, the two limits place the bound between about 60 000 and 70 000
  // characters without fixing its exact value.
  EXPECT_GE(dialogs_.size(), 60u);
  EXPECT_LT(dialogs_.size(), names.size());
  for (std::size_t i = 0; i < dialogs_.size(); ++i) {
    EXPECT_EQ(dialogs_[i].Name, names[i]);  // whole names only, the cut one dropped
  }
}

TEST_F(DocTypeWorldTest, RegistryValuesOf128BytesOrMoreCountAsMissing) {
  const std::string fits(127, 'f');  // 128 bytes with its NUL
  const std::string too_long(128, 't');
  Register(RegKey("fits", fits) + RegKey("toolong", too_long) + RegKey("empty", ""));
  EXPECT_EQ(ClassKeyValue("fits").value, fits);
  EXPECT_TRUE(ClassKeyValue("fits").found);
  EXPECT_FALSE(ClassKeyValue("toolong").found);
  // A value that is too long gives no text at all, not its first 127 characters.
  EXPECT_EQ(ClassKeyValue("toolong").value, "");
  EXPECT_FALSE(ClassKeyValue("missing").found);
  // An empty value is still found, which sets it apart from a missing key, and the key name is
  // matched in any letter case.
  EXPECT_TRUE(ClassKeyValue("EMPTY").found);

  Register(RegKey("txtfile\\shell\\print\\command", "c:\\apps\\" + too_long));
  EXPECT_FALSE(LookUpDocType("txt", "txtfile", record_, dialogs_));
  // The long command replaces the one from SetUp and then counts as missing. The old text is
  // cleared, and without a command there is nothing to derive a service from.
  EXPECT_EQ(record_.PrintCommand, "");
  EXPECT_EQ(record_.DDEApplication, "");
}

TEST_F(DocTypeWorldTest, ClassKeyValueReachesNestedKeysIgnoringCase) {
  EXPECT_EQ(ClassKeyValue("TXTFILE\\Shell\\Print\\Command").value, "c:\\apps\\NotePad.EXE /p %1");
  // A path whose class part is empty, as joining an empty class name with the print key would
  // give, finds nothing.
  EXPECT_FALSE(ClassKeyValue("\\shell\\print\\command").found);
}

}  // namespace
}  // namespace nb::config
