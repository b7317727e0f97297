// Writing resource-only PE libraries with a version resource: the Maker's driver file and test
// fixtures. The image has a DOS header with a small stub program, the PE headers (PE32 or
// PE32+), and one ".rsrc" section holding the resource directory (type -> ID -> language ->
// data entry) and the resource data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace nb::version {

struct VersionNumber {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;
  uint16_t revision = 0;
  bool operator==(const VersionNumber&) const = default;
};

// "a.b.c.d": one to four decimal parts of 0-65535 (missing parts are 0); error 5 otherwise.
Result<VersionNumber> ParseVersionNumber(std::string_view text);
std::string FormatVersionNumber(const VersionNumber& version);  // always four parts

struct VersionString {
  std::string name;   // e.g. "CompanyName"
  std::string value;  // UTF-8, stored as UTF-16
};

struct StringTable {
  std::string block;  // 8 hex digits, language then code page, e.g. "040904E4"
  std::vector<VersionString> strings;
};

struct Translation {
  uint16_t language = 0x0409;
  uint16_t code_page = 0x04E4;
};

// The content of a VS_VERSIONINFO. The FileVersion string is independent of file_version.
struct VersionInfoPlan {
  bool has_fixed_info = true;
  VersionNumber file_version;
  VersionNumber product_version;
  uint32_t file_flags = 0;
  uint32_t file_os = 0x00040004;  // 32-bit Windows on NT
  uint32_t file_type = 2;         // a library
  uint32_t file_subtype = 0;
  bool has_string_file_info = true;
  std::vector<StringTable> string_tables;
  bool has_var_file_info = true;          // false: no VarFileInfo at all
  std::vector<Translation> translations;  // may be empty: a Translation value of no entries
};

// The VS_VERSIONINFO bytes; error 5 when they would exceed the format's 65535 bytes.
Result<std::string> BuildVersionInfo(const VersionInfoPlan& plan);

enum class PeKind { kPe32, kPe32Plus };

struct ResourceItem {
  uint16_t type = 16;  // RT_VERSION
  uint16_t id = 1;
  uint16_t language = 0x0409;
  std::string data;
};

struct PeImagePlan {
  PeKind kind = PeKind::kPe32;
  std::vector<ResourceItem> resources;  // any order; may be empty
};

// Fixed places in every image written here, for tools and tests that inspect or patch them.
constexpr uint32_t kPeHeaderOffset = 0x80;
constexpr uint32_t kResourceSectionFileOffset = 0x200;
constexpr uint32_t kResourceSectionRva = 0x1000;
// Within the section: the root (type) directory at 0, then each type's name directory, then
// each name's language directory, then the 16-byte data entries, then the data, each item
// aligned to 8. With a single resource: root 0, names 24, languages 48, data entry 72, data 88.

// The image bytes; error 5 for two resources with the same type, ID and language.
Result<std::string> BuildPeImage(const PeImagePlan& plan);

// A PE32 (or PE32+) image whose one resource is the version resource (ID 1, language).
Result<std::string> BuildVersionLibrary(const VersionInfoPlan& plan, PeKind kind = PeKind::kPe32,
                                        uint16_t language = 0x0409);

// Writes bytes to a host path through a temporary file in the same folder and a rename.
// 76 when the folder is missing, 70 when it may not be written, 61 when the disk is full,
// 57 for other I/O errors.
Status WriteHostFileAtomically(const std::string& host_path, std::string_view bytes);

}  // namespace nb::version
