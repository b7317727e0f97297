// The frequency dialog on the forms runtime: the number and unit shown from the tag at every
// activation, checked against the timer's limit on OK.
#include "app/ui/freq_form.h"

#include <algorithm>

#include "app/config/settings.h"
#include "app/config/text_helpers.h"
#include "app/ui/dialog_support.h"
#include "platform/base/numeric_text.h"

namespace nb::ui {
namespace {

using forms::ControlDescription;
using forms::FormDescription;

constexpr std::string_view kLimitMessage =
    "The interval must be less than%I %U. Please enter a smaller interval.";
constexpr const char* kNumberMaxLength = "4";

FormDescription FreqFormDescription() {
  FormDescription description{"FreqForm",
                              {{"Caption", std::string(kFreqFormCaption)},
                               {"Width", "4200"},
                               {"Height", "1680"},
                               {"FontName", "MS Sans Serif"},
                               {"FontSize", "8.25"},
                               {"FontBold", "True"}},
                              {}};
  auto add = [&](std::string kind, std::string name, forms::PropertyList properties) {
    description.controls.push_back(
        ControlDescription{std::move(kind), std::move(name), -1, "", std::move(properties)});
  };
  // Declared in tab order: the label's letter leads to the number.
  add("Label", "Label1",
      {{"Caption", "Check input directory &every"},
       {"Left", "120"},
       {"Top", "180"},
       {"Width", "2520"},
       {"Height", "255"}});
  add("TextBox", "txtNumber",
      {{"Text", "15"},
       {"MaxLength", kNumberMaxLength},
       {"Left", "120"},
       {"Top", "540"},
       {"Width", "735"},
       {"Height", "315"}});
  add("ComboBox", "cmbUnits",
      {{"Style", "2"}, {"Left", "960"}, {"Top", "540"}, {"Width", "1560"}, {"Height", "315"}});
  add("CommandButton", "cmdOK",
      {{"Caption", "OK"},
       {"Default", "True"},
       {"Left", "2880"},
       {"Top", "120"},
       {"Width", "1100"},
       {"Height", "375"}});
  add("CommandButton", "cmdCancel",
      {{"Caption", "Cancel"},
       {"Cancel", "True"},
       {"Left", "2880"},
       {"Top", "600"},
       {"Width", "1100"},
       {"Height", "375"}});
  add("CommandButton", "cmdHelp",
      {{"Caption", "&Help"},
       {"Left", "2880"},
       {"Top", "1080"},
       {"Width", "1100"},
       {"Height", "375"}});
  return description;
}

// Shows the tag's period in the number box and the unit list, the number selected whole.
void ShowTagPeriod(forms::Form& form) {
  auto* number = form.FindAs<forms::TextBox>("txtNumber");
  auto* units = form.FindAs<forms::ComboBox>("cmbUnits");
  const SplitPeriod split = SplitFrequency(RoundToInt32(Val(form.tag())).value_or(0));
  (void)units->SetListIndex(split.unit);
  // The box's limit is for typing: a period from a hand-edited settings file whose number has
  // more digits is shown whole, so that OK unchanged keeps it.
  (void)number->Set("MaxLength", "0");
  (void)number->SetText(std::to_string(split.number));
  (void)number->Set("MaxLength", kNumberMaxLength);
  (void)number->SetSelStart(0);
  (void)number->SetSelLength(static_cast<int64_t>(number->text().size()));
}

// OK: the period in seconds into the tag and hidden, or the limit's message.
void ConfirmPeriod(forms::Form& form) {
  auto* number_box = form.FindAs<forms::TextBox>("txtNumber");
  auto* units = form.FindAs<forms::ComboBox>("cmbUnits");
  const int unit = units->list_index() >= 0 ? units->list_index() : 0;
  const double value = Val(number_box->text());
  // A 16-bit number as typed; a longer one (only a period shown from the settings file) keeps
  // its 32 bits, and what no 32 bits hold is beyond every limit.
  int64_t number = 0;
  if (std::optional<int16_t> small = RoundToInt16(value)) {
    number = *small;
  } else if (std::optional<int32_t> large = RoundToInt32(value)) {
    number = *large;
  } else {
    number = value > 0 ? INT64_C(1) << 40 : -(INT64_C(1) << 40);
  }
  const int64_t seconds = kFrequencyUnits[static_cast<std::size_t>(unit)].seconds * number;
  if (seconds <= config::kMaxPeriod) {
    // A negative period can come back too; the caller keeps its period then.
    const int64_t clamped = std::max<int64_t>(seconds, INT32_MIN);
    (void)form.SetTag(std::to_string(clamped));
    (void)form.Hide();
    return;
  }
  if (forms::Application* app = form.app())
    app->MsgBox(FrequencyLimitMessage(unit), forms::kMbOkOnly | forms::kMbExclamation,
                config::kProgramTitle);
}

}  // namespace

SplitPeriod SplitFrequency(int32_t seconds) {
  for (int unit = static_cast<int>(kFrequencyUnits.size()) - 1; unit > 0; --unit) {
    const int32_t length = kFrequencyUnits[static_cast<std::size_t>(unit)].seconds;
    if (seconds % length == 0)
      return {unit, seconds / length};
  }
  return {0, seconds};
}

std::string FrequencyLimitMessage(int unit) {
  const FrequencyUnitEntry& entry = kFrequencyUnits[static_cast<std::size_t>(unit)];
  const int32_t limit = config::kMaxPeriod / entry.seconds + 1;
  const std::string message =
      config::ReplaceToken(kLimitMessage, "%I", " " + std::to_string(limit));
  return config::ReplaceToken(message, "%U", entry.name);
}

Result<std::unique_ptr<forms::Form>> CreateFreqForm(forms::Application& app) {
  Result<std::unique_ptr<forms::Form>> built = forms::BuildForm(app, FreqFormDescription());
  if (!built)
    return built;
  forms::Form* form = built->get();
  form->on_load = [form] {
    auto* units = form->FindAs<forms::ComboBox>("cmbUnits");
    for (const FrequencyUnitEntry& unit : kFrequencyUnits)
      (void)units->AddItem(unit.name);
  };
  form->on_activate = [form] { ShowTagPeriod(*form); };
  form->Find("cmdOK")->on_click = [form] { ConfirmPeriod(*form); };
  form->Find("cmdCancel")->on_click = [form] {
    (void)form->SetTag("0");
    (void)form->Hide();
  };
  // F1 asks for the help of the window that has the focus.
  form->Find("cmdHelp")->on_click = [form] {
    if (forms::Application* runtime = form->app())
      (void)runtime->SendKeys("{F1}");
  };
  return built;
}

std::optional<int32_t> AskFrequency(forms::Application& app, int32_t seconds) {
  Result<std::unique_ptr<forms::Form>> built = CreateFreqForm(app);
  if (!built) {
    ShowError(built.error());
    return std::nullopt;
  }
  forms::Form& form = **built;
  Status shown = ShowCentredModal(form, [&] { return form.SetTag(std::to_string(seconds)); });
  if (!shown)
    ShowError(shown.error());
  // Closed from outside (unloaded) counts as cancelled.
  std::optional<int32_t> answer;
  if (shown && form.loaded()) {
    const int32_t period = RoundToInt32(Val(form.tag())).value_or(0);
    if (period > 0)
      answer = period;
  }
  (void)form.Unload();
  return answer;
}

}  // namespace nb::ui
