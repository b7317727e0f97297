// The job list of a pass and the walk through the input's subdirectories: listing the input
// directory (or taking the files chosen for a one-file run), splitting names, ordering the jobs
// by [Sequencing] priority and application class, and moving the walking locations (Input and
// every location of type Default, Deep or Subdirectories) one directory at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/settings.h"
#include "app/engine/command_line.h"
#include "app/engine/engine_context.h"
#include "app/engine/pickup_check.h"
#include "app/engine/run_window.h"
#include "platform/base/result.h"

namespace nb::engine {

// The Convert File dialog (the main window's openDialog) as the job list uses it; the main
// window's side is ui::CommonConvertFileDialog.
class ConvertFileDialog {
 public:
  virtual ~ConvertFileDialog() = default;
  virtual Status SetInitDir(std::string_view folder) = 0;
  virtual std::string FileName() const = 0;
  virtual Status SetFileName(std::string_view name) = 0;
  virtual Status SetFlags(int64_t flags) = 0;
  virtual Status SetCancelError(bool cancel_error) = 0;
  // Ok once answered; 32755 when cancelled (with the cancel error set).
  virtual Status ShowOpen() = 0;
};

// Open dialog flags: the file must exist, no read-only box; several files may be chosen.
inline constexpr int64_t kOpenFileFlags = 4100;
inline constexpr int64_t kOpenMultiSelectFlag = 512;

// [Sequencing] of nbostrel.ini: a priority per extension, "Other" for the rest.
inline constexpr std::string_view kSequencingSection = "Sequencing";
inline constexpr int32_t kMaxPriority = 9999;

// A file name split at its extension.
struct SplitName {
  std::string Name;  // without the extension and its dot
  std::string Ext;   // without its dot; empty when there is none
};
// By the Maker client's extension rule; the client library's error when it cannot be reached.
[[nodiscard]] Result<SplitName> SplitExtension(std::string_view file_name);

// The application class of an extension: "<<PS>>" for ps, eps and zps, else the registry
// class of "." + extension, empty when there is none.
std::string ExtensionClass(std::string_view extension);
// The [Sequencing] priority of an extension (default: Other, itself default 0), clamped to
// 0..9999.
int32_t ExtensionPriority(std::string_view extension, int32_t other_priority);

// Orders the jobs: jobs without an extension first, then by descending priority, then by class,
// extension and name (ignoring case); equal jobs keep their order. Each job's AppClass is set
// to its extension's class (empty without an extension). Class and priority are looked up once
// per extension.
void OrderJobs(std::vector<JobRecord>& jobs);

// The chosen files of a dialog file name: "dir name1 name2 ..." (a single full path is split
// at its last backslash; a bare name is taken in input_location) trimmed, lower-cased, with a
// blank after every name. The number of names; 0 when there are none.
int ParseChosenFiles(std::string_view file_name, std::string_view input_location,
                     std::string& text_out);

// The files of a directory as the file list box shows them: in name order, without hidden and
// system files. Empty when the folder is missing (or unreadable: the error is shown).
std::vector<std::string> ListInputFiles(std::string_view directory);

// The location one directory down (drive path, or an http directory ending in "/") or up.
void LocationDown(std::string& location, std::string_view name);
void LocationUp(std::string& location);

// Whether the slot's location follows the walk: Default, Deep or Subdirectories.
bool IsWalkingType(int16_t location_type);

class JobListSteps {
 public:
  JobListSteps(RunWindow& window, const CommandLine& command_line, ConvertFileDialog& dialog)
      : window_(window), command_line_(command_line), dialog_(dialog) {}

  // The pass's ordered jobs; false when there is nothing to convert or the choice was cancelled.
  bool BuildJobList(config::SettingsRecord& settings, std::vector<JobRecord>& jobs);
  void ResetPassWalk(config::SettingsRecord& settings);
  // True when the walking locations now point at the next directory to convert; false when the
  // walk is over (they are back where the run began).
  bool NextSubdirectoryPass(config::SettingsRecord& settings);
  void UnwindLocations(config::SettingsRecord& settings);

  // Shows the Convert File dialog in directory; false when cancelled or it failed (shown).
  bool AskFilesToConvert(std::string_view directory, bool several);

  std::size_t depth() const { return depth_; }

 private:
  bool BuildOneFileList(config::SettingsRecord& settings, std::vector<JobRecord>& jobs);
  // The subdirectories of the input location that the walk enters, in the list box's order.
  std::vector<std::string> WalkableSubdirectories(const config::SettingsRecord& settings) const;
  void AllWalkingUp(config::SettingsRecord& settings) const;

  RunWindow& window_;
  const CommandLine& command_line_;
  ConvertFileDialog& dialog_;
  // The walk: depth 0 at the run's input directory; counters_[d] is one past the next pending
  // name of level d (counters_[d - 1] is where that level's names begin), -1 when done.
  std::size_t depth_ = 0;
  std::vector<int32_t> counters_;
  std::vector<std::string> pending_;
  // With SettleSeconds: the input files seen so far, from pass to pass.
  CompleteFilePickUp pick_up_;
};

}  // namespace nb::engine
