// The HTTP Password dialog on a private desktop, typed into as a person would: OK answers what
// was typed, Esc (Cancel) answers nothing, the address is shown, and the desktop sees only "*"
// for the password.
#include "app/ui/password_form.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/forms/forms.h"
#include "tests/support/desktop_world.h"

namespace nb::ui {
namespace {

class PasswordFormTest : public desktop::testing::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    app_ = std::make_unique<forms::Application>("Veltrex Duvivez");
    ASSERT_TRUE(app_->Start().ok());
    driver_ = std::make_unique<forms::Form>(*app_, "DriverForm");
    timer_ = driver_->Add<forms::Timer>("tmrDrive");
    ASSERT_TRUE(timer_->SetInterval(20).ok());
    timer_->on_timer = [this] { Tick(); };
    ASSERT_TRUE(driver_->Load().ok());
  }
  void TearDown() override {
    if (driver_)
      (void)driver_->Unload();
    driver_.reset();
    app_.reset();
    DesktopTest::TearDown();
  }

  // Types keys into the dialog once it is up, then the closing keys once the password box
  // holds what was typed; gives up (closes it) after a bounded number of ticks.
  void Drive(std::string keys, std::string password, std::string closing) {
    keys_ = std::move(keys);
    password_ = std::move(password);
    closing_ = std::move(closing);
    step_ = 0;
    ticks_ = 0;
    ASSERT_TRUE(timer_->SetEnabled(true).ok());
  }

  void Tick() {
    forms::Form* dialog = app_->FindForm("PasswordForm");
    if (++ticks_ > 500 && dialog != nullptr && dialog->hwnd() != nullptr) {
      (void)timer_->SetEnabled(false);
      PostMessageA(dialog->hwnd(), WM_CLOSE, 0, 0);
      return;
    }
    if (dialog == nullptr || !dialog->loaded() || !dialog->visible())
      return;
    auto* password = dialog->FindAs<forms::TextBox>("txtPassword");
    if (step_ == 0) {
      address_shown_ = dialog->Find("lblAddress")->caption();
      (void)app_->SendKeys(keys_, false);
      step_ = 1;
    } else if (step_ == 1 && password->text().size() == password_.size()) {
      char shown[256] = {};
      GetWindowTextA(password->hwnd(), shown, sizeof shown);
      desktop_password_ = shown;
      (void)app_->SendKeys(closing_, false);
      (void)timer_->SetEnabled(false);
      step_ = 2;
    }
  }

  std::unique_ptr<forms::Application> app_;
  std::unique_ptr<forms::Form> driver_;
  forms::Timer* timer_ = nullptr;
  std::string keys_, password_, closing_;
  int step_ = 0;
  int ticks_ = 0;
  std::string address_shown_;
  std::string desktop_password_;
};

TEST_F(PasswordFormTest, OkAnswersTheUserNameAndPasswordAsTyped) {
  PasswordPrompt prompt(*app_);
  Drive("user{TAB}pa:ss", "pa:ss", "~");
  const std::optional<std::string> answer = prompt.AskHttpCredentials("http://srv/dir/");
  EXPECT_EQ(answer, "user:pa:ss");
  EXPECT_EQ(address_shown_, "http://srv/dir/");
  EXPECT_EQ(desktop_password_, "*****");
  EXPECT_EQ(app_->FindForm("PasswordForm"), nullptr);  // unloaded and gone
}

TEST_F(PasswordFormTest, OkWithNothingTypedAnswersAColonAlone) {
  PasswordPrompt prompt(*app_);
  Drive("", "", "~");
  EXPECT_EQ(prompt.AskHttpCredentials("http://srv/"), ":");
}

TEST_F(PasswordFormTest, CancelAnswersNothing) {
  PasswordPrompt prompt(*app_);
  Drive("user{TAB}secret", "secret", "{ESC}");
  EXPECT_EQ(prompt.AskHttpCredentials("http://srv/dir/"), std::nullopt);
  // A new question starts afresh: empty boxes, empty tag.
  Drive("", "", "~");
  EXPECT_EQ(prompt.AskHttpCredentials("http://srv/dir/"), ":");
}

}  // namespace
}  // namespace nb::ui
