// The Maker's driver file (see driver_file.h).
#include "maker/driverfile/driver_file.h"

#include "platform/version/pe_writer.h"

namespace nb::maker {

// Parses the version text before anything is built or written, so a malformed text ends both
// functions with the parser's error and leaves the host path untouched. The resulting bytes are
// complete in memory before the file is replaced under its final name.
Result<std::string> BuildDriverFile(std::string_view version_text) {
  Result<nb::version::VersionNumber> number = nb::version::ParseVersionNumber(version_text);
  if (!number)
    return number.error();
  nb::version::VersionInfoPlan plan;
  plan.file_version = *number;
  plan.product_version = *number;
  plan.file_type = 3;     // a driver
  plan.file_subtype = 1;  // a printer driver
  // The table's name is the translation pair below written in hex, 0409 then 04E4, so the two must
  // change together.
  plan.string_tables.push_back({"040904E4",
                                {{"CompanyName", "Nimbrel"},
                                 {"FileDescription", "Nimbrel Maker printer driver"},
                                 {"FileVersion", std::string(version_text)},
                                 {"ProductName", "Nimbrel Maker"}}});
  plan.translations.push_back({0x0409, 0x04E4});
  return nb::version::BuildVersionLibrary(plan);
}

Status WriteDriverFile(const std::string& host_path, std::string_view version_text) {
  Result<std::string> bytes = BuildDriverFile(version_text);
  if (!bytes)
    return bytes.error();
  return nb::version::WriteHostFileAtomically(host_path, *bytes);
}

}  // namespace nb::maker
