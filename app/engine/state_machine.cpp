// The conversion state machine: one dispatch per state, each state's step beside the inputs it
// answers, the timer's arming in chunks, the status line and the run summary.
#include "app/engine/state_machine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <limits>
#include <map>

#include "app/config/locations.h"
#include "app/config/text_helpers.h"
#include "platform/base/ansi.h"
#include "platform/forms/message_box.h"

namespace nb::engine {
namespace {

constexpr std::array<std::string_view, 18> kStateNames = {
    "STATE_OFF",         "STATE_IDLE",
    "STATE_WAKEUP",      "STATE_VALIDATE_INPUT",
    "STATE_NEXT_PASS",   "STATE_NEXT_APP",
    "STATE_NEXT_FILE",   "STATE_SHELL_DISMISS",
    "STATE_SHELL_MAKER", "STATE_SHELL_APP",
    "STATE_DDE_DISMISS", "STATE_DDE_MAKER",
    "STATE_DDE_FILE",    "",
    "STATE_FILE_DONE",   "STATE_APP_DONE",
    "STATE_PASS_DONE",   "STATE_DONE",
};
constexpr std::array<std::string_view, 5> kInputNames = {
    "INPUT_INIT", "INPUT_START", "INPUT_STOP", "INPUT_TIMER", "INPUT_DDE",
};

constexpr std::string_view kNoExtensionWarning = "There is no extension on this file name";
constexpr std::string_view kNoApplicationWarning =
    "There is no application associated with this file";
constexpr std::string_view kSkippedWarning = "Files for this application will be skipped";
constexpr std::string_view kNotStartedWarning = "Could not start this application";
constexpr std::string_view kNoSecurityWarning =
    "The document security settings could not be passed to the Maker";
constexpr std::string_view kNotMovedWarning =
    "The file could not be moved to the work directory; it stays in the input directory";
// Sweeps in a row whose move of a file to Work failed before that is logged (once).
constexpr int32_t kMoveFailuresBeforeLog = 3;
constexpr std::string_view kNoApplication = "none";
// A document past its deadline: how long its application has to close after the close keys
// before what is left of it is ended.
constexpr auto kTimeoutCloseGrace = std::chrono::seconds(3);
constexpr std::string_view kReadyDocumentExt = "vx";  // compared exactly: "VX" is not one

// The close steps hand the support library a buffer of this many blanks for the keystrokes.
constexpr std::size_t kKeysBufferSize = 128;
constexpr int kLocationRows = 5;

bool IsTrue(int16_t flag) {
  return flag != 0;
}

// The file name a job is logged under: Name, "." and Ext.
std::string JobFileName(const JobRecord& job) {
  return job.Ext.empty() ? job.Name : job.Name + "." + job.Ext;
}

// The leading decimal number of a text (a tag), 0 when there is none or it does not fit.
int32_t LeadingNumber(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos)
    return 0;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  (void)end;
  return error == std::errc() ? value : 0;
}

// Whether a job has been handed to its application and its Maker notices are awaited: from the
// hand-over (inside the document step) to the close of its document.
bool JobInFlight(int16_t state, bool step_running) {
  switch (state) {
    case kStateShellDismiss:
    case kStateShellMaker:
    case kStateDdeDismiss:
    case kStateDdeMaker:
      return true;
    case kStateNextFile:
      return step_running;  // the hand-over itself may keep the message loop running
    default:
      return false;
  }
}

// One step of the machine over the engine's parts; made for each input.
struct RunStep {
  Engine& engine;
  config::SettingsRecord& settings;
  RunWindow& window;
  DocumentSteps& steps;
  RunChecks& checks;
  MakerOptionControl& maker_options;
  EngineContext& c;

  void Handle(int16_t input);

  void Off(int16_t input);
  void Idle(int16_t input);
  void Wakeup(int16_t input);
  void Validate();
  void BeginSweep();
  void NextPass();
  void NextApp();
  void NextFile();
  void CloseDocument();
  void CloseApplication();
  void FileRelease();
  void FileDone();
  void PassDone();
  void EndOfRun();
  void EndRunWithoutTimer();

  void HandOver();
  bool DeadlinePassed();
  void BeginTimeOut();
  void FinishTimeOut(bool now);
  void FailJob(JobRecord& job, std::string_view application, std::string_view warning,
               std::string_view log_status = "failed");
  void ApplyPendingNotices();
  void StopInFlight();
  void RemoveGroupHooks(int index);
  void SendCloseKeys(int64_t window_handle, const std::string& keys);
  std::string_view ExtensionAt(int index) const;
  // The job at index, nullptr when there is none.
  JobRecord* JobAt(int index) const {
    if (index < 0 || index >= static_cast<int>(c.Jobs.size()))
      return nullptr;
    return &c.Jobs[static_cast<std::size_t>(index)];
  }
};

void RunStep::Handle(int16_t input) {
  // Dialogs an application may raise at any time are dismissed whatever happens.
  if (IsTrue(c.WatchDialogs))
    (void)steps.DismissDialogs(c.Dialogs, c.GroupExt, false);
  const bool tick = input == kInputTimer;
  const bool stop = input == kInputStop;
  // A document past its deadline is ended before anything else happens to it.
  if (c.TimingOut) {
    if (tick) {
      FinishTimeOut(false);
    } else if (stop) {
      FinishTimeOut(true);
      FileDone();
      c.State = kStateDone;
    }
    return;
  }
  if (tick && DeadlinePassed()) {
    BeginTimeOut();
    return;
  }
  switch (c.State) {
    case kStateOff:
      Off(input);
      break;
    case kStateIdle:
      Idle(input);
      break;
    case kStateWakeup:
      Wakeup(input);
      break;
    case kStateValidateInput:
      if (tick)
        Validate();
      else if (stop)
        c.State = kStateDone;
      break;
    case kStateNextPass:
      if (tick)
        NextPass();
      else if (stop)
        c.State = kStateDone;
      break;
    case kStateNextApp:
      if (tick)
        NextApp();
      else if (stop)
        c.State = kStateDone;
      break;
    case kStateNextFile:
      if (tick)
        NextFile();
      else if (stop)
        c.State = kStateDone;
      break;
    case kStateShellDismiss:
    case kStateDdeDismiss:
      if (tick) {
        if (steps.DismissDialogs(c.Dialogs, c.GroupExt, true))
          c.State = c.State == kStateShellDismiss ? kStateShellMaker : kStateDdeMaker;
      } else if (stop) {
        StopInFlight();
      }
      break;
    case kStateShellMaker:
    case kStateDdeMaker:
      if (tick) {
        // Notices queued while a step or a box was busy count before the job is judged.
        ApplyPendingNotices();
        CloseDocument();
      } else if (input == kInputDde) {
        ApplyPendingNotices();
      } else if (stop) {
        StopInFlight();
      }
      break;
    case kStateShellApp:
      if (tick)
        CloseApplication();
      else if (stop)
        StopInFlight();
      break;
    case kStateDdeFile:
      if (tick)
        FileRelease();
      else if (stop)
        StopInFlight();
      break;
    case kStateFileDone:
      if (tick)
        FileDone();
      else if (stop)
        StopInFlight();
      break;
    case kStateAppDone:
      // Every input ends the group's hooks; Current has already moved past its last job.
      RemoveGroupHooks(c.Current - 1);
      c.WatchDialogs = config::kFalse;
      if (tick)
        c.State = kStateNextApp;
      else if (stop)
        c.State = kStateDone;
      break;
    case kStatePassDone:
      if (tick)
        PassDone();
      else if (stop)
        c.State = kStateDone;
      break;
    case kStateDone:
      if (tick || stop)
        EndOfRun();
      break;
    default:  // kStateUnused and any other code: nothing happens
      break;
  }
}

void RunStep::Off(int16_t input) {
  switch (input) {
    case kInputTimer:
      // A tick left over after a run: the timer stops.
      (void)engine.ArmTimer(false, 0);
      engine.ShowRunSummary(settings.PassedCount, settings.FailedCount);
      break;
    case kInputStart:
      // The window keeps the running look StartRun gave it when the timer cannot start.
      if (engine.ArmTimer(true, kTickMilliseconds)) {
        window.EnableRunControls(true);
        // Nothing of an earlier run's last job may count for this one.
        c.JobEnded = config::kFalse;
        c.MakerJob = {};
        c.PendingNotices.clear();
        c.TimingOut = false;
        c.State = kStateValidateInput;
      }
      break;
    case kInputInit:
      engine.SetStatusText(kStatusIdle);
      break;
    default:
      break;
  }
}

void RunStep::Idle(int16_t input) {
  if (input == kInputStop) {
    c.State = kStateDone;
    return;
  }
  if (input != kInputTimer)
    return;
  const int64_t wait = int64_t{settings.Period} * 1000;
  const bool armed = engine.ArmTimer(
      true, static_cast<int32_t>(std::min<int64_t>(wait, std::numeric_limits<int32_t>::max())));
  engine.SetStatusText(kStatusWaiting);
  c.State = kStateWakeup;
  if (!armed)
    EndRunWithoutTimer();
}

void RunStep::Wakeup(int16_t input) {
  if (input != kInputTimer && input != kInputStop)
    return;
  // A stop during the period wait takes effect at the next 50 ms tick, not the period's.
  const bool armed = engine.ArmTimer(true, kTickMilliseconds);
  if (input == kInputTimer) {
    BeginSweep();
    steps.ResetPassWalk(settings);
    c.State = kStateNextPass;
  } else {
    c.State = kStateDone;
  }
  if (!armed)
    EndRunWithoutTimer();
}

void RunStep::Validate() {
  engine.SetStatusText(kStatusValidating);
  config::CollectRunSettings(settings, window);
  // The Maker link is opened only for a run that passed validation.
  if (!checks.ValidateRun(settings) || !checks.ConnectMaker()) {
    c.State = kStateDone;
    return;
  }
  // A run whose Maker options were not all set (or not safely copied first) would print with
  // the wrong printer or settings; the save has shown its own message.
  if (maker_options.SaveMakerOptions(settings) != SaveOutcome::kSaved) {
    c.State = kStateDone;
    return;
  }
  steps.PrepareRun(settings);
  BeginSweep();
  steps.ResetPassWalk(settings);
  c.State = kStateNextPass;
}

// A file whose move to Work was not tried in the last sweep (moved in the end, or gone) starts
// afresh; the others count on, also from one manual run to the next.
void RunStep::BeginSweep() {
  std::erase_if(c.MoveFailures, [](const auto& entry) { return !entry.second.TriedThisSweep; });
  for (auto& entry : c.MoveFailures)
    entry.second.TriedThisSweep = false;
}

void RunStep::NextPass() {
  c.PassStarted = std::chrono::system_clock::now();
  engine.SetStatusText(kStatusPreparing);
  if (steps.BuildJobList(settings, c.Jobs)) {
    c.Current = 0;
    c.State = kStateNextApp;
  } else {
    c.State = kStatePassDone;
  }
}

void RunStep::NextApp() {
  if (c.Current < 0 || c.Current >= static_cast<int>(c.Jobs.size())) {
    c.State = kStatePassDone;
    return;
  }
  const JobRecord& first = *JobAt(c.Current);
  c.GroupFirst = c.Current;
  int32_t last = c.Current;
  while (last + 1 < static_cast<int>(c.Jobs.size()) && JobAt(last + 1)->AppClass == first.AppClass)
    ++last;
  c.GroupLast = last;
  // A group without an application class keeps the previous group's type: its documents are
  // all logged without being printed.
  if (!first.AppClass.empty()) {
    const bool watch = first.AppClass == kPostScriptClass
                           ? steps.SetupPostScriptPass(c.DocType, first)
                           : steps.LookUpDocType(first, c.DocType, c.Dialogs);
    c.WatchDialogs = watch ? config::kTrue : config::kFalse;
    // A group the Maker cannot print is marked Skip by the switch itself (and logged there).
    (void)maker_options.SetPostScriptMode(settings, c.DocType, JobFileName(first), engine);
    c.GroupExt = first.Ext;
  }
  c.State = kStateNextFile;
}

void RunStep::NextFile() {
  if (c.Current > c.GroupLast || c.Current >= static_cast<int>(c.Jobs.size())) {
    c.State = kStateAppDone;
    return;
  }
  JobRecord& job = *JobAt(c.Current);
  engine.SetStatusText(std::string(kStatusProcessing) + job.Name + "." + job.Ext);

  const bool security_passed = WriteJobSecurity(settings);
  const bool moved = steps.MoveToWork(settings, job);
  steps.SetMakerOutputFile(settings, job);
  // A file that could not be moved to the Work location is left alone: not printed, counted
  // or filed. It stays Pending in Input for a later pass; the group goes on. Only a move that
  // fails sweep after sweep is logged, once.
  const std::string input_path =
      AsciiLower(config::SlotPath(settings, JobFileName(job), config::SLOT_INPUT));
  if (!moved) {
    EngineContext::MoveFailure& failure = c.MoveFailures[input_path];
    if (!failure.TriedThisSweep) {
      failure.TriedThisSweep = true;
      if (++failure.Sweeps == kMoveFailuresBeforeLog)
        steps.WriteLogRecord(
            job.AppClass.empty() ? kNoApplication : std::string_view(c.DocType.AppName), job,
            kNotMovedWarning, "skipped");
    }
    ++c.Current;
    return;
  }
  c.MoveFailures.erase(input_path);
  // Without its password or credentials in the Maker's settings the document must not be made.
  if (!security_passed) {
    FailJob(job, job.AppClass.empty() ? kNoApplication : std::string_view(c.DocType.AppName),
            kNoSecurityWarning);
    return;
  }

  if (job.Ext.empty()) {
    FailJob(job, kNoApplication, kNoExtensionWarning);
  } else if (job.Ext == kReadyDocumentExt) {
    steps.DeliverReadyDocument(settings, job);
    c.State = kStateFileDone;
  } else if (job.AppClass.empty()) {
    FailJob(job, kNoApplication, kNoApplicationWarning);
  } else if (IsTrue(c.DocType.Skip)) {
    FailJob(job, c.DocType.AppName, kSkippedWarning, "skipped");
  } else if (const std::string refusal = steps.PrintRefusal(settings, job); !refusal.empty()) {
    FailJob(job, c.DocType.AppName, refusal);
  } else if (c.DocType.DDEPrint.empty()) {
    c.DocType.HooksInstalled = steps.InstallHooks(job.Ext);
    HandOver();
    c.AppInstance = steps.PrintByCommand(settings, job, c.DocType);
    if (c.AppInstance != 0)
      c.State = IsTrue(c.DocType.WaitForDialog) ? kStateShellDismiss : kStateShellMaker;
    else
      FailJob(job, c.DocType.AppName, kNotStartedWarning);
  } else {
    c.DocType.HooksInstalled = steps.InstallHooks(job.Ext);
    HandOver();
    if (steps.PrintByDDE(settings, job, c.DocType, c.Current == c.GroupLast))
      c.State = IsTrue(c.DocType.WaitForDialog) ? kStateDdeDismiss : kStateDdeMaker;
    else
      FailJob(job, c.DocType.AppName, kNotStartedWarning);
  }
}

// Right before a document is printed: nothing of the job before may finish this one.
void RunStep::HandOver() {
  c.JobEnded = config::kFalse;
  c.MakerJob = {};
  c.PendingNotices.clear();
  c.HandedOverAt = std::chrono::steady_clock::now();
  c.TimingOut = false;
}

// Whether the current job has been printing for longer than DocumentTimeout. Notices that
// arrived in time count first: a job the Maker has finished has not timed out.
bool RunStep::DeadlinePassed() {
  if (settings.DocumentTimeout <= 0 || !JobInFlight(c.State, false) || IsTrue(c.JobEnded))
    return false;
  if (std::chrono::steady_clock::now() - c.HandedOverAt <
      std::chrono::seconds(settings.DocumentTimeout))
    return false;
  ApplyPendingNotices();
  return !IsTrue(c.JobEnded) && JobAt(c.Current) != nullptr;
}

// The job fails with its warning; its application is asked to close as a stuck one is (the
// support library's keys), and ended after the grace (FinishTimeOut). Only an application this
// program started is ended: with DDE printing one that was already running is left as it is.
void RunStep::BeginTimeOut() {
  JobRecord& job = *JobAt(c.Current);
  const std::string warning =
      "Timed out after " + std::to_string(settings.DocumentTimeout) + " seconds";
  steps.WriteLogRecord(c.DocType.AppName, job, warning, "failed");
  job.Status = kJobFailed;
  c.TimedOutApp = c.DocType.DDEPrint.empty()   ? c.AppInstance
                  : IsTrue(c.DocType.Launched) ? steps.StartedApplication()
                                               : 0;
  std::string keys(kKeysBufferSize, ' ');
  const int64_t app_window = steps.KillUndeadApp(c.GroupExt, keys);
  const bool keys_sent = app_window != 0 && (keys.empty() || keys.front() != '\0');
  if (keys_sent)
    SendCloseKeys(app_window, keys);
  c.TimingOut = true;
  // Without close keys there is nothing to wait for.
  c.CloseAskedAt = keys_sent ? std::chrono::steady_clock::now()
                             : std::chrono::steady_clock::now() - kTimeoutCloseGrace;
}

// What is left of the timed-out application is ended once it has had its grace (or at once);
// the job is then filed as failed.
void RunStep::FinishTimeOut(bool now) {
  const bool gone = c.TimedOutApp == 0 || !steps.ApplicationRuns(c.TimedOutApp);
  if (!gone && !now && std::chrono::steady_clock::now() - c.CloseAskedAt < kTimeoutCloseGrace)
    return;
  if (!gone)
    (void)steps.EndApplication(c.TimedOutApp);
  c.TimingOut = false;
  c.TimedOutApp = 0;
  c.JobEnded = config::kFalse;
  c.MakerJob = {};
  c.PendingNotices.clear();
  c.State = kStateFileDone;
}

void RunStep::FailJob(JobRecord& job, std::string_view application, std::string_view warning,
                      std::string_view log_status) {
  steps.WriteLogRecord(application, job, warning, log_status);
  job.Status = kJobFailed;
  c.PendingNotices.clear();
  c.State = kStateFileDone;
}

void RunStep::ApplyPendingNotices() {
  while (!c.PendingNotices.empty()) {
    const std::string text = std::move(c.PendingNotices.front());
    c.PendingNotices.pop_front();
    // Once the job has ended, later notices are not its own: a passed job stays passed.
    if (IsTrue(c.JobEnded) || c.Current >= static_cast<int>(c.Jobs.size()))
      continue;
    JobRecord& job = *JobAt(c.Current);
    if (steps.ApplyJobNotify(job, c.MakerJob, text) &&
        (job.Status == kJobPassed || job.Status == kJobFailed || job.Status == kJobAborted))
      c.JobEnded = config::kTrue;
  }
}

void RunStep::CloseDocument() {
  if (!IsTrue(c.JobEnded))
    return;
  std::string keys(kKeysBufferSize, ' ');
  const int64_t document_window = steps.KillUndeadFile(ExtensionAt(c.Current), keys);
  const bool keys_ready = keys.empty() || keys.front() != '\0';
  if (document_window != 0 && !keys_ready)
    return;  // not yet: tried again at the next tick
  c.State = c.State == kStateShellMaker ? kStateShellApp : kStateDdeFile;
  c.PendingNotices.clear();
  if (document_window != 0)
    SendCloseKeys(document_window, keys);
}

void RunStep::CloseApplication() {
  if (!IsTrue(c.JobEnded)) {
    c.State = kStateFileDone;
    return;
  }
  std::string keys(kKeysBufferSize, ' ');
  const int64_t app_window = steps.KillUndeadApp(c.GroupExt, keys);
  if (app_window == 0) {
    c.JobEnded = config::kFalse;
  } else if (keys.empty() || keys.front() != '\0') {
    c.JobEnded = config::kFalse;
    SendCloseKeys(app_window, keys);
  }
}

void RunStep::FileRelease() {
  if (c.Current >= static_cast<int>(c.Jobs.size()) ||
      steps.FileStillOpen(settings, *JobAt(c.Current)))
    return;
  // With DDE printing the application stays open for its whole group.
  if (c.Current == c.GroupLast) {
    std::string keys(kKeysBufferSize, ' ');
    const int64_t app_window = steps.KillUndeadApp(c.GroupExt, keys);
    if (app_window != 0)
      SendCloseKeys(app_window, keys);
  }
  c.JobEnded = config::kFalse;
  c.State = kStateFileDone;
}

void RunStep::FileDone() {
  if (c.Current >= static_cast<int>(c.Jobs.size())) {
    c.State = kStateAppDone;
    return;
  }
  JobRecord& job = *JobAt(c.Current);
  // Only a passed job's output is delivered: what a failed job left behind in the Work
  // location must not replace a good document of the same name. A failed delivery makes the
  // job Failed before it is counted.
  if (!IsTrue(c.DocType.Skip) && job.Status == kJobPassed)
    steps.DeliverOutput(settings, job);
  if (job.Status == kJobPassed)
    ++settings.PassedCount;
  else
    ++settings.FailedCount;
  if (!IsTrue(settings.OneFileRun))
    steps.FileOriginal(settings, job);
  steps.JobFinished(settings, job);
  c.State = c.Current == c.GroupLast ? kStateAppDone : kStateNextFile;
  ++c.Current;
}

void RunStep::PassDone() {
  if (steps.NextSubdirectoryPass(settings))
    c.State = kStateNextPass;
  else if (IsTrue(settings.AutoMode) && !IsTrue(settings.OneFileRun))
    c.State = kStateIdle;
  else
    c.State = kStateDone;
  for (int row = 0; row < kLocationRows; ++row)
    window.ShowDirName(settings, row);
}

void RunStep::EndOfRun() {
  (void)engine.ArmTimer(false, 0);
  // However the run ended, no system-wide dialog filter and no dialog watch outlives it.
  RemoveGroupHooks(std::min<int>(c.Current, static_cast<int>(c.Jobs.size()) - 1));
  c.WatchDialogs = config::kFalse;
  c.PendingNotices.clear();
  c.TimingOut = false;
  checks.CloseMakerLink();
  steps.UnwindLocations(settings);
  (void)maker_options.RestoreMakerOptions();  // a failure keeps the marker and says so itself
  steps.CopyMakerLog(settings);
  steps.RunEnded(settings);
  window.EnableRunControls(false);
  engine.SetStatusText(kStatusIdle);
  c.State = kStateOff;
  engine.ShowRunSummary(settings.PassedCount, settings.FailedCount);
}

// The timer could not be enabled in the middle of a run (its box has been shown): no tick
// would come to finish the run, so it ends at once instead of stalling until Stop.
void RunStep::EndRunWithoutTimer() {
  c.State = kStateDone;
  EndOfRun();
}

// A stop while a document is in flight: its hooks go, and it is neither logged, counted nor
// filed; its application is left as it is.
void RunStep::StopInFlight() {
  RemoveGroupHooks(c.Current);
  c.State = kStateDone;
}

void RunStep::RemoveGroupHooks(int index) {
  if (!IsTrue(c.DocType.HooksInstalled))
    return;
  // RemoveHooks gives -1 when the hooks are gone; a failure leaves the flag set.
  c.DocType.HooksInstalled = static_cast<int16_t>(~steps.RemoveHooks(ExtensionAt(index)));
}

void RunStep::SendCloseKeys(int64_t window_handle, const std::string& keys) {
  steps.SendCloseKeys(window_handle, config::TextBeforeNul(keys));
}

// The extension of the job at index; the group's when there is no such job.
std::string_view RunStep::ExtensionAt(int index) const {
  if (index < 0 || index >= static_cast<int>(c.Jobs.size()))
    return c.GroupExt;
  return JobAt(index)->Ext;
}

}  // namespace

std::string StateName(int code) {
  if (code < 0 || code >= static_cast<int>(kStateNames.size()) ||
      kStateNames[static_cast<std::size_t>(code)].empty())
    return "*** UNKNOWN STATE ***";
  return std::string(kStateNames[static_cast<std::size_t>(code)]);
}

std::string InputName(int code) {
  if (code < 0 || code >= static_cast<int>(kInputNames.size()))
    return "*** UNKNOWN INPUT ***";
  return std::string(kInputNames[static_cast<std::size_t>(code)]);
}

std::string RunSummaryText(int passed, int failed) {
  if (failed <= 0) {
    if (passed == 1)
      return "Your file was processed successfully.";
    if (passed == 0)
      return "No files were processed.";
    return "All files were processed successfully.";
  }
  if (passed <= 0 && failed < 2)
    return "Your file could not be processed.";
  return "Some files could not be processed.";
}

Engine::Engine(config::SettingsRecord& settings, RunWindow& window, DocumentSteps& steps,
               RunChecks& validation, MakerOptionControl& maker_options,
               const CommandLine& command_line)
    : settings_(settings),
      window_(window),
      steps_(steps),
      validation_(validation),
      maker_options_(maker_options),
      command_line_(command_line) {}

// ---- Inputs ----

void Engine::HandleInput(int16_t input) {
  // Never re-entered: an input that falls due while a step runs (a box keeps the message loop
  // going) is dropped. Job notices are not lost by this: OnDdeStatusChange queues them first.
  if (handling_)
    return;
  handling_ = true;
  RunStep{*this, settings_, window_, steps_, validation_, maker_options_, context_}.Handle(input);
  handling_ = false;
}

void Engine::OnTimerTick() {
  if (!ContinueLongWait())
    HandleInput(kInputTimer);
}

void Engine::OnDdeStatusChange() {
  // The link keeps only its last value: each one is queued for the job in flight, so that a
  // notice arriving while a step is busy (and its INPUT_DDE dropped) is applied at the next
  // step that reads notices.
  if (JobInFlight(context_.State, handling_))
    context_.PendingNotices.push_back(ReadDdeStatus());
  HandleInput(kInputDde);
}

void Engine::StartRun(int kind) {
  window_.SetStartTag(std::to_string(kind));
  window_.EnableRunControls(true);
  HandleInput(kInputStart);
}

void Engine::StartCommand() {
  StartRun(0);
}

void Engine::ConvertCommand() {
  window_.SetConvertTag(settings_.Locations[config::SLOT_INPUT]);
  StartRun(-1);
}

void Engine::StopRun() {
  HandleInput(kInputStop);
  window_.EnableRunControls(false);
}

bool Engine::RunInProgress() const {
  return window_.TimerEnabled();
}

// ---- Timer, status line, summary ----

bool Engine::ArmTimer(bool enable, int32_t milliseconds) {
  window_.DisableTimer();
  // 0 keeps interval and tag; a negative wait has no meaning and is treated the same, never
  // turned into a garbage interval.
  if (milliseconds > 0) {
    if (milliseconds <= kLongestInterval) {
      window_.SetTimerInterval(static_cast<uint16_t>(milliseconds));
      window_.SetTimerTag("0");
    } else {
      window_.SetTimerInterval(static_cast<uint16_t>(kLongestInterval));
      window_.SetTimerTag(std::to_string(milliseconds - kLongestInterval));
    }
  }
  if (!enable)
    return true;
  const Status enabled = window_.EnableTimer();
  if (!enabled.ok()) {
    config::ShowUnexpectedError(static_cast<int16_t>(enabled.code()), enabled.error().description);
    return false;
  }
  return true;
}

bool Engine::ContinueLongWait() {
  const int32_t rest = LeadingNumber(window_.TimerTag());
  if (rest <= 0)
    return false;
  if (!ArmTimer(true, rest) && !handling_) {
    // No further tick would come: the run ends now instead of stalling. (A tick that falls
    // due inside a step is a chunk of no long wait: only the period wait has one.)
    handling_ = true;
    RunStep{*this, settings_, window_, steps_, validation_, maker_options_, context_}
        .EndRunWithoutTimer();
    handling_ = false;
  }
  return true;
}

void Engine::SetStatusText(std::string_view text) {
  window_.SetStatusCaption(" " + std::string(text));
}

std::string Engine::ReadDdeStatus() const {
  return window_.DdeStatusText();
}

void Engine::ShowRunSummary(int passed, int failed) {
  const std::string text = RunSummaryText(passed, failed);
  // A run started from the command line ends the program when it is done.
  if (CommandLineMode(command_line_) != kInteractiveMode) {
    (void)forms::CurrentMessageBoxes().Show(text, forms::kMbOkOnly, config::kProgramTitle);
    window_.CloseMainWindow();
    return;
  }
  // Interactive use shows nothing; an exit request that waited for the run disabled the window.
  if (!window_.MainWindowEnabled())
    window_.CloseMainWindow();
}

// ---- MakerRunServices ----

void Engine::CloseMakerLink() {
  validation_.CloseMakerLink();
}

bool Engine::ConnectMaker() {
  return validation_.ConnectMaker();
}

void Engine::WriteLogRecord(std::string_view application, std::string_view job,
                            std::string_view warning, std::string_view status) {
  // The job is named by its file name; a job of the current list is logged as it is.
  JobRecord record;
  const auto known = std::find_if(context_.Jobs.begin(), context_.Jobs.end(),
                                  [&](const JobRecord& j) { return JobFileName(j) == job; });
  if (known != context_.Jobs.end()) {
    record = *known;
  } else {
    const std::size_t dot = job.rfind('.');
    record.Name = std::string(job.substr(0, dot));
    if (dot != std::string_view::npos)
      record.Ext = std::string(job.substr(dot + 1));
  }
  steps_.WriteLogRecord(application, record, warning, status);
}

}  // namespace nb::engine
