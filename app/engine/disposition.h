// Where a finished document goes: its output from the Work location to the Output location
// (moved, copied, or uploaded to an http Output), its text beside it, its original filed into
// Converted or Failed Originals (or deleted), a document already in Veltrex form delivered as
// it is, and the Maker's log brought out of the Work location at the end of a run.
//
// A delivery that fails makes the job Failed and logs why; its original is then never deleted,
// and an output that could not be uploaded stays in the Work location. Within one sweep no
// target is written twice: a later document of the sweep that would replace an output or a
// filed original written earlier in that sweep fails instead (across sweeps a document sent
// again still replaces its old output).
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "app/config/settings.h"
#include "app/engine/engine_context.h"
#include "platform/base/result.h"

namespace nb::engine {

// The one file move: a rename on the same drive (a target that exists is replaced, also a
// read-only one), a copy and delete across drives. Error 53 when from is missing (nothing
// happened, nothing shown); any other failure is shown with ShowUnexpectedError and returned,
// and leaves from where it was and no copy of it at to.
Status MoveReplacing(std::string_view from, std::string_view to);

// The pages' text of a .vx document into a text file (replaced through a temporary file); no
// text file and no message when the document cannot be opened or the file not written.
void ExtractDocumentText(std::string_view document_path, std::string_view text_path);

// With the Work location in use: the records of the Work location's nbmaker.log that the
// Maker directory's log lacks are appended to it (rewritten through a temporary file), so that
// the records the program wrote there during the run are kept.
void CopyMakerLog(const config::SettingsRecord& settings);

class DispositionSteps {
 public:
  // settings: the program's one record (the job log's place, the Output location of notices).
  explicit DispositionSteps(const config::SettingsRecord& settings) : settings_(settings) {}

  // Forgets what the last sweep wrote; the engine calls it at the start of every sweep.
  void BeginSweep();
  // Whether the job's output name was already written in this sweep (a later document of the
  // same name would replace it).
  bool OutputTakenThisSweep(const config::SettingsRecord& settings, const JobRecord& job) const;

  void DeliverReadyDocument(config::SettingsRecord& settings, JobRecord& job);
  void DeliverOutput(config::SettingsRecord& settings, JobRecord& job);
  void FileOriginal(config::SettingsRecord& settings, const JobRecord& job);
  void CopyMakerLog(const config::SettingsRecord& settings);
  void WriteLogRecord(std::string_view application, const JobRecord& job, std::string_view warning,
                      std::string_view status);
  bool ApplyJobNotify(JobRecord& job, JobNotice& saved, std::string_view text);

  // Called with the warning and status of every job log record written through these steps.
  using LogObserver = std::function<void(std::string_view warning, std::string_view status)>;
  void ObserveLog(LogObserver observer) { log_observer_ = std::move(observer); }

 private:
  void FailDelivery(JobRecord& job, const std::string& source_key, std::string_view cause);
  bool Written(const std::string& target) const;
  void Remember(const std::string& target);
  // Files a failed (or undelivered) original, or leaves it in place with a record.
  void FileAsFailed(const config::SettingsRecord& settings, const JobRecord& job,
                    const std::string& from, const std::string& source_key);

  const config::SettingsRecord& settings_;
  std::set<std::string> written_;        // targets written this sweep, normalised
  std::set<std::string> delivered_;      // originals whose output was delivered, by source path
  std::set<std::string> undelivered_;    // originals whose delivery failed, by source path
  std::set<std::string> ready_pending_;  // ready documents whose success is logged on delivery
  LogObserver log_observer_;
};

}  // namespace nb::engine
