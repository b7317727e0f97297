// The Document Type dialog on the forms runtime: the type list from the registry, the shown
// type's entries and overrides, the change tracking that enables its buttons, and the section
// it writes.
#include "app/ui/ini_form.h"

#include <utility>

#include "app/config/settings.h"
#include "app/config/text_helpers.h"
#include "app/ui/dialog_support.h"
#include "app/ui/new_dlg_form.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"

namespace nb::ui {
namespace {

using config::DialogEntry;
using forms::ControlDescription;
using forms::FormDescription;
using forms::Placed;
using forms::PropertyList;

// Heights of the dialog before and after Advanced>>; the frames' tops and heights decide it.
constexpr int64_t kDlgFrameTop = 1710;
constexpr int64_t kDlgFrameHeight = 1950;
constexpr int64_t kAppFrameTop = 3870;
constexpr int64_t kAppFrameHeight = 1440;
// 1710 + 1950 + 210 = 3870. ShowAdvanced swaps only the part before the 210, so the same margin
// stays below the lower frame once the dialog has grown.
constexpr int64_t kCollapsedHeight = kDlgFrameTop + kDlgFrameHeight + 210;

// Registry names and values are read into this many characters when the list is built.
constexpr int32_t kNameBuffer = 255;
// What GetProfileText gives back of a value at most (its 255-character buffer).
constexpr std::size_t kValueLimit = 254;

// Appended to the control's own properties. Both are needed: the controls stay out of sight and
// out of the tab order until ShowAdvanced turns both on again, by name.
PropertyList Hidden(PropertyList list) {
  list.push_back({"Visible", "False"});
  list.push_back({"Enabled", "False"});
  return list;
}

// Wire looks the controls up by the names given here and ShowAdvanced finds the hidden ones the
// same way, so a renamed control has to be renamed in those places too. Controls inside a frame
// are placed relative to that frame, not to the form.
FormDescription IniFormDescription() {
  FormDescription form;
  form.name = "IniForm";
  form.properties = {{"Caption", std::string(kIniFormCaption)},
                     {"Width", "6735"},
                     {"Height", std::to_string(kCollapsedHeight)}};
  auto& c = form.controls;
  auto add = [&c](const char* kind, const char* name, const char* container, PropertyList list) {
    c.push_back(ControlDescription{kind, name, -1, container, std::move(list)});
  };
  // Declared in tab order; a label comes right before the control its letter reaches.
  add("Label", "lblDocType", "", Placed(120, 150, 1455, 255, {{"Caption", "&Document type:"}}));
  // Sorted, so an item's position says nothing about the order in which LoadTypes added it. The
  // extension is therefore read back from the item's text and not from a parallel array.
  add("ComboBox", "cmbDocType", "",
      Placed(1620, 105, 3420, 315, {{"Style", "2"}, {"Sorted", "True"}}));
  add("Label", "lblDialogs", "", Placed(120, 540, 1755, 255, {{"Caption", "D&ialogs"}}));
  // Not sorted, unlike the type list: position i in this list has to stay entries_[i], with the
  // placeholder last.
  add("ListBox", "lstDialogs", "", Placed(120, 795, 1755, 2865));
  add("Frame", "frameDocHandling", "",
      Placed(2040, 540, 3000, 1050, {{"Caption", "Document Handling"}}));
  add("CheckBox", "chkIgnore", "frameDocHandling",
      Placed(180, 420, 2640, 300, {{"Caption", "Do &Not Process"}}));
  add("Frame", "frameDlgHandling", "",
      Placed(2040, kDlgFrameTop, 3000, kDlgFrameHeight, {{"Caption", "Dialog Handling"}}));
  add("Label", "lblWinTitle", "frameDlgHandling",
      Placed(120, 330, 615, 255, {{"Caption", "&Title:"}}));
  add("TextBox", "txtWinTitle", "frameDlgHandling", Placed(780, 285, 2100, 300));
  add("Label", "lblKeystrokes", "frameDlgHandling",
      Placed(120, 690, 2760, 255, {{"Caption", "&Keystrokes to Dismiss:"}}));
  add("TextBox", "txtKeystrokes", "frameDlgHandling",
      Placed(120, 945, 2760, 540, {{"MultiLine", "True"}}));
  add("CheckBox", "chkWait", "frameDlgHandling",
      Placed(120, 1560, 2760, 300, {{"Caption", "Shown &Before Printing"}}));
  add("CommandButton", "cmdClose", "", Placed(5160, 105, 1455, 375, {{"Caption", "&Close"}}));
  add("CommandButton", "cmdSave", "",
      Placed(5160, 540, 1455, 375, {{"Caption", "&Save"}, {"Enabled", "False"}}));
  add("CommandButton", "cmdHelp", "", Placed(5160, 975, 1455, 375, {{"Caption", "&Help"}}));
  add("CommandButton", "cmdChange", "",
      Placed(5160, 1800, 1455, 375, {{"Caption", "&Modify"}, {"Enabled", "False"}}));
  add("CommandButton", "cmdRemove", "",
      Placed(5160, 2235, 1455, 375, {{"Caption", "&Remove"}, {"Enabled", "False"}}));
  add("CommandButton", "cmdAdvanced", "",
      Placed(5160, 3285, 1455, 375, {{"Caption", "Ad&vanced>>"}}));
  add("Frame", "frameAppActivation", "",
      Hidden(Placed(120, kAppFrameTop, 6495, kAppFrameHeight,
                    {{"Caption", "Application Activation"}})));
  add("Label", "lblPrintCmdLine", "frameAppActivation",
      Hidden(Placed(120, 330, 1875, 255, {{"Caption", "Print Command &Line:"}})));
  add("TextBox", "txtPrintCmdLine", "frameAppActivation", Hidden(Placed(2040, 285, 4335, 300)));
  add("Label", "lblDDEPrintLine", "frameAppActivation",
      Hidden(Placed(120, 735, 1875, 255, {{"Caption", "DDE Print &String:"}})));
  add("TextBox", "txtDDEPrintLine", "frameAppActivation", Hidden(Placed(2040, 690, 4335, 300)));
  add("Label", "lblDDEExecLine", "frameAppActivation",
      Hidden(Placed(120, 1140, 1875, 255, {{"Caption", "DDE &Execute String:"}})));
  add("TextBox", "txtDDEExecLine", "frameAppActivation", Hidden(Placed(2040, 1095, 4335, 300)));
  return form;
}

// The text up to its first blank.
std::string UpToBlank(std::string_view text) {
  // Without a blank, find gives npos and the whole text is returned.
  return std::string(text.substr(0, text.find(' ')));
}

// The template with every token replaced, in one pass over the template only: what a name or a
// title holds is never taken for a token.
std::string FillTokens(std::string_view text,
                       const std::vector<std::pair<std::string_view, std::string>>& tokens) {
  // With %T standing for the title "50%X", the result holds "50%X" as it is: the position moves on
  // in the template, and the text just added is not scanned again.
  std::string result;
  std::size_t at = 0;
  while (at < text.size()) {
    bool replaced = false;
    // Tokens are tried in the order given and the first match wins. A "%" that starts none of them
    // is copied like any other character.
    for (const auto& [token, value] : tokens) {
      if (text.substr(at, token.size()) == token) {
        result += value;
        at += token.size();
        replaced = true;
        break;
      }
    }
    if (!replaced)
      result += text[at++];
  }
  return result;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// A field as the dialog value's reader gives it back.
std::string EncodeField(std::string_view field) {
  // A field without a comma may hold quotes further in and still go out as it is; an empty field
  // stays empty. The test for empty comes first because front and back need at least one
  // character.
  const bool plain = field.find(',') == std::string_view::npos &&
                     (field.empty() || (!IsQuote(field.front()) && !IsBlank(field.front()) &&
                                        !IsBlank(field.back())));
  if (plain)
    return std::string(field);
  // The title Save, "now" becomes "Save, ""now""": the comma no longer splits the field and each
  // inner double quote is written twice.
  std::string quoted = "\"";
  for (const char c : field) {
    quoted += c;
    if (c == '"')
      quoted += '"';
  }
  return quoted + "\"";
}

std::string Text(const forms::TextBox* box) {
  return box != nullptr ? box->text() : std::string();
}

}  // namespace

std::string EncodeDialogValue(const DialogEntry& entry) {
  // Title "A, B" with keys "Y" gives "A, B",Y, which ends in a letter and stays so. Keys with a
  // leading blank are quoted as well, so the value then starts and ends with a quote and gets the
  // extra outer pair. A value ending in ",Wait" does not need it.
  std::string value = EncodeField(entry.Title) + "," + EncodeField(entry.Keys);
  if (entry.Wait != 0)
    value += ",Wait";
  // The settings file takes one pair of surrounding quotes off a value.
  if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
    value = value.front() + value + value.back();
  return value;
}

Result<std::unique_ptr<IniForm>> IniForm::Create(forms::Application& app) {
  Result<std::unique_ptr<forms::Form>> built = forms::BuildForm(app, IniFormDescription());
  if (!built)
    return built.error();
  // The constructor is private, so make_unique cannot reach it. The object stays at one address
  // for its whole life, which the handlers connected in Wire rely on because they capture this.
  std::unique_ptr<IniForm> dialog(new IniForm());
  dialog->form_ = std::move(built).value();
  // Kept as a plain pointer and used later by the Help button and the name question, so the
  // application has to outlive the dialog.
  dialog->app_ = &app;
  if (Status wired = dialog->Wire(); !wired)
    return wired.error();
  return dialog;
}

IniForm::~IniForm() = default;

// Finds the controls first and connects the events after. The pointers are borrowed from form_,
// which owns the controls, and are valid only as long as it is.
Status IniForm::Wire() {
  forms::Form& f = *form_;
  cmb_doc_type_ = f.FindAs<forms::ComboBox>("cmbDocType");
  lst_dialogs_ = f.FindAs<forms::ListBox>("lstDialogs");
  chk_ignore_ = f.FindAs<forms::CheckBox>("chkIgnore");
  txt_win_title_ = f.FindAs<forms::TextBox>("txtWinTitle");
  txt_keystrokes_ = f.FindAs<forms::TextBox>("txtKeystrokes");
  chk_wait_ = f.FindAs<forms::CheckBox>("chkWait");
  cmd_save_ = f.FindAs<forms::CommandButton>("cmdSave");
  cmd_change_ = f.FindAs<forms::CommandButton>("cmdChange");
  cmd_remove_ = f.FindAs<forms::CommandButton>("cmdRemove");
  cmd_advanced_ = f.FindAs<forms::CommandButton>("cmdAdvanced");
  txt_print_cmd_line_ = f.FindAs<forms::TextBox>("txtPrintCmdLine");
  txt_dde_print_line_ = f.FindAs<forms::TextBox>("txtDDEPrintLine");
  txt_dde_exec_line_ = f.FindAs<forms::TextBox>("txtDDEExecLine");
  // Checked once here, before any event is connected, so the handlers can use these pointers
  // without testing them.
  if (!cmb_doc_type_ || !lst_dialogs_ || !chk_ignore_ || !txt_win_title_ || !txt_keystrokes_ ||
      !chk_wait_ || !cmd_save_ || !cmd_change_ || !cmd_remove_ || !cmd_advanced_ ||
      !txt_print_cmd_line_ || !txt_dde_print_line_ || !txt_dde_exec_line_)
    return RtError{kErrInvalidCall, "IniForm: a control is missing from its description"};

  // The registry is read when the form loads, not when it is created, so a dialog that has only
  // been created has an empty type list.
  f.on_load = [this] { LoadTypes(); };
  cmb_doc_type_->on_click = [this] { ShowType(); };
  lst_dialogs_->on_click = [this] { SelectEntry(); };
  // Each handler compares with the value in record_ instead of just noting an edit, so putting a
  // box back to its old value takes its bit away again.
  chk_ignore_->on_click = [this] {
    TrackDocTypeChange((chk_ignore_->value() != 0) != (record_.Skip != 0), kChangeSkip);
  };
  txt_print_cmd_line_->on_change = [this] {
    TrackDocTypeChange(txt_print_cmd_line_->text() != record_.PrintCommand, kChangePrintCommand);
  };
  txt_dde_print_line_->on_change = [this] {
    TrackDocTypeChange(txt_dde_print_line_->text() != record_.DDEPrint, kChangeDdePrint);
  };
  txt_dde_exec_line_->on_change = [this] {
    TrackDocTypeChange(txt_dde_exec_line_->text() != record_.DDEExec, kChangeDdeExec);
  };
  // The selected entry's stored values; the placeholder's are empty.
  auto selected = [this]() -> DialogEntry {
    // An index outside entries_ gives an empty entry, so the handlers below can run while the list
    // is being cleared or refilled.
    const int index = lst_dialogs_->list_index();
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
      return {};
    return entries_[static_cast<std::size_t>(index)];
  };
  txt_win_title_->on_change = [this, selected] {
    TrackEntryChange(txt_win_title_->text() != selected().Title, kChangeTitle);
  };
  txt_keystrokes_->on_change = [this, selected] {
    TrackEntryChange(txt_keystrokes_->text() != selected().Keys, kChangeKeys);
  };
  chk_wait_->on_click = [this, selected] {
    TrackEntryChange((chk_wait_->value() != 0) != (selected().Wait != 0), kChangeWait);
  };
  cmd_change_->on_click = [this] { (void)ModifyOrAdd(); };
  cmd_remove_->on_click = [this] { RemoveEntry(); };
  cmd_save_->on_click = [this] { (void)SaveDocType(false); };
  f.Find("cmdClose")->on_click = [this] { Close(); };
  // Sends the key a user would press, so the button and F1 lead to the same help.
  f.Find("cmdHelp")->on_click = [this] { (void)app_->SendKeys("{F1}"); };
  cmd_advanced_->on_click = [this] { ShowAdvanced(); };
  return Ok();
}

// ---- the type list and the shown type ----

void IniForm::LoadTypes() {
  // Follows each extension to its class and the class to its description, both as default values
  // of keys. For example, ".txt" gives "txtfile", whose value "Text Document" makes the item ".txt
  // (Text Document)". An extension that fails either look-up is left out.
  HKEY root = nullptr;
  if (RegOpenKeyA(HKEY_CLASSES_ROOT, nullptr, &root) != 0 || root == nullptr)
    return;
  char name[kNameBuffer] = {};
  for (uint32_t index = 0; RegEnumKeyA(root, index, name, sizeof name) == 0; ++index) {
    const std::string extension = config::TextBeforeNul(std::string_view(name, sizeof name));
    // The list text ends the extension at its first blank: a name with one could not be shown.
    if (extension.size() < 2 || extension.front() != '.' ||
        extension.find(' ') != std::string::npos)
      continue;
    char value[kNameBuffer] = {};
    int32_t size = kNameBuffer;
    if (RegQueryValueA(root, extension.c_str(), value, &size) != 0)
      continue;
    const std::string app_class = config::TextBeforeNul(std::string_view(value, sizeof value));
    char description[kNameBuffer] = {};
    // The first query wrote the length it found into size, so the full buffer length has to be put
    // back before the second.
    size = kNameBuffer;
    if (RegQueryValueA(root, app_class.c_str(), description, &size) != 0)
      continue;
    (void)cmb_doc_type_->AddItem(
        extension + " (" +
        config::TextBeforeNul(std::string_view(description, sizeof description)) + ")");
  }
  (void)RegCloseKey(root);
  // -1 stands for no type shown yet: ShowType then has no earlier type to save, and SaveDocType
  // returns at once.
  cur_doc_type_ = -1;
  if (cmb_doc_type_->list_count() > 0)
    (void)cmb_doc_type_->SetListIndex(0);
}

std::string IniForm::ShownExtension() const {
  // Goes by cur_doc_type_ and not by the list's selection. While ShowType saves the type being
  // left, the list already points to the new one, and the selection would name the wrong section.
  Result<std::string> text = cmb_doc_type_->List(cur_doc_type_);
  return text.ok() ? UpToBlank(*text) : std::string();
}

void IniForm::ShowType() {
  const int chosen = cmb_doc_type_->list_index();
  // Leaving a type asks about its changes first, while cur_doc_type_, record_ and the boxes still
  // belong to it. On Cancel the list goes back to the old type; a click event raised by that finds
  // chosen equal to cur_doc_type_ and does nothing more.
  if (cur_doc_type_ >= 0 && chosen != cur_doc_type_) {
    if (SaveDocType(true) == forms::kIdCancel) {
      (void)cmb_doc_type_->SetListIndex(cur_doc_type_);
      return;
    }
  }
  // Choosing the shown type again leaves its unsaved edits in the boxes instead of reading them
  // afresh.
  if (chosen == cur_doc_type_ || chosen < 0)
    return;
  // Set before ShownExtension is called, since that reads the list text at this index.
  cur_doc_type_ = static_cast<int16_t>(chosen);
  const std::string extension = ShownExtension();
  if (extension.empty())
    return;
  const std::string app_class = config::ClassKeyValue(extension).value;
  (void)lst_dialogs_->Clear();

  // A fresh record: nothing of the type shown before may show here and be saved with this one.
  record_ = config::DocTypeRecord{};
  entries_.clear();
  // The look-up takes the extension without its dot, while ReadDocTypeSection below takes it with
  // the dot, as the section is named.
  bool found = config::LookUpDocType(extension.substr(1), app_class, record_, entries_);
  if (record_.Skip != 0) {
    // The look-up stops at Skip; the type's own strings and entries are still what it keeps.
    const std::string verb = app_class + "\\shell\\print\\";
    // The registered strings go in before the section is read into the same record, so that
    // overrides from the section are not replaced by them.
    record_.PrintCommand = config::ClassKeyValue(verb + "command").value;
    record_.DDEPrint = config::ClassKeyValue(verb + "ddeexec").value;
    record_.DDEExec = config::ClassKeyValue(verb + "ddeexec\\ifexec").value;
    found = config::ReadDocTypeSection(extension, record_, entries_);
  }
  (void)chk_ignore_->SetValue(record_.Skip != 0 ? 1 : 0);
  (void)txt_print_cmd_line_->SetText(record_.PrintCommand);
  (void)txt_dde_print_line_->SetText(record_.DDEPrint);
  (void)txt_dde_exec_line_->SetText(record_.DDEExec);

  if (!found)
    entries_.clear();
  // Added last and never removed, so entries_ holds at least this one entry for a shown type.
  // Loops over the real entries stop one short of the end because of it.
  entries_.push_back(DialogEntry{std::string(kPlaceholderName), "", "", 0});
  for (const DialogEntry& entry : entries_)
    (void)lst_dialogs_->AddItem(entry.Name);
  (void)lst_dialogs_->SetListIndex(lst_dialogs_->list_count() - 1);
  // Shown clean: whatever the boxes' events tracked on the way matches the record.
  doc_type_changes_ = 0;
  entry_changes_ = 0;
  (void)cmd_save_->SetEnabled(false);
  (void)cmd_change_->SetEnabled(false);
}

bool IniForm::PlaceholderSelected() const {
  // With an empty list and nothing selected this is -1 == 0 - 1, which is true. Callers that go on
  // to use the index test it for being below 0 as well.
  return lst_dialogs_->list_index() == lst_dialogs_->list_count() - 1;
}

void IniForm::SelectEntry() {
  const int index = lst_dialogs_->list_index();
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
    return;
  const bool placeholder = PlaceholderSelected();
  // A copy, so the values hold still while the setters below run the boxes' own events.
  const DialogEntry entry = entries_[static_cast<std::size_t>(index)];
  (void)cmd_change_->SetCaption(placeholder ? "&Add" : "&Modify");
  (void)txt_win_title_->SetText(entry.Title);
  (void)txt_keystrokes_->SetText(entry.Keys);
  (void)chk_wait_->SetValue(entry.Wait != 0 ? 1 : 0);
  (void)cmd_remove_->SetEnabled(!placeholder);
  // Edits of the entry selected before are dropped with it.
  entry_changes_ = 0;
  (void)cmd_change_->SetEnabled(false);
}

// ---- change tracking ----

void IniForm::TrackDocTypeChange(bool differs, int16_t bit) {
  // Once the dialog list has changed, the bits are frozen and only a save or a No clears them. The
  // other bits add up to at most 1 + 4 + 8 + 16 = 29, so 32 or more means the list bit is set.
  // Putting a box back can then no longer disable Save, and later box edits are still written
  // because WriteSection reads the boxes themselves.
  if (doc_type_changes_ < kChangeDialogList) {
    if (differs)
      doc_type_changes_ = static_cast<int16_t>(doc_type_changes_ | bit);
    else
      doc_type_changes_ = static_cast<int16_t>(doc_type_changes_ & ~bit);
  }
  (void)cmd_save_->SetEnabled(doc_type_changes_ != 0);
}

void IniForm::TrackEntryChange(bool differs, int16_t bit) {
  if (differs)
    entry_changes_ = static_cast<int16_t>(entry_changes_ | bit);
  else
    entry_changes_ = static_cast<int16_t>(entry_changes_ & ~bit);
  // On the placeholder, a title alone gives 1 and Wait alone gives 4, and the button stays off;
  // title and keystrokes together give 3 and turn it on. On an existing entry any one bit is
  // enough.
  bool enable = entry_changes_ != 0;
  // A new entry needs a title and keystrokes.
  if (PlaceholderSelected())
    enable = enable && (entry_changes_ & kChangeTitle) != 0 && (entry_changes_ & kChangeKeys) != 0;
  (void)cmd_change_->SetEnabled(enable);
}

// ---- the entries ----

void IniForm::Refuse(std::string_view text) const {
  (void)forms::CurrentMessageBoxes().Show(text, forms::kMbOkOnly | forms::kMbExclamation,
                                          config::kProgramTitle);
}

// Takes the boxes into entries_ only; the settings file is not touched until SaveDocType. All
// checks come before the name question, so a refused entry leaves the list and the boxes as they
// were.
IniForm::Applied IniForm::ModifyOrAdd() {
  const int selected = lst_dialogs_->list_index();
  if (selected < 0 || static_cast<std::size_t>(selected) >= entries_.size())
    return Applied::kCancelled;
  auto at = static_cast<std::size_t>(selected);
  DialogEntry shown{"", Text(txt_win_title_), Text(txt_keystrokes_),
                    static_cast<int16_t>(chk_wait_->value() != 0 ? -1 : 0)};
  // What the settings file could not give back as it was entered is not taken in.
  if (HasLineBreak(shown.Title) || HasLineBreak(shown.Keys)) {
    Refuse(kLineBreakRefused);
    return Applied::kRefused;
  }
  // The encoded length counts, not the typed one: a title of 150 characters with a comma and 103
  // of keystrokes make 254 with the separator, but the quotes around the title bring it to 256.
  if (EncodeDialogValue(shown).size() > kValueLimit) {
    Refuse(kTooLongRefused);
    return Applied::kRefused;
  }
  // Kept in a variable because the insertion below moves the placeholder, after which
  // PlaceholderSelected could answer differently.
  const bool adding = PlaceholderSelected();
  if (adding) {
    // The names already in use, without the placeholder's, go to the name question.
    std::vector<std::string> taken;
    for (std::size_t i = 0; i + 1 < entries_.size(); ++i)
      taken.push_back(entries_[i].Name);
    std::string name = AskDialogName(*app_, std::move(taken));
    // An empty name means that none was given. The form is tested too because it may have been
    // unloaded while the name dialog was open.
    if (name.empty() || !form_->loaded())
      return Applied::kCancelled;
    // Inserted at the placeholder's own index, which pushes the placeholder down: with two entries
    // the new one becomes index 2 and the placeholder 3. The list box gets its item at the same
    // index.
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at),
                    DialogEntry{name, "", "", 0});
    (void)lst_dialogs_->AddItem(name, selected);
  }
  // Covers both cases: a modified entry keeps its name, and a new one has it from the insertion
  // above.
  shown.Name = entries_[at].Name;
  entries_[at] = shown;
  // Selected only after the entry holds its final values, because SelectEntry fills the boxes from
  // entries_.
  if (adding)
    (void)lst_dialogs_->SetListIndex(selected);
  entry_changes_ = 0;
  (void)cmd_change_->SetEnabled(false);
  TrackDocTypeChange(true, kChangeDialogList);
  return Applied::kApplied;
}

void IniForm::RemoveEntry() {
  const int selected = lst_dialogs_->list_index();
  if (selected < 0 || PlaceholderSelected())
    return;
  const DialogEntry& entry = entries_[static_cast<std::size_t>(selected)];
  // Built before the erase below, as entry refers into entries_. The %1 token puts the line break
  // into the message.
  const std::string question =
      FillTokens(kRemoveQuestion,
                 {{"%I", entry.Name}, {"%T", entry.Title}, {"%X", ShownExtension()}, {"%1", "\n"}});
  if (forms::CurrentMessageBoxes().Show(question, forms::kMbYesNo | forms::kMbExclamation,
                                        config::kProgramTitle) != forms::kIdYes)
    return;
  (void)lst_dialogs_->RemoveItem(selected);
  // Taken out at the same index as the list item. The selection then falls on the entry that moved
  // up, or on the placeholder when the last real entry went, so the index stays valid.
  entries_.erase(entries_.begin() + selected);
  (void)lst_dialogs_->SetListIndex(selected);
  entry_changes_ = 0;
  TrackDocTypeChange(true, kChangeDialogList);
}

// ---- saving ----

int IniForm::SaveDocType(bool ask) {
  // No type is shown, so there is nothing to lose: answering yes lets Close go on.
  if (cur_doc_type_ < 0)
    return forms::kIdYes;
  const std::string section = ShownExtension();
  // Stays yes when nothing is asked. Without changes, both tests in the saving branch fail and
  // nothing is written.
  int answer = forms::kIdYes;
  if (ask && (doc_type_changes_ != 0 || entry_changes_ != 0))
    answer = forms::CurrentMessageBoxes().Show(FillTokens(kSaveQuestion, {{"%X", section}}),
                                               forms::kMbYesNoCancel | forms::kMbCritical,
                                               config::kProgramTitle);
  // Only the change bits are dropped; entries_ and the boxes keep the edits. ShowType and Close,
  // which ask, go on to replace or unload them.
  if (answer == forms::kIdNo) {
    doc_type_changes_ = 0;
    entry_changes_ = 0;
  } else if (answer == forms::kIdYes) {
    // Edits still in the entry boxes are taken in first. Only a refusal stops the save; when the
    // name question is dismissed, the other changes of the type are still written.
    if (entry_changes_ != 0 && ModifyOrAdd() == Applied::kRefused)
      return forms::kIdCancel;  // the edits stay in the boxes, to be mended
    // Tested after ModifyOrAdd, which sets the dialog list bit when it takes an entry in, so an
    // entry edit alone also leads to a write.
    if (doc_type_changes_ != 0) {
      if (!WriteSection(section))
        return forms::kIdCancel;  // kept, and Save stays enabled for another try
      doc_type_changes_ = 0;
      // Later edits are changes against what was saved: a box put back to its registered
      // value after a Save is a change that a Save writes.
      record_.Skip = static_cast<int16_t>(chk_ignore_->value() != 0 ? 1 : 0);
      record_.PrintCommand = Text(txt_print_cmd_line_);
      record_.DDEPrint = Text(txt_dde_print_line_);
      record_.DDEExec = Text(txt_dde_exec_line_);
    }
  }
  (void)cmd_save_->SetEnabled(false);
  return answer;
}

bool IniForm::WriteSection(const std::string& section) {
  // A "]" would end the section's header early and a line break would split it, so the name is
  // checked before anything is gathered.
  if (section.empty() || section.find(']') != std::string::npos || HasLineBreak(section)) {
    Refuse(FillTokens(kSectionRefused, {{"%X", section}}));
    return false;
  }
  std::vector<std::string> pairs;
  if (chk_ignore_->value() != 0)
    pairs.push_back("Skip=1");
  // Not shown here, but the type's own setting: a Save keeps it.
  if (record_.PostScript != 0)
    pairs.push_back("PostScript=" + std::to_string(record_.PostScript));
  // Written as i + 1 < size to leave out the placeholder at the end; unlike size - 1 it does not
  // wrap around when the list is empty.
  for (std::size_t i = 0; i + 1 < entries_.size(); ++i)
    pairs.push_back(entries_[i].Name + "=" + EncodeDialogValue(entries_[i]));

  // Compared with the registry as it is now, not with record_, which may hold overrides from the
  // section or an earlier save. A box that matches the registry gets no key, so a former override
  // disappears and the type follows the registry again.
  const std::string verb = config::ClassKeyValue(section).value + "\\shell\\print\\";
  const struct {
    const char* key;
    std::string text;
    std::string registered;
  } overrides[] = {
      {"CommandLine", Text(txt_print_cmd_line_), config::ClassKeyValue(verb + "command").value},
      {"DDECommand", Text(txt_dde_print_line_), config::ClassKeyValue(verb + "ddeexec").value},
      {"DDEExecCommand", Text(txt_dde_exec_line_),
       config::ClassKeyValue(verb + "ddeexec\\ifexec").value},
  };
  for (const auto& entry : overrides) {
    if (entry.text == entry.registered)
      continue;
    if (HasLineBreak(entry.text)) {
      Refuse(kLineBreakRefused);
      return false;
    }
    if (entry.text.size() > kValueLimit) {
      Refuse(kTooLongRefused);
      return false;
    }
    pairs.push_back(std::string(entry.key) + "=" + entry.text);
  }

  // One write replaces every key of the section (no section at all when nothing is left), so an
  // interrupted save leaves the old section or the new one, never a mix.
  const std::string file(config::kSettingsFile);
  // Each pair ends with a NUL and one more ends the block, as the section call expects: Skip=1 and
  // DDECommand=x become "Skip=1\0DDECommand=x\0\0". The string carries the inner NULs, which a
  // plain C string operation would cut at.
  std::string list;
  for (const std::string& pair : pairs) {
    list += pair;
    list += '\0';
  }
  list += '\0';
  const int32_t written = WritePrivateProfileSectionA(
      section.c_str(), pairs.empty() ? nullptr : list.c_str(), file.c_str());
  if (written == 0) {
    config::ShowUnexpectedError(
        75, "The settings for " + section + " files could not be written to " + file + ".");
    return false;
  }
  return true;
}

// Both Yes and No unload the form. Cancel, which also stands for a refused or failed save, keeps
// it open with the edits.
void IniForm::Close() {
  if (SaveDocType(true) != forms::kIdCancel)
    (void)form_->Unload();
}

void IniForm::ShowAdvanced() {
  (void)cmd_advanced_->SetEnabled(false);
  // These have to be the same controls that IniFormDescription declares through Hidden; one left
  // out here would stay invisible and disabled. With the heights above the form grows from 3870 to
  // 3870 - 3660 + 5310 = 5520, the 1650 of kAdvancedGrowth. The button is disabled first, so that
  // the growth is not added twice.
  for (const char* key :
       {"frameAppActivation", "lblPrintCmdLine", "txtPrintCmdLine", "lblDDEPrintLine",
        "txtDDEPrintLine", "lblDDEExecLine", "txtDDEExecLine"}) {
    forms::Control* control = form_->Find(key);
    (void)control->SetEnabled(true);
    (void)control->SetVisible(true);
  }
  (void)form_->Move(
      form_->left(), form_->top(), form_->width(),
      form_->height() - (kDlgFrameTop + kDlgFrameHeight) + (kAppFrameTop + kAppFrameHeight));
}

Status ShowDocTypeDialog(forms::Application& app) {
  Result<std::unique_ptr<IniForm>> made = IniForm::Create(app);
  // Carries a failure of either step, creating or showing, to the single error box below. The form
  // is unloaded after a failed showing too, and made destroys the dialog on return.
  Status shown = made ? Ok() : Status(made.error());
  if (shown) {
    forms::Form& form = (*made)->form();
    shown = ShowCentredModal(form);
    (void)form.Unload();
  }
  if (!shown)
    ShowError(shown.error());
  return shown;
}

}  // namespace nb::ui
