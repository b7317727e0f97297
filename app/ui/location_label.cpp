// Shortening of a location to its label's width (location_label.h).
#include "app/ui/location_label.h"

#include "app/config/locations.h"

namespace nb::ui {
namespace {

constexpr std::string_view kEllipsis = "...";
constexpr std::string_view kDeleteText = "(Delete)";
constexpr int kDriveHeadOccurrence = 2;
constexpr int kHttpHeadOccurrence = 3;
constexpr int kLabelRows = 5;

// Index of the n-th (from 1) exact occurrence of separator in text, or npos.
std::size_t NthOccurrence(std::string_view text, std::string_view separator, int n) {
  std::size_t at = std::string_view::npos;
  std::size_t from = 0;
  for (int i = 0; i < n; ++i) {
    at = text.find(separator, from);
    if (at == std::string_view::npos)
      return at;
    from = at + 1;
  }
  return at;
}

}  // namespace

Result<text::SizedFont> MainWindowFont() {
  return text::ResolveFont("MS Sans Serif", 8.25, true);
}

std::string ShortenToFit(std::string_view text, std::string_view separator, int head_occurrence,
                         const FitsLabel& fits) {
  std::string shown(text);
  if (separator.empty() || head_occurrence < 1)
    return shown;
  std::size_t cut = NthOccurrence(shown, separator, head_occurrence);
  if (cut == std::string_view::npos)
    return shown;
  const std::string prefix = shown.substr(0, cut + separator.size()) + std::string(kEllipsis);
  std::size_t search_start = cut + 1;
  while (!fits(shown)) {
    cut = shown.find(separator, search_start);
    // Stop at the last component: no further separator, or one that ends the text or stands
    // before its last character (counted from 1, its position plus its length reaches the
    // text's length).
    if (cut == std::string::npos || cut + 1 + separator.size() >= shown.size())
      break;
    shown = prefix + shown.substr(cut);
    // The character after the separator that now follows the three dots.
    search_start = prefix.size() + separator.size();
  }
  return shown;
}

std::string LocationLabelText(text::FontMetrics& metrics, const text::SizedFont& font,
                              std::string_view location, int16_t loc_type,
                              std::int64_t label_width) {
  const std::string_view shown = loc_type == config::kLocTypeDelete ? kDeleteText : location;
  const std::string scheme = config::LocationScheme(location);
  const std::string separator = config::SchemeSeparator(scheme);
  const int head = scheme == "http" ? kHttpHeadOccurrence : kDriveHeadOccurrence;
  return ShortenToFit(shown, separator, head, [&](std::string_view candidate) {
    return metrics.TextWidth(font, candidate) <= label_width;
  });
}

std::string LocationLabelText(text::FontMetrics& metrics, const text::SizedFont& font,
                              const config::SettingsRecord& settings, int row,
                              std::int64_t label_width) {
  if (row < 0 || row >= kLabelRows)
    return {};
  const auto slot = static_cast<std::size_t>(row);
  return LocationLabelText(metrics, font, settings.Locations[slot], settings.LocTypes[slot],
                           label_width);
}

}  // namespace nb::ui
