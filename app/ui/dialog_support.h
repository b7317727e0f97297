// What the program's dialogs share: showing a run-time error the way the program shows an
// unexpected one, and showing a loaded dialog centred and modal.
#pragma once

#include <functional>

#include "platform/base/result.h"
#include "platform/base/rt_error.h"
#include "platform/forms/form.h"

namespace nb::ui {

void ShowError(const RtError& error);

// Loads the form, lets prepare set what depends on the loaded controls, centres it and shows it
// modal. The first failure is returned (shown by the caller).
Status ShowCentredModal(forms::Form& form, const std::function<Status()>& prepare = {});

}  // namespace nb::ui
