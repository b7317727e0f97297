// The log viewer on the forms runtime: loading the log, Copy, Clear and the printed pages.
#include "app/ui/log_form.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/config/locations.h"
#include "app/config/text_helpers.h"
#include "app/ui/dialog_support.h"
#include "platform/base/rt_error.h"
#include "platform/files/files.h"
#include "platform/forms/printer.h"

namespace nb::ui {
namespace {

using forms::ControlDescription;
using forms::FormDescription;
using forms::Placed;
using forms::PropertyList;

// Shows the job log in a window whose controls are listed as data and whose behaviour sits in one
// LogViewer. CreateLogForm puts the log's path in the form's tag and hangs the viewer on the
// events. The first activation reads that file through ReadLog, masks its control bytes and fills
// the text box. Copy and Print then work from the text box, while Clear goes back to the tag to
// delete the file. The tag therefore has to be set before the form is shown, which ViewLog does by
// building the form first and showing it modally afterwards.
constexpr std::string_view kNoLogText = "There is no log file in the current output directory.";
constexpr std::string_view kTooLargeText =
    "The log file is too large to be viewed. Please use%1an editor or word processor to view "
    "the file:";
constexpr std::string_view kCopyAllQuestion =
    "No text is selected. Do you want to copy the entire log file to the clipboard?";
constexpr std::string_view kClearQuestion =
    "Are you sure you want to clear the Veltrex Duvivez log file?";
constexpr std::string_view kLineBreak = "\r\n";
constexpr int64_t kFormWidth = 10830;
constexpr int64_t kFormHeight = 6630;
// The text box starts below the button row: the buttons begin at 30 and are 360 high, so they end
// at 390 and leave a gap of 30.
constexpr int64_t kTextTop = 420;
constexpr int64_t kMargin = 720;

FormDescription LogFormDescription() {
  FormDescription form{"LogForm",
                       {{"Caption", std::string(kLogFormCaption)},
                        {"Width", std::to_string(kFormWidth)},
                        {"Height", std::to_string(kFormHeight)},
                        {"FontName", "MS Sans Serif"},
                        {"FontSize", "8.25"},
                        {"FontBold", "True"}},
                       {}};
  auto& c = form.controls;
  // Columns are 1260 apart, a button's 1200 plus a gap of 60, so column 4 starts at 5100 and ends
  // at 6300, well inside the form. The property list is taken by value because the caption is
  // inserted into it.
  auto button = [&c](const char* name, const char* caption, int column, PropertyList more = {}) {
    more.insert(more.begin(), {"Caption", caption});
    c.push_back({"CommandButton", name, -1, "", Placed(60 + column * 1260, 30, 1200, 360, more)});
  };
  button("cmdCopy", "Cop&y", 0);
  button("cmdPrint", "&Print", 1);
  button("cmdClear", "C&lear", 2);
  button("cmdClose", "Cl&ose", 3, {{"Cancel", "True"}});
  button("cmdHelp", "&Help", 4);
  c.push_back({"TextBox", "logText", -1, "",
               Placed(0, kTextTop, kFormWidth, kFormHeight - kTextTop,
                      {{"MultiLine", "True"},
                       {"FontName", "Fixedsys"},
                       {"FontSize", "9"},
                       {"FontBold", "False"}})});
  c.push_back({"CommonDialog", "cmDialog", -1, "", {}});
  return form;
}

int Ask(forms::Application& app, std::string_view text, uint32_t style) {
  return app.MsgBox(text, style, config::kProgramTitle);
}

// The log's bytes, at most kMaxLogBytes of them; "too large" is reported through too_large.
Result<std::string> ReadLog(const std::string& path, bool& too_large) {
  // Set before anything can return, so the caller may test it after a failure as well.
  too_large = false;
  // Only a regular file: a pipe or device would block the desktop or never end.
  Result<std::string> host = files::ResolveHostPath(path);
  if (!host)
    return host.error();
  struct stat st {};
  if (::stat(host->c_str(), &st) != 0)
    return MakeRtError(kErrFileNotFound);
  if (!S_ISREG(st.st_mode))
    return MakeRtError(kErrPathFileAccess);
  // A log of exactly 64000 bytes is still read; 64001 is too large.
  if (static_cast<uint64_t>(st.st_size) > kMaxLogBytes) {
    too_large = true;
    // An oversized log counts as a success with no bytes, so the caller has to test too_large
    // before it uses the text.
    return std::string();
  }
  Result<files::OpenFile> file = files::Open(path, files::Access::kRead, files::kShareReadWrite,
                                             files::Disposition::kOpenExisting);
  if (!file)
    return file.error();
  const std::size_t length = static_cast<std::size_t>(st.st_size);
  std::string bytes(length, '\0');
  std::size_t got = 0;
  // The file may shrink meanwhile; it is never read beyond the length taken above.
  while (got < length) {
    // A read may deliver less than was asked for, so each pass continues behind the bytes already
    // received.
    Result<std::size_t> read = file->Read(bytes.data() + got, length - got);
    if (!read)
      return read.error();
    // Zero bytes mean the end of the file. Without this exit a file that has shrunk since the size
    // was taken would keep the loop running forever.
    if (*read == 0)
      break;
    got += *read;
  }
  // Drops the unfilled tail: with 1000 bytes expected and 600 read, the other 400 are still NUL
  // and would be shown as question marks.
  bytes.resize(got);
  return bytes;
}

// The lines of a body, without their line ends.
std::vector<std::string> SplitLines(std::string_view text) {
  // A line end closes a line but does not open another: "a\r\nb\r\n" gives "a" and "b", while
  // "a\n\nb" gives "a", an empty line and "b".
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    // CR LF is skipped as one line end. The comparison is clamped to the text's length, so a lone
    // CR as the last character is compared as one character and skipped alone.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// Keeps a reference to the form it serves, and the form's event handlers share ownership of it, so
// it must not be used once the form is gone.
class LogViewer {
 public:
  LogViewer(forms::Form& form) : form_(form) {}

  void Activate() {
    if (loaded_)
      return;
    // Set before loading, because a message box shown below can lead to another activation, which
    // must not start a second load.
    loaded_ = true;
    bool too_large = false;
    Result<std::string> bytes = ReadLog(form_.tag(), too_large);
    // Carries the first failure of two steps, reading the file and filling the text box, so that
    // one place below can report either.
    Status shown = bytes ? Ok() : Status(bytes.error());
    if (bytes && !too_large)
      shown = Text()->SetText(ShowableLogText(*bytes));
    if (shown && !too_large)
      return;
    // Tested ahead of the error, since an oversized log leaves the status at success and there is
    // no error to show. Both branches end by unloading the form.
    if (too_large) {
      (void)Ask(*form_.app(),
                config::FillPlaceholder(kTooLargeText, kLineBreak) + std::string(kLineBreak) +
                    std::string(kLineBreak) + form_.tag(),
                forms::kMbOkOnly | forms::kMbExclamation);
    } else {
      ShowError(shown.error());
    }
    (void)form_.Unload();
  }

  void Copy() {
    forms::Application& app = *form_.app();
    forms::TextBox* text = Text();
    std::string copied;
    if (text->sel_length() > 0) {
      copied = text->sel_text();
    } else {
      // Asked only when nothing is selected. An answer other than Yes returns before the clipboard
      // is touched, so its old contents survive.
      if (Ask(app, kCopyAllQuestion, forms::kMbYesNo | forms::kMbQuestion) != forms::kIdYes) {
        (void)text->SetFocus();
        return;
      }
      copied = text->text();
    }
    // The new text is put only if clearing succeeded; a failure of either step is reported once.
    Status put = app.ClearClipboard();
    if (put)
      put = app.SetClipboardText(copied);
    if (!put)
      ShowError(put.error());
    (void)text->SetFocus();
  }

  void Clear() {
    if (Ask(*form_.app(), kClearQuestion, forms::kMbYesNo | forms::kMbQuestion) != forms::kIdYes)
      return;
    // The file goes first. If that fails, the early return leaves the text and both buttons as
    // they were, so the window still matches the file.
    if (Status deleted = files::Delete(form_.tag()); !deleted) {
      ShowError(deleted.error());
      return;
    }
    (void)Text()->SetText("");
    (void)form_.Find("cmdPrint")->SetEnabled(false);
    (void)form_.Find("cmdClear")->SetEnabled(false);
  }

  void Print() {
    auto* dialog = form_.FindAs<forms::CommonDialog>("cmDialog");
    (void)dialog->SetFlags(forms::dlg::kPdNoPageNums | forms::dlg::kPdUseDevModeCopies);
    (void)dialog->SetCancelError(true);
    // With CancelError set, a cancelled dialog comes back as a failed status, which is why
    // cancelling has to be filtered out before an error is shown.
    if (Status chosen = dialog->ShowPrinter(); !chosen) {
      if (chosen.code() != kErrCancelSelected && chosen.code() != kErrNoPrinter)
        ShowError(chosen.error());
      return;
    }
    forms::Printer printer(*form_.app());
    // Prints what the text box holds, not the file, so control bytes come out as the same question
    // marks as on the screen.
    Status printed = PrintPages(printer, Text()->text());
    if (printed)
      printed = printer.EndDoc();
    // Reached with a failure from the pages or from EndDoc; in both cases the job is discarded
    // instead of being left half printed.
    if (!printed) {
      printer.KillDoc();
      // No default printer is as silent as a cancelled dialog.
      if (printed.code() != kErrPrinterError)
        ShowError(printed.error());
    }
  }

 private:
  // The result is not tested for null by the callers, so LogFormDescription must keep a TextBox of
  // this name.
  forms::TextBox* Text() const { return form_.FindAs<forms::TextBox>("logText"); }

  static Status PrintPages(forms::Printer& printer, std::string_view text) {
    // Moves the zero point to the margin's corner. Positions below are relative to it, and the
    // usable width and height lose the margin on both sides.
    printer.SetOrigin(kMargin, kMargin);
    const int64_t width = printer.scale_width() - 2 * kMargin;
    const int64_t height = printer.scale_height() - 2 * kMargin;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    const std::string date = LogPrintDate(local);
    Result<int64_t> line = printer.TextHeight(kLogPrintTitle);
    if (!line)
      return line.error();
    const std::vector<std::vector<std::string>> pages =
        PaginateLog(text, BodyLinesPerPage(height, *line));
    for (std::size_t page = 0; page < pages.size(); ++page) {
      // A page is ended only when another follows, so no blank sheet comes out at the end.
      if (page > 0) {
        if (Status next = printer.NewPage(); !next)
          return next;
      }
      printer.SetFontBold(true);
      printer.SetCurrentX(0);
      printer.SetCurrentY(0);
      if (Status s = printer.Print(kLogPrintTitle, forms::Printer::LineEnd::kStayOnLine); !s)
        return s;
      // Measured while bold is still on, as the date is printed bold; a width taken in normal
      // weight would put it off the right margin.
      Result<int64_t> date_width = printer.TextWidth(date);
      if (!date_width)
        return date_width.error();
      printer.SetCurrentX(width - *date_width);
      if (Status s = printer.Print(date); !s)
        return s;
      const std::string footer = "Page " + std::to_string(page + 1);
      Result<int64_t> footer_width = printer.TextWidth(footer);
      if (!footer_width)
        return footer_width.error();
      printer.SetCurrentX((width - *footer_width) / 2);
      printer.SetCurrentY(height - *line);
      if (Status s = printer.Print(footer); !s)
        return s;
      printer.SetFontBold(false);
      printer.SetCurrentX(0);
      printer.SetCurrentY(2 * *line);
      for (const std::string& body_line : pages[page]) {
        if (Status s = printer.Print(body_line); !s)
          return s;
      }
    }
    return Ok();
  }

  forms::Form& form_;
  bool loaded_ = false;
};

}  // namespace

std::string ShowableLogText(std::string_view bytes) {
  std::string shown(bytes);
  for (char& c : shown) {
    // Without the unsigned type, bytes from 0x80 up could be negative where char is signed, and
    // would pass for control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7f)
      c = '?';
  }
  return shown;
}

std::vector<std::vector<std::string>> PaginateLog(std::string_view text, int64_t lines_per_page,
                                                  int max_pages) {
  std::vector<std::vector<std::string>> pages;
  // With zero lines a page the inner loop would consume nothing, and the result would be max_pages
  // empty pages.
  if (lines_per_page < 1)
    lines_per_page = 1;
  std::size_t start = 0;
  // Text beyond the last permitted page is dropped without notice.
  while (static_cast<int>(pages.size()) < max_pages) {
    // The body: up to lines_per_page line ends from start, or the rest of the text.
    std::size_t end = start;
    int64_t lines = 0;
    bool last = false;
    while (lines < lines_per_page) {
      const std::size_t found = text.find_first_of("\r\n", end);
      if (found == std::string_view::npos) {
        end = text.size();
        last = true;
        break;
      }
      // The same line end rule as in SplitLines, so a CR LF is never torn between two pages and
      // the lines counted here are the lines printed.
      end = found + (text.compare(found, 2, "\r\n") == 0 ? 2 : 1);
      ++lines;
    }
    // With two lines a page, "a\nb" gives one page, but "a\nb\n" gives a second, empty one: the
    // line count is reached before the end of the text is noticed.
    pages.push_back(SplitLines(text.substr(start, end - start)));
    if (last)
      break;
    start = end;
  }
  return pages;
}

int64_t BodyLinesPerPage(int64_t usable_height, int64_t line_height) {
  if (line_height <= 0)
    return 1;
  // The four lines taken off are the title, the blank line below it, the blank line above the
  // footer and the footer.
  const double lines =
      static_cast<double>(usable_height - 4 * line_height) / static_cast<double>(line_height);
  // In the default rounding mode a height of 130 with lines of 20 gives 2.5 and so 2, while 150
  // gives 3.5 and so 4.
  const auto rounded = static_cast<int64_t>(std::nearbyint(lines));
  return rounded < 1 ? 1 : rounded;
}

std::string LogPrintDate(const std::tm& when) {
  // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
  const int hour12 = when.tm_hour % 12 == 0 ? 12 : when.tm_hour % 12;
  char text[64] = {};
  std::snprintf(text, sizeof text, "%d/%d/%02d %d:%02d %s", when.tm_mon + 1, when.tm_mday,
                when.tm_year % 100, hour12, when.tm_min, when.tm_hour < 12 ? "AM" : "PM");
  return text;
}

Result<std::unique_ptr<forms::Form>> CreateLogForm(forms::Application& app, std::string path) {
  Result<std::unique_ptr<forms::Form>> built = forms::BuildForm(app, LogFormDescription());
  if (!built)
    return built;
  forms::Form* form = built->get();
  if (Status tagged = form->SetTag(path); !tagged)
    return tagged.error();
  // The handlers hold shared copies, so the viewer lives as long as they do. Its reference to the
  // form stays valid after the return because only the owning pointer moves, not the form.
  auto viewer = std::make_shared<LogViewer>(*form);
  form->on_activate = [viewer] { viewer->Activate(); };
  form->Find("cmdCopy")->on_click = [viewer] { viewer->Copy(); };
  form->Find("cmdPrint")->on_click = [viewer] { viewer->Print(); };
  form->Find("cmdClear")->on_click = [viewer] { viewer->Clear(); };
  form->Find("cmdClose")->on_click = [form] { (void)form->Unload(); };
  form->Find("cmdHelp")->on_click = [form] {
    if (forms::Application* owner = form->app())
      (void)owner->SendKeys("{F1}");
  };
  // The log cannot be changed by typing into it.
  form->Find("logText")->on_key_press = [](int& key_ascii) { key_ascii = 0; };
  return built;
}

void ViewLog(forms::Application& app) {
  const std::string path = config::SlotPath(kLogFileName, config::SLOT_MAKER);
  if (!config::FileExists(path)) {
    (void)Ask(app, kNoLogText, forms::kMbOkOnly | forms::kMbExclamation);
    return;
  }
  Result<std::unique_ptr<forms::Form>> built = CreateLogForm(app, path);
  if (!built) {
    ShowError(built.error());
    return;
  }
  forms::Form& form = **built;
  Status shown = ShowCentredModal(form);
  // Activate may already have shown its own message and unloaded the form, so a failure is
  // reported here only while the form is still loaded.
  if (!shown && !form.unloaded())
    ShowError(shown.error());
  (void)form.Unload();
}

}  // namespace nb::ui
