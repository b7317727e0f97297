// The New Dialog Handler dialog (NewDlgForm): asks for the name of a dialog entry being added to
// a document type. The name becomes a key of the type's section of nbostrel.ini, so only letters
// and digits can be typed (anything else is discarded with a beep), and OK refuses a name that
// another entry of the type already has (ignoring case, as the settings file compares keys), a
// name the section uses for a setting of its own, and a name that holds anything else (text put
// in without typing). The answer comes back in txtDlgName: the name, or empty when cancelled;
// closing the window from its title bar also counts as cancelled.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"
#include "platform/forms/forms.h"

namespace nb::ui {

inline constexpr std::string_view kNewDlgFormCaption = "New Dialog Handler";
inline constexpr std::string_view kDuplicateDialogName =
    "This application already has a dialog with this name. Please select another name.";
inline constexpr std::string_view kDialogNameRule =
    "A dialog name can only contain letters and numbers (no spaces or punctuation).";
inline constexpr std::string_view kReservedDialogName =
    "This name is used by a setting of the document type. Please select another name.";

// The dialog declared, not loaded; taken_names are the type's entries (the placeholder left out).
[[nodiscard]] Result<std::unique_ptr<forms::Form>> CreateNewDlgForm(
    forms::Application& app, std::vector<std::string> taken_names);

// Loads the dialog, centres it, shows it modally and unloads it: the name, or empty when it was
// cancelled or could not be shown (which the unexpected-error box says).
[[nodiscard]] std::string AskDialogName(forms::Application& app,
                                        std::vector<std::string> taken_names);

// Whether a key may be typed into the name box (backspace, tab, line ends, letters and digits).
[[nodiscard]] bool IsDialogNameKey(int key_ascii);

// The keys of a type's section that are settings, not dialog entries.
[[nodiscard]] bool IsReservedSectionKey(std::string_view name);

// What a beep does; the desktop has no sound, so by default nothing (tests count them).
void SetBeepHandler(std::function<void()> handler);
void Beep();

}  // namespace nb::ui
