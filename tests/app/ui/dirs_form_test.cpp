// The Directories dialog and its directory picker on a private desktop, driven with the rows'
// letters, Enter, Esc and clicks: the types each row offers, every refusal and message of Set,
// the Default rows following the output location, what OK writes back (and Cancel does not),
// the rows' painting, the picker, and the main window refreshing its labels afterwards.
#include "app/ui/dirs_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/config/profile_helpers.h"
#include "app/ui/main_form.h"
#include "platform/base/numeric_text.h"
#include "platform/forms/forms.h"
#include "platform/win32/send_keys_sender.h"
#include "tests/app/config/support/version_fixture.h"
#include "tests/support/desktop_world.h"

namespace nb::ui {
namespace {

using desktop::testing::WaitFor;

// Alt plus the underlined letter of the row's title: row 0 is "&Input Files", so "%i" reaches it.
// The order has to match the dialog's row numbers, since Select indexes this array by row.
constexpr const char* kRowLetters[kDirsRows] = {"%i", "%o", "%w", "%c", "%f"};

// Shared fixture: SetUp builds a small directory tree and a settings record, Open puts a dialog on
// that record, and the helpers type into it as a user would. Change settings_ before Open, because
// that is when the dialog is created from it.
class DirsFormTest : public desktop::testing::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    for (const char* dir : {"conv/in", "conv/out/pass", "conv/out/fail", "conv/other/pass",
                            "conv/work", "conv/nofail/pass"})
      std::filesystem::create_directories(root_ + "/drive_c/" + dir);
    // BoxTexts expects this same title on the message boxes, so the two strings must change
    // together.
    app_ = std::make_unique<forms::Application>("Veltrex Duvivez");
    ASSERT_TRUE(app_->Start().ok());
    forms::SetMessageBoxes(&boxes_);
    // Indexes 0 to 4 are the dialog's rows: input, output, work, converted and failed originals.
    // Index 5 has no row and must come through an OK untouched. Work starts empty, and rows 3 and
    // 4 already hold the pass and fail folders below the output.
    settings_.Locations = {R"(c:\conv\in)",       R"(c:\conv\out)",      "",
                           R"(c:\conv\out\pass)", R"(c:\conv\out\fail)", R"(c:\maker)"};
    settings_.LocTypes = {0, 0, 0, config::kLocTypeDefault, config::kLocTypeDefault, 0};
    // On by default, so that an http output is refused for its form alone; the tests of missing
    // support turn it off.
    settings_.HttpSupported = config::kTrue;
  }
  // The dialog goes before the application that its form was created on. The global settings are
  // put back to an empty record because a test may have filled them, and the next test would
  // otherwise start from them.
  void TearDown() override {
    dialog_.reset();
    forms::SetMessageBoxes(nullptr);
    app_.reset();
    config::ProgramSettings() = config::SettingsRecord{};
    DesktopTest::TearDown();
  }

  // Runs the application's message loop once per poll, so that posted messages and focus changes
  // get handled while the condition is waited for. A plain wait on this thread would leave them in
  // the queue.
  bool Pumped(const std::function<bool()>& cond) {
    return WaitFor([&] {
      app_->DoEvents();
      return cond();
    });
  }
  // The second argument waits for the keys to be handled, so a test can look at the result on its
  // next line. A failed assertion here leaves this helper but not the calling test.
  void Type(const std::string& keys) { ASSERT_TRUE(win32::SendKeys(keys, true).ok()) << keys; }

  // Opens the dialog (not modally) on settings_.
  void Open() {
    // The dialog is given settings_ itself and OK writes back into it, so the record has to
    // outlive the dialog.
    Result<std::unique_ptr<DirsDialog>> made = DirsDialog::Create(*app_, settings_);
    ASSERT_TRUE(made.ok());
    // Replaces a dialog left from an earlier Open. Tests that loop unload the old form first, so
    // that two of them are not up at once.
    dialog_ = std::move(made).value();
    // Shown without a modal loop, so control returns here and the test can type. The keys go to
    // the window with the focus, hence the call to bring it to the front and the wait for an
    // active control.
    ASSERT_TRUE(form().Show(false).ok());
    SetForegroundWindow(form().hwnd());
    ASSERT_TRUE(Pumped([&] { return form().active_control() != nullptr; }));
  }
  forms::Form& form() { return dialog_->form(); }
  // The key must name a control of the form: the result of Find is dereferenced unchecked. Members
  // of a control array are written with their index, as in "lblFiles(3)".
  forms::Control& At(const std::string& key) { return *form().Find(key); }
  forms::ComboBox& Types() { return *form().FindAs<forms::ComboBox>("cmbLocType"); }
  forms::TextBox& Location() { return *form().FindAs<forms::TextBox>("txtLocation"); }
  // Asks Windows about the control's window instead of reading a property, so it reports what the
  // user would meet.
  bool Enabled(const std::string& key) { return IsWindowEnabled(At(key).hwnd()) != 0; }
  void Select(int row) { Type(kRowLetters[row]); }
  // Selects a row, puts in a type (when given) and a location as typed, and presses Set.
  void SetRow(int row, const std::string& location, const char* type = nullptr) {
    // Selecting comes first because it loads the row's stored type and location into the controls
    // and would overwrite values entered earlier. "%s" is the letter of "&Set". Without a type the
    // row keeps the one it has.
    Select(row);
    if (type != nullptr) {
      ASSERT_TRUE(Types().SetText(type).ok()) << type;
    }
    ASSERT_TRUE(Location().SetText(location).ok());
    Type("%s");
  }
  // Hands over the boxes recorded since the last call and empties the list, so a later call in the
  // same test sees just the new ones. It also checks the title and style of the boxes it returns.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : boxes_.boxes) {
      EXPECT_EQ(box.title, "Veltrex Duvivez");
      EXPECT_EQ(box.style, static_cast<uint32_t>(forms::kMbOkOnly | forms::kMbExclamation));
      texts.push_back(box.text);
    }
    boxes_.boxes.clear();
    return texts;
  }
  // The tag is the type's name, a tab and the location. A plain type has an empty name, so its tag
  // starts with the tab.
  std::string RowTag(int row) { return At("picDirInfo(" + std::to_string(row) + ")").tag(); }

  std::unique_ptr<forms::Application> app_;
  forms::RecordingMessageBoxes boxes_;
  // Seen by the test and the dialog alike: tests prepare it before Open and, after closing, read
  // from it whether the changes were written back.
  config::SettingsRecord settings_;
  std::unique_ptr<DirsDialog> dialog_;
};

TEST_F(DirsFormTest, DeclaresItsControlsWithNoRowSelected) {
  Open();
  EXPECT_EQ(form().caption(), "Directories");
  const std::vector<std::string> titles = {"&Input Files", "&Output Files", "&Work Files",
                                           "&Converted Originals", "&Failed Originals"};
  for (int row = 0; row < kDirsRows; ++row) {
    EXPECT_EQ(At("lblFiles(" + std::to_string(row) + ")").caption(), titles[std::size_t(row)]);
    EXPECT_EQ(At("picDirInfo(" + std::to_string(row) + ")").kind(),
              forms::ControlKind::kPictureBox);
  }
  EXPECT_EQ(RowTag(0), "\t" + std::string(R"(c:\conv\in)"));
  EXPECT_EQ(RowTag(3), "Default\t" + std::string(R"(c:\conv\out\pass)"));
  EXPECT_EQ(At("lblLocation").caption(), "&Location:");
  EXPECT_EQ(At("cmdBrowse").caption(), "&Browse...");
  EXPECT_EQ(At("cmdChange").caption(), "&Set");
  EXPECT_EQ(At("cmdChange").Get("Default").value(), "True");
  // The button's tag holds the selected row plus one, so "0" goes with the selected_row() of -1
  // checked below.
  EXPECT_EQ(At("cmdChange").tag(), "0");
  EXPECT_EQ(At("cmdClose").caption(), "OK");
  EXPECT_EQ(At("cmdCancel").Get("Cancel").value(), "True");
  EXPECT_EQ(At("cmdHelp").caption(), "&Help");
  EXPECT_EQ(At("txtLocation").Get("MultiLine").value(), "True");
  EXPECT_EQ(Types().style(), forms::kComboDropDownList);
  EXPECT_EQ(At("lblFiles(0)").Get("FontBold").value(), "True");
  for (const char* key : {"cmbLocType", "txtLocation", "cmdBrowse", "cmdChange"})
    EXPECT_FALSE(Enabled(key)) << key;
  EXPECT_EQ(dialog_->selected_row(), -1);

  // Each row paints its type at the left and its location after a column 1.25 times as wide as
  // "Subdirectories", centred in the box's height.
  auto& box = *form().FindAs<forms::PictureBox>("picDirInfo(3)");
  // With a text 80 units wide the column would start at 100. Measuring with the box's own font
  // keeps the expectation independent of the fonts installed.
  const int64_t column = *RoundToInt32(1.25 * double(box.TextWidth("Subdirectories").value()));
  // Half of the height left over by the text: a box 300 high with a text 200 high prints at 50.
  const int64_t y = *RoundToInt32(double(box.height() - box.TextHeight(box.tag()).value()) / 2);
  const std::string at = " " + std::to_string(y) + " ";
  // A drawing entry reads "print", x, y and then the text, separated by single spaces.
  EXPECT_EQ(box.drawing(), (std::vector<std::string>{
                               "print 0" + at + "Default",
                               "print " + std::to_string(column) + at + R"(c:\conv\out\pass)"}));
}

TEST_F(DirsFormTest, EachRowOffersItsTypes) {
  struct Case {
    int16_t input_type;
    std::string output;
    int row;
    std::vector<std::string> offered;
    // False where the empty type is the sole entry, as there is nothing to choose.
    bool list_enabled;
    std::string shown;  // the type selected
  };
  const std::string out = R"(c:\conv\out)";
  // Type 5 on the input row is Subdirectories. It adds Flat and Deep to the output and both
  // originals rows, while the input row's own choices stay the same. Rows 3 and 4 keep the Default
  // type from SetUp, which is why "Default" is shown there.
  const std::vector<Case> cases = {
      {0, out, 0, {"", "Subdirectories"}, true, ""},
      {0, out, 1, {""}, false, ""},
      {5, out, 1, {"", "Flat", "Deep"}, true, ""},
      {0, out, 2, {""}, false, ""},
      {0, out, 3, {"", "Default", "Delete"}, true, "Default"},
      {5, out, 4, {"", "Default", "Delete", "Flat", "Deep"}, true, "Default"},
      {5, out, 0, {"", "Subdirectories"}, true, "Subdirectories"},
      // No usable output: Default is not offered, the row shows the plain type.
      {0, "http://h/out/", 3, {"", "Delete"}, true, ""},
  };
  for (const Case& c : cases) {
    settings_.LocTypes[0] = c.input_type;
    settings_.Locations[1] = c.output;
    Open();
    Select(c.row);
    EXPECT_EQ(dialog_->selected_row(), c.row);
    EXPECT_EQ(At("cmdChange").tag(), std::to_string(c.row + 1));
    EXPECT_EQ(Types().items(), c.offered) << c.row;
    EXPECT_EQ(Enabled("cmbLocType"), c.list_enabled) << c.row;
    EXPECT_EQ(Types().text(), c.shown) << c.row;
    // A Default location is derived from the output location, so neither the text box nor Browse
    // may change it.
    const bool is_default = c.shown == "Default";
    EXPECT_EQ(Enabled("txtLocation"), !is_default) << c.row;
    EXPECT_EQ(Enabled("cmdBrowse"), !is_default) << c.row;
    // Selecting a row changes nothing yet, so there is nothing to set.
    EXPECT_FALSE(Enabled("cmdChange")) << c.row;
    EXPECT_EQ(Location().text(), settings_.Locations[std::size_t(c.row)]) << c.row;
    (void)form().Unload();
  }
}

TEST_F(DirsFormTest, SetRefusesWhatARowCannotTake) {
  struct Case {
    int row;
    std::string location;
    bool http_supported;
    std::vector<std::string> messages;
    // Whether Set takes the location. If not, the row must keep what it had before.
    bool stored;
  };
  const std::string invalid = "The specified path is invalid.";
  const std::string no_http = "This version of Veltrex Duvivez does not support HTTP destinations.";
  const std::string vx =
      "Specific HTTP destinations must end in .vx so the output can be recognized as "
      "Veltrex.\nPlease enter an appropriate address.";
  // A directory has to exist, and http is a possible destination for the output row alone. "x.vxz"
  // shows that the ending must be exactly .vx and not merely begin with it.
  const std::vector<Case> cases = {
      {0, R"(c:\conv\missing)", true, {invalid}, false},
      {0, "http://h/in/", true, {invalid}, false},
      {2, "http://h/work/", true, {invalid}, false},
      {1, "http://h/out/", false, {no_http}, false},
      {1, "http://h/x.vxz", true, {vx}, false},
      {1, "http://h/x.txt", true, {vx}, false},
      {0, R"(c:\conv\work)", true, {}, true},
      {2, R"(c:\conv\work)", true, {}, true},
      {2, "", true, {}, true},  // only the work location may be empty
  };
  for (const Case& c : cases) {
    settings_.HttpSupported = c.http_supported ? config::kTrue : config::kFalse;
    // Work gets a location of its own so that both accepted cases of row 2, another directory and
    // the empty text, are real changes.
    settings_.Locations[2] = R"(c:\conv\out)";
    Open();
    // A copy and not a reference, as Set may change the dialog's array.
    const std::array<std::string, kDirsRows> before = dialog_->locations();
    SetRow(c.row, c.location);
    EXPECT_EQ(BoxTexts(), c.messages) << c.location;
    const std::string& now = dialog_->locations()[std::size_t(c.row)];
    EXPECT_EQ(now, c.stored ? c.location : before[std::size_t(c.row)]) << c.location;
    // Refused: Set stays enabled and the focus stays; stored: Set is off and OK has the focus.
    EXPECT_EQ(Enabled("cmdChange"), !c.stored) << c.location;
    // The focus on OK lets a second Enter confirm the dialog; other tests build on this.
    EXPECT_EQ(form().active_control() == &At("cmdClose"), c.stored) << c.location;
    (void)form().Unload();
  }
  // An empty location on any other row does nothing at all.
  Open();
  // The typed text still differs from the stored location, which is why Set remains enabled below
  // although nothing was stored.
  SetRow(0, "");
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(dialog_->locations()[0], R"(c:\conv\in)");
  EXPECT_TRUE(Enabled("cmdChange"));
}

TEST_F(DirsFormTest, HttpOutputEndsWithASlashOrVx) {
  for (const char* location : {"http://h/out/", "http://h/dir/x.VX", "http://h/dir/x.vx"}) {
    // Both originals rows go plain, since Default rows would bring up their own messages for an
    // http output and BoxTexts would not be empty.
    settings_.LocTypes[3] = settings_.LocTypes[4] = 0;
    Open();
    SetRow(1, location);
    EXPECT_TRUE(BoxTexts().empty()) << location;
    EXPECT_EQ(dialog_->locations()[1], location);
    (void)form().Unload();
  }
}

TEST_F(DirsFormTest, DefaultRowsFollowANewOutputLocation) {
  const std::string pass_msg =
      "The Default setting cannot be used with this output setting.\nThe current Converted "
      "Originals setting will be used.";
  const std::string fail_msg =
      "The Default setting cannot be used with this output setting.\nThe current Failed "
      "Originals setting will be used.";
  // c:\conv\other has a pass folder but no fail folder.
  Open();
  // The pass folder is there, so row 3 moves along silently. The fail folder is not, so row 4
  // turns plain, keeps its old location and brings up the one message.
  SetRow(1, R"(c:\conv\other)");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{fail_msg});
  EXPECT_EQ(dialog_->locations()[3], R"(c:\conv\other\pass)");
  EXPECT_EQ(dialog_->loc_types()[3], config::kLocTypeDefault);
  EXPECT_EQ(dialog_->locations()[4], R"(c:\conv\out\fail)");  // as it was
  EXPECT_EQ(dialog_->loc_types()[4], config::kLocTypePlain);
  EXPECT_EQ(RowTag(4), "\t" + std::string(R"(c:\conv\out\fail)"));
  // The output row stays the reference for Set: nothing changed, Set stays off.
  EXPECT_FALSE(Enabled("cmdChange"));
  (void)form().Unload();

  // An http output cannot have Default rows: both go plain with their locations.
  Open();
  // Neither folder can be looked up below an address. The messages come in row order, converted
  // originals before failed originals.
  SetRow(1, "http://h/out/");
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{pass_msg, fail_msg}));
  EXPECT_EQ(dialog_->loc_types()[3], config::kLocTypePlain);
  EXPECT_EQ(dialog_->locations()[3], R"(c:\conv\out\pass)");
  (void)form().Unload();

  // A refused output location leaves the Default rows alone.
  for (const char* refused : {R"(c:\conv\missing)", "http://h/x.doc"}) {
    Open();
    SetRow(1, refused);
    // One box is the refusal itself; a second would mean that the Default rows had been worked on
    // before the output was accepted.
    EXPECT_EQ(BoxTexts().size(), 1u) << refused;
    EXPECT_EQ(dialog_->loc_types()[3], config::kLocTypeDefault) << refused;
    EXPECT_EQ(dialog_->loc_types()[4], config::kLocTypeDefault) << refused;
    (void)form().Unload();
  }
}

TEST_F(DirsFormTest, ChoosingDefaultForConvertedOriginalsTakesFailedOriginalsAlong) {
  struct Case {
    std::string output;
    int16_t fail_type_after;
  };
  // c:\conv\out has a fail folder; c:\conv\nofail has none: Failed Originals then stays.
  for (const Case& c : {Case{R"(c:\conv\out)", config::kLocTypeDefault},
                        Case{R"(c:\conv\nofail)", config::kLocTypePlain}}) {
    settings_.Locations[1] = c.output;
    // Both rows start away from the output's folders, so a location ending in \pass or \fail
    // afterwards must come from the choice of Default.
    settings_.Locations[3] = settings_.Locations[4] = R"(c:\conv\work)";
    settings_.LocTypes[3] = settings_.LocTypes[4] = config::kLocTypePlain;
    Open();
    Select(3);
    // Choosing the type already shows the derived location, but nothing is stored until Set is
    // pressed.
    ASSERT_TRUE(Types().SetText("Default").ok());
    EXPECT_EQ(Location().text(), c.output + R"(\pass)");
    EXPECT_FALSE(Enabled("txtLocation"));
    EXPECT_FALSE(Enabled("cmdBrowse"));
    EXPECT_TRUE(Enabled("cmdChange"));
    // "~" is Enter, which presses Set because it is the form's default button.
    Type("~");
    // No box even where the fail folder is missing: the user chose Default for row 3, so row 4
    // just stays as it is. A new output location, in contrast, does report it.
    EXPECT_TRUE(BoxTexts().empty()) << c.output;
    EXPECT_EQ(dialog_->loc_types()[3], config::kLocTypeDefault);
    EXPECT_EQ(dialog_->locations()[3], c.output + R"(\pass)");
    EXPECT_EQ(dialog_->loc_types()[4], c.fail_type_after) << c.output;
    EXPECT_EQ(dialog_->locations()[4], c.fail_type_after == config::kLocTypeDefault
                                           ? c.output + R"(\fail)"
                                           : R"(c:\conv\work)");
    (void)form().Unload();
  }
}

TEST_F(DirsFormTest, FlatAndDeepNamesShowOnlyBelowASubdirectoriesInputAndDeleteHidesTheLocation) {
  settings_.LocTypes = {config::kLocTypeSubdirectories, config::kLocTypeFlat,   0,
                        config::kLocTypeDeep,           config::kLocTypeDelete, 0};
  Open();
  // Cuts the text out of a drawing entry. "print " takes six characters, so the search from 6
  // finds the space after x and the next search the one after y. In "print 0 40 Default" these are
  // at 7 and 10, and the text starts at 11.
  auto printed = [this](int row) {
    std::vector<std::string> texts;
    for (const std::string& entry :
         form().FindAs<forms::PictureBox>("picDirInfo(" + std::to_string(row) + ")")->drawing())
      texts.push_back(entry.substr(entry.find(' ', entry.find(' ', 6) + 1) + 1));
    return texts;
  };
  EXPECT_EQ(printed(1), (std::vector<std::string>{"Flat", R"(c:\conv\out)"}));
  EXPECT_EQ(printed(3), (std::vector<std::string>{"Deep", R"(c:\conv\out\pass)"}));
  // One entry and no second: the location of a Delete row is kept but not painted.
  EXPECT_EQ(printed(4), std::vector<std::string>{"Delete"});
  // The input goes plain: the Flat and Deep rows keep their locations but not their names.
  Select(0);
  ASSERT_TRUE(Types().SetText("").ok());
  Type("~");
  EXPECT_EQ(dialog_->loc_types()[0], config::kLocTypePlain);
  EXPECT_EQ(printed(1), std::vector<std::string>{R"(c:\conv\out)"});
  EXPECT_EQ(printed(3), std::vector<std::string>{R"(c:\conv\out\pass)"});
  EXPECT_EQ(printed(4), std::vector<std::string>{"Delete"});
}

TEST_F(DirsFormTest, OkWritesTheCopyBackAndCancelOrClosingDropsIt) {
  // "ok" has to be last, since it alone changes settings_; the passes before it must leave the
  // record as the next one expects it.
  for (const char* closing : {"{ESC}", "close", "ok"}) {
    config::SettingsRecord before = settings_;
    Open();
    SetRow(0, R"(c:\conv\work)", "Subdirectories");
    SetRow(2, R"(c:\conv\work)");
    SetRow(4, R"(c:\conv\work)", "Delete");
    // Typed but not stored with Set: dropped even by OK.
    Select(1);
    ASSERT_TRUE(Location().SetText(R"(c:\conv\in)").ok());
    if (std::string(closing) == "{ESC}") {
      Type("{ESC}");
    } else if (std::string(closing) == "close") {
      // A posted message is handled when the loop next runs, hence the wait with Pumped. Esc and
      // Press have finished by the time they return.
      PostMessageA(form().hwnd(), WM_CLOSE, 0, 0);
      ASSERT_TRUE(Pumped([&] { return !form().loaded(); }));
    } else {
      At("cmdClose").Press();
    }
    EXPECT_FALSE(form().loaded()) << closing;
    if (std::string(closing) == "ok") {
      EXPECT_EQ(settings_.Locations[0], R"(c:\conv\work)");
      EXPECT_EQ(settings_.LocTypes[0], config::kLocTypeSubdirectories);
      // The text typed into the output row without Set did not get through.
      EXPECT_EQ(settings_.Locations[1], R"(c:\conv\out)");
      EXPECT_EQ(settings_.Locations[2], R"(c:\conv\work)");
      EXPECT_EQ(settings_.LocTypes[4], config::kLocTypeDelete);
      EXPECT_EQ(settings_.Locations[5], R"(c:\maker)");  // not the dialog's
    } else {
      EXPECT_EQ(settings_.Locations, before.Locations) << closing;
      EXPECT_EQ(settings_.LocTypes, before.LocTypes) << closing;
    }
  }
}

// The settings as the program has them: read from nbostrel.ini and the Maker's driver, written
// back by SaveSettings as at shutdown.
class DirsSettingsFileTest : public DirsFormTest {
 protected:
  std::string Host(const std::string& relative) { return root_ + "/drive_c/" + relative; }
  // Binary mode here and in ReadHost keeps the \r\n line ends, so the file can be compared with
  // kIni byte for byte.
  void WriteHost(const std::string& relative, const std::string& body) {
    std::filesystem::create_directories(std::filesystem::path(Host(relative)).parent_path());
    std::ofstream(Host(relative), std::ios::binary) << body;
  }
  std::string ReadHost(const std::string& relative) {
    std::ifstream in(Host(relative), std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    return body.str();
  }
  // Each call rewrites the driver and the ini file and starts from a fresh record, so nothing
  // saved in an earlier pass of a loop is left over. Call it through ASSERT_NO_FATAL_FAILURE,
  // because its assertions end just this helper.
  void LoadWithDriver(const char* version) {
    testing::VersionFilePlan plan;
    plan.file_version = version;
    plan.company = "Nimbrel";
    std::filesystem::create_directories(Host("windows/system32"));
    ASSERT_EQ(testing::WriteVersionFile(Host("windows/system32/nbmaker.drv"), plan), "");
    WriteHost("windows/nbostrel.ini", kIni);
    settings_ = config::SettingsRecord{};
    config::LoadSettings(settings_);
    // Shows that the ini file was really read before a test draws conclusions from it.
    ASSERT_EQ(settings_.Locations[1], R"(c:\conv\out)");
  }
  static std::string Key(const char* key) {
    return config::GetProfileText("nbostrel.ini", "Settings", key, "<none>");
  }

  // No work, pass or fail directory and no types, so those keys show up later only if SaveSettings
  // wrote them. The input path is in mixed case and is expected back in lower case.
  static constexpr const char* kIni =
      "[Settings]\r\nInputDir=C:\\Conv\\In\r\nOutputDir=c:\\conv\\out\r\n";
};

TEST_F(DirsSettingsFileTest, HttpOutputOnlyWhereTheMakersDriverOffersIt) {
  const std::string no_http = "This version of Veltrex Duvivez does not support HTTP destinations.";
  const struct {
    const char* version;
    // Support starts at 2.0.48 and still holds for 2.1.0, but a higher number is not enough:
    // 3.0.10 does not offer it.
    bool offered;
  } cases[] = {{"2.0.47", false}, {"2.0.48", true}, {"2.1.0", true}, {"3.0.10", false}};
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(LoadWithDriver(c.version));
    Open();
    SetRow(1, "http://h/out/");
    const std::vector<std::string> texts = BoxTexts();
    // Both outcomes bring up a box, either the refusal or the notes on the Default rows, so
    // texts[0] can be read below.
    ASSERT_FALSE(texts.empty()) << c.version;
    if (c.offered) {
      // Stored; the Default rows cannot follow an http output and say so.
      EXPECT_NE(texts[0], no_http) << c.version;
      EXPECT_EQ(dialog_->locations()[1], "http://h/out/") << c.version;
    } else {
      EXPECT_EQ(texts, std::vector<std::string>{no_http}) << c.version;
      EXPECT_EQ(dialog_->locations()[1], R"(c:\conv\out)") << c.version;
    }
    (void)form().Unload();
  }
}

TEST_F(DirsSettingsFileTest, OkReachesNbostrelIniAtShutdownAndCancelLeavesItAsItWas) {
  for (const char* closing : {"~", "{ESC}"}) {
    ASSERT_NO_FATAL_FAILURE(LoadWithDriver("2.1.0"));
    Open();
    SetRow(0, R"(c:\conv\work)", "Subdirectories");
    SetRow(2, R"(c:\conv\work)");
    SetRow(4, R"(c:\conv\work)", "Delete");
    ASSERT_TRUE(BoxTexts().empty());
    // After the last Set the focus is on OK: Enter confirms, Esc cancels.
    ASSERT_EQ(form().active_control(), &At("cmdClose"));
    // With the focus on OK, Enter presses OK and not the default button Set.
    Type(closing);
    ASSERT_FALSE(form().loaded()) << closing;
    // The dialog itself writes no file.
    EXPECT_EQ(ReadHost("windows/nbostrel.ini"), kIni) << closing;
    config::SaveSettings(settings_);
    if (std::string(closing) == "~") {
      EXPECT_EQ(Key("InputDir"), R"(c:\conv\work)");
      EXPECT_EQ(Key("OutputDir"), R"(c:\conv\out)");
      EXPECT_EQ(Key("WorkDir"), R"(c:\conv\work)");
      EXPECT_EQ(Key("PassDir"), "<none>");  // Default: rebuilt from the output location
      // The type Delete does not drop the location; it is still saved.
      EXPECT_EQ(Key("FailDir"), R"(c:\conv\work)");
      // The types are packed as one octal digit per location, the first lowest: 5 for input, 1
      // times 512 for row 3 (Default) and 2 times 4096 for row 4 (Delete). That makes 8709, or
      // 21005 in octal.
      EXPECT_EQ(Key("DefaultDirs"), std::to_string(5 + 1 * 512 + 2 * 4096));
    } else {
      EXPECT_EQ(Key("InputDir"), R"(c:\conv\in)");
      EXPECT_EQ(Key("OutputDir"), R"(c:\conv\out)");
      EXPECT_EQ(Key("WorkDir"), "<none>");
      EXPECT_EQ(Key("PassDir"), "<none>");
      EXPECT_EQ(Key("FailDir"), "<none>");
      // 512 + 4096: rows 3 and 4 both Default, the others plain.
      EXPECT_EQ(Key("DefaultDirs"), "4608");
    }
    // And the next start reads back what was confirmed.
    config::SettingsRecord reread;
    config::LoadSettings(reread);
    EXPECT_EQ(reread.Locations, settings_.Locations) << closing;
    EXPECT_EQ(reread.LocTypes, settings_.LocTypes) << closing;
  }
}

// The picker and the main window run modally: a script on a timer acts in them.
class DirsModalTest : public DirsFormTest {
 protected:
  void SetUp() override {
    DirsFormTest::SetUp();
    // The host is loaded but not shown; it exists to own the timer. It needs app_, so the base
    // SetUp has to run first.
    host_ = std::make_unique<forms::Form>(*app_, "ScriptHost");
    ticker_ = host_->Add<forms::Timer>("tmrScript");
    ASSERT_TRUE(ticker_->SetInterval(20).ok());
    ticker_->on_timer = [this] {
      // The script waits until the form is visible and has the focus in it, since keys sent
      // earlier would not reach it.
      forms::Form* shown = app_->FindForm(waiting_for_);
      if (script_ && shown != nullptr && shown->visible() && shown->active_control() != nullptr) {
        // The script is taken out of the member before it runs. It may send keys and wait, which
        // lets further ticks in, and these would start it a second time. The explicit nullptr is
        // needed because a moved-from function need not be empty.
        auto run = std::move(script_);
        script_ = nullptr;
        run(*shown);
      }
    };
    ASSERT_TRUE(host_->Load().ok());
  }
  void TearDown() override {
    // The host form must be gone before the base class ends the application.
    host_.reset();
    DirsFormTest::TearDown();
  }
  // Call this before the action that opens the form, because that action does not return until the
  // form is closed. The script therefore has to close the form itself. A script that has not run
  // yet is replaced.
  void When(std::string form_name, std::function<void(forms::Form&)> script) {
    waiting_for_ = std::move(form_name);
    script_ = std::move(script);
  }

  std::unique_ptr<forms::Form> host_;
  forms::Timer* ticker_ = nullptr;
  std::string waiting_for_;
  std::function<void(forms::Form&)> script_;
};

TEST_F(DirsModalTest, PickerChoosesADirectoryForTheRow) {
  Open();
  Select(0);
  // The picker opens at the row's location; choosing the same directory stores nothing.
  std::string caption, label, drive;
  When("DirForm", [&](forms::Form& picker) {
    caption = picker.caption();
    label = picker.Find("lblLocation")->caption();
    drive = picker.FindAs<forms::DriveListBox>("drvList")->drive();
    EXPECT_EQ(picker.left(), (app_->screen_width() - picker.width()) / 2);
    (void)app_->SendKeys("~");
  });
  // Returns after the script has closed the picker, so the captured strings are filled in by the
  // next line.
  Type("%b");
  EXPECT_EQ(caption, "Select Input Files Directory");
  EXPECT_EQ(label, R"(c:\conv\in)");
  EXPECT_EQ(drive, "c:");
  // The picker is unloaded and not just hidden.
  EXPECT_EQ(app_->FindForm("DirForm"), nullptr);
  EXPECT_FALSE(Enabled("cmdChange"));
  EXPECT_EQ(Location().text(), R"(c:\conv\in)");

  // Another directory is stored at once.
  When("DirForm", [&](forms::Form& picker) {
    ASSERT_TRUE(picker.FindAs<forms::DirListBox>("dirList")->SetPath(R"(c:\conv\work)").ok());
    label = picker.Find("lblLocation")->caption();
    (void)app_->SendKeys("~");
  });
  Type("%b");
  EXPECT_EQ(label, R"(c:\conv\work)");
  // Set was not pressed: a directory chosen in the picker goes straight into the dialog's copy.
  EXPECT_EQ(dialog_->locations()[0], R"(c:\conv\work)");
  EXPECT_FALSE(Enabled("cmdChange"));

  // Cancel changes nothing.
  When("DirForm", [&](forms::Form& picker) {
    ASSERT_TRUE(picker.FindAs<forms::DirListBox>("dirList")->SetPath(R"(c:\conv\out)").ok());
    (void)app_->SendKeys("{ESC}");
  });
  Type("%b");
  EXPECT_EQ(Location().text(), R"(c:\conv\work)");
  EXPECT_EQ(dialog_->locations()[0], R"(c:\conv\work)");
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(DirsModalTest, PickerFoldersAndDrives) {
  // Drive d: is mapped and there; e: is mapped to a folder that is gone (a drive not ready).
  std::filesystem::create_directories(root_ + "/drive_d/docs");
  { std::ofstream(root_ + "/drives.ini") << "[Drives]\nc=drive_c\nd=drive_d\ne=gone\n"; }
  // This directory has the two subfolders fail and pass, which gives the folder list a known
  // content and makes fail the first entry.
  settings_.Locations[2] = R"(c:\conv\out)";
  Open();
  Select(2);
  std::vector<std::string> drives, folders, shown;
  std::string drive_after_e, path_after_e;
  When("DirForm", [&](forms::Form& picker) {
    auto& dirs = *picker.FindAs<forms::DirListBox>("dirList");
    auto& drive_list = *picker.FindAs<forms::DriveListBox>("drvList");
    auto label = [&] { return picker.Find("lblLocation")->caption(); };
    drives = drive_list.items();
    folders = dirs.items();
    shown.push_back(label());
    // The folder list: Alt+D, the first subfolder, a double click opens it.
    EXPECT_TRUE(app_->SendKeys("%d{DOWN}", true).ok());
    SendMessageA(dirs.hwnd(), WM_LBUTTONDBLCLK, 0, 0);
    shown.push_back(label());
    // The drive list: Alt+V, the next drive opens its current folder; a drive that cannot be
    // opened puts the list back, without a message.
    EXPECT_TRUE(app_->SendKeys("%v{DOWN}", true).ok());
    shown.push_back(label());
    EXPECT_TRUE(app_->SendKeys("{DOWN}", true).ok());
    drive_after_e = drive_list.drive();
    path_after_e = dirs.path();
    (void)app_->SendKeys("~");
  });
  Type("%b");
  EXPECT_EQ(drives, (std::vector<std::string>{"c:", "d:", "e:"}));
  EXPECT_EQ(folders, (std::vector<std::string>{R"(c:\conv\out\fail)", R"(c:\conv\out\pass)"}));
  EXPECT_EQ(shown, (std::vector<std::string>{R"(c:\conv\out)", R"(c:\conv\out\fail)", R"(d:\)"}));
  EXPECT_EQ(drive_after_e, "d:");
  EXPECT_EQ(path_after_e, R"(d:\)");
  EXPECT_TRUE(BoxTexts().empty());
  // OK took the open folder, and Set stored it at once.
  EXPECT_EQ(Location().text(), R"(d:\)");
  EXPECT_EQ(dialog_->locations()[2], R"(d:\)");

  // An empty location opens the picker at the current directory.
  const std::filesystem::path test_directory = std::filesystem::current_path();
  std::filesystem::current_path(root_ + "/drive_c/conv");
  ASSERT_TRUE(Location().SetText("").ok());
  // The empty location is stored first, so the picker finds no path in the row to open at.
  Type("%s");
  ASSERT_EQ(dialog_->locations()[2], "");
  std::string opened_at;
  When("DirForm", [&](forms::Form& picker) {
    opened_at = picker.Find("lblLocation")->caption();
    (void)app_->SendKeys("{ESC}");
  });
  Type("%b");
  std::filesystem::current_path(test_directory);
  EXPECT_EQ(opened_at, R"(c:\conv)");
  EXPECT_EQ(dialog_->locations()[2], "");
}

TEST_F(DirsModalTest, DoubleClickOnADefaultRowOpensNoPicker) {
  Open();
  bool opened = false;
  // The script closes the picker as well, so a picker that did open would fail the test instead of
  // blocking it.
  When("DirForm", [&](forms::Form&) {
    opened = true;
    (void)app_->SendKeys("{ESC}");
  });
  // SendMessage returns after the click has been handled, so a picker would have come and gone
  // before opened is checked.
  SendMessageA(At("lblFiles(3)").hwnd(), WM_LBUTTONDBLCLK, 0, 0);
  EXPECT_EQ(dialog_->selected_row(), 3);
  EXPECT_FALSE(opened);
  // On a plain row it opens, titled by the row.
  std::string caption;
  // Takes the place of the script above, which is still waiting because no picker was shown.
  When("DirForm", [&](forms::Form& picker) {
    caption = picker.caption();
    (void)app_->SendKeys("{ESC}");
  });
  SendMessageA(At("picDirInfo(2)").hwnd(), WM_LBUTTONDBLCLK, 0, 0);
  EXPECT_EQ(caption, "Select Work Files Directory");
}

TEST_F(DirsModalTest, MainWindowRefreshesItsLabelsWhenTheDialogCloses) {
  Result<std::unique_ptr<MainForm>> made = MainForm::Create(*app_, R"(c:\nbostrel.hlp)");
  ASSERT_TRUE(made.ok());
  std::unique_ptr<MainForm> window = std::move(made).value();
  ASSERT_TRUE(window->form().Load().ok());
  window->ShowMainWindow();
  // Set after the window was loaded and shown, so its labels can show these locations only if they
  // are refreshed once the dialog closes, even after Esc.
  config::ProgramSettings() = settings_;
  // Esc goes first, while the work location is still empty; OK then changes the global record.
  for (const char* closing : {"{ESC}", "ok"}) {
    bool modal = false;
    When("DirsForm", [&](forms::Form& dirs) {
      // A modal dialog disables the main window for as long as it is up.
      modal = !IsWindowEnabled(window->form().hwnd());
      EXPECT_EQ(dirs.left(), (app_->screen_width() - dirs.width()) / 2);
      EXPECT_TRUE(app_->SendKeys("%w", true).ok());
      EXPECT_TRUE(dirs.FindAs<forms::TextBox>("txtLocation")->SetText(R"(c:\conv\work)").ok());
      EXPECT_TRUE(app_->SendKeys("%s", true).ok());
      (void)app_->SendKeys(std::string(closing) == "ok" ? "~" : "{ESC}");
    });
    // Does not return until the script has closed the dialog.
    window->form().Find("cmdSetDirs")->Press();
    EXPECT_TRUE(modal);
    EXPECT_EQ(app_->FindForm("DirsForm"), nullptr);
    EXPECT_EQ(window->form().Find("lblDirName(0)")->caption(), R"(c:\conv\in)") << closing;
    const std::string work = std::string(closing) == "ok" ? R"(c:\conv\work)" : "";
    EXPECT_EQ(config::ProgramSettings().Locations[2], work) << closing;
    EXPECT_EQ(window->form().Find("lblDirName(2)")->caption(), work) << closing;
  }
}

}  // namespace
}  // namespace nb::ui
