// The Directories dialog (DirsForm) and its directory picker (DirForm).
//
// DirsForm edits the five locations of a run (Input Files, Output Files, Work Files, Converted
// Originals, Failed Originals) and their location types on a private copy: Set checks and
// stores the selected row in the copy, OK writes the copy into the settings record, Cancel (and
// closing the window) drops it. Each row is a title label and a picture box painted with the
// row's type and location; a row is chosen by clicking either, or with its title's letter
// (Alt+I, O, W, C, F), which focuses the row's key stand-in (lstRowFocus(i), a list box of no
// size outside the Tab cycle: the runtime's picture boxes take no focus).
//
// DirForm chooses a local directory by drive and directory lists; its tag answers the chosen
// directory, or "" when cancelled.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/config/settings.h"
#include "platform/base/result.h"
#include "platform/forms/forms.h"

namespace nb::ui {

inline constexpr std::string_view kDirsFormCaption = "Directories";
inline constexpr int kDirsRows = 5;

inline constexpr std::string_view kInvalidPathMessage = "The specified path is invalid.";
inline constexpr std::string_view kNoHttpMessage =
    "This version of Veltrex Duvivez does not support HTTP destinations.";
inline constexpr std::string_view kHttpVxMessage =
    "Specific HTTP destinations must end in .vx so the output can be recognized as "
    "Veltrex.%1Please enter an appropriate address.";
inline constexpr std::string_view kNoDefaultPassMessage =
    "The Default setting cannot be used with this output setting.%1The current Converted "
    "Originals setting will be used.";
inline constexpr std::string_view kNoDefaultFailMessage =
    "The Default setting cannot be used with this output setting.%1The current Failed "
    "Originals setting will be used.";

class DirsDialog {
 public:
  // Declares the dialog (not loaded) on the settings record that OK writes into.
  static Result<std::unique_ptr<DirsDialog>> Create(forms::Application& app,
                                                    config::SettingsRecord& settings);
  ~DirsDialog();
  forms::Form& form() { return *form_; }

  // The working copy.
  const std::array<std::string, kDirsRows>& locations() const { return locations_; }
  const std::array<int16_t, kDirsRows>& loc_types() const { return loc_types_; }
  // The selected row, -1 before any.
  int selected_row() const;

 private:
  DirsDialog(config::SettingsRecord& settings) : settings_(settings) {}
  Status Wire();
  void CopyIn();
  void SelectRow(int row);
  void FillLocTypes(int row, const std::string& type_name);
  void TypeChanged();
  void LocationChanged();
  void SetRow();
  bool ApplyLocation(int row, std::string_view type_name, const std::string& location,
                     std::optional<std::string_view> message);
  void Browse();
  void PaintRow(int row);
  void Confirm();
  bool InputIsSubdirectories() const;
  std::string RowTypeName(int row) const;
  void Message(std::string_view text) const;

  config::SettingsRecord& settings_;
  std::unique_ptr<forms::Form> form_;
  std::array<std::string, kDirsRows> locations_;
  std::array<int16_t, kDirsRows> loc_types_{};
  std::array<forms::Label*, kDirsRows> titles_{};
  std::array<forms::PictureBox*, kDirsRows> rows_{};
  forms::ComboBox* loc_type_ = nullptr;
  forms::TextBox* location_ = nullptr;
  forms::CommandButton* browse_ = nullptr;
  forms::CommandButton* change_ = nullptr;
  forms::CommandButton* close_ = nullptr;
};

// Loads the dialog, centres it, shows it modally and unloads it; the settings change only when
// OK closed it. A dialog that cannot be shown says so in the unexpected-error box.
void ShowDirsDialog(forms::Application& app, config::SettingsRecord& settings);

// The picker declared (not loaded): row_title is the row's title without its "&"; the list opens
// at start_location when that is an existing directory, else at the current directory.
Result<std::unique_ptr<forms::Form>> CreateDirForm(forms::Application& app, std::string row_title,
                                                   std::string start_location);

}  // namespace nb::ui
