// The document steps of a run, as the state machine calls them by name: building the job list
// and walking subdirectories, looking up a document type, handing a document to its application
// and dismissing its dialogs, delivering the output and filing the original, the job log and
// the Maker's notices, and the support library's hooks and close keystrokes. The state machine
// is written against this interface; the program's implementation puts the job list, the
// launch and the disposition behind it (MakeProgramDocumentSteps).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/doc_types.h"
#include "app/config/settings.h"
#include "app/engine/engine_context.h"

namespace nb::engine {

class DocumentSteps {
 public:
  virtual ~DocumentSteps() = default;

  // Once a run has passed validation, before its first sweep: what an interrupted run left
  // behind is put back where a pass finds it.
  virtual void PrepareRun(const config::SettingsRecord& settings) { (void)settings; }

  // Job list and walk.
  // The pass's jobs, ordered; false when there is nothing to convert (or the file choice of a
  // one-file run was cancelled).
  virtual bool BuildJobList(config::SettingsRecord& settings, std::vector<JobRecord>& jobs) = 0;
  virtual void ResetPassWalk(config::SettingsRecord& settings) = 0;
  // True when the run goes on in the next subdirectory (the locations now point there).
  virtual bool NextSubdirectoryPass(config::SettingsRecord& settings) = 0;
  // The walking locations back to their roots, a one-file run's input location restored.
  virtual void UnwindLocations(config::SettingsRecord& settings) = 0;

  // Document types.
  // Fills the group's type and dialogs; true when the type has dialogs to watch.
  virtual bool LookUpDocType(const JobRecord& first, config::DocTypeRecord& doc_type,
                             std::vector<config::DialogEntry>& dialogs) = 0;
  // The type of a PostScript group; never watches dialogs.
  virtual bool SetupPostScriptPass(config::DocTypeRecord& doc_type, const JobRecord& first) = 0;

  // Launch and dialogs.
  // Moves the original into the Work location when one is in use; false when it could not be
  // moved (the job is then not printed and waits in Input for a later pass).
  virtual bool MoveToWork(const config::SettingsRecord& settings, const JobRecord& job) = 0;
  virtual void SetMakerOutputFile(const config::SettingsRecord& settings, const JobRecord& job) = 0;
  // Why the job must not be printed (its output would replace a file that must stay); empty
  // when it may be.
  virtual std::string PrintRefusal(const config::SettingsRecord& settings, const JobRecord& job) {
    (void)settings;
    (void)job;
    return {};
  }
  // The started application's handle, 0 when it could not be started.
  virtual int32_t PrintByCommand(const config::SettingsRecord& settings, JobRecord& job,
                                 config::DocTypeRecord& doc_type) = 0;
  virtual bool PrintByDDE(const config::SettingsRecord& settings, JobRecord& job,
                          config::DocTypeRecord& doc_type, bool last_of_group) = 0;
  // Searches and dismisses the group's dialogs; with wait, true once every dialog the document
  // waits for has been dismissed.
  virtual bool DismissDialogs(std::vector<config::DialogEntry>& dialogs, std::string_view extension,
                              bool wait) = 0;
  // Whether the application still holds the document file (a file that is not there is not).
  virtual bool FileStillOpen(const config::SettingsRecord& settings, const JobRecord& job) = 0;

  // Disposition.
  // A document already in Veltrex form: delivered unchanged, logged, Status Passed (or Failed
  // when the delivery failed).
  virtual void DeliverReadyDocument(config::SettingsRecord& settings, JobRecord& job) = 0;
  // The output of a passed job to the Output location (or uploaded); a failed delivery makes
  // the job Failed.
  virtual void DeliverOutput(config::SettingsRecord& settings, JobRecord& job) = 0;
  virtual void FileOriginal(config::SettingsRecord& settings, const JobRecord& job) = 0;
  virtual void CopyMakerLog(const config::SettingsRecord& settings) = 0;

  // Job log and notices.
  virtual void WriteLogRecord(std::string_view application, const JobRecord& job,
                              std::string_view warning, std::string_view status) = 0;
  // True when the notice changed the job's status (a start notice becomes saved).
  virtual bool ApplyJobNotify(JobRecord& job, JobNotice& saved, std::string_view text) = 0;

  // The support library, given the extension as text.
  // Returns -1 when hooks were installed for the extension, 0 otherwise.
  virtual int16_t InstallHooks(std::string_view extension) = 0;
  // Returns -1 when the hooks are gone.
  virtual int16_t RemoveHooks(std::string_view extension) = 0;
  // A window to close and, in keys, the keystrokes that close it (keys beginning with NUL: not
  // yet); 0 when there is nothing to close. keys comes in as 128 blanks.
  virtual int64_t KillUndeadFile(std::string_view extension, std::string& keys) = 0;
  virtual int64_t KillUndeadApp(std::string_view extension, std::string& keys) = 0;
  // Gives the window the focus and sends the keystrokes without waiting.
  virtual void SendCloseKeys(int64_t window, std::string_view keys) = 0;

  // Metrics: a job has been counted and filed; the run has ended.
  virtual void JobFinished(const config::SettingsRecord& settings, const JobRecord& job) {
    (void)settings;
    (void)job;
  }
  virtual void RunEnded(const config::SettingsRecord& settings) { (void)settings; }

  // Ending an application whose document ran out of time.
  // The handle of the application the last print command or DDE initiate started; 0: none.
  virtual int32_t StartedApplication() const { return 0; }
  // Whether the application of a handle still runs.
  virtual bool ApplicationRuns(int32_t handle) {
    (void)handle;
    return false;
  }
  // Ends the application and every process it started; whether it is gone.
  virtual bool EndApplication(int32_t handle) {
    (void)handle;
    return true;
  }
};

}  // namespace nb::engine
