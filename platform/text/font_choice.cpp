// Font names and point sizes to font files and pixel sizes.
#include "platform/text/font_choice.h"

#include <array>
#include <cmath>

#include "platform/base/ansi.h"

namespace nb::text {
namespace {

// Turns a font request into a typeface, a weight and a whole pixel size. ResolveFont settles the
// size first, so a bad size fails whatever the name is; a name outside this list is not an error
// and gets the sans typeface.
constexpr std::array<std::string_view, 3> kMonospacedNames = {"Courier New", "Courier", "Fixedsys"};

}  // namespace

Typeface TypefaceForName(std::string_view name) {
  const std::string_view trimmed = TrimBlanks(name);
  for (std::string_view mono : kMonospacedNames) {
    if (EqualsNoCase(trimmed, mono))
      return Typeface::kMono;
  }
  return Typeface::kSans;
}

Result<int> PixelsForPoints(double points) {
  // The negated comparison also refuses NaN.
  if (!(points > 0.0 && points <= kLargestPointSize))
    return MakeRtError(kErrInvalidCall);
  const double pixels = std::floor(points * kDotsPerInch / 72.0 + 0.5);
  // 0.3 pt gives floor(0.4 + 0.5) = 0 and is raised to 1. The largest size gives 2880, well within
  // int.
  return pixels < 1.0 ? 1 : static_cast<int>(pixels);
}

Result<SizedFont> ResolveFont(std::string_view name, double points, bool bold) {
  Result<int> pixels = PixelsForPoints(points);
  if (!pixels)
    return pixels.error();
  return SizedFont{TypefaceForName(name), bold, *pixels};
}

}  // namespace nb::text
