// The launch steps on a private desktop: DDE printing through a real text box to a DDE service
// played by deskctl, and the dismissal of real dialog and popup windows, asked of the real
// support library.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/document_launch.h"
#include "app/maker/maker_client.h"
#include "platform/dde/dde.h"
#include "platform/forms/forms.h"
#include "platform/win32/win32.h"
#include "tests/support/desktop_world.h"

namespace nb::engine {
namespace {

using desktop::testing::Child;
using desktop::testing::DesktopTest;
using desktop::testing::WaitFor;

// Each test runs on its own desktop with one loaded form. The form's text box carries the DDE link
// and LaunchSteps is built on that link. Message boxes are recorded instead of shown, so a test
// can assert that none came up.
class LaunchDesktopTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // The support library is looked up through this variable, so it has to be set before a step
    // first calls into the library.
    ASSERT_EQ(setenv("NB_LIBRARY_PATH", NB_LIB_DIR, 1), 0);
    app_ = std::make_unique<forms::Application>("Launch Test");
    ASSERT_TRUE(app_->Start().ok());
    forms::SetMessageBoxes(&boxes_);
    form_ = std::make_unique<forms::Form>(*app_, "MainForm");
    box_ = form_->Add<forms::TextBox>("ddeText");
    ASSERT_NE(box_, nullptr);
    ASSERT_TRUE(form_->Load().ok());
    link_ = std::make_unique<TextBoxDdeLink>(*box_);
    steps_ = std::make_unique<LaunchSteps>(settings_, *link_, JobLogWriter{});
    settings_.Locations[config::SLOT_INPUT] = "c:\\in";
    settings_.Locations[config::SLOT_WORK] = "c:\\work";
  }
  // gtest runs this even after a failed assertion in SetUp, hence the null checks. Steps, link and
  // form go in the reverse order of their making, since each is built on the next.
  void TearDown() override {
    for (HWND window : windows_)
      DestroyWindow(window);
    steps_.reset();
    link_.reset();
    if (form_)
      (void)form_->Unload();
    form_.reset();
    forms::SetMessageBoxes(nullptr);
    app_.reset();
    if (server_) {
      // A test that fails between SIGSTOP and SIGCONT leaves the service suspended, unable to act
      // on a request to exit. For a running service the signal changes nothing.
      kill(server_->pid(), SIGCONT);
      server_->Stop();
    }
    unsetenv("NB_LIBRARY_PATH");
    DesktopTest::TearDown();
  }

  // Returns only once a probe conversation succeeds, because a started process may not have
  // registered its service yet. The probe is a temporary and is gone before the test opens its own
  // link.
  void StartService() {
    server_ = std::make_unique<Child>();
    ASSERT_TRUE(server_->Start({BinPath("deskctl"), "serve", "NbTest", "System"}));
    ASSERT_TRUE(WaitFor([] { return dde::Conversation::Initiate("NbTest", "System").ok(); }));
  }

  HWND Window(const char* window_class, const char* title, DWORD style) {
    HWND window = CreateWindowExA(0, window_class, title, style, 10, 10, 200, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    EXPECT_NE(window, nullptr) << title;
    windows_.push_back(window);
    return window;
  }

  // Whether the character reaches window (its key events are this process's messages).
  bool CharArrives(HWND window, char c) {
    bool seen = false;
    (void)WaitFor(
        [&] {
          MSG msg;
          while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_CHAR && msg.hwnd == window && msg.wParam == WPARAM(c))
              seen = true;
            DispatchMessageA(&msg);
          }
          return seen;
        },
        std::chrono::seconds(5));
    return seen;
  }

  // The two commands differ only in [FileExit()], which lets a test see which one was chosen. No
  // PrintCommand is set, so a test that needs a program to start must add one.
  config::DocTypeRecord ServiceType() {
    config::DocTypeRecord type;
    type.DDEPrint = "[FilePrint(\"%1\")]";
    type.DDEExec = "[FilePrint(\"%1\")][FileExit()]";
    type.DDEApplication = "NbTest";
    type.DDETopic = "System";
    return type;
  }

  config::SettingsRecord settings_;
  std::unique_ptr<forms::Application> app_;
  forms::RecordingMessageBoxes boxes_;
  std::unique_ptr<forms::Form> form_;
  // Owned by form_, so it is valid only until the form is reset.
  forms::TextBox* box_ = nullptr;
  std::unique_ptr<TextBoxDdeLink> link_;
  std::unique_ptr<LaunchSteps> steps_;
  std::unique_ptr<Child> server_;
  std::vector<HWND> windows_;
};

TEST_F(LaunchDesktopTest, ARunningApplicationGetsThePrintCommandEvenForTheLastDocument) {
  StartService();
  config::DocTypeRecord type = ServiceType();
  JobRecord job{"two words", "wpd", "cls", kJobPending};
  // The final true marks the last document. The exit command would still be wrong here: the
  // application was already running, as Launched staying 0 shows, and must not be closed.
  EXPECT_TRUE(steps_->PrintByDDE(settings_, job, type, true));
  EXPECT_EQ(job.Status, kJobPrinting);
  EXPECT_EQ(type.Launched, 0);
  EXPECT_EQ(server_->WaitLine("[File"), "[FilePrint(\"c:\\work\\two words.wpd\")]");
  // The conversation lasts for the call only.
  EXPECT_EQ(box_->link_mode(), 0);
  EXPECT_EQ(box_->text(), "");
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(LaunchDesktopTest, AnApplicationThatDoesNotAnswerInTimeCountsAsSent) {
  StartService();
  config::DocTypeRecord type = ServiceType();
  // A small timeout keeps the wait for the suspended service short.
  ASSERT_TRUE(box_->SetLinkTimeout(3).ok());
  ASSERT_TRUE(steps_->OpenAppLink(type));
  // Suspended only after the link is open, since opening needs an answer. The command then reaches
  // a partner that exists but cannot reply.
  ASSERT_EQ(kill(server_->pid(), SIGSTOP), 0);
  EXPECT_TRUE(steps_->SendDDECommand("[FilePrint(\"c:\\work\\a.wpd\")]"));
  // Resumed before the link closes, so that closing deals with a live partner again.
  ASSERT_EQ(kill(server_->pid(), SIGCONT), 0);
  steps_->CloseAppLink();
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(LaunchDesktopTest, NobodyToAnswerAndNothingToStartFailsTheDocument) {
  config::DocTypeRecord type = ServiceType();
  // With no service running and no program at this path, both ways of reaching the application
  // fail.
  type.PrintCommand = "c:\\nowhere\\app.exe";
  JobRecord job{"a", "wpd", "cls", kJobPending};
  EXPECT_FALSE(steps_->PrintByDDE(settings_, job, type, true));
  EXPECT_EQ(job.Status, kJobFailed);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(LaunchDesktopTest, DialogsAreDismissedByClassOrPopupStyleWhenVisibleAndInTheirWaitSet) {
  // "#32770" is the Windows class of standard dialogs. The four windows separate the conditions: a
  // visible dialog, a visible popup of another class, a visible window that is neither, and a
  // dialog without WS_VISIBLE.
  HWND dialog = Window("#32770", "Print Setup", WS_VISIBLE | WS_CAPTION);
  HWND popup = Window("Static", "Popup One", WS_POPUP | WS_VISIBLE);
  Window("Static", "Plain One", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  Window("#32770", "Hidden One", WS_POPUP);
  // The second field is matched against the window title, the third holds the keys to type, and a
  // last field of -1 marks an entry to wait for.
  std::vector<config::DialogEntry> dialogs = {
      {"Setup", "Print Setup", "a", 0}, {"Later", "Popup One", "b", -1},
      {"Plain", "Plain One", "c", 0},   {"Hidden", "Hidden One", "d", 0},
      {"Absent", "Nobody", "e", 0},
  };
  EXPECT_TRUE(steps_->DismissDialogs(dialogs, "doc", false));
  EXPECT_TRUE(CharArrives(dialog, 'a'));
  // With the wait set only the waited-for entry counts.
  EXPECT_TRUE(steps_->DismissDialogs(dialogs, "doc", true));
  EXPECT_EQ(GetFocus(), popup);
  EXPECT_TRUE(CharArrives(popup, 'b'));

  // Neither the plain window nor the hidden dialog is ever dismissed.
  std::vector<config::DialogEntry> never = {dialogs[2], dialogs[3], dialogs[4]};
  // Each entry fails for its own reason: wrong class and style, not visible, no such window.
  EXPECT_FALSE(steps_->DismissDialogs(never, "doc", false));
}

TEST_F(LaunchDesktopTest, ADialogWithoutTitleIsFoundByTheEmptyTitle) {
  HWND untitled = Window("#32770", "", WS_VISIBLE | WS_POPUP);
  // Checks the premise first: if the search met another untitled window, the dismissal below would
  // say nothing about this one.
  const Result<int32_t> found = maker::SearchWindow("", 0);
  ASSERT_TRUE(found.ok());
  // The handle comes back as a signed 32-bit number. Going through uint32_t stops sign extension:
  // 0x80000010 would otherwise become 0xFFFFFFFF80000010 and match no window.
  ASSERT_EQ(reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(*found))), untitled)
      << "another untitled window comes first";
  std::vector<config::DialogEntry> dialogs = {{"NoTitle", "", "z", 0}};
  EXPECT_TRUE(steps_->DismissDialogs(dialogs, "doc", false));
  EXPECT_TRUE(CharArrives(untitled, 'z'));
}

// The next scan (a notice, a tick) comes while the dialog still acts on its keys: typed again,
// they would go to whatever window has the focus once it is gone.
TEST_F(LaunchDesktopTest, ADialogJustSentItsKeysIsNotSentThemAgain) {
  HWND dialog = Window("#32770", "Printed", WS_VISIBLE | WS_POPUP);
  std::vector<config::DialogEntry> dialogs = {{"Printed", "Printed", "~", 0}};
  // "~" is the SendKeys notation for Enter, which is why a carriage return is expected below.
  EXPECT_TRUE(steps_->DismissDialogs(dialogs, "doc", false));
  // No message has been pumped since the first scan, so the dialog is still open with its key
  // waiting.
  EXPECT_FALSE(steps_->DismissDialogs(dialogs, "doc", false));
  EXPECT_TRUE(CharArrives(dialog, '\r'));
}

// "pm5" dialogs stay until they show two captioned buttons; each scan asks again.
TEST_F(LaunchDesktopTest, ADialogTheLibraryKeepsIsLeftAloneUntilItMayGo) {
  HWND dialog = Window("#32770", "Publish", WS_VISIBLE | WS_POPUP);
  CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, dialog, nullptr, nullptr,
                  nullptr);
  std::vector<config::DialogEntry> dialogs = {{"Publish", "Publish", "q", 0}};
  // One captioned button is not enough. This refusal must not count as keys sent, or the scan
  // after the second button would skip the dialog.
  EXPECT_FALSE(steps_->DismissDialogs(dialogs, "pm5", false));
  CreateWindowExA(0, "Button", "Cancel", WS_CHILD | WS_VISIBLE, 60, 0, 50, 20, dialog, nullptr,
                  nullptr, nullptr);
  EXPECT_TRUE(steps_->DismissDialogs(dialogs, "pm5", false));
  EXPECT_TRUE(CharArrives(dialog, 'q'));
}

TEST_F(LaunchDesktopTest, CloseKeysGoToTheGivenWindow) {
  HWND frame = Window("Static", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Widened through uint32_t so that the 64-bit argument is never negative, whatever the handle's
  // top bit.
  steps_->SendCloseKeys(int64_t{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(frame))}, "k");
  EXPECT_EQ(GetFocus(), frame);
  EXPECT_TRUE(CharArrives(frame, 'k'));
}

}  // namespace
}  // namespace nb::engine
