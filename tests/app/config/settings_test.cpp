// Loading, saving and collecting the run settings, against settings files in a scratch world.
#include "app/config/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "app/config/profile_helpers.h"
#include "platform/forms/message_box.h"
#include "tests/support/scratch_world.h"

namespace nb::config {
namespace {

constexpr const char* kIniPath = "drive_c/windows/nbostrel.ini";

class SettingsTest : public ::testing::Test {
 protected:
  // Creates c:\conv\out, the existing output folder that the save test switches to.
  void SetUp() override { world_.MakeDir("drive_c/Conv/out"); }
  void WriteSettings(const std::string& body) { world_.WriteFile(kIniPath, "[Settings]\n" + body); }
  std::string Value(const char* key) {
    return GetProfileText("nbostrel.ini", "Settings", key, "<none>");
  }
  // Each call fills a fresh record, so nothing carries over from an earlier load. The default mode
  // may change the file: it removes Original=1.
  SettingsRecord Load(LoadMode mode = LoadMode::kProgram) {
    SettingsRecord settings;
    LoadSettings(settings, mode);
    return settings;
  }

  testing::ScratchWorld world_{{.current_folder = "drive_c/Conv"}};
  forms::RecordingMessageBoxes boxes_;
  forms::ScopedMessageBoxes scoped_{&boxes_};
};

// Input and output fall back to the current directory in lower case, and the pass and fail
// locations are built from the output location. The work location has no default and stays empty.
TEST_F(SettingsTest, NoSettingsFileGivesTheDefaults) {
  const SettingsRecord s = Load();
  EXPECT_EQ(s.Locations[SLOT_INPUT], "c:\\conv");
  EXPECT_EQ(s.Locations[SLOT_OUTPUT], "c:\\conv");
  EXPECT_EQ(s.Locations[SLOT_WORK], "");
  EXPECT_EQ(s.Locations[SLOT_PASS], "c:\\conv\\pass");
  EXPECT_EQ(s.Locations[SLOT_FAIL], "c:\\conv\\fail");
  EXPECT_EQ(s.Locations[SLOT_MAKER], "c:\\conv");
  const std::array<int16_t, kSlotCount> types = {0, 0, 0, kLocTypeDefault, kLocTypeDefault, 0};
  EXPECT_EQ(s.LocTypes, types);
  EXPECT_EQ(s.BatchFiles, kTrue);
  EXPECT_EQ(s.PostScript, kFalse);
  EXPECT_EQ(s.AutoMode, kTrue);
  EXPECT_EQ(s.ExtractText, kFalse);
  EXPECT_EQ(s.Period, 15);
  EXPECT_EQ(s.HttpSupported, kFalse);  // no driver file
  EXPECT_EQ(s.PSConverterPresent, kFalse);
  EXPECT_EQ(s.PSFilesSupported, kFalse);
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_FALSE(world_.Exists(kIniPath));  // loading writes nothing
}

// The root "c:\" already ends in a backslash, so the pass folder must be "c:\pass" and not
// "c:\\pass" with two of them.
TEST_F(SettingsTest, DriveRootAsOutputGivesNoDoubledSeparator) {
  world_.ChangeDirectory("drive_c");
  const SettingsRecord s = Load();
  EXPECT_EQ(s.Locations[SLOT_OUTPUT], "c:\\");
  EXPECT_EQ(s.Locations[SLOT_PASS], "c:\\pass");
  EXPECT_EQ(s.Locations[SLOT_FAIL], "c:\\fail");
}

TEST_F(SettingsTest, UnmappedCurrentDirectoryGivesEmptyLocations) {
  // Maps drive c alone, so the folder "elsewhere" lies on no drive and the current directory has
  // no drive path.
  world_.WriteFile("drives.ini", "[Drives]\nc=drive_c\n");
  world_.ChangeDirectory("elsewhere");
  const SettingsRecord s = Load();
  EXPECT_EQ(s.Locations[SLOT_INPUT], "");
  EXPECT_EQ(s.Locations[SLOT_OUTPUT], "");
  // An empty output location adds nothing, which leaves just the separator and the folder name.
  EXPECT_EQ(s.Locations[SLOT_PASS], "\\pass");
}

// Loading fills in the stored settings and must leave the values of the current run alone. The
// test calls LoadSettings itself because Load() would start from a fresh record.
TEST_F(SettingsTest, RunFieldsKeepTheirValues) {
  SettingsRecord s;
  s.OneFileRun = kTrue;
  s.Authorization = "Basic eDp5";
  s.DocumentPassword = "pw";
  s.PassedCount = 3;
  s.FailedCount = 4;
  LoadSettings(s);
  EXPECT_EQ(s.OneFileRun, kTrue);
  EXPECT_EQ(s.Authorization, "Basic eDp5");
  EXPECT_EQ(s.DocumentPassword, "pw");
  EXPECT_EQ(s.PassedCount, 3);
  EXPECT_EQ(s.FailedCount, 4);
}

// DefaultDirs packs five types as octal digits, with slot 0 in the lowest: 18005 is octal 43125
// and gives 5, 2, 1, 3, 4. The default 4608 is octal 11000, type 1 for slots 3 and 4. A digit of 6
// or 7 falls back to the slot's own default, 0 for the first three slots and 1 for the last two. A
// value that is negative, no number or too large is replaced as a whole by 4608.
TEST_F(SettingsTest, PackedLocationTypes) {
  const struct {
    const char* value;
    std::array<int16_t, 5> types;
  } cases[] = {
      {"4608", {0, 0, 0, 1, 1}},   {"1", {0, 0, 0, 1, 1}},  // read as 4608
      {"5", {5, 0, 0, 0, 0}},      {"0", {0, 0, 0, 0, 0}},
      {"18005", {5, 2, 1, 3, 4}},                               // octal 43125
      {"-1", {0, 0, 0, 1, 1}},                                  // negative: the default
      {"abc", {0, 0, 0, 1, 1}},    {"40000", {0, 0, 0, 1, 1}},  // beyond 16 bits: the default
      {"62", {0, 0, 0, 0, 0}},     // octal 76: digits 6 and 7 are no type
      {"28160", {0, 0, 0, 1, 1}},  // octal 67000: slots 3 and 4 take their default type
      {"&H1200", {0, 0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    WriteSettings(std::string("DefaultDirs=") + c.value + "\n");
    const SettingsRecord s = Load();
    for (int slot = 0; slot < 5; ++slot) {
      EXPECT_EQ(s.LocTypes[static_cast<std::size_t>(slot)], c.types[static_cast<std::size_t>(slot)])
          << c.value << " slot " << slot;
    }
    // The Maker slot has no digit in the packed value, so its type stays 0 whatever the file says.
    EXPECT_EQ(s.LocTypes[SLOT_MAKER], 0) << c.value;
  }
}

// Octal 5 has zeros for slots 3 and 4, and these must survive as type 0 instead of turning into
// the default 1. The value 1 is taken as 4608 on loading and is written back in that form.
TEST_F(SettingsTest, PackedTypesRoundTrip) {
  WriteSettings("DefaultDirs=5\n");
  SaveSettings(Load());
  EXPECT_EQ(Value("DefaultDirs"), "5");
  WriteSettings("DefaultDirs=1\n");
  SaveSettings(Load());
  EXPECT_EQ(Value("DefaultDirs"), "4608");
}

// Original=1 overrides the pass slot's digit, which is worth 512, with type 2. So 4608 becomes
// 4608 - 512 + 1024 = 5120, and 5 becomes 5 + 1024 = 1029.
TEST_F(SettingsTest, OriginalOneMeansDeleteAndIsRemoved) {
  const struct {
    const char* default_dirs;
    const char* saved_default_dirs;
  } cases[] = {{"4608", "5120"}, {"5", "1029"}, {"0", "1024"}};  // octal 12000, 2005, 2000
  for (const auto& c : cases) {
    WriteSettings(std::string("DefaultDirs=") + c.default_dirs + "\nOriginal=1\nMode=0\n");
    const SettingsRecord s = Load();
    EXPECT_EQ(s.LocTypes[SLOT_PASS], kLocTypeDelete) << c.default_dirs;
    // Checked before the save: it is the load that removes the key, once its meaning has moved
    // into the record. The Mode key beside it must stay.
    EXPECT_EQ(Value("Original"), "<none>") << c.default_dirs;
    EXPECT_EQ(Value("Mode"), "0");
    SaveSettings(s);
    EXPECT_EQ(Value("DefaultDirs"), c.saved_default_dirs) << c.default_dirs;
    EXPECT_EQ(Value("PassDir"), "c:\\conv\\pass");  // Delete is no Default: the key is kept
  }
}

// Just the value 1 has a meaning. Anything else leaves the default type in place and the key in
// the file.
TEST_F(SettingsTest, OriginalOtherValuesAreIgnoredAndKept) {
  for (const char* value : {"0", "2", "-1", "abc"}) {
    WriteSettings(std::string("Original=") + value + "\n");
    EXPECT_EQ(Load().LocTypes[SLOT_PASS], kLocTypeDefault) << value;
    EXPECT_EQ(Value("Original"), value);
  }
}

// A read-only load applies Original=1 to its record in the same way, but must not delete the key.
// The whole file text is compared, so any other write would show as well.
TEST_F(SettingsTest, ReadOnlyLoadLeavesOriginalInTheFile) {
  WriteSettings("Original=1\n");
  const std::string before = world_.ReadFile(kIniPath).value_or("");
  EXPECT_EQ(Load(LoadMode::kReadOnly).LocTypes[SLOT_PASS], kLocTypeDelete);
  EXPECT_EQ(world_.ReadFile(kIniPath).value_or(""), before);
}

TEST_F(SettingsTest, LocationsAreLowerCasedAndFallBack) {
  world_.MakeDir("drive_c/Data/In");
  WriteSettings(
      "InputDir=C:\\Data\\In\nOutputDir=HTTP://Host/Out/\nWorkDir=C:\\Work\n"
      "PassDir=\nFailDir=C:\\Failed\n");
  const SettingsRecord s = Load();
  EXPECT_EQ(s.Locations[SLOT_INPUT], "c:\\data\\in");
  EXPECT_EQ(s.Locations[SLOT_OUTPUT], "http://host/out/");
  EXPECT_EQ(s.Locations[SLOT_WORK], "c:\\work");                // not checked
  // The default is the output location plus a backslash and the name. The backslash is added
  // because this location ends in a slash, so an http output gives this mixed form.
  EXPECT_EQ(s.Locations[SLOT_PASS], "http://host/out/\\pass");  // empty value: the default
  EXPECT_EQ(s.Locations[SLOT_FAIL], "c:\\failed");
  // Without a Maker file the Maker location takes over the output location.
  EXPECT_EQ(s.Locations[SLOT_MAKER], "http://host/out/");
}

TEST_F(SettingsTest, MissingInputOrOutputDirectoryIsKeptQuietly) {
  // Not there yet (a network drive connects later): kept, so that saving at shutdown writes
  // the stored locations back rather than the current directory.
  WriteSettings("InputDir=C:\\Missing\\In\nOutputDir=Q:\\CONV\\OUT\n");
  SettingsRecord s = Load();
  EXPECT_EQ(s.Locations[SLOT_INPUT], "c:\\missing\\in");
  EXPECT_EQ(s.Locations[SLOT_OUTPUT], "q:\\conv\\out");
  EXPECT_EQ(s.Locations[SLOT_PASS], "q:\\conv\\out\\pass");
  EXPECT_TRUE(boxes_.boxes.empty());
  // Saving and loading again is the point of the test: had the load replaced the missing folders,
  // the save would now lose the stored ones.
  SaveSettings(s);
  s = Load();
  EXPECT_EQ(s.Locations[SLOT_INPUT], "c:\\missing\\in");
  EXPECT_EQ(s.Locations[SLOT_OUTPUT], "q:\\conv\\out");
  // Missing keys still give the current directory.
  WriteSettings("");
  s = Load();
  EXPECT_EQ(s.Locations[SLOT_INPUT], "c:\\conv");
  EXPECT_EQ(s.Locations[SLOT_OUTPUT], "c:\\conv");
}

// ViewerDir is read from nbmaker.ini, not from the program's own settings file, and is lower-cased
// like the other locations.
TEST_F(SettingsTest, ViewerDirComesFromTheMakerFile) {
  world_.WriteFile("drive_c/windows/nbmaker.ini", "[Settings]\nViewerDir=C:\\Maker\n");
  EXPECT_EQ(Load().Locations[SLOT_MAKER], "c:\\maker");
}

// Any nonzero number turns a flag on, so 5 and -1 both give true. Mode works the other way round:
// 0 means automatic, and 1 or 2 do not. Numbers are rounded before the test, so Mode=0.4 is 0 and
// still automatic, while PostScript=0.6 is 1 and on.
TEST_F(SettingsTest, FlagsAndMode) {
  const struct {
    const char* body;
    int16_t batch, postscript, automatic, extract;
  } cases[] = {
      {"", kTrue, kFalse, kTrue, kFalse},
      {"BatchFiles=0\nPostScript=5\nMode=1\nExtractText=-1\n", kFalse, kTrue, kFalse, kTrue},
      {"Mode=2\n", kTrue, kFalse, kFalse, kFalse},
      {"Mode=abc\nBatchFiles=abc\n", kTrue, kFalse, kTrue, kFalse},  // not numbers: defaults
      {"Mode=0.4\nPostScript=0.6\n", kTrue, kTrue, kTrue, kFalse},   // rounded first
  };
  for (const auto& c : cases) {
    WriteSettings(c.body);
    const SettingsRecord s = Load();
    EXPECT_EQ(s.BatchFiles, c.batch) << c.body;
    EXPECT_EQ(s.PostScript, c.postscript) << c.body;
    EXPECT_EQ(s.AutoMode, c.automatic) << c.body;
    EXPECT_EQ(s.ExtractText, c.extract) << c.body;
  }
}

// The optional features are off without their keys; counts and waits are held to their bounds.
TEST_F(SettingsTest, OptionalFeaturesAreOffByDefaultAndBounded) {
  // Retries are held between 0 and 10. The wait is cut to 2000 at the top, but a negative one
  // gives the default 500 and not 0. StatusFile keeps its upper-case letters, unlike the
  // locations.
  const struct {
    const char* body;
    const char* status_file;
    int16_t history, confirm, retries;
    int32_t wait;
  } cases[] = {
      {"", "", kFalse, kFalse, 0, 500},
      {"StatusFile=C:\\Run\\Status.txt\nJobHistory=1\nUploadConfirm=1\nUploadRetries=3\n"
       "UploadRetryWait=250\n",
       "C:\\Run\\Status.txt", kTrue, kTrue, 3, 250},
      {"UploadRetries=99\nUploadRetryWait=60000\n", "", kFalse, kFalse, 10, 2000},
      {"UploadRetries=-2\nUploadRetryWait=-1\nJobHistory=0\n", "", kFalse, kFalse, 0, 500},
      {"UploadRetries=abc\nUploadRetryWait=abc\n", "", kFalse, kFalse, 0, 500},
  };
  for (const auto& c : cases) {
    WriteSettings(c.body);
    const SettingsRecord s = Load();
    EXPECT_EQ(s.StatusFile, c.status_file) << c.body;
    EXPECT_EQ(s.JobHistory, c.history) << c.body;
    EXPECT_EQ(s.UploadConfirm, c.confirm) << c.body;
    EXPECT_EQ(s.UploadRetries, c.retries) << c.body;
    EXPECT_EQ(s.UploadRetryWait, c.wait) << c.body;
  }
}

// The limit 2147483 is the largest whole number whose thousandfold still fits a signed 32-bit
// integer. Larger values are cut to it as long as they can be read as 32-bit numbers; 99999999999
// cannot, so it gives the default 15. A negative period gives the default too, while 0 is kept.
TEST_F(SettingsTest, PeriodStaysWithinTheTimerRange) {
  const struct {
    const char* value;
    int32_t expected;
  } cases[] = {
      {"60", 60},
      {"0", 0},
      {"", 15},
      {"abc", 15},
      {"-5", 15},
      {"2147483", 2147483},
      {"2147484", 2147483},
      {"2147483647", 2147483},
      {"99999999999", 15},
      {"2.5", 2},
  };
  for (const auto& c : cases) {
    WriteSettings(std::string("Period=") + c.value + "\n");
    EXPECT_EQ(Load().Period, c.expected) << c.value;
  }
}

// The document deadline and the settle time: off unless set, never negative, and left as they
// are by a save (nobody but the operator writes them).
TEST_F(SettingsTest, DeadlineAndSettleTimeAreOffUnlessSet) {
  // Negative values and text become 0, which is off, and the upper limit is the same 2147483 as
  // for the period.
  const struct {
    const char* body;
    int32_t timeout;
    int32_t settle;
  } cases[] = {
      {"", 0, 0},
      {"DocumentTimeout=120\nSettleSeconds=5\n", 120, 5},
      {"DocumentTimeout=-3\nSettleSeconds=-1\n", 0, 0},
      {"DocumentTimeout=abc\nSettleSeconds=\n", 0, 0},
      {"DocumentTimeout=2147484\nSettleSeconds=99999999\n", 2147483, 2147483},
  };
  for (const auto& c : cases) {
    WriteSettings(c.body);
    const SettingsRecord s = Load();
    EXPECT_EQ(s.DocumentTimeout, c.timeout) << c.body;
    EXPECT_EQ(s.SettleSeconds, c.settle) << c.body;
  }
  WriteSettings("DocumentTimeout=30\nSettleSeconds=4\n");
  SaveSettings(Load());
  EXPECT_EQ(Value("DocumentTimeout"), "30");
  EXPECT_EQ(Value("SettleSeconds"), "4");
}

TEST_F(SettingsTest, SaveWritesThePersistentKeys) {
  // The seeded keys are there to be found again after the save. Original is 0 because a load would
  // remove the value 1.
  WriteSettings(
      "BatchFiles=0\nExtractText=1\nSecurity=0x0004\nAuthorization=http://h/\nOriginal=0\n");
  SettingsRecord s = Load();
  s.Locations[SLOT_INPUT] = "c:\\in";
  s.Locations[SLOT_OUTPUT] = "http://h/out/";
  s.Locations[SLOT_WORK] = "c:\\work";
  s.Locations[SLOT_PASS] = "c:\\pass";
  s.Locations[SLOT_FAIL] = "c:\\fail";
  // Neither the pass nor the fail slot has the default type, so both directories are written. The
  // digits from slot 0 up are 5, 0, 0, 2, 3, which makes 5 + 2 * 512 + 3 * 4096 = 13317.
  s.LocTypes = {5, 0, 0, kLocTypeDelete, kLocTypeFlat, 0};
  s.PostScript = kTrue;
  s.AutoMode = kFalse;
  s.Period = 3600;
  SaveSettings(s);
  EXPECT_EQ(Value("InputDir"), "c:\\in");
  EXPECT_EQ(Value("OutputDir"), "http://h/out/");
  EXPECT_EQ(Value("WorkDir"), "c:\\work");
  EXPECT_EQ(Value("PassDir"), "c:\\pass");
  EXPECT_EQ(Value("FailDir"), "c:\\fail");
  EXPECT_EQ(Value("DefaultDirs"), "13317");  // octal 32005
  EXPECT_EQ(Value("PostScript"), "1");
  EXPECT_EQ(Value("Mode"), "1");
  EXPECT_EQ(Value("Period"), "3600");
  // Keys the save does not own are left as they were.
  EXPECT_EQ(Value("BatchFiles"), "0");
  EXPECT_EQ(Value("ExtractText"), "1");
  EXPECT_EQ(Value("Security"), "0x0004");
  EXPECT_EQ(Value("Authorization"), "http://h/");
  EXPECT_EQ(Value("Original"), "0");
  // The Maker location belongs to nbmaker.ini, so the save must not add it to this file.
  EXPECT_EQ(Value("ViewerDir"), "<none>");
}

// A location whose type is the default is not stored but built anew from the output location on
// each load. If the old PassDir stayed in the file, it would win over the new output folder.
TEST_F(SettingsTest, SaveDeletesEmptyWorkAndDefaultOriginals) {
  WriteSettings("WorkDir=c:\\work\nPassDir=c:\\p\nFailDir=c:\\f\n");
  SettingsRecord s = Load();
  s.Locations[SLOT_WORK] = "";
  // Differs from the loaded output location, so the reload at the end shows that the pass and fail
  // folders follow the new one.
  s.Locations[SLOT_OUTPUT] = "c:\\conv\\out";
  s.LocTypes[SLOT_PASS] = kLocTypeDefault;
  s.LocTypes[SLOT_FAIL] = kLocTypeDefault;
  s.AutoMode = kTrue;
  s.PostScript = kFalse;
  SaveSettings(s);
  EXPECT_EQ(Value("WorkDir"), "<none>");
  EXPECT_EQ(Value("PassDir"), "<none>");
  EXPECT_EQ(Value("FailDir"), "<none>");
  EXPECT_EQ(Value("Mode"), "0");
  EXPECT_EQ(Value("PostScript"), "0");
  const SettingsRecord again = Load();
  EXPECT_EQ(again.Locations[SLOT_PASS], "c:\\conv\\out\\pass");
  EXPECT_EQ(again.Locations[SLOT_FAIL], "c:\\conv\\out\\fail");
}

// The record keeps just whether the mode is automatic, so the difference between 1 and 2 is lost
// on loading and a save writes 1.
TEST_F(SettingsTest, ModeTwoIsWrittenBackAsOne) {
  WriteSettings("Mode=2\n");
  SaveSettings(Load());
  EXPECT_EQ(Value("Mode"), "1");
}

// Stands in for the main window with fixed answers. The start and frequency values are raw text,
// as CollectRunSettings does the parsing, so the test can feed it text that is no number.
class FakeMainWindow : public RunSettingsSource {
 public:
  FakeMainWindow(std::string start, bool automatic, std::string frequency)
      : start_(std::move(start)), automatic_(automatic), frequency_(std::move(frequency)) {}
  std::string StartButtonTag() const override { return start_; }
  bool AutomaticModeSelected() const override { return automatic_; }
  std::string FrequencyTag() const override { return frequency_; }

 private:
  std::string start_;
  bool automatic_;
  std::string frequency_;
};

// A start tag of "-1" means a one-file run; empty, non-numeric and too large tags count as no. The
// frequency follows the rules of the stored period: empty or negative gives 15, and 9999999 is cut
// to 2147483.
TEST(CollectRunSettingsTest, CopiesTheWindowsRunValues) {
  const struct {
    const char* start;
    bool automatic;
    const char* frequency;
    int16_t one_file;
    int16_t auto_mode;
    int32_t period;
  } cases[] = {
      {"0", true, "15", kFalse, kTrue, 15},      {"-1", false, "3600", kTrue, kFalse, 3600},
      {"", true, "86400", kFalse, kTrue, 86400}, {"abc", true, "", kFalse, kTrue, 15},
      {"99999", true, "-4", kFalse, kTrue, 15},  {"-1", true, "9999999", kTrue, kTrue, 2147483},
  };
  for (const auto& c : cases) {
    SettingsRecord s;
    // Counts other than zero, so the checks below prove that collecting resets them for the new
    // run. The input location is set to show that stored settings are left alone.
    s.PassedCount = 7;
    s.FailedCount = 8;
    s.Locations[SLOT_INPUT] = "c:\\in";
    CollectRunSettings(s, FakeMainWindow(c.start, c.automatic, c.frequency));
    EXPECT_EQ(s.OneFileRun, c.one_file) << c.start;
    EXPECT_EQ(s.AutoMode, c.auto_mode) << c.start;
    EXPECT_EQ(s.Period, c.period) << c.frequency;
    EXPECT_EQ(s.PassedCount, 0);
    EXPECT_EQ(s.FailedCount, 0);
    EXPECT_EQ(s.Locations[SLOT_INPUT], "c:\\in");
  }
}

}  // namespace
}  // namespace nb::config
