// The status file and the job history.
#include "app/engine/job_metrics.h"

#include <cstdio>
#include <ctime>

#include "app/config/locations.h"
#include "app/engine/job_log.h"
#include "platform/base/rt_error.h"
#include "platform/files/files.h"

namespace nb::engine {
namespace {

// These views are compared by content with the status text handed to Logged, and they are also
// written out as the outcome in the history and the status file, so changing a spelling changes
// both.
constexpr std::string_view kPassed = "passed";
constexpr std::string_view kFailed = "failed";
constexpr std::string_view kSkipped = "skipped";

// The job's own status decides a pass, whatever was logged. Every other status counts as failed
// unless the first logged cause had exactly the status "skipped".
std::string_view OutcomeOf(const JobRecord& job, std::string_view cause_status) {
  if (job.Status == kJobPassed)
    return kPassed;
  return cause_status == kSkipped ? kSkipped : kFailed;
}

// Why a job that did not pass failed when the program logged nothing for it: the Maker's end.
std::string_view DefaultCause(const JobRecord& job) {
  return job.Status == kJobAborted ? "The Maker reported the print job as aborted"
                                   : "The Maker reported the print job as failed";
}

}  // namespace

// Quotes, backslashes and control characters are escaped so that a value stays inside its JSON
// string and on one line. Bytes from 0x80 up pass through unchanged.
std::string JsonEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '"':
        escaped += "\\\"";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\t':
        escaped += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
          escaped += code;
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

// UTC with milliseconds: 1500 ms after the epoch splits into 1 s and 500 ms and gives
// 1970-01-01T00:00:01.500Z.
std::string IsoTime(std::chrono::system_clock::time_point when) {
  const auto since = when.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds);
  const std::time_t moment = static_cast<std::time_t>(seconds.count());
  std::tm utc{};
  gmtime_r(&moment, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis.count()));
  return text;
}

// The counts and the last job's values are not reset here, so they carry over from one run to the
// next.
void JobMetrics::RunStarted(const config::SettingsRecord& settings) {
  WriteStatus(settings, "running");
}

// Must come before the job's Logged and JobFinished calls: it clears the previous job's cause. The
// system clock gives the start stamp, while the steady clock measures the duration, so setting the
// clock during a job does not distort it.
void JobMetrics::JobStarted() {
  job_start_ = std::chrono::system_clock::now();
  job_clock_ = std::chrono::steady_clock::now();
  cause_.clear();
  cause_status_.clear();
}

// The first record with a status other than "success" is kept as the cause; once its status is
// set, later ones are ignored.
void JobMetrics::Logged(std::string_view warning, std::string_view status) {
  if (status == "success" || !cause_status_.empty())
    return;
  cause_status_ = std::string(status);
  cause_ = std::string(warning);
}

// Settles the outcome from the job's status and the cause kept by Logged, then updates the counts
// and last-job values before either file is written.
void JobMetrics::JobFinished(const config::SettingsRecord& settings, const JobRecord& job) {
  const std::string_view outcome = OutcomeOf(job, cause_status_);
  if (outcome == kPassed)
    ++converted_;
  else if (outcome == kSkipped)
    ++skipped_;
  else
    ++failed_;
  last_name_ = LoggedFileName(job);
  last_duration_ms_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - job_clock_)
                          .count();
  last_outcome_ = std::string(outcome);
  last_cause_.clear();
  if (outcome != kPassed)
    last_cause_ = cause_.empty() ? std::string(DefaultCause(job)) : cause_;

  if (settings.JobHistory != 0) {
    const std::string path = config::SlotPath(settings, kJobHistoryName, config::SLOT_MAKER);
    // The outcome goes in unescaped because it is one of the three constants above; name and cause
    // can hold any text.
    std::string line = "{\"name\":\"" + JsonEscaped(last_name_) + "\",\"start\":\"" +
                       IsoTime(job_start_) + "\",\"end\":\"" +
                       IsoTime(std::chrono::system_clock::now()) +
                       "\",\"duration_ms\":" + std::to_string(last_duration_ms_) +
                       ",\"outcome\":\"" + last_outcome_ + "\"";
    if (!last_cause_.empty())
      line += ",\"cause\":\"" + JsonEscaped(last_cause_) + "\"";
    line += "}\n";
    // The whole history is rewritten through a temporary file, so that an interrupted write
    // never leaves half a line; a history that cannot be read (other than missing) is left
    // alone rather than replaced by this one line.
    Result<std::string> history = files::ReadWholeFile(path);
    if (history.ok() || history.code() == kErrFileNotFound) {
      std::string text = history.ok() ? std::move(*history) : std::string();
      // A history whose last line lacks its line break gets one, so the new record starts on its
      // own line.
      if (!text.empty() && text.back() != '\n')
        text += '\n';
      text += line;
      (void)files::WriteFileAtomically(path, text);
    }
  }
  WriteStatus(settings, "running");
}

void JobMetrics::RunEnded(const config::SettingsRecord& settings) {
  WriteStatus(settings, "idle");
}

// Rewrites the whole file as key=value lines on each call; an empty StatusFile turns it off. A
// failed write is ignored and does not disturb the run.
void JobMetrics::WriteStatus(const config::SettingsRecord& settings, std::string_view state) const {
  if (settings.StatusFile.empty())
    return;
  std::string text;
  auto add = [&text](std::string_view key, std::string_view value) {
    text.append(key).append("=").append(value).append("\n");
  };
  add("started", IsoTime(program_start_));
  add("updated", IsoTime(std::chrono::system_clock::now()));
  add("state", state);
  add("converted", std::to_string(converted_));
  add("failed", std::to_string(failed_));
  add("skipped", std::to_string(skipped_));
  // A name or cause with a line break would start a false key: breaks become blanks.
  auto one_line = [](std::string value) {
    for (char& c : value)
      if (c == '\r' || c == '\n')
        c = ' ';
    return value;
  };
  add("last_job", one_line(last_name_));
  // Until a job has finished there is no name, and the duration stays blank rather than showing a
  // number.
  add("last_duration_ms", last_name_.empty() ? "" : std::to_string(last_duration_ms_));
  add("last_outcome", last_outcome_);
  add("last_cause", one_line(last_cause_));
  (void)files::WriteFileAtomically(settings.StatusFile, text);
}

}  // namespace nb::engine
