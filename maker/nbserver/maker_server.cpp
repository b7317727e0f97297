// The Maker's server loop and its handling of one print job (see maker_server.h).
#include "maker/nbserver/maker_server.h"

#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "maker/nbserver/http_upload.h"
#include "maker/nbserver/job_counter.h"
#include "maker/nbserver/job_document.h"
#include "maker/nbserver/maker_commands.h"
#include "maker/nbserver/maker_dialogs.h"
#include "maker/nbserver/maker_settings.h"
#include "maker/vxformat/vx_document.h"
#include "platform/dde/dde.h"
#include "platform/files/files.h"
#include "platform/forms/application.h"
#include "platform/print/handover.h"
#include "platform/print/spool.h"
#include "platform/win32/pump.h"
#include "platform/win32/win32.h"
#include "platform/world/world.h"

namespace nb::maker {
namespace {

using nb::print::JobOutcome;
using nb::print::PrintJob;

constexpr const char* kUploadFolder = "c:\\windows\\temp\\nbmaker";

bool SameCommand(std::string_view command, std::string_view expected) {
  while (!command.empty() && std::isspace(static_cast<unsigned char>(command.front())))
    command.remove_prefix(1);
  while (!command.empty() && std::isspace(static_cast<unsigned char>(command.back())))
    command.remove_suffix(1);
  if (command.size() != expected.size())
    return false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(command[i])) !=
        std::tolower(static_cast<unsigned char>(expected[i])))
      return false;
  }
  return true;
}

// The document of a "[ConvertFailed(document)]" command (see maker_commands.h), or nothing.
std::optional<std::string> ConvertFailedDocument(std::string_view command) {
  while (!command.empty() && std::isspace(static_cast<unsigned char>(command.front())))
    command.remove_prefix(1);
  while (!command.empty() && std::isspace(static_cast<unsigned char>(command.back())))
    command.remove_suffix(1);
  const std::size_t prefix = kConvertFailedPrefix.size();
  const std::size_t suffix = kConvertFailedSuffix.size();
  if (command.size() < prefix + suffix ||
      !SameCommand(command.substr(0, prefix), kConvertFailedPrefix) ||
      command.substr(command.size() - suffix) != kConvertFailedSuffix)
    return std::nullopt;
  return std::string(command.substr(prefix, command.size() - prefix - suffix));
}

bool HostFileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Makes a drive path's folder and its parents (mode 0700 for new ones).
Status MakeDriveFolder(const std::string& drive_path) {
  Result<std::string> host = nb::world::DriveToHostLexical(drive_path);
  if (!host)
    return host.error();
  for (std::size_t slash = host->find('/', 1);; slash = host->find('/', slash + 1)) {
    const std::string part = host->substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return RtError{kErrPathNotFound, "cannot make " + drive_path};
    if (slash == std::string::npos)
      return Ok();
  }
}

std::string FolderOf(const std::string& drive_path) {
  const std::size_t slash = drive_path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : drive_path.substr(0, slash);
}

// One record appended to nbmaker.log in folder, in one write; a log that cannot be written
// loses the record and nothing else.
void AppendLogRecord(const std::string& folder, const std::string& output,
                     const std::string& warning, bool success) {
  if (folder.empty())
    return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string record = LogRecord(local, OutputFileName(output), warning, success);
  Result<nb::files::OpenFile> log =
      nb::files::Open(folder + "\\nbmaker.log", nb::files::Access::kWrite,
                      nb::files::kShareReadWrite, nb::files::Disposition::kOpenAlways);
  if (!log)
    return;
  Result<uint64_t> size = log->Size();
  if (!size || !log->Seek(*size))
    return;
  (void)log->Write(record.data(), record.size());
}

class MakerServer {
 public:
  Status Start();
  void Run();

 private:
  nb::dde::ExecuteAnswer OnExecute(const nb::dde::ExecuteCall& call);
  void Notify(NoticeKind kind, const std::string& output, const std::string& document,
              std::size_t pages, uint32_t number);
  void TakeWaitingJobs();
  JobOutcome HandleJob(const PrintJob& job, const std::string& job_path);
  // Fails the job a document would have made: a number, the log record and the notices.
  void ReportFailedJob(const std::string& document, const std::string& reason);
  void ShowOptionsNow();

  nb::forms::Application app_{"Nimbrel Maker"};
  std::unique_ptr<nb::dde::Service> service_;
  std::optional<nb::print::ProcessorClaim> claim_;
  int spool_watch_ = -1;
  int signals_ = -1;
  bool dialog_open_ = false;
  bool options_wanted_ = false;
  std::vector<std::string> failed_conversions_;  // documents nbpscvrt could not read
};

Status MakerServer::Start() {
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  sigaddset(&terminate, SIGINT);
  if (sigprocmask(SIG_BLOCK, &terminate, nullptr) != 0 ||
      (signals_ = signalfd(-1, &terminate, SFD_CLOEXEC | SFD_NONBLOCK)) < 0)
    return RtError{kErrOutOfMemory, "cannot watch for the end of the session"};
  Status started = app_.Start();
  if (!started)
    return started;
  Result<nb::print::ProcessorClaim> claim = nb::print::ProcessorClaim::Claim(kMakerDriver);
  if (!claim)
    return claim.error();
  claim_.emplace(std::move(*claim));
  // The watch comes before the first look at the spool, so no job slips between the two.
  spool_watch_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (spool_watch_ < 0 ||
      inotify_add_watch(spool_watch_, claim_->spool().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
    return RtError{kErrOutOfMemory, "cannot watch the spool"};
  nb::dde::Service::Handlers handlers;
  handlers.on_execute = [this](const nb::dde::ExecuteCall& call) { return OnExecute(call); };
  Result<std::unique_ptr<nb::dde::Service>> service =
      nb::dde::Service::Register(kServiceName, {std::string(kStatusTopic)}, std::move(handlers));
  if (!service)
    return service.error().code == 183 ? RtError{kErrPermissionDenied, "NBMaker is running"}
                                       : service.error();
  service_ = std::move(*service);
  return StartUploads();
}

nb::dde::ExecuteAnswer MakerServer::OnExecute(const nb::dde::ExecuteCall& call) {
  if (SameCommand(call.command, kSettingsCommand)) {
    // Every job reads the settings afresh; reading them now checks the file can be read.
    (void)ReadMakerSettings();
    return nb::dde::ExecuteAnswer::kAcknowledge;
  }
  if (SameCommand(call.command, kOptionsCommand) && !dialog_open_ && !options_wanted_) {
    options_wanted_ = true;
    return nb::dde::ExecuteAnswer::kAcknowledge;
  }
  if (std::optional<std::string> document = ConvertFailedDocument(call.command)) {
    // Reported from the loop, as a job is: notices are not posted from within an execute.
    failed_conversions_.push_back(std::move(*document));
    return nb::dde::ExecuteAnswer::kAcknowledge;
  }
  return nb::dde::ExecuteAnswer::kRefuse;
}

void MakerServer::Notify(NoticeKind kind, const std::string& output, const std::string& document,
                         std::size_t pages, uint32_t number) {
  (void)service_->Post(kStatusTopic, kJobNotifyItem,
                       NoticeLine(kind, output, document, pages, number));
}

void MakerServer::ShowOptionsNow() {
  options_wanted_ = false;
  dialog_open_ = true;
  (void)ShowOptions(app_);
  dialog_open_ = false;
}

void MakerServer::TakeWaitingJobs() {
  // A damaged job is reported as it is met: a program waits for the notices of every job.
  claim_->TakeWaitingJobs(
      [&](const PrintJob& job, const std::string& job_path) { return HandleJob(job, job_path); },
      [&](uint32_t, const std::string&) { ReportFailedJob("", "The print job is damaged"); });
}

void MakerServer::ReportFailedJob(const std::string& document, const std::string& reason) {
  const MakerSettings settings = ReadMakerSettings();
  Result<uint32_t> number = TakeJobNumber();
  const uint32_t job_number = number ? *number : 0;
  const std::string output = OutputName(settings.output_file, settings.output_dir,
                                        document.empty() ? "untitled" : document);
  Notify(NoticeKind::kStart, output, document, 0, job_number);
  if (!IsHttpUrl(output))
    AppendLogRecord(FolderOf(output), output, reason, false);
  Notify(NoticeKind::kFail, output, document, 0, job_number);
}

JobOutcome MakerServer::HandleJob(const PrintJob& job, const std::string& job_path) {
  const MakerSettings settings = ReadMakerSettings();
  const std::size_t pages = job.pages.size();
  Result<uint32_t> taken = TakeJobNumber();
  const uint32_t number = taken ? *taken : 0;
  std::string output = OutputName(settings.output_file, settings.output_dir, job.document);
  if (!settings.auto_make) {
    dialog_open_ = true;
    Result<std::optional<std::string>> chosen = AskOutputName(app_, output);
    dialog_open_ = false;
    if (chosen && !chosen->has_value()) {
      Notify(NoticeKind::kStart, output, job.document, pages, number);
      Notify(NoticeKind::kAbort, output, job.document, pages, number);
      return {JobOutcome::kDone, ""};
    }
    if (chosen)
      output = **chosen;
  }
  Notify(NoticeKind::kStart, output, job.document, pages, number);
  const bool upload = IsHttpUrl(output);
  const std::string local =
      upload ? std::string(kUploadFolder) + "\\" + DerivedFileName(OutputFileName(output)) : output;
  const auto fail = [&](const std::string& reason, bool logged) {
    if (logged)
      AppendLogRecord(FolderOf(local), output, reason, false);
    Notify(NoticeKind::kFail, output, job.document, pages, number);
    return JobOutcome{JobOutcome::kFailed, reason};
  };
  if (!taken)
    return fail("No job number: " + taken.error().description, true);
  if (output.empty())
    return fail("No output folder is set", false);
  const std::optional<uint16_t> security = ParseSecurity(settings.security_text);
  if (!security)
    return fail("The Security value is not valid", true);
  if (!HostFileExists(job_path)) {
    AppendLogRecord(FolderOf(local), output, "The job was cancelled", false);
    Notify(NoticeKind::kAbort, output, job.document, pages, number);
    return {JobOutcome::kDone, ""};
  }
  if (upload) {
    Status made = MakeDriveFolder(kUploadFolder);
    if (!made)
      return fail(made.error().description, false);
  }
  Status written =
      nb::vx::WriteDocumentFile(local, JobAsDocument(job, *security, settings.document_password));
  if (!written)
    return fail(written.error().description, true);
  if (upload) {
    Result<std::string> host = nb::files::ResolveHostPath(local);
    Status sent = host ? UploadFile(*host, output, settings.authorization) : host.error();
    if (!sent)
      return fail(sent.error().description, true);
    (void)unlink(host->c_str());
  }
  AppendLogRecord(FolderOf(local), output, "", true);
  Notify(NoticeKind::kPass, output, job.document, pages, number);
  return {JobOutcome::kDone, ""};
}

void MakerServer::Run() {
  bool look = true;
  for (;;) {
    MSG msg{};
    bool quit = false;
    while (!quit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (quit)
      return;
    if (options_wanted_)
      ShowOptionsNow();
    for (const std::string& document : std::exchange(failed_conversions_, {}))
      ReportFailedJob(document, "The PostScript file cannot be read");
    if (look) {
      look = false;
      TakeWaitingJobs();
      continue;
    }
    std::vector<pollfd> watched{{spool_watch_, POLLIN, 0}, {signals_, POLLIN, 0}};
    const bool woken =
        nb::win32::WaitForInput(watched, std::chrono::steady_clock::now() + kSpoolRecheck);
    if (watched[1].revents != 0)
      return;
    if (watched[0].revents != 0) {
      char events[4096];
      while (read(spool_watch_, events, sizeof events) > 0) {
      }
      look = true;
    }
    if (!woken)
      look = true;
  }
}

}  // namespace

Status RunMakerServer() {
  MakerServer server;
  Status started = server.Start();
  if (!started)
    return started;
  server.Run();
  return Ok();
}

}  // namespace nb::maker
