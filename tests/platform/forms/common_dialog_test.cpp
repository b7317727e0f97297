// The common dialog's Open and Print dialogs on a private desktop, driven by keys sent through
// the desktop and by deskctl clicking their buttons by caption, while the dialog's own modal
// loop runs: the chosen file or files in the old result form, Cancel with and without
// CancelError, the filter and folder lists, names refused, and the spooler's printers.
#include "platform/forms/common_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/forms/file_lists.h"
#include "platform/forms/form_description.h"
#include "platform/forms/message_box.h"
#include "platform/print/file_printer.h"
#include "platform/print/spooler_config.h"
#include "tests/platform/forms/forms_world.h"

namespace nb::forms::testing {
namespace {

using desktop::testing::Child;

// Equals 4096 + 4, the same value the tests also pass as the text "4100" through Set, so both ways
// of setting Flags can be compared.
constexpr uint32_t kMustExist = dlg::kOfnFileMustExist | dlg::kOfnHideReadOnly;  // 4100
// Keeps the must-exist rule, so one missing name among several refuses the whole entry.
constexpr uint32_t kSeveral = kMustExist | dlg::kOfnAllowMultiSelect;

// One step of a script played inside the dialog's loop: true once it is done.
using Step = std::function<bool(Form& dialog)>;

// ShowOpen and ShowPrinter do not return until the dialog closes, so a test queues its input
// first. Play fills script_, then a timer on the host form ticks inside the modal loop and
// PlayStep runs at most one step per tick against the dialog that is up. Checks on the outcome
// come after the Show call returns. A script must end with something that closes the dialog, such
// as Enter or Escape, or the Show call keeps waiting.
class CommonDialogTest : public FormsTest {
 protected:
  // The base SetUp comes first because root_ and app_ are used from here on. The host form carries
  // both the dialog under test and the timer that plays the script.
  void SetUp() override {
    FormsTest::SetUp();
    // Folders come before files because an ofstream does not create missing directories. "my
    // folder" has a space in its name for the test of refused names.
    for (const char* folder : {"drive_c/windows", "drive_c/conv/in/docs", "drive_c/conv/in/alpha",
                               "drive_c/conv/my folder"})
      std::filesystem::create_directories(root_ + "/" + folder);
    // The mixed case of B.TXT shows whether a name is returned as stored, "my doc.txt" has a
    // space, and .hidden.txt must stay out of the file lists.
    for (const char* file :
         {"conv/in/a.txt", "conv/in/B.TXT", "conv/in/c.doc", "conv/in/my doc.txt",
          "conv/in/.hidden.txt", "conv/in/docs/d.txt", "conv/my folder/e.txt", "x.txt", "y.txt"})
      std::ofstream(root_ + "/drive_c/" + file) << "x";
    host_ = std::make_unique<Form>(*app_, "HostForm");
    dialog_ = host_->Add<CommonDialog>("cdlOpen");
    Timer* ticker = host_->Add<Timer>("tmrScript");
    ASSERT_TRUE(ticker->SetInterval(20).ok());
    // Ticks also arrive while no dialog is up; PlayStep ignores those, so a script can be queued
    // before its dialog exists.
    ticker->on_timer = [this] { PlayStep(); };
    ASSERT_TRUE(host_->Load().ok());
  }
  void TearDown() override {
    // The form was built on *app_, so it goes before the base class takes its world down. dialog_
    // points into this form and must not be used afterwards.
    host_.reset();
    FormsTest::TearDown();
  }

  // The visible dialog form with the focus in it, if one is up.
  Form* ShownDialog() const {
    // The host form is skipped because it is loaded too. Requiring an active control holds the
    // script back until keys have somewhere to go.
    for (Form* form : app_->loaded_forms()) {
      if (form != host_.get() && form->visible() && form->active_control() != nullptr)
        return form;
    }
    return nullptr;
  }
  void PlayStep() {
    Form* shown = ShownDialog();
    if (shown == nullptr || script_.empty())
      return;
    Step step = script_.front();  // a copy: the step may add more
    // A step that returns false stays at the front and is tried again on the next tick, which is
    // how Until waits without blocking the loop.
    if (step(*shown))
      script_.pop_front();
  }
  static Step Keys(std::string keys) {
    // The keys are captured by value because the step runs later, after the caller's argument may
    // be gone. In this notation "~" is Enter, "%" is Alt and names in braces are special keys.
    return [keys](Form& dialog) {
      EXPECT_TRUE(dialog.app()->SendKeys(keys).ok()) << keys;
      return true;
    };
  }
  // Adds nothing to the condition: its false result already means "ask again". It only makes
  // scripts readable.
  static Step Until(std::function<bool(Form&)> condition) { return condition; }
  // For actions that are done after one call. Such steps often capture the test's locals by
  // reference, which holds because the Show call returns before those locals go.
  static Step Do(std::function<void(Form&)> action) {
    return [action](Form& dialog) {
      action(dialog);
      return true;
    };
  }
  // Replaces whatever an earlier script left unplayed, so old steps cannot run in the next dialog.
  void Play(std::vector<Step> steps) { script_.assign(steps.begin(), steps.end()); }

  // deskctl clicking a button of the window captioned title once it is up.
  void ClickLater(Child& deskctl, const std::string& title, const std::string& button) {
    ASSERT_TRUE(deskctl.Start(
        {BinPath("deskctl"), "click", "--title", title, "--button", button, "--timeout", "20"}));
  }

  std::unique_ptr<Form> host_;
  CommonDialog* dialog_ = nullptr;
  // Front is the next step. Empty in tests driven by deskctl, where the ticks then do nothing.
  std::deque<Step> script_;
};

TEST_F(CommonDialogTest, TypedNameAndEnterChooseTheFileAsStored) {
  // Messages are recorded here instead of being put on the screen. The recorder is declared before
  // the scope that points to it, so it outlives it.
  RecordingMessageBoxes boxes;
  ScopedMessageBoxes scope(&boxes);
  ASSERT_TRUE(dialog_->Set("InitDir", "C:\\CONV\\IN").ok());
  ASSERT_TRUE(dialog_->Set("Flags", "4100").ok());
  ASSERT_TRUE(dialog_->Set("CancelError", "True").ok());
  std::string caption;
  // The caption is read in a step before the keys, since the form is gone once Enter has closed
  // it.
  Play({Do([&](Form& d) { caption = d.caption(); }), Keys("b.txt~")});
  ASSERT_TRUE(dialog_->ShowOpen().ok());
  EXPECT_EQ(caption, "Open");
  // InitDir was given in capitals and the name in small letters: the folder comes back in lower
  // case, the file name as it is on disk.
  EXPECT_EQ(dialog_->Get("FileName").value(), "c:\\conv\\in\\B.TXT");
  EXPECT_EQ(dialog_->Get("FileTitle").value(), "B.TXT");
  EXPECT_TRUE(boxes.boxes.empty());

  // A typed path elsewhere, and a title of the program's own.
  ASSERT_TRUE(dialog_->SetDialogTitle("Convert File").ok());
  // The relative path is taken from InitDir, still c:\conv\in. The box starts with the name chosen
  // last, and typing replaces it.
  Play({Do([&](Form& d) { caption = d.caption(); }), Keys("docs\\D.TXT~")});
  ASSERT_TRUE(dialog_->ShowOpen().ok());
  EXPECT_EQ(caption, "Convert File");
  EXPECT_EQ(dialog_->file_name(), "c:\\conv\\in\\docs\\d.txt");
  EXPECT_EQ(dialog_->file_title(), "d.txt");
}

TEST_F(CommonDialogTest, DeskctlClicksOkAndCancelByCaption) {
  // With a name already set, OK alone accepts it, so nothing has to be typed.
  ASSERT_TRUE(dialog_->SetFileName("c:\\conv\\in\\c.doc").ok());
  {
    Child deskctl;
    ClickLater(deskctl, "Open", "OK");
    ASSERT_TRUE(dialog_->ShowOpen().ok());
    EXPECT_EQ(deskctl.Stop(), 0);
  }
  EXPECT_EQ(dialog_->file_name(), "c:\\conv\\in\\c.doc");
  EXPECT_EQ(dialog_->file_title(), "c.doc");

  // Cancel: 32755 with CancelError, nothing without; the chosen name stays either way.
  const struct {
    bool cancel_error;
    int code;
  } cases[] = {{true, kErrCancelSelected}, {false, 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(dialog_->SetCancelError(c.cancel_error).ok());
    // A new child for each pass, because each one makes a single click and its exit code is
    // checked on its own.
    Child deskctl;
    // The caption is in small letters here and "Cancel" in the print test; both find the button.
    ClickLater(deskctl, "Open", "cancel");
    const Status answered = dialog_->ShowOpen();
    EXPECT_EQ(deskctl.Stop(), 0);
    EXPECT_EQ(answered.code(), c.code);
    if (!answered.ok()) {
      EXPECT_EQ(answered.error().description, "Cancel was selected");
    }
    EXPECT_EQ(dialog_->file_name(), "c:\\conv\\in\\c.doc");
  }
  // The program's other forms come back to life.
  EXPECT_TRUE(IsWindowEnabled(host_->hwnd()));
}

TEST_F(CommonDialogTest, EscapeCancelsAndAnEmptyNameStaysEmpty) {
  ASSERT_TRUE(dialog_->SetInitDir("c:\\conv\\in").ok());
  const struct {
    bool cancel_error;
    int code;
  } cases[] = {{true, kErrCancelSelected}, {false, 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(dialog_->SetCancelError(c.cancel_error).ok());
    ASSERT_TRUE(dialog_->SetFileName("").ok());
    // A valid name is typed before Escape, so a dialog that stored its text on closing would show
    // up as "a.txt" in FileName.
    Play({Keys("a.txt{ESC}")});
    EXPECT_EQ(dialog_->ShowOpen().code(), c.code);
    EXPECT_EQ(dialog_->file_name(), "");
  }
}

TEST_F(CommonDialogTest, SeveralFilesGiveTheFolderThenTheNames) {
  RecordingMessageBoxes boxes;
  ScopedMessageBoxes scope(&boxes);
  ASSERT_TRUE(dialog_->SetFlags(kSeveral).ok());
  ASSERT_TRUE(dialog_->SetFilter("All files (*.*)|*.*").ok());
  // With several files FileTitle is empty and FileName is the folder and the names parted by
  // spaces. One file gives an ordinary full path, even with multiple selection on. Extra spaces
  // between names are skipped, and a name typed twice counts once.
  const struct {
    const char* folder;
    const char* keys;
    const char* file_name;
    const char* file_title;
  } cases[] = {
      {"c:\\conv\\in", "a.txt b.txt~", "c:\\conv\\in a.txt B.TXT", ""},
      {"c:\\conv\\in", "a.txt  b.txt c.doc ~", "c:\\conv\\in a.txt B.TXT c.doc", ""},
      {"c:\\conv\\in", "A.TXT~", "c:\\conv\\in\\a.txt", "a.txt"},
      {"c:\\conv\\in", "a.txt c.doc a.txt~", "c:\\conv\\in a.txt c.doc", ""},
      // Space in the file list adds the highlighted file; arrows alone choose nothing.
      {"c:\\conv\\in", "{TAB}{DOWN} {DOWN}{DOWN} ~", "c:\\conv\\in a.txt c.doc", ""},
      {"c:\\conv\\in", "{TAB}{DOWN} {DOWN} {UP} ~", "c:\\conv\\in\\B.TXT", "B.TXT"},
      // At a drive's root the folder keeps its backslash.
      {"c:\\", "x.txt y.txt~", "c:\\ x.txt y.txt", ""},
  };
  // The list holds a.txt, B.TXT, c.doc and "my doc.txt", with nothing highlighted at first. In the
  // fifth case Space takes a.txt, two Downs pass over B.TXT and Space takes c.doc. In the sixth,
  // a.txt and B.TXT are taken, then Up and Space drop a.txt again, so B.TXT alone remains and
  // comes back as a full path.
  for (const auto& c : cases) {
    ASSERT_TRUE(dialog_->SetInitDir(c.folder).ok());
    ASSERT_TRUE(dialog_->SetFileName("").ok());
    Play({Keys(c.keys)});
    ASSERT_TRUE(dialog_->ShowOpen().ok()) << c.keys;
    EXPECT_EQ(dialog_->file_name(), c.file_name) << c.keys;
    EXPECT_EQ(dialog_->file_title(), c.file_title) << c.keys;
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(CommonDialogTest, NamesTheOldResultFormCannotCarryAreRefused) {
  RecordingMessageBoxes boxes;
  ScopedMessageBoxes scope(&boxes);
  ASSERT_TRUE(dialog_->SetFlags(kSeveral).ok());
  ASSERT_TRUE(dialog_->SetCancelError(true).ok());
  // Spaces separate the parts of the result, so a space inside a file or folder name would make it
  // ambiguous. In the second case the refusal comes on Space in the list, before any Enter. In the
  // third the name is fine but its folder is not. The last fails because one of its two names does
  // not exist.
  const struct {
    const char* folder;
    const char* keys;
    const char* shown;
  } cases[] = {
      {"c:\\conv\\in", "my doc.txt~", "my doc.txt"},
      {"c:\\conv\\in", "{TAB}{END} ", "my doc.txt"},
      {"c:\\conv\\my folder", "e.txt~", "c:\\conv\\my folder"},
      {"c:\\conv\\in", "a.txt missing.txt~", "missing.txt"},
  };
  for (const auto& c : cases) {
    boxes.boxes.clear();
    ASSERT_TRUE(dialog_->SetInitDir(c.folder).ok());
    ASSERT_TRUE(dialog_->SetFileName("").ok());
    // Escape waits for the message, otherwise the dialog could close before the refusal was
    // recorded. It also proves that the refusal left the dialog open.
    Play({Keys(c.keys), Until([&](Form&) { return !boxes.boxes.empty(); }), Keys("{ESC}")});
    EXPECT_EQ(dialog_->ShowOpen().code(), kErrCancelSelected) << c.keys;
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.keys;
    // rfind with position 0 matches at the start only, so this checks that the message begins with
    // the refused name.
    EXPECT_EQ(boxes.boxes[0].text.rfind(c.shown, 0), 0u) << boxes.boxes[0].text;
    EXPECT_EQ(boxes.boxes[0].title, "Open");
    EXPECT_EQ(dialog_->file_name(), "");
  }
  // Alone, without several files allowed, such a name is an ordinary full path.
  ASSERT_TRUE(dialog_->SetFlags(kMustExist).ok());
  ASSERT_TRUE(dialog_->SetInitDir("c:\\conv\\in").ok());
  Play({Keys("my doc.txt~")});
  ASSERT_TRUE(dialog_->ShowOpen().ok());
  EXPECT_EQ(dialog_->file_name(), "c:\\conv\\in\\my doc.txt");
}

TEST_F(CommonDialogTest, AMissingFileIsRefusedOnlyWhenItMustExist) {
  RecordingMessageBoxes boxes;
  ScopedMessageBoxes scope(&boxes);
  ASSERT_TRUE(dialog_->SetInitDir("c:\\conv\\in").ok());
  ASSERT_TRUE(dialog_->SetFlags(kMustExist).ok());
  // The refused text stays in the box with the caret at its end: eleven backspaces remove the
  // eleven characters of "missing.txt" before the good name is typed.
  Play({Keys("missing.txt~"), Until([&](Form&) { return !boxes.boxes.empty(); }),
        Keys("{BS}{BS}{BS}{BS}{BS}{BS}{BS}{BS}{BS}{BS}{BS}a.txt~")});
  ASSERT_TRUE(dialog_->ShowOpen().ok());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text,
            "missing.txt\nFile not found.\nCheck the file name and try again.");
  EXPECT_EQ(dialog_->file_name(), "c:\\conv\\in\\a.txt");

  // A missing folder on the way, with the path required to exist.
  boxes.boxes.clear();
  ASSERT_TRUE(dialog_->SetFlags(dlg::kOfnPathMustExist).ok());
  ASSERT_TRUE(dialog_->SetCancelError(true).ok());
  Play(
      {Keys("nowhere\\a.txt~"), Until([&](Form&) { return !boxes.boxes.empty(); }), Keys("{ESC}")});
  EXPECT_EQ(dialog_->ShowOpen().code(), kErrCancelSelected);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // This message begins with the full path, while the one for a missing file began with the name
  // as typed.
  EXPECT_EQ(boxes.boxes[0].text.rfind("c:\\conv\\in\\nowhere\\a.txt\n", 0), 0u);

  // Without the flags, a new name is taken as it is.
  boxes.boxes.clear();
  ASSERT_TRUE(dialog_->SetFlags(0).ok());
  Play({Keys("new.txt~")});
  ASSERT_TRUE(dialog_->ShowOpen().ok());
  // The file need not exist, yet the name is still completed with the folder shown.
  EXPECT_EQ(dialog_->file_name(), "c:\\conv\\in\\new.txt");
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(CommonDialogTest, AMissingInitialFolderFallsBackToTheCurrentDirectory) {
  // The current directory belongs to the whole process, so it is kept here to be put back.
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(root_ + "/drive_c/conv/in/docs");
  ASSERT_TRUE(dialog_->SetInitDir("c:\\no\\such\\folder").ok());
  std::string shown_path;
  Play({Do([&](Form& d) { shown_path = d.FindAs<DirListBox>("lstFolders")->path(); }),
        Keys("d.txt~")});
  // The status is held and checked only after the directory is restored, so a failing ShowOpen
  // does not leave later tests in this world's folder.
  const Status answered = dialog_->ShowOpen();
  std::filesystem::current_path(was);
  ASSERT_TRUE(answered.ok());
  EXPECT_EQ(shown_path, "c:\\conv\\in\\docs");
  EXPECT_EQ(dialog_->file_name(), "c:\\conv\\in\\docs\\d.txt");
}

TEST_F(CommonDialogTest, TheFilterListDecidesWhichFilesAreListed) {
  ASSERT_TRUE(dialog_->SetInitDir("c:\\conv\\in").ok());
  ASSERT_TRUE(dialog_->SetFilter("Text (*.txt)|*.txt|Documents (*.doc)|*.doc|All (*.*)|*.*").ok());
  // FilterIndex counts from 1 while the combo box counts from 0, so this starts on entry 0, and
  // entry 2 at the end reads back as 3.
  ASSERT_TRUE(dialog_->SetFilterIndex(1).ok());
  std::vector<std::vector<std::string>> listed;
  std::vector<std::string> types;
  auto files = [](Form& d) { return d.FindAs<FileListBox>("lstFiles"); };
  // The inner function takes index by value because it runs long after type_is has returned.
  auto type_is = [](int index) {
    return [index](Form& d) { return d.FindAs<ComboBox>("cmbFileType")->list_index() == index; };
  };
  // Each list is read only after an Until has seen the new type or pattern, since the keys may not
  // have been handled by the next tick. Enter on a pattern filters and keeps the dialog open; the
  // final "c.doc" replaces the pattern text in the box.
  Play({Do([&](Form& d) {
          listed.push_back(files(d)->items());
          types = d.FindAs<ComboBox>("cmbFileType")->items();
        }),
        Keys("%t{DOWN}"), Until(type_is(1)),
        Do([&](Form& d) { listed.push_back(files(d)->items()); }), Keys("{DOWN}"),
        Until(type_is(2)), Do([&](Form& d) { listed.push_back(files(d)->items()); }),
        // A pattern typed into the name box becomes the list's filter.
        Keys("%n*.doc;*.TXT~"),
        Until([&](Form& d) { return files(d)->pattern() == "*.doc;*.TXT"; }),
        Do([&](Form& d) { listed.push_back(files(d)->items()); }), Keys("c.doc~")});
  ASSERT_TRUE(dialog_->ShowOpen().ok());
  EXPECT_EQ(types, (std::vector<std::string>{"Text (*.txt)", "Documents (*.doc)", "All (*.*)"}));
  using Names = std::vector<std::string>;
  // Order ignores case, so B.TXT sits between a.txt and c.doc. The hidden file is missing even
  // under *.*, which is why the typed "*.doc;*.TXT" gives the same four names.
  EXPECT_EQ(listed, (std::vector<Names>{{"a.txt", "B.TXT", "my doc.txt"},
                                        {"c.doc"},
                                        {"a.txt", "B.TXT", "c.doc", "my doc.txt"},
                                        {"a.txt", "B.TXT", "c.doc", "my doc.txt"}}));
  // The typed pattern did not change the chosen filter entry.
  EXPECT_EQ(dialog_->filter_index(), 3);
  EXPECT_EQ(dialog_->file_name(), "c:\\conv\\in\\c.doc");
}

TEST_F(CommonDialogTest, FoldersOpenByEnterDoubleClickAndTypedNames) {
  ASSERT_TRUE(dialog_->SetInitDir("c:\\conv\\in").ok());
  std::vector<std::string> paths;
  auto folders = [](Form& d) { return d.FindAs<DirListBox>("lstFolders"); };
  // path is copied into the step, as the argument is gone when the step runs; folders is a local
  // of the test and can be referred to.
  auto at = [&](const std::string& path) {
    return [&folders, path](Form& d) { return folders(d)->path() == path; };
  };
  // The first Down highlights entry 0, "alpha", and the second "docs". The double click acts on
  // the highlighted entry, so the script waits for index 0 before posting it. The message is
  // posted, not sent, so the move happens later in the loop and needs its own wait.
  Play({// Enter on a highlighted folder opens it ("alpha" comes before "docs").
        Keys("%f{DOWN}{DOWN}~"), Until(at("c:\\conv\\in\\docs")),
        // ".." in the name box goes up.
        Keys("%n..~"), Until(at("c:\\conv\\in")),
        // A double click on a highlighted folder opens it.
        Keys("%f{DOWN}"), Until([&](Form& d) { return folders(d)->list_index() == 0; }),
        Do([&](Form& d) { PostMessageA(folders(d)->hwnd(), WM_LBUTTONDBLCLK, 0, 0); }),
        Until(at("c:\\conv\\in\\alpha")),
        // A typed folder path moves there and empties the name box; then a file is chosen.
        Keys("%nc:\\conv\\in\\docs~"), Until(at("c:\\conv\\in\\docs")),
        Do([&](Form& d) { paths.push_back(d.FindAs<TextBox>("txtFileName")->text()); }),
        Keys("d.txt~")});
  ASSERT_TRUE(dialog_->ShowOpen().ok());
  EXPECT_EQ(paths, (std::vector<std::string>{""}));
  EXPECT_EQ(dialog_->file_name(), "c:\\conv\\in\\docs\\d.txt");
}

TEST_F(CommonDialogTest, PropertiesByNameAndFromAFormDescription) {
  FormDescription description{
      "MainForm",
      {{"Caption", "Main"}},
      {{"CommonDialog", "openDialog", -1, "", {{"Flags", "4100"}, {"CancelError", "True"}}}}};
  Result<std::unique_ptr<Form>> built = BuildForm(*app_, description);
  ASSERT_TRUE(built.ok()) << built.error().description;
  // The pointer belongs to the built form and is good only as long as built is.
  auto* open = (*built)->FindAs<CommonDialog>("openDialog");
  ASSERT_NE(open, nullptr);
  // The text "4100" from the description has become the number.
  EXPECT_EQ(open->flags(), kMustExist);
  EXPECT_TRUE(open->cancel_error());
  EXPECT_EQ(open->Get("Copies").value(), "1");
  EXPECT_EQ(open->Get("PrinterDefault").value(), "True");
  // 0 and 10000 lie just outside the range of 1 to 9999. Results of a dialog cannot be set by the
  // program, and text that is no number is a type mismatch, not a bad value.
  const struct {
    const char* property;
    const char* value;
    int error;
  } refused[] = {{"Copies", "0", kErrInvalidPropertyValue},
                 {"Copies", "10000", kErrInvalidPropertyValue},
                 {"FilterIndex", "-1", kErrInvalidPropertyValue},
                 {"FileTitle", "x", kErrPropertyReadOnly},
                 {"PrinterName", "x", kErrPropertyReadOnly},
                 {"Flags", "many", kErrTypeMismatch}};
  for (const auto& c : refused)
    EXPECT_EQ(open->Set(c.property, c.value).code(), c.error) << c.property << "=" << c.value;
  // The refused values left the default of 1 in place.
  EXPECT_EQ(open->copies(), 1);
  ASSERT_TRUE(open->Set("Copies", "9999").ok());
  EXPECT_EQ(open->copies(), 9999);
}

// Needs no desktop or form, since both functions only work on text. A description without a
// pattern, alone or last in the list, gets "*.*"; an empty filter gives no entries.
TEST(CommonDialogText, FilterPairsAndTheChosenFilesText) {
  const struct {
    const char* filter;
    std::vector<std::pair<std::string, std::string>> entries;
  } cases[] = {
      {"Text (*.txt)|*.txt|All (*.*)|*.*", {{"Text (*.txt)", "*.txt"}, {"All (*.*)", "*.*"}}},
      {"Docs|*.doc;*.rtf", {{"Docs", "*.doc;*.rtf"}}},
      {"Lone", {{"Lone", "*.*"}}},
      {"A|*.a|B", {{"A", "*.a"}, {"B", "*.*"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const FilterEntry& entry : ParseFilter(c.filter))
      got.emplace_back(entry.description, entry.pattern);
    EXPECT_EQ(got, c.entries) << c.filter;
  }
  EXPECT_EQ(ChosenFilesText("c:\\in", {"a.txt"}), "c:\\in\\a.txt");
  // The root already ends in a backslash, so none is added: "c:\a.txt", not "c:\\a.txt".
  EXPECT_EQ(ChosenFilesText("c:\\", {"a.txt"}), "c:\\a.txt");
  EXPECT_EQ(ChosenFilesText("c:\\in", {"a.txt", "b.doc"}), "c:\\in a.txt b.doc");
  EXPECT_EQ(ChosenFilesText("c:\\", {"a.txt", "b.doc", "c"}), "c:\\ a.txt b.doc c");
}

// ---- the Print dialog ----

print::DriverEntry Driver(const std::string& name) {
  print::DriverEntry driver;
  driver.name = name;
  driver.driver_path = "c:\\windows\\system32\\" + name + ".drv";
  return driver;
}

// The driver is fixed as "laser", the one SetUp registers, so tests vary just the name and port.
print::PrinterEntry Printer(const std::string& name, const std::string& port) {
  print::PrinterEntry printer;
  printer.name = name;
  printer.driver = "laser";
  printer.port = port;
  return printer;
}

// Adds a spooler with two printers to the world: the file printer, and "Office Laser", which is
// the default.
class PrinterDialogTest : public CommonDialogTest {
 protected:
  void SetUp() override {
    CommonDialogTest::SetUp();
    ASSERT_TRUE(print::InstallFilePrinter("c:\\windows\\system32\\nbprintfile").ok());
    ASSERT_TRUE(print::AddDriver(Driver("laser")).ok());
    ASSERT_TRUE(print::AddPrinter(Printer("Office Laser", "LPT1:")).ok());
    ASSERT_TRUE(print::SetDefaultPrinter("Office Laser").ok());
  }
  // Gives an empty string when there is no default, so a comparison fails plainly instead of
  // reading an empty optional.
  static std::string DefaultPrinterName() {
    const std::optional<print::DefaultPrinter> now = print::ReadDefaultPrinter();
    return now ? now->name : std::string();
  }
};

TEST_F(PrinterDialogTest, ListsTheWorldsPrintersWithTheDefaultChosen) {
  ASSERT_TRUE(dialog_->SetCopies(2).ok());
  std::vector<std::string> printers;
  int selected = -1;
  std::string copies_shown;
  std::string caption;
  Play({Do([&](Form& d) {
          caption = d.caption();
          auto* list = d.FindAs<ListBox>("lstPrinters");
          printers = list->items();
          selected = list->list_index();
          copies_shown = d.FindAs<TextBox>("txtCopies")->text();
        }),
        Keys("%p{HOME}%c{END}{BS}3~")});
  // Alt+P and Home pick the first printer; Alt+C, End and Backspace remove the "2" before "3" is
  // typed, so the result is 3 and not 23.
  ASSERT_TRUE(dialog_->ShowPrinter().ok());
  EXPECT_EQ(caption, "Print");
  EXPECT_EQ(printers, (std::vector<std::string>{print::kFilePrinterName, "Office Laser"}));
  // The default is second in the list, so this shows that it is looked up and not just the first
  // entry taken.
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(copies_shown, "2");
  EXPECT_EQ(dialog_->printer_name(), print::kFilePrinterName);
  EXPECT_EQ(dialog_->copies(), 3);
  // The choice becomes the default printer, which the Printer object prints to.
  EXPECT_EQ(DefaultPrinterName(), print::kFilePrinterName);

  // With PrinterDefault off the choice is only the dialog's.
  ASSERT_TRUE(dialog_->Set("PrinterDefault", "False").ok());
  // The file printer is now the default and is highlighted first, so End really moves the choice
  // to "Office Laser".
  Play({Keys("{END}~")});
  ASSERT_TRUE(dialog_->ShowPrinter().ok());
  EXPECT_EQ(dialog_->Get("PrinterName").value(), "Office Laser");
  EXPECT_EQ(DefaultPrinterName(), print::kFilePrinterName);
}

TEST_F(PrinterDialogTest, CopiesOutOfRangeAreRefusedAndCancelKeepsEverything) {
  RecordingMessageBoxes boxes;
  ScopedMessageBoxes scope(&boxes);
  auto copies = [](Form& d) { return d.FindAs<TextBox>("txtCopies"); };
  // Sets the text directly, replacing what was there, so no backspaces are needed between
  // attempts.
  auto typed = [&](const char* text) {
    return Do([&copies, text](Form& d) { ASSERT_TRUE(copies(d)->SetText(text).ok()); });
  };
  // Waits for an exact count. Without it the next text could be put in the box before Enter had
  // been handled, and the wrong value would be judged.
  auto boxes_shown = [&](std::size_t n) {
    return Until([&boxes, n](Form&) { return boxes.boxes.size() == n; });
  };
  Play({typed("0"), Keys("~"), boxes_shown(1), typed("10000"), Keys("~"), boxes_shown(2),
        typed("two"), Keys("~"), boxes_shown(3), typed("9999"), Keys("~")});
  ASSERT_TRUE(dialog_->ShowPrinter().ok());
  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.boxes[0].text, "The number of copies must be a whole number from 1 to 9999.");
  EXPECT_EQ(boxes.boxes[0].title, "Print");
  EXPECT_EQ(dialog_->copies(), 9999);
  EXPECT_EQ(dialog_->printer_name(), "Office Laser");

  // Cancel: 32755 with CancelError; copies and the default printer stay.
  ASSERT_TRUE(dialog_->SetCancelError(true).ok());
  // Both the copies and the highlighted printer are changed before Escape, so the checks below
  // would notice either one being stored.
  Play({typed("5"), Keys("{HOME}{ESC}")});
  EXPECT_EQ(dialog_->ShowPrinter().code(), kErrCancelSelected);
  EXPECT_EQ(dialog_->copies(), 9999);
  EXPECT_EQ(DefaultPrinterName(), "Office Laser");
  {
    Child deskctl;
    ClickLater(deskctl, "Print", "Cancel");
    EXPECT_EQ(dialog_->ShowPrinter().code(), kErrCancelSelected);
    EXPECT_EQ(deskctl.Stop(), 0);
  }
}

TEST_F(PrinterDialogTest, NoPrinterInstalledIsAnErrorWithoutADialog) {
  ASSERT_TRUE(print::RemovePrinter("Office Laser").ok());
  ASSERT_TRUE(print::RemovePrinter(print::kFilePrinterName).ok());
  // No script is queued: the error has to come back without the modal loop being entered.
  EXPECT_EQ(dialog_->ShowPrinter().code(), nb::kErrNoPrinter);
  // A default printer that is no longer installed: the first one is offered.
  ASSERT_TRUE(print::AddPrinter(Printer("Office Laser", "LPT1:")).ok());
  ASSERT_TRUE(print::AddPrinter(Printer("Back Office", "LPT2:")).ok());
  ASSERT_TRUE(print::RemovePrinter("Office Laser").ok());
  // Enter alone has to be enough, so a printer must already be highlighted although the default is
  // not in the list.
  Play({Keys("~")});
  ASSERT_TRUE(dialog_->ShowPrinter().ok());
  EXPECT_EQ(dialog_->printer_name(), "Back Office");
}

}  // namespace
}  // namespace nb::forms::testing
