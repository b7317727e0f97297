// The About box (AboutForm): the program's icon, its product line and version, and OK, which
// closes it. Shown centred on the screen and modally from Help > About.
#pragma once

#include <memory>
#include <string_view>

#include "platform/base/result.h"
#include "platform/forms/forms.h"

namespace nb::ui {

inline constexpr std::string_view kAboutCaption = "About Veltrex Duvivez";

// The About box's form, not loaded; its OK button unloads it.
Result<std::unique_ptr<forms::Form>> BuildAboutForm(forms::Application& app);

// Builds the box, centres it and shows it modally; returns once it has been closed.
Status ShowAboutBox(forms::Application& app);

}  // namespace nb::ui
