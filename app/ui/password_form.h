// The HTTP Password dialog (PasswordForm): asks for the user name and password of an HTTP
// destination, the address shown in lblAddress. OK sets the dialog's tag to "OK" and hides it;
// Cancel only hides it. The dialog is built afresh for every question, so the tag starts empty,
// and the typed password lives only in the dialog's text box (shown as "*") and in the answer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/engine/run_validation.h"
#include "platform/base/result.h"
#include "platform/forms/forms.h"

namespace nb::ui {

inline constexpr std::string_view kPasswordFormCaption = "HTTP Password";

// The dialog declared, not loaded, its buttons' events in place.
Result<std::unique_ptr<forms::Form>> CreatePasswordForm(forms::Application& app);

// The question run validation asks, on the program's forms.
class PasswordPrompt : public engine::CredentialsPrompt {
 public:
  explicit PasswordPrompt(forms::Application& app) : app_(app) {}
  // Loads the dialog, shows the address, centres it and shows it modally; "user:password" when
  // OK closed it, nothing otherwise (a dialog that cannot be shown says so in the
  // unexpected-error box).
  std::optional<std::string> AskHttpCredentials(std::string_view address) override;

 private:
  forms::Application& app_;
};

}  // namespace nb::ui
