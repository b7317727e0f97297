// The Printer object: positions, fonts and pages over a PrintDocument (printer.h).
#include "platform/forms/printer.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/forms/application.h"
#include "platform/forms/property_table.h"
#include "platform/print/job.h"
#include "platform/text/font_metrics.h"

namespace nb::forms {
namespace {

// The lines of a text: CR LF, a lone CR and a lone LF each end one (an empty text is one line).
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The pieces are views into the caller's text, which must outlive them.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r' && text[at] != '\n')
      continue;
    lines.push_back(text.substr(start, at - start));
    // Skips the LF of a CR LF pair, so "a\r\nb" gives two lines and not an empty one between them.
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
      ++at;
    start = at + 1;
  }
  // The rest is added even when empty, so "a\n" gives "a" and "". The result therefore has at
  // least one line, which Print needs for lines.back().
  lines.push_back(text.substr(start));
  return lines;
}

// origin + at, when it is a position the job format holds.
std::optional<int32_t> PagePosition(int64_t origin, int64_t at) {
  // Adds the margin to get from the printable area to the paper's edge: origin 720 and position 0
  // give 1080. Both additions are checked for overflow before the range test.
  int64_t sum = 0;
  if (__builtin_add_overflow(origin, at, &sum) ||
      __builtin_add_overflow(sum, kUnprintableMarginTwips, &sum))
    return std::nullopt;
  if (sum < -print::kMaxTwips || sum > print::kMaxTwips)
    return std::nullopt;
  return static_cast<int32_t>(sum);
}

Status OutOfRange() {
  return RtError{kErrInvalidCall,
                 std::string(RtErrorText(kErrInvalidCall)) + ": printer position out of range"};
}

}  // namespace

Printer::Printer(Application& app) : app_(app) {}

Printer::~Printer() {
  KillDoc();
}

Status Printer::SetFontName(std::string_view name) {
  if (name.empty())
    return FormsRtError(kErrInvalidPropertyValue);
  font_name_ = std::string(name);
  return Ok();
}

Status Printer::SetFontSize(double points) {
  // Written as a negated range so that NaN, which fails every comparison, is rejected too.
  if (!(points > 0.0 && points <= text::kLargestPointSize))
    return FormsRtError(kErrInvalidPropertyValue);
  font_size_ = points;
  return Ok();
}

Result<text::SizedFont> Printer::Font() const {
  return text::ResolveFont(font_name_, font_size_, font_bold_);
}

Result<int64_t> Printer::TextWidth(std::string_view text) const {
  Result<text::SizedFont> font = Font();
  if (!font.ok())
    return font.error();
  Result<text::FontMetrics*> fonts = app_.Fonts();
  if (!fonts.ok())
    return fonts.error();
  return (*fonts)->TextWidth(*font, text);
}

Result<int64_t> Printer::TextHeight(std::string_view text) const {
  Result<text::SizedFont> font = Font();
  if (!font.ok())
    return font.error();
  Result<text::FontMetrics*> fonts = app_.Fonts();
  if (!fonts.ok())
    return fonts.error();
  return (*fonts)->TextHeight(*font, text);
}

int Printer::page() const {
  return document_ ? static_cast<int>(document_->page_count()) : 0;
}

Status Printer::OpenDocument() {
  if (document_)
    return Ok();
  Result<print::PrintDocument> started = print::PrintDocument::Start("", app_.title());
  if (!started.ok())
    return started.error();
  // Stored only after a successful start, so a later Print or NewPage tries again after a failure.
  document_.emplace(std::move(started).value());
  return Ok();
}

void Printer::ResetPosition() {
  current_x_ = 0;
  current_y_ = 0;
}

Status Printer::Print(std::string_view text, LineEnd end) {
  Result<text::SizedFont> font = Font();
  if (!font.ok())
    return font.error();
  Result<text::FontMetrics*> fonts = app_.Fonts();
  if (!fonts.ok())
    return fonts.error();
  // Opened only once the font and metrics are there, so a font that cannot be resolved does not
  // start a document.
  if (Status opened = OpenDocument(); !opened.ok())
    return opened;
  const int64_t line_height = (*fonts)->LineHeight(*font);
  const std::vector<std::string_view> lines = SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      current_x_ = 0;
      current_y_ += line_height;
    }
    // A failure stops here: lines already added stay in the document, and the current position
    // stays at the line that failed.
    if (Status printed = PrintLine(lines[i], *font, line_height); !printed.ok())
      return printed;
  }
  if (end == LineEnd::kStayOnLine) {
    current_x_ += (*fonts)->LineWidth(*font, lines.back());
  } else {
    current_x_ = 0;
    current_y_ += line_height;
  }
  return Ok();
}

Status Printer::PrintLine(std::string_view line, const text::SizedFont& font, int64_t line_height) {
  std::optional<int32_t> y = PagePosition(origin_y_, current_y_);
  // The y value already includes origin and margin, so the limit is 360 + 15120 = 15480. With
  // origin 0 and a line height of 240, a line at 14880 just fits and one at 14881 goes to a new
  // page.
  if (y && current_y_ > 0 && *y + line_height > kUnprintableMarginTwips + kPrintableHeightTwips) {
    // NewPage sets both coordinates to 0, so x is saved around it and y is worked out again. Print
    // then goes on counting from the new page's position.
    const int64_t x = current_x_;
    if (Status paged = NewPage(); !paged.ok())
      return paged;
    current_x_ = x;
    y = PagePosition(origin_y_, current_y_);
  }
  const std::optional<int32_t> x = PagePosition(origin_x_, current_x_);
  if (!x || !y)
    return OutOfRange();
  print::TextRun run;
  run.x = *x;
  run.y = *y;
  run.font = font_name_;
  run.size = font_size_;
  run.bold = font.bold;
  run.text = std::string(line);
  // Relies on Print having opened the document before calling here.
  return document_->AddText(std::move(run));
}

Status Printer::NewPage() {
  if (Status opened = OpenDocument(); !opened.ok())
    return opened;
  if (Status paged = document_->NewPage(); !paged.ok())
    return paged;
  // Reached only on success, so a failed page change keeps the position.
  ResetPosition();
  return Ok();
}

Status Printer::EndDoc() {
  if (!document_)
    return Ok();
  Result<print::EndedDocument> ended = document_->End();
  // Dropped before the result is checked, so the document is over on failure as well, while
  // last_job_number_ keeps its earlier value.
  document_.reset();
  ResetPosition();
  if (!ended.ok())
    return ended.error();
  last_job_number_ = ended->job_number;
  return Ok();
}

void Printer::KillDoc() {
  // Without a document the position is left alone too, so coordinates set before the first Print
  // survive this call.
  if (!document_)
    return;
  document_->Kill();
  document_.reset();
  ResetPosition();
}

}  // namespace nb::forms
