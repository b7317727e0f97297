// The Maker's two dialogs, on the forms runtime, each loaded for one modal use:
// - "Nimbrel Maker - Save As": the output's full name in the text box txtName (the derived name
//   preselected, so typing replaces it); OK (default, Enter) takes it, Cancel (Esc) or closing
//   the window gives nothing.
// - "Nimbrel Maker - Options": chkAutoMake "Make documents without asking", txtOutputDir
//   "Output folder", chkPostScript "PostScript"; OK writes them to nbmaker.ini, Cancel leaves it.
#pragma once

#include <optional>
#include <string>

#include "platform/base/result.h"
#include "platform/forms/application.h"

namespace nb::maker {

inline constexpr const char* kSaveAsTitle = "Nimbrel Maker - Save As";
inline constexpr const char* kOptionsTitle = "Nimbrel Maker - Options";

// The name the user chose; nothing when cancelled. Errors when the dialog cannot be shown.
Result<std::optional<std::string>> AskOutputName(nb::forms::Application& app,
                                                 const std::string& proposed);

// True when the user pressed OK (and the options were written).
Result<bool> ShowOptions(nb::forms::Application& app);

}  // namespace nb::maker
