// Reading each page's text of a PostScript file with Ghostscript: "gs -dSAFER -sDEVICE=txtwrite"
// started directly (platform/process, never a shell), one output file per page in a private
// scratch folder, within limits:
//   - a time limit: Ghostscript is killed when it runs longer (also by a CPU-time limit);
//   - bounded output: the scratch folder may hold at most max_text_bytes (a file-size limit
//     stops Ghostscript at once, the folder is watched as well), and at most max_pages pages
//     are read (-dLastPage).
// Ghostscript's standard input and output are /dev/null; its error output goes to a file in the
// scratch folder, whose first lines become the reason of a failure. The scratch folder is
// removed before returning.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/rt_error.h"
#include "platform/base/system_errors.h"

namespace nb::maker {

struct GhostscriptLimits {
  std::chrono::milliseconds time_limit{60000};
  std::size_t max_text_bytes = std::size_t{4} << 20;
  std::size_t max_pages = 1000;
};

// Error codes, with a reason in the description.
inline constexpr int kErrGhostscriptMissing = kErrFileNotFound;  // no gs program to start
inline constexpr int kErrUnreadablePostScript = kErrDeviceIo;    // Ghostscript failed on the file
inline constexpr int kErrTimeLimit = static_cast<int>(errors::kErrorTimeout);  // the time limit
inline constexpr int kErrTooMuchText = kErrDiskFull;  // the output bound was reached

// The text of each page (as Ghostscript wrote it, UTF-8), in order; a file without pages gives
// kErrUnreadablePostScript as well.
Result<std::vector<std::string>> ReadPageTexts(const std::string& postscript_host_path,
                                               const GhostscriptLimits& limits);

}  // namespace nb::maker
