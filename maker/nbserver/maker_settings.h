// The Maker's settings for one job, read from nbmaker.ini in the Windows directory: [Settings]
// AutoMake, OutputDir, OutputFile and the device section "Nimbrel Maker,DISK" with Security,
// DocumentPassword, Authorization and PostScript. Read afresh before every job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace nb::maker {

inline constexpr const char* kMakerIni = "nbmaker.ini";
inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kDeviceSection = "Nimbrel Maker,DISK";

struct MakerSettings {
  bool auto_make = false;   // false: ask for the output name
  std::string output_dir;   // a drive path or an http(s) URL; may be empty
  std::string output_file;  // the full name of the next output; empty: derived from the document
  std::string security_text = "0x0000";
  std::string document_password;  // the password token, written into documents as given
  std::string authorization;      // the Authorization header value for uploads (a secret)
  bool postscript = false;
};

MakerSettings ReadMakerSettings();

// Writes what the option dialog changes: AutoMake, OutputDir and PostScript.
Status WriteMakerOptions(const MakerSettings& settings);

// The restriction bits of a Security text: "0x" and one to four hex digits (either case).
// Nothing for any other text, so a job is never written with fewer restrictions than asked.
std::optional<uint16_t> ParseSecurity(std::string_view text);

// Whether a location is an http or https URL (case ignored).
bool IsHttpUrl(std::string_view location);

}  // namespace nb::maker
