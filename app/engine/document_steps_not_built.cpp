// The program's document steps until the real ones exist: every pass finds nothing to convert,
// so a run validates, prepares the Maker, finds an empty pass and ends; the other steps answer
// as if there were nothing to do.
#include <memory>

#include "app/engine/document_steps.h"

namespace nb::engine {
namespace {

// Keeps no state and changes no locations: the answers are fixed, and the only writes are to the
// job list and to a ready document's status. Steps with a default in the interface are inherited,
// so PrintRefusal refuses nothing and StartedApplication reports 0.
class DocumentStepsNotBuilt final : public DocumentSteps {
 public:
  bool BuildJobList(config::SettingsRecord&, std::vector<JobRecord>& jobs) override {
    // Emptied as well as refused, so jobs left from an earlier pass cannot be taken for this
    // one's.
    jobs.clear();
    return false;
  }
  void ResetPassWalk(config::SettingsRecord&) override {}
  // False ends the walk with the locations where they were, which leaves UnwindLocations nothing
  // to climb back from.
  bool NextSubdirectoryPass(config::SettingsRecord&) override { return false; }
  void UnwindLocations(config::SettingsRecord&) override {}

  bool LookUpDocType(const JobRecord&, config::DocTypeRecord&,
                     std::vector<config::DialogEntry>&) override {
    return false;
  }
  bool SetupPostScriptPass(config::DocTypeRecord&, const JobRecord&) override { return false; }

  // Nothing moved is nothing to print.
  bool MoveToWork(const config::SettingsRecord&, const JobRecord&) override { return false; }
  void SetMakerOutputFile(const config::SettingsRecord&, const JobRecord&) override {}
  int32_t PrintByCommand(const config::SettingsRecord&, JobRecord&,
                         config::DocTypeRecord&) override {
    // 0 means the application did not start, so it must not be used as a handle.
    return 0;
  }
  bool PrintByDDE(const config::SettingsRecord&, JobRecord&, config::DocTypeRecord&,
                  bool) override {
    return false;
  }
  bool DismissDialogs(std::vector<config::DialogEntry>&, std::string_view, bool) override {
    // With wait set, true means no dialog is outstanding; false would tell the caller to keep
    // waiting.
    return true;
  }
  bool FileStillOpen(const config::SettingsRecord&, const JobRecord&) override { return false; }

  void DeliverReadyDocument(config::SettingsRecord&, JobRecord& job) override {
    // Nothing was delivered, and with no return value the status is the only way to report that.
    job.Status = kJobFailed;
  }
  void DeliverOutput(config::SettingsRecord&, JobRecord&) override {}
  void FileOriginal(config::SettingsRecord&, const JobRecord&) override {}
  void CopyMakerLog(const config::SettingsRecord&) override {}

  void WriteLogRecord(std::string_view, const JobRecord&, std::string_view,
                      std::string_view) override {}
  bool ApplyJobNotify(JobRecord&, JobNotice&, std::string_view) override { return false; }

  int16_t InstallHooks(std::string_view) override { return 0; }
  // -1 means the hooks are gone, which holds because InstallHooks installs none.
  int16_t RemoveHooks(std::string_view) override { return -1; }
  // 0 means no window to close; keys stays as the caller passed it.
  int64_t KillUndeadFile(std::string_view, std::string&) override { return 0; }
  int64_t KillUndeadApp(std::string_view, std::string&) override { return 0; }
  void SendCloseKeys(int64_t, std::string_view) override {}
};

}  // namespace

std::unique_ptr<DocumentSteps> MakeDocumentStepsNotBuilt() {
  return std::make_unique<DocumentStepsNotBuilt>();
}

}  // namespace nb::engine
