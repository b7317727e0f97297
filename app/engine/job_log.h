// The job log and the Maker's job notices. The log nbmaker.log lies in the Maker directory; the
// program appends a record for every document it fails, skips, or passes through without
// printing, in the Maker's own layout. The notices ("[JobStart] <output>,<x>,<y>,<job number>")
// tell the program which print job belongs to the document it handed over, and how it ended.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "app/config/settings.h"
#include "app/engine/engine_context.h"

namespace nb::engine {

inline constexpr std::string_view kJobLogName = "nbmaker.log";

// The document's file name: Name, ".", Ext (Name alone when it has no extension).
std::string LoggedFileName(const JobRecord& job);

// The record's text at a given moment (the log's layout, CR LF lines, an empty line after it).
std::string JobLogRecordText(const std::tm& when, std::string_view application,
                             const JobRecord& job, std::string_view warning,
                             std::string_view status);

// Appends a record, stamped now, to nbmaker.log in the Maker directory (created when missing).
// A log that cannot be written loses the record quietly.
void WriteLogRecord(const config::SettingsRecord& settings, std::string_view application,
                    const JobRecord& job, std::string_view warning, std::string_view status);

// The notice a JobNotify value holds; nothing for a malformed one (no blank, fewer than three
// commas).
std::optional<JobNotice> ParseJobNotify(std::string_view text);

// Whether the output a notice names belongs to the job (its name, or the Maker's shortened,
// numbered form of it; every output of an http Output directory).
bool MatchJobOutput(const config::SettingsRecord& settings, const JobRecord& job,
                    const JobNotice& notice);

// Applies one notice to the job: a matching start is saved and makes the job Printing; an end
// with the saved start's output and job number makes it Passed, Failed or Aborted. True when the
// job's status was changed.
bool ApplyJobNotify(const config::SettingsRecord& settings, JobRecord& job, JobNotice& saved,
                    std::string_view text);

}  // namespace nb::engine
