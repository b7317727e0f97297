// The Directories dialog and the directory picker on the forms runtime.
#include "app/ui/dirs_form.h"

#include <algorithm>
#include <memory>

#include "app/config/text_helpers.h"
#include "app/ui/dialog_support.h"
#include "platform/base/ansi.h"
#include "platform/base/numeric_text.h"
#include "platform/world/world.h"

namespace nb::ui {
namespace {

using forms::ControlDescription;
using forms::FormDescription;
using forms::Placed;
using forms::PropertyList;

// Describes two forms as lists of controls and attaches the handlers that run them. The
// Directories dialog keeps its working copy in two arrays and mirrors each row in its picture
// box's tag, which painting and selection read; ApplyLocation updates both together. The Set
// button's tag holds the selected row, and the tags of the type list and location box hold the
// values that edits are compared with. Loading fills the copy, selecting fills the edit controls,
// Set stores and OK writes back. The picker answers through its tag and hides, so its caller can
// read the answer before unloading it.
constexpr std::array<const char*, kDirsRows> kRowTitles = {
    "&Input Files", "&Output Files", "&Work Files", "&Converted Originals", "&Failed Originals"};
// Compared with the list's text and also looked up by TypeIndex, so the spelling has to match the
// type name table; otherwise a Default would be stored as the plain type.
constexpr std::string_view kDefault = "Default";
constexpr std::string_view kPickerCaption = "Select %1 Directory";

PropertyList BoldFont(PropertyList list) {
  list.insert(list.end(),
              {{"FontName", "MS Sans Serif"}, {"FontSize", "8.25"}, {"FontBold", "True"}});
  return list;
}

// Key("picDirInfo", 2) gives "picDirInfo(2)", the name under which Wire finds one element of a
// control array.
std::string Key(const char* name, int row) {
  return std::string(name) + "(" + std::to_string(row) + ")";
}

FormDescription DirsFormDescription() {
  FormDescription form{
      "DirsForm",
      BoldFont({{"Caption", std::string(kDirsFormCaption)}, {"Width", "7080"}, {"Height", "3360"}}),
      {}};
  auto& c = form.controls;
  c.push_back({"Frame", "shpDirsFrame", -1, "", Placed(60, 60, 6960, 1740)});
  for (int row = 0; row < kDirsRows; ++row) {
    // Rows are 315 apart and 285 high: row 0 starts at 180, and row 4 starts at 1440 and ends at
    // 1725, inside the frame, whose lower edge is at 60 + 1740 = 1800.
    const int64_t top = 180 + row * 315;
    c.push_back(
        {"Label", "lblFiles", row, "",
         Placed(180, top, 1980, 285, {{"Caption", kRowTitles[static_cast<std::size_t>(row)]}})});
    // Has to follow its label directly, because the title's letter moves the focus to the next
    // control that can take it; Wire turns that focus into a row selection.
    c.push_back(
        {"ListBox", "lstRowFocus", row, "", Placed(2160, top, 0, 0, {{"TabStop", "False"}})});
    c.push_back({"PictureBox", "picDirInfo", row, "", Placed(2160, top, 4740, 285)});
  }
  // Declared in tab order: the location label's letter leads to the location box.
  c.push_back(
      {"Label", "lblLocation", -1, "", Placed(180, 1920, 900, 255, {{"Caption", "&Location:"}})});
  c.push_back({"TextBox", "txtLocation", -1, "",
               Placed(180, 2220, 5100, 330, {{"MultiLine", "True"}, {"Enabled", "False"}})});
  c.push_back({"ComboBox", "cmbLocType", -1, "",
               Placed(1140, 1860, 2040, 315, {{"Style", "2"}, {"Enabled", "False"}})});
  c.push_back({"CommandButton", "cmdBrowse", -1, "",
               Placed(3300, 1860, 1260, 315, {{"Caption", "&Browse..."}, {"Enabled", "False"}})});
  // The tag "0" means that no row is selected yet. Set, Browse and both edit controls start
  // disabled because they act on a selected row; SelectRow sets their state.
  c.push_back(
      {"CommandButton", "cmdChange", -1, "",
       Placed(5460, 1860, 1260, 375,
              {{"Caption", "&Set"}, {"Default", "True"}, {"Enabled", "False"}, {"Tag", "0"}})});
  c.push_back(
      {"CommandButton", "cmdClose", -1, "", Placed(1860, 2760, 1260, 375, {{"Caption", "OK"}})});
  c.push_back({"CommandButton", "cmdCancel", -1, "",
               Placed(3240, 2760, 1260, 375, {{"Caption", "Cancel"}, {"Cancel", "True"}})});
  c.push_back(
      {"CommandButton", "cmdHelp", -1, "", Placed(4620, 2760, 1260, 375, {{"Caption", "&Help"}})});
  return form;
}

// The %1 in the caption and the text of lblLocation are placeholders, which the load handler in
// CreateDirForm replaces.
FormDescription DirFormDescription() {
  FormDescription form{
      "DirForm",
      BoldFont({{"Caption", std::string(kPickerCaption)}, {"Width", "4920"}, {"Height", "3720"}}),
      {}};
  auto& c = form.controls;
  c.push_back(
      {"Label", "lblLocation", -1, "", Placed(120, 120, 4620, 255, {{"Caption", "<location>"}})});
  c.push_back(
      {"Label", "Label2", -1, "", Placed(120, 480, 3000, 255, {{"Caption", "&Directories:"}})});
  c.push_back({"DirListBox", "dirList", -1, "", Placed(120, 780, 3120, 1980)});
  c.push_back({"Label", "Label3", -1, "", Placed(120, 2880, 3000, 255, {{"Caption", "Dri&ves:"}})});
  c.push_back({"DriveListBox", "drvList", -1, "", Placed(120, 3180, 3120, 315)});
  c.push_back({"CommandButton", "cmdOK", -1, "",
               Placed(3480, 780, 1260, 375, {{"Caption", "OK"}, {"Default", "True"}})});
  c.push_back({"CommandButton", "cmdCancel", -1, "",
               Placed(3480, 1260, 1260, 375, {{"Caption", "Cancel"}, {"Cancel", "True"}})});
  c.push_back(
      {"CommandButton", "cmdHelp", -1, "", Placed(3480, 1740, 1260, 375, {{"Caption", "&Help"}})});
  return form;
}

// F1 asks for the help of the window that has the focus.
void SendHelpKey(forms::Form& form) {
  if (forms::Application* app = form.app())
    (void)app->SendKeys("{F1}");
}

// The row tag: the type's name, a TAB and the location.
std::string RowTag(std::string_view type_name, std::string_view location) {
  return std::string(type_name) + "\t" + std::string(location);
}
std::pair<std::string, std::string> SplitRowTag(const std::string& tag) {
  // Only the first TAB splits, so "Deep", a TAB and "c:\in" give "Deep" and "c:\in". A tag without
  // a TAB counts as a type name with an empty location.
  const std::size_t tab = tag.find('\t');
  if (tab == std::string::npos)
    return {tag, ""};
  return {tag.substr(0, tab), tag.substr(tab + 1)};
}

std::string TypeName(int16_t type) {
  // Types come from the settings record, so one outside the table is possible; it gets an empty
  // name instead of an index past the end.
  if (type < 0 || type >= config::kLocTypeCount)
    return "";
  return std::string(config::kLocTypeNameTable[static_cast<std::size_t>(type)]);
}
// The reverse of TypeName. The match is exact, including case, and a name that is not in the table
// becomes the plain type.
int16_t TypeIndex(std::string_view name) {
  for (int i = 0; i < config::kLocTypeCount; ++i) {
    if (config::kLocTypeNameTable[static_cast<std::size_t>(i)] == name)
      return static_cast<int16_t>(i);
  }
  return config::kLocTypePlain;
}

// The Default location of a row: the output location, a backslash and "pass" or "fail" (no
// doubled backslash after a root such as "c:\").
std::string DefaultLocation(const std::string& output, std::string_view leaf) {
  // "c:\" with "pass" gives "c:\pass", and "c:\out" gives "c:\out\pass".
  if (!output.empty() && output.back() == '\\')
    return output + std::string(leaf);
  return output + "\\" + std::string(leaf);
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
  // The length test has to come first: for a text shorter than the ending, the unsigned
  // subtraction would wrap round.
  return text.size() >= end.size() && EqualsNoCase(text.substr(text.size() - end.size()), end);
}

int64_t Rounded(double value) {
  return RoundToInt32(value).value_or(0);
}

}  // namespace

// ---- the dialog ----

Result<std::unique_ptr<DirsDialog>> DirsDialog::Create(forms::Application& app,
                                                       config::SettingsRecord& settings) {
  Result<std::unique_ptr<forms::Form>> built = forms::BuildForm(app, DirsFormDescription());
  if (!built)
    return built.error();
  // The constructor is private, so std::make_unique cannot call it. The object must stay at this
  // address, because the handlers set in Wire capture this.
  std::unique_ptr<DirsDialog> dialog(new DirsDialog(settings));
  dialog->form_ = std::move(built).value();
  if (Status wired = dialog->Wire(); !wired)
    return wired.error();
  return dialog;
}

DirsDialog::~DirsDialog() = default;

Status DirsDialog::Wire() {
  forms::Form& f = *form_;
  loc_type_ = f.FindAs<forms::ComboBox>("cmbLocType");
  location_ = f.FindAs<forms::TextBox>("txtLocation");
  browse_ = f.FindAs<forms::CommandButton>("cmdBrowse");
  change_ = f.FindAs<forms::CommandButton>("cmdChange");
  close_ = f.FindAs<forms::CommandButton>("cmdClose");
  // The handlers use these pointers without testing them, so a missing control has to fail here,
  // before any handler is attached. The form owns the controls; the pointers are valid only as
  // long as it exists.
  if (!loc_type_ || !location_ || !browse_ || !change_ || !close_)
    return RtError{kErrInvalidCall, "DirsForm: a control is missing from its description"};
  for (int row = 0; row < kDirsRows; ++row) {
    const auto at = static_cast<std::size_t>(row);
    titles_[at] = f.FindAs<forms::Label>(Key("lblFiles", row));
    rows_[at] = f.FindAs<forms::PictureBox>(Key("picDirInfo", row));
    forms::Control* focus = f.Find(Key("lstRowFocus", row));
    if (!titles_[at] || !rows_[at] || !focus)
      return RtError{kErrInvalidCall, "DirsForm: a row is missing from its description"};
    focus->on_got_focus = [this, row] { SelectRow(row); };
    // A click on the title or the row focuses the row; a double click browses.
    auto select = [focus, this, row] {
      // Selecting comes before focusing, so the focus event that follows finds the row already
      // selected and SelectRow returns at once.
      SelectRow(row);
      (void)focus->SetFocus();
    };
    auto browse = [this, select] {
      select();
      Browse();
    };
    titles_[at]->on_click = select;
    rows_[at]->on_click = select;
    titles_[at]->on_dbl_click = browse;
    rows_[at]->on_dbl_click = browse;
    rows_[at]->on_paint = [this, row] { PaintRow(row); };
  }
  // The settings are read when the form loads, not in Create, so the copy holds what the record
  // contains at that moment.
  f.on_load = [this] { CopyIn(); };
  loc_type_->on_click = [this] { TypeChanged(); };
  location_->on_change = [this] { LocationChanged(); };
  change_->on_click = [this] { SetRow(); };
  browse_->on_click = [this] { Browse(); };
  close_->on_click = [this] { Confirm(); };
  f.Find("cmdCancel")->on_click = [this] { (void)form_->Unload(); };
  f.Find("cmdHelp")->on_click = [this] { SendHelpKey(*form_); };
  return Ok();
}

int DirsDialog::selected_row() const {
  // The tag holds the row plus one: "3" means row 2, and "0" or a number that does not fit gives
  // -1, no row.
  return RoundToInt32(Val(change_->tag())).value_or(0) - 1;
}

void DirsDialog::CopyIn() {
  for (int row = 0; row < kDirsRows; ++row) {
    const auto at = static_cast<std::size_t>(row);
    locations_[at] = settings_.Locations[at];
    loc_types_[at] = settings_.LocTypes[at];
    (void)rows_[at]->SetTag(RowTag(TypeName(loc_types_[at]), locations_[at]));
  }
}

bool DirsDialog::InputIsSubdirectories() const {
  // Goes by the stored type, so picking Subdirectories in the list affects the other rows only
  // after Set.
  return loc_types_[config::SLOT_INPUT] == config::kLocTypeSubdirectories;
}

std::string DirsDialog::RowTypeName(int row) const {
  return SplitRowTag(rows_[static_cast<std::size_t>(row)]->tag()).first;
}

void DirsDialog::Message(std::string_view text) const {
  // The %1 in the message texts becomes a line break here. Without an application the message is
  // dropped.
  if (forms::Application* app = form_->app())
    app->MsgBox(config::FillPlaceholder(text, "\n"), forms::kMbOkOnly | forms::kMbExclamation,
                config::kProgramTitle);
}

void DirsDialog::PaintRow(int row) {
  forms::PictureBox& box = *rows_[static_cast<std::size_t>(row)];
  const auto [type_name, location] = SplitRowTag(box.tag());
  if (!box.Cls())
    return;
  // The text is centred vertically: with a box 285 high and text 195 high, y is (285 - 195) / 2 =
  // 45.
  Result<int64_t> text_height = box.TextHeight(box.tag());
  Result<int64_t> widest = box.TextWidth("Subdirectories");
  if (!text_height || !widest)
    return;
  const int64_t y = Rounded(static_cast<double>(box.height() - *text_height) / 2.0);
  // Measured from a fixed word instead of the row's own type, so the locations line up in all
  // rows. If the word is 1200 wide, they start at 1500.
  const int64_t column = Rounded(1.25 * static_cast<double>(*widest));
  // Flat and Deep mean something only below a Subdirectories input: otherwise they go unshown.
  const bool follows_input = type_name == "Flat" || type_name == "Deep";
  if ((!follows_input || InputIsSubdirectories()) && !type_name.empty()) {
    (void)box.Set("CurrentX", "0");
    (void)box.Set("CurrentY", std::to_string(y));
    (void)box.Print(type_name);
  }
  // A Delete row may still have a stored location; it is kept in the tag and only left unpainted.
  if (type_name != "Delete" && !location.empty()) {
    (void)box.Set("CurrentX", std::to_string(column));
    (void)box.Set("CurrentY", std::to_string(y));
    (void)box.Print(location);
  }
}

void DirsDialog::SelectRow(int row) {
  const int previous = selected_row();
  // Returning early for the row already selected keeps edits not yet Set when the focus comes back
  // to it; going on would overwrite them with the stored values.
  if (row == previous || row < 0 || row >= kDirsRows)
    return;
  if (previous >= 0)
    (void)rows_[static_cast<std::size_t>(previous)]->Refresh();
  (void)change_->SetTag(std::to_string(row + 1));
  // The button's tag already names the new row at this point, because the change handlers that the
  // calls below may trigger ask selected_row() for it.
  const auto [type_name, location] = SplitRowTag(rows_[static_cast<std::size_t>(row)]->tag());
  // The list is filled before the location is set: for a Default row, TypeChanged may put the
  // derived path in the box, and the stored one has to replace it. The reference tag and the
  // disabled Set button come last for the same reason.
  FillLocTypes(row, type_name);
  (void)location_->SetText(location);
  // Editable unless Default is what the list shows: a stored Default the row no longer offers
  // shows as the plain type, whose location can be typed.
  const bool editable = loc_type_->text() != kDefault;
  (void)location_->SetEnabled(editable);
  (void)browse_->SetEnabled(editable);
  (void)change_->SetEnabled(false);
  (void)location_->SetTag(location_->text());
  (void)rows_[static_cast<std::size_t>(row)]->Refresh();
}

// The list's tag holds the type that Set compares with. The empty entry, the plain type, is added
// first for every row, so index 0 is always a valid fallback.
void DirsDialog::FillLocTypes(int row, const std::string& type_name) {
  (void)loc_type_->Clear();
  (void)loc_type_->SetTag(type_name);
  (void)loc_type_->AddItem("");
  bool enabled = true;
  switch (row) {
    case config::SLOT_INPUT:
      (void)loc_type_->AddItem("Subdirectories");
      break;
    case config::SLOT_OUTPUT:
      // Without a Subdirectories input only the empty entry is left, so there is nothing to choose
      // and the list is disabled.
      if (InputIsSubdirectories()) {
        (void)loc_type_->AddItem("Flat");
        (void)loc_type_->AddItem("Deep");
      } else {
        enabled = false;
        (void)loc_type_->SetTag("");
      }
      break;
    case config::SLOT_WORK:
      enabled = false;
      break;
    default:
      // The Default location is built from the stored output location, so it is offered only while
      // that is a directory.
      if (config::IsDirectory(locations_[config::SLOT_OUTPUT]))
        (void)loc_type_->AddItem(kDefault);
      (void)loc_type_->AddItem("Delete");
      if (InputIsSubdirectories()) {
        (void)loc_type_->AddItem("Flat");
        (void)loc_type_->AddItem("Deep");
      }
      break;
  }
  (void)loc_type_->SetEnabled(enabled);
  // A stored type the row does not offer now (Flat or Deep without a Subdirectories input,
  // Default without a usable output) shows as the plain type, and the reference follows, so
  // that Set compares with what is shown; the stored type changes only by Set.
  const auto& items = loc_type_->items();
  // The iterator's offset becomes the list index: with the items "", "Flat" and "Deep", a tag of
  // "Deep" selects index 2.
  auto found = std::find(items.begin(), items.end(), loc_type_->tag());
  if (found == items.end()) {
    (void)loc_type_->SetTag("");
    found = items.begin();
  }
  (void)loc_type_->SetListIndex(found - items.begin());
}

void DirsDialog::TypeChanged() {
  const int row = selected_row();
  const std::string& chosen = loc_type_->text();
  // Shows the path that Default would give, based on the stored output: with "c:\out", the Failed
  // Originals row shows "c:\out\fail". Nothing is stored until Set.
  if (chosen == kDefault && (row == config::SLOT_PASS || row == config::SLOT_FAIL)) {
    (void)location_->SetText(DefaultLocation(locations_[config::SLOT_OUTPUT],
                                             row == config::SLOT_PASS ? "pass" : "fail"));
  }
  // A Default path is derived, so it can be neither typed nor browsed. Set is enabled only if the
  // type or the location differs from its reference.
  const bool editable = chosen != kDefault;
  (void)location_->SetEnabled(editable);
  (void)browse_->SetEnabled(editable);
  (void)change_->SetEnabled(loc_type_->text() != loc_type_->tag() ||
                            location_->text() != location_->tag());
}

// Makes the same comparison as TypeChanged, so typing the stored location back in disables Set
// again.
void DirsDialog::LocationChanged() {
  (void)change_->SetEnabled(location_->text() != location_->tag() ||
                            loc_type_->text() != loc_type_->tag());
}

void DirsDialog::SetRow() {
  const int row = selected_row();
  if (row < 0)
    return;
  // Both texts are copied because ApplyLocation changes these controls' state and the values are
  // needed again for the rows that follow.
  const std::string location = location_->text();
  const std::string chosen = loc_type_->text();
  // Only the work location may be empty.
  if (!location.empty() || row == config::SLOT_WORK) {
    const bool stored = ApplyLocation(row, chosen, location, kInvalidPathMessage);
    // Whether Flat and Deep are painted depends on the input row's type, so the rows that hold
    // them are repainted when the input row is Set.
    if (row == config::SLOT_INPUT) {
      for (int other = 0; other < kDirsRows; ++other) {
        const int16_t type = loc_types_[static_cast<std::size_t>(other)];
        if (type == config::kLocTypeFlat || type == config::kLocTypeDeep)
          (void)rows_[static_cast<std::size_t>(other)]->Refresh();
      }
    }
    // The Default rows follow a new output location, and Failed Originals follows Converted
    // Originals to the default; only once the row itself was stored, so that a refused entry
    // changes nothing else.
    if (stored && row == config::SLOT_OUTPUT) {
      // With a new output of "d:\jobs", a Default row moves to "d:\jobs\pass". If that is not a
      // directory, the message appears and the row becomes plain with its old location.
      if (loc_types_[config::SLOT_PASS] == config::kLocTypeDefault)
        (void)ApplyLocation(config::SLOT_PASS, kDefault, DefaultLocation(location, "pass"),
                            kNoDefaultPassMessage);
      if (loc_types_[config::SLOT_FAIL] == config::kLocTypeDefault)
        (void)ApplyLocation(config::SLOT_FAIL, kDefault, DefaultLocation(location, "fail"),
                            kNoDefaultFailMessage);
    }
    // No message is passed, so if the "fail" folder does not exist, the Failed Originals row
    // silently stays as it was.
    if (stored && row == config::SLOT_PASS && chosen == kDefault)
      (void)ApplyLocation(config::SLOT_FAIL, kDefault,
                          DefaultLocation(locations_[config::SLOT_OUTPUT], "fail"), std::nullopt);
  }
  // Set is disabled once a row has been stored, so the focus moves on to OK. After a refused or
  // empty entry it is still enabled, and the focus stays for a correction.
  if (!change_->enabled())
    (void)close_->SetFocus();
}

// Returns true when the row was stored, even if only as the plain type, and false when the entry
// was refused and the row is unchanged. The message also decides between the two: without one, or
// with kInvalidPathMessage, an invalid location is refused.
bool DirsDialog::ApplyLocation(int row, std::string_view type_name, const std::string& location,
                               std::optional<std::string_view> message) {
  const auto at = static_cast<std::size_t>(row);
  // An empty location skips the checks and counts as valid; SetRow lets one through only for the
  // work row.
  bool valid = true;
  if (!location.empty()) {
    // Only the output row accepts an http location; in any other row it has to pass the directory
    // test and is refused if it does not.
    if (row == config::SLOT_OUTPUT && config::LocationScheme(location) == "http") {
      if (settings_.HttpSupported == 0) {
        Message(kNoHttpMessage);
        return false;
      }
      // An ending of "jobs/" or "a.VX" passes, while "jobs" alone is refused. Calling back() is
      // fine here because the location is known not to be empty.
      valid = location.back() == '/' || EndsWithNoCase(location, ".vx");
      if (!valid) {
        Message(kHttpVxMessage);
        return false;
      }
    } else {
      valid = config::IsDirectory(location);
    }
  }
  int16_t type = config::kLocTypePlain;
  if (valid) {
    type = TypeIndex(type_name);
    locations_[at] = location;
  } else {
    if (!message)
      return false;
    Message(*message);
    // Compares the text itself, so a new message passed by a caller would lead to the plain-type
    // fallback and not to a refusal.
    if (*message == kInvalidPathMessage)
      return false;
    // A Default follow-up that cannot be: the plain type with the row's location as it was.
  }
  loc_types_[at] = type;
  // The references for Set follow the selected row only.
  if (row == selected_row()) {
    (void)loc_type_->SetTag(TypeName(type));
    (void)location_->SetTag(locations_[at]);
  }
  (void)rows_[at]->SetTag(RowTag(TypeName(type), locations_[at]));
  (void)rows_[at]->Refresh();
  (void)change_->SetEnabled(false);
  return true;
}

void DirsDialog::Browse() {
  const int row = selected_row();
  // The test is needed although the Browse button is disabled for Default, because a double click
  // on the row or its title also ends up here.
  if (row < 0 || loc_type_->text() == kDefault)
    return;
  forms::Application* app = form_->app();
  if (app == nullptr)
    return;
  // Drops the leading "&", so "&Input Files" becomes "Input Files" in the picker's caption. Each
  // title has to begin with its access letter for this to work.
  const std::string title = std::string(kRowTitles[static_cast<std::size_t>(row)]).substr(1);
  const std::string start = config::IsDirectory(location_->text()) ? location_->text() : "";
  Result<std::unique_ptr<forms::Form>> built = CreateDirForm(*app, title, start);
  if (!built) {
    ShowError(built.error());
    return;
  }
  forms::Form& picker = **built;
  Status shown = ShowCentredModal(picker);
  if (!shown)
    ShowError(shown.error());
  // The tag has to be read before the picker is unloaded. A picker that was closed by its window
  // is no longer loaded and counts as cancelled.
  const std::string chosen = shown && picker.loaded() ? picker.tag() : std::string();
  (void)picker.Unload();
  // The dialog itself may have been unloaded while the picker was open, so its controls are
  // touched only if it is still loaded.
  if (chosen.empty() || !form_->loaded())
    return;
  (void)location_->SetText(chosen);
  (void)location_->SetSelStart(0);
  (void)location_->SetSelLength(static_cast<int64_t>(location_->text().size()));
  // A folder picked here is stored at once, as if Set had been pressed; picking the stored one
  // again does nothing.
  if (location_->text() != location_->tag())
    SetRow();
}

// No checks are needed here, since ApplyLocation made them when each change was stored. Text typed
// but not Set is dropped, because only the working copy is written.
void DirsDialog::Confirm() {
  for (int row = 0; row < kDirsRows; ++row) {
    const auto at = static_cast<std::size_t>(row);
    settings_.Locations[at] = locations_[at];
    settings_.LocTypes[at] = loc_types_[at];
  }
  (void)form_->Unload();
}

void ShowDirsDialog(forms::Application& app, config::SettingsRecord& settings) {
  Result<std::unique_ptr<DirsDialog>> made = DirsDialog::Create(app, settings);
  if (!made) {
    ShowError(made.error());
    return;
  }
  // The dialog object has to live until the modal display ends, since its handlers point to it.
  // The final unload also covers a form that loaded but could not be shown.
  forms::Form& form = (*made)->form();
  Status shown = ShowCentredModal(form);
  if (!shown)
    ShowError(shown.error());
  (void)form.Unload();
}

// ---- the picker ----

namespace {

// The folder the picker falls back to when its start path is missing: the current directory
// for an empty path or one on the current directory's drive, else that drive's root.
std::string FallbackFolder(const std::string& path) {
  Result<std::string> current = world::CurrentDirectoryDrivePath();
  const std::string here = current.ok() ? *current : "c:\\";
  // With "c:\work" as the current directory, "C:\gone" gives "c:\work" and "d:\gone" gives "d:\".
  // A path without a drive letter also gives the current directory.
  if (path.size() < 2 || path[1] != ':' || AsciiLower(path[0]) == AsciiLower(here[0]))
    return here;
  return std::string(1, AsciiLower(path[0])) + ":\\";
}

void OpenAt(forms::DirListBox& list, const std::string& start) {
  Status opened = list.SetPath(start);
  // Only a missing path gets a second try; any other error is reported as it is.
  if (!opened && opened.error().code == kErrPathNotFound)
    opened = list.SetPath(FallbackFolder(start));
  if (!opened)
    ShowError(opened.error());
}

}  // namespace

Result<std::unique_ptr<forms::Form>> CreateDirForm(forms::Application& app, std::string row_title,
                                                   std::string start_location) {
  Result<std::unique_ptr<forms::Form>> built = forms::BuildForm(app, DirFormDescription());
  if (!built)
    return built;
  // The handlers run after this function has returned, so they capture plain pointers by value.
  // These stay valid when the unique_ptr is moved to the caller, because the form itself does not
  // move.
  forms::Form* form = built->get();
  auto* dirs = form->FindAs<forms::DirListBox>("dirList");
  auto* drives = form->FindAs<forms::DriveListBox>("drvList");
  forms::Control* shown_path = form->Find("lblLocation");
  // Marks drive changes made by the code, not the user. The load and drive handlers share it and
  // outlive this function, so it is held by a shared_ptr that each of them copies.
  auto restoring = std::make_shared<bool>(false);
  form->on_load = [=] {
    (void)form->SetCaption(config::ReplaceToken(kPickerCaption, "%1", row_title));
    // The folder is opened first, because the path label and the drive list are then set from
    // where the list actually ended up.
    OpenAt(*dirs, start_location);
    (void)shown_path->SetCaption(dirs->path());
    *restoring = true;
    (void)drives->SetDrive(dirs->path());
    *restoring = false;
  };
  dirs->on_change = [=] { (void)shown_path->SetCaption(dirs->path()); };
  // A double click opens the highlighted folder (a subfolder, or a folder above the open one).
  dirs->on_dbl_click = [=] {
    const int index = dirs->list_index();
    // -1 means that no entry is highlighted, so there is nothing to open.
    if (index == -1)
      return;
    Result<std::string> entry = dirs->Entry(index);
    if (!entry)
      return;
    if (Status opened = dirs->SetPath(*entry); !opened)
      ShowError(opened.error());
  };
  drives->on_change = [=] {
    // Without this test, setting the drive from code would open that drive in the folder list and
    // could lose the folder just shown.
    if (*restoring)
      return;
    if (!dirs->SetPath(drives->drive())) {
      // A drive that cannot be opened: back to the list's drive, without a message.
      *restoring = true;
      (void)drives->SetDrive(dirs->path());
      *restoring = false;
    }
  };
  // Hides the form instead of unloading it, so that Browse still finds it loaded and can read the
  // folder from its tag.
  form->Find("cmdOK")->on_click = [=] {
    (void)form->SetTag(dirs->path());
    (void)form->Hide();
  };
  // The empty tag is the sign for cancelled, which Browse treats as nothing chosen.
  form->Find("cmdCancel")->on_click = [=] {
    (void)form->SetTag("");
    (void)form->Hide();
  };
  form->Find("cmdHelp")->on_click = [=] { SendHelpKey(*form); };
  return built;
}

}  // namespace nb::ui
