// Location schemes, separators, slot paths and the source / Maker-output slot rules.
#include "app/config/locations.h"

#include <gtest/gtest.h>

#include "app/config/settings.h"

namespace nb::config {
namespace {

// The scheme is the text before the first colon, lower-cased, and just two kinds count: a single
// letter or "http". "Z:" and "Http:" show that nothing needs to follow the colon. "1:" and "[:"
// are single characters that are no letters, with '[' coming directly after 'Z' in ASCII, so a
// range test that is off by one fails here.
TEST(LocationSchemeTest, RecognisesDriveLettersAndHttpOnly) {
  const struct {
    const char* location;
    const char* scheme;
  } cases[] = {
      {"C:\\Data", "c"},
      {"c:\\", "c"},
      {"Z:", "z"},
      {"HTTP://h/x/", "http"},
      {"http://h/x.vx", "http"},
      {"Http:", "http"},
      {"https://h/", ""},
      {"\\\\server\\share", ""},
      {":x", ""},
      {"1:\\x", ""},
      {"", ""},
      {"relative\\dir", ""},
      {"ab:\\x", ""},
      {"[:\\x", ""},
      {"file://h/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocationScheme(c.location), c.scheme) << c.location;
  }
}

// The argument is a scheme, not a location, and its case does not matter. An unknown or empty
// scheme gives an empty separator.
TEST(SchemeSeparatorTest, SlashForHttpBackslashForDrives) {
  EXPECT_EQ(SchemeSeparator("http"), "/");
  EXPECT_EQ(SchemeSeparator("HTTP"), "/");
  EXPECT_EQ(SchemeSeparator("c"), "\\");
  EXPECT_EQ(SchemeSeparator(""), "");
  EXPECT_EQ(SchemeSeparator("https"), "");
}

TEST(SlotPathTest, JoinsNamesToEachKindOfLocation) {
  const struct {
    const char* location;
    const char* expected;
  } cases[] = {
      {"c:\\out", "c:\\out\\a.vx"},
      {"c:\\out\\", "c:\\out\\a.vx"},
      {"c:\\", "c:\\a.vx"},
      {"http://h/dir/", "http://h/dir/a.vx"},
      {"http://h/dir/x.vx", "http://h/dir/x.vx"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"https://h/dir/", "https://h/dir/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SettingsRecord settings;
    settings.Locations[SLOT_OUTPUT] = c.location;
    EXPECT_EQ(SlotPath(settings, "a.vx", SLOT_OUTPUT), c.expected) << c.location;
  }
}

TEST(SlotPathTest, SlotOutsideTheTableGivesEmpty) {
  SettingsRecord settings;
  // With each slot filled, an empty result can come from the range check alone and not from an
  // empty location.
  settings.Locations.fill("c:\\x");
  EXPECT_EQ(SlotPath(settings, "a", -1), "");
  EXPECT_EQ(SlotPath(settings, "a", kSlotCount), "");
}

// The work slot is used when it has a location and the run is not a one-file run. Otherwise the
// source is the input slot and the Maker writes to the output slot.
TEST(SourceSlotTest, WorkLocationOnlyForStartRuns) {
  const struct {
    const char* work;
    int16_t one_file_run;
    int source;
    int maker_output;
  } cases[] = {
      {"c:\\work", kFalse, SLOT_WORK, SLOT_WORK},
      {"c:\\work", kTrue, SLOT_INPUT, SLOT_OUTPUT},
      {"", kFalse, SLOT_INPUT, SLOT_OUTPUT},
      {"", kTrue, SLOT_INPUT, SLOT_OUTPUT},
  };
  for (const auto& c : cases) {
    SettingsRecord settings;
    settings.Locations[SLOT_WORK] = c.work;
    settings.OneFileRun = c.one_file_run;
    EXPECT_EQ(SourceSlot(settings), c.source) << c.work << " " << c.one_file_run;
    EXPECT_EQ(MakerOutputSlot(settings), c.maker_output) << c.work << " " << c.one_file_run;
  }
}

TEST(SourceSlotTest, ProgramRecordIsTheOneRead) {
  SettingsRecord& program = ProgramSettings();
  // The program's record is shared by the whole test process, so it is copied here and put back at
  // the end. The checks between are EXPECTs, which let the test run on to that last line after a
  // failure.
  const SettingsRecord saved = program;
  program.Locations[SLOT_WORK] = "c:\\work";
  program.Locations[SLOT_OUTPUT] = "c:\\out";
  program.OneFileRun = kFalse;
  EXPECT_EQ(SourceSlot(), SLOT_WORK);
  EXPECT_EQ(MakerOutputSlot(), SLOT_WORK);
  EXPECT_EQ(SlotPath("a.vx", SLOT_OUTPUT), "c:\\out\\a.vx");
  program.OneFileRun = kTrue;
  EXPECT_EQ(SourceSlot(), SLOT_INPUT);
  EXPECT_EQ(MakerOutputSlot(), SLOT_OUTPUT);
  program = saved;
}

}  // namespace
}  // namespace nb::config
