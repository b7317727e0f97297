// The MDI application: the document stays open after printing (a window in the frame's
// "MDIClient" area, the file held), Alt+F C closes it, Alt+F X ends the program, and its
// "Quillset" dialogs appear when the world asks for them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "tests/apps/apps_world.h"

namespace nb::apps::testing {
namespace {

using ::testing::ElementsAre;

// Works the MDI program through its windows as a user would: it prints from the command line, then
// gets menu keys or a click on a dialog's button, and the tests check the printed jobs, the open
// document and the exit status. The helpers walk the window tree with GetWindow and probe whether
// the document is held. Each test sees the program to its end, by the exit keys or by a cancelled
// print.
const std::string kTwoPages = NumberedLines(1, 2) + "\f" + NumberedLines(3, 4);

std::string ClassOf(HWND window) {
  // Zeroed first, so a call that writes nothing gives an empty string.
  char name[128] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// The frame's "MDIClient" child.
HWND ClientOf(HWND frame) {
  for (HWND child = GetWindow(frame, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) == "MDIClient")
      return child;
  }
  return nullptr;
}

// Counts direct children only, which for the MDI client are its document windows.
std::size_t ChildCount(HWND window) {
  std::size_t count = 0;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT))
    ++count;
  return count;
}

// Asks for the file without sharing, which fails while another handle has it open. Any other
// failure counts as held too, so path must name an existing document.
bool HeldOpen(const std::string& path) {
  return !files::Open(path, files::Access::kRead, files::kShareNone,
                      files::Disposition::kOpenExisting)
              .ok();
}

using QuillTest = AppsTest;

TEST_F(QuillTest, TheDocumentStaysOpenUntilAltFCAndAltFXEndsTheProgram) {
  const std::string path = WriteDocument("order form.frm", kTwoPages);
  process::Process* app = Start("nbquill.exe /p \"" + path + "\"");
  ASSERT_NE(app, nullptr);
  const auto jobs = WaitForPrinted(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_THAT(jobs[0].second, ElementsAre(NumberedRows(1, 2), NumberedRows(3, 4)));

  const HWND frame = WaitForWindow("QuillFamily5.0MdiFrame", nullptr);
  ASSERT_NE(frame, nullptr);
  const HWND client = ClientOf(frame);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(ChildCount(client), 1u);
  char caption[128] = {};
  // The count above has shown a single child, so the first one is the document's window.
  GetWindowTextA(GetWindow(client, GW_CHILD), caption, sizeof caption);
  EXPECT_STREQ(caption, "order form.frm");
  EXPECT_TRUE(HeldOpen(path));
  EXPECT_TRUE(app->IsRunning());

  // The keys command names no window, so the frame needs the focus first, and gets it again before
  // the next keys. In "%fc" the percent sign is Alt.
  SetFocus(frame);
  EXPECT_EQ(Deskctl({"keys", "%fc"}).first, 0);
  // The program handles the keys in its own time, so the closing is polled for, and the file is
  // probed only after it.
  EXPECT_TRUE(desktop::testing::WaitFor([&] { return ChildCount(client) == 0; }));
  EXPECT_FALSE(HeldOpen(path));
  EXPECT_TRUE(app->IsRunning());

  SetFocus(frame);
  EXPECT_EQ(Deskctl({"keys", "%fx"}).first, 0);
  EXPECT_EQ(WaitForExit(*app), 0);
}

TEST_F(QuillTest, AQuillsetDialogBeforePrinting) {
  WriteBehaviour("[nbquill]\nDialogTitle=Quillset\nDialogText=Print the form?\n");
  const std::string path = WriteDocument("asked.frm", kTwoPages);
  process::Process* app = Start("nbquill /p " + path);
  ASSERT_NE(app, nullptr);
  ASSERT_NE(WaitForWindow("#32770", "Quillset"), nullptr);
  // Checked with the dialog known to be up, so it shows that printing waits for the answer.
  EXPECT_EQ(PrintedCount(), 0u);
  EXPECT_EQ(Deskctl({"answer", "Quillset", "OK"}).first, 0);
  EXPECT_EQ(WaitForPrinted(1).size(), 1u);
  const HWND frame = WaitForWindow("QuillFamily5.0MdiFrame", nullptr);
  ASSERT_NE(frame, nullptr);
  SetFocus(frame);
  EXPECT_EQ(Deskctl({"keys", "%fx"}).first, 0);
  EXPECT_EQ(WaitForExit(*app), 0);
}

TEST_F(QuillTest, TheProgressDialogOffersOnlyCancelAndCancelStopsThePrint) {
  // 600000 ms are ten minutes, far beyond the 15 seconds of kAppTimeout, so an exit seen in time
  // comes from Cancel and not from a finished print.
  WriteBehaviour("[nbquill]\nProgressDialog=1\nPrintDelayMs=600000\n");
  const std::string path = WriteDocument("slow.frm", kTwoPages);
  process::Process* app = Start("nbquill /p " + path);
  ASSERT_NE(app, nullptr);
  const HWND dialog = WaitForWindow("#32770", "Quillset");
  ASSERT_NE(dialog, nullptr);
  std::vector<std::string> buttons;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    char caption[128] = {};
    GetWindowTextA(child, caption, sizeof caption);
    // Other children, such as texts, are passed over.
    if (ClassOf(child) == "Button")
      buttons.push_back(caption);
  }
  // The list must match exactly, so an extra button would fail the test as well as a missing
  // Cancel.
  EXPECT_THAT(buttons, ElementsAre("Cancel"));
  EXPECT_EQ(Deskctl({"click", "--title", "Quillset", "--button", "Cancel"}).first, 0);
  EXPECT_EQ(WaitForExit(*app), 1);
  EXPECT_EQ(PrintedCount(), 0u);
}

}  // namespace
}  // namespace nb::apps::testing
