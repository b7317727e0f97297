// Menus of a form: records on the desktop, Alt and letters, the open menu's keys, shortcuts.
#include "platform/forms/menus.h"

#include <gtest/gtest.h>

#include "tests/platform/forms/forms_world.h"

namespace nb::forms::testing {
namespace {

// Builds a form with a File and a Help menu, then checks how the menus appear as windows and how
// Alt, letters, arrows and shortcuts reach their items. Handlers append menu names to `clicks_`,
// so one comparison shows both which menus fired and in what order. SetUp needs the started
// program first, then the form, then each parent menu before its items, and shows the form last.
class MenusTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    form_ = std::make_unique<Form>(*app_, "MainForm");
    Form& f = *form_;
    help_button_ = f.Add<CommandButton>("cmdHelp");
    file_ = AddMenu("mnuFile", "&File", nullptr);
    start_ = AddMenu("mnuFileStart", "&Start", file_);
    stop_ = AddMenu("mnuFileStop", "Sto&p", file_);
    AddMenu("mnuFileSep1", "-", file_);
    exit_ = AddMenu("mnuFileExit", "E&xit", file_);
    help_ = AddMenu("mnuHelp", "&Help", nullptr);
    contents_ = AddMenu("mnuHelpContents", "&Contents", help_);
    ASSERT_TRUE(contents_->Set("Shortcut", "{F1}").ok());
    ASSERT_TRUE(stop_->SetEnabled(false).ok());
    // AddMenu gives top-level menus no handler, so File gets its own. Checking Exit from here
    // shows that a menu's Click can change an item while the menu is being opened.
    file_->on_click = [this] {
      clicks_.push_back("mnuFile");
      (void)exit_->SetChecked(true).ok();
    };
    ASSERT_TRUE(f.Show().ok());
  }
  void TearDown() override {
    // The form was built on `*app_`, so it goes before the base class resets the program.
    form_.reset();
    FormsTest::TearDown();
  }
  Menu* AddMenu(const char* name, const char* caption, Menu* parent) {
    Menu* menu = form_->Add<Menu>(name, parent);
    EXPECT_TRUE(menu->SetCaption(caption).ok());
    // Separators and top-level menus stay without a handler, which is why opening Help adds
    // nothing to `clicks_`.
    if (std::string(caption) != "-" && parent != nullptr)
      menu->on_click = [this, menu] { clicks_.push_back(menu->name()); };
    return menu;
  }
  // Takes single press and release events, which Alt on its own needs: one entry with 1 for down,
  // one with 0 for up.
  void Keys(std::vector<NB_KEY_EVENT> events) {
    ASSERT_TRUE(NbSendKeyEvents(events.data(), static_cast<UINT>(events.size()), TRUE));
  }
  std::unique_ptr<Form> form_;
  CommandButton* help_button_ = nullptr;
  Menu *file_ = nullptr, *start_ = nullptr, *stop_ = nullptr, *exit_ = nullptr;
  Menu *help_ = nullptr, *contents_ = nullptr;
  std::vector<std::string> clicks_;
};

TEST_F(MenusTest, MenusAreChildRecordsOfTheForm) {
  EXPECT_EQ(ClassOf(file_->hwnd()), "#32768");
  EXPECT_EQ(GetParent(file_->hwnd()), form_->hwnd());
  EXPECT_EQ(GetParent(exit_->hwnd()), file_->hwnd());
  EXPECT_EQ(TextOf(exit_->hwnd()), "E&xit");
  EXPECT_FALSE(IsWindowEnabled(stop_->hwnd()));
  ASSERT_TRUE(start_->Set("Checked", "True").ok());
  EXPECT_NE(GetWindowLongA(start_->hwnd(), GWL_STYLE) & 0x0008, 0);
  // Checked is refused on a top-level menu, though the item above took it.
  EXPECT_EQ(file_->Set("Checked", "True").code(), kErrInvalidPropertyValue);
  EXPECT_EQ(exit_->Set("Shortcut", "{F13}").code(), kErrInvalidPropertyValue);
  EXPECT_EQ(exit_->Set("Shortcut", "Q").code(), kErrInvalidPropertyValue);
  // Both refused values left the shortcut as it was, empty.
  EXPECT_EQ(exit_->shortcut(), "");
  // Menus take no place in the tab order.
  EXPECT_EQ(form_->tab_order().size(), 1u);
}

TEST_F(MenusTest, AltLetterOpensAMenuAndALetterChoosesAnItem) {
  // The % applies Alt to f only. Alt+F opens File and fires its Click; the plain x then matches
  // "E&xit" in the open menu.
  Type("%fx");
  EXPECT_EQ(clicks_, (std::vector<std::string>{"mnuFile", "mnuFileExit"}));
  EXPECT_TRUE(exit_->checked());  // set by the File menu's Click
  EXPECT_EQ(form_->open_menu(), nullptr);
  // A disabled item is not chosen; the menu stays open until Esc.
  clicks_.clear();
  Type("%fp");
  EXPECT_EQ(clicks_, (std::vector<std::string>{"mnuFile"}));
  EXPECT_EQ(form_->open_menu(), file_);
  Type("{ESC}");
  EXPECT_EQ(form_->open_menu(), nullptr);
  // Up and Down pass over disabled items and separators; Enter chooses.
  clicks_.clear();
  // Opening already selects Start, so one Down passes the disabled Stop and the separator and
  // lands on Exit. Had nothing been selected, Enter would have chosen Start.
  Type("%f{DOWN}~");
  EXPECT_EQ(clicks_, (std::vector<std::string>{"mnuFile", "mnuFileExit"}));
}

TEST_F(MenusTest, AltAloneSelectsTheMenuBar) {
  Keys({{VK_MENU, 1, 0}, {VK_MENU, 0, 0}});
  EXPECT_TRUE(form_->menu_bar_selected());
  Type("hc");
  EXPECT_EQ(clicks_, (std::vector<std::string>{"mnuHelpContents"}));
  EXPECT_FALSE(form_->menu_bar_selected());
}

TEST_F(MenusTest, ShortcutsChooseEnabledItemsAndCaptionsComeFirst) {
  Type("{F1}");
  EXPECT_EQ(clicks_, (std::vector<std::string>{"mnuHelpContents"}));
  ASSERT_TRUE(help_->SetEnabled(false).ok());
  Type("{F1}");
  // Contents is itself still enabled, but its disabled parent blocks the shortcut, so the count
  // stays at the 1 from the first F1.
  EXPECT_EQ(clicks_.size(), 1u);
  ASSERT_TRUE(help_->SetEnabled(true).ok());
  // A control's letter wins over a menu's.
  int pressed = 0;
  help_button_->on_click = [&] { ++pressed; };
  ASSERT_TRUE(help_button_->SetCaption("&Help").ok());
  // Button and menu now both claim H; the button is clicked and Help stays closed.
  Type("%h");
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(form_->open_menu(), nullptr);
}

}  // namespace
}  // namespace nb::forms::testing
