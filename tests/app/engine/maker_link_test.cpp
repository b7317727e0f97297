// The JobNotify link against the real Maker server on a private desktop: ConnectMaker opens it on
// a real text box; without the server the link cannot open and the user is told so.
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/engine/run_validation.h"
#include "platform/dde/dde.h"
#include "platform/forms/forms.h"
#include "platform/profile/profile.h"
#include "tests/support/desktop_world.h"

namespace nb::engine {
namespace {

using desktop::testing::Child;
using desktop::testing::DesktopTest;

// The main window's link as the engine uses it, over a real text box; the rest does nothing.
class TextBoxWindow : public RunWindow {
 public:
  // Keeps a reference, so the box has to outlive this window; TearDown therefore drops the window
  // before the form.
  explicit TextBoxWindow(forms::TextBox& box) : box_(box) {}
  std::string StartButtonTag() const override { return "0"; }
  bool AutomaticModeSelected() const override { return false; }
  std::string FrequencyTag() const override { return "15"; }
  bool TimerEnabled() const override { return false; }
  void DisableTimer() override {}
  Status EnableTimer() override { return Ok(); }
  void SetTimerInterval(uint16_t) override {}
  std::string TimerTag() const override { return ""; }
  void SetTimerTag(std::string_view) override {}
  void SetStatusCaption(std::string_view) override {}
  std::string DdeStatusText() const override { return box_.text(); }
  Status SetDdeStatusText(std::string_view text) override { return box_.SetText(text); }
  // The link calls hand back the box's own Status, which is how a link that fails to open becomes
  // visible to the engine.
  Status SetDdeStatusLinkMode(int mode) override { return box_.SetLinkMode(mode); }
  Status SetDdeStatusLinkTopic(std::string_view topic) override { return box_.SetLinkTopic(topic); }
  Status SetDdeStatusLinkItem(std::string_view item) override { return box_.SetLinkItem(item); }
  void EnableRunControls(bool) override {}
  void ShowDirName(const config::SettingsRecord&, int) override {}
  void SetStartTag(std::string_view) override {}
  std::string ConvertTag() const override { return ""; }
  void SetConvertTag(std::string_view) override {}
  bool MainWindowEnabled() const override { return true; }
  void SetMainWindowEnabled(bool) override {}
  void CloseMainWindow() override {}

 private:
  forms::TextBox& box_;
};

struct NoPrompt : CredentialsPrompt {
  // No credentials are given, as if the user had cancelled; these tests use no http location.
  std::optional<std::string> AskHttpCredentials(std::string_view) override { return std::nullopt; }
};

class MakerLinkTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // nbworld has to finish building the world under root_ before the application starts in it, so
    // its exit code is checked first.
    Child init;
    ASSERT_TRUE(init.Start({BinPath("nbworld"), "init", root_}));
    ASSERT_EQ(init.Stop(std::chrono::seconds(20)), 0);
    ASSERT_EQ(setenv("NB_LIBRARY_PATH", NB_LIB_DIR, 1), 0);
    app_ = std::make_unique<forms::Application>("Veltrex Duvivez");
    ASSERT_TRUE(app_->Start().ok());
    // The runtime's desktop boxes are replaced by a recorder from here on.
    forms::SetMessageBoxes(&boxes_);
    form_ = std::make_unique<forms::Form>(*app_, "MainForm");
    // The form hands out a plain pointer that is not deleted here. It is used just while form_
    // lives.
    box_ = form_->Add<forms::TextBox>("ddeStatus");
    ASSERT_NE(box_, nullptr);
    ASSERT_TRUE(form_->Load().ok());
    window_ = std::make_unique<TextBoxWindow>(*box_);
    validation_ = std::make_unique<RunValidation>(*window_, prompt_, command_line_, options_);
  }
  // Takes things down in the reverse order of SetUp: the validation uses the window, the window
  // uses the box, and the box belongs to the form. The recorder is removed while boxes_ still
  // exists, and the server stops after the form that may hold a link to it. TearDown also runs
  // when SetUp stopped at a failed ASSERT, hence the test of form_.
  void TearDown() override {
    validation_.reset();
    window_.reset();
    if (form_)
      (void)form_->Unload();
    form_.reset();
    forms::SetMessageBoxes(nullptr);
    app_.reset();
    StopServer();
    unsetenv("NB_LIBRARY_PATH");
    DesktopTest::TearDown();
  }

  void StartServer() {
    server_ = std::make_unique<Child>();
    ASSERT_TRUE(server_->Start({root_ + "/drive_c/windows/system32/nbserver.exe"}));
    // A started process is not yet a server that answers, so this tries to open a conversation
    // until one succeeds. Without the wait, ConnectMaker could run too early and fail.
    ASSERT_TRUE(desktop::testing::WaitFor(
        [] { return dde::Conversation::Initiate("NBMaker", "Status").ok(); }));
  }
  void StopServer() {
    // The test of the pid matters: kill with 0 or a negative number would signal a whole group of
    // processes. A test that started no server has a null server_ and passes straight through.
    if (server_ && server_->pid() > 0) {
      kill(server_->pid(), SIGTERM);
      // The server has to end with code 0 after SIGTERM, so a crash while shutting down fails the
      // test.
      EXPECT_EQ(server_->Stop(), 0);
    }
    server_.reset();
  }

  std::unique_ptr<forms::Application> app_;
  forms::RecordingMessageBoxes boxes_;
  std::unique_ptr<forms::Form> form_;
  forms::TextBox* box_ = nullptr;
  std::unique_ptr<TextBoxWindow> window_;
  NoPrompt prompt_;
  CommandLine command_line_;
  MakerOptionControl options_;
  std::unique_ptr<RunValidation> validation_;
  std::unique_ptr<Child> server_;
};

TEST_F(MakerLinkTest, ConnectMakerOpensTheJobNotifyLinkAndCloseEndsIt) {
  StartServer();
  // Gives the box some text, so that finding it empty after the connection proves that it was
  // cleared.
  ASSERT_TRUE(box_->SetText("left over").ok());
  EXPECT_TRUE(validation_->ConnectMaker());
  // The message after << is evaluated just when the check fails, and then the list has a front
  // element to read.
  EXPECT_TRUE(boxes_.boxes.empty()) << boxes_.boxes.front().text;
  // Mode 1 is what the box reports with the link open; after CloseMakerLink it reports 0.
  EXPECT_EQ(box_->link_mode(), 1);
  EXPECT_EQ(box_->link_topic(), "NBMaker|Status");
  EXPECT_EQ(box_->link_item(), "JobNotify");
  EXPECT_EQ(box_->text(), "");  // the link was closed and emptied first

  // Connecting again (as the PostScript switch does) closes and opens it once more.
  EXPECT_TRUE(validation_->ConnectMaker());
  EXPECT_EQ(box_->link_mode(), 1);

  validation_->CloseMakerLink();
  EXPECT_EQ(box_->link_mode(), 0);
  EXPECT_EQ(box_->text(), "");
}

TEST_F(MakerLinkTest, WithoutTheServerTheUserIsToldTheMakerCannotBeReached) {
  // No server was started, so opening the link fails. ConnectMaker has to return false, show one
  // box and leave the link closed.
  EXPECT_FALSE(validation_->ConnectMaker());
  // Fatal, because the next lines read element 0.
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Can't connect to the Nimbrel Maker.");
  // The title is the name given to forms::Application in SetUp.
  EXPECT_EQ(boxes_.boxes[0].title, "Veltrex Duvivez");
  EXPECT_EQ(boxes_.boxes[0].style, forms::kMbOkOnly | forms::kMbExclamation);
  EXPECT_EQ(box_->link_mode(), 0);
}

}  // namespace
}  // namespace nb::engine
