// Which font file and pixel size stand for a font as forms and the printer name it ("MS Sans
// Serif" 8.25 pt bold, "Fixedsys" 9 pt, ...). The screen and the printer both count 96 dots an
// inch here, and 15 twips a pixel.
//
// Names (compared ignoring the case of A-Z, surrounding blanks ignored):
//   "MS Sans Serif", and every name not listed below  -> Liberation Sans
//   "Courier New", "Courier", "Fixedsys"              -> Liberation Mono
// An unknown name gets Liberation Sans, as the old platform substituted its default sans
// serif font for a font it did not have; only the files of fonts-liberation2 are ever used.
//
// Point size to pixels: the pixel size is the em height, points x 96 / 72, rounded to the
// nearest whole pixel with halves rounded up (8.25 pt -> 11 px, 9 pt -> 12 px, 10 pt -> 13 px
// (13.33), 10.125 pt -> 14 px (13.5)), and at least 1 px. Sizes must be above 0 and at most
// 2160 pt, the range the old runtime accepted for a font size.
#pragma once

#include <string_view>

#include "platform/base/result.h"

namespace nb::text {

inline constexpr int kDotsPerInch = 96;
inline constexpr int kTwipsPerPixel = 1440 / kDotsPerInch;
inline constexpr double kLargestPointSize = 2160.0;

enum class Typeface { kSans, kMono };

// The typeface that stands for a font name (see above); never fails.
Typeface TypefaceForName(std::string_view name);

// The pixel size of a point size (see above); error 5 (invalid procedure call or argument) for a
// size that is not a number, not above 0, or above kLargestPointSize.
Result<int> PixelsForPoints(double points);

// A font ready to be measured: one of the four font files and a pixel size.
struct SizedFont {
  Typeface typeface = Typeface::kSans;
  bool bold = false;
  int pixels = 11;

  bool operator==(const SizedFont&) const = default;
};

// The font that stands for a name, point size and weight; fails as PixelsForPoints does.
Result<SizedFont> ResolveFont(std::string_view name, double points, bool bold);

}  // namespace nb::text
