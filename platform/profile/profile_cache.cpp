// Kept profile paths and documents (profile_cache.h).
#include "platform/profile/profile_cache.h"

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/base/file_check_scope.h"
#include "platform/files/path_lookup.h"
#include "platform/profile/profile_file.h"
#include "platform/world/world.h"

namespace nb::profile {
namespace {

// Bounds on what is kept: the program reads a handful of files; a process that reads many
// starts over rather than growing without end.
constexpr std::size_t kMaxKeptFiles = 64;
constexpr std::size_t kMaxKeptFileBytes = 4 * 1024 * 1024;

struct KeptDocument {
  FileStamp stamp;
  std::shared_ptr<const Document> document;
};

struct Kept {
  std::mutex mutex;
  bool keeping = true;
  std::unordered_map<std::string, files::KeptLookup> lookups;  // by drive path
  std::unordered_map<std::string, KeptDocument> documents;     // by host path
};

Kept& TheKept() {
  static Kept kept;
  return kept;
}

// Only a drive path with its letter and root names the same file whatever the current
// directory is.
bool IsAbsoluteDrivePath(std::string_view path) {
  return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

bool KeepingProfiles() {
  Kept& kept = TheKept();
  std::lock_guard guard(kept.mutex);
  return kept.keeping;
}

RtError MissingError(const files::KeptLookup& lookup) {
  return MakeRtError(lookup.folder_exists ? kErrFileNotFound : kErrPathNotFound);
}

// What this thread found first, per drive path, in the round of its consistency scope.
struct ScopeView {
  uint64_t round = 0;
  std::string world_root;  // drive paths mean other files in another world
  std::unordered_map<std::string, Result<std::shared_ptr<const Document>>> documents;
};

ScopeView& ThisThreadsView() {
  thread_local ScopeView view;
  return view;
}

Result<std::shared_ptr<const Document>> CheckedDocument(const std::string& drive_path);

}  // namespace

Result<std::shared_ptr<const Document>> CurrentDocument(std::string_view file_name) {
  Result<std::string> drive_path = ProfileDrivePath(file_name);
  if (!drive_path)
    return drive_path.error();
  const uint64_t round = CurrentCheckRound();
  if (round == 0 || !IsAbsoluteDrivePath(*drive_path) || !KeepingProfiles())
    return CheckedDocument(*drive_path);
  Result<std::string> world_root = world::WorldRoot();
  if (!world_root)
    return CheckedDocument(*drive_path);
  ScopeView& view = ThisThreadsView();
  if (view.round != round || view.world_root != *world_root) {
    view.documents.clear();
    view.round = round;
    view.world_root = std::move(*world_root);
  }
  const auto seen = view.documents.find(*drive_path);
  if (seen != view.documents.end())
    return seen->second;
  Result<std::shared_ptr<const Document>> document = CheckedDocument(*drive_path);
  if (view.documents.size() < kMaxKeptFiles)
    view.documents.insert_or_assign(*drive_path, document);
  return document;
}

namespace {

// The document of a drive path as checked against its file now.
Result<std::shared_ptr<const Document>> CheckedDocument(const std::string& drive_path) {
  const timespec before = CoarseNow();  // before any stat of the file
  Kept& kept = TheKept();
  std::lock_guard guard(kept.mutex);

  struct stat st {};
  bool stated = false;
  const files::KeptLookup* lookup = nullptr;
  const bool absolute = kept.keeping && IsAbsoluteDrivePath(drive_path);
  if (absolute) {
    const auto found = kept.lookups.find(drive_path);
    if (found != kept.lookups.end()) {
      if (files::LookupStillHolds(found->second, &st)) {
        lookup = &found->second;
        stated = lookup->exists;
      } else {
        kept.lookups.erase(found);
      }
    }
  }
  files::KeptLookup fresh;
  if (lookup == nullptr) {
    Result<files::KeptLookup> looked_up = files::LookUpForKeeping(drive_path);
    if (!looked_up)
      return looked_up.error();
    fresh = std::move(*looked_up);
    lookup = &fresh;
    if (absolute && fresh.keepable) {
      if (kept.lookups.size() >= kMaxKeptFiles)
        kept.lookups.clear();
      lookup = &kept.lookups.insert_or_assign(drive_path, std::move(fresh)).first->second;
    }
  }
  if (!lookup->exists)
    return MissingError(*lookup);
  const std::string& host = lookup->host;  // the kept lookups stay as they are from here on

  const auto document = kept.keeping ? kept.documents.find(host) : kept.documents.end();
  if (document != kept.documents.end()) {
    if (!stated)
      stated = stat(host.c_str(), &st) == 0;
    if (stated && StampOf(st) == document->second.stamp)
      return document->second.document;
    kept.documents.erase(document);
  }

  struct stat read_st {};
  Result<std::string> bytes = ReadProfileBytes(host, &read_st);
  if (!bytes)
    return bytes.error();
  const bool keep =
      kept.keeping && bytes->size() <= kMaxKeptFileBytes && IsSettled(read_st, before);
  auto parsed = std::make_shared<const Document>(Document::ParseOwned(std::move(*bytes)));
  if (keep) {
    if (kept.documents.size() >= kMaxKeptFiles)
      kept.documents.clear();
    kept.documents.insert_or_assign(host, KeptDocument{StampOf(read_st), parsed});
  }
  return parsed;
}

}  // namespace

void SetKeepingProfiles(bool keep) {
  Kept& kept = TheKept();
  std::lock_guard guard(kept.mutex);
  kept.keeping = keep;  // what is kept stays checked against the files when it is used again
}

void ForgetKeptProfiles() {
  Kept& kept = TheKept();
  std::lock_guard guard(kept.mutex);
  kept.lookups.clear();
  kept.documents.clear();
  ThisThreadsView().documents.clear();
  RenewFileChecks();  // a write of this process is seen by the next read, also within a scope
}

}  // namespace nb::profile
