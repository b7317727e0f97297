// The Maker's printer driver file, nbmaker.drv in the system directory: a resource-only PE
// library whose version resource says which Maker is installed. Its string table 040904E4
// (with the translation 0409:04E4) holds CompanyName "Nimbrel", FileDescription, ProductName and
// FileVersion, the version text as given ("2.1"); the fixed file and product versions are the
// same number. Written by the platform's version-resource writer.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace nb::maker {

inline constexpr const char* kDriverFileName = "nbmaker.drv";
inline constexpr const char* kDefaultDriverVersion = "2.1";

// The file's bytes for a version text of one to four decimal parts of 0-65535 ("2.1",
// "2.0.49"); error 5 for any other text.
Result<std::string> BuildDriverFile(std::string_view version_text);

// Writes the file to a host path through a temporary name and a rename. Errors of
// BuildDriverFile, then 76 missing folder, 70 not writable, 61 disk full, 57 other.
Status WriteDriverFile(const std::string& host_path, std::string_view version_text);

}  // namespace nb::maker
