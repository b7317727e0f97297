// Checks that a test's child processes get no descriptor of the test beyond their standard
// input, output and error: what a new child inherits (through the fd_report program), and which
// of a running child's descriptors are pipes or sockets the test process holds too.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace nb::testing {

// The path of the fd_report program.
std::string FdReportProgram();

// The descriptors in fd_report's line ("fds 3=pipe:[12] 7=/tmp/x") that leaked from this
// process ("3=pipe:[12]"): those it did not have already when it started (its runner's, which
// ctest passes on, are not the test's to close). One "unreadable report: <line>" entry when the
// line is not such a report.
std::vector<std::string> LeaksInFdReport(const std::string& line);

// The descriptors beyond 0-2 of process pid that are pipes or sockets this process has open as
// well ("5=socket:[123]"), leaving out those this process had when it started: ends of the
// test's own connections and pipes that leaked into it.
std::vector<std::string> DescriptorsSharedWith(pid_t pid);

}  // namespace nb::testing
