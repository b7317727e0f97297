// The main window (MainForm): the five location rows, the mode and the polling period, the
// buttons and menus that start and stop runs and open the settings dialogs, the status panel,
// and the hidden controls the engine reaches the platform through (autoTimer, ddeStatus,
// ddeText, fileList, dirList, openDialog). Client 6750 x 4335 twips, "MS Sans Serif" 8.25 bold.
//
// Between runs the window holds the run settings: the kind of the next run in cmdStart's tag,
// the mode in the selected option, the period in seconds in lblFreq's tag.
//
// The window does not know the engine: what its buttons and events do beyond the window itself
// comes in as MainFormActions. The settings dialogs that are not built yet say so in a box.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/config/settings.h"
#include "app/engine/startup.h"
#include "platform/base/result.h"
#include "platform/forms/forms.h"

namespace nb::ui {

// What the window's events do outside the window. Unset members do nothing.
struct MainFormActions {
  std::function<void()> load;  // Form Load
  std::function<void(int& cancel, int reason)> query_unload;
  std::function<void()> unload;
  std::function<void()> start;              // cmdStart, mnuFileStart
  std::function<void()> stop;               // cmdStop, mnuFileStop
  std::function<void()> convert;            // cmdConvert, mnuFileConvert
  std::function<void()> exit;               // cmdExit, mnuFileExit
  std::function<void()> maker_options;      // cmdMakerOpts, mnuOptMkOpts
  std::function<void()> timer;              // autoTimer's Timer event
  std::function<void()> dde_status_change;  // ddeStatus's Change event
};

class MainForm : public engine::ProgramWindow {
 public:
  // Declares the window and its controls (not loaded). The help file is the program's.
  static Result<std::unique_ptr<MainForm>> Create(forms::Application& app, std::string help_file);
  ~MainForm() override;

  void SetActions(MainFormActions actions);
  forms::Form& form() { return *form_; }
  // The hidden controls the document steps use.
  forms::TextBox& ddeText();
  forms::FileListBox& fileList();
  forms::DirListBox& dirList();
  forms::CommonDialog& openDialog();

  // Period shown and kept in lblFreq's tag; the period in seconds from the tag.
  void ShowFrequency(int32_t seconds);
  int32_t GetFrequency() const;
  // The frequency dialog, then ShowFrequency with a positive answer.
  void ChangeFrequency();
  // Help commands: 0 help on help, -1 quit, -2 contents, -3 keyword search.
  void ShowHelp(int16_t command);

  // engine::RunWindow and ProgramWindow: see there.
  std::string StartButtonTag() const override;
  bool AutomaticModeSelected() const override;
  std::string FrequencyTag() const override;
  bool TimerEnabled() const override;
  void DisableTimer() override;
  Status EnableTimer() override;
  void SetTimerInterval(uint16_t milliseconds) override;
  std::string TimerTag() const override;
  void SetTimerTag(std::string_view tag) override;
  void SetStatusCaption(std::string_view caption) override;
  std::string DdeStatusText() const override;
  Status SetDdeStatusText(std::string_view text) override;
  Status SetDdeStatusLinkMode(int mode) override;
  Status SetDdeStatusLinkTopic(std::string_view topic) override;
  Status SetDdeStatusLinkItem(std::string_view item) override;
  void EnableRunControls(bool running) override;
  void ShowDirName(const config::SettingsRecord& settings, int row) override;
  void SetStartTag(std::string_view tag) override;
  std::string ConvertTag() const override;
  void SetConvertTag(std::string_view tag) override;
  bool MainWindowEnabled() const override;
  void SetMainWindowEnabled(bool enabled) override;
  void CloseMainWindow() override;
  std::string WindowClassName() const override;
  void SetCaption(std::string_view caption) override;
  void CenterOnScreen() override;
  void ShowSettings(const config::SettingsRecord& settings) override;
  void ShowMainWindow() override;
  void QuitHelp() override;

 private:
  MainForm() = default;
  // Finds the controls the routines use and connects the events.
  Status Wire();
  void SyncFileMenu();
  void SelectMode(bool automatic);
  void SetDirectories();

  std::unique_ptr<forms::Form> form_;
  std::string help_file_;
  MainFormActions actions_;
  forms::CommandButton* cmd_start_ = nullptr;
  forms::CommandButton* cmd_stop_ = nullptr;
  forms::OptionButton* opt_auto_ = nullptr;
  forms::OptionButton* opt_manual_ = nullptr;
  forms::Menu* mnu_auto_ = nullptr;
  forms::Menu* mnu_manual_ = nullptr;
  forms::Label* lbl_freq_ = nullptr;
  forms::Timer* auto_timer_ = nullptr;
  forms::Panel* status_bar_ = nullptr;
  forms::TextBox* dde_status_ = nullptr;
  forms::TextBox* dde_text_ = nullptr;
  forms::FileListBox* file_list_ = nullptr;
  forms::DirListBox* dir_list_ = nullptr;
  forms::CommonDialog* open_dialog_ = nullptr;
};

}  // namespace nb::ui
