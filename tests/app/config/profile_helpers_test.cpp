// The profile helpers: buffer cuts, empty values as missing, numbers as Val() rounded
// halves-to-even with the default for non-numbers, locations lower-cased and checked.
#include "app/config/profile_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/forms/message_box.h"
#include "tests/support/scratch_world.h"

namespace nb::config {
namespace {

// The helpers are given the bare file name, which resolves to the Windows directory; kIniPath is
// the same file as seen from the host.
constexpr const char* kIni = "nbostrel.ini";
constexpr const char* kIniPath = "drive_c/windows/nbostrel.ini";

class ProfileHelpersTest : public ::testing::Test {
 protected:
  // Replaces the whole file, so no key from an earlier case is left over.
  void WriteSettings(const std::string& body) { world_.WriteFile(kIniPath, "[Settings]\n" + body); }
  std::string Settings() const { return world_.ReadFile(kIniPath).value_or("<none>"); }

  // The current folder makes c:\conv exist. The location test uses it as the fallback that is
  // there, and c:\gone as the one that is not.
  testing::ScratchWorld world_{{.current_folder = "drive_c/conv"}};
  forms::RecordingMessageBoxes boxes_;
  forms::ScopedMessageBoxes scoped_{&boxes_};
};

TEST_F(ProfileHelpersTest, TextMissingOrEmptyGivesDefault) {
  // This check must come before the first WriteSettings, while there is still no file.
  EXPECT_EQ(GetProfileText(kIni, "Settings", "Key", "dflt"), "dflt");  // no file
  WriteSettings("Key=\nOther=v\n");
  EXPECT_EQ(GetProfileText(kIni, "Settings", "Key", "dflt"), "dflt");    // empty value
  EXPECT_EQ(GetProfileText(kIni, "Settings", "Nokey", "dflt"), "dflt");  // missing key
  EXPECT_EQ(GetProfileText(kIni, "Nosection", "Other", "dflt"), "dflt");
  // Section and key names match without regard to case.
  EXPECT_EQ(GetProfileText(kIni, "SETTINGS", "other", "dflt"), "v");
}

TEST_F(ProfileHelpersTest, TextIsCutTo254Characters) {
  const std::string long_value(300, 'a');
  WriteSettings("Key=" + long_value + "\n");
  EXPECT_EQ(GetProfileText(kIni, "Settings", "Key", ""), std::string(254, 'a'));
}

// Reading stops at the first character that does not fit, so "12abc" is 12, while spaces are
// skipped, so " 1 2" is 12 too. "&H10" is hexadecimal. Halves go to the even neighbour: 2.5 gives
// 2 and 3.5 gives 4. Text without any number and values beyond 32 bits give the default 99,
// whereas a plain "0" is a real value and stays 0.
TEST_F(ProfileHelpersTest, NumbersReadAsRoundedVal) {
  const struct {
    const char* value;
    int32_t expected;
  } cases[] = {
      {"42", 42},
      {"-7", -7},
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"12abc", 12},
      {" 1 2", 12},
      {"&H10", 16},
      {"0", 0},
      {"abc", 99},
      {"-", 99},
      {"2147483647", 2147483647},
      {"2147483648", 99},
      {"-2147483648", -2147483647 - 1},
      {"99999999999", 99},
      {"1e3", 1000},
  };
  for (const auto& c : cases) {
    WriteSettings(std::string("N=") + c.value + "\n");
    EXPECT_EQ(GetProfileNumber(kIni, "Settings", "N", 99), c.expected) << c.value;
  }
  WriteSettings("N=\n");
  EXPECT_EQ(GetProfileNumber(kIni, "Settings", "N", 99), 99);
  // The default comes back as it is, negative or not.
  EXPECT_EQ(GetProfileNumber(kIni, "Settings", "Missing", -3), -3);
}

TEST_F(ProfileHelpersTest, NumbersAreCutTo127Characters) {
  // The digit beyond the 127th character is never seen.
  WriteSettings("N=" + std::string(127, '0') + "5\n");
  // The three outcomes can be told apart: 0 from the cut text, 5 if all 128 digits were read, 99
  // if the text were taken for no number.
  EXPECT_EQ(GetProfileNumber(kIni, "Settings", "N", 99), 0);
}

// The value is rounded first and then checked against the range, so "1.5" gives 2. A value outside
// gives the default instead of wrapping: 70000 cut to 16 bits would be 4464.
TEST_F(ProfileHelpersTest, ShortsOutside16BitsGiveDefault) {
  const struct {
    const char* value;
    int16_t expected;
  } cases[] = {
      {"32767", 32767}, {"32768", 7}, {"-32768", -32768}, {"-32769", 7},
      {"4608", 4608},   {"abc", 7},   {"70000", 7},       {"1.5", 2},
  };
  for (const auto& c : cases) {
    WriteSettings(std::string("S=") + c.value + "\n");
    EXPECT_EQ(GetProfileShort(kIni, "Settings", "S", 7), c.expected) << c.value;
  }
}

// A stored value is lower-cased and returned whether or not it exists and whatever the check flag
// says. The flag concerns the fallback alone.
TEST_F(ProfileHelpersTest, StoredLocationsAreLowerCasedAndKeptEvenWhenMissing) {
  world_.MakeDir("drive_c/Data/In");
  const struct {
    const char* value;
    const char* fallback;
    bool check;
    const char* expected;
  } cases[] = {
      {"C:\\Data\\In", "c:\\conv", true, "c:\\data\\in"},
      // A directory or drive that is not there yet (a network drive at boot) stays stored: it
      // must not become the default and then overwrite the stored value at shutdown.
      {"C:\\Data\\Missing", "c:\\conv", true, "c:\\data\\missing"},
      {"Q:\\Share\\In", "c:\\conv", true, "q:\\share\\in"},
      {"C:\\Data\\Missing", "c:\\gone", true, "c:\\data\\missing"},
      {"C:\\Data\\Missing", "c:\\conv", false, "c:\\data\\missing"},
      {"HTTP://Host/Dir/", "c:\\conv", true, "http://host/dir/"},
      {"\\\\Server\\Share", "c:\\conv", true, "\\\\server\\share"},
  };
  for (const auto& c : cases) {
    WriteSettings(std::string("Dir=") + c.value + "\n");
    EXPECT_EQ(ReadLocation(kIni, "Settings", "Dir", c.fallback, c.check), c.expected) << c.value;
  }
  // Only a missing (or empty) key gives the default; with check, only an existing one.
  for (const char* body : {"", "Dir=\n"}) {
    // The first body has no key at all, the second an empty one; both count as missing.
    WriteSettings(body);
    EXPECT_EQ(ReadLocation(kIni, "Settings", "Dir", "C:\\Conv", false), "c:\\conv") << body;
    EXPECT_EQ(ReadLocation(kIni, "Settings", "Dir", "C:\\Conv", true), "c:\\conv") << body;
    // A fallback that fails the check gives an empty location, not the unchecked text.
    EXPECT_EQ(ReadLocation(kIni, "Settings", "Dir", "C:\\Gone", true), "") << body;
    EXPECT_EQ(ReadLocation(kIni, "Settings", "Dir", "C:\\Gone", false), "c:\\gone") << body;
  }
  // Looking at the unmapped drive q and at missing folders must not bring up a message box.
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(ProfileHelpersTest, WritesNumbersPlainAndDeletesKeys) {
  WriteProfileNumber(kIni, "Settings", "Neg", -5);
  WriteProfileNumber(kIni, "Settings", "Pos", 4608);
  WriteProfileText(kIni, "Settings", "Text", "c:\\x");
  // The numbers are read back as text, so a leading space or plus sign would show up here.
  EXPECT_EQ(GetProfileText(kIni, "Settings", "Neg", ""), "-5");
  EXPECT_EQ(GetProfileText(kIni, "Settings", "Pos", ""), "4608");
  EXPECT_EQ(GetProfileText(kIni, "Settings", "Text", ""), "c:\\x");
  DeleteProfileKey(kIni, "Settings", "Neg");
  // The raw file is searched because GetProfileText gives the default for an empty value too, and
  // so could not tell a deleted key from an emptied one.
  EXPECT_EQ(Settings().find("Neg"), std::string::npos) << Settings();
  EXPECT_NE(Settings().find("Pos=4608"), std::string::npos) << Settings();
}

}  // namespace
}  // namespace nb::config
