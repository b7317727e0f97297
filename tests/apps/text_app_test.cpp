// The plain text application: printing from its command line ("%1" quoted or not, names with
// blanks and quotes), and the per-world behaviours (a dialog dismissed by keys, a box after
// printing, a failure, a hang ended by killing it, a document that stays open).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "tests/apps/apps_world.h"

namespace nb::apps::testing {
namespace {

using ::testing::ElementsAre;

// Runs the plain text program from command lines and checks its exit status, the printed jobs and
// the hold on its document. Apart from the first test, a behaviour section is written before the
// program starts, and the test then waits for the state it brings about, a dialog, an idle program
// or a finished job, before it acts. Printed jobs add up within a test, so the expected counts are
// totals.
const std::string kTwoPages = NumberedLines(1, 3) + "\f" + NumberedLines(4, 5);

using TextAppTest = AppsTest;

TEST_F(TextAppTest, PrintsTwoPagesFromItsCommandLine) {
  // The last row leaves a path with blanks unquoted, so the program has to put the words together
  // again. The names also go with and without ".exe".
  const struct {
    const char* file;
    const char* command;  // %1 stands for the document's path
  } cases[] = {
      {"plain.txt", "nbtextapp.exe /p %1"},
      {"with blanks in it.txt", "nbtextapp.exe /p \"%1\""},
      {"Bob's 'quoted' notes.txt", "nbtextapp /p \"%1\""},
      {"unquoted with blanks.txt", "nbtextapp /p %1"},
  };
  // The rows share one world, so each round waits for one job more and looks at the last, which
  // has the highest job number.
  std::size_t printed = 0;
  for (const auto& c : cases) {
    const std::string path = WriteDocument(c.file, kTwoPages);
    std::string command = c.command;
    // Only the two characters of %1 are replaced, so quotes around it stay. A command without %1
    // would make replace throw.
    command.replace(command.find("%1"), 2, path);
    process::Process* app = Start(command);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(WaitForExit(*app), 0) << command;
    const auto jobs = WaitForPrinted(++printed);
    ASSERT_EQ(jobs.size(), printed);
    // A job's file name ends with a dash, the document's name and ".txt", so plain.txt ends in
    // "-plain.txt.txt".
    EXPECT_THAT(jobs.back().first, ::testing::EndsWith("-" + std::string(c.file) + ".txt"));
    EXPECT_THAT(jobs.back().second, ElementsAre(NumberedRows(1, 3), NumberedRows(4, 5))) << command;
  }
}

TEST_F(TextAppTest, ADialogBeforePrintingIsDismissedByKeys) {
  WriteBehaviour("[nbtextapp]\nDialogTitle=Print Setup\nDialogButtons=OKCancel\n");
  const std::string path = WriteDocument("asked.txt", kTwoPages);
  process::Process* app = Start("nbtextapp /p \"" + path + "\"");
  ASSERT_NE(app, nullptr);
  const HWND dialog = WaitForWindow("#32770", "Print Setup");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(PrintedCount(), 0u);
  // The keys command names no window, so the dialog must have the focus. The tilde stands for
  // Enter, which presses the default button.
  SetFocus(dialog);
  EXPECT_EQ(Deskctl({"keys", "~"}).first, 0);
  EXPECT_EQ(WaitForExit(*app), 0);
  EXPECT_THAT(WaitForPrinted(1).at(0).second, ElementsAre(NumberedRows(1, 3), NumberedRows(4, 5)));
}

TEST_F(TextAppTest, ABoxAfterPrintingHoldsTheProgramUntilAnswered) {
  WriteBehaviour("[nbtextapp]\nDialogAfterPrint=Printed\n");
  const std::string path = WriteDocument("told.txt", kTwoPages);
  process::Process* app = Start("nbtextapp /p \"" + path + "\"");
  ASSERT_NE(app, nullptr);
  const HWND box = WaitForWindow("#32770", "Printed");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(WaitForPrinted(1).size(), 1u);
  // This wait is meant to run out: an ok status without a value means still running. The job is
  // already printed, so it is the box that holds the program.
  Result<std::optional<process::ExitStatus>> status = app->Wait(std::chrono::milliseconds(200));
  ASSERT_TRUE(status.ok());
  EXPECT_FALSE(status->has_value()) << "the program ended with its box unanswered";
  SetFocus(box);
  EXPECT_EQ(Deskctl({"keys", "~"}).first, 0);
  EXPECT_EQ(WaitForExit(*app), 0);
  EXPECT_EQ(PrintedCount(), 1u);
}

TEST_F(TextAppTest, ADeclinedDialogOrAFailurePrintsNothing) {
  const std::string path = WriteDocument("refused.txt", kTwoPages);
  WriteBehaviour("[nbtextapp]\nDialogTitle=Print Setup\n");
  process::Process* declined = Start("nbtextapp /p " + path);
  ASSERT_NE(declined, nullptr);
  const HWND dialog = WaitForWindow("#32770", "Print Setup");
  ASSERT_NE(dialog, nullptr);
  SetFocus(dialog);
  // Escape declines the dialog, and the program then ends with 1, the same status as after a
  // failure.
  EXPECT_EQ(Deskctl({"keys", "{ESC}"}).first, 0);
  EXPECT_EQ(WaitForExit(*declined), 1);

  // The whole file is replaced, so the dialog settings of the first run are gone and no box holds
  // up this one.
  WriteBehaviour("[nbtextapp]\nFail=1\n");
  process::Process* failing = Start("nbtextapp /p " + path);
  ASSERT_NE(failing, nullptr);
  EXPECT_EQ(WaitForExit(*failing), 1);
  process::Process* missing = Start("nbtextapp /p c:\\docs\\missing.txt");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(WaitForExit(*missing), 1);
  // One count covers all three runs, since each process has ended by now and can print no more.
  EXPECT_EQ(PrintedCount(), 0u);
}

TEST_F(TextAppTest, AHungApplicationHoldsItsDocumentUntilKilled) {
  WriteBehaviour("[nbtextapp]\nHang=1\n");
  const std::string path = WriteDocument("stuck.txt", kTwoPages);
  process::Process* app = Start("nbtextapp /p " + path);
  ASSERT_NE(app, nullptr);
  // Lets the program get through its start, so that the 300 ms below test a program that hangs and
  // not one that is still loading.
  ASSERT_TRUE(process::WaitUntilIdle(*app, kAppTimeout).ok());
  Result<std::optional<process::ExitStatus>> status = app->Wait(std::chrono::milliseconds(300));
  ASSERT_TRUE(status.ok());
  EXPECT_FALSE(status->has_value()) << "a hung application ended by itself";
  ASSERT_TRUE(app->Kill().ok());
  // The kill arrives as signal 9, which WaitForExit turns into 137. A normal exit code would show
  // that the program had ended by itself.
  EXPECT_EQ(WaitForExit(*app), 128 + 9);
  EXPECT_EQ(PrintedCount(), 0u);
  // An open without sharing succeeds only once the dead process no longer holds the document.
  EXPECT_TRUE(
      files::Open(path, files::Access::kRead, files::kShareNone, files::Disposition::kOpenExisting)
          .ok());
}

TEST_F(TextAppTest, ADocumentThatStaysOpenIsHeldUntilTheWindowCloses) {
  WriteBehaviour("[nbtextapp]\nStayOpen=1\nPrintDelayMs=50\n");
  const std::string path = WriteDocument("kept.txt", kTwoPages);
  process::Process* app = Start("nbtextapp /p " + path);
  ASSERT_NE(app, nullptr);
  // Only the waiting matters here: with the job finished, the hold found next belongs to the open
  // document and not to the printing.
  WaitForPrinted(1);
  EXPECT_FALSE(
      files::Open(path, files::Access::kRead, files::kShareNone, files::Disposition::kOpenExisting)
          .ok());
  // The null class matches any window, so the caption alone picks it.
  const HWND window = WaitForWindow(nullptr, "kept.txt - NbText");
  ASSERT_NE(window, nullptr);
  // Posting only queues the message and returns at once, so the exit is waited for separately.
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForExit(*app), 0);
}

}  // namespace
}  // namespace nb::apps::testing
