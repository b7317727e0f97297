// Run validation in a scratch world with a fake main window and password dialog: every refusal
// and its message, the question before deleting originals, the HTTP credentials as they are
// settled, remembered and encoded (through the real support library), the creation of missing
// locations, and the order of the JobNotify link's steps.
#include "app/engine/run_validation.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/support_library.h"
#include "platform/base/rt_error.h"
#include "platform/forms/message_box.h"
#include "platform/profile/profile.h"
#include "tests/support/scratch_world.h"

namespace nb::testing {
namespace {

using config::SLOT_FAIL;
using config::SLOT_INPUT;
using config::SLOT_OUTPUT;
using config::SLOT_PASS;
using config::SLOT_WORK;

// Passed as the default when a key is read, so an absent key can be told from one stored with an
// empty value. The leading control character keeps it apart from ordinary text; the escape ends at
// 01 because "m" is not a hex digit.
constexpr const char* kMissing = "\x01missing";
constexpr std::string_view kCreateQuestion = "Required directories do not exist. Create them?";
constexpr std::string_view kDeleteQuestion = "Are you sure you want to delete the original files?";

// Gives nullopt for a key that is absent and an empty string for one that is present but empty.
// The buffer holds 511 characters and the terminator, so a longer value would come back cut.
std::optional<std::string> Value(const char* file, const char* section, const char* key) {
  char buffer[512] = {};
  GetPrivateProfileStringA(section, key, kMissing, buffer, sizeof buffer, file);
  if (std::string(buffer) == kMissing)
    return std::nullopt;
  return std::string(buffer);
}

// ASSERT_NE needs a function returning void, and a failure leaves just this helper: the calling
// test goes on with the value unwritten.
void Write(const char* file, const char* section, const char* key, const char* value) {
  ASSERT_NE(WritePrivateProfileStringA(section, key, value, file), 0) << file << " " << key;
}

// "Basic " and the Base64 of the credentials, by an encoder outside this tree.
std::string BasicValue(const std::string& credentials) {
  // Base64 gives four characters for each started group of three bytes, and EVP_EncodeBlock also
  // writes a terminating zero. For the nine bytes of "user:pass" that is 4 * (11 / 3) + 1 = 13.
  std::string out(4 * ((credentials.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(credentials.data()),
                                     static_cast<int>(credentials.size()));
  // The returned length leaves out the terminating zero, so this cuts it off: 13 becomes 12 for
  // "user:pass".
  out.resize(static_cast<std::size_t>(length));
  return "Basic " + out;
}

// The main window as far as validation and the link use it; every call is recorded.
struct FakeWindow : engine::RunWindow {
  std::string StartButtonTag() const override { return "0"; }
  bool AutomaticModeSelected() const override { return false; }
  std::string FrequencyTag() const override { return "15"; }
  bool TimerEnabled() const override { return false; }
  void DisableTimer() override {}
  Status EnableTimer() override { return Ok(); }
  void SetTimerInterval(uint16_t) override {}
  std::string TimerTag() const override { return ""; }
  void SetTimerTag(std::string_view) override {}
  void SetStatusCaption(std::string_view) override {}
  std::string DdeStatusText() const override { return text; }
  // Stored as well as recorded, so that DdeStatusText reads back what was last set.
  Status SetDdeStatusText(std::string_view value) override {
    calls.push_back("text=" + std::string(value));
    text = std::string(value);
    return Ok();
  }
  // The call is recorded before it may fail, so an attempt to open shows up in calls too. Mode 0
  // closes the link and succeeds even while fail_open is set.
  Status SetDdeStatusLinkMode(int mode) override {
    calls.push_back("mode=" + std::to_string(mode));
    if (mode != 0 && fail_open != 0)
      return MakeRtError(fail_open);
    return Ok();
  }
  Status SetDdeStatusLinkTopic(std::string_view topic) override {
    calls.push_back("topic=" + std::string(topic));
    return Ok();
  }
  Status SetDdeStatusLinkItem(std::string_view item) override {
    calls.push_back("item=" + std::string(item));
    return Ok();
  }
  void EnableRunControls(bool) override {}
  // Copies the row's type at the moment of the call. A redraw made before the settings were
  // changed would therefore record the old type and fail the comparison.
  void ShowDirName(const config::SettingsRecord& settings, int row) override {
    redrawn.push_back({row, settings.LocTypes[static_cast<std::size_t>(row)]});
  }
  void SetStartTag(std::string_view) override {}
  std::string ConvertTag() const override { return ""; }
  void SetConvertTag(std::string_view) override {}
  bool MainWindowEnabled() const override { return true; }
  void SetMainWindowEnabled(bool) override {}
  void CloseMainWindow() override {}

  std::vector<std::string> calls;
  std::vector<std::pair<int, int16_t>> redrawn;  // row and its type when redrawn
  // Starts non-empty so that clearing the text on close makes a visible difference.
  std::string text = "old notice";
  int fail_open = 0;  // the error of opening the link; 0: it opens
};

struct FakePrompt : engine::CredentialsPrompt {
  // Gives the same answer on each call until a test changes it; the number of entries in asked
  // tells whether credentials were settled without the user.
  std::optional<std::string> AskHttpCredentials(std::string_view address) override {
    asked.emplace_back(address);
    return answer;
  }
  std::vector<std::string> asked;
  // nullopt stands for a cancelled dialog, and ":" for an empty user name with an empty password.
  std::optional<std::string> answer = "user:pass";
};

// Builds a world in which validation succeeds without a question; each test then spoils or changes
// one part of it. The validation object lives as long as the test, so credentials settled by one
// Validate() call are still held in the next.
class RunValidationTest : public ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    SetEnv("NB_LIBRARY_PATH", NB_LIB_DIR);
    // The device entry is what makes the Maker count as installed: with an empty value the run is
    // refused.
    Write("win.ini", "devices", "Nimbrel Maker", "nbmaker,DISK:");
    for (const char* folder : {"drive_c/in", "drive_c/out", "drive_c/pass", "drive_c/fail"})
      MakeDir(folder);
    // Indexed by the SLOT_ constants. The four named folders were just created; an empty entry
    // names no folder and needs none.
    settings_.Locations = {"c:\\in", "c:\\out", "", "c:\\pass", "c:\\fail", ""};
    // The program lies in the world behind a link, as it is installed.
    MakeDir("drive_c/nbpostrl");
    char exe[4096] = {};
    // readlink adds no terminator. The zero-filled buffer and the one byte held back keep the path
    // a proper C string.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    ASSERT_EQ(symlink(exe, Host("drive_c/nbpostrl/nbpostrl.exe").c_str()), 0);
    // The program path is kept outside the fixture, so it outlives the test unless TearDown resets
    // it.
    engine::SetProgramPath(Host("drive_c/nbpostrl/nbpostrl.exe"));
  }
  void TearDown() override {
    // Reset while the world still exists, so that the next test does not start with a path into
    // this one.
    engine::SetProgramPath("");
    ScratchWorldTest::TearDown();
  }

  bool Validate() { return validation_.ValidateRun(settings_); }
  // The texts of the boxes shown so far, in order. Boxes pile up over several Validate() calls
  // until a test clears them.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes_.boxes)
      texts.push_back(box.text);
    return texts;
  }

  forms::RecordingMessageBoxes boxes_;
  // Declared after boxes_, whose address it takes: members are destroyed in reverse order, so the
  // recorder is still there when this one goes.
  forms::ScopedMessageBoxes scoped_{&boxes_};
  FakeWindow window_;
  FakePrompt prompt_;
  engine::CommandLine command_line_;
  engine::MakerOptionControl maker_options_;
  // Must stay below the four objects it is built from. Members are initialised in the order of
  // declaration, so moving it up would hand it objects not yet constructed.
  engine::RunValidation validation_{window_, prompt_, command_line_, maker_options_};
  config::SettingsRecord settings_;
};

TEST_F(RunValidationTest, ARunWithEverythingInPlaceAsksNothing) {
  EXPECT_TRUE(Validate());
  // The streamed part runs just when the check fails, that is with at least one box, so front() is
  // not called on an empty list.
  EXPECT_TRUE(boxes_.boxes.empty()) << Texts().front();
  EXPECT_TRUE(prompt_.asked.empty());
  EXPECT_EQ(settings_.Authorization, "");
}

TEST_F(RunValidationTest, ProgramDirectoryIsTheFolderOfTheLinkTheProgramWasStartedBy) {
  EXPECT_EQ(engine::ProgramDirectory(), "c:\\nbpostrl");
  // Relative to the current directory (c:\), and a path that no drive maps falls back to the
  // running program's folder, which lies outside the world here.
  engine::SetProgramPath("nbpostrl/../NBPOSTRL/nbpostrl.exe");
  EXPECT_EQ(engine::ProgramDirectory(), "c:\\nbpostrl");
  engine::SetProgramPath("");
  // rfind with position 0 can match at the very start and nowhere else, which makes it a "starts
  // with" test.
  EXPECT_EQ(engine::ProgramDirectory().rfind("z:\\", 0), 0u) << engine::ProgramDirectory();
}

// Each refusal: its message (OK, exclamation, the program's title), nothing created.
TEST_F(RunValidationTest, EveryRefusalShowsItsMessage) {
  // arrange spoils one thing in the otherwise valid set-up. message holds the texts of all boxes
  // the run shows, joined by "|" when there is more than one.
  struct Case {
    std::string name;
    std::function<void(config::SettingsRecord&, FakePrompt&)> arrange;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no Maker",
       [](config::SettingsRecord&, FakePrompt&) {
         Write("win.ini", "devices", "Nimbrel Maker", "");
       },
       "The Nimbrel Maker is not installed."},
      {"program dir",
       [](config::SettingsRecord& settings, FakePrompt& prompt) {
         // Differs from the program's folder in case and by a trailing backslash, yet must be
         // recognised as the same directory.
         settings.Locations[SLOT_INPUT] = "C:\\NBPOSTRL\\";
       },
       "The application directory cannot be used as the input directory."},
      {"output",
       [](config::SettingsRecord& settings, FakePrompt& prompt) {
         settings.Locations[SLOT_OUTPUT] = "C:\\IN\\";
       },
       "The output directory cannot be used as the input directory."},
      {"windows",
       [](config::SettingsRecord& settings, FakePrompt& prompt) {
         settings.Locations[SLOT_INPUT] = "c:\\Windows\\";
       },
       "The Windows directory cannot be used as the input directory."},
      {"system",
       [](config::SettingsRecord& settings, FakePrompt& prompt) {
         settings.Locations[SLOT_INPUT] = "C:\\WINDOWS\\SYSTEM32";
       },
       "The Windows System directory cannot be used as the input directory."},
      {"line break",
       [](config::SettingsRecord& settings, FakePrompt& prompt) {
         // Credentials are asked for with an http output, so the location has to change along with
         // the answer for this refusal to be reached.
         settings.Locations[SLOT_OUTPUT] = "http://srv/dir/";
         prompt.answer = "us\r\ner:pw";
       },
       "The user name and password cannot contain a line break."},
      {"creation fails",
       [](config::SettingsRecord& settings, FakePrompt& prompt) {
         // The parent is missing too, and creation makes no parents, so it fails after the
         // question was answered. This relies on the recorder's preset answer counting as yes.
         settings.Locations[SLOT_WORK] = "c:\\nothere\\work";
       },
       std::string(kCreateQuestion) + "|The directory c:\\nothere\\work could not be created."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.boxes.clear();
    // Settings, win.ini and the prompt keep what an earlier case arranged, so all three are put
    // back; otherwise the empty Maker entry of the first case would refuse the others as well.
    settings_.Locations = {"c:\\in", "c:\\out", "", "c:\\pass", "c:\\fail", ""};
    Write("win.ini", "devices", "Nimbrel Maker", "nbmaker,DISK:");
    prompt_.answer = "user:pass";
    c.arrange(settings_, prompt_);
    EXPECT_FALSE(Validate());
    std::string shown;
    for (const auto& box : boxes_.boxes) {
      shown += (shown.empty() ? "" : "|") + box.text;
      EXPECT_EQ(box.title, "Veltrex Duvivez");
      // The mask picks the icon bits out of the style. The buttons are left out of the comparison
      // because the creation question has Yes and No where a plain refusal has OK.
      EXPECT_EQ(box.style & 0xF0u, forms::kMbExclamation);
    }
    EXPECT_EQ(shown, c.message);
  }
  EXPECT_FALSE(Exists("drive_c/nothere"));
}

TEST_F(RunValidationTest, MissingLocationsAreCreatedInOrderOnlyAfterYes) {
  Remove("drive_c/in");
  Remove("drive_c/out");
  Remove("drive_c/pass");
  // The output lies inside the input: the input must be made first.
  settings_.Locations[SLOT_OUTPUT] = "c:\\in\\out";
  // Folders inside the input are accepted here because the input is not of the subdirectories
  // type.
  settings_.Locations[SLOT_WORK] = "c:\\in\\work";
  // No ends the run, and the missing input proves that nothing was made before the answer came.
  boxes_.answer = forms::kIdNo;
  EXPECT_FALSE(Validate());
  EXPECT_EQ(Texts(), std::vector<std::string>{std::string(kCreateQuestion)});
  EXPECT_EQ(boxes_.boxes[0].style, forms::kMbYesNo | forms::kMbExclamation);
  EXPECT_FALSE(Exists("drive_c/in"));

  // Same settings, other answer: the refusal left nothing behind that would stop a second attempt.
  boxes_.answer = forms::kIdYes;
  EXPECT_TRUE(Validate());
  for (const char* folder : {"drive_c/in", "drive_c/in/out", "drive_c/in/work", "drive_c/pass"})
    EXPECT_TRUE(Exists(folder)) << folder;
}

TEST_F(RunValidationTest, UnusedLocationsAreNeverCreated) {
  // An http output, an empty work location and a deleted location of originals need no
  // folder; with all else in place nothing is asked.
  Remove("drive_c/pass");
  settings_.Locations[SLOT_OUTPUT] = "http://srv/dir/";
  settings_.LocTypes[SLOT_PASS] = config::kLocTypeDelete;
  // Without this the deleted originals would bring up the delete question, and the check for no
  // boxes would fail.
  command_line_.NoDeleteQuestion = true;
  // The remembered destination equals the output, so the credentials are settled without the
  // prompt.
  Write("nbostrel.ini", "Settings", "Authorization", "http://srv/dir/");
  EXPECT_TRUE(Validate());
  EXPECT_TRUE(boxes_.boxes.empty()) << Texts().front();
  EXPECT_FALSE(Exists("drive_c/pass"));
}

TEST_F(RunValidationTest, TheDeleteQuestionsAnswers) {
  struct Case {
    // The button pressed, what validation then returns, the type the pass location is left with,
    // and the rows redrawn in the main window.
    int answer;
    bool result;
    int16_t pass_type;
    std::vector<std::pair<int, int16_t>> redrawn;
  };
  const std::vector<Case> cases = {
      {forms::kIdYes, true, config::kLocTypeDelete, {}},
      {forms::kIdNo, true, config::kLocTypePlain, {{SLOT_PASS, config::kLocTypePlain}}},
      {forms::kIdCancel, false, config::kLocTypeDelete, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    boxes_.boxes.clear();
    window_.redrawn.clear();
    settings_.LocTypes[SLOT_PASS] = config::kLocTypeDelete;
    // The fail location is flat, not deleted, so No must leave it alone and must not redraw it.
    settings_.LocTypes[SLOT_FAIL] = config::kLocTypeFlat;
    boxes_.answer = c.answer;
    EXPECT_EQ(Validate(), c.result);
    // ASSERT rather than EXPECT, because the next line reads the first box.
    ASSERT_EQ(Texts(), std::vector<std::string>{std::string(kDeleteQuestion)});
    EXPECT_EQ(boxes_.boxes[0].style, forms::kMbYesNoCancel | forms::kMbExclamation);
    EXPECT_EQ(settings_.LocTypes[SLOT_PASS], c.pass_type);
    EXPECT_EQ(settings_.LocTypes[SLOT_FAIL], config::kLocTypeFlat);
    EXPECT_EQ(window_.redrawn, c.redrawn);
  }
  // No turns both deleted locations into plain ones, which must then exist.
  boxes_.boxes.clear();
  // Cleared again because the redraws of the last case are still listed. The expected rows come
  // pass first, then fail, and their 0 is the plain type.
  window_.redrawn.clear();
  settings_.LocTypes[SLOT_PASS] = settings_.LocTypes[SLOT_FAIL] = config::kLocTypeDelete;
  boxes_.answer = forms::kIdNo;
  EXPECT_TRUE(Validate());
  EXPECT_EQ(window_.redrawn,
            (std::vector<std::pair<int, int16_t>>{{SLOT_PASS, 0}, {SLOT_FAIL, 0}}));
}

TEST_F(RunValidationTest, NoDeleteQuestionKeepsDeleteWithoutAsking) {
  command_line_.NoDeleteQuestion = true;
  settings_.LocTypes[SLOT_FAIL] = config::kLocTypeDelete;
  EXPECT_TRUE(Validate());
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(settings_.LocTypes[SLOT_FAIL], config::kLocTypeDelete);
}

TEST_F(RunValidationTest, AOneFileRunAsksNothingAndCreatesNothing) {
  settings_.OneFileRun = config::kTrue;
  settings_.LocTypes[SLOT_PASS] = config::kLocTypeDelete;
  settings_.Locations[SLOT_INPUT] = "c:\\windows";  // not even the input is checked
  // This folder does not exist; an ordinary run would ask to create it.
  settings_.Locations[SLOT_FAIL] = "c:\\fail2";
  EXPECT_TRUE(Validate());
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_FALSE(Exists("drive_c/fail2"));
}

TEST_F(RunValidationTest, ReadsTheMakersPostScriptMode) {
  // The section name is made of the device and the port that SetUp writes to win.ini, without the
  // colon.
  Write("nbmaker.ini", "Nimbrel Maker,DISK", "PostScript", "1");
  EXPECT_TRUE(Validate());
  EXPECT_TRUE(maker_options_.MakerPostScriptMode());
  // The same validation object runs again, so the mode has to be read anew at each run and not
  // kept from the first.
  Write("nbmaker.ini", "Nimbrel Maker,DISK", "PostScript", "0");
  EXPECT_TRUE(Validate());
  EXPECT_FALSE(maker_options_.MakerPostScriptMode());
}

TEST_F(RunValidationTest, CredentialsAreAskedOncePerDestination) {
  // A remembered destination other than the output must not stop the prompt from appearing.
  Write("nbostrel.ini", "Settings", "Authorization", "http://old/");
  settings_.Locations[SLOT_OUTPUT] = "http://srv/dir/";
  EXPECT_TRUE(Validate());
  // The second run finds the credentials held by validation_, so the prompt is not shown again.
  EXPECT_TRUE(Validate());
  settings_.Locations[SLOT_OUTPUT] = "HTTP://SRV/DIR/";  // the same destination
  EXPECT_TRUE(Validate());
  EXPECT_EQ(prompt_.asked, std::vector<std::string>{"http://srv/dir/"});
  EXPECT_EQ(settings_.Authorization, BasicValue("user:pass"));
  // A literal beside the helper's result, so that a mistake in BasicValue itself would show.
  EXPECT_EQ(settings_.Authorization, "Basic dXNlcjpwYXNz");
  // Credentials were given, so the note of a destination without any is removed, even though it
  // named another URL.
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "Authorization"), std::nullopt);

  // Another URL asks again; a directory output keeps the last URL's credentials.
  prompt_.answer = "other:secret";
  settings_.Locations[SLOT_OUTPUT] = "http://elsewhere/";
  EXPECT_TRUE(Validate());
  // With a directory output neither the held URL nor the encoded value is touched, as the last
  // three checks show.
  settings_.Locations[SLOT_OUTPUT] = "c:\\out";
  EXPECT_TRUE(Validate());
  EXPECT_EQ(prompt_.asked, (std::vector<std::string>{"http://srv/dir/", "http://elsewhere/"}));
  EXPECT_EQ(settings_.Authorization, BasicValue("other:secret"));
  EXPECT_EQ(validation_.credentials().URL, "http://elsewhere/");
}

TEST_F(RunValidationTest, ADestinationWithoutCredentialsIsRemembered) {
  // Old credentials lie both in the Maker's file and in the settings; settling on none must clear
  // both.
  Write("nbmaker.ini", "Nimbrel Maker,DISK", "Authorization", "Basic stale");
  settings_.Locations[SLOT_OUTPUT] = "http://srv/open/";
  settings_.Authorization = "Basic stale";
  // Empty user name and password mean that the destination needs no credentials: no header value
  // is built, and the URL itself is written to the settings file.
  prompt_.answer = ":";
  EXPECT_TRUE(Validate());
  EXPECT_EQ(settings_.Authorization, "");
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "Authorization"), "http://srv/open/");
  EXPECT_EQ(Value("nbmaker.ini", "Nimbrel Maker,DISK", "Authorization"), std::nullopt);

  // The next program start (fresh credentials) uses it without asking, and it stays.
  engine::RunValidation next(window_, prompt_, command_line_, maker_options_);
  settings_.Locations[SLOT_OUTPUT] = "HTTP://srv/open/";
  EXPECT_TRUE(next.ValidateRun(settings_));
  EXPECT_EQ(prompt_.asked.size(), 1u);
  EXPECT_EQ(settings_.Authorization, "");
  // The URL matched regardless of case, and the entry now has the spelling of the latest run.
  EXPECT_EQ(Value("nbostrel.ini", "Settings", "Authorization"), "HTTP://srv/open/");
}

TEST_F(RunValidationTest, TheSettingsFileIsPrivateOnceItRemembersADestination) {
  // The URL carries a user name and password of its own, and it is written to the file as it
  // stands. That is why the file's mode matters.
  settings_.Locations[SLOT_OUTPUT] = "http://user:pw@srv/open/";
  prompt_.answer = ":";
  // The mask drops the file type and keeps the permission bits. EXPECT is used because ASSERT
  // cannot stand in a function that returns a value.
  auto mode = [this] {
    struct stat st {};
    EXPECT_EQ(::stat(WindowsFile("nbostrel.ini").c_str(), &st), 0);
    return st.st_mode & 0777;
  };
  // A settings file readable by others, and none at all: both end up the user's alone.
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "existing file" : "no file");
    if (exists)
      WriteFile("drive_c/windows/nbostrel.ini", "[Settings]\r\nMode=0\r\n", 0644);
    else
      Remove("drive_c/windows/nbostrel.ini");
    // Made anew in each round: the object of the first round would already hold this destination,
    // while this one has to settle and write it again.
    engine::RunValidation validation(window_, prompt_, command_line_, maker_options_);
    EXPECT_TRUE(validation.ValidateRun(settings_));
    EXPECT_EQ(Value("nbostrel.ini", "Settings", "Authorization"), "http://user:pw@srv/open/");
    EXPECT_EQ(mode(), 0600u);
  }
}

TEST_F(RunValidationTest, CancelledOrRefusedCredentialsStartNoRunAndAreAskedAgain) {
  settings_.Locations[SLOT_OUTPUT] = "http://srv/dir/";
  // A cancelled dialog ends the run silently, as the user already knows why; a refusal, in
  // contrast, has its message.
  prompt_.answer = std::nullopt;
  EXPECT_FALSE(Validate());
  EXPECT_TRUE(boxes_.boxes.empty());
  // The value goes into an HTTP header, where a line break would end the line and turn the rest
  // into a header of its own.
  prompt_.answer = "a:b\nX-Injected: 1";
  EXPECT_FALSE(Validate());
  prompt_.answer = "a:b";
  EXPECT_TRUE(Validate());
  // One question for each run: neither the cancelled nor the refused answer was held as settled.
  EXPECT_EQ(prompt_.asked.size(), 3u);
  EXPECT_EQ(settings_.Authorization, BasicValue("a:b"));
}

TEST_F(RunValidationTest, LongCredentialsAreEncodedWhole) {
  // Far beyond what a 128-character buffer would hold.
  const std::string credentials = std::string(150, 'u') + ":" + std::string(149, 'p');
  settings_.Locations[SLOT_OUTPUT] = "http://srv/dir/";
  prompt_.answer = credentials;
  EXPECT_TRUE(Validate());
  EXPECT_EQ(settings_.Authorization, BasicValue(credentials));
  EXPECT_EQ(settings_.Authorization.size(), 6u + 400u);
}

TEST_F(RunValidationTest, ASupportLibraryThatCannotBeLoadedStartsNoRun) {
  MakeDir("no_libraries");
  SetEnv("NB_LIBRARY_PATH", Host("no_libraries").c_str());
  // The library may still be loaded from an earlier use in this process. Unloading it after the
  // path was changed forces the next use to look in the empty folder.
  engine::UnloadSupportLibrary();
  // Encoding the credentials is what needs the library, so the output must be a URL for the
  // failure to occur.
  settings_.Locations[SLOT_OUTPUT] = "http://srv/dir/";
  EXPECT_FALSE(Validate());
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text.rfind("Unexpected error: ", 0), 0u) << boxes_.boxes[0].text;
  // The start and the code are checked apart, which leaves the wording between them free.
  EXPECT_NE(boxes_.boxes[0].text.find("(code = 48)"), std::string::npos);
  EXPECT_EQ(settings_.Authorization, "");
}

// With an input walked through its subdirectories, the run's own folders must not lie in it.
TEST_F(RunValidationTest, ASubdirectoryInputMustNotHoldTheRunsFolders) {
  struct Case {
    int slot;
    std::string location;
    int16_t type;
    std::string message;  // empty: accepted
  };
  // The input itself counts as inside, and case and a trailing backslash make no difference.
  // "c:\input2" begins with "c:\in" but is a sibling, so comparing bare prefixes would refuse it
  // wrongly. A deleted location and a URL use no folder and are accepted.
  const std::vector<Case> cases = {
      {SLOT_OUTPUT, "c:\\in\\out", 0, "The output directory cannot be inside the input directory."},
      {SLOT_WORK, "C:\\IN\\work\\", 0, "The work directory cannot be inside the input directory."},
      {SLOT_PASS, "c:\\in\\", 0,
       "The converted originals directory cannot be inside the input directory."},
      {SLOT_FAIL, "c:\\in\\a\\b", config::kLocTypeFlat,
       "The failed originals directory cannot be inside the input directory."},
      {SLOT_PASS, "c:\\in\\pass", config::kLocTypeDelete, ""},
      {SLOT_OUTPUT, "c:\\input2", 0, ""},
      {SLOT_OUTPUT, "http://srv/in/", 0, ""},
  };
  // Settles the URL case without the prompt, just as NoDeleteQuestion settles the case with
  // deleted originals.
  Write("nbostrel.ini", "Settings", "Authorization", "http://srv/in/");
  command_line_.NoDeleteQuestion = true;
  boxes_.answer = forms::kIdYes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    boxes_.boxes.clear();
    settings_.Locations = {"c:\\in", "c:\\out", "", "c:\\pass", "c:\\fail", ""};
    // Rebuilt for each case, since the type set for one slot would otherwise carry over into the
    // next.
    settings_.LocTypes = {config::kLocTypeSubdirectories, 0, 0, 0, 0, 0};
    settings_.Locations[static_cast<std::size_t>(c.slot)] = c.location;
    settings_.LocTypes[static_cast<std::size_t>(c.slot)] = c.type;
    EXPECT_EQ(Validate(), c.message.empty());
    const std::vector<std::string> texts = Texts();
    if (c.message.empty()) {
      // An accepted folder may still be missing, such as c:\input2, so the creation question is
      // allowed here and is answered with yes.
      for (const std::string& text : texts)
        EXPECT_EQ(text, kCreateQuestion);
    } else {
      // Several of these folders do not exist either, yet the refusal is the one box: it comes
      // before any question about creating them.
      EXPECT_EQ(texts, std::vector<std::string>{c.message});
    }
  }
  // A plain input may hold them: it is never walked.
  boxes_.boxes.clear();
  settings_.Locations = {"c:\\in", "c:\\in\\out", "", "c:\\pass", "c:\\fail", ""};
  // All types become zero, so the input is plain and the output inside it, refused above, is now
  // accepted.
  settings_.LocTypes = {};
  EXPECT_TRUE(Validate());
}

TEST_F(RunValidationTest, TheLinkIsClosedThenOpenedOnJobNotify) {
  MakeDir("no_libraries");
  SetEnv("NB_LIBRARY_PATH", Host("no_libraries").c_str());  // MakerSettings(0) fails: ignored
  EXPECT_TRUE(validation_.ConnectMaker());
  // The first two calls close the old link and clear its text. Topic and item are then set while
  // the mode is 0, and mode 1 comes last because it opens the link on what they name.
  EXPECT_EQ(window_.calls,
            (std::vector<std::string>{"mode=0", "text=", "mode=0", "topic=NBMaker|Status",
                                      "item=JobNotify", "mode=1"}));
  EXPECT_TRUE(boxes_.boxes.empty());

  // A missing partner has a message of its own; the timeout below stands for other errors, which
  // are shown with their code.
  window_.fail_open = kErrDdeNoPartner;
  EXPECT_FALSE(validation_.OpenMakerLink());
  EXPECT_EQ(Texts(), std::vector<std::string>{"Can't connect to the Nimbrel Maker."});
  window_.fail_open = kErrDdeTimeout;
  EXPECT_FALSE(validation_.OpenMakerLink());
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  // The boxes of both attempts are kept, so the second message is at index 1.
  EXPECT_EQ(boxes_.boxes[1].text.rfind("Unexpected error: ", 0), 0u);
  EXPECT_NE(boxes_.boxes[1].text.find("(code = 286)"), std::string::npos);

  // Drops the calls of the failed attempts, so that the comparison covers the closing alone.
  window_.calls.clear();
  validation_.CloseMakerLink();
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"mode=0", "text="}));
  EXPECT_EQ(window_.text, "");
}

}  // namespace
}  // namespace nb::testing
