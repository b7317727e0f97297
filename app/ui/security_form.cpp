// The Document Security dialog on the forms runtime: its controls declared as data, the boxes
// read from nbostrel.ini when it loads, and OK's two entries of the settings password.
#include "app/ui/security_form.h"

#include <array>
#include <cstdio>

#include "app/config/profile_helpers.h"
#include "app/config/text_helpers.h"
#include "app/engine/support_library.h"
#include "app/ui/dialog_support.h"
#include "platform/base/rt_error.h"
#include "platform/profile/profile.h"

namespace nb::ui {
namespace {

using forms::ControlDescription;
using forms::FormDescription;
using forms::Placed;
using forms::PropertyList;

// Edits the document security flags and the settings password that goes with them. Load turns the
// stored hexadecimal value into check marks; OK gathers the marks into bits again and takes the
// password in two rounds, with the visibility of lblReEnterPassword telling which round is
// current. Save then encodes the password, writes the flags to the settings file, puts the code in
// the caller's settings record and unloads the form. A failed step stops the sequence with an
// error box and leaves the dialog open. The first entry is held in SecurityDialog between rounds
// and is wiped after a save, a mismatch or an unload.
constexpr std::string_view kTooShortText =
    "Please enter a Settings password between 5 and 8 characters long.";
constexpr std::string_view kMismatchText =
    "The passwords you typed in do not match.%1Please enter a new password.";
// The upper limit of 8 is not tested in Ok; it comes from the MaxLength of the password box.
constexpr std::size_t kMinPassword = 5;
constexpr uint32_t kSecurityBufferSize = 128;

struct SecurityBox {
  const char* name;
  SecurityBit bit;
};
// Load and Ok both walk this table, so a new flag needs a row here and a CheckBox of the same name
// in SecurityFormDescription. Box's result is used without a null test.
constexpr std::array<SecurityBox, 6> kBoxes = {{
    {"chkPrint", kPreventPrinting},
    {"chkCopyText", kPreventCopyText},
    {"chkCopyGraphics", kPreventCopyGraphics},
    {"chkCreateTOC", kPreventTocEntries},
    {"chkCreateAnnotations", kPreventAnnotations},
    {"chkDocConfig", kNoDisplayConfiguration},
}};

// Boxes inside a frame are placed from the frame's corner: chkCreateTOC has left 120 although its
// frame starts at 2940.
FormDescription SecurityFormDescription() {
  FormDescription form{"SecurityForm",
                       {{"Caption", std::string(kSecurityFormCaption)},
                        {"Width", "5850"},
                        {"Height", "4260"},
                        {"FontName", "MS Sans Serif"},
                        {"FontSize", "8.25"},
                        {"FontBold", "True"}},
                       {}};
  auto& c = form.controls;
  c.push_back({"Frame", "framePreventCopy", -1, "",
               Placed(120, 120, 2700, 1395, {{"Caption", "Prevent"}})});
  c.push_back({"CheckBox", "chkPrint", -1, "framePreventCopy",
               Placed(120, 300, 2400, 300, {{"Caption", "&Printing"}})});
  c.push_back({"CheckBox", "chkCopyText", -1, "framePreventCopy",
               Placed(120, 630, 2400, 300, {{"Caption", "Copying &Text"}})});
  c.push_back({"CheckBox", "chkCopyGraphics", -1, "framePreventCopy",
               Placed(120, 960, 2400, 300, {{"Caption", "Copying &Graphics"}})});
  c.push_back(
      {"Frame", "FramePreventCreate", -1, "",
       Placed(2940, 120, 2760, 1395, {{"Caption", "Prevent Creation and Modification of"}})});
  c.push_back({"CheckBox", "chkCreateTOC", -1, "FramePreventCreate",
               Placed(120, 300, 2520, 480, {{"Caption", "TOC Entries, &Hyperlinks and Guides"}})});
  c.push_back({"CheckBox", "chkCreateAnnotations", -1, "FramePreventCreate",
               Placed(120, 840, 2520, 300, {{"Caption", "Any &Annotations"}})});
  c.push_back(
      {"CheckBox", "chkDocConfig", -1, "",
       Placed(240, 1620, 5400, 300, {{"Caption", "Don't Save Document &Display Configuration"}})});
  c.push_back({"Label", "lblSettingsPassword", -1, "",
               Placed(240, 2100, 1800, 255, {{"Caption", "&Settings password:"}})});
  c.push_back({"TextBox", "password", -1, "",
               Placed(2100, 2060, 1800, 300, {{"PasswordChar", "*"}, {"MaxLength", "8"}})});
  c.push_back({"Label", "lblReEnterPassword", -1, "",
               Placed(240, 2520, 5400, 255,
                      {{"Caption", "Please re-enter password for verification"},
                       {"Alignment", "2"},
                       {"Visible", "False"}})});
  c.push_back({"CommandButton", "cmdOK", -1, "",
               Placed(1560, 3240, 1200, 375, {{"Caption", "OK"}, {"Default", "True"}})});
  c.push_back({"CommandButton", "cmdCancel", -1, "",
               Placed(3060, 3240, 1200, 375, {{"Caption", "Cancel"}})});
  return form;
}

// The line break passed here is for the %1 in kMismatchText; kTooShortText has no placeholder.
// Nothing is shown when the form has no application.
void Tell(forms::Form& form, std::string_view text) {
  if (forms::Application* app = form.app())
    (void)app->MsgBox(config::FillPlaceholder(text, "\r\n"), forms::kMbOkOnly,
                      config::kProgramTitle);
}

// Writes the Security value; a write that did not happen is shown, not passed over.
bool WriteSecurity(uint16_t bits) {
  const std::string value = FormatSecurityValue(bits);
  // The profile call needs NUL-terminated strings, so the names are copied into std::string first.
  const std::string file(config::kSettingsFile);
  const std::string section(config::kSettingsSection);
  const std::string key(kSecurityKey);
  if (WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0)
    return true;
  ShowError(MakeRtError(kErrPathFileAccess));
  return false;
}

// The dialog's behaviour: what it reads at Load and what OK does with the two entries.
class SecurityDialog {
 public:
  // Keeps references to the form and the settings record, so both must outlive the handlers that
  // hold this object.
  SecurityDialog(forms::Form& form, config::SettingsRecord& settings)
      : form_(form), settings_(settings) {}

  // Check marks come from the settings file, not from the settings record. A bit without a row in
  // kBoxes has no effect here.
  void Load() {
    first_password_.clear();
    const uint32_t bits = ParseSecurityValue(ReadSecurityText());
    for (const SecurityBox& box : kBoxes)
      (void)Box(box.name)->SetValue((bits & box.bit) != 0 ? 1 : 0);
  }

  // One click handles one round. The first stores the entry, clears the box and shows the label;
  // the second compares. With "abcde" typed twice, the first OK keeps it and the second saves it;
  // if the second entry is "abcdf", the user is told and starts again from the first round.
  void Ok() {
    // The bits are collected anew on each click, so marks changed between the two rounds count as
    // they stand at the second.
    uint16_t bits = 0;
    for (const SecurityBox& box : kBoxes) {
      if (Box(box.name)->value() == 1)
        bits = static_cast<uint16_t>(bits | box.bit);
    }
    forms::TextBox* password = PasswordBox();
    forms::Control* label = form_.Find("lblReEnterPassword");
    bool awaiting_second = false;
    if (label->visible()) {
      if (password->text() == first_password_) {
        // If Save fails, the label stays visible and the first entry is kept, so another OK with
        // the same text tries again.
        Save(bits, first_password_);
        return;
      }
      Tell(form_, kMismatchText);
      // awaiting_second is still false here, so the lines below hide the label and the next entry
      // counts as a first one.
      Forget();
    } else {
      // No flags and no password is a valid choice that removes the protection, so it needs no
      // second entry. With a flag set, an empty box fails the length test below.
      if (bits == 0 && password->text().empty()) {
        Save(0, {});
        return;
      }
      // Four characters are refused and five accepted. The typed text stays in the box.
      if (password->text().size() < kMinPassword) {
        Tell(form_, kTooShortText);
        (void)password->SetFocus();
        return;
      }
      first_password_ = password->text();
      awaiting_second = true;
    }
    (void)password->SetText("");
    (void)password->SetFocus();
    (void)label->SetVisible(awaiting_second);
  }

  // Overwrites the characters before clearing, since clear alone only sets the length to zero.
  void Forget() {
    first_password_.assign(first_password_.size(), '\0');
    first_password_.clear();
  }

 private:
  // A missing entry reads as "0x0000", which leaves all boxes unchecked.
  std::string ReadSecurityText() const {
    char buffer[kSecurityBufferSize] = {};
    const std::string file(config::kSettingsFile);
    const std::string section(config::kSettingsSection);
    const std::string key(kSecurityKey);
    (void)GetPrivateProfileStringA(section.c_str(), key.c_str(), "0x0000", buffer,
                                   kSecurityBufferSize, file.c_str());
    buffer[kSecurityBufferSize - 1] = '\0';
    return buffer;  // cut at the first NUL
  }

  // Encodes first, so that a library that cannot be reached leaves both values as they were
  // and the dialog open.
  void Save(uint16_t bits, const std::string& password) {
    std::string code;
    // An empty password skips the encoding, so code stays empty and the stored password is removed
    // below.
    if (!password.empty()) {
      Result<std::string> encoded = engine::EncodeAsPassword(password);
      if (!encoded) {
        ShowError(encoded.error());
        return;
      }
      code = std::move(*encoded);
    }
    // The record changes only after the file was written, so a failed write leaves the old
    // password with the old flags.
    if (!WriteSecurity(bits))
      return;
    settings_.DocumentPassword = std::move(code);
    // The password parameter may refer to first_password_, which is emptied here, so it must not
    // be read after this point.
    Forget();
    (void)PasswordBox()->SetText("");
    (void)form_.Unload();
  }

  forms::CheckBox* Box(const char* name) const { return form_.FindAs<forms::CheckBox>(name); }
  forms::TextBox* PasswordBox() const { return form_.FindAs<forms::TextBox>("password"); }

  forms::Form& form_;
  config::SettingsRecord& settings_;
  std::string first_password_;
};

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// Skips the first two characters without checking them and reads hexadecimal digits up to the
// first other character: "0x1F" gives 31, and so does "0x1Fz".
uint32_t ParseSecurityValue(std::string_view stored) {
  // Text with nothing after the prefix, or no text at all, means no flags.
  if (stored.size() <= 2)
    return 0;
  uint64_t value = 0;
  for (const char c : stored.substr(2)) {
    if (!IsHexDigit(c))
      break;
    // Setting bit 0x20 turns a capital into its small letter, so "B" and "b" both give 11.
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + static_cast<uint64_t>(digit);
    // Testing after each digit keeps the 64-bit value from overflowing however long the text is.
    // "0x100000000" is one too large and gives 0.
    if (value > UINT32_MAX)
      return 0;
  }
  return static_cast<uint32_t>(value);
}

// Pads to four digits, so 5 becomes "0x0005". Sixteen bits never need more, and the six characters
// and the NUL fit the buffer.
std::string FormatSecurityValue(uint16_t bits) {
  char text[8] = {};
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(bits));
  return text;
}

Result<std::unique_ptr<forms::Form>> CreateSecurityForm(forms::Application& app,
                                                        config::SettingsRecord& settings) {
  Result<std::unique_ptr<forms::Form>> built = forms::BuildForm(app, SecurityFormDescription());
  if (!built)
    return built;
  forms::Form* form = built->get();
  // The handlers share ownership of the dialog object, which keeps it alive after this function
  // returns.
  auto dialog = std::make_shared<SecurityDialog>(*form, settings);
  form->on_load = [dialog] { dialog->Load(); };
  // Cancel and the title bar do not pass through Save, so the first entry is wiped here for them.
  form->on_unload = [dialog](int&) { dialog->Forget(); };
  form->Find("cmdOK")->on_click = [dialog] { dialog->Ok(); };
  form->Find("cmdCancel")->on_click = [form] { (void)form->Unload(); };
  return built;
}

// The record is changed only through Save, so a dialog that cannot be built or is cancelled leaves
// it as it was.
void ShowSecurityDialog(forms::Application& app, config::SettingsRecord& settings) {
  Result<std::unique_ptr<forms::Form>> built = CreateSecurityForm(app, settings);
  if (!built) {
    ShowError(built.error());
    return;
  }
  forms::Form& form = **built;
  Status shown = ShowCentredModal(form);
  if (!shown)
    ShowError(shown.error());
  (void)form.Unload();
}

}  // namespace nb::ui
