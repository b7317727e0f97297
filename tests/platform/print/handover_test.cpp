// Documents printed through the spool to their driver's processor: the file printer's program
// writing the job page by page, jobs waiting while no processor is there and taken in order
// when one comes, a registered processor woken by a new job, failing programs, and documents
// killed or refused.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/print/file_printer.h"
#include "platform/print/handover.h"
#include "platform/print/print_document.h"
#include "platform/print/spool.h"
#include "platform/print/spooler_config.h"
#include "platform/world/world.h"
#include "tests/support/scratch_world.h"

namespace {

using nb::print::HandOver;
using nb::print::JobOutcome;
using nb::print::PrintDocument;
using nb::print::PrintJob;
using nb::print::ProcessorClaim;
using nb::print::TextRun;

// Prints documents through a scratch spool and checks where each job ends up: handed to its
// driver's program, left waiting, or put aside as failed or damaged. InstallPrinter ties a printer
// to a driver and its program, PrintOne takes a document from Start to End, and End reports how
// the hand-over went. A driver without a program keeps its jobs until a ProcessorClaim for that
// driver takes them. Driver programs are given as drive paths, so host paths are converted first,
// with an empty string after a failed conversion.
std::string DrivePathOfHost(const std::string& host) {
  nb::Result<std::string> drive = nb::world::HostToDrive(host);
  EXPECT_TRUE(drive.ok());
  return drive.ok() ? *drive : std::string();
}

// The environment variable wins over the compiled-in directory of the same name, and an empty
// variable counts as unset. Tests that expect delivery need the program to be there.
std::string FilePrinterProgram() {
  const char* bin = std::getenv("NB_BIN_DIR");
  return DrivePathOfHost(std::string(bin != nullptr && *bin != '\0' ? bin : NB_BIN_DIR) +
                         "/nbprintfile");
}

// Builds a run with a fixed font and size, so that the tests vary only position, text and weight.
TextRun Text(int32_t x, int32_t y, std::string text, bool bold = false) {
  return TextRun{x, y, "MS Sans Serif", 8.25, bold, std::move(text)};
}

// Every test starts from its own scratch world, so job numbers begin at 1 and no default printer
// is set until a test sets one.
class HandOverTest : public nb::testing::ScratchWorldTest {
 protected:
  // A printer on its own driver, whose processor program is program (a drive path or none).
  void InstallPrinter(const std::string& printer, const std::string& driver,
                      const std::string& program) {
    // The driver is added before the printer that refers to it. Calling this again with the same
    // names replaces the program, which the missing-program test relies on.
    nb::print::DriverEntry entry;
    entry.name = driver;
    entry.driver_path = "c:\\windows\\system32\\" + driver + ".drv";
    // An empty string means no program: jobs then wait for a processor that claims the driver.
    entry.processor = program;
    ASSERT_TRUE(nb::print::AddDriver(entry).ok());
    nb::print::PrinterEntry printer_entry;
    printer_entry.name = printer;
    printer_entry.driver = driver;
    printer_entry.port = "LPT1:";
    ASSERT_TRUE(nb::print::AddPrinter(printer_entry).ok());
  }

  // Prints a one-page document with one run of text; its job number, 0 on failure.
  uint32_t PrintOne(const std::string& printer, const std::string& text, HandOver expected) {
    // The document is named "doc " plus the text, and that name returns in the printed file:
    // "early" gives "1-doc early.txt".
    nb::Result<PrintDocument> doc = PrintDocument::Start(printer, "doc " + text);
    EXPECT_TRUE(doc.ok()) << doc.error().description;
    if (!doc.ok())
      return 0;
    EXPECT_TRUE(doc->AddText(Text(0, 0, text)).ok());
    // Ending the document is the step that spools the job and tries to hand it over.
    nb::Result<nb::print::EndedDocument> ended = doc->End();
    EXPECT_TRUE(ended.ok()) << ended.error().description;
    if (!ended.ok())
      return 0;
    // Checked here, so that each caller states the hand-over it expects along with the text.
    EXPECT_EQ(ended->hand_over, expected) << text;
    return ended->job_number;
  }

  // Numbers of the jobs still in the spool folder; delivered, failed and damaged ones are no
  // longer among them.
  std::vector<uint32_t> Waiting() { return nb::print::WaitingJobNumbers(Host("spool")); }
};

TEST_F(HandOverTest, TheFilePrinterWritesEachJobPageByPage) {
  ASSERT_TRUE(nb::print::InstallFilePrinter(FilePrinterProgram()).ok());
  // Has to come before Start, because the empty printer name below stands for the default printer.
  ASSERT_TRUE(nb::print::SetDefaultPrinter(nb::print::kFilePrinterName).ok());
  nb::Result<PrintDocument> doc = PrintDocument::Start("", "Ostrel Log");
  ASSERT_TRUE(doc.ok()) << doc.error().description;
  EXPECT_EQ(doc->printer(), "File Printer");
  ASSERT_TRUE(doc->AddText(Text(0, 0, "Veltrex Duvivez Log", true)).ok());
  ASSERT_TRUE(doc->AddText(Text(8000, 0, "1/2/03 4:05 PM", true)).ok());
  // A drawn line leaves no trace in the expected text: the file printer writes only text runs.
  ASSERT_TRUE(doc->AddLine({0, 300, 10080, 300}).ok());
  ASSERT_TRUE(doc->AddText(Text(0, 480, "first body line")).ok());
  ASSERT_TRUE(doc->NewPage().ok());
  ASSERT_TRUE(doc->AddText(Text(0, 0, "  second page, blanks kept  ")).ok());
  // An empty run still counts as a line, and becomes the bare newline after the second page's
  // text.
  ASSERT_TRUE(doc->AddText(Text(0, 240, "")).ok());
  ASSERT_TRUE(doc->NewPage().ok());  // a last page with nothing on it
  nb::Result<nb::print::EndedDocument> ended = doc->End();
  ASSERT_TRUE(ended.ok()) << ended.error().description;
  EXPECT_EQ(ended->job_number, 1u);
  EXPECT_EQ(ended->hand_over, HandOver::kDelivered);
  // Each run gives one line in the order added, so the title and the date stand on separate lines
  // although they share a height. A form feed and a newline come before each page after the first;
  // the empty third page is just that pair. The file can be read at once because the program has
  // finished when End returns.
  EXPECT_EQ(ReadFile("printed/1-Ostrel Log.txt"),
            "Veltrex Duvivez Log\n1/2/03 4:05 PM\nfirst body line\n"
            "\f\n  second page, blanks kept  \n\n"
            "\f\n");
  EXPECT_TRUE(Waiting().empty());
  // An ended document takes no more text.
  EXPECT_FALSE(doc->AddText(Text(0, 0, "after the end")).ok());
}

TEST_F(HandOverTest, JobsWaitWithoutAProcessorAndAreTakenInOrderWhenOneComes) {
  // No program and no claim, so both jobs below can only wait.
  InstallPrinter("Queue", "waiter", "");
  const uint32_t first = PrintOne("Queue", "one", HandOver::kWaiting);
  const uint32_t second = PrintOne("Queue", "two", HandOver::kWaiting);
  EXPECT_EQ(Waiting(), (std::vector<uint32_t>{first, second}));

  // The driver was installed as "waiter": a claim matches it without regard to case.
  nb::Result<ProcessorClaim> claim = ProcessorClaim::Claim("WAITER");
  ASSERT_TRUE(claim.ok()) << claim.error().description;
  std::vector<std::string> taken;
  // A default JobOutcome counts as done, so each job leaves the spool once the callback returns.
  // The text is noted to show that the older job comes first.
  const std::size_t count = claim->TakeWaitingJobs([&](const PrintJob& job, const std::string&) {
    taken.push_back(job.pages[0].runs[0].text);
    return JobOutcome{};
  });
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(taken, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(Waiting().empty());
}

TEST_F(HandOverTest, ARegisteredProcessorIsWokenByANewJob) {
  InstallPrinter("Maker", "nbmaker", "");
  InstallPrinter("Other", "other", "");
  nb::Result<ProcessorClaim> claim = ProcessorClaim::Claim("nbmaker");
  ASSERT_TRUE(claim.ok()) << claim.error().description;
  // A driver has one processor at a time. The second claim differs only in case and must fail
  // while the first is held.
  nb::Result<ProcessorClaim> second = ProcessorClaim::Claim("NBMAKER");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.code(), 70);

  // A timeout of 0 asks without waiting, and nothing has been printed yet.
  EXPECT_FALSE(claim->WaitForJobs(std::chrono::milliseconds(0)));
  // Belongs to another driver, so the claim held here makes no difference to it and it waits.
  const uint32_t other = PrintOne("Other", "not mine", HandOver::kWaiting);
  // Neither waiting nor delivered: a registered processor was told of the job and has yet to take
  // it.
  const uint32_t mine = PrintOne("Maker", "mine", HandOver::kToProcessor);
  // The job came before this wait began, so its signal must not be lost. The ten seconds are only
  // an upper bound.
  EXPECT_TRUE(claim->WaitForJobs(std::chrono::seconds(10)));
  std::vector<uint32_t> taken;
  claim->TakeWaitingJobs([&](const PrintJob& job, const std::string& path) {
    taken.push_back(job.number);
    // The callback is also given the path of the job's own spool file.
    EXPECT_EQ(path, nb::print::SpoolJobPath(Host("spool"), job.number));
    return JobOutcome{};
  });
  EXPECT_EQ(taken, (std::vector<uint32_t>{mine}));
  // Taking jobs passes over those of other drivers and leaves them in place.
  EXPECT_EQ(Waiting(), (std::vector<uint32_t>{other}));
}

TEST_F(HandOverTest, AMissingProgramLeavesJobsWaitingUntilItIsThere) {
  // The program's path leads nowhere, so the hand-over fails softly: the job is kept, not put
  // aside.
  InstallPrinter("Later", "later", "c:\\windows\\system32\\missing-processor");
  const uint32_t first = PrintOne("Later", "early", HandOver::kWaiting);
  ASSERT_EQ(Waiting(), (std::vector<uint32_t>{first}));
  InstallPrinter("Later", "later", FilePrinterProgram());
  // This one hand-over starts the program for the older job too, so both files exist afterwards
  // and nothing waits.
  const uint32_t second = PrintOne("Later", "late", HandOver::kDelivered);
  EXPECT_TRUE(Waiting().empty());
  EXPECT_EQ(ReadFile("printed/" + std::to_string(first) + "-doc early.txt"), "early\n");
  EXPECT_EQ(ReadFile("printed/" + std::to_string(second) + "-doc late.txt"), "late\n");
}

TEST_F(HandOverTest, AFailingProgramPutsItsJobAsideAndTheNextJobsStillGo) {
  // The standard program false does nothing but end with status 1.
  InstallPrinter("Broken", "broken", "z:\\bin\\false");
  // Delivered means that a program was run for the job, not that it succeeded; the failure shows
  // in the folder for failed jobs.
  const uint32_t job = PrintOne("Broken", "lost?", HandOver::kDelivered);
  EXPECT_TRUE(Waiting().empty());
  EXPECT_TRUE(Exists("spool/failed/" + std::to_string(job) + ".job"));
  const auto reason = ReadFile("spool/failed/" + std::to_string(job) + ".reason");
  ASSERT_TRUE(reason.has_value());
  EXPECT_NE(reason->find("ended with status 1"), std::string::npos) << *reason;
  // The failed job has left the queue, so it cannot hold up the one behind it.
  PrintOne("Broken", "next", HandOver::kDelivered);
  EXPECT_TRUE(Waiting().empty());
}

TEST_F(HandOverTest, AProcessorSkipsDamagedJobsAndPutsThemAside) {
  InstallPrinter("Queue", "waiter", "");
  // Cut off after the printer line, but under a valid file name, so it takes number 1 and the good
  // job becomes 2.
  WriteFile("spool/1.job", "NBJOB 1\nJob 1\nPrinter Queue\n");
  const uint32_t good = PrintOne("Queue", "good", HandOver::kWaiting);
  EXPECT_EQ(good, 2u);
  nb::Result<ProcessorClaim> claim = ProcessorClaim::Claim("waiter");
  ASSERT_TRUE(claim.ok());
  std::vector<uint32_t> taken;
  std::vector<std::pair<uint32_t, std::string>> damaged;
  // The first callback gets whole jobs; the second gets the number and reason of each damaged one,
  // which has no job to pass on.
  claim->TakeWaitingJobs(
      [&](const PrintJob& job, const std::string&) {
        taken.push_back(job.number);
        return JobOutcome{};
      },
      [&](uint32_t number, const std::string& reason) { damaged.emplace_back(number, reason); });
  EXPECT_EQ(taken, (std::vector<uint32_t>{good}));
  // The processor hears of the damaged one, so that whoever waits for it can be told.
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_EQ(damaged[0].first, 1u);
  EXPECT_NE(damaged[0].second.find("damaged print job"), std::string::npos) << damaged[0].second;
  EXPECT_TRUE(Exists("spool/damaged/1.job"));
  EXPECT_TRUE(Exists("spool/damaged/1.reason"));
}

TEST_F(HandOverTest, AKilledDocumentLeavesNothingAndBadStartsAreRefused) {
  InstallPrinter("Queue", "waiter", "");
  // "queue" finds the printer installed as "Queue".
  nb::Result<PrintDocument> doc = PrintDocument::Start("queue", "killed");
  ASSERT_TRUE(doc.ok());
  ASSERT_TRUE(doc->AddText(Text(0, 0, "never printed")).ok());
  doc->Kill();
  // After Kill both adding and ending fail with the same code, and no job reaches the spool.
  EXPECT_EQ(doc->AddText(Text(0, 0, "after kill")).code(), 5);
  EXPECT_EQ(doc->End().code(), 5);
  EXPECT_TRUE(Waiting().empty());

  // No default printer has been set in this test, so an empty name has nothing to stand for.
  nb::Result<PrintDocument> no_default = PrintDocument::Start("", "x");
  ASSERT_FALSE(no_default.ok());
  EXPECT_EQ(no_default.code(), 482);
  nb::Result<PrintDocument> unknown = PrintDocument::Start("Nowhere", "x");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.code(), 482);
  // The message names the printer that was asked for.
  EXPECT_NE(unknown.error().description.find("Nowhere"), std::string::npos);

  nb::Result<PrintDocument> ok = PrintDocument::Start("Queue", "x");
  ASSERT_TRUE(ok.ok());
  // An empty font name is refused when the run is added, not later when the job is written.
  EXPECT_EQ(ok->AddText(TextRun{0, 0, "", 8.25, false, "no font"}).code(), 5);
  // One more than the limit, in the last of the four coordinates.
  EXPECT_EQ(ok->AddLine({0, 0, 0, nb::print::kMaxTwips + 1}).code(), 5);
}

}  // namespace
