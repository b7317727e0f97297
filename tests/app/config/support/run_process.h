// Runs a program directly (no shell) with a changed environment and working folder, collects
// its standard output and error, and waits for it at most a given time (killed after that).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nb::testing {

struct ProcessResult {
  bool started = false;    // false: the program could not be started (error holds why)
  bool timed_out = false;  // killed after the time-out
  int exit_code = -1;      // the exit status; -1 when killed by a signal
  std::string out;
  std::string err;
  std::string error;
};

// An environment change: NAME and its new value, or nothing to remove NAME.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<EnvChange>& env_changes = {},
                         const std::string& working_folder = "",
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A program from the build's bin folder (NB_BIN_DIR from the environment, else the one compiled
// in).
std::string BinPath(const std::string& name);

}  // namespace nb::testing
