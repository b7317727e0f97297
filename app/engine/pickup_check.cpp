// Complete-file pick-up (see pickup_check.h).
#include "app/engine/pickup_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_set>

#include "platform/base/ansi.h"
#include "platform/files/files.h"
#include "platform/files/open_writers.h"

namespace nb::engine {

// Compares each listed file with what the previous call stored for the same folder and leaves in
// names just those that have stood still long enough. Filter builds a fresh table from the current
// listing and puts it in place of the old one at the end. The history lives in memory, as long as
// the object does; Remembered sums the tables.
void CompleteFilePickUp::Filter(std::string_view folder, std::chrono::seconds settle,
                                std::vector<std::string>& names, Clock::time_point now) {
  std::unordered_map<std::string, Seen>& known = folders_[AsciiLower(folder)];
  const Result<std::unordered_set<std::string>> writers = files::NamesOpenForWriting(folder);
  const Result<std::string> host = files::ResolveHostPath(folder);
  const int directory = host.ok() ? open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  // This early return leaves the folder's table as it was, so one unreadable pass does not restart
  // any settle time.
  if (!writers.ok() || directory < 0) {
    if (directory >= 0)
      close(directory);
    names.clear();
    return;
  }

  std::unordered_map<std::string, Seen> listed;
  listed.reserve(names.size());
  std::vector<std::string> complete;
  for (std::string& name : names) {
    struct stat info {};
    if (fstatat(directory, name.c_str(), &info, 0) != 0)
      continue;  // gone since the listing
    Seen now_seen;
    now_seen.size = static_cast<int64_t>(info.st_size);
    now_seen.modified_ns =
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    now_seen.since = now;
    const auto before = known.find(name);
    // Being written counts as a change: the settle time starts again once the writer is gone.
    const bool unchanged = before != known.end() && before->second.size == now_seen.size &&
                           before->second.modified_ns == now_seen.modified_ns &&
                           !writers->contains(name);
    if (unchanged)
      now_seen.since = before->second.since;
    // With a settle of 5 s, a file first seen at 0 s is held at 3 s and taken at 6 s. Even a
    // settle of 0 needs two calls, as a new name has nothing to match. The name is copied here
    // because the next step moves it away.
    if (unchanged && now - now_seen.since >= settle)
      complete.push_back(name);
    listed.emplace(std::move(name), now_seen);
  }
  close(directory);
  known = std::move(listed);
  names = std::move(complete);
}

std::size_t CompleteFilePickUp::Remembered() const {
  std::size_t count = 0;
  for (const auto& folder : folders_)
    count += folder.second.size();
  return count;
}

}  // namespace nb::engine
