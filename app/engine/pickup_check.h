// Complete-file pick-up (SettleSeconds): a file of the input folder is taken into a pass only
// when no other process holds it open for writing and its size and modification time have not
// changed for the settle time. Size and time are remembered per name from pass to pass; a name
// seen for the first time, or changed, or being written, waits for a later pass.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nb::engine {

class CompleteFilePickUp {
 public:
  using Clock = std::chrono::steady_clock;

  // Keeps in names (file names of folder, a drive path) those complete at now, in their order.
  // What the others look like is remembered; names no longer listed are forgotten. When the
  // folder cannot be read for writers, nothing is taken.
  void Filter(std::string_view folder, std::chrono::seconds settle, std::vector<std::string>& names,
              Clock::time_point now);

  // How many names are remembered over every folder.
  std::size_t Remembered() const;

 private:
  struct Seen {
    int64_t size = -1;
    int64_t modified_ns = 0;
    Clock::time_point since;  // when it was first seen with this size and time, unwritten
  };
  // By folder (lower case), then by name as stored.
  std::map<std::string, std::unordered_map<std::string, Seen>> folders_;
};

}  // namespace nb::engine
