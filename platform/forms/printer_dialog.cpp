// The Print dialog of the common dialog control: a modal form listing the spooler's printers,
// the default one selected, with a copies box, OK and Cancel (behaviour: common_dialog.h).
#include <memory>

#include "platform/base/ansi.h"
#include "platform/forms/application.h"
#include "platform/forms/common_dialog.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"
#include "platform/print/spooler_config.h"

namespace nb::forms {

// Shows one modal dialog for choosing a printer and a number of copies, and passes the answer to
// the CommonDialog that asked. ShowPrinter creates the object and calls Run, which builds and
// fills the form, shows it and waits. The button handlers hide the form, and OK first stores the
// choice in the chosen_ members and sets accepted_. Run reads those after unloading the form, so
// the owner's values change only after OK.
class PrinterDialog {
 public:
  PrinterDialog(CommonDialog& owner, Application& app)
      : owner_(owner), app_(app), form_(std::make_unique<Form>(app, "CommonDialogPrint")) {}

  Status Run() {
    // Checked before any control is built, so an empty printer list ends in an error without
    // showing a dialog.
    const print::SpoolerConfig config = print::ReadSpoolerConfig();
    if (config.printers.empty())
      return MakeRtError(kErrNoPrinter);
    Build();
    if (Status loaded = form_->Load(); !loaded.ok())
      return loaded;
    // Falls back to the first printer when there is no default or it is not in the list. With
    // printers A and B and the default "b", index 1 is selected.
    int selected = 0;
    const std::optional<print::DefaultPrinter> default_printer = print::ReadDefaultPrinter();
    for (std::size_t i = 0; i < config.printers.size(); ++i) {
      (void)printers_->AddItem(config.printers[i].name).ok();
      if (default_printer && EqualsNoCase(default_printer->name, config.printers[i].name))
        selected = static_cast<int>(i);
    }
    (void)printers_->SetListIndex(selected).ok();
    (void)copies_->SetText(std::to_string(owner_.copies())).ok();
    Status shown = form_->Show(true);
    // Unloaded before either outcome is examined, so a failed Show and a cancelled dialog clean up
    // the same way.
    Result<bool> unloaded = form_->Unload();
    (void)unloaded.ok();  // the dialog's form cancels nothing
    if (!shown.ok())
      return shown;
    // Only OkPressed sets accepted_, so any other way of ending the dialog counts as cancelling.
    if (!accepted_)
      return owner_.Cancelled();
    // The owner takes the choice before the default printer is changed, so it keeps the choice
    // even if SetDefaultPrinter returns an error.
    owner_.copies_ = chosen_copies_;
    owner_.printer_name_ = chosen_printer_;
    if (owner_.printer_default())
      return print::SetDefaultPrinter(chosen_printer_);
    return Ok();
  }

 private:
  void Build() {
    Form& f = *form_;
    // The flag only selects the fallback title here; a title set by the owner wins.
    const bool setup = (owner_.flags() & dlg::kPdPrintSetup) != 0;
    const std::string title =
        !owner_.dialog_title().empty() ? owner_.dialog_title() : (setup ? "Print Setup" : "Print");
    (void)f.SetCaption(title).ok();
    (void)f.Move(0, 0, 6000, 3600).ok();
    Label* printer_label = f.Add<Label>("lblPrinter");
    (void)printer_label->SetCaption("&Printer:").ok();
    (void)printer_label->Move(120, 120, 4200, 240).ok();
    printers_ = f.Add<ListBox>("lstPrinters");
    (void)printers_->Move(120, 360, 4200, 1800).ok();
    Label* copies_label = f.Add<Label>("lblCopies");
    (void)copies_label->SetCaption("&Copies:").ok();
    (void)copies_label->Move(120, 2400, 1000, 240).ok();
    copies_ = f.Add<TextBox>("txtCopies");
    (void)copies_->Move(1200, 2360, 900, 300).ok();
    CommandButton* ok = f.Add<CommandButton>("cmdOK");
    (void)ok->SetCaption("OK").ok();
    (void)ok->SetDefault(true).ok();
    (void)ok->Move(4560, 360, 1215, 375).ok();
    CommandButton* cancel = f.Add<CommandButton>("cmdCancel");
    (void)cancel->SetCaption("Cancel").ok();
    (void)cancel->SetCancel(true).ok();
    (void)cancel->Move(4560, 840, 1215, 375).ok();
    (void)f.Center().ok();
    ok->on_click = [this] { OkPressed(); };
    cancel->on_click = [this] { (void)form_->Hide().ok(); };
  }

  void OkPressed() {
    Result<int64_t> copies = ParseNumber(TrimBlanks(copies_->text()));
    // The result is tested first because it holds a number only when parsing worked. On bad input
    // the dialog stays open with the whole entry selected, ready to be typed over.
    if (!copies.ok() || *copies < dlg::kMinCopies || *copies > dlg::kMaxCopies) {
      (void)app_.MsgBox("The number of copies must be a whole number from 1 to 9999.",
                        kMbOkOnly | kMbExclamation, form_->caption());
      (void)copies_->SetFocus().ok();
      (void)copies_->SetSelStart(0).ok();
      (void)copies_->SetSelLength(static_cast<int64_t>(copies_->text().size())).ok();
      return;
    }
    // With no printer selected, OK does nothing and the dialog stays open.
    if (printers_->list_index() < 0)
      return;
    chosen_copies_ = *copies;
    chosen_printer_ = printers_->text();
    accepted_ = true;
    (void)form_->Hide().ok();
  }

  CommonDialog& owner_;
  Application& app_;
  std::unique_ptr<Form> form_;
  // Both control pointers are null until Build has run.
  ListBox* printers_ = nullptr;
  TextBox* copies_ = nullptr;
  int64_t chosen_copies_ = 1;
  std::string chosen_printer_;
  bool accepted_ = false;
};

Status CommonDialog::ShowPrinter() {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  Application* app = form().app();
  // showing_ refuses a second call while the dialog is up, which program code run by events during
  // the modal wait could make.
  if (app == nullptr || app->main_window() == nullptr || showing_)
    return FormsRtError(kErrInvalidCall);
  showing_ = true;
  PrinterDialog dialog(*this, *app);
  Status answered = dialog.Run();
  // Run reports its failures through its result, so this one reset covers them all; an early
  // return added above it would block later calls.
  showing_ = false;
  return answered;
}

}  // namespace nb::forms
