// Location labels: the shortening steps against a width that counts characters, and the texts
// and widths in the real font against figures computed outside the project (data/README.md).
#include "app/ui/location_label.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/config/locations.h"

namespace nb::ui {
namespace {

// Checks how a location is cut down for its label, first without a font and then with one. The
// table tests give ShortenToFit a predicate that counts characters, so the expected text follows
// from string lengths alone. The later tests go through LocationLabelText with the main window's
// font: one compares widths and texts with rows of a data file, the other picks locations out of a
// settings record by slot. Both need the metrics and the font opened first and stop if either
// fails.
struct ShortenCase {
  const char* name;
  std::string location;
  int16_t loc_type;
  std::size_t fits_chars;  // a text fits when it has at most this many characters
  std::string expected;
};

// Shortens as LocationLabelText does, but with a width of one unit a character.
std::string ShortenByLength(const ShortenCase& c) {
  // The scheme comes from the location even when "(Delete)" is shown. That text holds no
  // separator, so it comes back whole although its 8 characters exceed a limit of 3.
  const std::string scheme = config::LocationScheme(c.location);
  const std::string shown =
      c.loc_type == config::kLocTypeDelete ? std::string("(Delete)") : c.location;
  return ShortenToFit(shown, config::SchemeSeparator(scheme), scheme == "http" ? 3 : 2,
                      [&](std::string_view text) { return text.size() <= c.fits_chars; });
}

TEST(ShortenToFit, CutsLeadingComponentsAfterTheHead) {
  const std::string five = R"(c:\aaaa\bbbb\cccc\dddd\eeee)";  // 27 characters
  // The candidates for the five-component path are 27, 26, 21 and 16 characters long: "..." for
  // bbbb saves one, each further component five. Limit 25 therefore yields the 21-character text,
  // and limit 3 still yields the 16-character one, as head and last component stay. A last
  // component of one character or none keeps its neighbour too, hence ...\cccc\x but ...\xy.
  const std::vector<ShortenCase> cases = {
      {"fits unchanged", five, 0, 27, five},
      {"loses bbbb", five, 0, 26, R"(c:\aaaa\...\cccc\dddd\eeee)"},
      {"loses cccc", five, 0, 25, R"(c:\aaaa\...\dddd\eeee)"},
      {"loses dddd", five, 0, 20, R"(c:\aaaa\...\eeee)"},
      {"keeps head and last", five, 0, 3, R"(c:\aaaa\...\eeee)"},
      {"upper-case drive", R"(D:\aaaa\bbbb\cccc)", 0, 5, R"(D:\aaaa\...\cccc)"},
      {"trailing separator kept", R"(c:\aaaa\bbbb\cccc\)", 0, 5, R"(c:\aaaa\...\cccc\)"},
      {"one-character last component", R"(c:\aaaa\bbbb\cccc\x)", 0, 5, R"(c:\aaaa\...\cccc\x)"},
      {"two-character last component", R"(c:\aaaa\bbbb\cccc\xy)", 0, 5, R"(c:\aaaa\...\xy)"},
      {"head only", R"(c:\aaaa\bbbb)", 0, 3, R"(c:\aaaa\bbbb)"},
      {"drive root", R"(c:\)", 0, 1, R"(c:\)"},
      {"drive and one directory", R"(c:\aaaaaaaaaaaa)", 0, 3, R"(c:\aaaaaaaaaaaa)"},
      {"http keeps scheme and host", "http://host/aaaa/bbbb/cccc/", 0, 10, "http://host/.../cccc/"},
      {"http one step", "http://host/aaaa/bbbb/cccc/dd.vx", 0, 31,
       "http://host/.../bbbb/cccc/dd.vx"},
      {"http upper-case scheme", "HTTP://host/aaaa/bbbb/x.vx", 0, 10, "HTTP://host/.../x.vx"},
      {"http host only", "http://averyveryverylonghost", 0, 5, "http://averyveryverylonghost"},
      {"http host and slash", "http://host/", 0, 5, "http://host/"},
      {"http backslashes are not separators", R"(http://host\aaaa\bbbb\cccc)", 0, 5,
       R"(http://host\aaaa\bbbb\cccc)"},
      {"drive slashes are not separators", "c:/aaaa/bbbb/cccc/dddd", 0, 5,
       "c:/aaaa/bbbb/cccc/dddd"},
      {"other scheme unchanged", "https://host/aaaa/bbbb/cccc", 0, 5,
       "https://host/aaaa/bbbb/cccc"},
      {"no scheme unchanged", R"(\\server\share\aaaa\bbbb)", 0, 5, R"(\\server\share\aaaa\bbbb)"},
      {"empty location", "", 0, 0, ""},
      {"delete type", R"(c:\aaaa\bbbb\cccc\dddd\eeee)", config::kLocTypeDelete, 3, "(Delete)"},
      {"delete type, empty location", "", config::kLocTypeDelete, 100, "(Delete)"},
      {"other types shortened alike", five, config::kLocTypeFlat, 20, R"(c:\aaaa\...\eeee)"},
  };
  for (const ShortenCase& c : cases)
    EXPECT_EQ(ShortenByLength(c), c.expected) << c.name;
}

TEST(ShortenToFit, MeasuresEveryCandidateAndStopsWhenOneFits) {
  std::vector<std::string> measured;
  const std::string shown =
      ShortenToFit(R"(c:\aaaa\bbbb\cccc\dddd\eeee)", "\\", 2, [&](std::string_view text) {
        // The copy keeps the candidate after the call, whatever happens to the storage behind the
        // view.
        measured.emplace_back(text);
        // 27 and 26 characters fail and 21 fits, so the 16-character candidate must not be
        // measured.
        return text.size() <= 21;
      });
  EXPECT_EQ(shown, R"(c:\aaaa\...\dddd\eeee)");
  const std::vector<std::string> expected = {R"(c:\aaaa\bbbb\cccc\dddd\eeee)",
                                             R"(c:\aaaa\...\cccc\dddd\eeee)",
                                             R"(c:\aaaa\...\dddd\eeee)"};
  EXPECT_EQ(measured, expected);
}

struct ReferenceLabel {
  int16_t loc_type = 0;
  std::int64_t location_pixels = 0;
  std::int64_t label_pixels = 0;
  std::string location;
  std::string label;
};

// Takes two digits at a time, so "633a" gives "c:". An odd last digit is dropped, and the i + 1
// test also copes with an empty string.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// A file that can't be opened gives an empty list; the caller's check on the row count reports it.
std::vector<ReferenceLabel> ReadReference() {
  std::ifstream in(NB_SOURCE_DIR "/tests/app/ui/data/location_labels.tsv");
  std::vector<ReferenceLabel> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    ReferenceLabel row;
    std::string location_hex, label_hex;
    // The >> operator splits at white space, and locations may contain spaces, which hex digits do
    // not.
    fields >> row.loc_type >> row.location_pixels >> row.label_pixels >> location_hex >> label_hex;
    EXPECT_TRUE(static_cast<bool>(fields)) << "unreadable row: " << line;
    row.location = FromHex(location_hex);
    row.label = FromHex(label_hex);
    rows.push_back(row);
  }
  return rows;
}

TEST(LocationLabelText, MatchesLabelsComputedOutsideTheProject) {
  Result<text::FontMetrics> metrics = text::FontMetrics::Open();
  ASSERT_TRUE(metrics.ok()) << metrics.error().description;
  Result<text::SizedFont> font = MainWindowFont();
  ASSERT_TRUE(font.ok());
  EXPECT_EQ(font->pixels, 11);
  EXPECT_TRUE(font->bold);

  const std::vector<ReferenceLabel> rows = ReadReference();
  ASSERT_GE(rows.size(), 10u);
  for (const ReferenceLabel& row : rows) {
    // The file counts pixels and TextWidth is expected to give 15 units for each, so 10 pixels
    // must come back as 150.
    EXPECT_EQ(metrics->TextWidth(*font, row.location), row.location_pixels * 15) << row.location;
    EXPECT_EQ(metrics->TextWidth(*font, row.label), row.label_pixels * 15) << row.label;
    EXPECT_EQ(LocationLabelText(*metrics, *font, row.location, row.loc_type), row.label)
        << row.location;
  }
}

TEST(LocationLabelText, ReadsTheRowOfTheSettings) {
  Result<text::FontMetrics> metrics = text::FontMetrics::Open();
  ASSERT_TRUE(metrics.ok()) << metrics.error().description;
  Result<text::SizedFont> font = MainWindowFont();
  ASSERT_TRUE(font.ok());

  config::SettingsRecord settings;
  settings.Locations[config::SLOT_INPUT] = R"(c:\conv\in)";
  settings.Locations[config::SLOT_OUTPUT] =
      R"(c:\conv\Incoming Documents\From the Scanner\Batch 12\Monday)";
  settings.Locations[config::SLOT_PASS] = R"(c:\conv\passed)";
  settings.LocTypes[config::SLOT_PASS] = config::kLocTypeDelete;
  // A long location is stored here so that the empty label below shows the slot being refused, not
  // an empty setting.
  settings.Locations[config::SLOT_MAKER] = R"(c:\conv\Incoming Documents\From the Scanner\x)";

  EXPECT_EQ(LocationLabelText(*metrics, *font, settings, config::SLOT_INPUT), R"(c:\conv\in)");
  EXPECT_EQ(LocationLabelText(*metrics, *font, settings, config::SLOT_OUTPUT),
            R"(c:\conv\...\Batch 12\Monday)");
  // The work location was not set above, so its label is empty as well.
  EXPECT_EQ(LocationLabelText(*metrics, *font, settings, config::SLOT_WORK), "");
  EXPECT_EQ(LocationLabelText(*metrics, *font, settings, config::SLOT_PASS), "(Delete)");
  // The Maker's slot has no label; nor has anything beyond it.
  EXPECT_EQ(LocationLabelText(*metrics, *font, settings, config::SLOT_MAKER), "");
  EXPECT_EQ(LocationLabelText(*metrics, *font, settings, -1), "");
  // A narrower label takes more components away.
  EXPECT_EQ(LocationLabelText(*metrics, *font, settings, config::SLOT_OUTPUT, 1500),
            R"(c:\conv\...\Monday)");
}

}  // namespace
}  // namespace nb::ui
