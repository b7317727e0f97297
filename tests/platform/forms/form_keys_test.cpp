// Keys in forms, sent through the desktop as send-keys text: Enter and Esc press the default and
// cancel buttons, Tab and Shift+Tab walk the tab order, Alt+letter acts on captions (a label's
// letter on the control after it), characters edit the focused text box after KeyPress.
#include <gtest/gtest.h>

#include "tests/platform/forms/forms_world.h"

namespace nb::forms::testing {
namespace {

class FormKeysTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    dialog_ = std::make_unique<SampleDialog>(*app_);
    ASSERT_TRUE(dialog_->form->Show().ok());
    dialog_->events.clear();
  }
  void TearDown() override {
    dialog_.reset();
    FormsTest::TearDown();
  }
  Control* Focused() const {
    const HWND focus = GetFocus();
    for (const auto& control : dialog_->form->controls()) {
      if (control->hwnd() == focus)
        return control.get();
    }
    return nullptr;
  }
  std::unique_ptr<SampleDialog> dialog_;
};

TEST_F(FormKeysTest, EnterAndEscapePressTheDefaultAndCancelButtons) {
  const struct {
    const char* keys;
    const char* pressed;
  } cases[] = {{"~", "ok"}, {"{ESC}", "cancel"}, {"{ENTER}", "ok"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(dialog_->form->Show().ok());
    ASSERT_TRUE(dialog_->name->SetFocus().ok());
    dialog_->events.clear();
    Type(c.keys);
    EXPECT_EQ(dialog_->events, (std::vector<std::string>{c.pressed})) << c.keys;
    EXPECT_FALSE(dialog_->form->visible());
  }
  // Enter on a focused button presses that button, not the default one.
  ASSERT_TRUE(dialog_->form->Show().ok());
  ASSERT_TRUE(dialog_->cancel->SetFocus().ok());
  dialog_->events.clear();
  Type("~");
  EXPECT_EQ(dialog_->events, (std::vector<std::string>{"cancel"}));
  // A disabled default button does nothing.
  ASSERT_TRUE(dialog_->form->Show().ok());
  ASSERT_TRUE(dialog_->ok->SetEnabled(false).ok());
  ASSERT_TRUE(dialog_->name->SetFocus().ok());
  dialog_->events.clear();
  Type("~");
  EXPECT_TRUE(dialog_->events.empty());
}

TEST_F(FormKeysTest, TabAndShiftTabFollowTheTabOrder) {
  ASSERT_TRUE(dialog_->name->SetFocus().ok());
  // Tab order as declared: txtName, optAuto, optManual, chkVerbose, lstKinds, cmbSize, cmdOK...
  Type("{TAB}");
  EXPECT_EQ(Focused(), dialog_->automatic);
  Type("{TAB}{TAB}");
  EXPECT_EQ(Focused(), dialog_->verbose);
  Type("+{TAB}");
  EXPECT_EQ(Focused(), dialog_->manual);
  // Moving a control in the tab order; hidden and disabled ones are passed over.
  ASSERT_TRUE(dialog_->cancel->Set("TabIndex", "0").ok());
  EXPECT_EQ(dialog_->cancel->tab_index(), 0);
  EXPECT_EQ(dialog_->name_label->tab_index(), 1);
  ASSERT_TRUE(dialog_->name->SetEnabled(false).ok());
  ASSERT_TRUE(dialog_->automatic->SetFocus().ok());
  Type("+{TAB}");
  EXPECT_EQ(Focused(), dialog_->cancel);
  Type("+{TAB}");
  EXPECT_EQ(Focused(), dialog_->ok);                   // round to the last
  ASSERT_TRUE(dialog_->mode->SetVisible(false).ok());  // hides the options in it
  ASSERT_TRUE(dialog_->cancel->SetFocus().ok());
  Type("{TAB}");
  EXPECT_EQ(Focused(), dialog_->verbose);
}

TEST_F(FormKeysTest, AltLetterActsOnTheCaptionWithThatLetter) {
  Type("%v");
  EXPECT_EQ(Focused(), dialog_->verbose);
  EXPECT_EQ(dialog_->verbose->value(), 1);
  Type("%m");
  EXPECT_EQ(Focused(), dialog_->manual);
  EXPECT_TRUE(dialog_->manual->value());
  // The label's letter focuses the text box after it.
  Type("%n");
  EXPECT_EQ(Focused(), dialog_->name);
  EXPECT_EQ(dialog_->events, (std::vector<std::string>{"click chkVerbose 1", "click optManual",
                                                       "gotfocus txtName"}));
  // A letter no caption has does nothing; "&&" is no mnemonic.
  ASSERT_TRUE(dialog_->verbose->SetCaption("Fish && &Chips").ok());
  Type("%f");
  EXPECT_EQ(Focused(), dialog_->name);
  Type("%c");
  EXPECT_EQ(Focused(), dialog_->verbose);
}

TEST_F(FormKeysTest, TypingEditsTheFocusedTextBoxAfterKeyPress) {
  ASSERT_TRUE(dialog_->name->SetFocus().ok());
  dialog_->name->on_key_press = [](int& key) {
    if (key == 'x')
      key = 0;  // swallowed
    else if (key >= 'a' && key <= 'z')
      key -= 32;
  };
  dialog_->events.clear();
  Type("abx{BS}c{LEFT}d");
  EXPECT_EQ(dialog_->name->text(), "ADC");
  EXPECT_EQ(dialog_->events, (std::vector<std::string>{"change A", "change AB", "change A",
                                                       "change AC", "change ADC"}));
  EXPECT_EQ(dialog_->name->sel_start(), 2);
  ASSERT_TRUE(dialog_->name->SetSelStart(1).ok());
  ASSERT_TRUE(dialog_->name->SetSelLength(5).ok());
  EXPECT_EQ(dialog_->name->sel_length(), 2);
  EXPECT_EQ(dialog_->name->sel_text(), "DC");
  // Space presses a focused button; letters choose list items.
  ASSERT_TRUE(dialog_->kinds->AddItem("Word").ok());
  ASSERT_TRUE(dialog_->kinds->AddItem("Excel").ok());
  ASSERT_TRUE(dialog_->kinds->SetFocus().ok());
  dialog_->events.clear();
  Type("e{UP}");
  EXPECT_EQ(dialog_->events,
            (std::vector<std::string>{"click lstKinds Excel", "click lstKinds Word"}));
}

TEST_F(FormKeysTest, MultiLineTextBoxTakesEnterOnlyWithoutADefaultButton) {
  Form form(*app_, "NotesForm");
  TextBox* notes = form.Add<TextBox>("txtNotes");
  ASSERT_TRUE(notes->Set("MultiLine", "True").ok());
  ASSERT_TRUE(form.Show().ok());
  ASSERT_TRUE(notes->SetFocus().ok());
  Type("a~b");
  EXPECT_EQ(notes->text(), "a\r\nb");
  EXPECT_EQ(notes->Set("MultiLine", "False").code(), kErrReadOnlyAtRunTime);
}

}  // namespace
}  // namespace nb::forms::testing
