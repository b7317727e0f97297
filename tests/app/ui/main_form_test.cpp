// The main window on a private desktop, read as automation reads it (properties by name, the
// desktop's window records): its controls and menus, the idle and running looks, the File
// menu's synchronisation, the mode kept in step, the period and location labels, the boxes of
// the dialogs not built yet, what its events do, the help commands reaching the help viewer, and
// the About box.
#include "app/ui/main_form.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/about_form.h"
#include "platform/help/help.h"
#include "platform/win32/send_keys_sender.h"
#include "tests/support/desktop_world.h"

namespace nb::ui {
namespace {

using desktop::testing::WaitFor;

// Checks the main window by driving its controls and reading the outcome from properties, window
// handles and recorded calls. Each test starts with a loaded but hidden window whose actions add
// their names to actions_ and whose message boxes go to boxes_. Keys, timer ticks and help
// commands take effect through messages, so tests that use them pump messages while they wait.
// Typing also needs the window shown and in the foreground. At the end the help viewer is closed
// first, then the window, then the application.
constexpr const char* kHelpFile = R"(c:\nbpostrl\nbostrel.hlp)";
constexpr const char* kContentsTitle = "Veltrex Duvivez Help Contents";

class MainFormUiTest : public desktop::testing::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // Points the help engine at the viewer built with the project; the last argument replaces a
    // value already set.
    setenv("NB_HELP_VIEWER", BinPath("nbhelp").c_str(), 1);
    std::filesystem::create_directories(root_ + "/drive_c/nbpostrl");
    // Puts the help file at the place in the world's drive that kHelpFile names, so the help
    // commands find it.
    std::filesystem::copy_file(NB_SOURCE_DIR "/app/ui/help/nbostrel.hlp",
                               root_ + "/drive_c/nbpostrl/nbostrel.hlp");
    app_ = std::make_unique<forms::Application>("Veltrex Duvivez");
    ASSERT_TRUE(app_->Start().ok());
    forms::SetMessageBoxes(&boxes_);
    Result<std::unique_ptr<MainForm>> made = MainForm::Create(*app_, kHelpFile);
    ASSERT_TRUE(made.ok()) << made.error().description;
    window_ = std::move(made).value();
    // The actions must be in place before Load, which already runs the load action.
    window_->SetActions(RecordingActions());
    ASSERT_TRUE(window_->form().Load().ok());
  }
  void TearDown() override {
    // The viewer's window is not owned by this test's objects, so one left open would be found by
    // the next test. It is told to quit and then awaited.
    if (Viewer() != nullptr) {
      EXPECT_TRUE(WinHelpA(nullptr, nullptr, HELP_QUIT, 0));
      EXPECT_TRUE(Pumped([] { return Viewer() == nullptr; }));
    }
    window_.reset();
    forms::SetMessageBoxes(nullptr);
    app_.reset();
    // The settings are shared by the whole process, so a change made here would otherwise reach
    // later tests.
    config::ProgramSettings() = config::SettingsRecord{};
    unsetenv("NB_HELP_VIEWER");
    DesktopTest::TearDown();
  }

  // Gives the window handlers that only record. A test can then compare actions_ with the exact
  // calls it expects, in order.
  MainFormActions RecordingActions() {
    MainFormActions actions;
    // A lambda that makes lambdas: each call returns a handler that remembers its own word.
    // Keeping just the pointer is enough because the words are string literals.
    auto note = [this](const char* what) { return [this, what] { actions_.push_back(what); }; };
    actions.load = note("load");
    // The first argument is left untouched, and the unload then goes ahead. The reason is added to
    // the text so that a test can check it too.
    actions.query_unload = [this](int&, int reason) {
      actions_.push_back("query_unload " + std::to_string(reason));
    };
    actions.unload = note("unload");
    actions.start = note("start");
    actions.stop = note("stop");
    actions.convert = note("convert");
    actions.exit = note("exit");
    actions.maker_options = note("maker_options");
    actions.timer = note("timer");
    actions.dde_status_change = note("dde_status_change");
    return actions;
  }

  // Looks a control or menu up by its key, with "MainForm" for the form itself. An unknown key is
  // reported as a failure and the form is returned instead, so the caller still gets a valid
  // reference.
  forms::Control& At(const std::string& key) const {
    if (key == "MainForm")
      return window_->form();
    forms::Control* control = window_->form().Find(key);
    EXPECT_NE(control, nullptr) << key;
    return control != nullptr ? *control : window_->form();
  }
  // An error is turned into text such as "<error 5>", so that a comparison fails with the code in
  // its message.
  std::string Property(const std::string& key, const char* property) const {
    Result<std::string> value = At(key).Get(property);
    return value.ok() ? *value : "<error " + std::to_string(value.code()) + ">";
  }
  // Reads what the window itself holds, independently of the property. Texts are cut at 511
  // characters, as the buffer also needs its terminator.
  static std::string TextOf(HWND hwnd) {
    char text[512] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
  }
  // A menu item has a window of its own here, and bit 0x0008 of that window's style is read as the
  // check mark.
  bool MenuChecked(const std::string& key) const {
    return (GetWindowLongA(At(key).hwnd(), GWL_STYLE) & 0x0008) != 0;
  }
  // Polls cond while this process handles its messages.
  bool Pumped(const std::function<bool()>& cond) {
    // The window belongs to this process, so it moves on only when messages are handled. A wait
    // without DoEvents would hold up the very change it waits for.
    return WaitFor([&] {
      app_->DoEvents();
      return cond();
    });
  }
  void Type(const std::string& keys) { ASSERT_TRUE(win32::SendKeys(keys, true).ok()) << keys; }
  // Keys go to the foreground window, so tests that type call this first. It also makes the window
  // visible, without which IsWindowVisible is false for every control in it.
  void ShowWindow() {
    window_->SetCaption("Veltrex Duvivez");
    window_->ShowMainWindow();
    SetForegroundWindow(window_->form().hwnd());
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes_.boxes) {
      EXPECT_EQ(box.title, "Veltrex Duvivez");
      texts.push_back(box.text);
    }
    return texts;
  }

  // Looks the window up afresh on each call, since the viewer comes and goes during a test; null
  // means that none is open.
  static HWND Viewer() { return FindWindowA(NB_HELP_VIEWER_CLASS, nullptr); }
  static std::string ViewerChild(int id) { return TextOf(GetDlgItem(Viewer(), id)); }
  // The viewer may not exist yet when the first command is sent, so its window is tested before
  // its title is read.
  bool WaitForTopic(const std::string& title) {
    return Pumped([&] { return Viewer() != nullptr && ViewerChild(NB_HELP_ID_TITLE) == title; });
  }
  bool WaitForViewerGone() {
    return Pumped([] { return Viewer() == nullptr; });
  }

  std::unique_ptr<forms::Application> app_;
  forms::RecordingMessageBoxes boxes_;
  std::unique_ptr<MainForm> window_;
  // Already holds "load" when a test starts, so tests clear it or expect that entry first.
  std::vector<std::string> actions_;
};

TEST_F(MainFormUiTest, DeclaresTheWindowAndEveryControl) {
  forms::Form& form = window_->form();
  EXPECT_EQ(Property("MainForm", "Width"), "6750");
  EXPECT_EQ(Property("MainForm", "Height"), "4335");
  EXPECT_EQ(Property("MainForm", "Caption"), "");  // until start-up has searched for a copy
  EXPECT_FALSE(IsWindowVisible(form.hwnd()));
  // The window can be minimized but not maximized.
  const auto style = static_cast<uint32_t>(GetWindowLongA(form.hwnd(), GWL_STYLE));
  EXPECT_NE(style & WS_MINIMIZEBOX, 0u);
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u);
  EXPECT_EQ(window_->WindowClassName(), "ThunderRTFormDC");

  struct Expected {
    std::string key;
    forms::ControlKind kind;
    std::string caption;  // "" for controls without one
    std::string container;
  };
  using K = forms::ControlKind;
  // Members of a control array carry their index in the key, as in "lblDir(0)". An empty container
  // means that the control stands directly on the form.
  const std::vector<Expected> controls = {
      {"Frame3D1", K::kFrame, "Directories", ""},
      {"lblDir(0)", K::kLabel, "Input", "Frame3D1"},
      {"lblDir(1)", K::kLabel, "Output", "Frame3D1"},
      {"lblDir(2)", K::kLabel, "Work", "Frame3D1"},
      {"lblDir(3)", K::kLabel, "Converted", "Frame3D1"},
      {"lblDir(4)", K::kLabel, "Failed", "Frame3D1"},
      {"lblDirName(0)", K::kLabel, "<input>", "Frame3D1"},
      {"lblDirName(1)", K::kLabel, "<output>", "Frame3D1"},
      {"lblDirName(2)", K::kLabel, "<work>", "Frame3D1"},
      {"lblDirName(3)", K::kLabel, "<converted>", "Frame3D1"},
      {"lblDirName(4)", K::kLabel, "<failed>", "Frame3D1"},
      {"frameMode", K::kFrame, "Mode", ""},
      {"optModeAuto", K::kOptionButton, "&Automatic", "frameMode"},
      {"optModeManual", K::kOptionButton, "&Manual", "frameMode"},
      {"frameFreq", K::kFrame, "Check every:", ""},
      {"lblFreq", K::kLabel, "<frequency>", "frameFreq"},
      {"cmdFreqChange", K::kCommandButton, "Cha&nge...", "frameFreq"},
      {"cmdSetDirs", K::kCommandButton, "Set Di&rectories...", ""},
      {"cmdViewLog", K::kCommandButton, "View &Log...", ""},
      {"cmdMakerOpts", K::kCommandButton, "&Options...", ""},
      {"cmdMakerSecurity", K::kCommandButton, "Document S&ecurity...", ""},
      {"cmdStart", K::kCommandButton, "&Start", ""},
      {"cmdStop", K::kCommandButton, "&Stop", ""},
      {"cmdConvert", K::kCommandButton, "&Convert File...", ""},
      {"cmdExit", K::kCommandButton, "E&xit", ""},
      {"cmdHelp", K::kCommandButton, "&Help", ""},
      {"statusBar", K::kPanel, "<status message>", ""},
      {"autoTimer", K::kTimer, "", ""},
      {"ddeStatus", K::kTextBox, "", ""},
      {"ddeText", K::kTextBox, "", ""},
      {"fileList", K::kFileListBox, "", ""},
      {"dirList", K::kDirListBox, "", ""},
      {"openDialog", K::kCommonDialog, "", ""},
  };
  for (const Expected& e : controls) {
    forms::Control& control = At(e.key);
    EXPECT_EQ(control.kind(), e.kind) << e.key;
    const std::string container = control.container() ? control.container()->key() : "";
    EXPECT_EQ(container, e.container) << e.key;
    // The caption is checked both as a property and as window text, so a caption that did not
    // reach the window is noticed. Controls without a caption skip both checks.
    if (!e.caption.empty()) {
      EXPECT_EQ(Property(e.key, "Caption"), e.caption) << e.key;
      EXPECT_EQ(TextOf(control.hwnd()), e.caption) << e.key;
    }
    // Timers and common dialogs have no font to compare.
    if (control.kind() != K::kTimer && control.kind() != K::kCommonDialog) {
      EXPECT_EQ(Property(e.key, "FontName"), "MS Sans Serif") << e.key;
      EXPECT_EQ(Property(e.key, "FontSize"), "8.25") << e.key;
      EXPECT_EQ(Property(e.key, "FontBold"), "True") << e.key;
    }
  }
  // The five location labels share one width, so the same location is shortened alike in every
  // row.
  for (int row = 0; row < 5; ++row) {
    const std::string key = "lblDirName(" + std::to_string(row) + ")";
    EXPECT_EQ(Property(key, "Width"), "2712");
    EXPECT_EQ(Property(key, "Index"), std::to_string(row));
  }
  EXPECT_EQ(Property("lblFreq", "Alignment"), "2");
  // Stop stands exactly where Start does, hidden and disabled.
  for (const char* edge : {"Left", "Top", "Width", "Height"})
    EXPECT_EQ(Property("cmdStop", edge), Property("cmdStart", edge)) << edge;
  // Start and Stop share one place, so just one of them may be visible and enabled at a time.
  EXPECT_FALSE(IsWindowVisible(At("cmdStop").hwnd()));
  EXPECT_FALSE(IsWindowEnabled(At("cmdStop").hwnd()));
  EXPECT_EQ(Property("cmdStart", "Default"), "True");
  EXPECT_EQ(Property("optModeAuto", "Value"), "True");
  EXPECT_EQ(Property("optModeManual", "Value"), "False");
  // The hidden auxiliary controls.
  EXPECT_EQ(Property("autoTimer", "Enabled"), "False");
  // These controls serve the program and not the user, so they must stay out of sight.
  for (const char* hidden : {"ddeStatus", "ddeText", "fileList", "dirList"})
    EXPECT_FALSE(IsWindowVisible(At(hidden).hwnd())) << hidden;
  EXPECT_EQ(Property("ddeStatus", "Text"), "");
  EXPECT_EQ(Property("openDialog", "DialogTitle"), "Convert File");
  EXPECT_EQ(Property("openDialog", "Filter"), "All files (*.*)|*.*");
}

TEST_F(MainFormUiTest, MenusCarryTheirCaptionsStatesAndTheHelpShortcut) {
  struct Item {
    std::string key;
    std::string parent;
    std::string caption;
  };
  // The order counts: the keys are compared with the form's own list of menus at the end. The
  // captions carry the access letters, which other tests type.
  const std::vector<Item> items = {
      {"mnuFile", "", "&File"},
      {"mnuFileStart", "mnuFile", "&Start"},
      {"mnuFileStop", "mnuFile", "Sto&p"},
      {"mnuFileConvert", "mnuFile", "&Convert File..."},
      {"mnuFileSep1", "mnuFile", "-"},
      {"mnuFileViewLog", "mnuFile", "View &Log File..."},
      {"mnuFileDocOptions", "mnuFile", "&Document Types..."},
      {"mnuFileSep2", "mnuFile", "-"},
      {"mnuFileExit", "mnuFile", "E&xit"},
      {"mnuOptions", "", "Op&tions"},
      {"mnuOptSetDirs", "mnuOptions", "Set Di&rectories..."},
      {"mnuOptSetFreq", "mnuOptions", "Set Auto &Frequency..."},
      {"mnuOptMkOpts", "mnuOptions", "&Options..."},
      {"mnuOptDocSecurity", "mnuOptions", "Document S&ecurity..."},
      {"mnuOptSep1", "mnuOptions", "-"},
      {"mnuOptAuto", "mnuOptions", "&Automatic"},
      {"mnuOptManual", "mnuOptions", "&Manual"},
      {"mnuHelp", "", "&Help"},
      {"mnuHelpContents", "mnuHelp", "&Contents"},
      {"mnuHelpSearch", "mnuHelp", "&Search for Help on..."},
      {"mnuHelpHowTo", "mnuHelp", "&How to Use Help"},
      {"mnuHelpSep1", "mnuHelp", "-"},
      {"mnuHelpAbout", "mnuHelp", "&About Veltrex Duvivez..."},
  };
  std::vector<std::string> declared;
  for (const forms::Menu* menu : window_->form().menus())
    declared.push_back(menu->key());
  std::vector<std::string> expected_order;
  for (const Item& item : items) {
    expected_order.push_back(item.key);
    const HWND hwnd = At(item.key).hwnd();
    EXPECT_EQ(TextOf(hwnd), item.caption) << item.key;
    // An item's window is a child of its menu's window, and a top-level menu's window is a child
    // of the form.
    const HWND parent = item.parent.empty() ? window_->form().hwnd() : At(item.parent).hwnd();
    EXPECT_EQ(GetParent(hwnd), parent) << item.key;
    // Nothing is running when the window is loaded, so Stop is the one item that is disabled.
    const bool initially_disabled = item.key == "mnuFileStop";
    EXPECT_EQ(IsWindowEnabled(hwnd) == FALSE, initially_disabled) << item.key;
    EXPECT_EQ(MenuChecked(item.key), item.key == "mnuOptAuto") << item.key;
  }
  EXPECT_EQ(declared, expected_order);
  EXPECT_EQ(Property("mnuHelpContents", "Shortcut"), "{F1}");
}

TEST_F(MainFormUiTest, RunningAndIdleLooksAndTheFileMenuFollowingTheButtons) {
  ShowWindow();
  // These are disabled at once, buttons and menu items together. mnuFileConvert is left out
  // because it changes only when the File menu is opened.
  const std::vector<std::string> disabled_while_running = {
      "cmdConvert",   "cmdSetDirs",   "mnuOptSetDirs",    "cmdViewLog",       "mnuFileViewLog",
      "cmdMakerOpts", "mnuOptMkOpts", "cmdMakerSecurity", "mnuOptDocSecurity"};
  // The mode, the frequency, the document types, Exit and Help stay usable during a run.
  const std::vector<std::string> usable_while_running = {
      "optModeAuto",   "optModeManual",     "mnuOptAuto", "mnuOptManual", "cmdFreqChange",
      "mnuOptSetFreq", "mnuFileDocOptions", "cmdExit",    "cmdHelp"};
  auto enabled = [this](const std::string& key) { return IsWindowEnabled(At(key).hwnd()) != 0; };
  auto visible = [this](const std::string& key) { return IsWindowVisible(At(key).hwnd()) != 0; };

  // True stands for running: Stop takes the place of Start and also becomes the default button, so
  // Enter now stops the run.
  window_->EnableRunControls(true);
  EXPECT_TRUE(visible("cmdStop") && enabled("cmdStop"));
  EXPECT_EQ(Property("cmdStop", "Default"), "True");
  EXPECT_EQ(Property("cmdStart", "Default"), "False");
  EXPECT_FALSE(visible("cmdStart") || enabled("cmdStart"));
  for (const std::string& key : disabled_while_running)
    EXPECT_FALSE(enabled(key)) << key;
  for (const std::string& key : usable_while_running)
    EXPECT_TRUE(enabled(key)) << key;
  // The File menu's items follow their buttons only once the menu is opened.
  EXPECT_TRUE(enabled("mnuFileStart"));
  EXPECT_FALSE(enabled("mnuFileStop"));
  // Alt+F opens the File menu, and opening it copies the buttons' enabled states to the items.
  Type("%f");
  EXPECT_EQ(window_->form().open_menu(), &At("mnuFile"));
  EXPECT_FALSE(enabled("mnuFileStart"));
  EXPECT_TRUE(enabled("mnuFileStop"));
  EXPECT_FALSE(enabled("mnuFileConvert"));
  EXPECT_FALSE(enabled("mnuFileViewLog"));
  EXPECT_TRUE(enabled("mnuFileExit"));
  // Its Stop item now runs the Stop button's Click.
  Type("p");
  // The first entry comes from SetUp; the single "stop" shows that the item ran the action once.
  EXPECT_EQ(actions_, (std::vector<std::string>{"load", "stop"}));

  window_->EnableRunControls(false);
  EXPECT_TRUE(visible("cmdStart") && enabled("cmdStart"));
  EXPECT_EQ(Property("cmdStart", "Default"), "True");
  EXPECT_FALSE(visible("cmdStop") || enabled("cmdStop"));
  for (const std::string& key : disabled_while_running)
    EXPECT_TRUE(enabled(key)) << key;
  // Opens the File menu just to bring its items up to date, then closes it without choosing one.
  Type("%f{ESC}");
  EXPECT_TRUE(enabled("mnuFileStart"));
  EXPECT_FALSE(enabled("mnuFileStop"));
  EXPECT_TRUE(enabled("mnuFileConvert"));
}

TEST_F(MainFormUiTest, ModeOptionsAndMenuChecksStayInStep) {
  // Reads the mode in all the places that show it: the window's own answer, both option buttons
  // and both menu checks. The two of each pair must be opposites.
  auto shows_automatic = [this](bool automatic) {
    EXPECT_EQ(window_->AutomaticModeSelected(), automatic);
    EXPECT_EQ(Property("optModeAuto", "Value"), automatic ? "True" : "False");
    EXPECT_EQ(Property("optModeManual", "Value"), automatic ? "False" : "True");
    EXPECT_EQ(MenuChecked("mnuOptAuto"), automatic);
    EXPECT_EQ(MenuChecked("mnuOptManual"), !automatic);
  };
  shows_automatic(true);
  // The presses alternate between the modes, so each of the four controls has a real change to
  // make.
  At("optModeManual").Press();
  shows_automatic(false);
  At("mnuOptAuto").Press();
  shows_automatic(true);
  At("mnuOptManual").Press();
  shows_automatic(false);
  At("optModeAuto").Press();
  shows_automatic(true);

  config::SettingsRecord settings;
  settings.AutoMode = config::kFalse;
  settings.Period = 900;
  // ShowSettings passes on both the mode and the period; the period is found again as text in the
  // frequency tag.
  window_->ShowSettings(settings);
  shows_automatic(false);
  EXPECT_EQ(window_->FrequencyTag(), "900");
  settings.AutoMode = config::kTrue;
  window_->ShowSettings(settings);
  shows_automatic(true);
}

TEST_F(MainFormUiTest, FrequencyIsShownInTheLargestUnitThatDividesIt) {
  struct Case {
    int32_t seconds;
    std::string caption;
  };
  // Days are tried before hours, minutes and seconds. 900 is no multiple of 86400 or 3600 but is
  // 15 times 60, so it reads 15 minutes; 90 fits only seconds. Zero divides by everything and so
  // shows days. A number that is not negative has a space where the minus would stand, and the
  // unit stays plural even for 1.
  const std::vector<Case> cases = {
      {90, " 90 seconds"},  {3600, " 1 hours"},
      {86400, " 1 days"},   {0, " 0 days"},
      {900, " 15 minutes"}, {7200, " 2 hours"},
      {61, " 61 seconds"},  {172800, " 2 days"},
      {-60, "-1 minutes"},  {2147483, " 2147483 seconds"},
  };
  for (const Case& c : cases) {
    window_->ShowFrequency(c.seconds);
    EXPECT_EQ(TextOf(At("lblFreq").hwnd()), c.caption) << c.seconds;
    // The label's tag holds the exact number of seconds, and GetFrequency must give the same
    // number back. The caption is only for reading.
    EXPECT_EQ(Property("lblFreq", "Tag"), std::to_string(c.seconds)) << c.seconds;
    EXPECT_EQ(window_->GetFrequency(), c.seconds);
  }
  // The Change button and its menu item: freq_form_test.cpp.
}

// One row of the reference file, without the widths, since here only the text in the label
// matters. The unnamed namespace keeps it apart from the struct of the same name in the other
// test.
struct ReferenceLabel {
  int16_t loc_type = 0;
  std::string location;
  std::string label;
};

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The labels computed outside the project (data/README.md).
std::vector<ReferenceLabel> ReadReference() {
  std::ifstream in(NB_SOURCE_DIR "/tests/app/ui/data/location_labels.tsv");
  std::vector<ReferenceLabel> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    ReferenceLabel row;
    // The two widths are read only to get past them to the hex columns, and then dropped.
    long location_pixels = 0, label_pixels = 0;
    std::string location_hex, label_hex;
    fields >> row.loc_type >> location_pixels >> label_pixels >> location_hex >> label_hex;
    row.location = FromHex(location_hex);
    row.label = FromHex(label_hex);
    rows.push_back(row);
  }
  return rows;
}

TEST_F(MainFormUiTest, LocationLabelsAreShortenedToTheirWidth) {
  const std::vector<ReferenceLabel> rows = ReadReference();
  ASSERT_GE(rows.size(), 10u);
  config::SettingsRecord settings;
  for (const ReferenceLabel& row : rows) {
    // Every reference row goes through all five labels, so a label with a different width or font
    // would show up.
    for (int slot = 0; slot < 5; ++slot) {
      settings.Locations[static_cast<std::size_t>(slot)] = row.location;
      settings.LocTypes[static_cast<std::size_t>(slot)] = row.loc_type;
      window_->ShowDirName(settings, slot);
      EXPECT_EQ(TextOf(At("lblDirName(" + std::to_string(slot) + ")").hwnd()), row.label)
          << row.location << " in row " << slot;
    }
  }

  // Starts again from an empty record, so that no location or type of the last reference row is
  // left over.
  settings = config::SettingsRecord{};
  settings.Locations[config::SLOT_INPUT] = R"(c:\conv\in)";
  settings.Locations[config::SLOT_OUTPUT] = R"(c:\conv\out)";
  settings.Locations[config::SLOT_PASS] = R"(c:\conv\out\pass)";
  settings.LocTypes[config::SLOT_PASS] = config::kLocTypeDelete;
  settings.Locations[config::SLOT_FAIL] =
      "http://host/aaaa/bbbb/cccc/dddd/eeee/ffff/gggg/hhhh/iiii";
  window_->ShowSettings(settings);
  EXPECT_EQ(Property("lblDirName(0)", "Caption"), R"(c:\conv\in)");
  EXPECT_EQ(Property("lblDirName(1)", "Caption"), R"(c:\conv\out)");
  EXPECT_EQ(Property("lblDirName(2)", "Caption"), "");  // an empty work location
  EXPECT_EQ(Property("lblDirName(3)", "Caption"), "(Delete)");
  const std::string http = Property("lblDirName(4)", "Caption");
  // Only the two ends are checked, because the number of components in between depends on the
  // font. Searching backwards from position 0 can match only at the very start.
  EXPECT_EQ(http.rfind("http://host/.../", 0), 0u) << http;
  EXPECT_EQ(http.substr(http.size() - 5), "/iiii") << http;
  // Rows beyond the five labels change nothing.
  window_->ShowDirName(settings, 5);
  window_->ShowDirName(settings, -1);
  EXPECT_EQ(Property("lblDirName(0)", "Caption"), R"(c:\conv\in)");
}

// Actions are recorded for every press, so the exact comparison also catches one that runs twice
// or brings another with it.
TEST_F(MainFormUiTest, ButtonsMenusAndEventsReachTheirActions) {
  struct Case {
    const char* control;
    const char* action;
  };
  // Each button is listed with the menu item that does the same. Stop is hidden and disabled in
  // this idle window, yet pressing it is expected to reach its action.
  const std::vector<Case> cases = {
      {"cmdStart", "start"},
      {"mnuFileStart", "start"},
      {"cmdStop", "stop"},
      {"mnuFileStop", "stop"},
      {"cmdConvert", "convert"},
      {"mnuFileConvert", "convert"},
      {"cmdExit", "exit"},
      {"mnuFileExit", "exit"},
      {"cmdMakerOpts", "maker_options"},
      {"mnuOptMkOpts", "maker_options"},
  };
  for (const Case& c : cases) {
    actions_.clear();
    At(c.control).Press();
    EXPECT_EQ(actions_, std::vector<std::string>{c.action}) << c.control;
  }
  actions_.clear();
  // Setting the text is enough to raise the change event; no DDE partner is needed for it.
  ASSERT_TRUE(window_->SetDdeStatusText("[JobStart]").ok());
  EXPECT_EQ(actions_, std::vector<std::string>{"dde_status_change"});
  EXPECT_EQ(window_->DdeStatusText(), "[JobStart]");

  actions_.clear();
  window_->SetTimerInterval(20);
  ASSERT_TRUE(window_->EnableTimer().ok());
  EXPECT_TRUE(window_->TimerEnabled());
  EXPECT_EQ(Property("autoTimer", "Interval"), "20");
  // Ticks arrive as messages, so the timer fires only while they are pumped.
  EXPECT_TRUE(Pumped([&] { return !actions_.empty(); }));
  window_->DisableTimer();
  EXPECT_FALSE(window_->TimerEnabled());
  // More than one tick may have come in before the timer was stopped, so only the first entry is
  // looked at.
  EXPECT_EQ(actions_.front(), "timer");

  actions_.clear();
  window_->CloseMainWindow();
  // The question comes before the unload itself, and the reason is handed on to the action.
  EXPECT_EQ(actions_, (std::vector<std::string>{"query_unload 1", "unload"}));
  EXPECT_FALSE(window_->form().loaded());
  // Once unloaded the runtime refuses the timer, and the window says so.
  EXPECT_EQ(window_->EnableTimer().code(), kErrObjectUnloaded);
}

TEST_F(MainFormUiTest, RunWindowMembersMapToTheControls) {
  // The tags are plain text that the window stores and gives back unchanged; each is read both
  // through the window's member and as the control's property.
  window_->SetTimerTag("120000");
  EXPECT_EQ(window_->TimerTag(), "120000");
  EXPECT_EQ(Property("autoTimer", "Tag"), "120000");
  window_->SetStatusCaption(" Veltrex Duvivez idle");
  EXPECT_EQ(TextOf(At("statusBar").hwnd()), " Veltrex Duvivez idle");
  window_->SetStartTag("-1");
  EXPECT_EQ(window_->StartButtonTag(), "-1");
  EXPECT_EQ(Property("cmdStart", "Tag"), "-1");
  window_->SetConvertTag(R"(c:\conv\in)");
  EXPECT_EQ(window_->ConvertTag(), R"(c:\conv\in)");
  EXPECT_EQ(Property("cmdConvert", "Tag"), R"(c:\conv\in)");

  // The topic and the item can be set without a partner; only switching the link on needs one.
  ASSERT_TRUE(window_->SetDdeStatusLinkTopic("NBMaker|Status").ok());
  ASSERT_TRUE(window_->SetDdeStatusLinkItem("JobNotify").ok());
  EXPECT_EQ(Property("ddeStatus", "LinkTopic"), "NBMaker|Status");
  EXPECT_EQ(Property("ddeStatus", "LinkItem"), "JobNotify");
  // No Maker server answers on this desktop: the runtime's error comes back.
  EXPECT_EQ(window_->SetDdeStatusLinkMode(1).code(), kErrDdeNoPartner);
  // The failed attempt must leave the link off.
  EXPECT_EQ(Property("ddeStatus", "LinkMode"), "0");
  // A mode out of range is refused as a bad value, which is a different error from finding no
  // partner.
  EXPECT_EQ(window_->SetDdeStatusLinkMode(7).code(), kErrInvalidPropertyValue);

  EXPECT_TRUE(window_->MainWindowEnabled());
  window_->SetMainWindowEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(window_->form().hwnd()));
  EXPECT_FALSE(window_->MainWindowEnabled());
  window_->SetMainWindowEnabled(true);

  window_->CenterOnScreen();
  // Half of the space left over goes on each side: on a screen 15360 wide, (15360 - 6750) / 2 puts
  // the left edge at 4305.
  EXPECT_EQ(Property("MainForm", "Left"), std::to_string((app_->screen_width() - 6750) / 2));
  EXPECT_EQ(Property("MainForm", "Top"), std::to_string((app_->screen_height() - 4335) / 2));
  // The search below matches class and caption together, so the caption has to be set before the
  // window can be found.
  window_->SetCaption("Veltrex Duvivez");
  window_->ShowMainWindow();
  EXPECT_EQ(FindWindowA(window_->WindowClassName().c_str(), "Veltrex Duvivez"),
            window_->form().hwnd());
  EXPECT_TRUE(IsWindowVisible(window_->form().hwnd()));
}

TEST_F(MainFormUiTest, HelpCommandsReachTheHelpViewer) {
  ShowWindow();
  // F1 is the shortcut of Help > Contents.
  Type("{F1}");
  ASSERT_TRUE(WaitForTopic(kContentsTitle));
  EXPECT_EQ(TextOf(Viewer()), "Veltrex Duvivez Help - Help");

  // Moves to another topic first, so that the contents title awaited afterwards can only come from
  // the next command.
  At("mnuHelpHowTo").Press();
  ASSERT_TRUE(WaitForTopic("How to use Help"));
  At("mnuHelpSearch").Press();
  // The keyword search passes no key: every keyword's topic is listed, the contents shown.
  ASSERT_TRUE(WaitForTopic(kContentsTitle));
  // The list of matches may be filled after the title has changed, so it gets a wait of its own.
  EXPECT_TRUE(Pumped([] { return !ViewerChild(NB_HELP_ID_MATCHES).empty(); }));
  EXPECT_NE(ViewerChild(NB_HELP_ID_MATCHES).find("Main window"), std::string::npos);

  At("mnuHelpHowTo").Press();
  ASSERT_TRUE(WaitForTopic("How to use Help"));
  At("mnuHelpContents").Press();
  ASSERT_TRUE(WaitForTopic(kContentsTitle));

  // Quitting closes the viewer; the Help button then opens the contents again through F1.
  window_->QuitHelp();
  ASSERT_TRUE(WaitForViewerGone());
  // The Help button works by sending F1, which goes to the foreground window. With the viewer
  // gone, the main window is put in front again first.
  SetForegroundWindow(window_->form().hwnd());
  At("cmdHelp").Press();
  ASSERT_TRUE(WaitForTopic(kContentsTitle));
  // Command -1 closes the viewer, as QuitHelp does.
  window_->ShowHelp(-1);
  EXPECT_TRUE(WaitForViewerGone());
  // None of the help commands may have ended in a message box.
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MainFormUiTest, HelpOnHelpNeedsNoHelpFile) {
  // Without its help file the program can still show how to use help, as that topic does not come
  // from the file.
  std::filesystem::remove(root_ + "/drive_c/nbpostrl/nbostrel.hlp");
  window_->ShowHelp(0);
  ASSERT_TRUE(WaitForTopic("How to use Help"));
  // An unknown command asks nothing of the engine.
  window_->ShowHelp(5);
  window_->ShowHelp(-1);
  EXPECT_TRUE(WaitForViewerGone());
}

TEST_F(MainFormUiTest, AboutBoxIsCentredModalAndClosedByOk) {
  ShowWindow();
  // The box's own loop runs this script: read the box, then press Enter (OK is the default).
  auto host = std::make_unique<forms::Form>(*app_, "ScriptHost");
  // The timer sits on a form of its own, apart from the window under test. Its ticks are still
  // delivered inside the box's modal loop, where the test's own next lines have to wait.
  forms::Timer* ticker = host->Add<forms::Timer>("tmrScript");
  ASSERT_TRUE(ticker->SetInterval(20).ok());
  bool seen = false;
  ticker->on_timer = [&] {
    forms::Form* about = app_->FindForm("AboutForm");
    // Waits until the box is visible and a control in it has the focus, so that Enter has
    // somewhere to go. The flag keeps later ticks from running the checks again.
    if (seen || about == nullptr || !about->visible() || about->active_control() == nullptr)
      return;
    seen = true;
    EXPECT_EQ(TextOf(about->hwnd()), kAboutCaption);
    EXPECT_EQ(TextOf(about->Find("Label1")->hwnd()), "Veltrex Duvivez for Windows NT");
    EXPECT_EQ(TextOf(about->Find("Label2")->hwnd()), "Version 3.0");
    EXPECT_EQ(about->Find("cmdOK")->Get("Caption").value(), "OK");
    EXPECT_EQ(about->Find("cmdOK")->Get("Default").value(), "True");
    EXPECT_EQ(about->Find("Label1")->Get("FontBold").value(), "True");
    auto* image = about->FindAs<forms::PictureBox>("Image1");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 975);
    EXPECT_EQ(image->height(), 975);
    EXPECT_FALSE(image->drawing().empty());
    EXPECT_EQ(about->left(), (app_->screen_width() - about->width()) / 2);
    EXPECT_EQ(about->top(), (app_->screen_height() - about->height()) / 2);
    // The main window must be disabled while the box is open, and enabled again once it has
    // closed.
    EXPECT_FALSE(IsWindowEnabled(window_->form().hwnd()));  // modal
    // Enter presses OK and closes the box, which lets the press on the menu item below return.
    EXPECT_TRUE(app_->SendKeys("{ENTER}").ok());
  };
  // Loading is enough to start the timer; the form itself is not shown.
  ASSERT_TRUE(host->Load().ok());
  At("mnuHelpAbout").Press();
  // Shows that the checks inside the timer really ran; without it, a box that closed by itself
  // would go unnoticed.
  EXPECT_TRUE(seen);
  EXPECT_EQ(app_->FindForm("AboutForm"), nullptr);
  EXPECT_TRUE(IsWindowEnabled(window_->form().hwnd()));
}

}  // namespace
}  // namespace nb::ui
