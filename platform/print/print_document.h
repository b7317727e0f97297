// A document being printed: what the forms runtime's printer object sits on. It collects pages
// of text runs and lines in memory; End writes the whole job into the spool (spool.h) before it
// returns and then hands it to its driver's processor (handover.h); Kill drops it and leaves
// nothing anywhere.
//
// Errors: 482 "Printer error" (with the reason) for no default printer or a printer that is
// not installed; 5 for a run or line the job format cannot hold (see the limits in job.h) and
// for any call after End or Kill; the spool's errors from End (61 "Disk full", 70, 75) with
// nothing left in the spool.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/print/handover.h"
#include "platform/print/job.h"

namespace nb::print {

struct EndedDocument {
  uint32_t job_number = 0;
  HandOver hand_over = HandOver::kWaiting;
};

class PrintDocument {
 public:
  // Starts a document named document on printer_name, or on the default printer (win.ini
  // [windows] device) when printer_name is empty. The printer must be in the spooler's
  // configuration; the job goes to its driver there.
  static Result<PrintDocument> Start(std::string_view printer_name, std::string_view document);

  // Onto the current page (the first page exists from the start).
  Status AddText(TextRun run);
  Status AddLine(PageLine line);
  Status NewPage();
  // The pages so far, the current one last.
  std::size_t page_count() const { return job_.pages.size(); }

  // Writes the job and hands it over; the document is finished, also on failure.
  Result<EndedDocument> End();
  // Drops the document without printing anything.
  void Kill();

  const std::string& printer() const { return job_.printer; }
  const std::string& driver() const { return job_.driver; }

 private:
  explicit PrintDocument(PrintJob job) : job_(std::move(job)) {}
  Status CheckOpen() const;
  PrintJob job_;
  bool finished_ = false;
};

}  // namespace nb::print
