// The log viewer (LogForm): the job log nbmaker.log of the Maker directory as plain text, with
// Copy (the selection or, when asked, the whole text to the clipboard), Print (a header with the
// title and the date, "Page n" centred at the foot, at most 18 pages to the default printer),
// Clear (deletes the file after a question) and Close (also Esc).
//
// Decisions:
// - A log above 64000 bytes is not read at all (its length alone decides), so however large
//   it grows the viewer answers at once with the message that names the file.
// - Only a regular file is read; bytes that a text box cannot show (control bytes other than
//   tab, CR and LF, and DEL) are shown as "?", so a log that is not text still shows its text.
// - The text is loaded at the viewer's first activation only: a later activation (after a
//   message box) keeps what is shown, also after Clear.
// - A line of the log ends at CR LF, a lone CR or a lone LF; the next one starts after it.
// - A log file that cannot be deleted is reported and stays shown.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/forms/forms.h"

namespace nb::ui {

inline constexpr std::string_view kLogFormCaption = "Ostrel Log";
inline constexpr std::string_view kLogFileName = "nbmaker.log";
inline constexpr uint64_t kMaxLogBytes = 64000;
inline constexpr int kMaxLogPages = 18;
inline constexpr std::string_view kLogPrintTitle = "Veltrex Duvivez Log";

// The log's bytes as the viewer shows them (see above).
std::string ShowableLogText(std::string_view bytes);

// The body lines of each printed page: up to lines_per_page a page, an empty last page when the
// text ends exactly at a page's end (or is empty), at most max_pages pages.
std::vector<std::vector<std::string>> PaginateLog(std::string_view text, int64_t lines_per_page,
                                                  int max_pages = kMaxLogPages);

// Body lines per page: (usable height - 4 lines) / line height, to the nearest (halves to even),
// at least 1.
int64_t BodyLinesPerPage(int64_t usable_height, int64_t line_height);

// "m/d/yy h:mm AM/PM" ("1/2/03 4:05 PM").
std::string LogPrintDate(const std::tm& when);

// The viewer declared, not loaded, on the log file at path (its tag).
Result<std::unique_ptr<forms::Form>> CreateLogForm(forms::Application& app, std::string path);

// The main window's View Log: the viewer on the Maker directory's log, or the box saying there
// is none.
void ViewLog(forms::Application& app);

}  // namespace nb::ui
