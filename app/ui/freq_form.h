// The frequency dialog (FreqForm): how often an automatic run checks the input location, as a
// number and a unit. The period travels in the dialog's tag as seconds: the caller puts the
// current period in, shows the dialog modally and reads the tag back once it has hidden itself:
// the new period in seconds, or "0" when cancelled. Periods whose milliseconds would not fit a
// 32-bit signed value are refused with a message, and the dialog stays open.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/forms/forms.h"

namespace nb::ui {

inline constexpr std::string_view kFreqFormCaption = "Set Ostrel Frequency";

// The frequency units, by index: UnitNames and UnitSeconds.
struct FrequencyUnitEntry {
  std::string_view name;
  int32_t seconds;
};
inline constexpr std::array<FrequencyUnitEntry, 4> kFrequencyUnits = {
    {{"seconds", 1}, {"minutes", 60}, {"hours", 3600}, {"days", 86400}}};

// A period split into the largest unit that divides it: the unit's index and the number.
struct SplitPeriod {
  int unit = 0;
  int32_t number = 0;
};
SplitPeriod SplitFrequency(int32_t seconds);

// The box text for a period at or beyond the limit in the unit of that index.
std::string FrequencyLimitMessage(int unit);

// The dialog declared, not loaded, its events in place.
Result<std::unique_ptr<forms::Form>> CreateFreqForm(forms::Application& app);

// The caller's protocol: load, tag = the period, centre, show modally, read the tag, unload.
// The new period when the dialog answered one above 0; nothing when cancelled, answered 0 or
// less, or closed from outside (a dialog that cannot be shown says so in the unexpected-error
// box).
std::optional<int32_t> AskFrequency(forms::Application& app, int32_t seconds);

}  // namespace nb::ui
