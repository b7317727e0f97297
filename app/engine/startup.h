// Start-up, the close requests and shutdown of the program, as the main window's Load,
// QueryUnload and Unload events: the second-instance refusal (the window search, and a lock in
// the program's folder that a copy started at the same moment meets), the restore question
// after a crashed run, the settings loaded and shown, the command line, INPUT_INIT, the Maker's
// server started hidden, then interactive use, a Convert File run on the named files, a merge
// of a settings file, or an immediate close; at the end the run settings saved, the Maker's
// server released and the help engine told to quit.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "app/config/settings.h"
#include "app/engine/command_line.h"
#include "app/engine/maker_options.h"
#include "app/engine/run_window.h"
#include "app/engine/state_machine.h"
#include "platform/base/unique_fd.h"
#include "platform/process/process.h"

namespace nb::engine {

// What start-up and shutdown need of the main window beyond what a run needs.
class ProgramWindow : public RunWindow {
 public:
  // The main window's class name, as the window search sees it.
  virtual std::string WindowClassName() const = 0;
  virtual void SetCaption(std::string_view caption) = 0;
  virtual void CenterOnScreen() = 0;
  // The five location labels, the mode option and the frequency from the record.
  virtual void ShowSettings(const config::SettingsRecord& settings) = 0;
  virtual void ShowMainWindow() = 0;
  // Tells the help engine that the program's help file is no longer in use.
  virtual void QuitHelp() = 0;
};

// The file in the program's folder that the running copy holds locked.
inline constexpr std::string_view kInstanceLockName = "nbpostrl.lck";

class Startup {
 public:
  Startup(config::SettingsRecord& settings, ProgramWindow& window, RunCommands& engine,
          MakerOptionControl& maker_options, CommandLine& command_line);

  // The host path of the lock file (<program folder>/nbpostrl.lck); without one only the
  // window search refuses a second copy.
  void SetInstanceLockPath(std::string host_path) { instance_lock_path_ = std::move(host_path); }

  // The Load event. False when the program must end at once (another copy runs): nothing was
  // changed and nothing is to be saved.
  bool OnLoad(std::string_view command_line_text);
  // The QueryUnload event with its reason (forms::UnloadReason).
  void OnQueryUnload(int& cancel, int reason);
  // The Unload event.
  void OnUnload();
  // The Exit button and menu item.
  void ExitCommand();

 private:
  config::SettingsRecord& settings_;
  ProgramWindow& window_;
  RunCommands& engine_;
  MakerOptionControl& maker_options_;
  CommandLine& command_line_;
  std::string instance_lock_path_;
  UniqueFd instance_lock_;         // held locked for the program's life
  process::Process maker_server_;  // kept so that it is reaped when it ends

  // Takes the lock; false when another copy holds it.
  bool TakeInstanceLock();
  void StartMakerServer();
};

}  // namespace nb::engine
