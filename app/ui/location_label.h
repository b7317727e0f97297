// The text of a location label of the main window: a location shortened, one leading directory
// at a time after a kept head, until it fits the label's width in the window's font.
//
// What is kept: for a drive location the drive and the first directory with the separators
// around it ("c:\aaaa\"), for an http location the scheme, the two slashes, the host name and
// the slash after it ("http://host/"); then "..." and the rest from a separator on. The last
// component is never cut, so a text may stay wider than the label. A location with fewer
// separators than its head needs (a drive root, "http://host"), and one that is neither a drive
// nor an http location (no separator), is shown as it is. A slot of type Delete shows
// "(Delete)".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/config/settings.h"
#include "platform/base/result.h"
#include "platform/text/font_choice.h"
#include "platform/text/font_metrics.h"

namespace nb::ui {

// The width of each lblDirName label, in twips.
inline constexpr std::int64_t kLocationLabelWidth = 2712;

// The main window's font: "MS Sans Serif" 8.25 bold, as the metrics measure it.
Result<text::SizedFont> MainWindowFont();

// Tells whether a text fits: true when its width is at most the label's width.
using FitsLabel = std::function<bool(std::string_view text)>;

// text shortened as described above, with separator ("\" or "/"; empty: never shortened) and
// the number of the separator's occurrence that ends the kept head (2 for a drive, 3 for http).
std::string ShortenToFit(std::string_view text, std::string_view separator, int head_occurrence,
                         const FitsLabel& fits);

// What lblDirName(row) shows for the row's location and type, measured in font against
// label_width twips. Rows outside 0..4 give empty.
std::string LocationLabelText(text::FontMetrics& metrics, const text::SizedFont& font,
                              const config::SettingsRecord& settings, int row,
                              std::int64_t label_width = kLocationLabelWidth);

// The same for one location string and type.
std::string LocationLabelText(text::FontMetrics& metrics, const text::SizedFont& font,
                              std::string_view location, int16_t loc_type,
                              std::int64_t label_width = kLocationLabelWidth);

}  // namespace nb::ui
