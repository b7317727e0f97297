// Widths and heights against figures computed outside the project (data/README.md), and the
// rules for control characters, line breaks and the kept advances.
#include "platform/text/font_metrics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_world.h"

namespace nb::text {
namespace {

// One parsed row of the reference table. The pixel figure is either a line height or a text width,
// chosen by is_height, and text holds the decoded bytes to measure, left empty for height rows.
struct ReferenceRow {
  SizedFont font;
  bool is_height = false;
  std::int64_t pixels = 0;
  std::string text;
  std::string line;  // for messages
};

// Maps a font file name from the table to the typeface and bold flag that metrics are asked for.
// An unknown name gives nullopt, which ReadReference reports as a test failure instead of passing
// over it quietly.
std::optional<SizedFont> FontOfFile(const std::string& file, int pixels) {
  if (file == "LiberationSans-Regular.ttf")
    return SizedFont{Typeface::kSans, false, pixels};
  if (file == "LiberationSans-Bold.ttf")
    return SizedFont{Typeface::kSans, true, pixels};
  if (file == "LiberationMono-Regular.ttf")
    return SizedFont{Typeface::kMono, false, pixels};
  if (file == "LiberationMono-Bold.ttf")
    return SizedFont{Typeface::kMono, true, pixels};
  return std::nullopt;
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  // Two hex digits make one byte, so "4142" becomes "AB". Testing i + 1 keeps substr on whole
  // pairs, which drops an odd last digit and gives an empty string for empty input. std::stoi
  // throws on a pair that starts with no hex digit.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// If the table cannot be opened, the first getline fails and the result is empty. Callers
// therefore assert that rows is not empty, or their loops would pass without checking anything.
std::vector<ReferenceRow> ReadReference() {
  std::ifstream in(NB_SOURCE_DIR "/tests/platform/text/data/reference_metrics.tsv");
  std::vector<ReferenceRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    std::string file, kind, text_hex;
    int pixels = 0;
    std::int64_t value = 0;
    fields >> file >> pixels >> kind >> value >> text_hex;
    std::optional<SizedFont> font = FontOfFile(file, pixels);
    // The stream must have yielded all five fields, so a height row also needs something in its
    // last column, though that text is thrown away below. EXPECT lets the remaining rows still be
    // read and reported.
    EXPECT_TRUE(font.has_value() && fields) << "unreadable row: " << line;
    if (!font)
      continue;
    rows.push_back(
        {*font, kind == "height", value, kind == "height" ? "" : FromHex(text_hex), line});
  }
  return rows;
}

class FontMetricsTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so metrics() is not reached with an
  // empty optional.
  void SetUp() override {
    Result<FontMetrics> opened = FontMetrics::OpenFolder(std::string(kDefaultFontDir));
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    metrics_.emplace(std::move(opened).value());
  }
  FontMetrics& metrics() { return *metrics_; }

  static constexpr SizedFont kFormsFont{Typeface::kSans, true, 11};

 private:
  std::optional<FontMetrics> metrics_;
};

TEST_F(FontMetricsTest, MatchesTheReferenceFigures) {
  const std::vector<ReferenceRow> rows = ReadReference();
  ASSERT_FALSE(rows.empty()) << "no reference figures read";
  for (const ReferenceRow& row : rows) {
    SCOPED_TRACE(row.line);
    if (row.is_height) {
      EXPECT_EQ(metrics().LineHeight(row.font), row.pixels * kTwipsPerPixel);
      // Text without a line break must be exactly one line high, so both calls share one reference
      // figure.
      EXPECT_EQ(metrics().TextHeight(row.font, "one line"), row.pixels * kTwipsPerPixel);
    } else {
      EXPECT_EQ(metrics().LineWidth(row.font, row.text), row.pixels * kTwipsPerPixel);
      EXPECT_EQ(metrics().TextWidth(row.font, row.text), row.pixels * kTwipsPerPixel);
    }
  }
}

// The interpreter changes hinted advances; a user's setting must not change layout.
TEST_F(FontMetricsTest, IgnoresTheUsersFreeTypeInterpreterSetting) {
  const std::vector<ReferenceRow> rows = ReadReference();
  ASSERT_FALSE(rows.empty());
  nb::testing::ScratchWorld world;
  // FreeType reads this variable when a library instance is initialised, so it has to be set
  // before OpenFolder. The fixture's own metrics were opened earlier in SetUp, which is why this
  // test opens a second set.
  world.SetEnv("FREETYPE_PROPERTIES", "truetype:interpreter-version=35");
  Result<FontMetrics> opened = FontMetrics::OpenFolder(std::string(kDefaultFontDir));
  ASSERT_TRUE(opened.ok()) << opened.error().description;
  for (const ReferenceRow& row : rows) {
    SCOPED_TRACE(row.line);
    if (!row.is_height) {
      EXPECT_EQ(opened->LineWidth(row.font, row.text), row.pixels * kTwipsPerPixel);
    }
  }
}

TEST_F(FontMetricsTest, TheFormsFontLineIs13Pixels) {
  // 195 twips are 13 pixels at 15 twips each. Bold and regular must agree.
  EXPECT_EQ(metrics().LineHeight(kFormsFont), 195);
  EXPECT_EQ(metrics().LineHeight(SizedFont{Typeface::kSans, false, 11}), 195);
}

TEST_F(FontMetricsTest, ControlCharactersHaveNoWidth) {
  const std::int64_t plain = metrics().LineWidth(kFormsFont, "abc");
  // The literal is split after \x7f because the following c is a hex digit and would be read as
  // part of the escape. The explicit length of 8 keeps the final NUL in the string; without it the
  // text would end at c.
  EXPECT_EQ(metrics().LineWidth(kFormsFont, std::string("a\tb\x01\x1f\x7f"
                                                        "c\0",
                                                        8)),
            plain);
  EXPECT_EQ(metrics().LineWidth(kFormsFont, "\r\n\t"), 0);
  EXPECT_EQ(metrics().LineWidth(kFormsFont, ""), 0);
}

TEST_F(FontMetricsTest, UndefinedBytesMeasureAsTheMissingGlyph) {
  const std::int64_t missing = metrics().LineWidth(kFormsFont, "\x81");
  EXPECT_GT(missing, 0);
  // Together with \x81 these are the five bytes that Windows-1252 leaves unassigned. They must all
  // share one width above zero, unlike control characters.
  for (const char* byte : {"\x8d", "\x8f", "\x90", "\x9d"})
    EXPECT_EQ(metrics().LineWidth(kFormsFont, byte), missing);
}

TEST_F(FontMetricsTest, TextOfSeveralLinesIsItsWidestLineByItsLineCount) {
  const std::int64_t line_height = metrics().LineHeight(kFormsFont);
  const std::int64_t widest = metrics().LineWidth(kFormsFont, "a much longer line");
  struct Case {
    const char* text;
    std::int64_t lines;
  };
  // CR LF, a lone CR and a lone LF each count as one break, so the first text has 4 lines. LF CR
  // is two breaks, which gives 3 lines in the last case. A break at the end opens one more empty
  // line.
  const Case cases[] = {
      {"short\r\na much longer line\rmid\nx", 4},
      {"a much longer line\r\n", 2},
      {"\na much longer line", 2},
      {"a much longer line\r\n\r\n", 3},
      {"a much longer line\n\r", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(metrics().TextWidth(kFormsFont, c.text), widest);
    EXPECT_EQ(metrics().TextHeight(kFormsFont, c.text), c.lines * line_height);
  }
  // Empty text still takes up one line, though it has no width.
  EXPECT_EQ(metrics().TextHeight(kFormsFont, ""), line_height);
  EXPECT_EQ(metrics().TextWidth(kFormsFont, ""), 0);
}

// Advances are kept per size: measuring another size in between must not leak into them.
TEST_F(FontMetricsTest, SizesMeasuredInTurnKeepTheirOwnAdvances) {
  const SizedFont small{Typeface::kSans, false, 11};
  const SizedFont large{Typeface::kSans, false, 40};
  const SizedFont small_bold{Typeface::kSans, true, 11};
  Result<FontMetrics> fresh = FontMetrics::OpenFolder(std::string(kDefaultFontDir));
  ASSERT_TRUE(fresh.ok());
  const std::int64_t small_w = fresh->LineWidth(small, "W");
  const std::int64_t large_w = fresh->LineWidth(large, "W");
  const std::int64_t bold_w = fresh->LineWidth(small_bold, "m");

  // The fixture's metrics meet size 40 first, while fresh started with size 11. If kept advances
  // were mixed between sizes or weights, the two objects would disagree below.
  EXPECT_EQ(metrics().LineWidth(large, "x"), fresh->LineWidth(large, "x"));
  EXPECT_EQ(metrics().LineWidth(small, "W"), small_w);
  EXPECT_EQ(metrics().LineWidth(large, "W"), large_w);
  EXPECT_EQ(metrics().LineWidth(small_bold, "m"), bold_w);
  EXPECT_EQ(metrics().LineWidth(small, "W"), small_w);
  // Were both widths equal, a mix-up between the sizes could go unnoticed.
  EXPECT_LT(small_w, large_w);
}

TEST_F(FontMetricsTest, MonospacedFontsGiveEveryCharacterOneWidth) {
  const SizedFont log_font{Typeface::kMono, false, 12};
  const std::int64_t one = metrics().LineWidth(log_font, "i");
  EXPECT_EQ(metrics().LineWidth(log_font, "iiii"), 4 * one);
  EXPECT_EQ(metrics().LineWidth(log_font, "WWWW"), 4 * one);
  // Four bytes above 0x7F must count as four characters, one per byte, and not be decoded as UTF-8
  // sequences.
  EXPECT_EQ(metrics().LineWidth(log_font, "\x80\xc4\xdf\x85"), 4 * one);
}

TEST_F(FontMetricsTest, KeepsWorkingAfterAMove) {
  const std::int64_t before = metrics().LineWidth(kFormsFont, "Subdirectories");
  FontMetrics moved = std::move(metrics());
  EXPECT_EQ(moved.LineWidth(kFormsFont, "Subdirectories"), before);
  // The question mark was not measured before the move, so the moved object must still be able to
  // measure new characters. The sum also shows that widths are plain totals of advances.
  EXPECT_EQ(moved.LineWidth(kFormsFont, "Subdirectories?"),
            before + moved.LineWidth(kFormsFont, "?"));
}

}  // namespace
}  // namespace nb::text
