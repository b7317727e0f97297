// Job log records and the Maker's job notices.
#include "app/engine/job_log.h"

#include <cctype>
#include <cstdint>

#include "app/config/locations.h"
#include "app/maker/maker_client.h"
#include "platform/base/ansi.h"
#include "platform/base/job_log_text.h"
#include "platform/base/numeric_text.h"
#include "platform/files/files.h"

namespace nb::engine {
namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

int16_t NoticeKindOf(std::string_view tag) {
  if (EqualsNoCase(tag, "[JobStart]"))
    return kNoticeStart;
  if (EqualsNoCase(tag, "[JobPass]"))
    return kNoticePass;
  if (EqualsNoCase(tag, "[JobFail]"))
    return kNoticeFail;
  if (EqualsNoCase(tag, "[JobAbort]"))
    return kNoticeAbort;
  return kNoticeNone;
}

// The job number of a notice: its leading number to the nearest whole number. The Maker counts
// its jobs past 32767; such a number keeps its low 16 bits, so that a job's start and end still
// agree and neighbouring jobs still differ.
int16_t JobNumberOf(std::string_view field) {
  const double value = Val(field);
  const std::optional<int32_t> whole = RoundToInt32(value);
  if (!whole)
    return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(*whole) & 0xFFFF));
}

bool AllDigits(std::string_view text) {
  if (text.empty())
    return false;
  for (char c : text)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// The extension's length as the Maker's client counts it; without the client library, the
// characters after the last "." of the file-name part.
int32_t ExtensionLength(const std::string& path, std::string_view file_name) {
  std::string buffer = path;
  const Result<int32_t> length = maker::GetFileExtension(buffer);
  if (length.ok())
    return *length;
  const std::size_t dot = file_name.rfind('.');
  return static_cast<int32_t>(file_name.size() - dot - 1);
}

}  // namespace

std::string LoggedFileName(const JobRecord& job) {
  return job.Ext.empty() ? job.Name : job.Name + "." + job.Ext;
}

std::string JobLogRecordText(const std::tm& when, std::string_view application,
                             const JobRecord& job, std::string_view warning,
                             std::string_view status) {
  const std::string file_name = LoggedFileName(job);
  return joblog::LogRecord(
      when,
      {.application = application, .output_file = file_name, .warning = warning, .status = status});
}

void WriteLogRecord(const config::SettingsRecord& settings, std::string_view application,
                    const JobRecord& job, std::string_view warning, std::string_view status) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string record = JobLogRecordText(local, application, job, warning, status);
  // Appended in one write, not rewritten through a temporary file: the Maker appends its own
  // records to the same file meanwhile, and a rename would drop whatever it wrote in between.
  Result<files::OpenFile> log =
      files::Open(config::SlotPath(settings, kJobLogName, config::SLOT_MAKER),
                  files::Access::kWrite, files::kShareReadWrite, files::Disposition::kOpenAlways);
  if (!log)
    return;
  const Result<uint64_t> size = log->Size();
  if (!size || !log->Seek(*size))
    return;
  (void)log->Write(record.data(), record.size());
}

std::optional<JobNotice> ParseJobNotify(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos)
    return std::nullopt;
  text.remove_prefix(start);
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos)
    return std::nullopt;
  std::size_t commas[4];
  std::size_t found = 0;
  for (std::size_t at = text.find(','); at != std::string_view::npos && found < 4;
       at = text.find(',', at + 1))
    commas[found++] = at;
  // A tag holds no comma: a line whose first comma comes before its blank is no notice.
  if (found < 3 || commas[0] < space)
    return std::nullopt;
  JobNotice notice;
  notice.Kind = NoticeKindOf(text.substr(0, space));
  notice.OutputPath = std::string(Trimmed(text.substr(space + 1, commas[0] - space - 1)));
  // The second and the fifth field are not used; the third is skipped.
  if (found == 4)
    notice.JobNumber = JobNumberOf(text.substr(commas[2] + 1, commas[3] - commas[2] - 1));
  else
    notice.JobNumber = JobNumberOf(text.substr(commas[2] + 1));
  return notice;
}

bool MatchJobOutput(const config::SettingsRecord& settings, const JobRecord& job,
                    const JobNotice& notice) {
  if (notice.Kind == kNoticeNone)
    return false;
  const std::string scheme = config::LocationScheme(notice.OutputPath);
  const std::string separator = config::SchemeSeparator(scheme);
  const std::string& output_location = settings.Locations[config::SLOT_OUTPUT];
  if (scheme == "http") {
    // An http Output directory accepts every job.
    if (!output_location.empty() && output_location.back() == '/')
      return true;
    // A specific http destination receives every output under its own name, which is not the
    // job's: the output is the job's when it is that destination.
    if (EqualsNoCase(notice.OutputPath, output_location))
      return true;
  }
  std::string_view file_name = notice.OutputPath;
  if (!separator.empty()) {
    const std::size_t last = file_name.rfind(separator[0]);
    if (last != std::string_view::npos)
      file_name.remove_prefix(last + 1);
  }
  if (file_name.find('.') == std::string_view::npos)
    return false;
  int32_t extension = ExtensionLength(notice.OutputPath, file_name);
  if (extension < 0)
    extension = 0;
  const std::size_t cut = static_cast<std::size_t>(extension) + 1;
  const std::string base =
      AsciiLower(file_name.size() > cut ? file_name.substr(0, file_name.size() - cut) : "");
  if (EqualsNoCase(base, job.Name))
    return true;
  if (base.size() < 8)
    return false;
  std::string padded = job.Name;
  if (padded.size() < 8)
    padded.resize(8, '0');
  for (std::size_t p = 0; p < 8; ++p) {
    if (AsciiLower(base[p]) != AsciiLower(padded[p]))
      return AllDigits(std::string_view(base).substr(base.size() - (8 - p)));
  }
  // All eight agree: the output is the job's when it is the name cut (or filled) to eight.
  return base.size() == 8;
}

bool ApplyJobNotify(const config::SettingsRecord& settings, JobRecord& job, JobNotice& saved,
                    std::string_view text) {
  const std::optional<JobNotice> notice = ParseJobNotify(text);
  if (!notice)
    return false;
  switch (notice->Kind) {
    case kNoticeStart:
      if (!MatchJobOutput(settings, job, *notice))
        return false;
      saved = *notice;
      job.Status = kJobPrinting;
      return true;
    case kNoticePass:
    case kNoticeFail:
    case kNoticeAbort:
      if (saved.Kind != kNoticeStart || notice->JobNumber != saved.JobNumber ||
          !EqualsNoCase(notice->OutputPath, saved.OutputPath))
        return false;
      job.Status = notice->Kind == kNoticePass   ? kJobPassed
                   : notice->Kind == kNoticeFail ? kJobFailed
                                                 : kJobAborted;
      return true;
    default:
      return false;
  }
}

}  // namespace nb::engine
