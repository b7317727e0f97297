// Text widths and heights from the Liberation fonts through FreeType, with the advances kept per
// font file, pixel size and byte.
#include "platform/text/font_metrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <system_error>
#include <utility>

#include "platform/text/cp1252.h"

namespace nb::text {
namespace {

// Measures text in twips from hinted glyph advances, keeping what it has measured for each font
// file and pixel size. OpenFolder loads the faces and maps every byte to a glyph; a measure then
// goes through MetricsFor, which finds or creates the entry for the size, and Advance, which fills
// in single advances on first use. A face has one active size at a time, so both call SelectPixels
// before asking FreeType for figures. Measuring writes to these caches and to the faces, so
// threads that share an object must take turns.
constexpr std::array<std::string_view, 4> kFontFileNames = {
    "LiberationSans-Regular.ttf",
    "LiberationSans-Bold.ttf",
    "LiberationMono-Regular.ttf",
    "LiberationMono-Bold.ttf",
};

// Must match the order of kFontFileNames: mono adds 2 and bold adds 1, so mono bold is 3, the last
// file.
std::size_t FontFileIndex(const SizedFont& font) {
  return (font.typeface == Typeface::kMono ? 2u : 0u) + (font.bold ? 1u : 0u);
}

// Not 0, because 0 is a real result, for control bytes and for glyphs that do not load.
constexpr std::int32_t kNotMeasured = -1;

bool IsControlByte(std::size_t byte) {
  return byte < 0x20 || byte == 0x7F;
}

// What one font file measures at one pixel size.
struct SizeMetrics {
  std::int32_t line_height_pixels = 0;
  std::array<std::int32_t, 256> advance_pixels{};
};

struct Face {
  FT_Face face = nullptr;
  // Glyph of each byte; 0 is the font's missing glyph.
  std::array<FT_UInt, 256> glyphs{};
  // 0 matches no size from PixelsForPoints, which gives at least 1, so the first SelectPixels
  // reaches FreeType.
  int current_pixels = 0;
  // A map keeps its entries in place while others are added; last_metrics and the references
  // handed out by MetricsFor rely on that.
  std::map<int, SizeMetrics> sizes;
};

std::string PackageAdvice() {
  return "; install the Debian package " + std::string(kFontPackage) +
         " (or point NB_FONT_DIR at a folder that has it)";
}

RtError FreeTypeUnusable(std::string_view what, FT_Error error) {
  return RtError{kErrDeviceUnavailable, "FreeType " + std::string(what) + " (FreeType error " +
                                            std::to_string(error) + ")"};
}

RtError FontUnusable(const std::filesystem::path& path, std::string_view why) {
  return RtError{kErrPathFileAccess,
                 "font file " + path.string() + " " + std::string(why) + PackageAdvice()};
}

// Sets the face's pixel size if it is not the current one. FreeType accepts every size that
// PixelsForPoints gives for a scalable font; should it refuse one, that size measures 0.
bool SelectPixels(Face& face, int pixels) {
  if (face.current_pixels == pixels)
    return true;
  if (FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(pixels)) != 0)
    return false;
  face.current_pixels = pixels;
  return true;
}

// FreeType counts in 64ths of a pixel; adding 32 rounds to the nearest. 7.5 px is 480, and (480 +
// 32) >> 6 = 8, while 7.25 px is 464 and gives 7.
std::int32_t WholePixels(FT_Pos value_26_6) {
  return static_cast<std::int32_t>((value_26_6 + 32) >> 6);
}

// The hinted advance of a glyph at the face's current size; a glyph that does not load counts
// as the missing glyph, and a missing glyph that does not load as 0.
std::int32_t HintedAdvance(Face& face, FT_UInt glyph) {
  if (FT_Load_Glyph(face.face, glyph, FT_LOAD_DEFAULT) == 0)
    return WholePixels(face.face->glyph->advance.x);
  if (glyph != 0 && FT_Load_Glyph(face.face, 0, FT_LOAD_DEFAULT) == 0)
    return WholePixels(face.face->glyph->advance.x);
  return 0;
}

// Calls on_line for each line, empty ones included: "a\n" gives "a" and "", and an empty text
// gives one empty line.
template <typename LineFunction>
void ForEachLine(std::string_view text, LineFunction&& on_line) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n')
      continue;
    on_line(text.substr(start, i - start));
    // "\r\n" is one break, so its second byte is skipped; "\n\r" counts as two.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
    start = i + 1;
  }
  on_line(text.substr(start));
}

}  // namespace

struct FontMetrics::Faces {
  FT_Library library = nullptr;
  std::array<Face, kFontFileNames.size()> faces;
  // The last font measured, so that a run of measures in one font skips the size lookup.
  SizedFont last_font;
  // Points into the sizes of one of the faces. Entries are not removed, and moving a FontMetrics
  // moves only the pointer to this struct, so it stays valid.
  SizeMetrics* last_metrics = nullptr;

  Faces() = default;
  Faces(const Faces&) = delete;
  Faces& operator=(const Faces&) = delete;
  ~Faces() {
    // Faces go before the library, because FT_Done_FreeType frees the faces still open and
    // releasing one afterwards would free it twice. The null checks let this clean up after an
    // OpenFolder that stopped halfway.
    for (Face& face : faces) {
      if (face.face != nullptr)
        FT_Done_Face(face.face);
    }
    if (library != nullptr)
      FT_Done_FreeType(library);
  }

  SizeMetrics& MetricsFor(const SizedFont& font) {
    if (last_metrics != nullptr && font == last_font)
      return *last_metrics;
    Face& face = faces[FontFileIndex(font)];
    // try_emplace leaves an existing entry alone, so only a new one is filled in below.
    auto [place, added] = face.sizes.try_emplace(font.pixels);
    SizeMetrics& metrics = place->second;
    if (added) {
      // Control bytes are fixed at 0 here, so Advance does not ask FreeType about them.
      for (std::size_t byte = 0; byte < metrics.advance_pixels.size(); ++byte)
        metrics.advance_pixels[byte] = IsControlByte(byte) ? 0 : kNotMeasured;
      if (SelectPixels(face, font.pixels)) {
        // These figures describe the active size, so they are read only after SelectPixels. The
        // descender is negative below the baseline: 640 - (-192) = 832, which is 13 px.
        const FT_Size_Metrics& scaled = face.face->size->metrics;
        metrics.line_height_pixels = WholePixels(scaled.ascender - scaled.descender);
      }
    }
    last_font = font;
    last_metrics = &metrics;
    return metrics;
  }

  std::int32_t Advance(const SizedFont& font, SizeMetrics& metrics, unsigned char byte) {
    std::int32_t& advance = metrics.advance_pixels[byte];
    if (advance == kNotMeasured) {
      Face& face = faces[FontFileIndex(font)];
      // Another size of the same face may have been selected since MetricsFor ran for this font,
      // so the size is selected again before the glyph is loaded.
      advance = SelectPixels(face, font.pixels) ? HintedAdvance(face, face.glyphs[byte]) : 0;
    }
    return advance;
  }
};

FontMetrics::FontMetrics(std::unique_ptr<Faces> faces) : faces_(std::move(faces)) {}
FontMetrics::FontMetrics(FontMetrics&&) noexcept = default;
FontMetrics& FontMetrics::operator=(FontMetrics&&) noexcept = default;
// Defined here because destroying the unique_ptr needs the complete Faces type.
FontMetrics::~FontMetrics() = default;

Result<FontMetrics> FontMetrics::Open() {
  const char* folder = std::getenv("NB_FONT_DIR");
  // An empty NB_FONT_DIR counts as unset.
  if (folder != nullptr && *folder != '\0')
    return OpenFolder(folder);
  return OpenFolder(std::filesystem::path(kDefaultFontDir));
}

// All four files must load; any early return destroys faces, which releases what was opened so
// far.
Result<FontMetrics> FontMetrics::OpenFolder(const std::filesystem::path& folder) {
  auto faces = std::make_unique<Faces>();
  if (FT_Error error = FT_Init_FreeType(&faces->library); error != 0) {
    faces->library = nullptr;
    return FreeTypeUnusable("could not start", error);
  }
  // FT_Init_FreeType applies FREETYPE_PROPERTIES; this overrides it.
  FT_UInt interpreter = TT_INTERPRETER_VERSION_40;
  // Hinted advances can depend on the interpreter version, so with it fixed before any face is
  // opened, widths do not follow that environment setting.
  if (FT_Error error =
          FT_Property_Set(faces->library, "truetype", "interpreter-version", &interpreter);
      error != 0) {
    return FreeTypeUnusable("has no TrueType interpreter version 40", error);
  }

  for (std::size_t index = 0; index < kFontFileNames.size(); ++index) {
    const std::filesystem::path path = folder / kFontFileNames[index];
    std::error_code status_error;
    // With the error_code this returns false where it would otherwise throw, so a path that cannot
    // be examined is reported as missing too.
    if (!std::filesystem::is_regular_file(path, status_error)) {
      return RtError{kErrFileNotFound,
                     "font file " + path.string() + " is missing" + PackageAdvice()};
    }
    Face& face = faces->faces[index];
    if (FT_Error error = FT_New_Face(faces->library, path.c_str(), 0, &face.face); error != 0) {
      face.face = nullptr;
      return FontUnusable(
          path, "cannot be read as a font (FreeType error " + std::to_string(error) + ")");
    }
    if (!FT_IS_SCALABLE(face.face))
      return FontUnusable(path, "is not a scalable font");
    if (FT_Select_Charmap(face.face, FT_ENCODING_UNICODE) != 0)
      return FontUnusable(path, "has no Unicode character map");
    for (std::size_t byte = 0; byte < face.glyphs.size(); ++byte) {
      const char32_t character = Cp1252ToUnicode(static_cast<std::uint8_t>(byte));
      // FT_Get_Char_Index also gives 0 for a character the font lacks, so such bytes and the
      // undefined ones measure alike, as the missing glyph.
      face.glyphs[byte] = character == kNoCharacter ? 0 : FT_Get_Char_Index(face.face, character);
    }
  }
  return FontMetrics(std::move(faces));
}

// Adds whole-pixel advances and converts once at the end, without kerning: 6 px and 7 px give 13 *
// 15 = 195 twips.
std::int64_t FontMetrics::LineWidth(const SizedFont& font, std::string_view line) {
  SizeMetrics& metrics = faces_->MetricsFor(font);
  std::int64_t pixels = 0;
  for (char c : line)
    pixels += faces_->Advance(font, metrics, static_cast<unsigned char>(c));
  return pixels * kTwipsPerPixel;
}

std::int64_t FontMetrics::LineHeight(const SizedFont& font) {
  return std::int64_t{faces_->MetricsFor(font).line_height_pixels} * kTwipsPerPixel;
}

std::int64_t FontMetrics::TextWidth(const SizedFont& font, std::string_view text) {
  std::int64_t widest = 0;
  ForEachLine(text, [&](std::string_view line) {
    const std::int64_t width = LineWidth(font, line);
    if (width > widest)
      widest = width;
  });
  return widest;
}

// An empty text is one line high. With a line height of 13 px, "a\r\nb" gives 2 * 13 * 15 = 390
// twips.
std::int64_t FontMetrics::TextHeight(const SizedFont& font, std::string_view text) {
  std::int64_t lines = 0;
  ForEachLine(text, [&](std::string_view) { ++lines; });
  return lines * LineHeight(font);
}

}  // namespace nb::text
