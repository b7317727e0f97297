// The spool: the world's folder of print jobs on their way to a print processor.
//
//   <world>/spool/                mode 0700, owned by the user; made (or tightened) on first use
//   <world>/spool/<n>.job         a job waiting for its processor (n without leading zeros)
//   <world>/spool/last-job        the last job number given, under the lock of spool.lock
//   <world>/spool/damaged/<n>.job a job file the reader refused, with <n>.reason beside it
//   <world>/spool/failed/<n>.job  a job its processor gave up on, with <n>.reason beside it
//
// Writing a job: a number is taken under an exclusive lock (the highest of last-job and every
// job file present, plus one, so numbers stay unique among concurrent writers and after a lost
// counter), the text goes to a temporary name in the spool, is flushed with fsync and renamed
// into place; on any failure the temporary file is removed, so a job file is there whole or not
// at all. Full disks and file-size limits give 61 "Disk full".
// Jobs are never deleted except by a processor's hand-over having finished them; a damaged or
// failed job is moved aside with its reason, never lost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/print/job.h"

namespace nb::print {

// The spool folder's host path, made mode 0700 when missing. Refused with 70 when it is not
// a folder of this user; a folder of this user with a wider mode is tightened to 0700.
Result<std::string> SpoolFolder();

// Gives the job its number (job.number is set), writes it into the spool and returns the job
// file's host path.
Result<std::string> WriteSpoolJob(PrintJob& job);

// The host path of waiting job n.
std::string SpoolJobPath(const std::string& spool, uint32_t number);

// A job file read strictly (at most kMaxJobFileBytes): 53 when it is not there, 57 with the
// reason when it is damaged or no regular file.
Result<PrintJob> ReadJobFile(const std::string& path);

// A waiting job file, read strictly; a damaged file is moved to damaged/ and its reason is
// given back (error 57).
Result<PrintJob> ReadSpoolJob(const std::string& spool, uint32_t number);

// Whether a file name is that of a waiting job ("<n>.job").
bool IsJobFileName(std::string_view name);

// The numbers of the waiting jobs, in job-number order.
std::vector<uint32_t> WaitingJobNumbers(const std::string& spool);

enum class AsideFolder { kDamaged, kFailed };

// Moves waiting job n into damaged/ or failed/ with a reason file. An earlier file of that
// name there (left from an older world) is kept and the job gets a ".<k>" suffix.
Status MoveJobAside(const std::string& spool, uint32_t number, AsideFolder folder,
                    std::string_view reason);

// Removes waiting job n after its processor finished it.
Status RemoveFinishedJob(const std::string& spool, uint32_t number);

}  // namespace nb::print
