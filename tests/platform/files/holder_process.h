// Starts the files_holder helper (directly, no shell) and waits, bounded, for its "ready".
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace nb::files::testing {

class HolderProcess {
 public:
  HolderProcess() = default;
  ~HolderProcess();
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;

  // Starts the helper with args and waits for its first line; true when it was "ready".
  // first_line() tells what it said otherwise.
  bool Start(const std::vector<std::string>& args,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Closes its input so that it closes the file and exits; waits for that (bounded).
  void Stop();

  const std::string& first_line() const { return first_line_; }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string first_line_;
};

}  // namespace nb::files::testing
