// The job list of a pass and the subdirectory walk (see job_list.h).
#include "app/engine/job_list.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "app/config/doc_types.h"
#include "app/config/locations.h"
#include "app/config/profile_helpers.h"
#include "app/config/text_helpers.h"
#include "app/maker/maker_client.h"
#include "platform/base/ansi.h"
#include "platform/files/files.h"
#include "platform/world/world.h"

namespace nb::engine {
namespace {

constexpr std::size_t kWalkedSlotCount =
    5;  // Input .. Failed Originals; the Maker's slot never walks
constexpr std::size_t kInitialWalkSize = 11;

bool IsDrivePath(std::string_view location) {
  return config::LocationScheme(location).size() == 1;
}

void ShowError(const RtError& error) {
  config::ShowUnexpectedError(static_cast<int16_t>(error.code), error.description);
}

// A drive path compared as the platform resolves it: "." and ".." resolved, one separator,
// lower case; empty for anything that is no drive path.
std::string NormalizedDrivePath(std::string_view location) {
  if (!IsDrivePath(location))
    return {};
  Result<world::DrivePath> parsed = world::ParseDrivePath(location);
  if (!parsed.ok())
    return {};
  return AsciiLower(world::FormatDrivePath(*parsed));
}

// Whether folder is location or one of its ancestors (both normalised).
bool IsOrContains(const std::string& folder, const std::string& location) {
  if (folder.empty() || location.empty() || location.size() < folder.size())
    return false;
  if (location.compare(0, folder.size(), folder) != 0)
    return false;
  return location.size() == folder.size() || folder.back() == '\\' ||
         location[folder.size()] == '\\';
}

std::string TrimmedBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The sequencing key of an extension: 9999 - priority in four digits, then the class.
std::string SequencingKey(int32_t priority, std::string_view app_class) {
  std::string digits = std::to_string(kMaxPriority - priority);
  digits.insert(0, 4 - std::min<std::size_t>(4, digits.size()), '0');
  return digits + std::string(app_class);
}

}  // namespace

// ---- names, classes and order ----

Result<SplitName> SplitExtension(std::string_view file_name) {
  std::string buffer(file_name);
  Result<int32_t> length = maker::GetFileExtension(buffer);
  if (!length.ok())
    return length.error();
  SplitName split;
  const auto extension_length = static_cast<std::size_t>(*length);
  if (*length <= 0 || extension_length + 1 > file_name.size()) {
    split.Name = std::string(file_name);
    return split;
  }
  split.Name = std::string(file_name.substr(0, file_name.size() - extension_length - 1));
  split.Ext = buffer.substr(0, extension_length);
  return split;
}

std::string ExtensionClass(std::string_view extension) {
  if (EqualsNoCase(extension, "ps") || EqualsNoCase(extension, "eps") ||
      EqualsNoCase(extension, "zps"))
    return kPostScriptClass;
  return config::ClassKeyValue("." + std::string(extension)).value;
}

int32_t ExtensionPriority(std::string_view extension, int32_t other_priority) {
  const int32_t priority = config::GetProfileNumber(config::kSettingsFile, kSequencingSection,
                                                    extension, other_priority);
  return std::clamp(priority, 0, kMaxPriority);
}

// One sort by (key, extension, name), ignoring case, with a stable sort: the same order as
// sorting by extension first and then by the three fields with stable sweeps, since the
// extension is part of the second order and equal jobs keep their order in both. The key
// depends only on the extension (ignoring case), so it is looked up once per extension and
// the extensions are ranked once; the jobs are then sorted by rank and lower-cased name.
void OrderJobs(std::vector<JobRecord>& jobs) {
  struct Extension {
    std::string ext_lower;
    std::string key_lower;
    std::string app_class;
    uint32_t rank = 0;
  };
  std::vector<Extension> extensions;
  std::unordered_map<std::string, uint32_t> by_extension;
  std::vector<uint32_t> extension_of(jobs.size());
  bool other_read = false;
  int32_t other_priority = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    std::string lower = AsciiLower(jobs[i].Ext);
    auto [at, inserted] = by_extension.try_emplace(lower, static_cast<uint32_t>(extensions.size()));
    if (inserted) {
      Extension extension;
      if (!jobs[i].Ext.empty()) {  // without an extension: the empty key, sorting first
        if (!other_read) {
          other_priority =
              config::GetProfileNumber(config::kSettingsFile, kSequencingSection, "Other", 0);
          other_read = true;
        }
        extension.app_class = ExtensionClass(jobs[i].Ext);
        extension.key_lower = AsciiLower(
            SequencingKey(ExtensionPriority(jobs[i].Ext, other_priority), extension.app_class));
      }
      extension.ext_lower = std::move(lower);
      extensions.push_back(std::move(extension));
    }
    extension_of[i] = at->second;
  }

  std::vector<uint32_t> ranked(extensions.size());
  std::iota(ranked.begin(), ranked.end(), 0U);
  std::sort(ranked.begin(), ranked.end(), [&](uint32_t a, uint32_t b) {
    const Extension& x = extensions[a];
    const Extension& y = extensions[b];
    if (x.key_lower != y.key_lower)
      return x.key_lower < y.key_lower;
    return x.ext_lower < y.ext_lower;
  });
  for (uint32_t rank = 0; rank < ranked.size(); ++rank)
    extensions[ranked[rank]].rank = rank;

  struct SortEntry {
    uint32_t rank;
    std::string name_lower;
    uint32_t index;
  };
  std::vector<SortEntry> entries;
  entries.reserve(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i)
    entries.push_back(
        {extensions[extension_of[i]].rank, AsciiLower(jobs[i].Name), static_cast<uint32_t>(i)});
  std::stable_sort(entries.begin(), entries.end(), [](const SortEntry& a, const SortEntry& b) {
    if (a.rank != b.rank)
      return a.rank < b.rank;
    return a.name_lower < b.name_lower;
  });

  std::vector<JobRecord> ordered;
  ordered.reserve(jobs.size());
  for (const SortEntry& entry : entries) {
    JobRecord& job = jobs[entry.index];
    job.AppClass = extensions[extension_of[entry.index]].app_class;
    ordered.push_back(std::move(job));
  }
  jobs = std::move(ordered);
}

int ParseChosenFiles(std::string_view file_name, std::string_view input_location,
                     std::string& text_out) {
  std::string text = TrimmedBlanks(file_name);
  if (text.empty()) {
    text_out.clear();
    return 0;
  }
  if (text.find(' ') == std::string::npos) {
    const std::size_t backslash = text.rfind('\\');
    if (backslash != std::string::npos) {
      text[backslash] = ' ';
    } else {
      // A bare name (a file named on the command line without its directory) cannot be
      // split; it is taken as a file of the Input location, where the program looks first.
      text = std::string(input_location) + " " + text;
    }
  }
  text += ' ';
  text_out = AsciiLower(text);
  return static_cast<int>(std::count(text_out.begin(), text_out.end(), ' ')) - 1;
}

std::vector<std::string> ListInputFiles(std::string_view directory) {
  // The same listing the file list box shows (files::ListFiles): name order, no hidden or
  // system files. Without a list box it costs no window updates for a large folder, and only
  // the names are read.
  Result<std::vector<std::string>> names = files::ListFileNames(directory, "*.*");
  if (!names.ok()) {
    const int code = names.error().code;
    if (code != kErrPathNotFound && code != kErrFileNotFound && code != kErrBadFileName)
      ShowError(names.error());
    return {};
  }
  return std::move(*names);
}

// ---- locations ----

void LocationDown(std::string& location, std::string_view name) {
  const std::string scheme = config::LocationScheme(location);
  if (scheme.size() == 1) {
    if (location.empty() || location.back() != '\\')
      location += '\\';
    location += name;
  } else if (scheme == "http" && !location.empty() && location.back() == '/') {
    location += name;
    location += '/';
  }
}

void LocationUp(std::string& location) {
  const std::string scheme = config::LocationScheme(location);
  const std::string separator = config::SchemeSeparator(scheme);
  if (separator.empty())
    return;
  const char sep = separator.front();
  if (!location.empty() && location.back() == sep)
    location.pop_back();
  else if (scheme == "http")
    return;  // a specific destination stays
  // The first separator that may be cut: the one after "c:" or the first of "http://".
  const std::size_t first = scheme.size() + 1;
  const std::size_t last = location.rfind(sep);
  if (last == std::string::npos || last < first) {
    location = location.substr(0, std::min(location.size(), first + 1)) + sep;
    return;
  }
  if (scheme == "http") {
    location.erase(last + 1);
  } else if (last == first) {
    // The root's own separator: a first-level directory climbs back to "c:\", not to "c:"
    // (which would name the drive's current directory).
    location.erase(last + 1);
  } else {
    location.erase(last);
  }
}

bool IsWalkingType(int16_t location_type) {
  return location_type == config::kLocTypeDefault || location_type == config::kLocTypeDeep ||
         location_type == config::kLocTypeSubdirectories;
}

// ---- the dialog ----

bool JobListSteps::AskFilesToConvert(std::string_view directory, bool several) {
  Status shown = dialog_.SetInitDir(directory);
  if (shown.ok())
    shown = dialog_.SetFileName("");
  if (shown.ok())
    shown = dialog_.SetFlags(kOpenFileFlags + (several ? kOpenMultiSelectFlag : 0));
  if (shown.ok())
    shown = dialog_.SetCancelError(true);
  if (shown.ok())
    shown = dialog_.ShowOpen();
  if (shown.ok())
    return true;
  if (shown.code() != kErrCancelSelected)
    ShowError(shown.error());
  return false;
}

// ---- the job list ----

bool JobListSteps::BuildOneFileList(config::SettingsRecord& settings,
                                    std::vector<JobRecord>& jobs) {
  const bool named = !command_line_.FileList.empty();
  if (named) {
    if (Status set = dialog_.SetFileName(command_line_.FileList); !set.ok()) {
      ShowError(set.error());
      return false;
    }
  } else if (!AskFilesToConvert(settings.Locations[config::SLOT_INPUT], true)) {
    return false;
  }
  std::string text;
  const int count =
      ParseChosenFiles(dialog_.FileName(), settings.Locations[config::SLOT_INPUT], text);
  if (count <= 0)
    return false;

  const std::size_t first_space = text.find(' ');
  std::string directory = text.substr(0, first_space);
  // A file in a drive's root gives "c:", which would name the drive's current directory: the
  // Input location is then the root "c:\" itself.
  if (!directory.empty() && directory.back() == '\\')
    directory.pop_back();
  if (directory.size() == 2 && directory[1] == ':')
    directory += '\\';

  std::vector<JobRecord> chosen;
  std::size_t start = first_space + 1;
  for (int i = 0; i < count; ++i) {
    const std::size_t end = text.find(' ', start);
    const std::string name = text.substr(start, end - start);
    start = end + 1;
    if (name.empty())
      continue;
    // Names from the command line were never checked by the dialog: one that is not there
    // (or is a folder) is left out rather than counted as a failed document.
    if (named) {
      std::string path = directory;
      LocationDown(path, name);
      Result<uint32_t> attributes = files::GetAttributes(path);
      if (!attributes.ok() || (*attributes & files::kAttrDirectory) != 0)
        continue;
    }
    Result<SplitName> split = SplitExtension(name);
    if (!split.ok()) {
      ShowError(split.error());
      return false;
    }
    chosen.push_back({std::move(split->Name), std::move(split->Ext), "", kJobPending});
  }
  settings.Locations[config::SLOT_INPUT] = directory;
  if (chosen.empty())
    return false;
  jobs = std::move(chosen);
  OrderJobs(jobs);
  return true;
}

bool JobListSteps::BuildJobList(config::SettingsRecord& settings, std::vector<JobRecord>& jobs) {
  if (settings.OneFileRun != 0)
    return BuildOneFileList(settings, jobs);

  std::vector<std::string> names = ListInputFiles(settings.Locations[config::SLOT_INPUT]);
  // A file still arriving is left for a later pass.
  if (settings.SettleSeconds > 0)
    pick_up_.Filter(settings.Locations[config::SLOT_INPUT],
                    std::chrono::seconds(settings.SettleSeconds), names,
                    CompleteFilePickUp::Clock::now());
  if (names.empty())
    return false;
  // Without BatchFiles a pass converts the first listed file only.
  if (settings.BatchFiles == 0)
    names.resize(1);
  std::vector<JobRecord> listed;
  listed.reserve(names.size());
  for (const std::string& name : names) {
    Result<SplitName> split = SplitExtension(name);
    if (!split.ok()) {
      ShowError(split.error());
      return false;
    }
    listed.push_back({std::move(split->Name), std::move(split->Ext), "", kJobPending});
  }
  jobs = std::move(listed);
  OrderJobs(jobs);
  return true;
}

// ---- the walk ----

void JobListSteps::ResetPassWalk(config::SettingsRecord& settings) {
  depth_ = 0;
  counters_.assign(kInitialWalkSize, 0);
  pending_.assign(kInitialWalkSize, std::string());
  counters_[0] = settings.LocTypes[config::SLOT_INPUT] == config::kLocTypeSubdirectories &&
                         settings.OneFileRun == 0
                     ? 1
                     : 0;
}

std::vector<std::string> JobListSteps::WalkableSubdirectories(
    const config::SettingsRecord& settings) const {
  const std::string& input = settings.Locations[config::SLOT_INPUT];
  Result<std::vector<files::DirEntry>> entries = files::ListDirectories(input);
  if (!entries.ok())
    return {};
  // The run's other locations as they are now (the walking ones have moved with the walk): a
  // subdirectory that is one of them, or holds one, is never walked, so that produced
  // documents and filed originals are not taken as input again.
  std::vector<std::string> run_locations;
  for (std::size_t slot = config::SLOT_OUTPUT; slot <= config::SLOT_FAIL; ++slot) {
    std::string normalized = NormalizedDrivePath(settings.Locations[slot]);
    if (!normalized.empty())
      run_locations.push_back(std::move(normalized));
  }
  const std::string base = NormalizedDrivePath(input);
  std::vector<std::string> names;
  names.reserve(entries->size());
  for (files::DirEntry& entry : *entries) {
    std::string folder = base;
    LocationDown(folder, AsciiLower(entry.name));
    const bool holds_run_location =
        std::any_of(run_locations.begin(), run_locations.end(),
                    [&](const std::string& location) { return IsOrContains(folder, location); });
    if (!holds_run_location)
      names.push_back(std::move(entry.name));
  }
  return names;
}

void JobListSteps::AllWalkingUp(config::SettingsRecord& settings) const {
  for (std::size_t slot = 0; slot < kWalkedSlotCount; ++slot)
    if (IsWalkingType(settings.LocTypes[slot]))
      LocationUp(settings.Locations[slot]);
}

bool JobListSteps::NextSubdirectoryPass(config::SettingsRecord& settings) {
  if (counters_.empty())
    ResetPassWalk(settings);
  for (;;) {
    counters_[depth_] -= 1;
    // The names come straight from the listing, so a drive root's subdirectories keep their
    // first character.
    const std::vector<std::string> subdirectories = WalkableSubdirectories(settings);
    if (counters_[depth_] < 0)  // no walk, or the walk is over
      return false;
    if (subdirectories.empty()) {
      for (;;) {
        if (depth_ == 0)
          return false;
        AllWalkingUp(settings);
        if (counters_[depth_ - 1] < counters_[depth_])
          break;
        --depth_;
      }
    } else {
      if (depth_ + 1 >= counters_.size())
        counters_.resize(depth_ + 12, 0);
      const auto base = static_cast<std::size_t>(counters_[depth_]);
      const std::size_t end = base + subdirectories.size();
      counters_[depth_ + 1] = static_cast<int32_t>(end);
      if (pending_.size() < end + 1)
        pending_.resize(end + 10);
      std::copy(subdirectories.begin(), subdirectories.end(),
                pending_.begin() + static_cast<std::ptrdiff_t>(base));
      ++depth_;
    }

    const std::string& name = pending_[static_cast<std::size_t>(counters_[depth_] - 1)];
    bool created = true;
    for (std::size_t slot = 0; slot < kWalkedSlotCount; ++slot) {
      if (!IsWalkingType(settings.LocTypes[slot]))
        continue;
      std::string& location = settings.Locations[slot];
      LocationDown(location, name);
      if (created && IsDrivePath(location) && !config::IsDirectory(location))
        created = files::MakeDirectory(location).ok();
    }
    // A directory whose walking location could not be made gets no pass; the walk goes on
    // below it.
    if (created)
      return true;
  }
}

void JobListSteps::UnwindLocations(config::SettingsRecord& settings) {
  while (depth_ > 0) {
    AllWalkingUp(settings);
    --depth_;
  }
  const std::string saved_input = window_.ConvertTag();
  if (!saved_input.empty()) {
    settings.Locations[config::SLOT_INPUT] = saved_input;
    window_.SetConvertTag("");
  }
  for (int row = 0; row < static_cast<int>(kWalkedSlotCount); ++row)
    window_.ShowDirName(settings, row);
}

}  // namespace nb::engine
