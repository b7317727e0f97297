// The Printer object in worlds made by nbworld: documents through the file printer checked page
// by page (automatic new pages at the bottom), where the runs land on the paper (read back from
// a printer without a processor, whose jobs wait in the spool), measuring as platform/text
// does, KillDoc leaving nothing, and no default printer.
#include "platform/forms/printer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/forms/application.h"
#include "platform/print/file_printer.h"
#include "platform/print/spool.h"
#include "platform/print/spooler_config.h"
#include "platform/text/font_metrics.h"
#include "tests/support/desktop_world.h"
#include "tests/support/scratch_world.h"

namespace nb::forms::testing {
namespace {

using LineEnd = Printer::LineEnd;

class PrinterTest : public nb::testing::ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    // The world as nbworld makes it: the file printer installed and the default printer.
    desktop::testing::Child nbworld;
    ASSERT_TRUE(nbworld.Start({std::string(NB_BIN_DIR) + "/nbworld", "init", "--force", root_}));
    ASSERT_EQ(nbworld.Stop(std::chrono::seconds(30)), 0);
    app_ = std::make_unique<Application>("Veltrex Duvivez");
    printer_ = std::make_unique<Printer>(*app_);
  }
  void TearDown() override {
    printer_.reset();
    app_.reset();
    ScratchWorldTest::TearDown();
  }

  // A printer whose driver has no processor: its jobs wait in the spool to be read back.
  void InstallWaitingPrinter() {
    print::DriverEntry driver;
    driver.name = "waiter";
    driver.driver_path = "c:\\windows\\system32\\waiter.drv";
    ASSERT_TRUE(print::AddDriver(driver).ok());
    print::PrinterEntry entry;
    entry.name = "Queue";
    entry.driver = "waiter";
    entry.port = "LPT1:";
    ASSERT_TRUE(print::AddPrinter(entry).ok());
    ASSERT_TRUE(print::SetDefaultPrinter("Queue").ok());
  }
  std::vector<uint32_t> Waiting() { return print::WaitingJobNumbers(Host("spool")); }

  int64_t LineHeight() { return *printer_->TextHeight("Ag"); }

  std::unique_ptr<Application> app_;
  std::unique_ptr<Printer> printer_;
};

TEST_F(PrinterTest, TwoPagesThroughTheFilePrinterWithANewPageAtTheBottom) {
  ASSERT_TRUE(print::SetDefaultPrinter(print::kFilePrinterName).ok());
  const int64_t line = LineHeight();
  const int64_t lines_per_page = printer_->scale_height() / line;
  ASSERT_GT(lines_per_page, 10);
  printer_->SetFontBold(true);
  ASSERT_TRUE(printer_->Print("Veltrex Duvivez Log", LineEnd::kStayOnLine).ok());
  EXPECT_EQ(printer_->current_y(), 0);
  printer_->SetCurrentX(printer_->scale_width() - *printer_->TextWidth("1/2/03 4:05 PM"));
  ASSERT_TRUE(printer_->Print("1/2/03 4:05 PM").ok());
  EXPECT_EQ(printer_->current_x(), 0);
  EXPECT_EQ(printer_->current_y(), line);
  printer_->SetFontBold(false);
  // The page holds lines_per_page lines: the header and lines_per_page - 1 of these; the
  // rest goes onto the second page without being asked.
  std::string expected = "Veltrex Duvivez Log\n1/2/03 4:05 PM\n";
  for (int64_t i = 1; i <= lines_per_page + 2; ++i) {
    const std::string text = "line " + std::to_string(i);
    ASSERT_TRUE(printer_->Print(text).ok()) << text;
    if (i == lines_per_page)
      expected += "\f\n";
    expected += text + "\n";
    EXPECT_EQ(printer_->page(), i < lines_per_page ? 1 : 2) << text;
  }
  EXPECT_EQ(printer_->current_y(), 3 * line);
  ASSERT_TRUE(printer_->EndDoc().ok());
  EXPECT_FALSE(printer_->printing());
  EXPECT_EQ(printer_->last_job_number(), 1u);
  EXPECT_EQ(ReadFile("printed/1-Veltrex Duvivez.txt").value_or("(none)"), expected);
  EXPECT_TRUE(Waiting().empty());
}

TEST_F(PrinterTest, RunsLandInThePrintableAreaOfALetterPage) {
  InstallWaitingPrinter();
  EXPECT_EQ(printer_->scale_width(), 11520);
  EXPECT_EQ(printer_->scale_height(), 15120);
  const int64_t line = LineHeight();
  // The origin half an inch inside the printable area, as the log print-out sets it.
  printer_->SetOrigin(720, 720);
  ASSERT_TRUE(printer_->Print("Title", LineEnd::kStayOnLine).ok());
  EXPECT_EQ(printer_->current_x(), *printer_->TextWidth("Title"));
  ASSERT_TRUE(printer_->Print(" rest").ok());
  EXPECT_EQ(printer_->current_x(), 0);
  // Several lines in one Print: each further line starts at x 0.
  printer_->SetCurrentX(100);
  ASSERT_TRUE(printer_->Print("first\r\nsecond\rthird\n").ok());
  EXPECT_EQ(printer_->current_y(), 5 * line);
  // Not wrapped: a line longer than the page stays one run.
  const std::string wide(400, 'W');
  ASSERT_GT(*printer_->TextWidth(wide), printer_->scale_width());
  ASSERT_TRUE(printer_->Print(wide).ok());
  // A line that would pass the bottom: the next page, at y 0, CurrentX kept. One that just
  // fits stays.
  printer_->SetCurrentY(printer_->scale_height() - 720 - line);
  ASSERT_TRUE(printer_->Print("last fitting", LineEnd::kStayOnLine).ok());
  EXPECT_EQ(printer_->page(), 1);
  printer_->SetCurrentX(50);
  printer_->SetCurrentY(printer_->scale_height() - 720 - line + 1);
  ASSERT_TRUE(printer_->Print("overflow").ok());
  EXPECT_EQ(printer_->page(), 2);
  EXPECT_EQ(printer_->current_y(), line);
  ASSERT_TRUE(printer_->NewPage().ok());
  EXPECT_EQ(printer_->current_x(), 0);
  EXPECT_EQ(printer_->current_y(), 0);
  // Beyond what a job can hold: refused, nothing moves.
  printer_->SetCurrentX(INT64_MAX);
  EXPECT_EQ(printer_->Print("far").code(), 5);
  EXPECT_EQ(printer_->current_x(), INT64_MAX);
  ASSERT_TRUE(printer_->EndDoc().ok());

  ASSERT_EQ(Waiting().size(), 1u);
  Result<print::PrintJob> job = print::ReadSpoolJob(Host("spool"), Waiting()[0]);
  ASSERT_TRUE(job.ok()) << job.error().description;
  EXPECT_EQ(job->printer, "Queue");
  EXPECT_EQ(job->document, "Veltrex Duvivez");
  ASSERT_EQ(job->pages.size(), 3u);
  const int32_t left = 360 + 720;  // unprintable margin plus the moved origin
  const auto at = [](int32_t x, int32_t y, const std::string& text) {
    return print::TextRun{x, y, "Courier New", 10.0, false, text};
  };
  const auto width = [&](const char* text) {
    return static_cast<int32_t>(*printer_->TextWidth(text));
  };
  const auto l = static_cast<int32_t>(line);
  const auto bottom = static_cast<int32_t>(360 + printer_->scale_height() - line);
  EXPECT_EQ(job->pages[0].runs,
            (std::vector<print::TextRun>{
                at(left, left, "Title"), at(left + width("Title"), left, " rest"),
                at(left + 100, left + l, "first"), at(left, left + 2 * l, "second"),
                at(left, left + 3 * l, "third"), at(left, left + 4 * l, ""),
                at(left, left + 5 * l, wide), at(left, bottom, "last fitting")}));
  EXPECT_EQ(job->pages[1].runs, (std::vector<print::TextRun>{at(left + 50, left, "overflow")}));
  EXPECT_TRUE(job->pages[2].runs.empty());
}

TEST_F(PrinterTest, MeasuresAsPlatformTextDoes) {
  Result<text::FontMetrics> fonts = text::FontMetrics::Open();
  ASSERT_TRUE(fonts.ok()) << fonts.error().description;
  struct Case {
    const char* font;
    double size;
    bool bold;
    const char* text;
  };
  const Case cases[] = {
      {"Courier New", 10.0, false, "Veltrex Duvivez Log"},
      {"MS Sans Serif", 8.25, true, "Page 12"},
      {"Arial", 12.0, false, "two\r\nlines, the second longer"},
      {"Fixedsys", 9.0, false, ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(printer_->SetFontName(c.font).ok());
    ASSERT_TRUE(printer_->SetFontSize(c.size).ok());
    printer_->SetFontBold(c.bold);
    Result<text::SizedFont> font = text::ResolveFont(c.font, c.size, c.bold);
    ASSERT_TRUE(font.ok());
    EXPECT_EQ(*printer_->TextWidth(c.text), fonts->TextWidth(*font, c.text)) << c.text;
    EXPECT_EQ(*printer_->TextHeight(c.text), fonts->TextHeight(*font, c.text)) << c.text;
  }
  for (double bad : {0.0, -1.0, 2160.5}) {
    EXPECT_EQ(printer_->SetFontSize(bad).code(), 380) << bad;
  }
  EXPECT_EQ(printer_->SetFontName("").code(), 380);
  EXPECT_EQ(printer_->font_name(), "Fixedsys");
  EXPECT_EQ(printer_->font_size(), 9.0);
}

TEST_F(PrinterTest, KillDocLeavesNothing) {
  ASSERT_TRUE(print::SetDefaultPrinter(print::kFilePrinterName).ok());
  ASSERT_TRUE(printer_->Print("never printed").ok());
  ASSERT_TRUE(printer_->NewPage().ok());
  EXPECT_TRUE(printer_->printing());
  printer_->KillDoc();
  EXPECT_FALSE(printer_->printing());
  EXPECT_EQ(printer_->current_y(), 0);
  ASSERT_TRUE(printer_->EndDoc().ok());  // nothing open: nothing happens
  EXPECT_TRUE(Waiting().empty());
  EXPECT_FALSE(Exists("spool/last-job"));
  EXPECT_TRUE(std::filesystem::is_empty(Host("printed")));
  // The next document is a new one.
  ASSERT_TRUE(printer_->Print("printed").ok());
  ASSERT_TRUE(printer_->EndDoc().ok());
  EXPECT_EQ(
      ReadFile("printed/" + std::to_string(printer_->last_job_number()) + "-Veltrex Duvivez.txt"),
      "printed\n");
}

TEST_F(PrinterTest, NoDefaultPrinterGives482) {
  WriteFile("drive_c/windows/win.ini", "");
  for (int step = 0; step < 2; ++step) {
    Status printed = step == 0 ? printer_->Print("x") : printer_->NewPage();
    ASSERT_EQ(printed.code(), 482);
    EXPECT_EQ(printed.error().description.rfind("Printer error", 0), 0u)
        << printed.error().description;
    EXPECT_FALSE(printer_->printing());
    EXPECT_EQ(printer_->current_y(), 0);
  }
  // A default that is not installed is the same error.
  WriteFile("drive_c/windows/win.ini", "[windows]\ndevice=Gone,gone,LPT1:\n");
  EXPECT_EQ(printer_->Print("x").code(), 482);
  EXPECT_TRUE(Waiting().empty());
}

}  // namespace
}  // namespace nb::forms::testing
