// Pages of a text document: lines, wrapping, page breaks.
#include "apps/common/page_layout.h"

#include <algorithm>

#include "platform/base/rt_error.h"
#include "platform/text/font_choice.h"

namespace nb::apps {
namespace {

constexpr std::size_t kTabColumns = 8;

// The source lines of the text, with tabs expanded and control characters dropped; a form
// feed is kept as a line of its own ("\f") that marks a page break.
std::vector<std::string> SourceLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has begun that no break has ended yet
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      lines.push_back(std::move(line));
      line.clear();
      open = false;
    } else if (c == '\f') {
      if (open || !line.empty())
        lines.push_back(std::move(line));
      line.clear();
      lines.emplace_back("\f");
      open = false;
    } else if (c == '\t') {
      line.append(kTabColumns - line.size() % kTabColumns, ' ');
      open = true;
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
      line += c;
      open = true;
    }
  }
  if (open)
    lines.push_back(std::move(line));
  return lines;
}

// How many characters of line, from its start, fit into width.
std::size_t FittingPrefix(text::FontMetrics& metrics, const text::SizedFont& font,
                          std::string_view line, int64_t width) {
  std::size_t low = 1;  // always at least one character
  std::size_t high = line.size();
  while (low < high) {
    const std::size_t middle = (low + high + 1) / 2;
    if (metrics.LineWidth(font, line.substr(0, middle)) <= width)
      low = middle;
    else
      high = middle - 1;
  }
  return low;
}

// The rows one source line wraps into.
std::vector<std::string> WrapLine(text::FontMetrics& metrics, const text::SizedFont& font,
                                  std::string_view line, int64_t width) {
  std::vector<std::string> rows;
  while (metrics.LineWidth(font, line) > width) {
    const std::size_t fits = FittingPrefix(metrics, font, line, width);
    std::size_t cut = fits;
    if (fits < line.size() && line[fits] != ' ') {
      const std::size_t blank = line.substr(0, fits).rfind(' ');
      if (blank != std::string_view::npos && blank > 0)
        cut = blank;
    }
    std::string_view row = line.substr(0, cut);
    while (!row.empty() && row.back() == ' ')
      row.remove_suffix(1);
    rows.emplace_back(row);
    line.remove_prefix(cut);
    while (!line.empty() && line.front() == ' ')
      line.remove_prefix(1);
    if (line.empty())
      return rows;
  }
  rows.emplace_back(line);
  return rows;
}

}  // namespace

Result<std::vector<PrintedPage>> LayOutText(text::FontMetrics& metrics, std::string_view text,
                                            const PageLayout& layout) {
  Result<text::SizedFont> font = text::ResolveFont(layout.font, layout.points, false);
  if (!font)
    return font.error();
  const int64_t width = int64_t{layout.page_width} - 2 * int64_t{layout.margin};
  const int64_t height = int64_t{layout.page_height} - 2 * int64_t{layout.margin};
  const int64_t row_height = metrics.LineHeight(*font);
  if (layout.margin < 0 || width <= 0 || height <= 0 || row_height <= 0)
    return RtError{kErrInvalidCall, "the page leaves no room for text"};
  const int64_t rows_per_page = std::max<int64_t>(1, height / row_height);

  std::vector<PrintedPage> pages(1);
  auto add_row = [&](std::string row) {
    if (static_cast<int64_t>(pages.back().size()) >= rows_per_page)
      pages.emplace_back();
    const auto index = static_cast<int64_t>(pages.back().size());
    pages.back().push_back(PrintedRow{
        layout.margin, static_cast<int32_t>(layout.margin + index * row_height), std::move(row)});
  };
  for (const std::string& line : SourceLines(text)) {
    if (line == "\f") {
      pages.emplace_back();
      continue;
    }
    for (std::string& row : WrapLine(metrics, *font, line, width))
      add_row(std::move(row));
  }
  return pages;
}

}  // namespace nb::apps
