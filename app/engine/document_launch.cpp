// Handing documents to their applications: the move into Work, the Maker's output name, the
// print command line and the DDE print command, the dialogs dismissed with keystrokes, the wait
// for the file, the support library's hooks and close keystrokes, and the recovery of originals
// left in Work.
#include "app/engine/document_launch.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/config/locations.h"
#include "app/config/profile_helpers.h"
#include "app/config/text_helpers.h"
#include "app/engine/support_library.h"
#include "app/maker/maker_client.h"
#include "platform/base/ansi.h"
#include "platform/base/percent_encoding.h"
#include "platform/files/files.h"
#include "platform/forms/controls.h"
#include "platform/process/program_search.h"
#include "platform/win32/send_keys_sender.h"
#include "platform/win32/win32.h"

namespace nb::engine {
namespace {

constexpr int kLinkModeNone = 0;
constexpr int kLinkModeManual = 2;
constexpr std::size_t kNameBuffer = 128;  // class names and module names, with the NUL
constexpr std::string_view kDialogClass = "#32770";
constexpr std::string_view kMakerLog = "nbmaker.log";
constexpr std::string_view kMakerOutputExt = "vx";
// Folders below Work followed back into Input; deeper ones are left alone.
constexpr int kDeepestRecovery = 32;

bool IsTrue(int16_t flag) {
  return flag != 0;
}

// The low 16 bits of a library answer as a truth value.
int16_t LowWord(int32_t answer) {
  return static_cast<int16_t>(answer & 0xFFFF);
}

HWND ToWindow(int64_t handle) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(handle)));
}

bool IsDrivePath(std::string_view location) {
  return config::LocationScheme(location).size() == 1;
}

std::string JoinDrivePath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '\\')
    path += '\\';
  return path + std::string(name);
}

// A path goes into a command's quotes only when it can neither end the quotes (a double
// quote) nor escape the closing one (a trailing backslash before it).
bool CanBeQuoted(std::string_view path) {
  return path.find('"') == std::string_view::npos && (path.empty() || path.back() != '\\');
}

void ShowError(const RtError& error) {
  config::ShowUnexpectedError(static_cast<int16_t>(error.code), error.description);
}

// The old runtime's AppActivate: the top-level window captioned exactly title, else one whose
// caption begins with it (A-Z in any case).
struct TitleSearch {
  std::string_view title;
  bool prefix = false;
  HWND found = nullptr;
};

BOOL CALLBACK MatchTitle(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<TitleSearch*>(data);
  char caption[256] = {};
  const int length = GetWindowTextA(window, caption, sizeof caption);
  const std::string_view text(caption, static_cast<std::size_t>(std::max(length, 0)));
  const bool match = search->prefix
                         ? EqualsNoCase(text.substr(0, search->title.size()), search->title)
                         : text == search->title;
  if (match && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

void ActivateApplication(std::string_view title) {
  TitleSearch search{title};
  EnumWindows(&MatchTitle, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) {
    search.prefix = true;
    EnumWindows(&MatchTitle, reinterpret_cast<LPARAM>(&search));
  }
  if (search.found != nullptr)
    (void)SetForegroundWindow(search.found);
}

// The program a command line starts, as the module name the type keeps for information.
std::string ModuleOf(std::string_view command_line) {
  Result<process::ResolvedCommand> resolved = process::ResolveCommandLine(command_line);
  if (!resolved)
    return {};
  std::string module = resolved->module_path;
  if (module.size() >= kNameBuffer)
    module.resize(kNameBuffer - 1);
  return module;
}

void RecoverFolder(const config::SettingsRecord& settings, const std::string& work,
                   const std::string& input, int depth, WorkRecovery& recovery) {
  Result<std::vector<files::DirEntry>> listed = files::ListFiles(work);
  if (!listed)
    return;
  for (const files::DirEntry& entry : *listed) {
    if (EqualsNoCase(entry.name, kMakerLog))
      continue;
    const std::size_t dot = entry.name.rfind('.');
    // Veltrex documents in Work are the Maker's outputs (or a ready document's copy, filed
    // with its job): they are not originals to give back.
    if (dot != std::string::npos && EqualsNoCase(entry.name.substr(dot + 1), kMakerOutputExt))
      continue;
    // The no-replace rename moves the file or leaves both where they are: when Input already
    // holds a file of the name (a newer original arrived), the leftover stays in Work, where
    // no pass takes it up; it is counted so that the caller can say so, and nothing is lost.
    if (files::Rename(JoinDrivePath(work, entry.name), JoinDrivePath(input, entry.name)).ok())
      ++recovery.moved_back;
    else
      ++recovery.left_in_work;
  }
  // Work follows the input's subdirectory walk only for the types that walk.
  const int16_t work_type = settings.LocTypes[config::SLOT_WORK];
  if (depth >= kDeepestRecovery ||
      (work_type != config::kLocTypeDefault && work_type != config::kLocTypeDeep))
    return;
  Result<std::vector<files::DirEntry>> folders = files::ListDirectories(work);
  if (!folders)
    return;
  for (const files::DirEntry& folder : *folders) {
    if (folder.name == "." || folder.name == "..")
      continue;
    const std::string input_folder = JoinDrivePath(input, folder.name);
    Result<uint32_t> attributes = files::GetAttributes(input_folder);
    if (attributes && (*attributes & files::kAttrDirectory) != 0)
      RecoverFolder(settings, JoinDrivePath(work, folder.name), input_folder, depth + 1, recovery);
  }
}

}  // namespace

Status TextBoxDdeLink::SetLinkMode(int mode) {
  return box_.SetLinkMode(mode);
}
Status TextBoxDdeLink::SetLinkTopic(std::string_view topic) {
  return box_.SetLinkTopic(topic);
}
Status TextBoxDdeLink::LinkExecute(std::string_view command) {
  return box_.LinkExecute(command);
}
Status TextBoxDdeLink::SetText(std::string_view text) {
  return box_.SetText(text);
}

std::string DocumentFileName(const JobRecord& job) {
  return job.Ext.empty() ? job.Name : job.Name + "." + job.Ext;
}

std::string CurrentDocumentPath(const config::SettingsRecord& settings, const JobRecord& job) {
  return config::SlotPath(settings, DocumentFileName(job), config::SourceSlot(settings));
}

// The process layer splits a command line by the old platform's rules, so a path written into
// it unquoted would split at its blanks (and a path holding a quote could end the quotes and
// add arguments): the path is quoted where the command did not quote it, and refused where no
// quoting can carry it.
std::optional<std::string> FillPathIntoCommand(std::string_view command, std::string_view path) {
  std::string filled;
  bool in_quotes = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == '%' && i + 1 < command.size() && command[i + 1] == '1') {
      if (!CanBeQuoted(path))
        return std::nullopt;
      if (in_quotes)
        filled += path;
      else
        filled += '"' + std::string(path) + '"';
      ++i;
      continue;
    }
    if (c == '"')
      in_quotes = !in_quotes;
    filled += c;
  }
  return filled;
}

// The applications' DDE command strings quote their arguments themselves ("[FilePrint("%1")]"):
// a quote in the path would end that string and let the rest of the path be read as commands.
std::optional<std::string> FillPathIntoDdeCommand(std::string_view command, std::string_view path) {
  if (FindNoCase(command, "%1") != std::string_view::npos && path.find('"') != std::string::npos)
    return std::nullopt;
  return config::FillPlaceholder(command, path);
}

// The Maker writes the output under its name before the original has been filed: an output
// that names the original (a capital ".VX" original printed where the Maker writes) would
// replace it.
bool OutputNamesOriginal(const config::SettingsRecord& settings, const JobRecord& job) {
  const std::string output =
      config::SlotPath(settings, job.Name + ".vx", config::MakerOutputSlot(settings));
  return !output.empty() && EqualsNoCase(output, CurrentDocumentPath(settings, job));
}

// An interrupted run can leave originals in Work, where no pass looks: they go back to Input,
// moved with the no-replace rename, so that each original is in exactly one place.
WorkRecovery RecoverWorkLeftovers(const config::SettingsRecord& settings) {
  WorkRecovery recovery;
  std::string work = settings.Locations[config::SLOT_WORK];
  std::string input = settings.Locations[config::SLOT_INPUT];
  if (work.empty() || !IsDrivePath(work) || !IsDrivePath(input))
    return recovery;
  while (work.size() > 3 && work.back() == '\\')
    work.pop_back();
  while (input.size() > 3 && input.back() == '\\')
    input.pop_back();
  if (EqualsNoCase(work, input))
    return recovery;
  RecoverFolder(settings, work, input, 0, recovery);
  return recovery;
}

LaunchSteps::LaunchSteps(const config::SettingsRecord& settings, DdeTextLink& dde_text,
                         JobLogWriter write_log)
    : settings_(settings), dde_text_(dde_text), write_log_(std::move(write_log)) {}

bool LaunchSteps::LookUpDocType(const JobRecord& first, config::DocTypeRecord& doc_type,
                                std::vector<config::DialogEntry>& dialogs) {
  return config::LookUpDocType(first.Ext, first.AppClass, doc_type, dialogs);
}

bool LaunchSteps::SetupPostScriptPass(config::DocTypeRecord& doc_type, const JobRecord& first) {
  if (!IsTrue(settings_.PSFilesSupported)) {
    if (write_log_)
      write_log_("none", first, kPostScriptNotConfigured, "failed");
    doc_type.Skip = config::kTrue;
    return false;
  }
  std::string viewer =
      config::GetProfileText(config::kMakerSettingsFile, config::kSettingsSection, "ViewerDir", "");
  if (!viewer.empty() && viewer.back() == '\\')
    viewer.pop_back();
  doc_type.AppName = std::string(kPostScriptAppName);
  doc_type.Skip = 0;
  doc_type.WaitForDialog = 0;
  doc_type.PostScript = 0;
  // The converter's path is quoted, so that a Maker directory with blanks cannot start another
  // program; a directory holding a quote cannot be quoted and leaves no command (each document
  // then fails as not started).
  doc_type.PrintCommand.clear();
  if (viewer.find('"') == std::string::npos)
    doc_type.PrintCommand = "\"" + viewer + "\\" + std::string(kPostScriptConverter) + "\" %1";
  doc_type.DDEPrint.clear();
  doc_type.DDEExec.clear();
  return false;
}

// A file that cannot be moved now (Input still being written, locked, gone) is left where it
// is and not printed. The move never replaces a file already in Work: an original there (of a
// job in flight, or left by an interrupted run) must not be lost, so the newcomer waits in
// Input for a later pass. The no-replace rename makes that hold even against another mover.
bool LaunchSteps::MoveToWork(const config::SettingsRecord& settings, const JobRecord& job) {
  if (config::SourceSlot(settings) != config::SLOT_WORK)
    return true;
  const std::string name = DocumentFileName(job);
  const std::string from = config::SlotPath(settings, name, config::SLOT_INPUT);
  const std::string to = config::SlotPath(settings, name, config::SLOT_WORK);
  if (EqualsNoCase(from, to))
    return true;
  const Status moved = files::Rename(from, to);
  if (moved.ok())
    return true;
  switch (moved.code()) {
    case kErrFileNotFound:
    case kErrFileExists:
    case kErrPermissionDenied:
    case kErrPathFileAccess:
      break;  // expected while files come and go: tried again at a later pass
    default:
      ShowError(moved.error());
      break;
  }
  return false;
}

// Into an http Output directory the Maker uploads to the name as it stands, so the file name is
// percent-encoded there (a blank or "%" would be refused, and everything after a "#" lost); a
// specific http destination is used as configured.
void LaunchSteps::SetMakerOutputFile(const config::SettingsRecord& settings, const JobRecord& job) {
  const int slot = config::MakerOutputSlot(settings);
  const std::string& location = settings.Locations[static_cast<std::size_t>(slot)];
  const std::string file = job.Name + ".vx";
  const bool http_directory =
      config::LocationScheme(location) == "http" && !location.empty() && location.back() == '/';
  config::WriteProfileText(
      config::kMakerSettingsFile, config::kSettingsSection, "OutputFile",
      http_directory ? location + PercentEncodeName(file) : config::SlotPath(settings, file, slot));
}

int32_t LaunchSteps::PrintByCommand(const config::SettingsRecord& settings, JobRecord& job,
                                    config::DocTypeRecord& doc_type) {
  if (doc_type.PrintCommand.empty())
    return 0;
  const std::optional<std::string> command =
      FillPathIntoCommand(doc_type.PrintCommand, CurrentDocumentPath(settings, job));
  if (!command) {
    // Started with this path, the program would get other arguments than the document.
    job.Status = kJobFailed;
    return 0;
  }
  const Result<int32_t> started = maker::RunApplication(*command);
  if (!started) {
    if (started.code() != kErrPathNotFound)
      ShowError(started.error());
    job.Status = kJobFailed;
    return 0;
  }
  last_start_handle_ = *started;
  job.Status = last_start_handle_ != 0 ? kJobPrinting : kJobFailed;
  doc_type.LaunchedModule = last_start_handle_ != 0 ? ModuleOf(*command) : std::string();
  return last_start_handle_;
}

bool LaunchSteps::StartApplication(std::string_view command_line) {
  const Result<int32_t> started = maker::RunApplication(command_line);
  if (!started)
    return false;
  last_start_handle_ = *started;
  return last_start_handle_ != 0;
}

bool LaunchSteps::OpenAppLink(config::DocTypeRecord& doc_type) {
  const std::string topic = doc_type.DDEApplication + "|" + doc_type.DDETopic;
  // An application that is started but never answers would be started again at every failed
  // initiate: a few starts per document, then the document fails.
  int starts = 0;
  int step = 0;
  while (step < 3) {
    Status done;
    if (step == 0)
      done = dde_text_.SetLinkMode(kLinkModeNone);
    else if (step == 1)
      done = dde_text_.SetLinkTopic(topic);
    else
      done = dde_text_.SetLinkMode(kLinkModeManual);
    if (done.ok()) {
      ++step;
      continue;
    }
    if (done.code() != kErrDdeNoPartner) {
      ShowError(done.error());
      return false;
    }
    if (starts >= kMostApplicationStarts || !StartApplication(doc_type.PrintCommand))
      return false;
    ++starts;
    doc_type.Launched = config::kTrue;
  }
  return true;
}

bool LaunchSteps::SendDDECommand(std::string_view command) {
  const Status sent = dde_text_.LinkExecute(command);
  if (sent.ok() || sent.code() == kErrDdeTimeout)
    return true;
  ShowError(sent.error());
  return false;
}

void LaunchSteps::CloseAppLink() {
  (void)dde_text_.SetLinkMode(kLinkModeNone);
  (void)dde_text_.SetText("");
}

bool LaunchSteps::PrintByDDE(const config::SettingsRecord& settings, JobRecord& job,
                             config::DocTypeRecord& doc_type, bool last_of_group) {
  const std::string document = CurrentDocumentPath(settings, job);
  CloseAppLink();
  if (!OpenAppLink(doc_type)) {
    job.Status = kJobFailed;
    return false;
  }
  const std::string& chosen =
      IsTrue(doc_type.Launched) && last_of_group ? doc_type.DDEExec : doc_type.DDEPrint;
  const std::optional<std::string> command = FillPathIntoDdeCommand(chosen, document);
  const bool sent = command && !command->empty() && SendDDECommand(*command);
  job.Status = sent ? kJobPrinting : kJobFailed;
  CloseAppLink();
  return sent;
}

bool LaunchSteps::DismissDialogs(std::vector<config::DialogEntry>& dialogs,
                                 std::string_view extension, bool wait) {
  bool dismissed = false;
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(keys_sent_,
                [&](const auto& sent) { return now - sent.second >= kDialogKeysSettle; });
  for (const config::DialogEntry& entry : dialogs) {
    if (IsTrue(entry.Wait) != wait)
      continue;
    const Result<int32_t> found = maker::SearchWindow(entry.Title, last_start_handle_);
    if (!found || *found == 0)
      continue;
    if (keys_sent_.count(*found) != 0)
      continue;  // still acting on the keys it was sent
    const HWND window = ToWindow(*found);
    char class_name[kNameBuffer] = {};
    (void)GetClassNameA(window, class_name, sizeof class_name);
    const bool popup = (static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)) &
                        static_cast<uint32_t>(WS_POPUP)) != 0 ||
                       EqualsNoCase(class_name, kDialogClass);
    if (!popup || !IsWindowVisible(window))
      continue;
    const Result<int32_t> answer = engine::OKToDismiss(*found, extension);
    // Without the library nothing keeps a dialog: its own answer for types it does not know.
    if (answer && LowWord(*answer) == 0)
      continue;
    if (!entry.Title.empty())
      ActivateApplication(entry.Title);
    (void)SetFocus(window);
    // Keys that cannot be sent (a malformed text) leave the dialog; no box is shown, since
    // the scan runs at every input.
    if (win32::SendKeys(entry.Keys, false).ok()) {
      dismissed = true;
      keys_sent_[*found] = now;
    }
  }
  return dismissed;
}

// A document that is gone is held by nobody (a pass must not wait for it until Stop).
bool LaunchSteps::FileStillOpen(const config::SettingsRecord& settings, const JobRecord& job) {
  const std::string path = CurrentDocumentPath(settings, job);
  const Result<uint32_t> attributes = files::GetAttributes(path);
  if (!attributes &&
      (attributes.code() == kErrFileNotFound || attributes.code() == kErrPathNotFound))
    return false;
  Result<files::OpenFile> opened =
      files::Open(path, files::Access::kRead, files::kShareNone, files::Disposition::kOpenExisting);
  if (!opened)
    return opened.code() != kErrFileNotFound;
  opened->Close();
  const Result<int32_t> undead = engine::IsFileUndead(job.Ext);
  return undead && LowWord(*undead) != 0;
}

// The support library's answers when it cannot be reached are those for a type it does not
// concern: no hooks, nothing to close. No box: these run for every document and every tick.
int16_t LaunchSteps::InstallHooks(std::string_view extension) {
  const Result<int32_t> answer = engine::InstallHooks(extension);
  return answer ? LowWord(*answer) : int16_t{0};
}

int16_t LaunchSteps::RemoveHooks(std::string_view) {
  const Result<int32_t> answer = engine::RemoveHooks();
  return answer ? LowWord(*answer) : int16_t{0};
}

int64_t LaunchSteps::KillUndeadFile(std::string_view extension, std::string& keys) {
  const Result<int32_t> window = engine::KillUndeadFile(extension, keys);
  return window ? int64_t{*window} : 0;
}

int64_t LaunchSteps::KillUndeadApp(std::string_view extension, std::string& keys) {
  const Result<int32_t> window = engine::KillUndeadApp(extension, keys);
  return window ? int64_t{*window} : 0;
}

void LaunchSteps::SendCloseKeys(int64_t window, std::string_view keys) {
  (void)SetFocus(ToWindow(window));
  if (!keys.empty())
    (void)win32::SendKeys(keys, false);
}

}  // namespace nb::engine
