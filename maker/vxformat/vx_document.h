// The .vx document: what the Maker writes and the toolkit reads. One reader and one writer,
// shared by both, so that every document the Maker writes is one the toolkit accepts.
//
// The file is single-byte text, one record a line, each line ended by LF (nothing after the
// last line, no CR anywhere outside an escape):
//
//   VX 1                              magic and format version
//   Creator <text>                    the program that made it; may be empty
//   Security 0xHHHH                   the restriction bits, "0x" and four upper-case hex digits
//   Password <token>                  the encoded settings password; empty: none
//   Pages <count>                     0 to kMaxPages
//   Page <n> <width> <height>         n counts 1, 2, ... in order; size in twips, 1 or more
//   T <x> <y> <font> <size> <text>    a text run at (x, y) in twips, font size in points
//   L <x1> <y1> <x2> <y2>             a line
//   EndPage
//   EndDocument
//
// Each page is its "Page" line, its text runs, then its lines, then "EndPage"; a run after a
// line is refused. Fields are separated by one blank. Texts (creator, password token, font,
// run text) are escaped: "\" and every byte below 0x21 or from 0x7f up is written "\xHH" (two
// upper-case hex digits), and no other byte is, so no field holds a blank. Creator, token and
// run text may be empty; a font name may not. Numbers are decimal in their one shortest
// spelling (no "+", no leading zeros, no "-0"; a font size as C++'s shortest round-trip form,
// such as "8.25" or "12"), so a document has exactly one text.
//
// The reader is strict: a text of another version, one cut short, a count or size above the
// limits below (checked before room is made for it), a number out of range or spelled another
// way, a bad escape, an unknown or misplaced record, a page numbered out of order, and bytes
// after EndDocument are each refused with the reason and the line. It never reads past the end
// of what it is given. The writer refuses what the reader would refuse.
//
// A page's text (PageText) is its text runs in file order grouped into rows: a row is a run and
// the runs right after it with the same y. A row's line is the texts of its non-empty runs
// joined by one blank; every row, also one whose runs are all empty, gives its line followed by
// CR LF. A page without runs has no text. Lines (the drawn ones) give no text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace nb::vx {

inline constexpr int kFormatVersion = 1;
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxPages = 10000;
inline constexpr std::size_t kMaxPageRecords = 100000;  // text runs, and lines, of one page
// Text runs and lines of the whole document together, which bounds the memory a read takes.
inline constexpr std::size_t kMaxDocumentRecords = 1'000'000;
inline constexpr std::size_t kMaxTextLength = 65535;  // a run's text, unescaped
inline constexpr std::size_t kMaxNameLength = 255;    // creator and font names
inline constexpr std::size_t kMaxPasswordTokenLength = 64;
inline constexpr int32_t kMaxTwips = 10'000'000;  // |coordinate| and page sizes, about 7 metres
inline constexpr double kMaxFontSize = 1638.0;    // points

struct TextRun {
  int32_t x = 0;  // twips from the page's top-left corner
  int32_t y = 0;
  std::string font;
  double size = 10.0;  // points, above 0
  std::string text;
  bool operator==(const TextRun&) const = default;
};

struct PageLine {
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
  bool operator==(const PageLine&) const = default;
};

struct Page {
  int32_t width = 12240;  // twips; 8.5 by 11 inches
  int32_t height = 15840;
  std::vector<TextRun> runs;
  std::vector<PageLine> lines;
  bool operator==(const Page&) const = default;
};

struct Document {
  std::string creator;
  uint16_t security = 0;       // the restriction bits of the document
  std::string password_token;  // the encoded settings password, empty for none
  std::vector<Page> pages;
  bool operator==(const Document&) const = default;
};

// The document as file text; error 5 ("document not written: <what>") for one the reader
// would refuse.
Result<std::string> FormatDocument(const Document& document);

// The document a text holds; a damaged text gives error 57 with
// "damaged .vx document: <reason> (line <n>)".
Result<Document> ParseDocument(std::string_view text);

// The text of one page, as described above.
std::string PageText(const Page& page);

// Writes a document to a drive path through a temporary file in the same folder and a rename,
// so that no reader sees half a document. Errors of FormatDocument, then those of
// nb::files::WriteFileAtomically (75 read-only target, 76 missing folder, 61 disk full, ...).
Status WriteDocumentFile(std::string_view drive_path, const Document& document);

// Reads the document at a drive path. 53 / 76 when it or its folder is missing, 70 while
// another process has it open for writing (a document still being written), 57 for a file
// larger than kMaxDocumentBytes (refused before it is read) or a damaged one, with the reason.
Result<Document> ReadDocumentFile(std::string_view drive_path);

}  // namespace nb::vx
