// Text widths and heights in twips, measured with FreeType on the Liberation fonts of Debian's
// fonts-liberation2, so that layout (a location shortened to fit its label, the log's print-out)
// comes out the same on every machine that has the package.
//
// Fonts are named by a SizedFont (font_choice.h: the name's typeface, bold or regular, and the
// point size in whole pixels at 96 dpi, for the screen and the printer alike).
// Width of a line: the sum of its characters' hinted advances at the pixel size, in whole
// pixels, times 15 twips; no kerning. The TrueType interpreter is fixed to version 40 whatever
// FREETYPE_PROPERTIES says, because the interpreter changes the hinted advances.
// Characters: each byte is a code page 1252 character (cp1252.h). Control characters
// (0x00-0x1F, 0x7F) have no width. A character the font has no glyph for, and the five bytes the
// code page leaves undefined, count as the font's missing glyph (the box it would draw).
// Height of a line: the font's ascender minus its descender at the pixel size, as FreeType
// scales them (ascender rounded up, descender rounded down to whole pixels), times 15 twips;
// "MS Sans Serif" 8.25 pt is 13 px, 195 twips.
// Text of several lines (TextWidth and TextHeight of forms and the printer): CR LF, a lone CR
// and a lone LF each end a line; the width is that of the widest line and the height is the
// number of lines times the line height (an empty text is one line).
//
// Font files: $NB_FONT_DIR when set and not empty (tests), else
// /usr/share/fonts/truetype/liberation2; LiberationSans-Regular.ttf, LiberationSans-Bold.ttf,
// LiberationMono-Regular.ttf and LiberationMono-Bold.ttf. All four are opened by Open, at
// start-up: a missing or unreadable file is an error that names the file and the package, never
// a fallback to another font.
//
// Advances are measured once per font file, pixel size and byte, and kept. Not thread-safe: the
// program is single-threaded and measures from its one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/base/result.h"
#include "platform/text/font_choice.h"

namespace nb::text {

inline constexpr std::string_view kDefaultFontDir = "/usr/share/fonts/truetype/liberation2";
inline constexpr std::string_view kFontPackage = "fonts-liberation2";

class FontMetrics {
 public:
  // Opens the fonts in $NB_FONT_DIR or kDefaultFontDir.
  static Result<FontMetrics> Open();
  // Opens the fonts in a given folder. Error 53 when a file is missing, 75 when it cannot be
  // read as a scalable font with Unicode glyph names, 68 when FreeType cannot start or cannot
  // be set up as described above; the description names the file and the package to install.
  static Result<FontMetrics> OpenFolder(const std::filesystem::path& folder);

  // A moved-from FontMetrics may only be assigned to or destroyed.
  FontMetrics(FontMetrics&&) noexcept;
  FontMetrics& operator=(FontMetrics&&) noexcept;
  ~FontMetrics();

  // Width of one line in twips; line breaks in it count as control characters.
  std::int64_t LineWidth(const SizedFont& font, std::string_view line);
  // Height of one line in twips.
  std::int64_t LineHeight(const SizedFont& font);

  // Width and height in twips of a text of one or more lines, as TextWidth and TextHeight.
  std::int64_t TextWidth(const SizedFont& font, std::string_view text);
  std::int64_t TextHeight(const SizedFont& font, std::string_view text);

 private:
  struct Faces;
  explicit FontMetrics(std::unique_ptr<Faces> faces);

  std::unique_ptr<Faces> faces_;
};

}  // namespace nb::text
