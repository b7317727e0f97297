// Drive-path lookups that a caller may keep (the profile cache does), and the rule that tells
// whether a file's stat still identifies its content.
//
// A kept lookup stays right while the drive still maps to the same host folder, the entry it
// found still exists (names found exactly do not depend on what else is in their folder), and
// every folder whose listing decided a step (a name matched only without regard to case, or
// missing) still has the stamp taken before that listing was read.
//
// Stamps and the timestamp tick. A stamp is the device, inode, size, and modification and
// change times (nanoseconds) of a file. A change by anybody gives a new change time, but only
// from the next tick of the clock the file system stamps with (the kernel's coarse real-time
// clock, a few milliseconds; whole seconds on file systems that keep no fractions): two
// writes within one tick can leave equal stamps. So a stamp is trusted only when it is
// settled: the coarse clock, read before the stat was taken, is past both times by more than
// the file system's granularity (inferred from the times themselves: no nanoseconds at all
// means whole seconds, taken as two). A file changed within that window is read afresh each
// time until it settles. A replacement by rename shows as another inode. The times are
// assumed to come from this machine's clock (local file systems).
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/result.h"

namespace nb::files {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileStamp& other) const;
};

FileStamp StampOf(const struct stat& st);

// The coarse real-time clock, which file systems stamp with. Read it before the stat.
timespec CoarseNow();

// Whether st (taken after clock_before_stat was read) identifies the file's content for good:
// any later change will give another stamp (rule above).
bool IsSettled(const struct stat& st, const timespec& clock_before_stat);

struct KeptLookup {
  std::string host;            // the host path of the entry
  bool exists = false;         // the entry existed
  bool folder_exists = false;  // its folder existed (53 rather than 76 when missing)
  bool keepable = false;       // complete, and every searched folder's stamp settled
  char drive_letter = 0;
  std::string drive_root;
  std::vector<std::pair<std::string, FileStamp>> searched_folders;
};

// Resolves a drive path as every file operation does, noting what the result depends on.
Result<KeptLookup> LookUpForKeeping(std::string_view drive_path);

// Whether lookup (a keepable one) still gives the same result now. When the entry existed,
// entry_st receives its stat (the one that proved it still exists).
bool LookupStillHolds(const KeptLookup& lookup, struct stat* entry_st);

}  // namespace nb::files
