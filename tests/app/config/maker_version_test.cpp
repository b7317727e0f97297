// The Maker's capabilities: the version rule, the version text of a real PE version resource,
// the PostScript converter test, and the flags LoadSettings derives from the driver file.
#include "app/config/maker_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/config/settings.h"
#include "platform/forms/message_box.h"
#include "tests/app/config/support/version_fixture.h"
#include "tests/support/scratch_world.h"

namespace nb::config {
namespace {

using testing::VersionFilePlan;
using testing::WriteVersionFile;

// Major must be at least 2. From minor 1 up everything is supported, while minor 0 leaves the
// decision to the build: 48 gives http, 51 adds PS files. The text after the second dot counts as
// one number rounded half to even, so "50.9" becomes 51 (all), "50.5" becomes 50 (http) and "47.9"
// becomes 48 (http). A major that is no number or is too large gives none, even with minor 1.
TEST(CapabilityOfVersionTest, MajorMinorAndBuildRule) {
  constexpr MakerCapability kNone = MakerCapability::kNone;
  constexpr MakerCapability kHttp = MakerCapability::kHttp;
  constexpr MakerCapability kAll = MakerCapability::kHttpAndPSFiles;
  const struct {
    const char* version;
    MakerCapability expected;
  } cases[] = {
      {"1.5.99", kNone},     {"2.0.47", kNone},   {"2.0.48", kHttp},
      {"2.0.49", kHttp},     {"2.0.50", kHttp},   {"2.0.51", kAll},
      {"2.1.0", kAll},       {"3.1.0", kAll},     {"3.0.10", kNone},
      {"2.0.48.7", kHttp},   {"2.0.50.9", kAll},  {"2.0.50.5", kHttp},
      {"2.1", kAll},         {"2.0", kNone},      {"2", kNone},
      {"", kNone},           {"abc.1.0", kNone},  {"2.x.60", kNone},
      {"2.0.abc", kNone},    {"1.9.99", kNone},   {"2.0.49.5", kHttp},
      {" 2 . 0 . 51", kAll}, {"2.0.47.9", kHttp}, {"10.0.48", kHttp},
      {"2.0.", kNone},       {"1.5", kNone},      {"99999999999.1.0", kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CapabilityOfVersion(c.version), c.expected) << '"' << c.version << '"';
  }
}

TEST(MakerDriverPathTest, SystemDirectoryAndDriverName) {
  testing::ScratchWorld world;
  EXPECT_EQ(MakerDriverPath(), "c:\\windows\\system32\\nbmaker.drv");
}

// Write puts the version file at drive_c/v.dll on the host, which the tests then read through its
// drive path c:\v.dll.
class VersionFileTest : public ::testing::Test {
 protected:
  std::string Write(const VersionFilePlan& plan) {
    const std::string written = WriteVersionFile(world_.Host("drive_c/v.dll"), plan);
    // The helper returns an error text, empty on success. A failure is recorded here, but the
    // calling test goes on.
    EXPECT_EQ(written, "");
    return written;
  }
  testing::ScratchWorld world_;
  forms::RecordingMessageBoxes boxes_;
  // It holds a pointer to boxes_, so it must be declared after it: members are built in order and
  // destroyed in reverse.
  forms::ScopedMessageBoxes scoped_{&boxes_};
};

TEST_F(VersionFileTest, UsesTheUsEnglishBlockWhenItNamesTheCompany) {
  VersionFilePlan plan;
  plan.file_version = "2.0.51";
  plan.company = "Nimbrel";
  plan.translation = "0407:04B0";  // not used: the 040904E4 block has a CompanyName
  Write(plan);
  EXPECT_EQ(GetFileVersionText("c:\\v.dll"), "2.0.51");
}

// The block name is the translation without its colon, so 0407:04B0 leads to 040704B0. A
// CompanyName in another block, as in the 0C0A04E4 case, does not matter to the first choice; that
// block is still found through its translation.
TEST_F(VersionFileTest, OtherwiseUsesTheFirstTranslation) {
  const struct {
    const char* block;
    const char* translation;
    const char* company;
    const char* expected;
  } cases[] = {
      {"040704B0", "0407:04B0", nullptr, "3.1.0"},
      {"0C0A04E4", "0C0A:04E4", "Nimbrel", "3.1.0"},
      {"040904E4", "0409:04E4", nullptr, "3.1.0"},  // no CompanyName, found through translation
      {"040904E4", "0407:04B0", nullptr, ""},       // the translated block does not exist
  };
  for (const auto& c : cases) {
    VersionFilePlan plan;
    plan.file_version = "3.1.0";
    plan.block = c.block;
    plan.translation = c.translation;
    // A null pointer must not be assigned to a string, so the plan then keeps its own setting,
    // which writes no CompanyName.
    if (c.company != nullptr)
      plan.company = c.company;
    Write(plan);
    EXPECT_EQ(GetFileVersionText("c:\\v.dll"), c.expected) << c.block << " " << c.translation;
  }
}

// Without a CompanyName the lookup depends on the translation. The two passes take it away in
// different ways: first no translation entry at all, then one with an empty table.
TEST_F(VersionFileTest, NoTranslationAndNoCompanyGivesEmpty) {
  for (const bool empty_table : {false, true}) {
    VersionFilePlan plan;
    plan.file_version = "2.0.51";
    plan.no_translation = !empty_table;
    plan.empty_translation = empty_table;
    Write(plan);
    EXPECT_EQ(GetFileVersionText("c:\\v.dll"), "") << empty_table;
  }
}

// A file of another kind, a missing file, a missing folder and an empty name give the same empty
// text, and the recorder shows that no message box came up.
TEST_F(VersionFileTest, FilesWithoutAResourceGiveEmptyQuietly) {
  world_.WriteFile("drive_c/plain.txt", "not an executable");
  EXPECT_EQ(GetFileVersionText("c:\\plain.txt"), "");
  EXPECT_EQ(GetFileVersionText("c:\\missing.dll"), "");
  EXPECT_EQ(GetFileVersionText("c:\\nowhere\\missing.dll"), "");
  EXPECT_EQ(GetFileVersionText(""), "");
  EXPECT_TRUE(boxes_.boxes.empty());
}

class ConverterTest : public ::testing::Test {
 protected:
  // Writes the whole Maker file anew, so each call replaces the directory set before it.
  void SetViewerDir(const std::string& value) {
    world_.WriteFile("drive_c/windows/nbmaker.ini", "[Settings]\nViewerDir=" + value + "\n");
  }
  testing::ScratchWorld world_;
  forms::RecordingMessageBoxes boxes_;
  forms::ScopedMessageBoxes scoped_{&boxes_};
};

TEST_F(ConverterTest, FoundInTheViewerDirectory) {
  world_.WriteFile("drive_c/maker/nbpscvrt.exe", "MZ");
  world_.MakeDir("drive_c/empty");
  // A Maker directory of 233 characters, whose first 127 name an existing folder without the
  // converter: it must be read whole.
  const std::string level(44, 'd');
  // The length is 6 for "maker/", 5 times 44 for the levels and 4 slashes, 230 in all; "c:\"
  // brings it to 233.
  const std::string long_dir =
      "maker/" + level + "/" + level + "/" + level + "/" + level + "/" + level;
  world_.WriteFile("drive_c/" + long_dir + "/nbpscvrt.exe", "MZ");
  std::string long_viewer = "c:\\" + long_dir;
  // The host path uses slashes, while the stored setting needs backslashes.
  std::replace(long_viewer.begin(), long_viewer.end(), '/', '\\');
  ASSERT_EQ(long_viewer.size(), 233u);
  // "c:\" takes 3 of the first 127 characters, which leaves 124 of the host path. This folder
  // exists without a converter, so a cut path would give a quiet false instead of an error.
  world_.MakeDir("drive_c/" + long_dir.substr(0, 124));
  const struct {
    std::string viewer_dir;
    bool expected;
  } cases[] = {
      {"c:\\maker", true},  {"C:\\MAKER", true}, {"c:\\maker\\", true},
      {"c:\\empty", false}, {long_viewer, true},
  };
  // The upper-case directory and the one with a trailing backslash must find the same converter as
  // the plain one.
  for (const auto& c : cases) {
    SetViewerDir(c.viewer_dir);
    EXPECT_EQ(HasPostScriptConverter(), c.expected) << c.viewer_dir;
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

// A missing Maker file and an empty ViewerDir both mean that no directory is known, which is a
// normal state and shows no box.
TEST_F(ConverterTest, NoViewerDirMeansNoConverter) {
  EXPECT_FALSE(HasPostScriptConverter());  // no nbmaker.ini
  SetViewerDir("");
  EXPECT_FALSE(HasPostScriptConverter());
  EXPECT_TRUE(boxes_.boxes.empty());
}

// Here the drive is mapped and just the folder is missing, which is reported to the user. A
// directory on an unmapped drive stays quiet, as the last test of this fixture shows.
TEST_F(ConverterTest, MissingViewerDirectoryShowsCode76) {
  SetViewerDir("c:\\gone");
  EXPECT_FALSE(HasPostScriptConverter());
  // ASSERT, since the next line reads the first box and must not run on an empty list.
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Unexpected error: Path not found\n(code = 76)");
}

// The converter flag needs both the converter file and a driver that supports at least http: with
// 2.0.47 it stays false although the file is there. The http and PS file flags follow the driver
// version alone, so 2.0.51 without a converter still sets both.
TEST_F(ConverterTest, LoadSettingsDerivesTheFlagsFromTheDriver) {
  world_.WriteFile("drive_c/maker/nbpscvrt.exe", "MZ");
  const struct {
    const char* version;
    bool converter;
    int16_t present, http, ps_files;
  } cases[] = {
      {"2.0.48", true, kTrue, kTrue, kFalse},   {"2.0.48", false, kFalse, kTrue, kFalse},
      {"2.0.51", true, kTrue, kTrue, kTrue},    {"2.0.51", false, kFalse, kTrue, kTrue},
      {"2.0.47", true, kFalse, kFalse, kFalse}, {"3.0.10", true, kFalse, kFalse, kFalse},
  };
  for (const auto& c : cases) {
    VersionFilePlan plan;
    plan.file_version = c.version;
    plan.company = "Nimbrel";
    ASSERT_EQ(WriteVersionFile(world_.SystemDirHost() + "/nbmaker.drv", plan), "");
    // c:\windows exists, as it holds nbmaker.ini, but has no converter. A missing folder would
    // bring up the code 76 box and fail the check at the end.
    SetViewerDir(c.converter ? "c:\\maker" : "c:\\windows");
    SettingsRecord s;
    LoadSettings(s);
    EXPECT_EQ(s.PSConverterPresent, c.present) << c.version << " " << c.converter;
    EXPECT_EQ(s.HttpSupported, c.http) << c.version;
    EXPECT_EQ(s.PSFilesSupported, c.ps_files) << c.version;
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

// Settings from another machine name a drive this world does not map: the start must go on
// without a box, keeping the stored locations as for a missing folder.
TEST_F(ConverterTest, SettingsOnAnUnmappedDriveLoadWithoutABox) {
  VersionFilePlan plan;
  plan.file_version = "2.0.51";
  plan.company = "Nimbrel";
  ASSERT_EQ(WriteVersionFile(world_.SystemDirHost() + "/nbmaker.drv", plan), "");
  world_.WriteFile("drive_c/windows/nbostrel.ini",
                   "[Settings]\nInputDir=D:\\Conv\\In\nOutputDir=d:\\conv\\out\n");
  SetViewerDir("d:\\maker");
  SettingsRecord s;
  LoadSettings(s);
  EXPECT_EQ(s.Locations[SLOT_INPUT], "d:\\conv\\in");  // kept: validation reports it
  EXPECT_EQ(s.Locations[SLOT_OUTPUT], "d:\\conv\\out");
  EXPECT_EQ(s.Locations[SLOT_MAKER], "d:\\maker");
  EXPECT_EQ(s.PSConverterPresent, kFalse);
  // The driver is on the mapped drive c, so its version still counts although the converter's
  // directory cannot be reached.
  EXPECT_EQ(s.HttpSupported, kTrue);
  EXPECT_TRUE(boxes_.boxes.empty());
}

}  // namespace
}  // namespace nb::config
