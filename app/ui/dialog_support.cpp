// What the program's dialogs share.
#include "app/ui/dialog_support.h"

#include <cstdint>

#include "app/config/text_helpers.h"

namespace nb::ui {

// Narrows an error's code to 16 bits for the unexpected-error box, and takes a form through
// loading, preparing, centring and modal display, stopping at the first failure.
void ShowError(const RtError& error) {
  config::ShowUnexpectedError(static_cast<int16_t>(error.code), error.description);
}

Status ShowCentredModal(forms::Form& form, const std::function<Status()>& prepare) {
  Status shown = form.Load();
  if (shown && prepare)
    shown = prepare();
  if (shown)
    shown = form.Center();
  if (shown)
    shown = form.Show(true);
  return shown;
}

}  // namespace nb::ui
