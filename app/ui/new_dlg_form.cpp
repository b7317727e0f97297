// The New Dialog Handler dialog on the forms runtime.
#include "app/ui/new_dlg_form.h"

#include <array>
#include <utility>

#include "app/config/text_helpers.h"
#include "platform/base/ansi.h"

namespace nb::ui {
namespace {

using forms::ControlDescription;
using forms::FormDescription;

// Runs a small modal dialog that obtains one name from the user. Keys are filtered while typing,
// then OK checks the whole text again and keeps the dialog open if the name is refused. Both
// buttons hide the form instead of unloading it, so AskDialogName can still read the box once the
// modal call returns, and it unloads the form afterwards. The beep handler is one function-local
// static shared by SetBeepHandler and Beep.
std::function<void()>& BeepHandler() {
  static std::function<void()> handler;
  return handler;
}

// The control names given here are looked up again in CreateNewDlgForm and used there without a
// null test, so a renamed control must be renamed in both places.
FormDescription NewDlgFormDescription() {
  FormDescription description{
      "NewDlgForm",
      {{"Caption", std::string(kNewDlgFormCaption)}, {"Width", "4815"}, {"Height", "1800"}},
      {}};
  auto add = [&](std::string kind, std::string name, forms::PropertyList properties) {
    description.controls.push_back(
        ControlDescription{std::move(kind), std::move(name), -1, "", std::move(properties)});
  };
  add("Label", "lblDlgName",
      {{"Caption", "Give this new dialog a name:"},
       {"Left", "120"},
       {"Top", "120"},
       {"Width", "3135"},
       {"Height", "255"}});
  add("TextBox", "txtDlgName",
      {{"Left", "120"}, {"Top", "420"}, {"Width", "3135"}, {"Height", "300"}});
  add("Label", "lblDlgNameDesc",
      {{"Caption", std::string(kDialogNameRule)},
       {"Left", "120"},
       {"Top", "840"},
       {"Width", "3135"},
       {"Height", "615"}});
  add("CommandButton", "cmdOK",
      {{"Caption", "OK"},
       {"Default", "True"},
       {"Left", "3480"},
       {"Top", "120"},
       {"Width", "1155"},
       {"Height", "375"}});
  add("CommandButton", "cmdCancel",
      {{"Caption", "Cancel"},
       {"Cancel", "True"},
       {"Left", "3480"},
       {"Top", "600"},
       {"Width", "1155"},
       {"Height", "375"}});
  return description;
}

// Compares plain ASCII ranges, so accented letters are refused whatever the locale.
bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The refusal for a name, or empty when OK may close the dialog. An empty name is no refusal:
// the caller takes it as cancelled.
std::string_view RefusalOf(std::string_view name, const std::vector<std::string>& taken) {
  // Characters are checked before anything else: "My Dlg" gets the naming rule because of its
  // space, even if an entry of that name exists.
  for (const char c : name) {
    if (!IsLetterOrDigit(c))
      return kDialogNameRule;
  }
  if (name.empty())
    return {};
  if (IsReservedSectionKey(name))
    return kReservedDialogName;
  for (const std::string& other : taken) {
    if (EqualsNoCase(other, name))
      return kDuplicateDialogName;
  }
  return {};
}

}  // namespace

// The range test comes before the cast because a larger code could narrow to a letter: 321 would
// become 65, which is "A".
bool IsDialogNameKey(int key_ascii) {
  return key_ascii == 8 || key_ascii == 9 || key_ascii == 10 || key_ascii == 13 ||
         (key_ascii >= 0 && key_ascii <= 127 && IsLetterOrDigit(static_cast<char>(key_ascii)));
}

// A setting key added to a type's section must be added here too, or a dialog entry could take its
// name.
bool IsReservedSectionKey(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kSettingKeys = {
      "Skip", "PostScript", "CommandLine", "DDECommand", "DDEExecCommand"};
  for (std::string_view key : kSettingKeys) {
    if (EqualsNoCase(key, name))
      return true;
  }
  return false;
}

void SetBeepHandler(std::function<void()> handler) {
  BeepHandler() = std::move(handler);
}

void Beep() {
  // An empty std::function throws when called, hence the test.
  if (BeepHandler())
    BeepHandler()();
}

Result<std::unique_ptr<forms::Form>> CreateNewDlgForm(forms::Application& app,
                                                      std::vector<std::string> taken_names) {
  Result<std::unique_ptr<forms::Form>> built = forms::BuildForm(app, NewDlgFormDescription());
  if (!built)
    return built;
  forms::Form* form = built->get();
  auto* name_box = form->FindAs<forms::TextBox>("txtDlgName");
  name_box->on_key_press = [](int& key_ascii) {
    if (!IsDialogNameKey(key_ascii)) {
      key_ascii = 0;
      Beep();
    }
  };
  // The handler owns the list of taken names, so it lasts as long as the form. A refusal returns
  // before Hide, which leaves the typed text in place to be corrected.
  form->Find("cmdOK")->on_click = [form, name_box, taken = std::move(taken_names)] {
    const std::string_view refusal = RefusalOf(name_box->text(), taken);
    if (!refusal.empty()) {
      (void)forms::CurrentMessageBoxes().Show(refusal, forms::kMbOkOnly | forms::kMbCritical,
                                              config::kProgramTitle);
      return;
    }
    (void)form->Hide();
  };
  // Emptying the box is what marks the cancel: AskDialogName reads the text the same way after
  // either button.
  form->Find("cmdCancel")->on_click = [form, name_box] {
    (void)form->Hide();
    (void)name_box->SetText("");
  };
  return built;
}

std::string AskDialogName(forms::Application& app, std::vector<std::string> taken_names) {
  Result<std::unique_ptr<forms::Form>> built = CreateNewDlgForm(app, std::move(taken_names));
  if (!built) {
    config::ShowUnexpectedError(static_cast<int16_t>(built.error().code),
                                built.error().description);
    return {};
  }
  forms::Form& form = **built;
  // Show is skipped when centring fails, and either failure ends in the same error box below.
  Status shown = form.Center();
  if (shown)
    shown = form.Show(true);
  if (!shown)
    config::ShowUnexpectedError(static_cast<int16_t>(shown.error().code),
                                shown.error().description);
  // Unloaded from its title bar: no name.
  std::string name;
  if (shown && form.loaded()) {
    // The text is copied out before Unload.
    if (const auto* box = form.FindAs<forms::TextBox>("txtDlgName"))
      name = box->text();
  }
  (void)form.Unload();
  return name;
}

}  // namespace nb::ui
