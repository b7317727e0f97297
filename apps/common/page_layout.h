// Laying a text document out in printed pages, measured with the text metrics.
//
// The page: Letter, 12240 x 15840 twips (8.5 x 11 in), 1440-twip (1 in) margins on every side,
// "Courier New" 10 pt. Each text line is one run at the left margin, rows one line height apart
// from the top margin; as many rows a page as fit between the margins (at least one).
// The text: CR LF, a lone LF and a lone CR end a line (a line break at the very end adds no
// empty line); a form feed starts a new page (the text before it stays on the current one); a
// tab moves to the next multiple of 8 columns; other control characters are dropped. A line
// wider than the space between the margins is wrapped after its last blank that still fits
// (the blanks at the break are dropped), or cut after the last character that fits when it has
// no such blank; every row holds at least one character. Empty lines are printed as empty
// runs, so the printed text keeps them. An empty document is one empty page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/text/font_metrics.h"

namespace nb::apps {

struct PageLayout {
  std::string font = "Courier New";
  double points = 10.0;
  int32_t page_width = 12240;
  int32_t page_height = 15840;
  int32_t margin = 1440;
};

struct PrintedRow {
  int32_t x = 0;
  int32_t y = 0;
  std::string text;
};
using PrintedPage = std::vector<PrintedRow>;

// The pages of a text; error 5 for a layout whose font size is not a font size or whose
// margins leave no room.
Result<std::vector<PrintedPage>> LayOutText(text::FontMetrics& metrics, std::string_view text,
                                            const PageLayout& layout = {});

}  // namespace nb::apps
