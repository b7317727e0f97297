// The HTTP Password dialog on the forms runtime.
#include "app/ui/password_form.h"

#include "app/config/text_helpers.h"
#include "app/ui/dialog_support.h"

namespace nb::ui {
namespace {

using forms::ControlDescription;
using forms::FormDescription;

// Asks for a user name and password in a modal dialog and returns them joined by a colon.
// CreatePasswordForm builds the form and gives its buttons their handlers; AskHttpCredentials
// fills in the address, shows the form and reads the boxes afterwards. The form's tag carries the
// outcome between the two, since both buttons merely hide the form and leave the typed text in it.
constexpr std::string_view kInstructions =
    "Please enter the username and password needed to send files to this site.  Items not "
    "needed for access may be left blank.";

// Each label with an access key stands directly before its text box, because by Windows convention
// a label's key moves the focus to the next control in tab order.
FormDescription PasswordFormDescription() {
  FormDescription description{
      "PasswordForm",
      {{"Caption", std::string(kPasswordFormCaption)}, {"Width", "5400"}, {"Height", "3300"}},
      {}};
  auto add = [&](std::string kind, std::string name, forms::PropertyList properties) {
    description.controls.push_back(
        ControlDescription{std::move(kind), std::move(name), -1, "", std::move(properties)});
  };
  // Declared in tab order: the user name box takes the focus first.
  add("Label", "lblInstructions",
      {{"Caption", std::string(kInstructions)},
       {"Left", "120"},
       {"Top", "120"},
       {"Width", "5040"},
       {"Height", "600"}});
  add("Label", "lblAddrTitle",
      {{"Caption", "Address;"}, {"Left", "120"}, {"Top", "840"}, {"Width", "900"}});
  add("Label", "lblAddress",
      {{"Caption", ""}, {"Left", "1080"}, {"Top", "840"}, {"Width", "4080"}});
  add("Label", "lblUsername",
      {{"Caption", "&Username:"}, {"Left", "120"}, {"Top", "1320"}, {"Width", "900"}});
  add("TextBox", "txtUserName",
      {{"Left", "1080"}, {"Top", "1280"}, {"Width", "4080"}, {"Height", "300"}});
  add("Label", "lblPassword",
      {{"Caption", "&Password:"}, {"Left", "120"}, {"Top", "1760"}, {"Width", "900"}});
  add("TextBox", "txtPassword",
      {{"PasswordChar", "*"},
       {"Left", "1080"},
       {"Top", "1720"},
       {"Width", "4080"},
       {"Height", "300"}});
  add("CommandButton", "cmdOK",
      {{"Caption", "OK"},
       {"Default", "True"},
       {"Left", "2760"},
       {"Top", "2280"},
       {"Width", "1100"}});
  add("CommandButton", "cmdCancel",
      {{"Caption", "Cancel"},
       {"Cancel", "True"},
       {"Left", "4020"},
       {"Top", "2280"},
       {"Width", "1100"}});
  return description;
}

// A text box's text; empty when it cannot be read.
std::string TextOf(const forms::Form& form, std::string_view key) {
  const auto* box = form.FindAs<forms::TextBox>(key);
  return box != nullptr ? box->text() : std::string();
}

}  // namespace

Result<std::unique_ptr<forms::Form>> CreatePasswordForm(forms::Application& app) {
  Result<std::unique_ptr<forms::Form>> built = forms::BuildForm(app, PasswordFormDescription());
  if (!built)
    return built;
  // The handlers keep this plain pointer. It stays valid when the unique_ptr is moved to the
  // caller, because the form itself does not move.
  forms::Form* form = built->get();
  // The tag is set before Hide, so it is already in place when the modal call ends and the caller
  // tests it.
  form->Find("cmdOK")->on_click = [form] {
    (void)form->SetTag("OK");
    (void)form->Hide();
  };
  // The tag is left alone, so whatever was typed is ignored.
  form->Find("cmdCancel")->on_click = [form] { (void)form->Hide(); };
  return built;
}

// No value means there is no answer, which differs from an answer with blank items: OK with both
// boxes empty gives ":", and the user name "ann" alone gives "ann:".
std::optional<std::string> PasswordPrompt::AskHttpCredentials(std::string_view address) {
  Result<std::unique_ptr<forms::Form>> built = CreatePasswordForm(app_);
  if (!built) {
    ShowError(built.error());
    return std::nullopt;
  }
  forms::Form& form = **built;
  // The lambda borrows form and address, which both outlive this call.
  Status shown =
      ShowCentredModal(form, [&] { return form.Find("lblAddress")->SetCaption(address); });
  if (!shown)
    ShowError(shown.error());
  // Closed from outside (unloaded) counts as cancelled: only OK answers.
  std::optional<std::string> credentials;
  // The boxes are read before Unload, and only if the form was shown and is still loaded.
  if (shown && form.loaded() && form.tag() == "OK")
    credentials = TextOf(form, "txtUserName") + ":" + TextOf(form, "txtPassword");
  (void)form.Unload();
  return credentials;
}

}  // namespace nb::ui
