// Maker option control over real profile files in a scratch world: the values a run changes
// come back after it and after a crash, failed writes keep the marker, and the security
// values, the PostScript switch and the option dialog write what the Maker reads.
#include "app/engine/maker_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/maker/maker_client.h"
#include "platform/forms/message_box.h"
#include "platform/profile/profile.h"
#include "tests/support/scratch_world.h"

namespace nb::testing {
namespace {

using engine::MakerOptionControl;
using engine::OptionsDialogOutcome;
using engine::PostScriptOutcome;
using engine::RestoreOutcome;
using engine::SaveOutcome;

// Passed as the default when reading a key, so that a missing key can be told from an empty one.
// The leading control character keeps it apart from ordinary values; the hex escape ends there
// because m is not a hex digit.
constexpr const char* kMissing = "\x01missing";
constexpr const char* kDevice = "Nimbrel Maker";
// The Maker's own section is named by the device and its port without the colon: the devices entry
// "nbmaker,DISK:" gives "Nimbrel Maker,DISK".
constexpr const char* kSection = "Nimbrel Maker,DISK";
constexpr std::string_view kQuestion =
    "Veltrex Duvivez was unable to restore certain Maker options after its last run. Restore "
    "them now?";

// A key's value, or nothing when the key is missing.
std::optional<std::string> Value(const char* file, const char* section, const char* key) {
  // GetPrivateProfileStringA cuts a value that does not fit. The longest one used here, kLongFile,
  // has 259 characters, so 512 leaves room to see it whole.
  char buffer[512] = {};
  GetPrivateProfileStringA(section, key, kMissing, buffer, sizeof buffer, file);
  if (std::string(buffer) == kMissing)
    return std::nullopt;
  return std::string(buffer);
}

// A null value deletes the key, which is how the tests below set up a missing one.
void Write(const char* file, const char* section, const char* key, const char* value) {
  ASSERT_NE(WritePrivateProfileStringA(section, key, value, file), 0) << file << " " << key;
}

// Records the calls in order, so a test can check what was called and also that the link was
// closed before it was opened again. Connecting succeeds each time.
struct FakeServices : engine::MakerRunServices {
  void CloseMakerLink() override { calls.push_back("close"); }
  bool ConnectMaker() override {
    calls.push_back("connect");
    return true;
  }
  void WriteLogRecord(std::string_view application, std::string_view job, std::string_view warning,
                      std::string_view status) override {
    calls.push_back("log " + std::string(application) + "|" + std::string(job) + "|" +
                    std::string(warning) + "|" + std::string(status));
  }
  std::vector<std::string> calls;
};

class MakerOptionsTest : public ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    // Driver and port of the Maker. SaveMakerOptions puts the device name in front of this entry
    // to make the default printer, "Nimbrel Maker,nbmaker,DISK:".
    Write("win.ini", "devices", kDevice, "nbmaker,DISK:");
    settings_.Locations[config::SLOT_OUTPUT] = "c:\\out";
    settings_.Locations[config::SLOT_WORK] = "c:\\work";
  }

  // The values a run changes, as the Maker and the platform see them.
  struct MakerValues {
    // An empty optional means that the key is missing, an empty string that it is there without a
    // value. The comparison below keeps the two apart.
    std::optional<std::string> device, auto_make, output_dir, output_file;
    bool operator==(const MakerValues&) const = default;
  };
  static MakerValues Current() {
    return {Value("win.ini", "windows", "device"), Value("nbmaker.ini", "Settings", "AutoMake"),
            Value("nbmaker.ini", "Settings", "OutputDir"),
            Value("nbmaker.ini", "Settings", "OutputFile")};
  }
  // A value that is not set is skipped, not deleted: a key already in the file stays. A case that
  // needs a missing key has to clear it before calling this.
  static void Put(const MakerValues& values) {
    if (values.device)
      Write("win.ini", "windows", "device", values.device->c_str());
    if (values.auto_make)
      Write("nbmaker.ini", "Settings", "AutoMake", values.auto_make->c_str());
    if (values.output_dir)
      Write("nbmaker.ini", "Settings", "OutputDir", values.output_dir->c_str());
    if (values.output_file)
      Write("nbmaker.ini", "Settings", "OutputFile", values.output_file->c_str());
  }

  config::SettingsRecord settings_;
  forms::RecordingMessageBoxes boxes_;
  // Declared after boxes_ and so destroyed before it: the recorder is still alive when its
  // replacement of the real boxes ends.
  forms::ScopedMessageBoxes scoped_boxes_{&boxes_};
};

// A printer name of 200 characters with its driver and port, and paths of the longest length.
const std::string kLongDevice = std::string(200, 'p') + ",winspool,\\\\server\\queue";
const std::string kLongDir = "c:\\" + std::string(240, 'o');
// 243 characters of directory, a backslash, 12 letters and ".vx" make 259, the most that fits in a
// Windows MAX_PATH buffer of 260 with its closing null.
const std::string kLongFile = kLongDir + "\\" + std::string(12, 'f') + ".vx";

TEST_F(MakerOptionsTest, SaveThenRestoreGivesBackEveryValue) {
  // before and after differ just where a key was missing. Such a key is not removed again but
  // written with its default: "0" for AutoMake, and empty for the device, the directory and the
  // file.
  struct Case {
    const char* name;
    MakerValues before;
    MakerValues after;  // what reads back after the restore
  };
  const Case cases[] = {
      {"all set",
       {"Laser,winspool,LPT1:", "0", "c:\\old", "c:\\old\\last.vx"},
       {"Laser,winspool,LPT1:", "0", "c:\\old", "c:\\old\\last.vx"}},
      {"AutoMake already on",
       {"Laser,winspool,LPT1:", "1", "d:\\x", ""},
       {"Laser,winspool,LPT1:", "1", "d:\\x", ""}},
      // No default printer: an empty device goes back empty.
      {"no default printer",
       {std::nullopt, "0", "c:\\old", std::nullopt},
       {"", "0", "c:\\old", ""}},
      // No nbmaker.ini at all: the defaults go back.
      {"no Maker settings file",
       {"Laser,winspool,LPT1:", std::nullopt, std::nullopt, std::nullopt},
       {"Laser,winspool,LPT1:", "0", "", ""}},
      // Values up to the longest path come back whole, not cut.
      {"long values",
       {kLongDevice, "0", kLongDir, kLongFile},
       {kLongDevice, "0", kLongDir, kLongFile}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Put deletes nothing, so values from the previous case have to go first. The Maker's file is
    // removed whole; in win.ini just the device key goes, because the devices entry there is still
    // needed.
    if (Exists("drive_c/windows/nbmaker.ini"))
      Remove("drive_c/windows/nbmaker.ini");
    Write("win.ini", "windows", "device", nullptr);
    Put(c.before);

    MakerOptionControl control;
    ASSERT_EQ(control.SaveMakerOptions(settings_), SaveOutcome::kSaved);
    EXPECT_TRUE(control.MakerOptionsSaved());
    // During the run: the Maker is the default printer, makes without asking, writes into the
    // Work location and expects no particular file yet.
    EXPECT_EQ(Current(), (MakerValues{"Nimbrel Maker,nbmaker,DISK:", "1", "c:\\work", ""}));
    // The marker and the copies are on disk during the run, so a later start can restore them
    // without this object.
    EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "1");
    // A missing key is copied as an empty string, which is why it comes back empty.
    EXPECT_EQ(Value("nbostrel.ini", "Maker", "device"), c.before.device.value_or(""));
    EXPECT_EQ(Value("nbostrel.ini", "Maker", "OutputDir"), c.before.output_dir.value_or(""));

    // The object that saved the values still holds them, so it restores without a question; the
    // empty list of boxes at the end confirms it.
    ASSERT_EQ(control.RestoreMakerOptions(), RestoreOutcome::kRestored);
    EXPECT_FALSE(control.MakerOptionsSaved());
    EXPECT_EQ(Current(), c.after);
    // The marker is set to "0" and its key stays in the file.
    EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "0");
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MakerOptionsTest, LongMakerDriverEntryMakesTheWholeDefaultPrinter) {
  // 180 letters and ",DISK:" make 186 characters. With "Nimbrel Maker," in front, the default
  // printer has 200, and it has to be written whole.
  const std::string entry = std::string(180, 'n') + ",DISK:";
  Write("win.ini", "devices", kDevice, entry.c_str());
  MakerOptionControl control;
  ASSERT_EQ(control.SaveMakerOptions(settings_), SaveOutcome::kSaved);
  EXPECT_EQ(Current().device, "Nimbrel Maker," + entry);
  ASSERT_EQ(control.RestoreMakerOptions(), RestoreOutcome::kRestored);
}

TEST_F(MakerOptionsTest, OneFileRunMakesTheMakerWriteIntoTheOutputLocation) {
  // In an ordinary run the Maker writes into the Work location, here c:\work. This flag makes it
  // the Output location, c:\out, as the value read back shows.
  settings_.OneFileRun = config::kTrue;
  MakerOptionControl control;
  ASSERT_EQ(control.SaveMakerOptions(settings_), SaveOutcome::kSaved);
  EXPECT_EQ(Value("nbmaker.ini", "Settings", "OutputDir"), "c:\\out");
  ASSERT_EQ(control.RestoreMakerOptions(), RestoreOutcome::kRestored);
}

TEST_F(MakerOptionsTest, RunEndRemovesTheSecurityValues) {
  // Credentials are written just for an http location. With the c:\work of SetUp there would be no
  // Authorization key to remove, and the check below would prove nothing.
  settings_.Locations[config::SLOT_WORK] = "http://host/up/";
  MakerOptionControl control;
  ASSERT_EQ(control.SaveMakerOptions(settings_), SaveOutcome::kSaved);
  settings_.Authorization = "Basic dTpw";
  settings_.DocumentPassword = "token";
  // Comes after SaveMakerOptions, which deletes the security values it finds; the other way round
  // they would be gone before the run.
  ASSERT_TRUE(engine::WriteJobSecurity(settings_));
  ASSERT_EQ(control.RestoreMakerOptions(), RestoreOutcome::kRestored);
  EXPECT_EQ(Value("nbmaker.ini", kSection, "Authorization"), std::nullopt);
  EXPECT_EQ(Value("nbmaker.ini", kSection, "DocumentPassword"), std::nullopt);
}

TEST_F(MakerOptionsTest, RefusedRunRestoresNothingAndAsksNothing) {
  // The cast gives the list one element type, since nullptr on its own would not agree with the
  // strings. The first round deletes the marker, the others set it to "0" and to an empty value;
  // none of them counts as saved.
  for (const char* marker : {static_cast<const char*>(nullptr), "0", ""}) {
    SCOPED_TRACE(marker == nullptr ? "no marker" : marker);
    Write("nbostrel.ini", "Maker", "Saved", marker);
    Put({"Laser,winspool,LPT1:", "0", "c:\\old", ""});
    // A copy that differs from the current printer. If the restore overlooked the marker, the
    // default printer would become this one and the comparison below would fail.
    Write("nbostrel.ini", "Maker", "device", "Other,winspool,LPT2:");
    MakerOptionControl control;
    EXPECT_EQ(control.RestoreMakerOptions(), RestoreOutcome::kNothingToRestore);
    EXPECT_EQ(Current(), (MakerValues{"Laser,winspool,LPT1:", "0", "c:\\old", ""}));
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MakerOptionsTest, CrashBetweenSaveAndRestoreIsPutBackAtTheNextStart) {
  const MakerValues before{"Laser,winspool,LPT1:", "0", "c:\\old", "c:\\old\\a.vx"};
  Put(before);
  // An http location, so that the run leaves credentials behind as well as a password.
  settings_.Locations[config::SLOT_WORK] = "http://host/up/";
  {
    // The end of the scope destroys the object without restoring, as a crash would. What the next
    // objects know has to come from the marker and the copies in nbostrel.ini.
    MakerOptionControl crashed_run;
    ASSERT_EQ(crashed_run.SaveMakerOptions(settings_), SaveOutcome::kSaved);
    settings_.Authorization = "Basic dTpw";
    settings_.DocumentPassword = "token";
    ASSERT_TRUE(engine::WriteJobSecurity(settings_));
  }  // the program ends without restoring

  // Next start, answered No: the options stay and so does the marker; only the crashed run's
  // credentials and password go.
  boxes_.answer = forms::kIdNo;
  MakerOptionControl declined_start;
  // A new object holds no values in memory but finds the marker at "1", so it has to ask. No gives
  // kDeclined.
  EXPECT_EQ(declined_start.RestoreMakerOptions(), RestoreOutcome::kDeclined);
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "1");
  EXPECT_EQ(Current().device, "Nimbrel Maker,nbmaker,DISK:");
  EXPECT_EQ(Value("nbmaker.ini", kSection, "Authorization"), std::nullopt);
  EXPECT_EQ(Value("nbmaker.ini", kSection, "DocumentPassword"), std::nullopt);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, kQuestion);
  EXPECT_EQ(boxes_.boxes[0].style, forms::kMbYesNo | forms::kMbQuestion);
  EXPECT_EQ(boxes_.boxes[0].title, "Veltrex Duvivez");

  // The start after that asks again; Yes puts everything back, once.
  boxes_.answer = forms::kIdYes;
  MakerOptionControl start;
  EXPECT_EQ(start.RestoreMakerOptions(), RestoreOutcome::kRestored);
  // The recorder keeps its boxes, so two means one question at each of the two starts.
  EXPECT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(Current(), before);
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "0");
  EXPECT_EQ(Value("nbmaker.ini", kSection, "Authorization"), std::nullopt);
  EXPECT_EQ(Value("nbmaker.ini", kSection, "DocumentPassword"), std::nullopt);
  // With the marker back at "0", a further call finds nothing to do and asks nothing; the count of
  // boxes stays at two.
  EXPECT_EQ(start.RestoreMakerOptions(), RestoreOutcome::kNothingToRestore);
  EXPECT_EQ(boxes_.boxes.size(), 2u);
}

TEST_F(MakerOptionsTest, RunAfterADeclinedRestoreKeepsTheOriginalCopies) {
  const MakerValues before{"Laser,winspool,LPT1:", "0", "c:\\old", "c:\\old\\a.vx"};
  Put(before);
  {
    MakerOptionControl crashed_run;
    ASSERT_EQ(crashed_run.SaveMakerOptions(settings_), SaveOutcome::kSaved);
  }  // the program ends without restoring

  boxes_.answer = forms::kIdNo;
  MakerOptionControl declined_start;
  EXPECT_EQ(declined_start.RestoreMakerOptions(), RestoreOutcome::kDeclined);

  // The next run finds the Maker as the crashed run left it; its values must not replace the
  // copies of the user's own.
  settings_.Locations[config::SLOT_WORK] = "c:\\work2";
  ASSERT_EQ(declined_start.SaveMakerOptions(settings_), SaveOutcome::kSaved);
  EXPECT_EQ(Current(), (MakerValues{"Nimbrel Maker,nbmaker,DISK:", "1", "c:\\work2", ""}));
  // The marker was still "1" when this run saved, so the copies in the file were kept. Taking new
  // ones would have recorded the Maker itself as the user's printer.
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "device"), before.device);
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "AutoMake"), before.auto_make);
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "OutputDir"), before.output_dir);
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "OutputFile"), before.output_file);
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "1");

  // No question this time: the run that saved is ending, and its object knows the values.
  ASSERT_EQ(declined_start.RestoreMakerOptions(), RestoreOutcome::kRestored);
  EXPECT_EQ(Current(), before);
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "0");
  EXPECT_EQ(boxes_.boxes.size(), 1u);  // the run's end asks nothing
}

TEST_F(MakerOptionsTest, PostScriptAndSecurityComeBackAsTheyWere) {
  struct Case {
    const char* name;
    const char* postscript;  // before the run; nullptr: no key
    const char* security;
    bool crash;  // put back at the next start instead of at the end of the run
  };
  const Case cases[] = {
      {"both set", "1", "0x0014", false},
      {"both set, after a crash", "0", "0x0004", true},
      {"both missing", nullptr, nullptr, false},
      {"both missing, after a crash", nullptr, nullptr, true},
      {"empty values", "", "", false},
  };
  // Without a converter, a switch to PostScript would be refused and the group skipped, so nothing
  // would have changed that needs putting back.
  settings_.PSConverterPresent = config::kTrue;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("nbmaker.ini", kSection, "PostScript", c.postscript);
    Write("nbmaker.ini", kSection, "Security", c.security);
    // Differs from the values in the cases, so it shows that the group's security replaced the
    // Maker's and that the restore then brought the old one back.
    Write("nbostrel.ini", "Settings", "Security", "0x00ff");
    const bool mode_before = c.postscript != nullptr && std::string(c.postscript) == "1";

    auto run = std::make_unique<MakerOptionControl>();
    run->SetMakerPostScriptMode(mode_before);
    ASSERT_EQ(run->SaveMakerOptions(settings_), SaveOutcome::kSaved);
    config::DocTypeRecord type;
    // Asks for the opposite of the current mode, so that each case has to switch. With "0" before
    // the run the mode is false, the type asks for 1 and the key changes.
    type.PostScript = mode_before ? 0 : 1;
    FakeServices services;
    EXPECT_EQ(run->SetPostScriptMode(settings_, type, "a.doc", services),
              PostScriptOutcome::kSwitched);
    EXPECT_EQ(Value("nbmaker.ini", kSection, "Security"), "0x00ff");
    if (c.crash) {
      // A new object stands for the next start: it has nothing in memory, has to work from the
      // copies in the file and asks first, hence the answer Yes.
      run = std::make_unique<MakerOptionControl>();
      boxes_.answer = forms::kIdYes;
    }
    ASSERT_EQ(run->RestoreMakerOptions(), RestoreOutcome::kRestored);
    // These two keys come back exactly, unlike the four run values: a missing key is missing again
    // and an empty one is empty. The copies therefore have to record whether a key was there.
    EXPECT_EQ(Value("nbmaker.ini", kSection, "PostScript"),
              c.postscript ? std::optional<std::string>(c.postscript) : std::nullopt);
    EXPECT_EQ(Value("nbmaker.ini", kSection, "Security"),
              c.security ? std::optional<std::string>(c.security) : std::nullopt);
    // The mode held in memory has to go back too, because SetPostScriptMode compares with it and
    // not with the file.
    EXPECT_EQ(run->MakerPostScriptMode(), mode_before);
  }
}

TEST_F(MakerOptionsTest, CopyThatCannotBeWrittenLeavesTheMakerAlone) {
  const MakerValues before{"Laser,winspool,LPT1:", "0", "c:\\old", ""};
  Put(before);
  // Any key would do; it makes sure that the file exists before it is made read-only.
  Write("nbostrel.ini", "Settings", "Period", "15");
  world().SetHostWritable("drive_c/windows/nbostrel.ini", false);
  MakerOptionControl control;
  // The copies are written before the Maker's values are touched. When they cannot be, the save
  // stops there, shows one box and leaves the printer and the Maker's settings as they were.
  EXPECT_EQ(control.SaveMakerOptions(settings_), SaveOutcome::kCopyNotWritten);
  EXPECT_FALSE(control.MakerOptionsSaved());
  EXPECT_EQ(Current(), before);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].style, forms::kMbOkOnly | forms::kMbExclamation);
  EXPECT_EQ(control.RestoreMakerOptions(), RestoreOutcome::kNothingToRestore);
  world().SetHostWritable("drive_c/windows/nbostrel.ini", true);
}

TEST_F(MakerOptionsTest, RunValueThatCannotBeWrittenIsReported) {
  Put({"Laser,winspool,LPT1:", "0", "c:\\old", ""});
  // Blocks just the default printer. The copies go to nbostrel.ini and the Maker's settings to
  // nbmaker.ini, which both stay writable, so the save fails halfway.
  world().SetHostWritable("drive_c/windows/win.ini", false);
  MakerOptionControl control;
  EXPECT_EQ(control.SaveMakerOptions(settings_), SaveOutcome::kRunValuesNotWritten);
  // The copies are kept all the same: whatever did change is put back.
  EXPECT_TRUE(control.MakerOptionsSaved());
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "1");
  // One failed write does not stop the others: the Maker's settings were changed although the
  // printer was not. That is why the copies have to be kept.
  EXPECT_EQ(Value("nbmaker.ini", "Settings", "AutoMake"), "1");
  world().SetHostWritable("drive_c/windows/win.ini", true);
  ASSERT_EQ(control.RestoreMakerOptions(), RestoreOutcome::kRestored);
  EXPECT_EQ(Current(), (MakerValues{"Laser,winspool,LPT1:", "0", "c:\\old", ""}));
}

TEST_F(MakerOptionsTest, RestoreThatCannotWriteKeepsTheMarkerAndTriesAgain) {
  const MakerValues before{"Laser,winspool,LPT1:", "0", "c:\\old", ""};
  Put(before);
  MakerOptionControl control;
  ASSERT_EQ(control.SaveMakerOptions(settings_), SaveOutcome::kSaved);
  // The default printer is in win.ini and can still be put back, but the Maker's settings cannot.
  // A partial restore counts as not done, so the marker stays at "1" and the values stay in
  // memory.
  world().SetHostWritable("drive_c/windows/nbmaker.ini", false);
  EXPECT_EQ(control.RestoreMakerOptions(), RestoreOutcome::kNotPutBack);
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "1");
  EXPECT_TRUE(control.MakerOptionsSaved());
  // This is the notice of the failure, not a question.
  ASSERT_EQ(boxes_.boxes.size(), 1u);

  world().SetHostWritable("drive_c/windows/nbmaker.ini", true);
  EXPECT_EQ(control.RestoreMakerOptions(), RestoreOutcome::kRestored);
  EXPECT_EQ(boxes_.boxes.size(), 1u);  // no question: the values were still in memory
  EXPECT_EQ(Current(), before);
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "Saved"), "0");
}

TEST_F(MakerOptionsTest, SecondSaveBeforeRestoreKeepsTheFirstCopies) {
  const MakerValues before{"Laser,winspool,LPT1:", "0", "c:\\old", ""};
  Put(before);
  MakerOptionControl control;
  ASSERT_EQ(control.SaveMakerOptions(settings_), SaveOutcome::kSaved);
  settings_.Locations[config::SLOT_WORK] = "c:\\work2";
  // The same object saves twice without a restore between. The second call moves the Maker to
  // c:\work2 but leaves the copies alone; otherwise the Maker would be restored as its own
  // predecessor.
  ASSERT_EQ(control.SaveMakerOptions(settings_), SaveOutcome::kSaved);
  EXPECT_EQ(Value("nbmaker.ini", "Settings", "OutputDir"), "c:\\work2");
  EXPECT_EQ(Value("nbostrel.ini", "Maker", "device"), "Laser,winspool,LPT1:");
  ASSERT_EQ(control.RestoreMakerOptions(), RestoreOutcome::kRestored);
  EXPECT_EQ(Current(), before);
}

TEST_F(MakerOptionsTest, SaveRemovesSecurityValuesAnEarlierRunLeftBehind) {
  // Values as a run that ended early would leave them. settings_ holds no credentials or password
  // here, so SaveMakerOptions has to delete the keys by itself.
  Write("nbmaker.ini", kSection, "Authorization", "Basic b2xkOm9sZA==");
  Write("nbmaker.ini", kSection, "DocumentPassword", "old");
  MakerOptionControl control;
  ASSERT_EQ(control.SaveMakerOptions(settings_), SaveOutcome::kSaved);
  EXPECT_EQ(Value("nbmaker.ini", kSection, "Authorization"), std::nullopt);
  EXPECT_EQ(Value("nbmaker.ini", kSection, "DocumentPassword"), std::nullopt);
  ASSERT_EQ(control.RestoreMakerOptions(), RestoreOutcome::kRestored);
}

TEST_F(MakerOptionsTest, WriteJobSecurityWritesWhatTheMakerNeedsAndDeletesTheRest) {
  struct Case {
    const char* name;
    // OneFileRun is not set in this test, so it is this location whose scheme decides about the
    // credentials.
    const char* work_location;  // the Maker's output slot in an ordinary run
    const char* authorization;
    const char* password;
    // An empty optional asks for the key to be deleted; a key left with an empty value would fail
    // the case.
    std::optional<std::string> authorization_after;
    std::optional<std::string> password_after;
  };
  const Case cases[] = {
      {"http, both", "http://host/up/", "Basic dTpw", "token", "Basic dTpw", "token"},
      {"HTTP in capitals", "HTTP://host/up/", "Basic dTpw", "", "Basic dTpw", std::nullopt},
      {"http, no credentials", "http://host/up/", "", "token", std::nullopt, "token"},
      // A drive or https output gets no credentials, and an old value goes.
      {"drive", "c:\\work", "Basic dTpw", "token", std::nullopt, "token"},
      {"https", "https://host/up/", "Basic dTpw", "", std::nullopt, std::nullopt},
      // An empty password must not leave an old one protecting later documents.
      {"nothing set", "http://host/up/", "", "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both keys start with old values in each round, so a step that was skipped shows up as an old
    // value left in place.
    Write("nbmaker.ini", kSection, "Authorization", "Basic old");
    Write("nbmaker.ini", kSection, "DocumentPassword", "old");
    settings_.Locations[config::SLOT_WORK] = c.work_location;
    settings_.Authorization = c.authorization;
    settings_.DocumentPassword = c.password;
    EXPECT_TRUE(engine::WriteJobSecurity(settings_));
    EXPECT_EQ(Value("nbmaker.ini", kSection, "Authorization"), c.authorization_after);
    EXPECT_EQ(Value("nbmaker.ini", kSection, "DocumentPassword"), c.password_after);
  }
  // The file still exists from the last case, now read-only, and there is a new password to store.
  // WriteJobSecurity has to report that it could not write it.
  world().SetHostWritable("drive_c/windows/nbmaker.ini", false);
  settings_.DocumentPassword = "new";
  EXPECT_FALSE(engine::WriteJobSecurity(settings_));
  world().SetHostWritable("drive_c/windows/nbmaker.ini", true);
}

TEST_F(MakerOptionsTest, OneFileRunSendsCredentialsOnlyToAnHttpOutputLocation) {
  settings_.OneFileRun = config::kTrue;
  // The Work location is http but is not where the Maker writes in a one-file run. The Output
  // location from SetUp is c:\out, so the first call has to leave the credentials out.
  settings_.Locations[config::SLOT_WORK] = "http://host/work/";
  settings_.Authorization = "Basic dTpw";
  EXPECT_TRUE(engine::WriteJobSecurity(settings_));
  EXPECT_EQ(Value("nbmaker.ini", kSection, "Authorization"), std::nullopt);
  settings_.Locations[config::SLOT_OUTPUT] = "http://host/out/";
  EXPECT_TRUE(engine::WriteJobSecurity(settings_));
  EXPECT_EQ(Value("nbmaker.ini", kSection, "Authorization"), "Basic dTpw");
}

TEST_F(MakerOptionsTest, MakerSettingsFileIsPrivateWhileItHoldsSecrets) {
  settings_.Locations[config::SLOT_WORK] = "http://host/up/";
  struct Case {
    const char* name;
    bool file_exists;
    const char* authorization;
    const char* password;
  };
  const Case cases[] = {
      {"new file, credentials", false, "Basic dTpw", ""},
      {"existing file, password", true, "", "token"},
      {"existing file, both", true, "Basic dTpw", "token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The round before left the file with mode 0600. Without removing it, the case of a new file
    // would pass on that old mode.
    if (Exists("drive_c/windows/nbmaker.ini"))
      Remove("drive_c/windows/nbmaker.ini");
    if (c.file_exists) {
      Write("nbmaker.ini", "Settings", "AutoMake", "0");
      // Sets a mode that others can read, whatever the umask gave the file, so that 0600
      // afterwards can just come from WriteJobSecurity.
      ASSERT_EQ(::chmod(Host("drive_c/windows/nbmaker.ini").c_str(), 0644), 0);
    }
    settings_.Authorization = c.authorization;
    settings_.DocumentPassword = c.password;
    ASSERT_TRUE(engine::WriteJobSecurity(settings_));
    struct stat st {};
    ASSERT_EQ(::stat(Host("drive_c/windows/nbmaker.ini").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

TEST_F(MakerOptionsTest, PostScriptModeFollowsTheGroup) {
  // PostScript is wanted when the type or the settings ask for it, and both 1 and -1 count as yes.
  // If that equals mode_before nothing is written. If it differs, the key is written and the link
  // is closed and opened again. A group that wants PostScript without a converter is logged as
  // failed and marked to be skipped, with the mode left as it was.
  struct Case {
    const char* name;
    int16_t type_postscript;
    int16_t settings_postscript;
    bool mode_before;
    int16_t converter;
    PostScriptOutcome outcome;
    std::optional<std::string> key_after;
    std::vector<std::string> calls;
    int16_t skip_after;
    bool mode_after;
  };
  const std::string no_converter =
      "log none|c:\\in\\a.ps|System not configured for PostScript printing|failed";
  const Case cases[] = {
      {"off stays off", 0, 0, false, 0, PostScriptOutcome::kUnchanged, std::nullopt, {}, 0, false},
      {"on stays on", 1, 0, true, -1, PostScriptOutcome::kUnchanged, std::nullopt, {}, 0, true},
      {"type wants it",
       1,
       0,
       false,
       -1,
       PostScriptOutcome::kSwitched,
       "1",
       {"close", "connect"},
       0,
       true},
      {"settings want it",
       0,
       -1,
       false,
       -1,
       PostScriptOutcome::kSwitched,
       "1",
       {"close", "connect"},
       0,
       true},
      {"back off",
       0,
       0,
       true,
       -1,
       PostScriptOutcome::kSwitched,
       "0",
       {"close", "connect"},
       0,
       false},
      {"no converter",
       1,
       0,
       false,
       0,
       PostScriptOutcome::kGroupSkipped,
       std::nullopt,
       {no_converter},
       -1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts without the key, so finding none afterwards proves that nothing was written.
    Write("nbmaker.ini", kSection, "PostScript", nullptr);
    MakerOptionControl control;
    // The comparison uses this mode and not the file: "on stays on" is unchanged although the key
    // has just been deleted.
    control.SetMakerPostScriptMode(c.mode_before);
    config::DocTypeRecord type;
    type.PostScript = c.type_postscript;
    settings_.PostScript = c.settings_postscript;
    settings_.PSConverterPresent = c.converter;
    FakeServices services;
    EXPECT_EQ(control.SetPostScriptMode(settings_, type, "c:\\in\\a.ps", services), c.outcome);
    EXPECT_EQ(Value("nbmaker.ini", kSection, "PostScript"), c.key_after);
    // The order counts as well: "close" has to come before "connect".
    EXPECT_EQ(services.calls, c.calls);
    EXPECT_EQ(type.Skip, c.skip_after);
    EXPECT_EQ(control.MakerPostScriptMode(), c.mode_after);
  }
}

TEST_F(MakerOptionsTest, TwoPostScriptGroupsSwitchOnceAndSecurityIsCopiedEachTime) {
  settings_.PSConverterPresent = config::kTrue;
  MakerOptionControl control;
  FakeServices services;
  config::DocTypeRecord first;
  first.PostScript = 1;
  // The first group finds the mode off and switches it on, which costs one close and one connect.
  EXPECT_EQ(control.SetPostScriptMode(settings_, first, "a.ps", services),
            PostScriptOutcome::kSwitched);
  EXPECT_EQ(Value("nbmaker.ini", kSection, "Security"), "0x0000");  // the default

  // Changed between the groups, so that the second copy of the value can be told from the first.
  Write("nbostrel.ini", "Settings", "Security", "0x0014");
  config::DocTypeRecord second;
  second.PostScript = 1;
  EXPECT_EQ(control.SetPostScriptMode(settings_, second, "b.ps", services),
            PostScriptOutcome::kUnchanged);
  // Still the two calls of the first group: the mode was already right, so the link stayed open.
  // The security below was copied all the same, since it does not depend on a switch.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"close", "connect"}));
  EXPECT_EQ(Value("nbmaker.ini", kSection, "Security"), "0x0014");
}

TEST_F(MakerOptionsTest, GroupIsSkippedWhenTheMakerCannotTakeItsSecurity) {
  // The Maker's value differs from the one in the settings, so the group needs a write that the
  // read-only file refuses.
  Write("nbmaker.ini", kSection, "Security", "0x0000");
  Write("nbostrel.ini", "Settings", "Security", "0x0014");
  world().SetHostWritable("drive_c/windows/nbmaker.ini", false);
  MakerOptionControl control;
  FakeServices services;
  // The type asks for no PostScript, so no switch is involved and the security alone causes the
  // skip.
  config::DocTypeRecord type;
  EXPECT_EQ(control.SetPostScriptMode(settings_, type, "a.doc", services),
            PostScriptOutcome::kGroupSkipped);
  EXPECT_EQ(type.Skip, config::kTrue);
  // The log entry is the single call, so the link was neither closed nor opened. The check below
  // fixes the application and the job and leaves the warning's wording free.
  ASSERT_EQ(services.calls.size(), 1u);
  EXPECT_EQ(services.calls[0].rfind("log none|a.doc|", 0), 0u);
  world().SetHostWritable("drive_c/windows/nbmaker.ini", true);
}

TEST_F(MakerOptionsTest, OptionDialogLeavesThePostScriptValueAsItFoundIt) {
  SetEnv("NB_LIBRARY_PATH", NB_LIB_DIR);
  // The section follows the devices entry: "nbmaker,DISK:" gives the port word DISK, while
  // "nbmaker" has no port and leaves the name ending in its comma. A value that was there is
  // unchanged after the dialog; a missing one becomes "0".
  struct Case {
    const char* devices_entry;
    const char* section;
    const char* before;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"nbmaker,DISK:", kSection, "1", "1"},
      {"nbmaker,DISK:", kSection, "0", "0"},
      {"nbmaker,DISK:", kSection, nullptr, "0"},
      {"nbmaker", "Nimbrel Maker,", "1", "1"},  // no port: the section has no port word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.devices_entry) + " " + (c.before ? c.before : "missing"));
    // The recorder gathers boxes over the whole loop; without this, the count of one below would
    // hold just in the first round.
    boxes_.boxes.clear();
    Write("win.ini", "devices", kDevice, c.devices_entry);
    Write("nbmaker.ini", c.section, "PostScript", c.before);
    MakerOptionControl control;
    // No Maker server runs in this world: the dialog cannot be shown.
    EXPECT_EQ(control.ShowMakerOptions(), OptionsDialogOutcome::kUnreachable);
    EXPECT_EQ(Value("nbmaker.ini", c.section, "PostScript"), c.after);
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].text, "Can't connect to the Nimbrel Maker.");
    EXPECT_EQ(boxes_.boxes[0].style, forms::kMbOkOnly | forms::kMbExclamation);
  }
  // Libraries loaded from NB_LIB_DIR would otherwise stay in the process and serve a later test
  // that points somewhere else.
  maker::UnloadMakerLibraries();
}

TEST_F(MakerOptionsTest, OptionDialogWithoutTheClientLibraryIsUnreachable) {
  // Unloads first, so that the client library has to be looked for again, this time in an empty
  // directory. A copy still loaded would hide the failure tested here.
  maker::UnloadMakerLibraries();
  MakeDir("no_libraries");
  SetEnv("NB_LIBRARY_PATH", Host("no_libraries").c_str());
  Write("nbmaker.ini", kSection, "PostScript", "1");
  MakerOptionControl control;
  EXPECT_EQ(control.ShowMakerOptions(), OptionsDialogOutcome::kUnreachable);
  // Even when the client library cannot be loaded, the PostScript value stays as it was, and the
  // user gets one box.
  EXPECT_EQ(Value("nbmaker.ini", kSection, "PostScript"), "1");
  ASSERT_EQ(boxes_.boxes.size(), 1u);
}

}  // namespace
}  // namespace nb::testing
