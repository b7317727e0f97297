// The demo's sample documents in c:\samples: one of each kind the converter meets (plain text,
// a word processor document, a form, a layout, PostScript, a ready .vx, a file without an
// extension and one of a type no application registers). Existing files are kept.
#pragma once

#include <string>

#include "platform/base/result.h"
#include "tools/nbworld/world_setup.h"

namespace nb::nbworld {

inline constexpr const char* kSamplesFolder = "drive_c/samples";

Status InstallSampleDocuments(const std::string& world, const InitOptions& options);

}  // namespace nb::nbworld
