// The runtime's Printer object: text printed at a position on the pages of a document for the
// default printer (win.ini [windows] device), over platform/print's PrintDocument, measured with
// platform/text as forms measure their controls.
//
// Decisions:
// - Paper: US Letter, 8.5 x 11 in (12240 x 15840 twips), of which a quarter inch (360 twips) on
//   every side cannot be printed, as on the printers of the old platform. ScaleWidth and
//   ScaleHeight are the printable area: 11520 x 15120 twips. Coordinates are twips from the
//   origin, which is the printable area's top-left corner unless the program moves it
//   (SetOrigin(720, 720) makes half-inch margins: x 0 is then half an inch inside).
// - The document starts with the first Print or NewPage, on the printer that is the default
//   then, named after the program's title; no default printer, or one not installed, is 482
//   "Printer error" (nothing changes). EndDoc hands it over (the spool holds it before EndDoc
//   returns); KillDoc drops it and leaves nothing anywhere; both are nothing without a
//   document. Destroying the object drops a document that was not ended.
// - Print writes one text run per line of its text (CR LF, CR and LF end lines) at CurrentX,
//   CurrentY; each further line starts at x 0. After the last line CurrentY moves down by the
//   line height and CurrentX goes back to 0, or, staying on the line (the old runtime's
//   trailing ";"), CurrentX moves right by the line's width and CurrentY stays.
//   A line is never wrapped: text beyond the right edge is the caller's to lay out. A line whose
//   bottom would pass the printable area's bottom starts a new page first and is printed at
//   y 0 of it, at the same CurrentX (not when it is at y 0 already: a line taller than the
//   page is printed there all the same).
// - NewPage ends the page; CurrentX and CurrentY go to 0, 0. EndDoc and KillDoc do the same.
// - Font: FontName, FontSize, FontBold for what is printed next; "Courier New" 10 pt regular to
//   start with, the resident font of a plain printer. TextWidth and TextHeight measure in it
//   (the widest line; lines times the line height), in twips, exactly as platform/text does.
// - Errors are results: 380 for a font size outside (0, 2160] or an empty font name (nothing
//   changes), 5 for a position beyond the job format's range, the spool's errors from EndDoc
//   (the document is over then, also on failure).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/print/print_document.h"
#include "platform/text/font_choice.h"

namespace nb::forms {

class Application;

inline constexpr int64_t kPaperWidthTwips = 12240;   // 8.5 in
inline constexpr int64_t kPaperHeightTwips = 15840;  // 11 in
inline constexpr int64_t kUnprintableMarginTwips = 360;
inline constexpr int64_t kPrintableWidthTwips = kPaperWidthTwips - 2 * kUnprintableMarginTwips;
inline constexpr int64_t kPrintableHeightTwips = kPaperHeightTwips - 2 * kUnprintableMarginTwips;
inline constexpr const char* kPrinterDefaultFont = "Courier New";
inline constexpr double kPrinterDefaultFontSize = 10.0;

class Printer {
 public:
  enum class LineEnd { kNextLine, kStayOnLine };

  explicit Printer(Application& app);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  int64_t scale_width() const { return kPrintableWidthTwips; }
  int64_t scale_height() const { return kPrintableHeightTwips; }
  int64_t origin_x() const { return origin_x_; }
  int64_t origin_y() const { return origin_y_; }
  // Puts the origin at x, y twips from the printable area's top-left corner; CurrentX and
  // CurrentY keep their values (now counted from there).
  void SetOrigin(int64_t x, int64_t y) {
    origin_x_ = x;
    origin_y_ = y;
  }

  int64_t current_x() const { return current_x_; }
  int64_t current_y() const { return current_y_; }
  void SetCurrentX(int64_t x) { current_x_ = x; }
  void SetCurrentY(int64_t y) { current_y_ = y; }

  const std::string& font_name() const { return font_name_; }
  Status SetFontName(std::string_view name);
  double font_size() const { return font_size_; }
  Status SetFontSize(double points);
  bool font_bold() const { return font_bold_; }
  void SetFontBold(bool bold) { font_bold_ = bold; }

  Result<int64_t> TextWidth(std::string_view text) const;
  Result<int64_t> TextHeight(std::string_view text) const;

  Status Print(std::string_view text, LineEnd end = LineEnd::kNextLine);
  Status NewPage();
  Status EndDoc();
  void KillDoc();

  // Whether a document is open; the number of its current page (0 without one).
  bool printing() const { return document_.has_value(); }
  int page() const;
  // The job number of the last document EndDoc handed over (0: none yet).
  uint32_t last_job_number() const { return last_job_number_; }

 private:
  Result<text::SizedFont> Font() const;
  Status OpenDocument();
  Status PrintLine(std::string_view line, const text::SizedFont& font, int64_t line_height);
  void ResetPosition();

  Application& app_;
  std::optional<print::PrintDocument> document_;
  uint32_t last_job_number_ = 0;
  int64_t origin_x_ = 0;
  int64_t origin_y_ = 0;
  int64_t current_x_ = 0;
  int64_t current_y_ = 0;
  std::string font_name_ = kPrinterDefaultFont;
  double font_size_ = kPrinterDefaultFontSize;
  bool font_bold_ = false;
};

}  // namespace nb::forms
