// The frequency dialog on a private desktop, typed into as a person would: the number and unit
// shown for the period it is given, the tag it answers on OK and Cancel, the limit and its
// message, halves rounded to even, and the main window's Change button applying the answer.
#include "app/ui/freq_form.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ui/main_form.h"
#include "platform/forms/forms.h"
#include "platform/win32/send_keys_sender.h"
#include "tests/support/desktop_world.h"

namespace nb::ui {
namespace {

using desktop::testing::WaitFor;

// The fixture holds the application, the recorded message boxes and one dialog at a time. A test
// calls Open with a period in seconds, sends keys with Type, then reads the answer from the
// dialog's tag and its visibility. An accepted or cancelled dialog is only hidden, so its tag can
// still be read before the test unloads it.
class FreqFormTest : public desktop::testing::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    app_ = std::make_unique<forms::Application>("Veltrex Duvivez");
    ASSERT_TRUE(app_->Start().ok());
    // The boxes are registered by address, so boxes_ must outlive the registration; TearDown
    // withdraws it before the members are destroyed.
    forms::SetMessageBoxes(&boxes_);
  }
  void TearDown() override {
    // The reverse of SetUp: the form goes before the application it was created on, and the
    // desktop goes last.
    dialog_.reset();
    forms::SetMessageBoxes(nullptr);
    app_.reset();
    DesktopTest::TearDown();
  }

  // Window messages are handled while DoEvents runs, so the condition is tested after a round of
  // pumping; a plain sleep would leave the dialog unchanged.
  bool Pumped(const std::function<bool()>& cond) {
    return WaitFor([&] {
      app_->DoEvents();
      return cond();
    });
  }
  void Type(const std::string& keys) { ASSERT_TRUE(win32::SendKeys(keys, true).ok()) << keys; }

  // Opens the dialog (not modally) on a period and waits until it shows it.
  void Open(int32_t seconds) {
    Result<std::unique_ptr<forms::Form>> made = CreateFreqForm(*app_);
    ASSERT_TRUE(made.ok());
    // This assignment destroys the dialog of an earlier Open, which is why loops can call Open for
    // each case.
    dialog_ = std::move(made).value();
    ASSERT_TRUE(dialog_->Load().ok());
    // The tag carries the period in as decimal text and later carries the answer out. It is in
    // place before Show, and a refused OK leaves it as it was.
    ASSERT_TRUE(dialog_->SetTag(std::to_string(seconds)).ok());
    ASSERT_TRUE(dialog_->Show(false).ok());
    SetForegroundWindow(dialog_->hwnd());
    // A list index below 0 means no unit is chosen yet, and without an active control the keys
    // would have no target. Typing before both are settled would make the tests depend on timing.
    ASSERT_TRUE(Pumped([&] { return Units().list_index() >= 0 && dialog_->active_control(); }));
  }
  forms::TextBox& Number() { return *dialog_->FindAs<forms::TextBox>("txtNumber"); }
  forms::ComboBox& Units() { return *dialog_->FindAs<forms::ComboBox>("cmbUnits"); }
  // Title and style are checked here for each box, so callers compare only the texts. An empty
  // result means that no box was raised.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes_.boxes) {
      EXPECT_EQ(box.title, "Veltrex Duvivez");
      EXPECT_EQ(box.style, static_cast<uint32_t>(forms::kMbOkOnly | forms::kMbExclamation));
      texts.push_back(box.text);
    }
    return texts;
  }

  std::unique_ptr<forms::Application> app_;
  forms::RecordingMessageBoxes boxes_;
  std::unique_ptr<forms::Form> dialog_;
};

TEST_F(FreqFormTest, DeclaresItsControls) {
  Open(15);
  EXPECT_EQ(dialog_->caption(), "Set Ostrel Frequency");
  EXPECT_EQ(dialog_->Find("Label1")->caption(), "Check input directory &every");
  EXPECT_EQ(Number().Get("MaxLength").value(), "4");
  EXPECT_EQ(Units().style(), forms::kComboDropDownList);
  // The order matters: the position in this list is the unit number that FrequencyLimitMessage
  // takes, 0 for seconds and 1 for minutes.
  EXPECT_EQ(Units().items(), (std::vector<std::string>{"seconds", "minutes", "hours", "days"}));
  EXPECT_EQ(dialog_->Find("cmdOK")->Get("Default").value(), "True");
  EXPECT_EQ(dialog_->Find("cmdCancel")->Get("Cancel").value(), "True");
  EXPECT_EQ(dialog_->Find("cmdHelp")->caption(), "&Help");
  EXPECT_EQ(dialog_->Find("txtNumber")->Get("FontBold").value(), "True");
  // Alt+E (the label's letter) leads to the number.
  Type("{TAB}%e");
  EXPECT_EQ(dialog_->active_control(), &Number());
}

TEST_F(FreqFormTest, ShowsThePeriodInTheLargestUnitThatDividesIt) {
  struct Case {
    int32_t seconds;
    std::string number;
    std::string unit;
  };
  // 7200 divides by 3600, so it shows as 2 hours and not 120 minutes, while 90 does not divide by
  // 60 and stays in seconds. 599940 is 9999 * 60 but no whole number of hours. 0 divides by every
  // unit and so takes the largest, days.
  const std::vector<Case> cases = {{900, "15", "minutes"},     {90, "90", "seconds"},
                                   {7200, "2", "hours"},       {172800, "2", "days"},
                                   {0, "0", "days"},           {599940, "9999", "minutes"},
                                   {40000, "40000", "seconds"}};
  for (const Case& c : cases) {
    Open(c.seconds);
    EXPECT_EQ(Number().text(), c.number) << c.seconds;
    EXPECT_EQ(Units().text(), c.unit) << c.seconds;
    // The whole number starts out selected, so the first key replaces it: typing 24 over 15 gives
    // 24, not 2415. The key strings of the other tests rely on this.
    EXPECT_EQ(Number().sel_start(), 0) << c.seconds;
    EXPECT_EQ(Number().sel_length(), static_cast<int64_t>(c.number.size())) << c.seconds;
    (void)dialog_->Unload();
  }
}

TEST_F(FreqFormTest, OkAnswersSecondsOrRefusesWithTheLimitInTheUnit) {
  struct Case {
    std::string keys;  // typed over the selected number; {TAB} and a letter choose the unit
    std::string tag;   // "" when the dialog must stay open
    std::string message;
  };
  // The limit is the whole units in 2147483 seconds plus one: 2147483 / 86400 is 24, giving 25
  // days, and 2147483 / 3600 is 596, giving 597 hours.
  const std::string too_long_days =
      "The interval must be less than 25 days. Please enter a smaller interval.";
  const std::string too_long_hours =
      "The interval must be less than 597 hours. Please enter a smaller interval.";
  // The pairs sit on either side of the limit: 24 days are 2073600 seconds and pass, 25 days would
  // be 2160000 and are refused; 596 hours are 2145600, 597 would be 2149200. 2.5 minutes round to
  // 2 and answer 120, 3.5 round to 4 and answer 240. The ~ is Enter, which presses OK as the
  // default button.
  const std::vector<Case> cases = {
      {"24{TAB}d~", "2073600", ""},
      {"25{TAB}d~", "", too_long_days},
      {"596{TAB}h~", "2145600", ""},
      {"597{TAB}h~", "", too_long_hours},
      {"9999{TAB}m~", "599940", ""},
      {"2.5{TAB}m~", "120", ""},  // halves go to the even neighbour
      {"3.5{TAB}m~", "240", ""},
      {"~", "900", ""},         // unchanged: 15 minutes
      {"{BS}~", "0", ""},       // an empty number
      {"abc~", "0", ""},        // not a number
      {"-5{TAB}s~", "-5", ""},  // negative: the caller keeps its period
  };
  for (const Case& c : cases) {
    // Recorded boxes pile up across cases, so they are cleared for BoxTexts to hold only this
    // case's message.
    boxes_.boxes.clear();
    Open(900);
    Type(c.keys);
    if (c.tag.empty()) {
      EXPECT_TRUE(dialog_->visible()) << c.keys;
      EXPECT_EQ(dialog_->tag(), "900") << c.keys;
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message}) << c.keys;
    } else {
      // Hiding may come after the keys have been sent, so this waits for it; the tag is read only
      // once the dialog has closed itself.
      EXPECT_TRUE(Pumped([&] { return !dialog_->visible(); })) << c.keys;
      EXPECT_EQ(dialog_->tag(), c.tag) << c.keys;
      EXPECT_TRUE(boxes_.boxes.empty()) << c.keys;
    }
    (void)dialog_->Unload();
  }
  // Typing stops at 4 characters.
  Open(900);
  Type("12345");
  EXPECT_EQ(Number().text(), "1234");
  // The limit in every unit.
  EXPECT_EQ(FrequencyLimitMessage(0),
            "The interval must be less than 2147484 seconds. Please enter a smaller interval.");
  // 2147483 / 60 is 35791 whole minutes, plus one.
  EXPECT_EQ(FrequencyLimitMessage(1),
            "The interval must be less than 35792 minutes. Please enter a smaller interval.");
}

// The keys first make a valid entry of 5 hours, so a tag of 0 shows that the entry was dropped and
// not answered as 18000. Esc works through the Cancel property of cmdCancel, and the second round
// presses that button directly.
TEST_F(FreqFormTest, CancelAndEscAnswerZero) {
  for (bool by_key : {true, false}) {
    Open(900);
    Type("5{TAB}h");
    if (by_key)
      Type("{ESC}");
    else
      dialog_->Find("cmdCancel")->Press();
    EXPECT_FALSE(dialog_->visible()) << by_key;
    EXPECT_EQ(dialog_->tag(), "0") << by_key;
    (void)dialog_->Unload();
  }
}

TEST_F(FreqFormTest, PeriodFromAHandEditedFileSurvivesOkUnchanged) {
  // 40000 seconds has no 4-digit number in any unit: shown whole, and OK keeps it.
  Open(40000);
  // The maximum length of 4 holds back typing, not text the dialog sets itself, so all five digits
  // are there when Enter is pressed.
  Type("~");
  EXPECT_TRUE(Pumped([&] { return !dialog_->visible(); }));
  EXPECT_EQ(dialog_->tag(), "40000");
}

// The main window's Change button runs the dialog modally: a script on a timer types into it.
class FreqMainWindowTest : public FreqFormTest {
 protected:
  void SetUp() override {
    FreqFormTest::SetUp();
    Result<std::unique_ptr<MainForm>> made = MainForm::Create(*app_, R"(c:\nbostrel.hlp)");
    ASSERT_TRUE(made.ok());
    window_ = std::move(made).value();
    ASSERT_TRUE(window_->form().Load().ok());
    window_->ShowMainWindow();
    // This form is never shown; it exists to own the timer. Press does not return while the modal
    // dialog is open, so the keys must come from a timer that fires inside the dialog's own
    // message loop.
    host_ = std::make_unique<forms::Form>(*app_, "ScriptHost");
    ticker_ = host_->Add<forms::Timer>("tmrScript");
    ASSERT_TRUE(ticker_->SetInterval(20).ok());
    ticker_->on_timer = [this] { Tick(); };
    ASSERT_TRUE(host_->Load().ok());
  }
  void TearDown() override {
    // The timer's form goes first, because Tick reads window_ and must not fire once that is gone.
    host_.reset();
    window_.reset();
    FreqFormTest::TearDown();
  }
  // Each tick does nothing until the dialog exists, is visible, has a focused control and shows a
  // unit. The keys then go out once per Change.
  void Tick() {
    forms::Form* dialog = app_->FindForm("FreqForm");
    if (sent_ || dialog == nullptr || !dialog->visible() || dialog->active_control() == nullptr)
      return;
    auto* units = dialog->FindAs<forms::ComboBox>("cmbUnits");
    if (units->list_index() < 0)
      return;
    // Set before the keys are sent, so a tick that arrives while they are being handled cannot
    // send them again.
    sent_ = true;
    // What the dialog shows is recorded now, because Change expects the form to be gone by the
    // time it checks.
    shown_ = dialog->FindAs<forms::TextBox>("txtNumber")->text() + " " + units->text();
    centred_ = dialog->left() == (app_->screen_width() - dialog->width()) / 2 &&
               dialog->top() == (app_->screen_height() - dialog->height()) / 2;
    // A modal dialog disables its owner, so a disabled main window is the sign of it.
    modal_ = !IsWindowEnabled(window_->form().hwnd());
    (void)app_->SendKeys(keys_);
  }
  // Press returns after the dialog has closed, so the checks below can follow at once. If sent_ is
  // still false, the dialog never became ready for the script.
  void Change(const std::string& keys, const char* control = "cmdFreqChange") {
    keys_ = keys;
    sent_ = false;
    window_->form().Find(control)->Press();
    EXPECT_TRUE(sent_) << keys;
    EXPECT_EQ(app_->FindForm("FreqForm"), nullptr);
  }

  std::unique_ptr<MainForm> window_;
  std::unique_ptr<forms::Form> host_;
  forms::Timer* ticker_ = nullptr;
  std::string keys_;
  bool sent_ = false;
  bool centred_ = false;
  bool modal_ = false;
  std::string shown_;
};

// 2 hours replace the 900 seconds with 7200. Esc and 0 both answer 0, and -5 answers a negative
// number, so each leaves 7200 in place. Seeing "2 hours" on each reopening also shows that the
// main window passes its current period in.
TEST_F(FreqMainWindowTest, ChangeAppliesAPositiveAnswerAndKeepsThePeriodOtherwise) {
  window_->ShowFrequency(900);
  Change("2{TAB}h~");
  EXPECT_EQ(shown_, "15 minutes");
  EXPECT_TRUE(centred_);
  EXPECT_TRUE(modal_);
  EXPECT_EQ(window_->GetFrequency(), 7200);
  // The leading blank is part of the caption.
  EXPECT_EQ(window_->form().Find("lblFreq")->caption(), " 2 hours");
  for (const char* keys : {"{ESC}", "0~", "-5~"}) {
    Change(keys, "mnuOptSetFreq");
    EXPECT_EQ(shown_, "2 hours") << keys;
    EXPECT_EQ(window_->GetFrequency(), 7200) << keys;
    EXPECT_EQ(window_->form().Find("lblFreq")->caption(), " 2 hours") << keys;
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

}  // namespace
}  // namespace nb::ui
