// A page's text as Ghostscript's text device writes it, turned into the text runs of a print
// job: one run per non-blank line, in order, one line below the other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/print/job.h"

namespace nb::maker {

// The run layout: a left margin, a top margin and the distance between rows, in twips.
inline constexpr int32_t kLeftMarginTwips = 1440;
inline constexpr int32_t kTopMarginTwips = 1440;
inline constexpr int32_t kRowTwips = 240;
inline constexpr double kRunFontSize = 10.0;
inline constexpr std::string_view kRunFont = "Courier New";

// UTF-8 text as single-byte text: code points below 256 as that byte, others (and bytes that are
// no UTF-8) as "?"; tabs become blanks; other control characters are dropped, except LF.
std::string ToSingleByte(std::string_view utf8);

// The runs of a page's single-byte text: each line without its CR and its leading and trailing
// blanks, blank lines left out but counted for the position. Error 5 when the page has more
// lines than a job page holds; a line longer than a run holds is cut.
Result<std::vector<print::TextRun>> PageRuns(std::string_view text);

}  // namespace nb::maker
