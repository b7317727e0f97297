// The Document Type dialog (IniForm): edits the section of nbostrel.ini that tells the engine how
// to handle the documents of one extension: Do Not Process (Skip), the dialogs the application
// raises while printing with the keystrokes that dismiss them, and behind Advanced>> the print
// command line and the DDE strings that replace the ones registered with the shell.
//
// The type list holds every extension below HKEY_CLASSES_ROOT whose class has a description, as
// ".ext (description)", sorted. A type is shown through config::LookUpDocType; a skipped type
// is shown with its own registered strings and section values too, so that a Save never writes
// another type's values. Saving writes the whole section in one write of the settings file:
// Skip=1 when checked, the PostScript value the section had, one key per dialog entry
// ("title,keystrokes[,Wait]", a field quoted when it would not read back as written otherwise),
// and CommandLine, DDECommand and DDEExecCommand only where they differ from the registry.
// Text that the settings file cannot hold (a line break, a value longer than a read gives back,
// a section name with "]") is refused with a message instead of being written differently.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/doc_types.h"
#include "platform/base/result.h"
#include "platform/forms/forms.h"

namespace nb::ui {

inline constexpr std::string_view kIniFormCaption = "Document Type ";
inline constexpr std::string_view kPlaceholderName = "(Add new dialog)";
inline constexpr std::string_view kRemoveQuestion =
    "Remove the dialog titled \"%T\" (%I)%1from the list of dialogs for %X files?";
inline constexpr std::string_view kSaveQuestion =
    "Save changes to the configuration options for %X files?";
inline constexpr std::string_view kLineBreakRefused =
    "Titles, keystrokes and commands cannot contain line breaks. Please remove them first.";
inline constexpr std::string_view kTooLongRefused =
    "This text is too long for the settings file (at most 254 characters). Please shorten it.";
inline constexpr std::string_view kSectionRefused =
    "The settings for %X files cannot be saved: the name of the document type cannot be used in "
    "the settings file.";

// Change bits of the type and of the selected entry.
enum DocTypeChange : int16_t {
  kChangeSkip = 1,
  kChangePrintCommand = 4,
  kChangeDdePrint = 8,
  kChangeDdeExec = 16,
  kChangeDialogList = 32,
};
enum EntryChange : int16_t { kChangeTitle = 1, kChangeKeys = 2, kChangeWait = 4 };

// Twips the dialog grows by when Advanced>> shows the Application Activation frame.
inline constexpr int64_t kAdvancedGrowth = 1650;

// A dialog entry's value as written to the section: "title,keystrokes" and ",Wait" when waiting.
// A field is quoted (the quote doubled inside) when it holds a comma, starts with a quote or has
// blanks at an end; the whole value gets one more pair of quotes when it starts and ends with the
// same quote, which the settings file would take off. It reads back as the same entry.
[[nodiscard]] std::string EncodeDialogValue(const config::DialogEntry& entry);

class IniForm {
 public:
  // Declares the dialog and connects its events (not loaded).
  [[nodiscard]] static Result<std::unique_ptr<IniForm>> Create(forms::Application& app);
  ~IniForm();
  IniForm(const IniForm&) = delete;
  IniForm& operator=(const IniForm&) = delete;

  forms::Form& form() { return *form_; }

  // Asks (when ask is set and something changed) and saves the shown type: kIdYes (also when
  // nothing was asked), kIdNo or kIdCancel. A save that is refused or fails answers kIdCancel
  // and keeps the changes.
  [[nodiscard]] int SaveDocType(bool ask);
  void TrackDocTypeChange(bool differs, int16_t bit);
  void TrackEntryChange(bool differs, int16_t bit);

  int16_t cur_doc_type() const { return cur_doc_type_; }
  int16_t doc_type_changes() const { return doc_type_changes_; }
  int16_t entry_changes() const { return entry_changes_; }
  const config::DocTypeRecord& record() const { return record_; }
  // The shown type's entries followed by the placeholder.
  const std::vector<config::DialogEntry>& dialog_entries() const { return entries_; }

 private:
  enum class Applied { kApplied, kCancelled, kRefused };

  IniForm() = default;
  [[nodiscard]] Status Wire();
  void LoadTypes();
  void ShowType();
  void SelectEntry();
  [[nodiscard]] Applied ModifyOrAdd();
  void RemoveEntry();
  void Close();
  void ShowAdvanced();
  // Writes the shown type's section; false (after saying why) when refused or not written.
  [[nodiscard]] bool WriteSection(const std::string& section);
  // The shown type's extension with its dot: the list text up to its first blank.
  [[nodiscard]] std::string ShownExtension() const;
  [[nodiscard]] bool PlaceholderSelected() const;
  void Refuse(std::string_view text) const;

  std::unique_ptr<forms::Form> form_;
  forms::Application* app_ = nullptr;
  forms::ComboBox* cmb_doc_type_ = nullptr;
  forms::ListBox* lst_dialogs_ = nullptr;
  forms::CheckBox* chk_ignore_ = nullptr;
  forms::TextBox* txt_win_title_ = nullptr;
  forms::TextBox* txt_keystrokes_ = nullptr;
  forms::CheckBox* chk_wait_ = nullptr;
  forms::CommandButton* cmd_save_ = nullptr;
  forms::CommandButton* cmd_change_ = nullptr;
  forms::CommandButton* cmd_remove_ = nullptr;
  forms::CommandButton* cmd_advanced_ = nullptr;
  forms::TextBox* txt_print_cmd_line_ = nullptr;
  forms::TextBox* txt_dde_print_line_ = nullptr;
  forms::TextBox* txt_dde_exec_line_ = nullptr;

  int16_t cur_doc_type_ = -1;
  config::DocTypeRecord record_;
  std::vector<config::DialogEntry> entries_;
  int16_t doc_type_changes_ = 0;
  int16_t entry_changes_ = 0;
};

// File > Document Types: loads the dialog, centres it, shows it modally and unloads it. A
// failure is shown in the unexpected-error box and returned.
[[nodiscard]] Status ShowDocTypeDialog(forms::Application& app);

}  // namespace nb::ui
