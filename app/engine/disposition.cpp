// Output delivery, filing of originals, text extraction and the Maker's log at the end of a run.
#include "app/engine/disposition.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "app/config/locations.h"
#include "app/config/text_helpers.h"
#include "app/engine/job_log.h"
#include "app/engine/support_library.h"
#include "app/maker/maker_client.h"
#include "platform/base/ansi.h"
#include "platform/base/percent_encoding.h"
#include "platform/base/rt_error.h"
#include "platform/files/files.h"
#include "platform/world/world.h"

namespace nb::engine {
namespace {

constexpr std::string_view kReadyExt = "vx";
constexpr std::string_view kReadyApplication = "Nimbrel";
constexpr std::string_view kReadyWarning = "This document is already in Nimbrel format";
constexpr std::string_view kNoApplication = "none";
constexpr std::string_view kNotDeliveredWarning = "The document could not be delivered: ";
constexpr std::string_view kKeptInPlaceWarning = "The original was left in place: ";

Status Shown(const Status& failure) {
  config::ShowUnexpectedError(static_cast<int16_t>(failure.code()), failure.error().description);
  return failure;
}

bool Exists(std::string_view path) {
  return files::GetAttributes(path).ok();
}

// Read-only files are made normal before they are replaced or deleted.
void MakeNormal(std::string_view path) {
  (void)files::SetAttributes(path, files::kAttrNormal);
}

// Deletes a file, read-only or not; 53 when it is missing.
Status DeleteNormal(std::string_view path) {
  const Result<uint32_t> attributes = files::GetAttributes(path);
  if (!attributes)
    return attributes.error();
  MakeNormal(path);
  Status deleted = files::Delete(path);
  if (!deleted.ok() && (*attributes & files::kAttrReadOnly) != 0)
    (void)files::SetAttributes(path, *attributes);
  return deleted;
}

// A name beside path that is not taken, for moving an old target out of the way.
std::string AsideName(std::string_view path) {
  for (int n = 1;; ++n) {
    std::string aside = std::string(path) + ".old" + std::to_string(n);
    if (!Exists(aside) || n == 1000)
      return aside;
  }
}

// Rename onto an existing target: the old target is moved aside first and put back when the
// rename fails, so that a failure loses neither file.
Status RenameOver(std::string_view from, std::string_view to) {
  MakeNormal(to);
  const std::string aside = AsideName(to);
  Status moved_aside = files::Rename(to, aside);
  if (!moved_aside.ok())
    return moved_aside;
  Status renamed = files::Rename(from, to);
  if (!renamed.ok()) {
    (void)files::Rename(aside, to);
    return renamed;
  }
  (void)files::Delete(aside);
  return Ok();
}

// Copies from over to (a read-only target is made normal first; the copy itself goes through
// a temporary name in to's folder and a rename).
Status CopyReplacing(std::string_view from, std::string_view to) {
  if (Exists(to))
    MakeNormal(to);
  return files::Copy(from, to);
}

// Copy, then delete the source. A source that cannot be deleted takes its copy back with it,
// so that the file is never in two places.
Status CopyAndDelete(std::string_view from, std::string_view to) {
  Status copied = CopyReplacing(from, to);
  if (!copied.ok())
    return copied;
  Status deleted = DeleteNormal(from);
  if (!deleted.ok() && deleted.code() != kErrFileNotFound) {
    (void)DeleteNormal(to);
    return deleted;
  }
  return Ok();
}

// Paths of one target compare equal: drive paths by their parsed form, all without case.
std::string TargetKey(std::string_view path) {
  if (config::LocationScheme(path).size() == 1) {
    const Result<world::DrivePath> parsed = world::ParseDrivePath(path);
    if (parsed.ok())
      return AsciiLower(world::FormatDrivePath(*parsed));
  }
  return AsciiLower(path);
}

bool IsHttp(std::string_view location) {
  return config::LocationScheme(location) == "http";
}

// The output's place: a drive path in the Output location, or for an http Output directory its
// URL with the file name percent-encoded (a specific http destination is used as configured).
std::string DeliveryTarget(const config::SettingsRecord& settings, int slot,
                           const std::string& file) {
  const std::string& location = settings.Locations[static_cast<std::size_t>(slot)];
  if (IsHttp(location) && !location.empty() && location.back() == '/')
    return location + PercentEncodeName(file);
  return config::SlotPath(settings, file, slot);
}

// One PUT of a local file; the cause when it did not succeed.
std::optional<std::string> PutOnce(const config::SettingsRecord& settings, const std::string& url,
                                   const std::string& local) {
  const Result<int32_t> sent = SendVXViaHTTP(url, local, settings.Authorization);
  if (!sent)
    return sent.error().description;
  if (*sent != 1)
    return "the upload to " + url + " did not succeed";
  return std::nullopt;
}

// With UploadConfirm: the length the server announces for url must be the local file's.
std::optional<std::string> ConfirmOnce(const config::SettingsRecord& settings,
                                       const std::string& url, const std::string& local) {
  Result<files::OpenFile> file = files::Open(local, files::Access::kRead, files::kShareReadWrite,
                                             files::Disposition::kOpenExisting);
  const Result<uint64_t> size = file ? file->Size() : Result<uint64_t>(file.error());
  if (!size)
    return size.error().description;
  file->Close();
  int32_t length = -1;
  const Result<int32_t> status = CheckVXViaHTTP(url, settings.Authorization, length);
  const std::string unconfirmed = "the upload to " + url + " was not confirmed: ";
  if (!status)
    return unconfirmed + status.error().description;
  if (*status <= 0)
    return unconfirmed + "the server did not answer";
  if (*status < 200 || *status > 299)
    return unconfirmed + "the server answered HTTP status " + std::to_string(*status);
  if (length < 0 || static_cast<uint64_t>(length) != *size)
    return unconfirmed + "the server holds " +
           (length < 0 ? std::string("a document of unknown length")
                       : std::to_string(length) + " bytes") +
           " of " + std::to_string(*size);
  return std::nullopt;
}

// Uploads a local file; the cause when the upload did not succeed. With UploadRetries a failed
// (or, with UploadConfirm, unconfirmed) upload is sent again after a wait that doubles each
// time; each wait is short (kMaxUploadRetryWait at most), so that the program's one thread is
// never held long.
std::optional<std::string> Upload(const config::SettingsRecord& settings, const std::string& url,
                                  const std::string& local) {
  const int attempts = 1 + std::max<int>(0, settings.UploadRetries);
  int32_t wait = std::clamp(settings.UploadRetryWait, 0, config::kMaxUploadRetryWait);
  std::optional<std::string> cause;
  for (int attempt = 1;; ++attempt) {
    cause = PutOnce(settings, url, local);
    if (!cause && settings.UploadConfirm != 0)
      cause = ConfirmOnce(settings, url, local);
    if (!cause || attempt >= attempts)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    wait = std::min(wait * 2, config::kMaxUploadRetryWait);
  }
  if (cause && attempts > 1)
    *cause += " (" + std::to_string(attempts) + " attempts)";
  return cause;
}

std::string CauseOf(const Status& failure, std::string_view path) {
  if (failure.code() == kErrFileNotFound)
    return "File not found: " + std::string(path);
  return failure.error().description;
}

// Records of a log text, each with its empty line; a last one without it counts as well.
std::vector<std::string> SplitRecords(const std::string& text) {
  std::vector<std::string> records;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n\r\n", start);
    if (end == std::string::npos) {
      records.push_back(text.substr(start));
      break;
    }
    records.push_back(text.substr(start, end + 4 - start));
    start = end + 4;
  }
  return records;
}

}  // namespace

Status MoveReplacing(std::string_view from, std::string_view to) {
  const bool same_drive = !from.empty() && !to.empty() && AsciiLower(from[0]) == AsciiLower(to[0]);
  Status moved;
  if (same_drive) {
    if (EqualsNoCase(from, to))
      return Ok();
    moved = files::Rename(from, to);
    if (moved.code() == kErrFileExists)
      moved = RenameOver(from, to);
    // A rename that does not find the file is tried as a copy (then the source is deleted,
    // so that it does not stay in both places).
    if (moved.code() == kErrFileNotFound)
      moved = CopyAndDelete(from, to);
  } else {
    moved = CopyAndDelete(from, to);
  }
  if (moved.ok() || moved.code() == kErrFileNotFound)
    return moved;
  return Shown(moved);
}

void ExtractDocumentText(std::string_view document_path, std::string_view text_path) {
  const Result<int32_t> document = maker::vxdCreateDocument(document_path, -1, 0, 0);
  if (!document || *document == 0)
    return;
  std::string text;
  const Result<int32_t> pages = maker::vxdGetPageCount(*document);
  for (int32_t page = 1; pages && page <= *pages; ++page) {
    char* page_text = nullptr;
    int32_t length = 0;
    const Result<int32_t> got = maker::vxdGetPageText(*document, page, &page_text, &length, 0);
    if (!got || (*got & 0xFFFF) == 0 || page_text == nullptr || length <= 0)
      continue;
    // The whole page, also one longer than a 16-bit count holds.
    text.append(page_text, static_cast<std::size_t>(length));
    (void)maker::vxFreeMem(page_text);
  }
  (void)maker::vxdDestroyDocument(*document);
  if (Exists(text_path))
    MakeNormal(text_path);
  (void)files::WriteFileAtomically(text_path, text);
}

void CopyMakerLog(const config::SettingsRecord& settings) {
  if (config::SourceSlot(settings) != config::SLOT_WORK)
    return;
  const std::string work_log = config::SlotPath(settings, kJobLogName, config::SLOT_WORK);
  const std::string maker_log = config::SlotPath(settings, kJobLogName, config::SLOT_MAKER);
  if (TargetKey(work_log) == TargetKey(maker_log))
    return;
  const Result<std::string> work_text = files::ReadWholeFile(work_log);
  if (!work_text) {
    // No log there (nothing printed, or the Work location was never made): nothing to bring.
    if (work_text.code() != kErrFileNotFound && work_text.code() != kErrPathNotFound)
      (void)Shown(work_text.error());
    return;
  }
  Result<std::string> maker_text = files::ReadWholeFile(maker_log);
  if (!maker_text && maker_text.code() != kErrFileNotFound) {
    (void)Shown(maker_text.error());
    return;
  }
  // The Maker directory's log holds the earlier copies of the Work log and the program's own
  // records; a copy over it would drop the latter. Records of the Work log count off against
  // equal ones already there, and the rest is appended.
  std::string merged = maker_text ? *maker_text : std::string();
  std::map<std::string, int> present;
  for (std::string& record : SplitRecords(merged))
    ++present[std::move(record)];
  std::string added;
  for (std::string& record : SplitRecords(*work_text)) {
    auto known = present.find(record);
    if (known != present.end() && known->second > 0)
      --known->second;
    else
      added += record;
  }
  if (added.empty())
    return;
  if (!merged.empty() && merged.back() != '\n')
    merged += "\r\n";
  merged += added;
  if (maker_text)
    MakeNormal(maker_log);
  const Status written = files::WriteFileAtomically(maker_log, merged);
  if (!written.ok())
    (void)Shown(written);
}

void DispositionSteps::BeginSweep() {
  written_.clear();
  delivered_.clear();
  undelivered_.clear();
  ready_pending_.clear();
}

bool DispositionSteps::Written(const std::string& target) const {
  return written_.count(TargetKey(target)) != 0;
}

void DispositionSteps::Remember(const std::string& target) {
  written_.insert(TargetKey(target));
}

bool DispositionSteps::OutputTakenThisSweep(const config::SettingsRecord& settings,
                                            const JobRecord& job) const {
  return Written(DeliveryTarget(settings, config::SLOT_OUTPUT, job.Name + ".vx"));
}

void DispositionSteps::FailDelivery(JobRecord& job, const std::string& source_key,
                                    std::string_view cause) {
  job.Status = kJobFailed;
  undelivered_.insert(source_key);
  delivered_.erase(source_key);
  const bool ready = ready_pending_.erase(source_key) != 0 || job.Ext == kReadyExt;
  WriteLogRecord(ready ? kReadyApplication : kNoApplication, job,
                 std::string(kNotDeliveredWarning) + std::string(cause), "failed");
}

void DispositionSteps::DeliverReadyDocument(config::SettingsRecord& settings, JobRecord& job) {
  const std::string file = job.Name + ".vx";
  const std::string out = config::SlotPath(settings, file, config::SourceSlot(settings));
  const std::string source_key =
      TargetKey(config::SlotPath(settings, LoggedFileName(job), config::SourceSlot(settings)));
  job.Status = kJobPassed;
  // With the Work location in use the document already lies where the Maker's outputs do, and
  // DeliverOutput delivers it: its success is logged once that has worked.
  if (config::MakerOutputSlot(settings) == config::SLOT_WORK) {
    ready_pending_.insert(source_key);
    return;
  }
  const std::string target = DeliveryTarget(settings, config::MakerOutputSlot(settings), file);
  // A second document of this sweep with the same output name would replace the first.
  if (Written(target)) {
    FailDelivery(job, source_key,
                 "another document of this pass was already delivered as " + target);
    return;
  }
  if (!IsHttp(target)) {
    if (out != target) {
      const Status copied = CopyReplacing(out, target);
      if (!copied.ok()) {
        FailDelivery(job, source_key, CauseOf(copied, out));
        return;
      }
    }
  } else if (const std::optional<std::string> refused = Upload(settings, target, out)) {
    FailDelivery(job, source_key, *refused);
    return;
  }
  Remember(target);
  delivered_.insert(source_key);
  WriteLogRecord(kReadyApplication, job, kReadyWarning, "success");
}

void DispositionSteps::DeliverOutput(config::SettingsRecord& settings, JobRecord& job) {
  // Only a passed job has an output to deliver.
  if (job.Status != kJobPassed)
    return;
  const std::string file = job.Name + ".vx";
  const std::string target = DeliveryTarget(settings, config::SLOT_OUTPUT, file);
  const int source_slot = config::SourceSlot(settings);
  const std::string original = config::SlotPath(settings, LoggedFileName(job), source_slot);
  const std::string source_key = TargetKey(original);
  const bool ready = EqualsNoCase(job.Ext, kReadyExt);
  if (source_slot == config::SLOT_WORK) {
    // Within one sweep a later document must not replace an output, or a filed original,
    // written earlier: it fails, and its original goes to Failed Originals.
    if (Written(target)) {
      FailDelivery(job, source_key,
                   "another document of this pass was already delivered as " + target);
      return;
    }
    if (settings.LocTypes[config::SLOT_PASS] != config::kLocTypeDelete &&
        Written(config::SlotPath(settings, LoggedFileName(job), config::SLOT_PASS))) {
      FailDelivery(job, source_key,
                   "another original of this pass was already filed as " +
                       config::SlotPath(settings, LoggedFileName(job), config::SLOT_PASS));
      return;
    }
    const std::string out = config::SlotPath(settings, file, config::SLOT_WORK);
    if (!IsHttp(target)) {
      // A Veltrex input is its own output: it is copied, and filed later as the original.
      const Status delivered = ready ? CopyReplacing(out, target) : MoveReplacing(out, target);
      if (!delivered.ok()) {
        FailDelivery(job, source_key, CauseOf(delivered, out));
        return;
      }
    } else {
      // A refused upload keeps the output in the Work location.
      if (const std::optional<std::string> refused = Upload(settings, target, out)) {
        FailDelivery(job, source_key, *refused);
        return;
      }
      if (!ready) {
        const Status deleted = DeleteNormal(out);
        if (!deleted.ok() && deleted.code() != kErrFileNotFound)
          (void)Shown(deleted);
      }
    }
    if (ready_pending_.erase(source_key) != 0)
      WriteLogRecord(kReadyApplication, job, kReadyWarning, "success");
  }
  // Without the Work location the Maker wrote (or sent) the output itself.
  Remember(target);
  delivered_.insert(source_key);
  if (settings.ExtractText != 0 && !IsHttp(target) && target.size() >= 2)
    ExtractDocumentText(target, target.substr(0, target.size() - 2) + "txt");
}

void DispositionSteps::FileAsFailed(const config::SettingsRecord& settings, const JobRecord& job,
                                    const std::string& from, const std::string& source_key) {
  const bool undelivered = undelivered_.count(source_key) != 0;
  if (settings.LocTypes[config::SLOT_FAIL] == config::kLocTypeDelete) {
    // The original of a document that could not be delivered is all that is left of it.
    if (undelivered) {
      WriteLogRecord(kNoApplication, job,
                     std::string(kKeptInPlaceWarning) + "its document was not delivered", "failed");
      return;
    }
    const Status deleted = DeleteNormal(from);
    if (!deleted.ok() && deleted.code() != kErrFileNotFound)
      (void)Shown(deleted);
    return;
  }
  const std::string to = config::SlotPath(settings, LoggedFileName(job), config::SLOT_FAIL);
  if (Written(to)) {
    WriteLogRecord(kNoApplication, job,
                   std::string(kKeptInPlaceWarning) +
                       "another original of this pass was already filed as " + to,
                   "failed");
    return;
  }
  if (MoveReplacing(from, to).ok())
    Remember(to);
}

void DispositionSteps::FileOriginal(config::SettingsRecord& settings, const JobRecord& job) {
  const std::string from =
      config::SlotPath(settings, LoggedFileName(job), config::SourceSlot(settings));
  const std::string source_key = TargetKey(from);
  const bool delivered = delivered_.count(source_key) != 0;
  if (job.Status == kJobPassed && delivered) {
    if (settings.LocTypes[config::SLOT_PASS] == config::kLocTypeDelete) {
      const Status deleted = DeleteNormal(from);
      if (!deleted.ok() && deleted.code() != kErrFileNotFound)
        (void)Shown(deleted);
    } else {
      const std::string to = config::SlotPath(settings, LoggedFileName(job), config::SLOT_PASS);
      if (Written(to)) {
        FileAsFailed(settings, job, from, source_key);
      } else if (MoveReplacing(from, to).ok()) {
        Remember(to);
      }
    }
  } else if (job.Status == kJobPassed) {
    // Passed but its output never reached the Output location: the original is not deleted.
    undelivered_.insert(source_key);
    FileAsFailed(settings, job, from, source_key);
  } else {
    FileAsFailed(settings, job, from, source_key);
  }
  delivered_.erase(source_key);
  undelivered_.erase(source_key);
  ready_pending_.erase(source_key);
}

void DispositionSteps::CopyMakerLog(const config::SettingsRecord& settings) {
  engine::CopyMakerLog(settings);
}

void DispositionSteps::WriteLogRecord(std::string_view application, const JobRecord& job,
                                      std::string_view warning, std::string_view status) {
  engine::WriteLogRecord(settings_, application, job, warning, status);
  if (log_observer_)
    log_observer_(warning, status);
}

bool DispositionSteps::ApplyJobNotify(JobRecord& job, JobNotice& saved, std::string_view text) {
  return engine::ApplyJobNotify(settings_, job, saved, text);
}

}  // namespace nb::engine
