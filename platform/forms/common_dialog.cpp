// The common dialog control's properties, the Filter text and the Open dialog's result text.
#include "platform/forms/common_dialog.h"

#include "platform/forms/form.h"

namespace nb::forms {
namespace {

// Exposes the dialog's settings as named text properties and converts between its text formats. A
// write by name passes through an adapter that parses the text if needed, then through the typed
// setter, which calls CheckUsable, tests the range where there is one, and only then stores. A
// refused write therefore leaves the old value in place. ParseFilter and ChosenFilesText stand
// apart from this state and work on their arguments alone.
template <typename Apply>
PropertyTable::Setter TextSetter(Apply apply) {
  return [apply](std::string_view value) { return apply(value); };
}

// Text that does not parse returns its error before apply runs. Range limits are left to the typed
// setter, so they hold equally for direct calls. The callable is captured by value because the
// returned setter outlives this call.
template <typename Apply>
PropertyTable::Setter NumberSetter(Apply apply) {
  return [apply](std::string_view value) -> Status {
    Result<int64_t> parsed = ParseNumber(value);
    if (!parsed.ok())
      return parsed.error();
    return apply(*parsed);
  };
}

// Works as NumberSetter does, with ParseBool deciding which texts count as true or false.
template <typename Apply>
PropertyTable::Setter BoolSetter(Apply apply) {
  return [apply](std::string_view value) -> Status {
    Result<bool> parsed = ParseBool(value);
    if (!parsed.ok())
      return parsed.error();
    return apply(*parsed);
  };
}

}  // namespace

// The getters and setters capture this and read the members at the time of the call, so the table
// holds no copies that could go stale.
CommonDialog::CommonDialog(Form* form, std::string name, int index, Control* container)
    : Control(form, ControlKind::kCommonDialog, std::move(name), index, container) {
  RegisterCommon(false, false);
  properties_.Add(
      "DialogTitle", [this] { return dialog_title_; },
      TextSetter([this](std::string_view v) { return SetDialogTitle(v); }));
  properties_.Add(
      "InitDir", [this] { return init_dir_; },
      TextSetter([this](std::string_view v) { return SetInitDir(v); }));
  properties_.Add(
      "FileName", [this] { return file_name_; },
      TextSetter([this](std::string_view v) { return SetFileName(v); }));
  // Registered without a setter, as is PrinterName: both are results of a dialog, not settings.
  properties_.Add("FileTitle", [this] { return file_title_; });
  properties_.Add(
      "Filter", [this] { return filter_; },
      TextSetter([this](std::string_view v) { return SetFilter(v); }));
  properties_.Add(
      "FilterIndex", [this] { return std::to_string(filter_index_); },
      NumberSetter([this](int64_t v) { return SetFilterIndex(v); }));
  properties_.Add(
      "Flags", [this] { return std::to_string(flags_); },
      NumberSetter([this](int64_t v) { return SetFlags(v); }));
  properties_.Add(
      "CancelError", [this] { return FormatBool(cancel_error_); },
      BoolSetter([this](bool v) { return SetCancelError(v); }));
  properties_.Add(
      "Copies", [this] { return std::to_string(copies_); },
      NumberSetter([this](int64_t v) { return SetCopies(v); }));
  properties_.Add(
      "PrinterDefault", [this] { return FormatBool(printer_default_); },
      BoolSetter([this](bool v) { return SetPrinterDefault(v); }));
  properties_.Add("PrinterName", [this] { return printer_name_; });
}

Status CommonDialog::SetDialogTitle(std::string_view title) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  dialog_title_ = std::string(title);
  return Ok();
}

Status CommonDialog::SetInitDir(std::string_view folder) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  init_dir_ = std::string(folder);
  return Ok();
}

// Only file_name_ changes; file_title_ keeps the value it had.
Status CommonDialog::SetFileName(std::string_view name) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  file_name_ = std::string(name);
  return Ok();
}

// The text is stored unparsed and unchecked, and filter_index_ is not adjusted to the new number
// of pairs.
Status CommonDialog::SetFilter(std::string_view filter) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  filter_ = std::string(filter);
  return Ok();
}

// Zero is accepted although pairs count from 1, and the index is not compared with the pairs in
// filter_, so users of it must handle a value that names no pair.
Status CommonDialog::SetFilterIndex(int64_t index) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (index < 0 || index > 32767)
    return FormsRtError(kErrInvalidPropertyValue);
  filter_index_ = index;
  return Ok();
}

Status CommonDialog::SetFlags(int64_t flags) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  // The range spans signed and unsigned 32-bit values, so a mask with its top bit set can be given
  // either way: -1 is stored as 4294967295, which is also how it reads back.
  if (flags < INT32_MIN || flags > UINT32_MAX)
    return FormsRtError(kErrOverflow);
  flags_ = static_cast<uint32_t>(flags);
  return Ok();
}

Status CommonDialog::SetCancelError(bool cancel_error) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  cancel_error_ = cancel_error;
  return Ok();
}

Status CommonDialog::SetCopies(int64_t copies) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  if (copies < dlg::kMinCopies || copies > dlg::kMaxCopies)
    return FormsRtError(kErrInvalidPropertyValue);
  copies_ = copies;
  return Ok();
}

Status CommonDialog::SetPrinterDefault(bool printer_default) {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  printer_default_ = printer_default;
  return Ok();
}

// Turns a cancelled dialog into the caller's result; it changes no property.
Status CommonDialog::Cancelled() const {
  if (cancel_error_)
    return MakeRtError(kErrCancelSelected);
  return Ok();
}

// Splits at every bar first and pairs the parts afterwards. "Text|*.txt|All" gives three parts and
// two entries: Text with *.txt, and All with *.*.
std::vector<FilterEntry> ParseFilter(std::string_view filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The "<=" keeps the blank part after a closing bar: "Text|" gives "Text" and "". The test for
  // an empty filter is needed because the same rule would otherwise turn it into one blank part.
  while (!filter.empty() && start <= filter.size()) {
    std::size_t end = filter.find('|', start);
    if (end == std::string_view::npos)
      end = filter.size();
    parts.emplace_back(filter.substr(start, end - start));
    // After the last part end equals the size, so start passes it and the loop stops.
    start = end + 1;
  }
  std::vector<FilterEntry> entries;
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    // An odd last part has no partner, so the index is tested before parts[i + 1] is read.
    const bool has_pattern = i + 1 < parts.size() && !parts[i + 1].empty();
    entries.push_back(FilterEntry{parts[i], has_pattern ? parts[i + 1] : std::string("*.*")});
  }
  return entries;
}

// One name gives a path, several give a list: "c:\docs" with a.txt becomes "c:\docs\a.txt", and
// with a.txt and b.txt "c:\docs a.txt b.txt". No names at all gives the folder alone.
std::string ChosenFilesText(std::string_view folder, const std::vector<std::string>& names) {
  std::string text(folder);
  if (names.size() == 1) {
    // A root such as "c:\" already ends in a backslash and must not get a second one.
    if (text.empty() || text.back() != '\\')
      text += '\\';
    return text + names.front();
  }
  for (const std::string& name : names)
    text += " " + name;
  return text;
}

}  // namespace nb::forms
