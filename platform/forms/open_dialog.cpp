// The Open dialog of the common dialog control: a modal form with a name box, the file, folder,
// drive and filter lists, OK and Cancel (behaviour: common_dialog.h).
#include <algorithm>
#include <memory>

#include "platform/base/ansi.h"
#include "platform/files/files.h"
#include "platform/forms/application.h"
#include "platform/forms/common_dialog.h"
#include "platform/forms/controls.h"
#include "platform/forms/file_lists.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"
#include "platform/world/world.h"

namespace nb::forms {
namespace {

// Runs the Open dialog as a modal form and writes the choice back to the CommonDialog. Run builds
// the controls, loads the form, fills in the starting values and waits in Show. OK, a double click
// or Enter leads to Accept, which checks the names and either complains and stays open or calls
// Choose, which stores the result and hides the form. That ends the wait, and Deliver copies the
// result to the owner. The folder list holds the current folder, and the file list, path label and
// drive list follow it.
bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// A path whose attributes cannot be read is neither a folder nor a file, so IsFolder and IsFile
// can both be false.
bool IsFolder(const std::string& path) {
  Result<uint32_t> attributes = files::GetAttributes(path);
  return attributes.ok() && (*attributes & files::kAttrDirectory) != 0;
}

bool IsFile(const std::string& path) {
  Result<uint32_t> attributes = files::GetAttributes(path);
  return attributes.ok() && (*attributes & files::kAttrDirectory) == 0;
}

std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ')
      ++at;
    // With no further blank, find gives npos and min turns it into the end of the text. Runs of
    // blanks produce no empty words.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at)
      words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string JoinWithBlanks(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words)
    text += (text.empty() ? "" : " ") + word;
  return text;
}

std::string CurrentFolder() {
  Result<std::string> current = world::CurrentDirectoryDrivePath();
  return current.ok() ? *current : "c:\\";
}

}  // namespace

// Serves one showing of the dialog: accepted_ and the chosen names start empty and are not reset.
class OpenDialog {
 public:
  OpenDialog(CommonDialog& owner, Application& app)
      : owner_(owner), app_(app), form_(std::make_unique<Form>(app, "CommonDialogOpen")) {}

  Status Run() {
    Build();
    if (Status loaded = form_->Load(); !loaded.ok())
      return loaded;
    // Runs after Load because events fire only on a loaded form, and the lists are kept in step by
    // their events.
    StartIn();
    Status shown = form_->Show(true);
    // Deliver reads the type list, so it comes before the form is unloaded.
    if (accepted_)
      Deliver();
    Result<bool> unloaded = form_->Unload();
    (void)unloaded.ok();  // the dialog's form cancels nothing
    if (!shown.ok())
      return shown;
    return accepted_ ? Ok() : owner_.Cancelled();
  }

 private:
  bool multi() const { return (owner_.flags() & dlg::kOfnAllowMultiSelect) != 0; }
  // The create-prompt flag counts as must-exist too, and must-exist in turn implies that the path
  // must exist.
  bool file_must_exist() const {
    return (owner_.flags() & (dlg::kOfnFileMustExist | dlg::kOfnCreatePrompt)) != 0;
  }
  bool path_must_exist() const {
    return file_must_exist() || (owner_.flags() & dlg::kOfnPathMustExist) != 0;
  }
  const std::string& folder() const { return folders_->path(); }

  void Build() {
    Form& f = *form_;
    (void)f.SetCaption(owner_.dialog_title().empty() ? "Open" : owner_.dialog_title()).ok();
    (void)f.Move(0, 0, 6900, 4500).ok();
    Label* name_label = f.Add<Label>("lblFileName");
    (void)name_label->SetCaption("File &name:").ok();
    (void)name_label->Move(120, 120, 2600, 240).ok();
    name_ = f.Add<TextBox>("txtFileName");
    (void)name_->Move(120, 360, 2600, 300).ok();
    files_ = f.Add<FileListBox>("lstFiles");
    (void)files_->Move(120, 720, 2600, 2160).ok();
    Label* folders_label = f.Add<Label>("lblFolders");
    (void)folders_label->SetCaption("&Folders:").ok();
    (void)folders_label->Move(2900, 120, 2400, 240).ok();
    path_ = f.Add<Label>("lblPath");
    (void)path_->Move(2900, 360, 2400, 300).ok();
    folders_ = f.Add<DirListBox>("lstFolders");
    (void)folders_->Move(2900, 720, 2400, 2160).ok();
    Label* types_label = f.Add<Label>("lblFileType");
    (void)types_label->SetCaption("List files of &type:").ok();
    (void)types_label->Move(120, 3000, 2600, 240).ok();
    // The style has to be set here, before Load, because SetStyle refuses it on a loaded form.
    types_ = f.Add<ComboBox>("cmbFileType");
    (void)types_->SetStyle(kComboDropDownList).ok();
    (void)types_->Move(120, 3240, 2600, 300).ok();
    Label* drives_label = f.Add<Label>("lblDrives");
    (void)drives_label->SetCaption("Dri&ves:").ok();
    (void)drives_label->Move(2900, 3000, 2400, 240).ok();
    drives_ = f.Add<DriveListBox>("cmbDrives");
    (void)drives_->Move(2900, 3240, 2400, 300).ok();
    ok_ = f.Add<CommandButton>("cmdOK");
    (void)ok_->SetCaption("OK").ok();
    (void)ok_->SetDefault(true).ok();
    (void)ok_->Move(5520, 360, 1215, 375).ok();
    cancel_ = f.Add<CommandButton>("cmdCancel");
    (void)cancel_->SetCaption("Cancel").ok();
    (void)cancel_->SetCancel(true).ok();
    (void)cancel_->Move(5520, 840, 1215, 375).ok();
    (void)f.Center().ok();

    // Connected after all controls exist, since the handlers use several of them. They capture
    // this, which is sound because the dialog object owns the form.
    folders_->on_change = [this] { FolderChanged(); };
    folders_->on_dbl_click = [this] { OpenHighlightedFolder(); };
    drives_->on_change = [this] { DriveChanged(); };
    types_->on_click = [this] { TypeChanged(); };
    // With multiple selection a click leaves the name box alone, so moving through the list does
    // not wipe out the names collected with Space.
    files_->on_click = [this] {
      if (!multi() && !files_->file_name().empty())
        (void)name_->SetText(files_->file_name()).ok();
    };
    files_->on_dbl_click = [this] {
      if (!files_->file_name().empty())
        Accept(files_->file_name());
    };
    files_->on_key_press = [this](int& key) {
      if (key != ' ' || !multi())
        return;
      // Clearing the key uses up the blank, so it is not treated as a typed character as well.
      key = 0;
      ToggleHighlighted();
    };
    ok_->on_click = [this] { OkPressed(); };
    // Hides the form with accepted_ still false, which Run reports as cancelled.
    cancel_->on_click = [this] { (void)form_->Hide().ok(); };
  }

  void StartIn() {
    filters_ = ParseFilter(owner_.filter());
    for (const FilterEntry& entry : filters_)
      (void)types_->AddItem(entry.description).ok();
    std::string start = owner_.init_dir();
    std::string shown_name = owner_.file_name();
    // Splits a preset name into folder and file: "c:\data\a.txt" gives "c:\data\" and "a.txt". If
    // that folder does not exist, the whole text stays in the name box and the initial directory
    // is used.
    if (const std::size_t slash = shown_name.find_last_of("\\:"); slash != std::string::npos) {
      std::string named_folder = shown_name.substr(0, slash + 1);
      if (IsFolder(named_folder)) {
        start = named_folder;
        shown_name = shown_name.substr(slash + 1);
      }
    }
    // A missing or unusable start folder falls back to the current one, so the dialog still opens.
    if (start.empty() || !folders_->SetPath(start).ok())
      (void)folders_->SetPath(CurrentFolder()).ok();
    // Called directly because SetPath fires no Change when the list already shows that folder.
    FolderChanged();
    if (!filters_.empty()) {
      // The owner counts filters from 1 and the list from 0; an index outside the filters selects
      // the first.
      int64_t index = owner_.filter_index();
      if (index < 1 || index > static_cast<int64_t>(filters_.size()))
        index = 1;
      (void)types_->SetListIndex(index - 1).ok();
      TypeChanged();
    }
    (void)name_->SetText(shown_name).ok();
    SelectName();
  }

  // The name box's text selected, as the old dialog has it: typing replaces it.
  void SelectName() {
    (void)name_->SetSelStart(0).ok();
    (void)name_->SetSelLength(static_cast<int64_t>(name_->text().size())).ok();
  }

  void FolderChanged() {
    (void)files_->SetPath(folder()).ok();
    (void)path_->SetCaption(folder()).ok();
    (void)drives_->SetDrive(folder()).ok();
  }

  void DriveChanged() {
    const std::string& drive = drives_->drive();
    // Ends the circle between the two lists: FolderChanged sets the drive, which can bring control
    // back here with the folder already on that drive.
    if (drive.empty() || AsciiLower(folder().front()) == drive.front())
      return;
    // If the new drive cannot be opened, the drive list is put back to the one the folder is on.
    if (!folders_->SetPath(drive + "\\").ok()) {
      Complain(drive + "\\\nThe drive is not ready.");
      (void)drives_->SetDrive(folder()).ok();
    }
  }

  void TypeChanged() {
    const int index = types_->list_index();
    if (index >= 0 && index < static_cast<int>(filters_.size()))
      (void)files_->SetPattern(filters_[static_cast<std::size_t>(index)].pattern).ok();
  }

  void OpenHighlightedFolder() {
    const int index = folders_->list_index();
    if (index == -1)
      return;
    Result<std::string> entry = folders_->Entry(index);
    if (entry.ok())
      OpenFolder(*entry);
  }

  void OpenFolder(const std::string& path) {
    if (!folders_->SetPath(path).ok())
      Complain(path + "\nPath not found.\nCheck the path and try again.");
  }

  void ToggleHighlighted() {
    const std::string name = files_->file_name();
    if (name.empty())
      return;
    // Names in the box are separated by blanks, so a name containing one would be split into
    // several.
    if (name.find(' ') != std::string::npos) {
      Complain(name + "\nThis name holds a blank; such a file can only be chosen alone.");
      return;
    }
    std::vector<std::string> names = SplitAtBlanks(name_->text());
    // Compared without case, so a name typed as "A.TXT" is removed when "a.txt" is toggled.
    const auto at = std::find_if(names.begin(), names.end(),
                                 [&](const std::string& n) { return EqualsNoCase(n, name); });
    if (at == names.end())
      names.push_back(name);
    else
      names.erase(at);
    (void)name_->SetText(JoinWithBlanks(names)).ok();
  }

  void OkPressed() {
    // With the folder list active, OK or Enter opens the highlighted folder and does not accept a
    // file.
    if (form_->active_control() == folders_ && folders_->list_index() != -1) {
      OpenHighlightedFolder();
      return;
    }
    std::string text(TrimBlanks(name_->text()));
    // An empty name box falls back to the highlighted file if the file list is active; otherwise
    // OK does nothing.
    if (text.empty() && form_->active_control() == files_)
      text = files_->file_name();
    if (!text.empty())
      Accept(text);
  }

  // The drive path a typed name stands for, taken from the dialog's folder.
  Result<std::string> FullPath(const std::string& typed) const {
    // The typed name must not be empty. From folder "c:\data", "a.txt" becomes "c:\data\a.txt" and
    // "\a.txt" becomes "c:\a.txt"; a name with a drive is used as it stands. A root folder already
    // ends in a backslash, so none is added.
    std::string path;
    if (typed.size() >= 2 && typed[1] == ':')
      path = typed;
    else if (typed.front() == '\\')
      path = folder().substr(0, 2) + typed;
    else
      path = folder() + (folder().back() == '\\' ? "" : "\\") + typed;
    Result<world::DrivePath> parsed = world::ParseDrivePath(path);
    if (!parsed.ok())
      return parsed.error();
    return world::FormatDrivePath(*parsed);
  }

  // The name as stored when the file exists and is listed; else as typed.
  static std::string StoredName(const std::string& in_folder, const std::string& name) {
    // The name serves as the search pattern. The stored spelling is used only for a single match
    // that is equal apart from case.
    Result<std::vector<files::DirEntry>> found = files::ListFiles(in_folder, name);
    if (found.ok() && found->size() == 1 && EqualsNoCase((*found)[0].name, name))
      return (*found)[0].name;
    return name;
  }

  void Accept(const std::string& text) {
    std::vector<std::string> words{text};
    if (multi() && text.find(' ') != std::string::npos) {
      // Before splitting, the whole text is tried as one name. An existing file with a blank in
      // its name gets a clear message this way, where its pieces would be reported as missing.
      Result<std::string> whole = FullPath(text);
      if (whole.ok() && IsFile(*whole)) {
        Complain(text + "\nThis name holds a blank; such a file can only be chosen alone.");
        return;
      }
      words = SplitAtBlanks(text);
    }
    if (words.size() == 1) {
      AcceptOne(words.front());
      return;
    }
    AcceptSeveral(words);
  }

  void AcceptOne(const std::string& typed) {
    // A pattern such as "*.txt" filters the file list and keeps the dialog open.
    if (HasWildcard(typed)) {
      (void)files_->SetPattern(typed).ok();
      SelectName();
      return;
    }
    Result<std::string> full = FullPath(typed);
    if (!full.ok()) {
      Complain(typed + "\nThe file name is not valid.");
      return;
    }
    // A typed folder is entered, not chosen, and the name box is emptied for the next name.
    if (IsFolder(*full)) {
      OpenFolder(*full);
      (void)name_->SetText("").ok();
      return;
    }
    const std::size_t slash = full->rfind('\\');
    std::string in_folder = full->substr(0, slash);
    // For "c:\a.txt" the part before the backslash is "c:", which needs the backslash back to mean
    // the root.
    if (in_folder.size() == 2)
      in_folder += '\\';
    const std::string name = full->substr(slash + 1);
    // If the folder is missing and the flags do not require it, the name is accepted as typed. A
    // missing file is refused only when the flags ask for an existing one.
    if (!IsFolder(in_folder)) {
      if (path_must_exist()) {
        Complain(*full + "\nPath does not exist.\nCheck the path and try again.");
        return;
      }
    } else if (!IsFile(*full) && file_must_exist()) {
      Complain(name + "\nFile not found.\nCheck the file name and try again.");
      return;
    }
    // Applies even to a single file, because blanks separate the parts of a multiple choice.
    if (multi() && in_folder.find(' ') != std::string::npos) {
      Complain(in_folder + "\nThis folder's name holds a blank; its files cannot be chosen here.");
      return;
    }
    Choose(in_folder, {StoredName(in_folder, name)});
  }

  void AcceptSeveral(const std::vector<std::string>& words) {
    if (folder().find(' ') != std::string::npos) {
      Complain(folder() + "\nThis folder's name holds a blank; its files cannot be chosen here.");
      return;
    }
    std::vector<std::string> names;
    for (const std::string& word : words) {
      // Several names must all lie in the dialog's folder, so paths, drives and wildcards are
      // refused. One bad word rejects the whole list, and nothing is chosen.
      if (HasWildcard(word) || word.find_first_of("\\:/") != std::string::npos) {
        Complain(word + "\nThe file name is not valid.");
        return;
      }
      Result<std::string> full = FullPath(word);
      if (!full.ok() || IsFolder(*full)) {
        Complain(word + "\nThe file name is not valid.");
        return;
      }
      if (!IsFile(*full) && file_must_exist()) {
        Complain(word + "\nFile not found.\nCheck the file name and try again.");
        return;
      }
      const std::string stored = StoredName(folder(), word);
      // A name given twice is kept once: "a.txt A.TXT" yields one file.
      const bool seen = std::any_of(names.begin(), names.end(),
                                    [&](const std::string& n) { return EqualsNoCase(n, stored); });
      if (!seen)
        names.push_back(stored);
    }
    Choose(folder(), names);
  }

  void Choose(const std::string& in_folder, std::vector<std::string> names) {
    chosen_folder_ = in_folder;
    chosen_names_ = std::move(names);
    // Set before hiding, since hiding lets Run continue and read it.
    accepted_ = true;
    (void)form_->Hide().ok();
  }

  void Deliver() {
    owner_.file_name_ = ChosenFilesText(chosen_folder_, chosen_names_);
    // With several files there is no single title, so it is left empty.
    owner_.file_title_ = chosen_names_.size() == 1 ? chosen_names_.front() : std::string();
    if (!filters_.empty() && types_->list_index() >= 0)
      owner_.filter_index_ = types_->list_index() + 1;
  }

  void Complain(const std::string& text) {
    (void)app_.MsgBox(text, kMbOkOnly | kMbExclamation, form_->caption());
  }

  CommonDialog& owner_;
  Application& app_;
  // Owns the controls behind the raw pointers below, which are set in Build and must not be
  // deleted here.
  std::unique_ptr<Form> form_;
  TextBox* name_ = nullptr;
  FileListBox* files_ = nullptr;
  Label* path_ = nullptr;
  DirListBox* folders_ = nullptr;
  ComboBox* types_ = nullptr;
  DriveListBox* drives_ = nullptr;
  CommandButton* ok_ = nullptr;
  CommandButton* cancel_ = nullptr;
  std::vector<FilterEntry> filters_;
  std::string chosen_folder_;
  std::vector<std::string> chosen_names_;
  bool accepted_ = false;
};

Status CommonDialog::ShowOpen() {
  if (Status usable = CheckUsable(); !usable.ok())
    return usable;
  Application* app = form().app();
  // Refuses a second call while the dialog is open: a modal form still handles events, and one of
  // them could call ShowOpen again.
  if (app == nullptr || app->main_window() == nullptr || showing_)
    return FormsRtError(kErrInvalidCall);
  showing_ = true;
  OpenDialog dialog(*this, *app);
  Status answered = dialog.Run();
  // Cleared whatever the outcome, so a failed or cancelled dialog can be shown again.
  showing_ = false;
  return answered;
}

}  // namespace nb::forms
