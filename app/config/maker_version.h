// What the installed Maker can do, judged from the file version text of its printer driver
// nbmaker.drv ("major.minor.build..."): only a major number of 2 or more counts; a minor number
// other than 0 gives everything; with minor 0 the build decides (below 48 nothing, 48 to 50
// HTTP destinations, above 50 also PostScript files). Parts that are not numbers, or a
// missing build ("2.0"), give nothing.
#pragma once

#include <string>
#include <string_view>

namespace nb::config {

enum class MakerCapability {
  kNone,
  kHttp,            // HTTP destinations (and the PostScript converter, when present)
  kHttpAndPSFiles,  // also printing PostScript files through the converter
};

MakerCapability CapabilityOfVersion(std::string_view version);

// The driver's path: the system directory (150-character buffer) + "\nbmaker.drv"; empty when
// the system directory cannot be had.
std::string MakerDriverPath();

}  // namespace nb::config
