// Kept drive-path lookups (path_lookup.h).
#include "platform/files/path_lookup.h"

#include "platform/files/resolve.h"
#include "platform/world/world.h"

namespace nb::files {

Result<KeptLookup> LookUpForKeeping(std::string_view drive_path) {
  // Taken before Resolve stats any folder, so IsSettled compares each stamp with a time no later
  // than the search itself.
  const timespec before = CoarseNow();
  internal::ResolveTrace trace;
  Result<internal::ResolvedPath> resolved = internal::Resolve(drive_path, &trace);
  if (!resolved)
    return resolved.error();
  KeptLookup out;
  out.host = resolved->host;
  out.exists = resolved->exists;
  out.folder_exists = resolved->folder_exists;
  out.drive_letter = trace.drive_letter;
  out.drive_root = trace.drive_root;
  out.keepable = trace.complete;
  for (const auto& [folder, st] : trace.searched_folders) {
    // One unsettled folder makes the whole lookup unkeepable, and later settled ones cannot
    // restore it.
    out.keepable = out.keepable && IsSettled(st, before);
    out.searched_folders.emplace_back(folder, StampOf(st));
  }
  return out;
}

// Checks the drive, then the folders, then the entry; a false answer means the path must be
// resolved again.
bool LookupStillHolds(const KeptLookup& lookup, struct stat* entry_st) {
  Result<std::shared_ptr<const std::vector<world::DriveMapping>>> map = world::CurrentDriveMap();
  if (!map)
    return false;
  bool same_drive = false;
  for (const world::DriveMapping& m : **map) {
    if (m.letter == lookup.drive_letter)
      same_drive = m.host_root == lookup.drive_root;
  }
  if (!same_drive)
    return false;
  for (const auto& [folder, stamp] : lookup.searched_folders) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !(StampOf(st) == stamp))
      return false;
  }
  // For a missing entry the unchanged folder stamps are the proof, so entry_st is left untouched.
  if (!lookup.exists)
    return true;
  struct stat st {};
  // Needed even when the stamps match, because a name found exactly records no folder.
  if (stat(lookup.host.c_str(), &st) != 0)
    return false;
  if (entry_st != nullptr)
    *entry_st = st;
  return true;
}

}  // namespace nb::files
