// The Convert File dialog of the job list over the main window's openDialog control.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/engine/job_list.h"
#include "platform/forms/common_dialog.h"

namespace nb::ui {

// Passes each call of the job list's file dialog interface straight to a forms common dialog, with
// no state or checks of its own. It holds only a reference, so that dialog must outlive it, and
// whatever is set through it lands on that same control.
class CommonConvertFileDialog final : public engine::ConvertFileDialog {
 public:
  explicit CommonConvertFileDialog(forms::CommonDialog& dialog) : dialog_(dialog) {}
  Status SetInitDir(std::string_view folder) override { return dialog_.SetInitDir(folder); }
  std::string FileName() const override { return dialog_.file_name(); }
  Status SetFileName(std::string_view name) override { return dialog_.SetFileName(name); }
  Status SetFlags(int64_t flags) override { return dialog_.SetFlags(flags); }
  Status SetCancelError(bool cancel_error) override { return dialog_.SetCancelError(cancel_error); }
  Status ShowOpen() override { return dialog_.ShowOpen(); }

 private:
  forms::CommonDialog& dialog_;
};

}  // namespace nb::ui
