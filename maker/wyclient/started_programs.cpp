// The table of applications RunApplication started.
#include "maker/wyclient/started_programs.h"

#include <utility>

namespace nb::maker {

// Holds each started process in a map under its pid; Keep sweeps out ended ones before it updates
// last_, so the sweep still spares the entry that was newest until then.
int32_t StartedPrograms::Keep(process::Process started) {
  ForgetEnded();
  const auto handle = static_cast<int32_t>(started.pid());
  started_[handle] = std::move(started);
  last_ = handle;
  return handle;
}

std::optional<pid_t> StartedPrograms::ProcessOf(int32_t handle) const {
  if (started_.count(handle) == 0) {
    return std::nullopt;
  }
  return static_cast<pid_t>(handle);
}

void StartedPrograms::Clear() {
  started_.clear();
  last_ = 0;
}

void StartedPrograms::ForgetEnded() {
  for (auto entry = started_.begin(); entry != started_.end();) {
    // The handle is compared first, so the newest entry stays known to ProcessOf even after it
    // ends.
    if (entry->first != last_ && !entry->second.IsRunning()) {
      entry = started_.erase(entry);  // IsRunning reaped it
    } else {
      ++entry;
    }
  }
}

}  // namespace nb::maker
