// The Save As and Options dialogs.
#include "maker/nbserver/maker_dialogs.h"

#include "maker/nbserver/maker_settings.h"
#include "platform/forms/controls.h"
#include "platform/forms/form_description.h"

namespace nb::maker {
namespace {

using nb::forms::ControlDescription;
using nb::forms::Form;
using nb::forms::FormDescription;

FormDescription WithButtons(FormDescription description) {
  description.controls.push_back({"CommandButton",
                                  "cmdOK",
                                  -1,
                                  "",
                                  {{"Caption", "OK"},
                                   {"Default", "True"},
                                   {"Left", "2400"},
                                   {"Top", "1800"},
                                   {"Width", "1100"}}});
  description.controls.push_back({"CommandButton",
                                  "cmdCancel",
                                  -1,
                                  "",
                                  {{"Caption", "Cancel"},
                                   {"Cancel", "True"},
                                   {"Left", "3700"},
                                   {"Top", "1800"},
                                   {"Width", "1100"}}});
  return description;
}

std::string PropertyOr(const Form& form, const char* control, const char* property,
                       const std::string& fallback) {
  Result<std::string> value = form.Find(control)->Get(property);
  return value ? *value : fallback;
}

// Shows the form modally; true when OK closed it.
Result<bool> RunModal(Form& form) {
  bool accepted = false;
  form.Find("cmdOK")->on_click = [&] {
    accepted = true;
    (void)form.Hide();
  };
  form.Find("cmdCancel")->on_click = [&] { (void)form.Hide(); };
  Status centred = form.Center();
  if (!centred)
    return centred.error();
  Status shown = form.Show(true);
  if (!shown)
    return shown.error();
  return accepted;
}

}  // namespace

Result<std::optional<std::string>> AskOutputName(nb::forms::Application& app,
                                                 const std::string& proposed) {
  FormDescription description{
      "frmSaveAs", {{"Caption", kSaveAsTitle}, {"Width", "5200"}, {"Height", "2800"}}, {}};
  description.controls.push_back(
      {"Label", "lblName", -1, "", {{"Caption", "&File name:"}, {"Left", "120"}, {"Top", "200"}}});
  description.controls.push_back(
      {"TextBox", "txtName", -1, "", {{"Left", "120"}, {"Top", "600"}, {"Width", "4700"}}});
  Result<std::unique_ptr<Form>> built = nb::forms::BuildForm(app, WithButtons(description));
  if (!built)
    return built.error();
  Form& form = **built;
  nb::forms::Control* name = form.Find("txtName");
  form.on_load = [&] {
    (void)name->Set("Text", proposed);
    (void)name->Set("SelStart", "0");
    (void)name->Set("SelLength", std::to_string(proposed.size()));
  };
  Result<bool> accepted = RunModal(form);
  std::optional<std::string> chosen;
  if (accepted && *accepted && form.loaded()) {
    Result<std::string> text = name->Get("Text");
    if (text && !text->empty())
      chosen = *text;
  }
  (void)form.Unload();
  if (!accepted)
    return accepted.error();
  return chosen;
}

Result<bool> ShowOptions(nb::forms::Application& app) {
  MakerSettings settings = ReadMakerSettings();
  FormDescription description{
      "frmOptions", {{"Caption", kOptionsTitle}, {"Width", "5200"}, {"Height", "2800"}}, {}};
  description.controls.push_back({"CheckBox",
                                  "chkAutoMake",
                                  -1,
                                  "",
                                  {{"Caption", "&Make documents without asking"},
                                   {"Left", "120"},
                                   {"Top", "120"},
                                   {"Width", "4700"},
                                   {"Value", settings.auto_make ? "1" : "0"}}});
  description.controls.push_back(
      {"Label",
       "lblOutputDir",
       -1,
       "",
       {{"Caption", "&Output folder:"}, {"Left", "120"}, {"Top", "560"}}});
  description.controls.push_back(
      {"TextBox",
       "txtOutputDir",
       -1,
       "",
       {{"Left", "120"}, {"Top", "880"}, {"Width", "4700"}, {"Text", settings.output_dir}}});
  description.controls.push_back({"CheckBox",
                                  "chkPostScript",
                                  -1,
                                  "",
                                  {{"Caption", "&PostScript"},
                                   {"Left", "120"},
                                   {"Top", "1320"},
                                   {"Value", settings.postscript ? "1" : "0"}}});
  Result<std::unique_ptr<Form>> built = nb::forms::BuildForm(app, WithButtons(description));
  if (!built)
    return built.error();
  Form& form = **built;
  Result<bool> accepted = RunModal(form);
  if (accepted && *accepted && form.loaded()) {
    settings.auto_make = PropertyOr(form, "chkAutoMake", "Value", "0") == "1";
    settings.output_dir = PropertyOr(form, "txtOutputDir", "Text", settings.output_dir);
    settings.postscript = PropertyOr(form, "chkPostScript", "Value", "0") == "1";
    Status written = WriteMakerOptions(settings);
    if (!written) {
      (void)form.Unload();
      return written.error();
    }
  }
  (void)form.Unload();
  return accepted;
}

}  // namespace nb::maker
