// The Document Security dialog on a private desktop, typed into with Alt+letter, Enter and
// clicks: the Security value each choice of boxes saves, the password typed twice and refused
// when too short or different, the boxes read back from nbostrel.ini, Cancel keeping
// everything, and the settings password never in clear in the world's files or on the desktop.
#include "app/ui/security_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/engine/support_library.h"
#include "app/ui/main_form.h"
#include "platform/profile/profile.h"
#include "tests/app/ui/dialog_driver.h"
#include "tests/support/desktop_world.h"

namespace nb::ui {
namespace {

using testing::DialogDriver;
using testing::ScriptedBoxes;
using Step = DialogDriver::Step;

// Compared whole with the recorded message text, so any change of wording in the dialog must be
// made here too. The limits match the cases below: four characters are refused, five and eight are
// accepted.
constexpr const char* kTooShort =
    "Please enter a Settings password between 5 and 8 characters long.";
constexpr const char* kMismatch =
    "The passwords you typed in do not match.\r\nPlease enter a new password.";

// A test prepares its starting state with Store and settings_, then hands Run a script. The
// dialog's result is split in two: the box bits go to the ini file, read back through
// StoredSecurity, while the encoded password goes to settings_.DocumentPassword.
class SecurityFormTest : public desktop::testing::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // The profile calls name nbostrel.ini without a path, which means the Windows directory, so
    // that directory has to exist before Store writes.
    std::filesystem::create_directories(root_ + "/drive_c/windows");
    ASSERT_EQ(setenv("NB_LIBRARY_PATH", NB_LIB_DIR, 1), 0);
    app_ = std::make_unique<forms::Application>("Veltrex Duvivez");
    ASSERT_TRUE(app_->Start().ok());
    // Message boxes are recorded in boxes_, so a refusal can be checked by its text, title and
    // style.
    forms::SetMessageBoxes(&boxes_);
    driver_ = std::make_unique<DialogDriver>(*app_);
  }
  // Undoes SetUp from the end: the driver refers to the application and goes first, and the
  // message box hook is cleared because boxes_ dies with the fixture. The support library is
  // unloaded before its path variable is removed.
  void TearDown() override {
    driver_.reset();
    forms::SetMessageBoxes(nullptr);
    app_.reset();
    engine::UnloadSupportLibrary();
    unsetenv("NB_LIBRARY_PATH");
    DesktopTest::TearDown();
  }

  std::string StoredSecurity() const {
    char buffer[128] = {};
    GetPrivateProfileStringA("Settings", "Security", "<none>", buffer, sizeof buffer,
                             "nbostrel.ini");
    return buffer;
  }
  static void Store(const char* value) {
    // A failed ASSERT leaves only Store, not the calling test, though the test is still marked as
    // failed.
    ASSERT_NE(WritePrivateProfileStringA("Settings", "Security", value, "nbostrel.ini"), 0);
  }
  static std::string Code(const std::string& password) {
    // Codes come from the engine's own encoder, so the tests check that the dialog stores this
    // encoding, not that the encoding itself is right. EXPECT is used because a fatal assertion
    // needs a void function.
    Result<std::string> code = engine::EncodeAsPassword(password);
    EXPECT_TRUE(code.ok());
    return code.ok() ? *code : std::string();
  }

  // Runs the dialog with the script.
  void Run(std::vector<Step> steps) {
    // The script is queued first because ShowSecurityDialog returns only once the dialog has
    // closed. Every script therefore has to end with a step that closes it.
    driver_->Play(std::move(steps));
    ShowSecurityDialog(*app_, settings_);
    EXPECT_TRUE(driver_->finished());
    EXPECT_EQ(app_->FindForm("SecurityForm"), nullptr);  // unloaded and gone
  }
  // The label is visible only while the dialog waits for the second entry, so this step keeps the
  // next keys from being typed into the wrong stage.
  static Step LabelShown(bool shown) {
    return DialogDriver::Until(
        [shown](forms::Form& d) { return d.Find("lblReEnterPassword")->visible() == shown; });
  }
  Step BoxesShown(std::size_t n) {
    // The count runs over the whole test, not one Run, so n includes boxes from earlier steps
    // unless boxes_ was cleared.
    return DialogDriver::Until([this, n](forms::Form&) { return boxes_.boxes.size() >= n; });
  }
  // The text is captured by value because the step runs after this call has returned.
  static Step PasswordIs(std::string text) {
    return DialogDriver::Until(
        [text](forms::Form& d) { return d.FindAs<forms::TextBox>("password")->text() == text; });
  }
  static Step Click(const char* button) {
    // Only the pointer is captured, so the button name must outlive the script; callers pass
    // literals.
    return DialogDriver::Do([button](forms::Form& d) { d.Find(button)->Press(); });
  }
  // Every window text of the desktop, for the test to search.
  static std::string DesktopTexts() {
    std::string texts;
    // Captures nothing, so it converts to a plain callback for EnumChildWindows; the string
    // travels through LPARAM. Returning TRUE keeps the enumeration going.
    auto append = [](HWND hwnd, LPARAM out) -> BOOL {
      char text[512] = {};
      GetWindowTextA(hwnd, text, sizeof text);
      reinterpret_cast<std::string*>(out)->append(text).append("\n");
      return TRUE;
    };
    std::vector<HWND> top;
    EnumWindows(
        [](HWND hwnd, LPARAM out) -> BOOL {
          reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&top));
    // EnumChildWindows also descends into children of children, so one call for each top-level
    // window reaches nested controls.
    for (HWND hwnd : top) {
      append(hwnd, reinterpret_cast<LPARAM>(&texts));
      EnumChildWindows(hwnd, append, reinterpret_cast<LPARAM>(&texts));
    }
    return texts;
  }
  // Whether any file of the world holds text.
  bool WorldHolds(const std::string& text) const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      if (!entry.is_regular_file())
        continue;
      // Each file is searched as one block of raw bytes, so a match may span lines. Only the clear
      // text is found, not its encoded form.
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      if (content.str().find(text) != std::string::npos)
        return true;
    }
    return false;
  }

  std::unique_ptr<forms::Application> app_;
  ScriptedBoxes boxes_;
  std::unique_ptr<DialogDriver> driver_;
  config::SettingsRecord settings_;
};

TEST_F(SecurityFormTest, BoxesAddUpToTheSecurityValueWithThePasswordTypedTwice) {
  struct Case {
    const char* name;
    const char* boxes;  // Alt+letter of each box to check
    const char* password;
    const char* expected;
  };
  // Each box adds one bit: p 1, t 2, g 4, h 8, a 0x10, d 0x20, so p and t give 0x0003 and all six
  // 0x003F. The passwords avoid characters that SendKeys treats specially, such as % + ^ ~,
  // because they are typed unescaped.
  const std::vector<Case> cases = {
      {"printing and copying text", "%p%t", "Qz7#k", "0x0003"},
      {"all six, upper-case digits", "%p%t%g%h%a%d", "Wx9$mNq2", "0x003F"},
      {"annotations alone", "%a", "Lp4!vR", "0x0010"},
      {"no box but a password", "", "Hj3&tY", "0x0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture. A leftover stored value would open the dialog with boxes
    // already checked, and Alt+letter would then uncheck them.
    boxes_.boxes.clear();
    settings_.DocumentPassword.clear();
    Store("0x0000");
    const std::string password = c.password;
    std::string masked;
    // Alt+S moves to the password box, and the first Enter only accepts the first entry: the label
    // appears and the box is emptied. The second entry and Enter save and close. The desktop is
    // searched while the password is still in the box.
    Run({DialogDriver::Keys(std::string(c.boxes) + "%s" + password), PasswordIs(password),
         DialogDriver::Do([&](forms::Form& d) {
           char shown[64] = {};
           GetWindowTextA(d.Find("password")->hwnd(), shown, sizeof shown);
           masked = shown;
           EXPECT_EQ(DesktopTexts().find(password), std::string::npos);
         }),
         DialogDriver::Keys("~"), LabelShown(true), PasswordIs(""),
         DialogDriver::Keys(password + "~")});
    EXPECT_EQ(masked, std::string(password.size(), '*'));
    EXPECT_EQ(StoredSecurity(), c.expected);
    EXPECT_EQ(settings_.DocumentPassword, Code(password));
    // The code is 12 characters long for passwords of five, six and eight alike, so its length
    // does not give theirs away.
    EXPECT_EQ(settings_.DocumentPassword.size(), 12u);
    EXPECT_TRUE(boxes_.boxes.empty());
    EXPECT_FALSE(WorldHolds(password)) << "the password lies in clear in a file of the world";
    EXPECT_EQ(DesktopTexts().find(password), std::string::npos);
  }
}

TEST_F(SecurityFormTest, NoBoxAndNoPasswordSavesNoRestrictionAndClearsThePassword) {
  Store("0x0001");
  settings_.DocumentPassword = "oldcodeold==";
  // The stored Printing box is taken off; OK then asks for nothing.
  Run({DialogDriver::Keys("%p~")});
  EXPECT_EQ(StoredSecurity(), "0x0000");
  // 0x0000 is also saved for a password without boxes, so the emptied code is what marks a
  // document without any restriction.
  EXPECT_EQ(settings_.DocumentPassword, "");
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(SecurityFormTest, ShortAndDifferentPasswordsAreRefusedWithTheirMessages) {
  std::string kept_text;
  // The focus matters to the script as well: the later "e~" is typed without Alt+S and must land
  // after "abcd".
  bool focus_in_password = false;
  Run({// A box but no password.
       DialogDriver::Keys("%g~"), BoxesShown(1), LabelShown(false),
       // Four characters: refused, the text stays and the focus is in the box.
       DialogDriver::Keys("%sabcd~"), BoxesShown(2), DialogDriver::Do([&](forms::Form& d) {
         kept_text = d.FindAs<forms::TextBox>("password")->text();
         focus_in_password = d.active_control() == d.Find("password");
       }),
       // A fifth character makes it acceptable; the second entry differs.
       DialogDriver::Keys("e~"), LabelShown(true), DialogDriver::Keys("abcdf~"), BoxesShown(3),
       LabelShown(false), PasswordIs(""),
       // Back to the first entry: a new password twice.
       DialogDriver::Keys("fghij~"), LabelShown(true), DialogDriver::Keys("fghij~")});
  // The first refusal is for a checked box with an empty password, the second for "abcd", the
  // third for "abcde" against "abcdf".
  EXPECT_EQ(boxes_.Texts(), (std::vector<std::string>{kTooShort, kTooShort, kMismatch}));
  for (const auto& box : boxes_.boxes) {
    EXPECT_EQ(box.title, "Veltrex Duvivez");
    EXPECT_EQ(box.style, forms::kMbOkOnly);  // OK button, no icon
  }
  EXPECT_EQ(kept_text, "abcd");
  EXPECT_TRUE(focus_in_password);
  // The graphics box was checked once, before the first refusal, and its bit 4 survives all three.
  EXPECT_EQ(StoredSecurity(), "0x0004");
  EXPECT_EQ(settings_.DocumentPassword, Code("fghij"));
}

TEST_F(SecurityFormTest, ANinthCharacterCannotBeTyped) {
  std::string typed;
  Run({DialogDriver::Keys("%s123456789"), PasswordIs("12345678"),
       DialogDriver::Do(
           [&](forms::Form& d) { typed = d.FindAs<forms::TextBox>("password")->text(); }),
       DialogDriver::Keys("~"), LabelShown(true), DialogDriver::Keys("12345678~")});
  // The ninth key is dropped rather than replacing a character, and the eight that remain are
  // accepted as a full password.
  EXPECT_EQ(typed, "12345678");
  EXPECT_EQ(settings_.DocumentPassword, Code("12345678"));
}

TEST_F(SecurityFormTest, StoredValuesAreReadAfterTheirFirstTwoCharacters) {
  struct Case {
    const char* stored;        // nullptr: no key
    std::vector<int> checked;  // chkPrint .. chkDocConfig
  };
  // The first two characters are skipped unread, and hex digits count up to the first other
  // character: "zz0012" gives 0x12, the bits 0x10 and 2, and "0x21junk" gives 0x21. A number too
  // large for 32 bits counts as zero; cut to its low bits, 0x1234567890 would have checked the
  // annotations box.
  const std::vector<Case> cases = {
      {nullptr, {0, 0, 0, 0, 0, 0}},    {"0x0003", {1, 1, 0, 0, 0, 0}},
      {"zz0012", {0, 1, 0, 0, 1, 0}},   {"0x3f", {1, 1, 1, 1, 1, 1}},
      {"0xG1", {0, 0, 0, 0, 0, 0}},     {"0x", {0, 0, 0, 0, 0, 0}},
      {"0x21junk", {1, 0, 0, 0, 0, 1}}, {"0x1234567890", {0, 0, 0, 0, 0, 0}},
  };
  // Listed in bit order, so the entry at index i belongs to bit 1 << i and lines up with the
  // checked column.
  const char* names[] = {"chkPrint",     "chkCopyText",          "chkCopyGraphics",
                         "chkCreateTOC", "chkCreateAnnotations", "chkDocConfig"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    // A null value deletes the key, so that case really opens without one, whatever an earlier
    // case stored.
    if (c.stored)
      Store(c.stored);
    else
      ASSERT_NE(WritePrivateProfileStringA("Settings", "Security", nullptr, "nbostrel.ini"), 0);
    std::vector<int> seen;
    // A text the box would not hold by itself, so the check for an empty password also proves that
    // the step ran.
    std::string password_shown = "<unread>";
    Run({DialogDriver::Do([&](forms::Form& d) {
           for (const char* name : names)
             seen.push_back(d.FindAs<forms::CheckBox>(name)->value());
           password_shown = d.FindAs<forms::TextBox>("password")->text();
         }),
         Click("cmdCancel")});
    EXPECT_EQ(seen, c.checked);
    EXPECT_EQ(password_shown, "");
  }
  EXPECT_EQ(ParseSecurityValue("0x003F"), 0x3Fu);
  EXPECT_EQ(FormatSecurityValue(0x3F), "0x003F");
  EXPECT_EQ(FormatSecurityValue(0), "0x0000");
}

TEST_F(SecurityFormTest, ReopeningShowsTheBoxesButAsksForThePasswordAgain) {
  Run({DialogDriver::Keys("%h%spass1~"), LabelShown(true), DialogDriver::Keys("pass1~")});
  ASSERT_EQ(StoredSecurity(), "0x0008");
  const std::string first_code = settings_.DocumentPassword;
  int toc = -1;
  std::string shown_password = "<unread>";
  // The box comes back from the ini file, but the password box stays empty although a code is
  // held. OK is therefore refused as too short, and Cancel leaves the earlier code in place.
  Run({DialogDriver::Do([&](forms::Form& d) {
         toc = d.FindAs<forms::CheckBox>("chkCreateTOC")->value();
         shown_password = d.FindAs<forms::TextBox>("password")->text();
       }),
       DialogDriver::Keys("~"), BoxesShown(1), Click("cmdCancel")});
  EXPECT_EQ(toc, 1);
  EXPECT_EQ(shown_password, "");
  EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{kTooShort});
  EXPECT_EQ(settings_.DocumentPassword, first_code);
}

TEST_F(SecurityFormTest, CancelAndTheCloseBoxWriteNothing) {
  Store("0x0001");
  settings_.DocumentPassword = "oldcodeold==";
  // Cancel while waiting for the second entry, and the close box of the title bar.
  Run({DialogDriver::Keys("%t%spass1~"), LabelShown(true), Click("cmdCancel")});
  // Both scripts change a box first, so a stray save would show in the stored value. The close
  // message is posted, not sent, so the step returns before the dialog handles it.
  Run({DialogDriver::Keys("%g"),
       DialogDriver::Do([](forms::Form& d) { PostMessageA(d.hwnd(), WM_CLOSE, 0, 0); })});
  EXPECT_EQ(StoredSecurity(), "0x0001");
  EXPECT_EQ(settings_.DocumentPassword, "oldcodeold==");
  EXPECT_FALSE(WorldHolds("pass1"));
}

TEST_F(SecurityFormTest, TheMainWindowOpensTheDialogFromItsButtonAndMenu) {
  Result<std::unique_ptr<MainForm>> made = MainForm::Create(*app_, "c:\\nbostrel.hlp");
  ASSERT_TRUE(made.ok());
  ASSERT_TRUE((*made)->form().Load().ok());
  // Opened from the main window, the dialog works on the program-wide settings instead of
  // settings_, so the test clears them here and resets them at the end for whatever runs next in
  // the process.
  config::ProgramSettings().DocumentPassword.clear();
  for (const char* control : {"cmdMakerSecurity", "mnuOptDocSecurity"}) {
    SCOPED_TRACE(control);
    // Without this reset the second pass would find the 0x20 box already checked, and Alt+D would
    // turn it off.
    Store("0x0000");
    std::string caption;
    driver_->Play({DialogDriver::Shown("SecurityForm"),
                   DialogDriver::Do([&](forms::Form& d) { caption = d.caption(); }),
                   DialogDriver::Keys("%d%sabcde~"), LabelShown(true),
                   DialogDriver::Keys("abcde~")});
    (*made)->form().Find(control)->Press();
    EXPECT_TRUE(driver_->finished());
    EXPECT_EQ(caption, "Document Security");
    EXPECT_EQ(StoredSecurity(), "0x0020");
    EXPECT_EQ(config::ProgramSettings().DocumentPassword, Code("abcde"));
  }
  config::ProgramSettings() = config::SettingsRecord{};
  (void)(*made)->form().Unload();
}

}  // namespace
}  // namespace nb::ui
