// Ending a process with everything it started: the descendants are found through the parent
// ids in /proc, stopped so that none can start more, and killed together with the root.
#pragma once

#include <sys/types.h>

#include <vector>

#include "platform/base/result.h"

namespace nb::process {

// The process ids below root (children, their children, ...), root itself not included.
std::vector<pid_t> Descendants(pid_t root);

// Whether pid names a process that has not ended (a zombie has ended).
bool ProcessRuns(pid_t pid);

// Ends root and every descendant with SIGKILL; the ended ones are reaped by whoever waits for
// them (their parents). Only a root that is a child of this process is ended (a handle whose
// process was reaped and whose id went to another program is left alone): 5 otherwise.
// Nothing to do for a root that has already ended.
Status EndChildProcessTree(pid_t root);

}  // namespace nb::process
