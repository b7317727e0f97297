// The applications RunApplication started, by the handle it gave out (the process id): kept so
// that each is reaped once it ends, and so that a handle can be told from a made-up number.
// Ended ones are forgotten at the next start, except the most recent, whose handle the
// program still holds.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <map>
#include <optional>

#include "platform/process/process.h"

namespace nb::maker {

class StartedPrograms {
 public:
  // Keeps a started process; its handle.
  int32_t Keep(process::Process started);
  // The process id behind a handle this table gave out; nothing for others.
  std::optional<pid_t> ProcessOf(int32_t handle) const;
  // Lets go of every process (the running ones keep running).
  void Clear();

 private:
  void ForgetEnded();
  std::map<int32_t, process::Process> started_;
  int32_t last_ = 0;
};

}  // namespace nb::maker
