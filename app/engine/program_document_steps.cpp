// The program's document steps: forwards each step to the part that does it, and adds what
// lies between them: the sweep's collision guard is reset with the walk, originals an
// interrupted run left in Work are recovered when a run begins, and a document whose output
// would replace its original or another output of the sweep is not printed.
#include "app/engine/program_document_steps.h"

#include <string>

#include "app/engine/disposition.h"
#include "app/engine/document_launch.h"
#include "app/engine/job_metrics.h"
#include "platform/process/process_tree.h"

namespace nb::engine {
namespace {

// Binds four parts into one object and passes most calls straight on to one of them. Log records
// that launch_ produces go through a callback to disposition_, whose log observer in turn feeds
// metrics_. PrepareRun and RunEnded mark the ends of a run for metrics_, as MoveToWork and
// JobFinished do for a single job. The state that links separate steps is disposition_'s record of
// the sweep's outputs: ResetPassWalk starts it afresh and PrintRefusal consults it before a
// document is printed.
constexpr std::string_view kOutputTakenWarning =
    "The output would replace another document's output of this pass: ";

class ProgramDocumentSteps final : public DocumentSteps {
 public:
  // Both callbacks capture this, so the object must stay at one address for its whole life. The
  // observer is set in the body rather than in the initialiser list because metrics_ is the last
  // member to be constructed.
  ProgramDocumentSteps(const config::SettingsRecord& settings, RunWindow& window,
                       const CommandLine& command_line, ConvertFileDialog& dialog,
                       DdeTextLink& dde_text)
      : job_list_(window, command_line, dialog),
        disposition_(settings),
        launch_(settings, dde_text,
                [this](std::string_view application, const JobRecord& job, std::string_view warning,
                       std::string_view status) {
                  disposition_.WriteLogRecord(application, job, warning, status);
                }) {
    disposition_.ObserveLog([this](std::string_view warning, std::string_view status) {
      metrics_.Logged(warning, status);
    });
  }

  // The result of the recovery is discarded: a failure there neither stops the run nor is reported
  // from here. Recovery comes first, so it is over before metrics_ counts the run as started.
  void PrepareRun(const config::SettingsRecord& settings) override {
    (void)RecoverWorkLeftovers(settings);
    metrics_.RunStarted(settings);
  }

  bool BuildJobList(config::SettingsRecord& settings, std::vector<JobRecord>& jobs) override {
    return job_list_.BuildJobList(settings, jobs);
  }
  // Called at the start of every sweep.
  void ResetPassWalk(config::SettingsRecord& settings) override {
    // Only this step begins a new sweep for the collision guard; NextSubdirectoryPass leaves it
    // alone. Outputs from one subdirectory therefore still count against documents of the next,
    // which matters when two subdirectories hold files of the same name and share one Output
    // location.
    disposition_.BeginSweep();
    job_list_.ResetPassWalk(settings);
  }
  bool NextSubdirectoryPass(config::SettingsRecord& settings) override {
    return job_list_.NextSubdirectoryPass(settings);
  }
  void UnwindLocations(config::SettingsRecord& settings) override {
    job_list_.UnwindLocations(settings);
  }

  bool LookUpDocType(const JobRecord& first, config::DocTypeRecord& doc_type,
                     std::vector<config::DialogEntry>& dialogs) override {
    return launch_.LookUpDocType(first, doc_type, dialogs);
  }
  bool SetupPostScriptPass(config::DocTypeRecord& doc_type, const JobRecord& first) override {
    return launch_.SetupPostScriptPass(doc_type, first);
  }

  // The job is counted before the move is tried, so one whose move fails is in the figures too.
  bool MoveToWork(const config::SettingsRecord& settings, const JobRecord& job) override {
    // Every job is taken up here, whether it is then printed or not.
    metrics_.JobStarted();
    return launch_.MoveToWork(settings, job);
  }
  void SetMakerOutputFile(const config::SettingsRecord& settings, const JobRecord& job) override {
    launch_.SetMakerOutputFile(settings, job);
  }
  // Returns the warning text that explains why the job must not be printed, or an empty string
  // when it may be. The check against the original comes first, so its text wins when both apply.
  // For a job named report, the second text ends in "report.vx".
  std::string PrintRefusal(const config::SettingsRecord& settings, const JobRecord& job) override {
    if (OutputNamesOriginal(settings, job))
      return std::string(kOutputReplacesOriginal);
    // Without a Work location the Maker writes straight into the Output location, where an
    // output of this sweep may already lie.
    if (config::MakerOutputSlot(settings) != config::SLOT_WORK &&
        disposition_.OutputTakenThisSweep(settings, job))
      return std::string(kOutputTakenWarning) + job.Name + ".vx";
    return {};
  }
  int32_t PrintByCommand(const config::SettingsRecord& settings, JobRecord& job,
                         config::DocTypeRecord& doc_type) override {
    return launch_.PrintByCommand(settings, job, doc_type);
  }
  bool PrintByDDE(const config::SettingsRecord& settings, JobRecord& job,
                  config::DocTypeRecord& doc_type, bool last_of_group) override {
    return launch_.PrintByDDE(settings, job, doc_type, last_of_group);
  }
  bool DismissDialogs(std::vector<config::DialogEntry>& dialogs, std::string_view extension,
                      bool wait) override {
    return launch_.DismissDialogs(dialogs, extension, wait);
  }
  bool FileStillOpen(const config::SettingsRecord& settings, const JobRecord& job) override {
    return launch_.FileStillOpen(settings, job);
  }

  void DeliverReadyDocument(config::SettingsRecord& settings, JobRecord& job) override {
    disposition_.DeliverReadyDocument(settings, job);
  }
  void DeliverOutput(config::SettingsRecord& settings, JobRecord& job) override {
    disposition_.DeliverOutput(settings, job);
  }
  void FileOriginal(config::SettingsRecord& settings, const JobRecord& job) override {
    disposition_.FileOriginal(settings, job);
  }
  void CopyMakerLog(const config::SettingsRecord& settings) override {
    disposition_.CopyMakerLog(settings);
  }

  // The same disposition_ call serves the callback given to launch_, so records from the caller
  // and from the launch take one path.
  void WriteLogRecord(std::string_view application, const JobRecord& job, std::string_view warning,
                      std::string_view status) override {
    disposition_.WriteLogRecord(application, job, warning, status);
  }
  bool ApplyJobNotify(JobRecord& job, JobNotice& saved, std::string_view text) override {
    return disposition_.ApplyJobNotify(job, saved, text);
  }

  int16_t InstallHooks(std::string_view extension) override {
    return launch_.InstallHooks(extension);
  }
  int16_t RemoveHooks(std::string_view extension) override {
    return launch_.RemoveHooks(extension);
  }
  int64_t KillUndeadFile(std::string_view extension, std::string& keys) override {
    return launch_.KillUndeadFile(extension, keys);
  }
  int64_t KillUndeadApp(std::string_view extension, std::string& keys) override {
    return launch_.KillUndeadApp(extension, keys);
  }
  void SendCloseKeys(int64_t window, std::string_view keys) override {
    launch_.SendCloseKeys(window, keys);
  }

  // Goes to metrics_ alone; delivering the output and filing the original are separate steps that
  // the caller has to make itself.
  void JobFinished(const config::SettingsRecord& settings, const JobRecord& job) override {
    metrics_.JobFinished(settings, job);
  }
  void RunEnded(const config::SettingsRecord& settings) override { metrics_.RunEnded(settings); }

  // A handle is the process id of an application started by this program.
  int32_t StartedApplication() const override { return launch_.LastStartHandle(); }
  bool ApplicationRuns(int32_t handle) override { return process::ProcessRuns(handle); }
  // Ends the whole process tree below the handle, not just the one process; the error is reduced
  // to false, so the caller learns that it failed but not why.
  bool EndApplication(int32_t handle) override { return process::EndChildProcessTree(handle).ok(); }

 private:
  // The order of these members matters: launch_ is handed a callback that uses disposition_, so
  // disposition_ is declared before it and is destroyed after it.
  JobListSteps job_list_;
  DispositionSteps disposition_;
  LaunchSteps launch_;
  JobMetrics metrics_;
};

}  // namespace

// The object is built on the heap and handed over by pointer, so moving the returned unique_ptr
// does not disturb the captured this.
std::unique_ptr<DocumentSteps> MakeProgramDocumentSteps(const config::SettingsRecord& settings,
                                                        RunWindow& window,
                                                        const CommandLine& command_line,
                                                        ConvertFileDialog& dialog,
                                                        DdeTextLink& dde_text) {
  return std::make_unique<ProgramDocumentSteps>(settings, window, command_line, dialog, dde_text);
}

}  // namespace nb::engine
