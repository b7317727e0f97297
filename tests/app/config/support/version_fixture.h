// Writes resource-only PE files with a chosen version resource, through the build's nbverres
// tool, for tests that need a Maker driver file (nbmaker.drv) of a given version.
#pragma once

#include <optional>
#include <string>

namespace nb::testing {

struct VersionFilePlan {
  std::string file_version;                // the FileVersion string
  std::optional<std::string> company;      // CompanyName; nothing: no CompanyName at all
  std::string block = "040904E4";          // the string table holding the values
  std::optional<std::string> translation;  // "0409:04E4"; nothing: the tool's default
  bool no_translation = false;             // write no translation table at all
  bool empty_translation = false;          // a translation table without entries
};

// Writes the file at host_path; an empty result on success, else what went wrong.
std::string WriteVersionFile(const std::string& host_path, const VersionFilePlan& plan);

}  // namespace nb::testing
