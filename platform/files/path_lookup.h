// Drive-path lookups that a caller may keep (the profile cache does).
//
// A kept lookup stays right while the drive still maps to the same host folder, the entry it
// found still exists (names found exactly do not depend on what else is in their folder), and
// every folder whose listing decided a step (a name matched only without regard to case, or
// missing) still has the stamp taken before that listing was read.
// (Stamps, and when one is settled: platform/base/file_stamp.h.)
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/file_stamp.h"
#include "platform/base/result.h"

namespace nb::files {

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
