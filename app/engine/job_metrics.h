// Numbers for operators: the status file (key=value lines, rewritten through a temporary file
// after every job and at the end of a run) and the job history nbjobs.jsonl in the Maker
// directory (one JSON object a line per job). Both are off unless StatusFile or JobHistory is
// set. A job is counted when the engine has delivered and filed it; a file left in Input (it
// could not be moved to Work) or a job stopped in flight is not.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/config/settings.h"
#include "app/engine/engine_context.h"

namespace nb::engine {

inline constexpr std::string_view kJobHistoryName = "nbjobs.jsonl";

// text as the contents of a JSON string (quotes, backslashes and control characters escaped;
// other bytes as they are).
std::string JsonEscaped(std::string_view text);

// A moment as UTC in ISO 8601 with milliseconds: "2024-05-01T12:00:00.250Z".
std::string IsoTime(std::chrono::system_clock::time_point when);

class JobMetrics {
 public:
  JobMetrics() : program_start_(std::chrono::system_clock::now()) {}

  // The status file once a run has begun (state "running").
  void RunStarted(const config::SettingsRecord& settings);
  // A document is taken up: its clock starts and no cause is known yet.
  void JobStarted();
  // Every job log record the program writes: the first that is not a success gives the cause.
  void Logged(std::string_view warning, std::string_view status);
  // The job is counted, its history line appended and the status file rewritten.
  void JobFinished(const config::SettingsRecord& settings, const JobRecord& job);
  // The status file with the state "idle".
  void RunEnded(const config::SettingsRecord& settings);

 private:
  void WriteStatus(const config::SettingsRecord& settings, std::string_view state) const;

  std::chrono::system_clock::time_point program_start_;
  std::chrono::system_clock::time_point job_start_{};
  std::chrono::steady_clock::time_point job_clock_{};
  std::string cause_;
  std::string cause_status_;
  int64_t converted_ = 0;
  int64_t failed_ = 0;
  int64_t skipped_ = 0;
  std::string last_name_;
  int64_t last_duration_ms_ = 0;
  std::string last_outcome_;
  std::string last_cause_;
};

}  // namespace nb::engine
