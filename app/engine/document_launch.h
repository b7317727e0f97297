// Handing one document to its application: the document type of a group, the move into the
// Work location, the Maker's output name, the print command line or the DDE print command, the
// dialogs the application raises (dismissed with keystrokes), the wait for the application to
// let go of the file, the support library's hooks and close keystrokes; and, for validation,
// the recovery of originals an interrupted run left in the Work location.
//
// A document's path goes into a command line only so that the started program receives exactly
// that path as one argument: see FillPathIntoCommand.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/doc_types.h"
#include "app/config/settings.h"
#include "app/engine/engine_context.h"
#include "platform/base/result.h"

namespace nb::forms {
class TextBox;
}

namespace nb::engine {

// The job log messages of these steps.
inline constexpr std::string_view kPostScriptNotConfigured =
    "System not configured for PostScript printing";
inline constexpr std::string_view kOutputReplacesOriginal =
    "The output would replace the original document";
inline constexpr std::string_view kPostScriptAppName = "PostScript";
inline constexpr std::string_view kPostScriptConverter = "nbpscvrt.exe";

// How often OpenAppLink starts an application that does not answer the DDE initiate, per
// document, before the document fails.
inline constexpr int kMostApplicationStarts = 3;

// The DDE link of the main window's hidden ddeText box (link mode 0 none, 2 manual). Errors are
// the runtime's: 282 when no application answers, 286 when an execute is not answered in time.
class DdeTextLink {
 public:
  virtual ~DdeTextLink() = default;
  virtual Status SetLinkMode(int mode) = 0;
  virtual Status SetLinkTopic(std::string_view topic) = 0;
  virtual Status LinkExecute(std::string_view command) = 0;
  virtual Status SetText(std::string_view text) = 0;
};

// The link of a real text box.
class TextBoxDdeLink final : public DdeTextLink {
 public:
  explicit TextBoxDdeLink(forms::TextBox& box) : box_(box) {}
  Status SetLinkMode(int mode) override;
  Status SetLinkTopic(std::string_view topic) override;
  Status LinkExecute(std::string_view command) override;
  Status SetText(std::string_view text) override;

 private:
  forms::TextBox& box_;
};

// Appends one record to the job log: application, the job, warning, status ("failed", ...).
using JobLogWriter = std::function<void(std::string_view application, const JobRecord& job,
                                        std::string_view warning, std::string_view status)>;

// The document's file name: Name, "." and Ext (Name alone without an extension).
std::string DocumentFileName(const JobRecord& job);
// Where the document lies while it is printed: SlotPath(file name, SourceSlot).
std::string CurrentDocumentPath(const config::SettingsRecord& settings, const JobRecord& job);

// The print command line with every "%1" (any case) replaced by path so that the command line
// splits into the same arguments with path as one whole argument: a "%1" outside double quotes
// gets quotes around the path; one inside quotes is filled as it stands. Nothing when the
// command holds "%1" and path holds a double quote (it cannot be quoted: the document must not
// be printed). A command without "%1" comes back unchanged.
[[nodiscard]] std::optional<std::string> FillPathIntoCommand(std::string_view command,
                                                             std::string_view path);
// The same for a DDE command: "%1" is filled as it stands (the command's own language quotes
// it), and nothing when path holds a double quote, which would end the command's string.
[[nodiscard]] std::optional<std::string> FillPathIntoDdeCommand(std::string_view command,
                                                                std::string_view path);

// Whether the job's Maker output, SlotPath(Name + ".vx", MakerOutputSlot), is the original
// itself (names compared ignoring case: "REPORT.VX" printed in a Work location that is also the
// output). The engine asks before printing; such a job fails, logged with
// kOutputReplacesOriginal and status "failed".
[[nodiscard]] bool OutputNamesOriginal(const config::SettingsRecord& settings,
                                       const JobRecord& job);

// What RecoverWorkLeftovers did.
struct WorkRecovery {
  int moved_back = 0;    // originals moved back into Input
  int left_in_work = 0;  // originals left in Work: Input holds a file of the name, or the move
                         // failed
};
// How long a dialog that was sent its keys is given to act on them before a later scan sends
// them again: the desktop gives each key up to two seconds.
inline constexpr auto kDialogKeysSettle = std::chrono::seconds(2);

// Originals an interrupted run left in the Work location go back to Input, at validation.
[[nodiscard]] WorkRecovery RecoverWorkLeftovers(const config::SettingsRecord& settings);

class LaunchSteps {
 public:
  // settings: the program's record (SetupPostScriptPass reads PSFilesSupported from it);
  // dde_text: ddeText's link; write_log: the job log.
  LaunchSteps(const config::SettingsRecord& settings, DdeTextLink& dde_text,
              JobLogWriter write_log);

  // Document types.
  bool LookUpDocType(const JobRecord& first, config::DocTypeRecord& doc_type,
                     std::vector<config::DialogEntry>& dialogs);
  bool SetupPostScriptPass(config::DocTypeRecord& doc_type, const JobRecord& first);

  // Launch and dialogs.
  bool MoveToWork(const config::SettingsRecord& settings, const JobRecord& job);
  void SetMakerOutputFile(const config::SettingsRecord& settings, const JobRecord& job);
  int32_t PrintByCommand(const config::SettingsRecord& settings, JobRecord& job,
                         config::DocTypeRecord& doc_type);
  bool PrintByDDE(const config::SettingsRecord& settings, JobRecord& job,
                  config::DocTypeRecord& doc_type, bool last_of_group);
  // True when at least one dialog whose Wait flag equals wait was dismissed.
  bool DismissDialogs(std::vector<config::DialogEntry>& dialogs, std::string_view extension,
                      bool wait);
  bool FileStillOpen(const config::SettingsRecord& settings, const JobRecord& job);

  // The support library.
  int16_t InstallHooks(std::string_view extension);
  int16_t RemoveHooks(std::string_view extension);
  int64_t KillUndeadFile(std::string_view extension, std::string& keys);
  int64_t KillUndeadApp(std::string_view extension, std::string& keys);
  void SendCloseKeys(int64_t window, std::string_view keys);

  // The pieces of the launch.
  // Starts the command line as it stands; false when it did not start.
  bool StartApplication(std::string_view command_line);
  // Opens ddeText's conversation with the type's application, starting it (at most
  // kMostApplicationStarts times) when nobody answers; sets Launched when it was started.
  bool OpenAppLink(config::DocTypeRecord& doc_type);
  // Executes the command on the open conversation; a time-out counts as sent.
  bool SendDDECommand(std::string_view command);
  void CloseAppLink();
  // What RunApplication returned last (0 before any start).
  int32_t LastStartHandle() const { return last_start_handle_; }

 private:
  const config::SettingsRecord& settings_;
  DdeTextLink& dde_text_;
  JobLogWriter write_log_;
  int32_t last_start_handle_ = 0;
  // The dialogs sent their keys lately, and when. Keys sent again while a dialog is still
  // handling the first ones would, once it is gone, be typed into whatever window then has the
  // focus (the program's own: Enter on its Stop button).
  std::map<int32_t, std::chrono::steady_clock::time_point> keys_sent_;
};

}  // namespace nb::engine
