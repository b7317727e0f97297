// The Document Security dialog (SecurityForm): which operations the produced documents forbid,
// as check boxes whose bits add up to the Security value of nbostrel.ini [Settings] ("0x" and
// four upper-case hexadecimal digits, written at once by OK), and the settings password they
// carry: 5 to 8 characters typed twice, then encoded by the support library into the settings
// record's DocumentPassword. The password is never stored, written or shown in clear: the box
// shows "*", and the first entry lives only in the dialog while it waits for the second.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/config/settings.h"
#include "platform/base/result.h"
#include "platform/forms/forms.h"

namespace nb::ui {

inline constexpr std::string_view kSecurityFormCaption = "Document Security";
inline constexpr std::string_view kSecurityKey = "Security";

// The restriction bits.
enum SecurityBit : uint16_t {
  kPreventPrinting = 1,
  kPreventCopyText = 2,
  kPreventCopyGraphics = 4,
  kPreventTocEntries = 8,
  kPreventAnnotations = 16,
  kNoDisplayConfiguration = 32,
};

// The bits of a stored Security value: the characters after the first two read as hexadecimal
// up to the first that is not a hex digit; an empty rest, or one too large for 32 bits, is 0.
uint32_t ParseSecurityValue(std::string_view stored);
// "0x" and the four-digit upper-case hexadecimal bits ("0x003F").
std::string FormatSecurityValue(uint16_t bits);

// The dialog declared, not loaded; its events read and write nbostrel.ini and settings.
Result<std::unique_ptr<forms::Form>> CreateSecurityForm(forms::Application& app,
                                                        config::SettingsRecord& settings);

// Loads the dialog, centres it, shows it modally and unloads it (the main window's command).
// A dialog that cannot be shown says so in the unexpected-error box.
void ShowSecurityDialog(forms::Application& app, config::SettingsRecord& settings);

}  // namespace nb::ui
