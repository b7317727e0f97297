// Collecting a document's pages and ending it into the spool (print_document.h).
#include "platform/print/print_document.h"

#include <algorithm>

#include "platform/base/ansi.h"
#include "platform/print/spool.h"
#include "platform/print/spooler_config.h"

namespace nb::print {
namespace {

// Builds a PrintJob in memory, page by page, and turns it into a job file in the spool when the
// document ends. Start resolves the printer against the spooler's configuration and opens the
// first page; AddText, AddLine and NewPage check their limits before they touch job_, so a refused
// call leaves the job as it was. End and Kill both set finished_, which CheckOpen reports as an
// error to the calls that ask it first.
RtError PrinterError(std::string reason) {
  return RtError{kErrPrinterError, "Printer error: " + std::move(reason)};
}

RtError Refused(const char* reason) {
  return RtError{kErrInvalidCall, std::string("Invalid procedure call or argument: ") + reason};
}

// Both ends count as valid, and so do negative positions: -kMaxTwips passes, -kMaxTwips - 1 does
// not.
bool InTwips(int32_t value) {
  return value >= -kMaxTwips && value <= kMaxTwips;
}

}  // namespace

Result<PrintDocument> PrintDocument::Start(std::string_view printer_name,
                                           std::string_view document) {
  std::string name(printer_name);
  if (name.empty()) {
    const std::optional<DefaultPrinter> fallback = ReadDefaultPrinter();
    if (!fallback)
      return PrinterError("there is no default printer");
    // Just the name is taken from the default printer entry; the driver comes from the
    // configuration below.
    name = fallback->name;
  }
  if (document.size() > kMaxJobTextLength)
    return Refused("document name too long");
  const SpoolerConfig config = ReadSpoolerConfig();
  const auto printer =
      std::find_if(config.printers.begin(), config.printers.end(),
                   [&](const PrinterEntry& entry) { return EqualsNoCase(entry.name, name); });
  if (printer == config.printers.end())
    return PrinterError("the printer " + name + " is not installed");
  PrintJob job;
  // The job carries the configuration's spelling of the name, which may differ in case from the
  // caller's.
  job.printer = printer->name;
  job.driver = printer->driver;
  job.document = std::string(document);
  // AddText and AddLine use pages.back(), which needs at least one page to exist.
  job.pages.emplace_back();
  return PrintDocument(std::move(job));
}

Status PrintDocument::CheckOpen() const {
  if (finished_)
    return Refused("the document has ended");
  return Ok();
}

Status PrintDocument::AddText(TextRun run) {
  if (Status open = CheckOpen(); !open)
    return open;
  if (!InTwips(run.x) || !InTwips(run.y))
    return Refused("text position out of range");
  if (run.font.empty() || run.font.size() > kMaxJobTextLength ||
      run.text.size() > kMaxJobTextLength)
    return Refused("font name empty or too long, or text too long");
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(run.size > 0.0 && run.size <= kMaxFontSize))
    return Refused("font size out of range");
  std::vector<TextRun>& runs = job_.pages.back().runs;
  // Runs and lines are counted apart, so a page can hold kMaxPageRecords of each.
  if (runs.size() >= kMaxPageRecords)
    return Refused("too many text runs on the page");
  runs.push_back(std::move(run));
  return Ok();
}

Status PrintDocument::AddLine(PageLine line) {
  if (Status open = CheckOpen(); !open)
    return open;
  if (!InTwips(line.x1) || !InTwips(line.y1) || !InTwips(line.x2) || !InTwips(line.y2))
    return Refused("line position out of range");
  std::vector<PageLine>& lines = job_.pages.back().lines;
  if (lines.size() >= kMaxPageRecords)
    return Refused("too many lines on the page");
  lines.push_back(line);
  return Ok();
}

Status PrintDocument::NewPage() {
  if (Status open = CheckOpen(); !open)
    return open;
  // The page made by Start counts towards the limit.
  if (job_.pages.size() >= kMaxJobPages)
    return Refused("too many pages");
  job_.pages.emplace_back();
  return Ok();
}

Result<EndedDocument> PrintDocument::End() {
  if (Status open = CheckOpen(); !open)
    return open.error();
  finished_ = true;
  Result<std::string> written = WriteSpoolJob(job_);
  if (!written)
    return written.error();
  EndedDocument ended;
  ended.job_number = job_.number;
  // The job is safe in the spool: a processor that cannot be reached now leaves it waiting.
  Result<HandOver> handed = HandOverWaitingJobs(job_.driver);
  ended.hand_over = handed ? *handed : HandOver::kWaiting;
  // page_count() is 0 from here on, while printer() and driver() still answer.
  job_.pages = {};
  return ended;
}

// Does not ask CheckOpen, so it may follow End or another Kill; a job End has already written
// stays in the spool.
void PrintDocument::Kill() {
  finished_ = true;
  job_.pages = {};
}

}  // namespace nb::print
