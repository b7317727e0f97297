// A print job and its spool-file format: pages of positioned text runs and lines, in twips.
//
// The file is text, one record a line, each line ended by LF (nothing after the last):
//
//   NBJOB 1                                  magic and format version
//   Job 42                                   job number, 1 or more
//   Printer <text>   Driver <text>   Document <text>      one line each, in this order
//   Pages <count>
//   Page <runs> <lines>                      once per page, then exactly that many records:
//   T <x> <y> <size> <bold 0|1> <font> <text>     a text run at (x, y), font size in points
//   L <x1> <y1> <x2> <y2>                    a line
//   EndPage
//   EndJob
//
// Texts are single-byte; in a file, "\" and every byte below 0x21 or 0x7f and above is written
// as "\xHH" (upper-case hex, platform/base/record_text.h), so a field holds no blank; every value
// has one spelling (numbers without leading zeros, sizes in their shortest form). The last field of
// a line may be empty (an empty text run, a document without name); printer, driver and font names
// may not. Within a page the runs come first, then the lines; each list keeps its order.
//
// The reader is strict: it refuses, with the reason, a file of another version, one cut short,
// a count above the limits below (before making room for it), a number out of range, an unknown
// or misplaced record, and bytes after EndJob. It never reads past the end of what it is given.
// The writer refuses what the reader would refuse, so every written job reads back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace nb::print {

inline constexpr int kJobFormatVersion = 1;
inline constexpr std::size_t kMaxJobPages = 10000;
inline constexpr std::size_t kMaxPageRecords = 100000;   // runs, and lines, of one page
inline constexpr std::size_t kMaxJobTextLength = 65535;  // a run's text, the document name
inline constexpr std::size_t kMaxJobFileBytes = std::size_t{64} << 20;
inline constexpr int32_t kMaxTwips = 10'000'000;  // |coordinate|, about 7 metres
inline constexpr double kMaxFontSize = 1638.0;    // points

struct TextRun {
  int32_t x = 0;  // twips from the page's top-left corner
  int32_t y = 0;
  std::string font;    // "MS Sans Serif"
  double size = 8.25;  // points, above 0
  bool bold = false;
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

struct JobPage {
  std::vector<TextRun> runs;
  std::vector<PageLine> lines;
  bool operator==(const JobPage&) const = default;
};

struct PrintJob {
  uint32_t number = 0;  // given by the spool when the job is written
  std::string printer;
  std::string driver;
  std::string document;
  std::vector<JobPage> pages;
  bool operator==(const PrintJob&) const = default;
};

// The job as file text; error 5 (with what is wrong) for a job the reader would refuse.
Result<std::string> FormatJob(const PrintJob& job);

// The job a file text holds; a damaged text gives error 57 with "damaged print job: <reason>".
Result<PrintJob> ParseJob(std::string_view text);

}  // namespace nb::print
