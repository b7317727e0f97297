// The log viewer on a private desktop, in a world made by nbworld, driven with Alt+letter, Enter
// and Esc: no log, the size limit (64000 shown, 64001 and several megabytes refused at once with
// the path), a log that is not text, typing that changes nothing, Copy to the desktop's
// clipboard, Clear with both answers, and the log printed to the world's file printer, checked
// page by page.
#include "app/ui/log_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/config/settings.h"
#include "app/ui/main_form.h"
#include "platform/forms/printer.h"
#include "platform/print/file_printer.h"
#include "platform/print/spooler_config.h"
#include "tests/app/ui/dialog_driver.h"
#include "tests/support/desktop_world.h"

namespace nb::ui {
namespace {

using desktop::testing::Child;
using desktop::testing::WaitFor;
using testing::DialogDriver;
using testing::ScriptedBoxes;
using Step = DialogDriver::Step;

// Opens the log viewer on a log written by each test and checks what it shows, copies, clears and
// prints. A test hands its steps to the driver before ViewLog is called; they play while the
// viewer is open, and values they capture are checked once it has gone. Message boxes go to a
// scripted recorder that also supplies the answers. Print jobs end up as files, which are read
// back page by page and removed before the next job. The program settings are shared by the whole
// process, so they are reset after each test.
constexpr const char* kLogPath = R"(c:\maker\nbmaker.log)";
constexpr const char* kNoLog = "There is no log file in the current output directory.";
constexpr const char* kCopyAll =
    "No text is selected. Do you want to copy the entire log file to the clipboard?";
constexpr const char* kClear = "Are you sure you want to clear the Veltrex Duvivez log file?";

class LogFormTest : public desktop::testing::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    Child init;
    // The world must exist, with exit code 0, before the Maker's directory is added to its drive.
    ASSERT_TRUE(init.Start({BinPath("nbworld"), "init", root_}));
    ASSERT_EQ(init.Stop(std::chrono::seconds(20)), 0);
    std::filesystem::create_directories(root_ + "/drive_c/maker");
    // The viewer looks for the log in the Maker's location, and c:\maker is the directory just
    // created under drive_c.
    config::ProgramSettings().Locations[config::SLOT_MAKER] = R"(c:\maker)";
    app_ = std::make_unique<forms::Application>("Veltrex Duvivez");
    ASSERT_TRUE(app_->Start().ok());
    forms::SetMessageBoxes(&boxes_);
    driver_ = std::make_unique<DialogDriver>(*app_);
  }
  // Takes things down in reverse: the driver was built on the application and goes first, and the
  // boxes are unhooked while boxes_ still exists.
  void TearDown() override {
    driver_.reset();
    forms::SetMessageBoxes(nullptr);
    app_.reset();
    config::ProgramSettings() = config::SettingsRecord{};
    DesktopTest::TearDown();
  }

  std::string LogHost() const { return root_ + "/drive_c/maker/nbmaker.log"; }
  // Binary mode writes CR LF, NUL and other bytes as given. The temporary stream is closed at the
  // end of the statement, so the log is complete before the viewer opens it, and an earlier log is
  // overwritten.
  void WriteLog(const std::string& bytes) const {
    std::ofstream(LogHost(), std::ios::binary) << bytes;
  }
  // Lines "line 1" .. "line n", each ended by CR LF.
  static std::string Lines(int n, int from = 1) {
    std::string text;
    for (int i = from; i < from + n; ++i)
      text += "line " + std::to_string(i) + "\r\n";
    return text;
  }

  // Runs the viewer with the script.
  void Run(std::vector<Step> steps) {
    // The script must be queued first, because ViewLog comes back only when the viewer has closed.
    // A script that did not reach its end shows up in finished().
    driver_->Play(std::move(steps));
    ViewLog(*app_);
    EXPECT_TRUE(driver_->finished());
    EXPECT_EQ(app_->FindForm("LogForm"), nullptr);  // unloaded and gone
  }
  // Holds the script until the log form is the one in front. It is needed at the start and again
  // after another dialog has closed, so that the next keys reach the viewer.
  static Step TextShown() {
    return DialogDriver::Until([](forms::Form& d) { return d.name() == "LogForm"; });
  }
  static forms::TextBox& Log(forms::Form& d) { return *d.FindAs<forms::TextBox>("logText"); }
  // The count runs over the whole test, not from the last step, so the second box is awaited with
  // 2.
  Step BoxesShown(std::size_t n) {
    return DialogDriver::Until([this, n](forms::Form&) { return boxes_.boxes.size() >= n; });
  }

  // The pages of the one printed job, each a list of its lines.
  std::vector<std::vector<std::string>> PrintedPages() {
    const std::string folder = root_ + "/printed";
    std::string file;
    // The job may arrive after the viewer has closed, so both the folder and a file in it are
    // awaited. One file at a time is expected; with several, the last one listed would be taken.
    EXPECT_TRUE(WaitFor([&] {
      if (!std::filesystem::exists(folder))
        return false;
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        file = entry.path();
      return !file.empty();
    }));
    std::ifstream in(file, std::ios::binary);
    // Starts with one page, so output without a form feed still counts as a page. Each line that
    // is just a form feed opens the next one.
    std::vector<std::vector<std::string>> pages(1);
    std::string line;
    while (std::getline(in, line)) {
      if (line == "\f")
        pages.emplace_back();
      else
        pages.back().push_back(line);
    }
    // Without this the next job's wait could end at once on the old file.
    std::filesystem::remove(file);
    return pages;
  }
  // Prints the log: Alt+P, then Enter in the print dialog.
  void PrintLog() {
    ASSERT_TRUE(print::SetDefaultPrinter(print::kFilePrinterName).ok());
    // The second TextShown makes sure the print dialog has gone, so that Esc closes the viewer.
    Run({TextShown(), DialogDriver::Keys("%p"), DialogDriver::Shown("CommonDialogPrint"),
         DialogDriver::Keys("~"), TextShown(), DialogDriver::Keys("{ESC}")});
  }
  // Works out the expected body lines from the printer's own measures, apart from the code under
  // test. Adding half the divisor rounds to the nearest in whole numbers: with lines of 100, a
  // remaining height of 1040 gives 10 and 1060 gives 11.
  int64_t BodyLines() {
    forms::Printer printer(*app_);
    const int64_t line = *printer.TextHeight("Veltrex Duvivez Log");
    const int64_t usable = printer.scale_height() - 1440;
    // (H - 4L) / L to the nearest.
    return (2 * (usable - 4 * line) + line) / (2 * line);
  }

  std::unique_ptr<forms::Application> app_;
  ScriptedBoxes boxes_;
  std::unique_ptr<DialogDriver> driver_;
};

TEST_F(LogFormTest, NoLogFileOrAFolderInItsPlaceIsReported) {
  ViewLog(*app_);
  // A directory now bears the log's name, so a mere test for existence would find something there.
  std::filesystem::create_directories(LogHost());
  ViewLog(*app_);
  ASSERT_EQ(boxes_.Texts(), (std::vector<std::string>{kNoLog, kNoLog}));
  EXPECT_EQ(boxes_.boxes[0].style, forms::kMbOkOnly | forms::kMbExclamation);
  EXPECT_EQ(boxes_.boxes[0].title, "Veltrex Duvivez");
  EXPECT_EQ(app_->FindForm("LogForm"), nullptr);
}

TEST_F(LogFormTest, ALogUpToTheLimitIsShownAndTypingChangesNothing) {
  std::string log = Lines(3);
  // The three lines take 8 bytes each, 24 in all, and 63976 more bring the log to exactly 64000.
  log += std::string(64000 - log.size(), 'x');
  WriteLog(log);
  std::string shown, caption;
  // The text is read inside the script because the form is gone after Run. The text box gets the
  // focus so that the typed keys really go to it.
  Run({TextShown(), DialogDriver::Do([&](forms::Form& d) {
         shown = Log(d).text();
         caption = d.caption();
         (void)Log(d).SetFocus();
       }),
       DialogDriver::Keys("abc{ENTER}"), DialogDriver::Keys("%o")});
  EXPECT_EQ(caption, "Ostrel Log");
  EXPECT_EQ(shown, log);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(LogFormTest, ALargerLogIsRefusedAtOnceWithItsPath) {
  const std::string expected =
      "The log file is too large to be viewed. Please use\r\nan editor or word processor to "
      "view the file:\r\n\r\n" +
      std::string(kLogPath);
  // The first size is one byte past the limit, the second 6291456 bytes.
  for (const std::size_t size : {std::size_t{64001}, std::size_t{6} << 20}) {
    SCOPED_TRACE(size);
    // Each round compares the whole list of boxes, so those of the round before must go.
    boxes_.boxes.clear();
    WriteLog(std::string(size, 'y'));
    // Nothing to play: the viewer goes again before it is seen.
    ViewLog(*app_);
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{expected});
    EXPECT_EQ(boxes_.boxes.at(0).style, forms::kMbOkOnly | forms::kMbExclamation);
    EXPECT_EQ(app_->FindForm("LogForm"), nullptr);
  }
}

TEST_F(LogFormTest, ALogThatIsNotTextShowsItsTextWithTheOtherBytesReplaced) {
  const char bytes[] = "Date  1/2/03\r\n\x01\x02 bin\0ary\x7f\t\xe9t\xe9\r\n";
  // The explicit length keeps the NUL in the middle, where a plain C string would end; the minus 1
  // drops only the terminator.
  WriteLog(std::string(bytes, sizeof bytes - 1));
  std::string shown;
  Run({TextShown(), DialogDriver::Do([&](forms::Form& d) { shown = Log(d).text(); }),
       DialogDriver::Keys("{ESC}")});
  // The bytes 01, 02, 00 and 7f each become one question mark, so the length stays the same. Tab,
  // CR LF and e9 are kept.
  EXPECT_EQ(shown, "Date  1/2/03\r\n?? bin?ary?\t\xe9t\xe9\r\n");
}

TEST_F(LogFormTest, CopyPutsTheSelectionOrWhenAskedTheWholeLogOnTheClipboard) {
  WriteLog(Lines(3));
  ASSERT_TRUE(app_->SetClipboardText("before").ok());
  std::vector<std::string> clipboard;
  // The step is used three times and adds the clipboard's text each time, so the vector shows the
  // state after every copy.
  auto note = DialogDriver::Do([&](forms::Form&) { clipboard.push_back(app_->ClipboardText()); });
  boxes_.answers = {forms::kIdNo, forms::kIdYes};
  Run({TextShown(),
       // Nothing selected, No: the clipboard stays as it was.
       DialogDriver::Keys("%y"), BoxesShown(1), note,
       // Yes: the whole log.
       DialogDriver::Keys("%y"), BoxesShown(2), note,
       // A selection: only that, without asking.
       DialogDriver::Do([](forms::Form& d) {
         (void)Log(d).SetSelStart(8);
         (void)Log(d).SetSelLength(6);
       }),
       DialogDriver::Keys("%y"), note, DialogDriver::Keys("{ESC}")});
  EXPECT_EQ(boxes_.Texts(), (std::vector<std::string>{kCopyAll, kCopyAll}));
  EXPECT_EQ(boxes_.boxes.at(0).style, forms::kMbYesNo | forms::kMbQuestion);
  EXPECT_EQ(clipboard, (std::vector<std::string>{"before", Lines(3), "line 2"}));
}

TEST_F(LogFormTest, ClearAsksThenDeletesTheLogAndEmptiesTheViewer) {
  WriteLog(Lines(2));
  boxes_.answers = {forms::kIdNo, forms::kIdYes};
  std::string after_no, after_yes;
  // Each flag starts as the opposite of what is expected, so a step that did not run makes the
  // test fail.
  bool print_enabled = true, clear_enabled = true, copy_enabled = false;
  // After the second box the script waits for the text to empty, since the box is counted before
  // its answer has taken effect.
  Run({TextShown(), DialogDriver::Keys("%l"), BoxesShown(1),
       DialogDriver::Do([&](forms::Form& d) { after_no = Log(d).text(); }),
       DialogDriver::Keys("%l"), BoxesShown(2),
       DialogDriver::Until([](forms::Form& d) { return Log(d).text().empty(); }),
       DialogDriver::Do([&](forms::Form& d) {
         after_yes = Log(d).text();
         print_enabled = d.Find("cmdPrint")->enabled();
         clear_enabled = d.Find("cmdClear")->enabled();
         copy_enabled = d.Find("cmdCopy")->enabled();
       }),
       DialogDriver::Keys("{ESC}")});
  EXPECT_EQ(boxes_.Texts(), (std::vector<std::string>{kClear, kClear}));
  EXPECT_EQ(boxes_.boxes.at(0).style, forms::kMbYesNo | forms::kMbQuestion);
  EXPECT_EQ(after_no, Lines(2));
  EXPECT_EQ(after_yes, "");
  EXPECT_FALSE(print_enabled);
  EXPECT_FALSE(clear_enabled);
  EXPECT_TRUE(copy_enabled);
  EXPECT_FALSE(std::filesystem::exists(LogHost()));
  // With the earlier boxes dropped, opening the viewer again must report a missing log, which
  // confirms the deletion through the viewer itself.
  boxes_.boxes.clear();
  ViewLog(*app_);
  EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{kNoLog});
}

TEST_F(LogFormTest, PrintsPagesWithTheHeaderTheFooterAndTheBodyLines) {
  const int64_t n = BodyLines();
  ASSERT_GT(n, 10);
  struct Case {
    std::string name;
    std::string log;
    std::vector<std::vector<std::string>> bodies;  // each page's body lines
  };
  auto numbered = [](int count, int from) {
    std::vector<std::string> lines;
    for (int i = from; i < from + count; ++i)
      lines.push_back("line " + std::to_string(i));
    return lines;
  };
  const int per_page = static_cast<int>(n);
  // The log for this case has 19 full pages and 3 lines, but only the first 18 pages are expected
  // to be printed.
  std::vector<std::vector<std::string>> eighteen;
  for (int page = 0; page < 18; ++page)
    eighteen.push_back(numbered(per_page, 1 + page * per_page));
  // A log that fills its pages exactly is followed by one page without body lines, and an empty
  // log still prints one page. A lone CR or a lone LF ends a line just as the pair does.
  const std::vector<Case> cases = {
      {"last line without CR", Lines(per_page) + "tail", {numbered(per_page, 1), {"tail"}}},
      {"exact multiple of a page",
       Lines(2 * per_page),
       {numbered(per_page, 1), numbered(per_page, 1 + per_page), {}}},
      {"empty log", "", {{}}},
      {"more than 18 pages", Lines(19 * per_page + 3), eighteen},
      {"lone line ends", "a\rb\nc\r\n", {{"a", "b", "c"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLog(c.log);
    PrintLog();
    const std::vector<std::vector<std::string>> pages = PrintedPages();
    // Stops here on a mismatch, because the loop below uses the page number as an index into the
    // expected bodies.
    ASSERT_EQ(pages.size(), c.bodies.size());
    std::string date;
    for (std::size_t page = 0; page < pages.size(); ++page) {
      SCOPED_TRACE(page + 1);
      const std::vector<std::string>& lines = pages[page];
      // The title, the date and the page number come first on each page in the file; the body is
      // taken from the fourth line on.
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines[0], "Veltrex Duvivez Log");
      if (page == 0)
        date = lines[1];
      EXPECT_EQ(lines[1], date);  // taken once for the whole print-out
      EXPECT_EQ(lines[2], "Page " + std::to_string(page + 1));
      EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.bodies[page]);
    }
    // The date is the time of the run, so only its ending is checked. The size test comes first so
    // that the substr position can't wrap below zero.
    EXPECT_TRUE(date.size() > 2 && date.substr(date.size() - 2) ==
                                       (date.find(" AM") != std::string::npos ? "AM" : "PM"))
        << date;
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(LogFormTest, PrintingRunsAreWhereTheLayoutPutsThem) {
  // The year counts from 1900 and the month from 0, so 103 and 0 stand for January 2003. Midnight
  // and noon are both written as 12 and differ only in AM and PM.
  std::tm when{};
  when.tm_year = 103;
  when.tm_mon = 0;
  when.tm_mday = 2;
  when.tm_hour = 16;
  when.tm_min = 5;
  EXPECT_EQ(LogPrintDate(when), "1/2/03 4:05 PM");
  when.tm_hour = 0;
  EXPECT_EQ(LogPrintDate(when), "1/2/03 12:05 AM");
  when.tm_hour = 12;
  EXPECT_EQ(LogPrintDate(when), "1/2/03 12:05 PM");
  // Halves go to the even neighbour.
  EXPECT_EQ(BodyLinesPerPage(1450, 100), 10);  // 10.5
  EXPECT_EQ(BodyLinesPerPage(1550, 100), 12);  // 11.5
  EXPECT_EQ(BodyLinesPerPage(1460, 100), 11);
}

TEST_F(LogFormTest, CancellingThePrintDialogPrintsNothing) {
  WriteLog(Lines(2));
  ASSERT_TRUE(print::SetDefaultPrinter(print::kFilePrinterName).ok());
  Run({TextShown(), DialogDriver::Keys("%p"), DialogDriver::Shown("CommonDialogPrint"),
       DialogDriver::Keys("{ESC}"), TextShown(), DialogDriver::Keys("{ESC}")});
  EXPECT_TRUE(boxes_.boxes.empty());
  // The folder itself may exist; what matters is that no job was left in it.
  EXPECT_TRUE(!std::filesystem::exists(root_ + "/printed") ||
              std::filesystem::is_empty(root_ + "/printed"));
}

TEST_F(LogFormTest, TheMainWindowOpensTheViewerFromItsButtonAndMenu) {
  WriteLog(Lines(1));
  Result<std::unique_ptr<MainForm>> made = MainForm::Create(*app_, "c:\\nbostrel.hlp");
  ASSERT_TRUE(made.ok());
  ASSERT_TRUE((*made)->form().Load().ok());
  for (const char* control : {"cmdViewLog", "mnuFileViewLog"}) {
    SCOPED_TRACE(control);
    std::string shown;
    // Queued before the press, as the press opens the viewer and does not return until the script
    // has closed it.
    driver_->Play({TextShown(), DialogDriver::Do([&](forms::Form& d) { shown = Log(d).text(); }),
                   DialogDriver::Keys("{ESC}")});
    (*made)->form().Find(control)->Press();
    EXPECT_TRUE(driver_->finished());
    EXPECT_EQ(shown, Lines(1));
  }
  (void)(*made)->form().Unload();
}

}  // namespace
}  // namespace nb::ui
