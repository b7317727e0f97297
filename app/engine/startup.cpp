// Start-up (the main window's Load), the close requests (QueryUnload), shutdown (Unload) and
// the Exit command.
#include "app/engine/startup.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "app/config/text_helpers.h"
#include "app/maker/maker_client.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"
#include "platform/win32/win32.h"
#include "platform/world/world.h"

namespace nb::engine {
namespace {

constexpr std::string_view kAlreadyRunning = "Veltrex Duvivez is already running";
constexpr std::string_view kStopAndExit = "Stop Veltrex Duvivez and exit?";
constexpr std::string_view kMakerServerFile = "\\nbserver.exe";
constexpr std::chrono::seconds kMakerServerStartLimit{10};
// The platform on which the program starts the Maker's server itself.
constexpr int32_t kServerStartingPlatform = 2;
constexpr uint32_t kClassNameBuffer = 128;
constexpr uint32_t kSystemDirectoryBuffer = 256;

void ShowAlreadyRunning() {
  (void)forms::CurrentMessageBoxes().Show(kAlreadyRunning, forms::kMbOkOnly | forms::kMbExclamation,
                                          config::kProgramTitle);
}

bool AskStopAndExit() {
  return forms::CurrentMessageBoxes().Show(kStopAndExit, forms::kMbYesNo | forms::kMbCritical,
                                           config::kProgramTitle) == forms::kIdYes;
}

// Whether a top-level window of the class already carries the program's title. The caption
// of this copy's window is set only after this, so the search never finds itself.
bool OtherWindowExists(const std::string& class_name) {
  const std::string cut =
      class_name.substr(0, std::min<std::size_t>(class_name.find('\0'), kClassNameBuffer - 1));
  const std::string title(config::kProgramTitle);
  return FindWindowA(cut.c_str(), title.c_str()) != nullptr;
}

}  // namespace

Startup::Startup(config::SettingsRecord& settings, ProgramWindow& window, RunCommands& engine,
                 MakerOptionControl& maker_options, CommandLine& command_line)
    : settings_(settings),
      window_(window),
      engine_(engine),
      maker_options_(maker_options),
      command_line_(command_line) {}

bool Startup::TakeInstanceLock() {
  if (instance_lock_path_.empty())
    return true;
  // Close-on-exec, so that the Maker's server and the documents' applications do not inherit
  // the lock and keep the next start out after this copy has ended.
  UniqueFd fd(open(instance_lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) {
    // A program folder that cannot hold the lock file does not stop the program: the window
    // search still refuses a copy started later.
    return true;
  }
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    return errno != EWOULDBLOCK;
  instance_lock_ = std::move(fd);
  return true;
}

void Startup::StartMakerServer() {
  // Without the Maker's client library (error 48) the version is unknown: nothing is started.
  const Result<int32_t> version = maker::OSVersion();
  if (!version.ok() || *version != kServerStartingPlatform)
    return;
  char buffer[kSystemDirectoryBuffer] = {};
  (void)GetSystemDirectoryA(buffer, sizeof buffer);
  const std::string path = config::TextBeforeNul(std::string_view(buffer, sizeof buffer)) +
                           std::string(kMakerServerFile);
  if (!config::FileExists(path))
    return;
  // Exactly the file found, quoted so that no search can put another program in its place.
  process::StartOptions options;
  options.hidden = true;
  Result<process::Process> started = process::StartCommandLine("\"" + path + "\"", options);
  if (!started.ok())
    return;
  maker_server_ = std::move(*started);
  // A run started at once ("/s", a service at boot) connects to the server's DDE service right
  // away: wait, bounded, until the server has offered it and waits for requests. A server that
  // ends at once (another one already serves) or never comes up is left to validation's message.
  (void)process::WaitUntilIdle(maker_server_, kMakerServerStartLimit);
}

bool Startup::OnLoad(std::string_view command_line_text) {
  window_.CenterOnScreen();
  if (OtherWindowExists(window_.WindowClassName()) || !TakeInstanceLock()) {
    ShowAlreadyRunning();
    return false;
  }
  window_.SetCaption(config::kProgramTitle);

  switch (maker_options_.RestoreMakerOptions()) {
    case RestoreOutcome::kRestored:
    case RestoreOutcome::kNothingToRestore:
    case RestoreOutcome::kDeclined:
      break;
    case RestoreOutcome::kNotPutBack:
      // Said in a box already; the marker stays, so the next run keeps the copies of the
      // user's values and puts them back at its end.
      break;
  }

  config::LoadSettings(settings_);
  window_.ShowSettings(settings_);
  ParseCommandLine(command_line_, command_line_text);
  engine_.HandleInput(kInputInit);
  StartMakerServer();

  switch (CommandLineMode(command_line_)) {
    case kInteractiveMode:
      window_.ShowMainWindow();
      if (command_line_.StartAtOnce)
        engine_.StartCommand();
      break;
    case kFilesMode:
      if (AskMergeSettingsFile(command_line_)) {
        MergeSettingsFile(command_line_);
        // Loaded again, so that the merged values are what the Unload writes back.
        config::LoadSettings(settings_);
        window_.ShowSettings(settings_);
        window_.CloseMainWindow();
      } else {
        engine_.ConvertCommand();
        window_.ShowMainWindow();
      }
      break;
    default:
      window_.CloseMainWindow();
      break;
  }
  return true;
}

void Startup::OnQueryUnload(int& cancel, int reason) {
  (void)maker::DestroyNimbrelMakerSetup();
  const bool asked_by_user = reason == forms::kFormControlMenu || reason == forms::kAppTaskManager;
  if (!asked_by_user || !engine_.RunInProgress())
    return;
  if (AskStopAndExit()) {
    // The run's last step sees the disabled window and closes it.
    window_.SetMainWindowEnabled(false);
    engine_.StopRun();
  }
  cancel = -1;
}

void Startup::OnUnload() {
  if (engine_.RunInProgress()) {
    // The session ends during a run (a close that cannot be refused). A walk or a one-file run
    // has moved the locations in the record to a subfolder or to the chosen files' folder;
    // the run's end step puts the root locations back (and the Maker's options, and closes the
    // link), so it runs now: the stop, then the tick that carries it out. Only then are the
    // settings collected and saved.
    engine_.HandleInput(kInputStop);
    engine_.HandleInput(kInputTimer);
  }
  config::CollectRunSettings(settings_, window_);
  config::SaveSettings(settings_);
  (void)maker::RemoveBNServerFromMemory();
  window_.QuitHelp();
}

void Startup::ExitCommand() {
  if (!engine_.RunInProgress()) {
    window_.CloseMainWindow();
    return;
  }
  if (AskStopAndExit()) {
    window_.SetMainWindowEnabled(false);
    engine_.StopRun();
  }
}

}  // namespace nb::engine
