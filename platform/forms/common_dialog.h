// The common dialog control: not a window itself, it shows the platform's Open and Print
// dialogs as modal forms of the program (so keys and automation drive them like any form) and
// keeps what was chosen in its properties.
//
//   DialogTitle   the dialog's caption ("Open" / "Print" when empty)
//   InitDir       the folder the Open dialog starts in; empty, or a folder that does not exist:
//                 the current directory
//   FileName      in: the name shown first (a path also picks the folder); out: the full path
//                 of the chosen file, or for several files (Flags has kOfnAllowMultiSelect) the
//                 old form: the folder, a blank, the names separated by blanks
//   FileTitle     out: the chosen file's name without its folder ("" for several files)
//   Filter        "Text (*.txt)|*.txt|All (*.*)|*.*": description and pattern pairs; a pattern
//                 may hold several separated by ";"
//   FilterIndex   the pair shown first, from 1; out: the one chosen
//   Flags         the kOfn / kPd bits (dialog_numbers.h)
//   CancelError   Cancel (or closing the dialog) is error 32755 when True; False: no error and
//                 FileName, FileTitle and Copies stay as they were
//   Copies        1 to 9999 (380 otherwise); in and out of the Print dialog
//   PrinterDefault True (the default): OK in the Print dialog makes the chosen printer the
//                 default one (win.ini [windows] device), which the Printer object prints to
//   PrinterName   read-only: the printer chosen in the last Print dialog that was accepted
//
// The Open dialog (open_dialog.cpp) is the old platform's older style: a name box, the file list
// of the folder filtered by the chosen pattern (no hidden or system files), the folder list,
// the drive list, the filter list, OK and Cancel. Enter accepts the name box's text, which may
// be a file name, a path, a folder (the dialog moves there), ".." or a pattern (it becomes the
// list's filter); Enter on a highlighted entry of the folder list, or a double click, opens
// that folder. With kOfnAllowMultiSelect the name box takes several names separated by blanks,
// and Space in the file list adds the highlighted file to them or takes it out. Names with
// blanks cannot be part of that result (the old dialog gave short 8.3 aliases, which this
// platform's files do not have): such a choice is refused with a message, as is a missing file
// with kOfnFileMustExist and a missing folder with kOfnPathMustExist. The process's current
// directory never moves (as with kOfnNoChangeDir), and no output bits are added to Flags.
//
// The Print dialog (printer_dialog.cpp) lists the printers of the spooler's configuration,
// the default one (or the first, when win.ini names none that is installed) selected, with a
// copies box; copies outside 1-9999 are refused with a message and the dialog stays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/dialog_numbers.h"

namespace nb::forms {

class CommonDialog : public Control {
 public:
  CommonDialog(Form* form, std::string name, int index, Control* container);

  const std::string& dialog_title() const { return dialog_title_; }
  Status SetDialogTitle(std::string_view title);
  const std::string& init_dir() const { return init_dir_; }
  Status SetInitDir(std::string_view folder);
  const std::string& file_name() const { return file_name_; }
  Status SetFileName(std::string_view name);
  const std::string& file_title() const { return file_title_; }
  const std::string& filter() const { return filter_; }
  Status SetFilter(std::string_view filter);
  int64_t filter_index() const { return filter_index_; }
  Status SetFilterIndex(int64_t index);
  uint32_t flags() const { return flags_; }
  Status SetFlags(int64_t flags);
  bool cancel_error() const { return cancel_error_; }
  Status SetCancelError(bool cancel_error);
  int64_t copies() const { return copies_; }
  // 380 outside 1-9999.
  Status SetCopies(int64_t copies);
  bool printer_default() const { return printer_default_; }
  Status SetPrinterDefault(bool printer_default);
  const std::string& printer_name() const { return printer_name_; }

  // Show the dialog and return once it is answered: Ok for OK, and for Cancel when CancelError
  // is False; 32755 for Cancel when it is True; 5 when the program has no desktop or the dialog
  // is showing already; ShowPrinter 28661 when no printer is installed.
  Status ShowOpen();
  Status ShowPrinter();

 protected:
  const char* window_class() const override { return ""; }
  bool has_window() const override { return false; }

 private:
  friend class OpenDialog;
  friend class PrinterDialog;
  Status Cancelled() const;

  std::string dialog_title_;
  std::string init_dir_;
  std::string file_name_;
  std::string file_title_;
  std::string filter_;
  int64_t filter_index_ = 0;
  uint32_t flags_ = 0;
  bool cancel_error_ = false;
  int64_t copies_ = 1;
  bool printer_default_ = true;
  std::string printer_name_;
  bool showing_ = false;
};

// One description and pattern of a Filter.
struct FilterEntry {
  std::string description;
  std::string pattern;
};
// The pairs of a Filter text; a description without a pattern gets "*.*"; blank parts are kept
// as written. An empty text gives no pairs.
std::vector<FilterEntry> ParseFilter(std::string_view filter);

// FileName of an accepted Open dialog: the full path for one name, else the folder, a blank and
// the names separated by blanks. The folder is a drive path ("c:\" for a root).
std::string ChosenFilesText(std::string_view folder, const std::vector<std::string>& names);

}  // namespace nb::forms
