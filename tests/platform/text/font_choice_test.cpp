// Font names to typefaces, point sizes to pixel sizes.
#include "platform/text/font_choice.h"

#include <gtest/gtest.h>

#include <limits>

namespace nb::text {
namespace {

// Checks the two halves of choosing a font, name to typeface and points to pixels, then
// ResolveFont, which joins them. Names match whole, without regard to case or outer spaces, and
// unknown ones fall back to the sans face: "Fixedsys Excelsior" is not Fixedsys.
TEST(FontChoiceTest, NamesChooseTheTypeface) {
  struct Case {
    const char* name;
    Typeface typeface;
  };
  const Case cases[] = {
      {"MS Sans Serif", Typeface::kSans},
      {"ms sans serif", Typeface::kSans},
      {"Fixedsys", Typeface::kMono},
      {"FIXEDSYS", Typeface::kMono},
      {" Fixedsys ", Typeface::kMono},
      {"Courier New", Typeface::kMono},
      {"courier", Typeface::kMono},
      {"Arial", Typeface::kSans},
      {"Times New Roman", Typeface::kSans},
      {"", Typeface::kSans},
      {"Fixedsys Excelsior", Typeface::kSans},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TypefaceForName(c.name), c.typeface) << '"' << c.name << '"';
}

TEST(FontChoiceTest, PointsBecomeWholePixelsAt96Dpi) {
  struct Case {
    double points;
    int pixels;
  };
  // Pixels are points x 96 / 72, rounded to nearest and at least 1: 10 pt is 13.33, so 13; 10.125
  // pt is 13.5, so 14; 0.1 pt is 0.13, raised to 1.
  const Case cases[] = {
      {8.25, 11}, {9, 12},  {10, 13},  {10.125, 14}, {12, 16},
      {7.5, 10},  {0.1, 1}, {0.25, 1}, {2160, 2880},
  };
  for (const Case& c : cases) {
    Result<int> pixels = PixelsForPoints(c.points);
    ASSERT_TRUE(pixels.ok()) << c.points;
    EXPECT_EQ(*pixels, c.pixels) << c.points << " pt";
  }
}

TEST(FontChoiceTest, SizesOutsideTheRuntimesRangeAreRefused) {
  // 2160 is the largest size accepted. NaN compares false with everything, so a check for too
  // small or too large alone would let it through.
  for (double points : {0.0, -8.25, 2160.5, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(PixelsForPoints(points).code(), kErrInvalidCall) << points;
    EXPECT_EQ(ResolveFont("MS Sans Serif", points, false).code(), kErrInvalidCall) << points;
  }
}

TEST(FontChoiceTest, ResolvesTheFormsFont) {
  Result<SizedFont> font = ResolveFont("MS Sans Serif", 8.25, true);
  ASSERT_TRUE(font.ok());
  EXPECT_EQ(*font, (SizedFont{Typeface::kSans, true, 11}));
  font = ResolveFont("Fixedsys", 9, false);
  ASSERT_TRUE(font.ok());
  EXPECT_EQ(*font, (SizedFont{Typeface::kMono, false, 12}));
}

}  // namespace
}  // namespace nb::text
