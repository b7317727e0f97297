// The main window: its controls and menus declared as data, the routines the engine and start-up
// call on it, and its events wired to the window's own behaviour or to MainFormActions.
#include "app/ui/main_form.h"

#include <array>
#include <cstring>

#include "app/ui/about_form.h"
#include "app/ui/dirs_form.h"
#include "app/ui/freq_form.h"
#include "app/ui/ini_form.h"
#include "app/ui/location_label.h"
#include "app/ui/log_form.h"
#include "app/ui/security_form.h"
#include "platform/base/numeric_text.h"
#include "platform/help/help.h"

namespace nb::ui {
namespace {

using forms::ControlDescription;
using forms::FormDescription;
using forms::Placed;
using forms::PropertyList;

// Builds the main window from a list of controls and keeps the engine and the user interface
// apart. Create builds the form, and Wire looks up the controls used most and connects the events.
// Clicks either open a dialog here or run a function from the actions set through SetActions. In
// the other direction, callers drive the window through small methods that forward to one control.
// The period lives in the frequency label's tag and the mode in the option buttons, so the window
// itself is the store for both until a caller reads them.
constexpr const char* kProgramTitle = "Veltrex Duvivez";
// A row number is also the index into the settings' Locations and LocTypes, so the tables below
// have to stay in that order.
constexpr std::size_t kLocationRows = 5;
constexpr std::array<const char*, kLocationRows> kRowTitles = {"Input", "Output", "Work",
                                                               "Converted", "Failed"};
constexpr std::array<const char*, kLocationRows> kRowPlaceholders = {
    "<input>", "<output>", "<work>", "<converted>", "<failed>"};

// The frequency units, largest first: the period is shown in the largest that divides it.
struct FrequencyUnit {
  // The plural form is used for every number, so a period of 3600 reads "1 hours".
  const char* name;
  int32_t seconds;
};
// The order matters, as ShowFrequency takes the first unit that divides the period. The last entry
// has to stay at one second, which divides everything.
constexpr std::array<FrequencyUnit, 4> kUnitsLargestFirst = {
    {{"days", 86400}, {"hours", 3600}, {"minutes", 60}, {"seconds", 1}}};

// Builds a button of the right-hand column, with left edge and size fixed here. The callers step
// the top by 435, the height of 375 plus a gap of 60.
ControlDescription Button(const char* name, const char* caption, int64_t top,
                          PropertyList more = {}) {
  more.insert(more.begin(), {"Caption", caption});
  return {"CommandButton", name, -1, "", Placed(4590, top, 2040, 375, std::move(more))};
}

// The parent is given by its name, and an empty name makes a menu of the top level. In the list
// below each parent is added before its items.
ControlDescription MenuItem(const char* name, const char* caption, const char* parent,
                            PropertyList more = {}) {
  more.insert(more.begin(), {"Caption", caption});
  return {"Menu", name, -1, parent, std::move(more)};
}

FormDescription MainFormDescription() {
  FormDescription form;
  form.name = "MainForm";
  // The caption stays empty until start-up has looked for another running copy by its title.
  // The runtime's forms have no frame of their own: the rectangle is the client area.
  form.properties = {{"Caption", ""},      {"Width", "6750"},
                     {"Height", "4335"},   {"FontName", "MS Sans Serif"},
                     {"FontSize", "8.25"}, {"FontBold", "True"}};
  auto& c = form.controls;
  c.push_back(
      {"Frame", "Frame3D1", -1, "", Placed(120, 60, 4335, 1815, {{"Caption", "Directories"}})});
  for (std::size_t row = 0; row < kLocationRows; ++row) {
    const int index = static_cast<int>(row);
    // Tops are counted inside the frame: row 4 starts at 1500 and ends at 1755, just within the
    // frame's height of 1815. Another row would need a taller frame.
    const int64_t top = 300 + index * 300;
    c.push_back({"Label", "lblDir", index, "Frame3D1",
                 Placed(120, top, 1050, 255, {{"Caption", kRowTitles[row]}})});
    // The index makes this a control array; ShowDirName finds an element by a key such as
    // "lblDirName(2)".
    c.push_back(
        {"Label", "lblDirName", index, "Frame3D1",
         Placed(1230, top, kLocationLabelWidth, 255, {{"Caption", kRowPlaceholders[row]}})});
  }
  c.push_back({"Frame", "frameMode", -1, "", Placed(120, 1950, 2100, 1095, {{"Caption", "Mode"}})});
  // Automatic starts selected here and its menu item starts checked below; the two initial values
  // must be changed together.
  c.push_back({"OptionButton", "optModeAuto", -1, "frameMode",
               Placed(180, 300, 1800, 300, {{"Caption", "&Automatic"}, {"Value", "True"}})});
  c.push_back({"OptionButton", "optModeManual", -1, "frameMode",
               Placed(180, 660, 1800, 300, {{"Caption", "&Manual"}})});
  c.push_back({"Frame", "frameFreq", -1, "",
               Placed(2355, 1950, 2100, 1095, {{"Caption", "Check every:"}})});
  c.push_back({"Label", "lblFreq", -1, "frameFreq",
               Placed(120, 300, 1860, 255, {{"Caption", "<frequency>"}, {"Alignment", "2"}})});
  c.push_back({"CommandButton", "cmdFreqChange", -1, "frameFreq",
               Placed(480, 630, 1140, 345, {{"Caption", "Cha&nge..."}})});
  c.push_back(Button("cmdStart", "&Start", 120, {{"Default", "True"}, {"Tag", "0"}}));
  // Takes the same place as Start but begins hidden and disabled. EnableRunControls swaps the two,
  // so one of them is seen at a time.
  c.push_back(Button("cmdStop", "&Stop", 120, {{"Visible", "False"}, {"Enabled", "False"}}));
  c.push_back(Button("cmdConvert", "&Convert File...", 555));
  c.push_back(Button("cmdSetDirs", "Set Di&rectories...", 990));
  c.push_back(Button("cmdViewLog", "View &Log...", 1425));
  c.push_back(Button("cmdMakerOpts", "&Options...", 1860));
  c.push_back(Button("cmdMakerSecurity", "Document S&ecurity...", 2295));
  c.push_back(Button("cmdExit", "E&xit", 2730));
  c.push_back(Button("cmdHelp", "&Help", 3165));
  // Ends at 3975 plus 360, which is the form's height of 4335; a change of the form's height has
  // to move the status bar too.
  c.push_back({"Panel", "statusBar", -1, "",
               Placed(0, 3975, 6750, 360, {{"Caption", "<status message>"}})});

  // The hidden controls the engine reaches the platform through.
  c.push_back({"Timer", "autoTimer", -1, "", {{"Enabled", "False"}}});
  c.push_back(
      {"TextBox", "ddeStatus", -1, "", Placed(120, 3600, 900, 285, {{"Visible", "False"}})});
  c.push_back({"TextBox", "ddeText", -1, "", Placed(1140, 3600, 900, 285, {{"Visible", "False"}})});
  c.push_back(
      {"FileListBox", "fileList", -1, "", Placed(2160, 3600, 900, 285, {{"Visible", "False"}})});
  c.push_back(
      {"DirListBox", "dirList", -1, "", Placed(3180, 3600, 900, 285, {{"Visible", "False"}})});
  c.push_back({"CommonDialog",
               "openDialog",
               -1,
               "",
               {{"DialogTitle", "Convert File"}, {"Filter", "All files (*.*)|*.*"}}});

  c.push_back(MenuItem("mnuFile", "&File", ""));
  c.push_back(MenuItem("mnuFileStart", "&Start", "mnuFile"));
  // Starts disabled like the Stop button it stands for; SyncFileMenu brings it up to date later.
  c.push_back(MenuItem("mnuFileStop", "Sto&p", "mnuFile", {{"Enabled", "False"}}));
  c.push_back(MenuItem("mnuFileConvert", "&Convert File...", "mnuFile"));
  c.push_back(MenuItem("mnuFileSep1", "-", "mnuFile"));
  c.push_back(MenuItem("mnuFileViewLog", "View &Log File...", "mnuFile"));
  c.push_back(MenuItem("mnuFileDocOptions", "&Document Types...", "mnuFile"));
  c.push_back(MenuItem("mnuFileSep2", "-", "mnuFile"));
  c.push_back(MenuItem("mnuFileExit", "E&xit", "mnuFile"));
  c.push_back(MenuItem("mnuOptions", "Op&tions", ""));
  c.push_back(MenuItem("mnuOptSetDirs", "Set Di&rectories...", "mnuOptions"));
  c.push_back(MenuItem("mnuOptSetFreq", "Set Auto &Frequency...", "mnuOptions"));
  c.push_back(MenuItem("mnuOptMkOpts", "&Options...", "mnuOptions"));
  c.push_back(MenuItem("mnuOptDocSecurity", "Document S&ecurity...", "mnuOptions"));
  c.push_back(MenuItem("mnuOptSep1", "-", "mnuOptions"));
  c.push_back(MenuItem("mnuOptAuto", "&Automatic", "mnuOptions", {{"Checked", "True"}}));
  c.push_back(MenuItem("mnuOptManual", "&Manual", "mnuOptions"));
  c.push_back(MenuItem("mnuHelp", "&Help", ""));
  // The help button works by sending F1, so removing this shortcut would leave that button without
  // effect in this window.
  c.push_back(MenuItem("mnuHelpContents", "&Contents", "mnuHelp", {{"Shortcut", "{F1}"}}));
  c.push_back(MenuItem("mnuHelpSearch", "&Search for Help on...", "mnuHelp"));
  c.push_back(MenuItem("mnuHelpHowTo", "&How to Use Help", "mnuHelp"));
  c.push_back(MenuItem("mnuHelpSep1", "-", "mnuHelp"));
  c.push_back(MenuItem("mnuHelpAbout", "&About Veltrex Duvivez...", "mnuHelp"));
  return form;
}

// Calls an action when it is set.
void Run(const std::function<void()>& action) {
  if (action)
    action();
}

}  // namespace

Result<std::unique_ptr<MainForm>> MainForm::Create(forms::Application& app, std::string help_file) {
  Result<std::unique_ptr<forms::Form>> built = forms::BuildForm(app, MainFormDescription());
  if (!built)
    return built.error();
  std::unique_ptr<MainForm> window(new MainForm());
  // The form has to be in place before Wire, which dereferences it at once.
  window->form_ = std::move(built).value();
  window->help_file_ = std::move(help_file);
  // A failed wiring gives up the window together with its form, so a caller never gets one with
  // missing controls.
  if (Status wired = window->Wire(); !wired)
    return wired.error();
  // The handlers have captured this object's address. It is handed over by pointer, so the address
  // stays the same.
  return window;
}

MainForm::~MainForm() = default;

void MainForm::SetActions(MainFormActions actions) {
  // The handlers look into actions_ when an event arrives, not when they are wired, so actions may
  // be set after Create. The whole set is replaced, and an action left empty makes its event do
  // nothing.
  actions_ = std::move(actions);
}

Status MainForm::Wire() {
  forms::Form& f = *form_;
  // The pointers refer to controls that belong to the form, so they are valid just as long as
  // form_ is.
  cmd_start_ = f.FindAs<forms::CommandButton>("cmdStart");
  cmd_stop_ = f.FindAs<forms::CommandButton>("cmdStop");
  opt_auto_ = f.FindAs<forms::OptionButton>("optModeAuto");
  opt_manual_ = f.FindAs<forms::OptionButton>("optModeManual");
  mnu_auto_ = f.FindAs<forms::Menu>("mnuOptAuto");
  mnu_manual_ = f.FindAs<forms::Menu>("mnuOptManual");
  lbl_freq_ = f.FindAs<forms::Label>("lblFreq");
  auto_timer_ = f.FindAs<forms::Timer>("autoTimer");
  status_bar_ = f.FindAs<forms::Panel>("statusBar");
  dde_status_ = f.FindAs<forms::TextBox>("ddeStatus");
  dde_text_ = f.FindAs<forms::TextBox>("ddeText");
  file_list_ = f.FindAs<forms::FileListBox>("fileList");
  dir_list_ = f.FindAs<forms::DirListBox>("dirList");
  open_dialog_ = f.FindAs<forms::CommonDialog>("openDialog");
  // One test for all the lookups: a name or type that no longer matches the description ends
  // Create with an error instead of a null pointer used later.
  if (!cmd_start_ || !cmd_stop_ || !opt_auto_ || !opt_manual_ || !mnu_auto_ || !mnu_manual_ ||
      !lbl_freq_ || !auto_timer_ || !status_bar_ || !dde_status_ || !dde_text_ || !file_list_ ||
      !dir_list_ || !open_dialog_)
    return RtError{kErrInvalidCall, "MainForm: a control is missing from its description"};

  // The lookup is not tested, so a key passed here has to exist in MainFormDescription.
  auto on = [&f](const char* key, std::function<void()> handler) {
    f.Find(key)->on_click = std::move(handler);
  };
  // A menu item that duplicates a button runs the button's Click, so the two never differ.
  auto same_as = [&f, &on](const char* menu, const char* button) {
    // The button is looked up once, at wiring, but pressed at each click of the menu item, so a
    // handler given to the button later is honoured too.
    forms::Control* target = f.Find(button);
    on(menu, [target] { target->Press(); });
  };

  f.on_load = [this] { Run(actions_.load); };
  // The action gets cancel by reference and can stop the unload through it. With no action set,
  // cancel keeps the value it came with.
  f.on_query_unload = [this](int& cancel, int reason) {
    if (actions_.query_unload)
      actions_.query_unload(cancel, reason);
  };
  // The cancel argument is ignored at this stage; only the query before it is passed on with a way
  // to refuse.
  f.on_unload = [this](int&) { Run(actions_.unload); };

  on("cmdStart", [this] { Run(actions_.start); });
  on("cmdStop", [this] { Run(actions_.stop); });
  on("cmdConvert", [this] { Run(actions_.convert); });
  on("cmdExit", [this] { Run(actions_.exit); });
  on("cmdSetDirs", [this] { SetDirectories(); });
  on("cmdFreqChange", [this] { ChangeFrequency(); });
  on("cmdViewLog", [this] {
    if (forms::Application* app = form_->app())
      ViewLog(*app);
  });
  on("cmdMakerOpts", [this] { Run(actions_.maker_options); });
  on("cmdMakerSecurity", [this] {
    if (forms::Application* app = form_->app())
      ShowSecurityDialog(*app, config::ProgramSettings());
  });
  // F1 is the shortcut of Help > Contents here; in a dialog it asks for the dialog's help.
  on("cmdHelp", [this] {
    if (forms::Application* app = form_->app())
      (void)app->SendKeys("{F1}");
  });

  // The option's click updates the menu checks and nothing else. SelectMode does not set the
  // options in turn, so the two directions cannot call each other endlessly.
  opt_auto_->on_click = [this] { SelectMode(true); };
  opt_manual_->on_click = [this] { SelectMode(false); };
  // The menu item sets the checks itself and then selects the option. If that raises the option's
  // click, SelectMode repeats the same values, which does no harm.
  mnu_auto_->on_click = [this] {
    SelectMode(true);
    (void)opt_auto_->SetValue(true);
  };
  mnu_manual_->on_click = [this] {
    SelectMode(false);
    (void)opt_manual_->SetValue(true);
  };

  // Opening the File menu is the moment its items are brought in line with the buttons, so code
  // that enables a button need not think of the menu.
  on("mnuFile", [this] { SyncFileMenu(); });
  same_as("mnuFileStart", "cmdStart");
  same_as("mnuFileStop", "cmdStop");
  same_as("mnuFileConvert", "cmdConvert");
  same_as("mnuFileViewLog", "cmdViewLog");
  on("mnuFileDocOptions", [this] {
    if (forms::Application* app = form_->app())
      (void)ShowDocTypeDialog(*app);  // shows its own failures
  });
  same_as("mnuFileExit", "cmdExit");
  same_as("mnuOptSetDirs", "cmdSetDirs");
  same_as("mnuOptSetFreq", "cmdFreqChange");
  same_as("mnuOptMkOpts", "cmdMakerOpts");
  same_as("mnuOptDocSecurity", "cmdMakerSecurity");
  // The numbers are keys into the command table in ShowHelp, not values of the help engine.
  on("mnuHelpContents", [this] { ShowHelp(-2); });
  on("mnuHelpSearch", [this] { ShowHelp(-3); });
  on("mnuHelpHowTo", [this] { ShowHelp(0); });
  on("mnuHelpAbout", [this] {
    if (forms::Application* app = form_->app())
      (void)ShowAboutBox(*app);
  });

  auto_timer_->on_timer = [this] { Run(actions_.timer); };
  dde_status_->on_change = [this] { Run(actions_.dde_status_change); };
  return Ok();
}

// This and the next three accessors hand out references without a test, because Create returns no
// window in which one of these controls was not found.
forms::TextBox& MainForm::ddeText() {
  return *dde_text_;
}
forms::FileListBox& MainForm::fileList() {
  return *file_list_;
}
forms::DirListBox& MainForm::dirList() {
  return *dir_list_;
}
forms::CommonDialog& MainForm::openDialog() {
  return *open_dialog_;
}

// ---- the run controls and the menus that follow them ----

void MainForm::EnableRunControls(bool running) {
  // The incoming button is enabled and shown before the outgoing one is hidden and disabled, so
  // there is no moment with neither available.
  forms::CommandButton* shown = running ? cmd_stop_ : cmd_start_;
  forms::CommandButton* hidden = running ? cmd_start_ : cmd_stop_;
  (void)shown->SetDefault(true);
  (void)shown->SetEnabled(true);
  (void)shown->SetVisible(true);
  (void)hidden->SetVisible(false);
  (void)hidden->SetEnabled(false);
  // These are locked during a run. The frequency, Exit and Help are not in the list and stay
  // usable. The menu's Convert item is left out as well, since SyncFileMenu copies its state from
  // the button.
  for (const char* key :
       {"cmdConvert", "cmdSetDirs", "mnuOptSetDirs", "cmdViewLog", "mnuFileViewLog", "cmdMakerOpts",
        "mnuOptMkOpts", "cmdMakerSecurity", "mnuOptDocSecurity"})
    (void)form_->Find(key)->SetEnabled(!running);
}

void MainForm::SyncFileMenu() {
  // Only these items follow a button. Document Types is not among them, so it keeps its own state
  // during a run.
  static constexpr std::array<std::pair<const char*, const char*>, 5> kFollows = {{
      {"mnuFileStart", "cmdStart"},
      {"mnuFileStop", "cmdStop"},
      {"mnuFileConvert", "cmdConvert"},
      {"mnuFileViewLog", "cmdViewLog"},
      {"mnuFileExit", "cmdExit"},
  }};
  // The state goes one way, from button to menu item; enabling an item directly lasts only until
  // the File menu is opened again.
  for (const auto& [menu, button] : kFollows)
    (void)form_->Find(menu)->SetEnabled(form_->Find(button)->enabled());
}

// Sets the two checks as opposites, so exactly one is meant to be on. The option buttons are left
// to the callers.
void MainForm::SelectMode(bool automatic) {
  (void)mnu_auto_->SetChecked(automatic);
  (void)mnu_manual_->SetChecked(!automatic);
}

// ---- locations ----

void MainForm::ShowDirName(const config::SettingsRecord& settings, int row) {
  // Rejects a bad row before it is used as an array index and in the label's key.
  if (row < 0 || row >= static_cast<int>(kLocationRows))
    return;
  forms::Control* label = form_->Find("lblDirName(" + std::to_string(row) + ")");
  // Without the fonts nothing can be measured: the location is shown whole.
  const auto slot = static_cast<std::size_t>(row);
  // The fallback text, already complete. A slot of type Delete shows its marker here too, so the
  // result does not depend on fonts for anything but the shortening.
  std::string text =
      settings.LocTypes[slot] == config::kLocTypeDelete ? "(Delete)" : settings.Locations[slot];
  if (forms::Application* app = form_->app()) {
    // Both results have to be good before either is dereferenced; one failure is enough to keep
    // the fallback.
    Result<text::FontMetrics*> metrics = app->Fonts();
    Result<text::SizedFont> font = MainWindowFont();
    // Measures against the label's present width and not the default constant, so a label resized
    // at run time is still filled correctly.
    if (metrics && font)
      text = LocationLabelText(**metrics, *font, settings, row, label->width());
  }
  (void)label->SetCaption(text);
}

void MainForm::SetDirectories() {
  if (forms::Application* app = form_->app())
    ShowDirsDialog(*app, config::ProgramSettings());
  // As after the dialog, confirmed or cancelled: the labels show the settings as they are now.
  const config::SettingsRecord& settings = config::ProgramSettings();
  // All rows are redrawn, as the dialog does not tell which of them changed.
  for (int row = 0; row < static_cast<int>(kLocationRows); ++row)
    ShowDirName(settings, row);
}

void MainForm::ShowSettings(const config::SettingsRecord& settings) {
  for (int row = 0; row < static_cast<int>(kLocationRows); ++row)
    ShowDirName(settings, row);
  // Selecting the option sets the menu checks through its Click.
  (void)(settings.AutoMode != 0 ? opt_auto_ : opt_manual_)->SetValue(true);
  // Repeats what the option's click does, so the checks are right even if the option was already
  // selected and no click followed.
  SelectMode(settings.AutoMode != 0);
  ShowFrequency(settings.Period);
}

// ---- the period ----

void MainForm::ShowFrequency(int32_t seconds) {
  // Seconds are the starting choice, so the pointer is valid even before the search has found a
  // unit.
  const FrequencyUnit* unit = &kUnitsLargestFirst.back();
  for (const FrequencyUnit& candidate : kUnitsLargestFirst) {
    // A period of 5400 is no whole number of days or hours but divides by 60, so it is shown as 90
    // minutes. Zero divides by the first unit and is shown as 0 days.
    if (seconds % candidate.seconds == 0) {
      unit = &candidate;
      break;
    }
  }
  // A number beyond 16 bits (only from a hand-edited settings file) is shown as it is.
  const int32_t number = seconds / unit->seconds;
  // A number that is not negative gets a leading space where a minus sign would stand, so 5400
  // gives " 90 minutes". The tag set below keeps the exact seconds, which GetFrequency reads back
  // without parsing the caption.
  const std::string sign = number >= 0 ? " " : "";
  (void)lbl_freq_->SetCaption(sign + std::to_string(number) + " " + unit->name);
  (void)lbl_freq_->SetTag(std::to_string(seconds));
}

int32_t MainForm::GetFrequency() const {
  // The tag is text and could hold a number that does not fit 32 bits; rounding then gives no
  // value and the caller gets 0.
  std::optional<int32_t> rounded = RoundToInt32(Val(lbl_freq_->tag()));
  return rounded.value_or(0);
}

void MainForm::ChangeFrequency() {
  // The dialog answers 0 when cancelled, which leaves the period as it is.
  forms::Application* app = form_->app();
  if (app == nullptr)
    return;
  // The current period is offered as the dialog's starting value. The answer goes to the label's
  // caption and tag and is not written to the settings here.
  if (std::optional<int32_t> period = AskFrequency(*app, GetFrequency()))
    ShowFrequency(*period);
}

std::string MainForm::StartButtonTag() const {
  return cmd_start_->tag();
}
bool MainForm::AutomaticModeSelected() const {
  // The option button decides the mode; the menu checks merely mirror it and are not consulted.
  return opt_auto_->value();
}
std::string MainForm::FrequencyTag() const {
  return lbl_freq_->tag();
}

// ---- help ----

void MainForm::ShowHelp(int16_t command) {
  // Ties the window's own command numbers to those of Windows Help, and records whether the call
  // names a help file.
  struct HelpCommand {
    int16_t command;
    UINT engine_command;
    bool with_file;
  };
  static constexpr std::array<HelpCommand, 4> kCommands = {{
      {0, HELP_HELPONHELP, false},
      {-1, HELP_QUIT, false},
      {-2, HELP_CONTENTS, true},
      {-3, HELP_PARTIALKEY, true},
  }};
  // A number not in the table falls through the loop and does nothing.
  for (const HelpCommand& entry : kCommands) {
    if (entry.command != command)
      continue;
    // The engine shows its own message when the file cannot be shown; its answer is not used.
    (void)WinHelpA(form_->hwnd(), entry.with_file ? help_file_.c_str() : nullptr,
                   entry.engine_command, 0);
    return;
  }
}

void MainForm::QuitHelp() {
  // Quitting goes through the same window handle as the earlier help requests, because Windows
  // Help keeps track of its users by window. It should run while the window still exists.
  ShowHelp(-1);
}

// ---- the engine timer, the status line and the JobNotify text box ----

bool MainForm::TimerEnabled() const {
  return auto_timer_->enabled();
}
void MainForm::DisableTimer() {
  (void)auto_timer_->SetEnabled(false);
}
Status MainForm::EnableTimer() {
  // The status is passed on so that a caller can react to a timer that did not start. Disabling,
  // by contrast, drops its status.
  return auto_timer_->SetEnabled(true);
}
void MainForm::SetTimerInterval(uint16_t milliseconds) {
  (void)auto_timer_->SetInterval(milliseconds);
}
std::string MainForm::TimerTag() const {
  return auto_timer_->tag();
}
void MainForm::SetTimerTag(std::string_view tag) {
  (void)auto_timer_->SetTag(tag);
}
void MainForm::SetStatusCaption(std::string_view caption) {
  (void)status_bar_->SetCaption(caption);
}
std::string MainForm::DdeStatusText() const {
  return dde_status_->text();
}
Status MainForm::SetDdeStatusText(std::string_view text) {
  return dde_status_->SetText(text);
}
Status MainForm::SetDdeStatusLinkMode(int mode) {
  // This and the two link methods below just forward to the text box. They keep no order among
  // mode, topic and item, so the caller has to choose it and look at each status.
  return dde_status_->SetLinkMode(mode);
}
Status MainForm::SetDdeStatusLinkTopic(std::string_view topic) {
  return dde_status_->SetLinkTopic(topic);
}
Status MainForm::SetDdeStatusLinkItem(std::string_view item) {
  return dde_status_->SetLinkItem(item);
}

// ---- tags, the window itself ----

void MainForm::SetStartTag(std::string_view tag) {
  (void)cmd_start_->SetTag(tag);
}
std::string MainForm::ConvertTag() const {
  // Looked up by name on each call, since Wire keeps no pointer to this button. The name has to
  // match the description, as the result is not tested.
  return form_->Find("cmdConvert")->tag();
}
void MainForm::SetConvertTag(std::string_view tag) {
  (void)form_->Find("cmdConvert")->SetTag(tag);
}
bool MainForm::MainWindowEnabled() const {
  return form_->enabled();
}
void MainForm::SetMainWindowEnabled(bool enabled) {
  (void)form_->SetEnabled(enabled);
}
void MainForm::CloseMainWindow() {
  (void)form_->Unload(forms::kFormCode);
}

std::string MainForm::WindowClassName() const {
  // Before the native window exists there is no class to ask for, and the answer is empty.
  if (form_->hwnd() == nullptr)
    return {};
  // Zero-filled, so a failed call leaves an empty name. There is room for 127 characters and the
  // terminator; a longer class name is cut.
  char name[128] = {};
  GetClassNameA(form_->hwnd(), name, sizeof name);
  return std::string(name, strnlen(name, sizeof name));
}

void MainForm::SetCaption(std::string_view caption) {
  (void)form_->SetCaption(caption);
}
void MainForm::CenterOnScreen() {
  (void)form_->Center();
}
void MainForm::ShowMainWindow() {
  (void)form_->Show(false);
}

}  // namespace nb::ui
