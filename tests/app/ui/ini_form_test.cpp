// The Document Type dialog and the New Dialog Handler dialog on a private desktop, typed into and
// clicked as a person would: the type list from the registry, adding, modifying and removing
// dialog entries with every question and refusal, the change tracking behind the buttons, what a
// Save writes to nbostrel.ini (and nothing when the answer is No or Cancel), read back through
// the engine's look-up, and Advanced>> with the print command and DDE strings.
#include "app/ui/ini_form.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/config/doc_types.h"
#include "app/ui/main_form.h"
#include "app/ui/new_dlg_form.h"
#include "platform/forms/forms.h"
#include "platform/profile/profile.h"
#include "platform/registry/store_file.h"
#include "tests/app/ui/dialog_driver.h"
#include "tests/support/desktop_world.h"

namespace nb::ui {
namespace {

using config::DialogEntry;

// Profile functions look for a bare file name in the Windows directory, which is drive_c/windows
// below root_ in this world. Section thus reads the same file that WriteIni and IniFile reach by
// its path.
constexpr const char* kIni = "nbostrel.ini";

// A .reg pair setting the default value of a key below HKEY_CLASSES_ROOT.
std::string RegKey(std::string_view key, std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    // A .reg string needs a backslash before a backslash or a quote, so [print("%1")] goes out as
    // [print(\"%1\")]. The key is passed through as it stands, since escaping applies to quoted
    // strings and not to the bracketed path.
    if (c == '\\' || c == '"')
      escaped += '\\';
    escaped += c;
  }
  // The closing line feed lets SetUp join several pairs with + into one text. RegKey(".txt",
  // "txtfile") gives the line [HKEY_CLASSES_ROOT\.txt] followed by @="txtfile".
  return "[HKEY_CLASSES_ROOT\\" + std::string(key) + "]\n@=\"" + escaped + "\"\n";
}

using testing::ScriptedBoxes;

// Fixture that runs the dialogs from a script. Showing a dialog modally blocks the test body, so a
// test first queues steps with When, Keys or Retype and then calls RunDialog. A timer on a
// separate form plays the steps from inside the modal loop, and the test body checks the outcome
// once the dialog has closed.
class IniFormTest : public desktop::testing::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // An ofstream does not create directories, so without this WriteIni would silently write
    // nothing.
    std::filesystem::create_directories(root_ + "/drive_c/windows");
    // Two types are enough for switching: .doc has a print command and both DDE strings, .txt just
    // a print command. The names sort to index 0 for .doc and 1 for .txt, which the tests use as
    // numbers.
    Register(RegKey(".txt", "txtfile") + RegKey("txtfile", "Text Document") +
             RegKey("txtfile\\shell\\print\\command", "notepad.exe /p %1") +
             RegKey(".doc", "docfile") + RegKey("docfile", "Word Document") +
             RegKey("docfile\\shell\\print\\command", "wp.exe /p %1") +
             RegKey("docfile\\shell\\print\\ddeexec", "[print(\"%1\")]") +
             RegKey("docfile\\shell\\print\\ddeexec\\ifexec", "[print(\"%1\")][quit()]") +
             // Not listed: no class description, no class, not an extension.
             RegKey(".nodesc", "nodescclass") + RegKey("nodotclass", "Not An Extension"));
    app_ = std::make_unique<forms::Application>("Veltrex Duvivez");
    ASSERT_TRUE(app_->Start().ok());
    // Message boxes are recorded in boxes_ and answered from its answers queue. A test pushes an
    // answer before the keys that raise the question and counts the boxes afterwards.
    forms::SetMessageBoxes(&boxes_);
    SetBeepHandler([this] { ++beeps_; });
    // The timer sits on a form of its own because the dialog under test is created anew by
    // RunDialog and goes away when it closes, while the script has to keep ticking through both.
    driver_ = std::make_unique<forms::Form>(*app_, "DriverForm");
    timer_ = driver_->Add<forms::Timer>("tmrDrive");
    ASSERT_TRUE(timer_->SetInterval(20).ok());
    timer_->on_timer = [this] { Tick(); };
    ASSERT_TRUE(driver_->Load().ok());
  }
  void TearDown() override {
    // The order matters: forms are built on app_, so they go first, and the beep handler and box
    // recorder point into this fixture, so they are unhooked before it dies. driver_ can be null
    // here because googletest runs TearDown even after an ASSERT in SetUp has failed.
    dialog_.reset();
    if (driver_)
      (void)driver_->Unload();
    driver_.reset();
    SetBeepHandler(nullptr);
    forms::SetMessageBoxes(nullptr);
    app_.reset();
    DesktopTest::TearDown();
  }

  static void Register(const std::string& reg_text) {
    // A failed ASSERT leaves just this function. The failure still counts as fatal, so when it
    // happens in SetUp googletest does not run the test body.
    const auto imported = registry::ImportIntoStore(reg_text);
    ASSERT_TRUE(imported.ok()) << imported.error().description;
  }
  void WriteIni(const std::string& text) const {
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before a dialog reads it. Earlier content is replaced, not appended to.
    std::ofstream(root_ + "/drive_c/windows/nbostrel.ini") << text;
  }
  std::string IniFile() const {
    std::ifstream file(root_ + "/drive_c/windows/nbostrel.ini");
    // A file that does not exist reads as an empty string, so comparing with "" also covers the
    // case that Save never created it.
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // The section's entries as the file holds them, "key=value" joined by "|".
  static std::string Section(const char* name) {
    char buffer[4096] = {};
    // The call fills the buffer with "key=value" strings, each ended by a null, and returns their
    // length without the final extra null. An absent section gives 0 and so an empty result.
    const uint32_t size = GetPrivateProfileSectionA(name, buffer, sizeof buffer, kIni);
    std::string joined;
    for (uint32_t at = 0; at < size && buffer[at] != '\0';) {
      const std::string pair(buffer + at);
      joined += (joined.empty() ? "" : "|") + pair;
      // Steps over the text and its null: after "Skip=1" (6 characters) the next pair starts 7
      // further on. A section holding Skip=1 and PostScript=1 comes back as "Skip=1|PostScript=1".
      at += static_cast<uint32_t>(pair.size()) + 1;
    }
    return joined;
  }

  // ---- the script that drives the modal dialogs ----
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };
  // When ready holds, act; the steps run in turn from the driver's timer.
  void When(std::function<bool()> ready, std::function<void()> act) {
    // Steps are queued before the run. An action must not queue more, because growing the vector
    // could move the function that is being executed.
    steps_.push_back({std::move(ready), std::move(act)});
  }
  // Keys once ready holds.
  void Keys(std::function<bool()> ready, std::string keys) {
    // The strings use SendKeys notation: % is Alt, ~ is Enter, and a special character stands in
    // braces to be typed as itself. "%k{%}n" is Alt+K and then the text %n; "{{}ESC{}}" types
    // {ESC}, whereas "{ESC}" presses the key.
    When(std::move(ready), [this, keys] { ASSERT_TRUE(app_->SendKeys(keys, false).ok()) << keys; });
  }
  void Tick() {
    // The limit of 1500 ticks at 20 ms is for the whole script, not for one step, and RunDialog
    // starts the count afresh. A long script therefore shares the same 30 s.
    if (++ticks_ > 1500) {  // 30 s: the script is stuck; close what is open so the test ends
      (void)timer_->SetEnabled(false);
      ADD_FAILURE() << "script stuck at step " << next_step_;
      // The close is posted, not sent, so the modal loops handle it after this tick has returned.
      // The driver form is spared because TearDown unloads it.
      for (forms::Form* form : app_->loaded_forms())
        if (form != driver_.get())
          PostMessageA(form->hwnd(), WM_CLOSE, 0, 0);
      return;
    }
    if (next_step_ >= steps_.size()) {
      (void)timer_->SetEnabled(false);
      return;
    }
    // At most one step runs per tick, which leaves the dialog time to work off the posted keys
    // before the next condition is tested.
    if (steps_[next_step_].ready()) {
      // The index moves on before the action runs. If the action itself pumps messages and a tick
      // arrives meanwhile, that tick looks at the following step and does not repeat this one.
      const std::size_t step = next_step_++;
      steps_[step].act();
    }
  }
  // Builds the dialog, runs the script while it is shown modally, and keeps the object.
  void RunDialog() {
    Result<std::unique_ptr<IniForm>> made = IniForm::Create(*app_);
    ASSERT_TRUE(made.ok()) << made.error().description;
    dialog_ = std::move(made).value();
    ASSERT_TRUE(dialog_->form().Load().ok());
    ASSERT_TRUE(dialog_->form().Center().ok());
    // A test may call this more than once, as the Advanced test does. The script then starts again
    // from its first step, so the caller has to replace the steps in between.
    next_step_ = 0;
    ticks_ = 0;
    ASSERT_TRUE(timer_->SetEnabled(true).ok());
    // This returns when the dialog has closed, so a script has to end with something that closes
    // it. If the dialog closes too early, the steps left over fail the check below.
    ASSERT_TRUE(dialog_->form().Show(true).ok());
    EXPECT_EQ(next_step_, steps_.size()) << "steps left when the dialog closed";
    (void)timer_->SetEnabled(false);
  }

  // Conditions.
  std::function<bool()> Shown(const char* form_name) {
    // The foreground test is what tells the two dialogs apart: while the name dialog is open,
    // IniForm is still loaded and visible but not in front, and keys sent then would land in the
    // wrong window.
    return [this, form_name] {
      forms::Form* form = app_->FindForm(form_name);
      return form != nullptr && form->loaded() && form->visible() &&
             GetForegroundWindow() == form->hwnd();
    };
  }
  std::function<bool()> DialogUp() { return Shown("IniForm"); }
  std::function<bool()> NameDialogUp() { return Shown("NewDlgForm"); }
  std::function<bool()> NameDialogGone() {
    // It is not enough that the name dialog is gone; IniForm must be back in front too, or the
    // keys of the next step could be lost.
    return [this] {
      forms::Form* form = app_->FindForm("NewDlgForm");
      return (form == nullptr || !form->loaded()) && DialogUp()();
    };
  }
  std::function<bool()> TextIs(const char* key, std::string text) {
    // The box is looked up when the condition is tested, not when it is built, because dialog_ is
    // still null while a test queues its steps.
    return [this, key, text] { return Box(key).text() == text && DialogUp()(); };
  }
  std::function<bool()> Focused(const char* key) {
    return [this, key] { return dialog_->form().active_control() == Find(key) && DialogUp()(); };
  }
  std::function<bool()> BoxCount(std::size_t count) {
    // The count runs over the whole test, so each further box a script expects raises the number
    // by one. The foreground window is not checked here.
    return [this, count] { return boxes_.boxes.size() == count; };
  }

  forms::Control* Find(const char* key) const { return dialog_->form().Find(key); }
  forms::TextBox& Box(const char* key) const {
    // The result is dereferenced unchecked: the dialog must exist and the key must name one of its
    // text boxes.
    return *dialog_->form().FindAs<forms::TextBox>(key);
  }
  bool Enabled(const char* key) const { return Find(key)->enabled(); }
  std::string Caption(const char* key) const { return Find(key)->caption(); }
  int ListIndex(const char* key) const {
    return dialog_->form().FindAs<forms::ListControl>(key)->list_index();
  }
  std::vector<std::string> Items(const char* key) const {
    return dialog_->form().FindAs<forms::ListControl>(key)->items();
  }

  // Empties a text box of a form (the boxes have no select-all key), then types into it.
  void Retype(std::function<bool()> ready, const char* form_name, const char* key,
              std::string keys) {
    // The focus is set first so that the typed keys reach this box. Naming the form lets the same
    // helper serve the name dialog, which Box cannot reach.
    When(std::move(ready), [this, form_name, key, keys] {
      auto* box = app_->FindForm(form_name)->FindAs<forms::TextBox>(key);
      ASSERT_TRUE(box->SetFocus().ok());
      ASSERT_TRUE(box->SetText("").ok());
      ASSERT_TRUE(app_->SendKeys(keys, false).ok()) << keys;
    });
  }
  // Types a title and keystrokes for the selected entry.
  void TypeEntry(const std::string& title, const std::string& title_keys, const std::string& keys,
                 const std::string& keys_keys) {
    // Each text comes twice, as the box should show it and as it must be typed, such as "{ESC}"
    // and "{{}ESC{}}". The second box is not touched until the first shows its full text, since
    // the keys are delivered later and would otherwise go astray.
    Retype(DialogUp(), "IniForm", "txtWinTitle", title_keys);
    Retype(TextIs("txtWinTitle", title), "IniForm", "txtKeystrokes", keys_keys);
    // A step without an action: it holds the script until the last keystrokes have arrived, so the
    // caller's next step sees the finished entry.
    When(TextIs("txtKeystrokes", keys), [] {});
  }

  // Declared before the forms so that it is destroyed after them, should TearDown not have
  // released them already.
  std::unique_ptr<forms::Application> app_;
  ScriptedBoxes boxes_;
  int beeps_ = 0;
  std::unique_ptr<forms::Form> driver_;
  forms::Timer* timer_ = nullptr;
  std::vector<Step> steps_;
  std::size_t next_step_ = 0;
  int ticks_ = 0;
  // Kept after the dialog has closed, so that a test can still ask whether its form was unloaded.
  std::unique_ptr<IniForm> dialog_;
};

TEST_F(IniFormTest, DeclaresItsControlsAndListsTheRegisteredTypes) {
  Result<std::unique_ptr<IniForm>> made = IniForm::Create(*app_);
  ASSERT_TRUE(made.ok());
  dialog_ = std::move(made).value();
  ASSERT_TRUE(dialog_->form().Load().ok());
  EXPECT_EQ(dialog_->form().caption(), "Document Type ");

  using K = forms::ControlKind;
  struct Expected {
    const char* key;
    K kind;
    const char* caption;
    const char* container;
    // One flag serves both properties: the controls of the collapsed lower part are hidden and
    // disabled together, which also keeps their Alt keys from working.
    bool visible_and_enabled;
  };
  const std::vector<Expected> controls = {
      {"lblDocType", K::kLabel, "&Document type:", "", true},
      {"cmbDocType", K::kComboBox, "", "", true},
      {"lblDialogs", K::kLabel, "D&ialogs", "", true},
      {"lstDialogs", K::kListBox, "", "", true},
      {"frameDocHandling", K::kFrame, "Document Handling", "", true},
      {"chkIgnore", K::kCheckBox, "Do &Not Process", "frameDocHandling", true},
      {"frameDlgHandling", K::kFrame, "Dialog Handling", "", true},
      {"lblWinTitle", K::kLabel, "&Title:", "frameDlgHandling", true},
      {"txtWinTitle", K::kTextBox, "", "frameDlgHandling", true},
      {"lblKeystrokes", K::kLabel, "&Keystrokes to Dismiss:", "frameDlgHandling", true},
      {"txtKeystrokes", K::kTextBox, "", "frameDlgHandling", true},
      {"chkWait", K::kCheckBox, "Shown &Before Printing", "frameDlgHandling", true},
      {"cmdClose", K::kCommandButton, "&Close", "", true},
      {"cmdHelp", K::kCommandButton, "&Help", "", true},
      {"cmdAdvanced", K::kCommandButton, "Ad&vanced>>", "", true},
      {"frameAppActivation", K::kFrame, "Application Activation", "", false},
      {"lblPrintCmdLine", K::kLabel, "Print Command &Line:", "frameAppActivation", false},
      {"txtPrintCmdLine", K::kTextBox, "", "frameAppActivation", false},
      {"lblDDEPrintLine", K::kLabel, "DDE Print &String:", "frameAppActivation", false},
      {"txtDDEPrintLine", K::kTextBox, "", "frameAppActivation", false},
      {"lblDDEExecLine", K::kLabel, "DDE &Execute String:", "frameAppActivation", false},
      {"txtDDEExecLine", K::kTextBox, "", "frameAppActivation", false},
  };
  for (const Expected& e : controls) {
    forms::Control* control = Find(e.key);
    ASSERT_NE(control, nullptr) << e.key;
    EXPECT_EQ(control->kind(), e.kind) << e.key;
    EXPECT_EQ(control->container() ? control->container()->key() : "", e.container) << e.key;
    // An empty caption in the table means that it is not compared, not that the control must have
    // none.
    if (*e.caption != '\0') {
      EXPECT_EQ(control->caption(), e.caption) << e.key;
    }
    EXPECT_EQ(control->visible(), e.visible_and_enabled) << e.key;
    EXPECT_EQ(control->enabled(), e.visible_and_enabled) << e.key;
  }
  // The frames do not overlap: the first ends at 1710 + 1950 = 3660, and the second starts 210
  // below that, at 3870.
  EXPECT_EQ(Find("frameDlgHandling")->top(), 1710);
  EXPECT_EQ(Find("frameDlgHandling")->height(), 1950);
  EXPECT_EQ(Find("frameAppActivation")->top(), 3870);
  EXPECT_EQ(Find("frameAppActivation")->height(), 1440);
  EXPECT_TRUE(Box("txtKeystrokes").multi_line());

  // Sorted, only extensions whose class has a description; the first is shown, clean.
  EXPECT_EQ(Items("cmbDocType"),
            (std::vector<std::string>{".doc (Word Document)", ".txt (Text Document)"}));
  // cur_doc_type is an index into the sorted list, so 0 is .doc here.
  EXPECT_EQ(dialog_->cur_doc_type(), 0);
  EXPECT_EQ(Items("lstDialogs"), std::vector<std::string>{"(Add new dialog)"});
  // The placeholder for a new entry stays at the end of the list, so with no entries it is index
  // 0. While it is selected the button reads Add; on a real entry it reads Modify.
  EXPECT_EQ(ListIndex("lstDialogs"), 0);
  EXPECT_EQ(Caption("cmdChange"), "&Add");
  EXPECT_FALSE(Enabled("cmdChange"));
  EXPECT_FALSE(Enabled("cmdRemove"));
  EXPECT_FALSE(Enabled("cmdSave"));
  // With no settings file the three fields come from the registry: the print command, the ddeexec
  // key below it and the ifexec key below that, in this order.
  EXPECT_EQ(Box("txtPrintCmdLine").text(), "wp.exe /p %1");
  EXPECT_EQ(Box("txtDDEPrintLine").text(), "[print(\"%1\")]");
  EXPECT_EQ(Box("txtDDEExecLine").text(), "[print(\"%1\")][quit()]");
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(IniFormTest, AddNamesTheEntryAndSaveWritesItAsTheLookUpReadsIt) {
  // Switch to .txt, then type an entry: Add only once both title and keystrokes are there.
  Keys(DialogUp(), "%d{DOWN}");
  When([this] { return dialog_->cur_doc_type() == 1; },
       [this] { EXPECT_EQ(Box("txtPrintCmdLine").text(), "notepad.exe /p %1"); });
  Keys(DialogUp(), "%t");
  // Alt+T belongs to the title label and moves the focus to the box behind it. Waiting for that
  // focus keeps the first letters from going to another control.
  Keys(Focused("txtWinTitle"), "Save As");
  When(TextIs("txtWinTitle", "Save As"), [this] {
    EXPECT_FALSE(Enabled("cmdChange"));  // no keystrokes yet
    EXPECT_FALSE(Enabled("cmdSave"));
  });
  Keys(DialogUp(), "%k{%}n");
  When(TextIs("txtKeystrokes", "%n"), [this] { EXPECT_TRUE(Enabled("cmdChange")); });
  Keys(DialogUp(), "%b%a");
  // The name box takes letters and digits only: a blank, a comma and a dot beep.
  Keys(NameDialogUp(), "Save ,.As2");
  // Ten characters are typed and three are turned away, which leaves the seven of SaveAs2. Waiting
  // for the third beep alone would not do: Enter is sent after the text has been compared, so the
  // name is checked before the dialog closes.
  When([this] { return beeps_ == 3 && NameDialogUp()(); },
       [this] {
         EXPECT_EQ(app_->FindForm("NewDlgForm")->FindAs<forms::TextBox>("txtDlgName")->text(),
                   "SaveAs2");
         ASSERT_TRUE(app_->SendKeys("~", false).ok());
       });
  When(NameDialogGone(), [this] {
    EXPECT_EQ(Items("lstDialogs"), (std::vector<std::string>{"SaveAs2", "(Add new dialog)"}));
    EXPECT_EQ(ListIndex("lstDialogs"), 0);  // the new entry, showing its values
    EXPECT_EQ(Caption("cmdChange"), "&Modify");
    // The stored entry equals what the fields show, so there is nothing to modify, while the type
    // as a whole now differs from the file and can be saved.
    EXPECT_FALSE(Enabled("cmdChange"));
    EXPECT_TRUE(Enabled("cmdRemove"));
    EXPECT_TRUE(Enabled("cmdSave"));
    EXPECT_EQ(Box("txtWinTitle").text(), "Save As");
    EXPECT_EQ(Box("txtKeystrokes").text(), "%n");
    EXPECT_EQ(dialog_->form().FindAs<forms::CheckBox>("chkWait")->value(), 1);
    EXPECT_EQ(IniFile(), "");  // nothing written before Save
  });
  Keys(DialogUp(), "%s");
  When([this] { return !Enabled("cmdSave") && DialogUp()(); },
       [this] { EXPECT_EQ(Section(".txt"), "SaveAs2=Save As,%n,Wait"); });
  Keys(DialogUp(), "%c");  // nothing pending: closes without a question
  RunDialog();
  EXPECT_FALSE(dialog_->form().loaded());
  // The streamed text is evaluated just when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(boxes_.boxes.empty()) << boxes_.Texts().front();

  config::DocTypeRecord record;
  std::vector<DialogEntry> entries;
  // The look-up takes the extension without its dot, although the section name has one. A checked
  // box comes back as -1, not 1, both in the entry and in the record's WaitForDialog.
  ASSERT_TRUE(config::LookUpDocType("txt", "txtfile", record, entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Name, "SaveAs2");
  EXPECT_EQ(entries[0].Title, "Save As");
  EXPECT_EQ(entries[0].Keys, "%n");
  EXPECT_EQ(entries[0].Wait, -1);
  EXPECT_EQ(record.WaitForDialog, -1);
  EXPECT_EQ(record.PrintCommand, "notepad.exe /p %1");  // equal to the registry: not written
}

TEST_F(IniFormTest, NameDialogRefusesTakenReservedAndUntypedNamesAndCancelAddsNothing) {
  WriteIni("[.doc]\nPrint=Print,~\n");
  const std::string taken(kDuplicateDialogName);
  // "{~}" types a tilde; a bare ~ would press Enter and put a line break in the keystrokes.
  TypeEntry("Open", "Open", "~", "{~}");
  // Select the placeholder (it is), then Add: the name dialog.
  Keys(DialogUp(), "%a");
  struct Case {
    std::string name;
    std::string refusal;  // empty: accepted
  };
  // Skip and CommandLine are keys of the same section that hold settings of the type, so an entry
  // of that name would clash with them. The lower-case skip shows that case is ignored here as
  // well.
  const std::vector<Case> refused = {
      {"Print", taken},  // the same name
      {"PRINT", taken},  // differing in case: the file would hold one key
      {"skip", std::string(kReservedDialogName)},
      {"CommandLine", std::string(kReservedDialogName)},
  };
  std::size_t boxes = 0;
  // A refusal leaves the name dialog open, so the next name goes into the same box. The steps run
  // long after this loop, which is why the case is captured by value and the expected count is
  // passed as it stands now: 1 to 4.
  for (const Case& c : refused) {
    Retype(NameDialogUp(), "NewDlgForm", "txtDlgName", c.name + "~");
    ++boxes;
    When(BoxCount(boxes), [this, c] {
      EXPECT_EQ(boxes_.boxes.back().text, c.refusal) << c.name;
      EXPECT_EQ(boxes_.boxes.back().style, forms::kMbOkOnly | forms::kMbCritical);
      EXPECT_EQ(boxes_.boxes.back().title, "Veltrex Duvivez");
    });
  }
  // Text put in without typing is checked too.
  When(NameDialogUp(), [this] {
    // SetText bypasses the filter that beeps at single keys, so the blank and the bracket have to
    // be caught when OK is pressed.
    ASSERT_TRUE(app_->FindForm("NewDlgForm")
                    ->FindAs<forms::TextBox>("txtDlgName")
                    ->SetText("Two Words]")
                    .ok());
    ASSERT_TRUE(app_->SendKeys("~", false).ok());
  });
  When(BoxCount(++boxes), [this] { EXPECT_EQ(boxes_.boxes.back().text, kDialogNameRule); });
  // Esc cancels: nothing added, the edits still shown.
  Keys(NameDialogUp(), "{ESC}");
  When(NameDialogGone(), [this] {
    EXPECT_EQ(Items("lstDialogs"), (std::vector<std::string>{"Print", "(Add new dialog)"}));
    EXPECT_EQ(Box("txtWinTitle").text(), "Open");
  });
  // OK with an empty name does nothing either.
  Keys(DialogUp(), "%a");
  Keys(NameDialogUp(), "~");
  When(NameDialogGone(), [this] {
    EXPECT_EQ(Items("lstDialogs"), (std::vector<std::string>{"Print", "(Add new dialog)"}));
  });
  // Closing the name dialog from its title bar is a cancel as well.
  Keys(DialogUp(), "%a");
  When(NameDialogUp(), [this] { ASSERT_TRUE(app_->SendKeys("Closed", false).ok()); });
  // The close is posted once the typed name is in the box, which shows that a name already entered
  // is thrown away by a cancel too.
  When(
      [this] {
        forms::Form* f = app_->FindForm("NewDlgForm");
        return f != nullptr && f->FindAs<forms::TextBox>("txtDlgName")->text() == "Closed";
      },
      [this] { PostMessageA(app_->FindForm("NewDlgForm")->hwnd(), WM_CLOSE, 0, 0); });
  When(NameDialogGone(), [this] {
    EXPECT_EQ(Items("lstDialogs"), (std::vector<std::string>{"Print", "(Add new dialog)"}));
  });
  // Closing the dialog with the unapplied entry asks; No writes nothing.
  When(DialogUp(), [this] {
    boxes_.answers.push_back(forms::kIdNo);
    ASSERT_TRUE(app_->SendKeys("%c", false).ok());
  });
  RunDialog();
  // Four refused names and one refused text make 5 boxes, and the question on closing is the
  // sixth. The empty name and the cancels thus raised none.
  ASSERT_EQ(boxes_.boxes.size(), boxes + 1);
  EXPECT_EQ(boxes_.boxes.back().text, "Save changes to the configuration options for .doc files?");
  EXPECT_EQ(boxes_.boxes.back().style, forms::kMbYesNoCancel | forms::kMbCritical);
  EXPECT_EQ(IniFile(), "[.doc]\nPrint=Print,~\n");
}

TEST_F(IniFormTest, ModifyAppliesTrackedEditsAndSaveAppliesTheUnappliedOnesFirst) {
  WriteIni("[.doc]\nPrint=Print,~\nOpen=Open File,{ESC},Wait\n");
  // A function and not a pointer, because the dialog does not exist yet while the steps are
  // queued.
  auto wait_box = [this] { return dialog_->form().FindAs<forms::CheckBox>("chkWait"); };
  auto selected = [this](int index) {
    return [this, index] { return ListIndex("lstDialogs") == index && DialogUp()(); };
  };
  // The list opens on the placeholder at index 2, so two steps up reach Print at index 0.
  Keys(DialogUp(), "%i{UP}{UP}");
  When(selected(0), [this] {
    EXPECT_EQ(Box("txtWinTitle").text(), "Print");
    EXPECT_EQ(Box("txtKeystrokes").text(), "~");
    EXPECT_EQ(Caption("cmdChange"), "&Modify");
    EXPECT_FALSE(Enabled("cmdChange"));
    ASSERT_TRUE(app_->SendKeys("%b", false).ok());
  });
  // For a real entry any one tracked change enables Modify; undoing it disables it again.
  When([this, wait_box] { return wait_box()->value() == 1 && DialogUp()(); },
       [this] {
         // The changes are bits, one for each tracked field, found by comparing the field with the
         // stored entry. Toggling the box back therefore clears the bit, and no count of edits is
         // kept.
         EXPECT_EQ(dialog_->entry_changes(), kChangeWait);
         EXPECT_TRUE(Enabled("cmdChange"));
         ASSERT_TRUE(app_->SendKeys("%b", false).ok());
       });
  When([this, wait_box] { return wait_box()->value() == 0 && DialogUp()(); },
       [this] {
         EXPECT_EQ(dialog_->entry_changes(), 0);
         EXPECT_FALSE(Enabled("cmdChange"));
       });
  // Edits not applied are dropped when another entry is selected.
  Retype(DialogUp(), "IniForm", "txtWinTitle", "Printing");
  When(TextIs("txtWinTitle", "Printing"), [this] {
    EXPECT_EQ(dialog_->entry_changes(), kChangeTitle);
    EXPECT_TRUE(Enabled("cmdChange"));
    ASSERT_TRUE(app_->SendKeys("%i{DOWN}", false).ok());
  });
  When(selected(1), [this, wait_box] {
    EXPECT_EQ(Box("txtWinTitle").text(), "Open File");
    EXPECT_EQ(wait_box()->value(), 1);
    EXPECT_EQ(dialog_->entry_changes(), 0);
    EXPECT_FALSE(Enabled("cmdChange"));
    ASSERT_TRUE(app_->SendKeys("{UP}", false).ok());
  });
  When(selected(0), [this] { EXPECT_EQ(Box("txtWinTitle").text(), "Print"); });
  // Modify takes the shown values into the entry; the list keeps its names.
  Retype(DialogUp(), "IniForm", "txtWinTitle", "Printing");
  Keys(TextIs("txtWinTitle", "Printing"), "%m");
  When([this] { return !Enabled("cmdChange") && DialogUp()(); },
       [this] {
         EXPECT_EQ(Items("lstDialogs"),
                   (std::vector<std::string>{"Print", "Open", "(Add new dialog)"}));
         EXPECT_EQ(dialog_->dialog_entries()[0].Title, "Printing");
         EXPECT_EQ(dialog_->doc_type_changes(), kChangeDialogList);
         EXPECT_TRUE(Enabled("cmdSave"));
         // Modify changes the entry in memory and marks the type as changed; the file still holds
         // the old title until Save.
         EXPECT_EQ(Section(".doc"), "Print=Print,~|Open=Open File,{ESC},Wait");
         ASSERT_TRUE(app_->SendKeys("%i{DOWN}", false).ok());
       });
  // Keystrokes edited but not applied: Save applies them before it writes.
  Retype(selected(1), "IniForm", "txtKeystrokes", "{{}ESC{}}{{}ESC{}}");
  Keys(TextIs("txtKeystrokes", "{ESC}{ESC}"), "%s");
  When([this] { return !Enabled("cmdSave") && DialogUp()(); },
       [this] {
         // Both edits arrive in one write: the title applied by Modify and the keystrokes taken
         // over by Save itself. The key remains Print although the title is now Printing, since
         // Modify does not rename an entry.
         EXPECT_EQ(Section(".doc"), "Print=Printing,~|Open=Open File,{ESC}{ESC},Wait");
         EXPECT_EQ(dialog_->entry_changes(), 0);
         EXPECT_FALSE(Enabled("cmdChange"));
         // The dialog has no Cancel button: Esc leaves it open.
         ASSERT_TRUE(app_->SendKeys("{ESC}", false).ok());
       });
  // Had Esc closed the dialog, this step would be left over and RunDialog would report it.
  Keys(DialogUp(), "%c");  // nothing pending: no question
  RunDialog();
  EXPECT_TRUE(boxes_.boxes.empty()) << boxes_.Texts().front();
  config::DocTypeRecord record;
  std::vector<DialogEntry> entries;
  ASSERT_TRUE(config::LookUpDocType("doc", "docfile", record, entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Title, "Printing");
  EXPECT_EQ(entries[1].Keys, "{ESC}{ESC}");
  EXPECT_EQ(entries[1].Wait, -1);
  EXPECT_EQ(record.WaitForDialog, -1);
}

TEST_F(IniFormTest, CloseAnsweredYesAddsTheUnappliedNewEntryUnderTheNameGiven) {
  TypeEntry("Page Setup", "Page Setup", "{ESC}", "{{}ESC{}}");
  When(DialogUp(), [this] {
    EXPECT_TRUE(Enabled("cmdChange"));
    EXPECT_FALSE(Enabled("cmdSave"));  // an unapplied entry is not a change of the type yet
    boxes_.answers.push_back(forms::kIdYes);
    ASSERT_TRUE(app_->SendKeys("%c", false).ok());
  });
  // The question comes first and the name dialog after the Yes, because the new entry cannot be
  // written without a key. The dialog then closes by itself, so the script needs no further step.
  When(NameDialogUp(), [this] {
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{
                                  "Save changes to the configuration options for .doc files?"});
    ASSERT_TRUE(app_->SendKeys("PageSetup~", false).ok());
  });
  RunDialog();
  EXPECT_FALSE(dialog_->form().loaded());
  EXPECT_EQ(Section(".doc"), "PageSetup=Page Setup,{ESC}");
  config::DocTypeRecord record;
  std::vector<DialogEntry> entries;
  ASSERT_TRUE(config::LookUpDocType("doc", "docfile", record, entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Name, "PageSetup");
  EXPECT_EQ(entries[0].Wait, 0);
  EXPECT_EQ(record.WaitForDialog, 0);
}

TEST_F(IniFormTest, WithoutAReadableClassesRootTheTypeListIsEmpty) {
  std::ofstream(root_ + "/drive_c/windows/classes.reg") << "not a registry\n";
  HKEY root = nullptr;
  // Checks the starting point: if the root could still be opened, the damaged file would not be
  // the one the registry reads and the rest would prove nothing.
  ASSERT_NE(RegOpenKeyA(HKEY_CLASSES_ROOT, nullptr, &root), 0);
  When(DialogUp(), [this] {
    EXPECT_TRUE(Items("cmbDocType").empty());
    // With no types there is no valid index, and -1 marks that; the dialog must still open and
    // close normally.
    EXPECT_EQ(dialog_->cur_doc_type(), -1);
    EXPECT_FALSE(Enabled("cmdSave"));
    ASSERT_TRUE(app_->SendKeys("%c", false).ok());
  });
  RunDialog();
  EXPECT_FALSE(dialog_->form().loaded());
  EXPECT_TRUE(boxes_.boxes.empty()) << boxes_.Texts().front();
  EXPECT_EQ(IniFile(), "");
}

TEST_F(IniFormTest, RemoveAsksAndOnlyYesRemovesTheEntry) {
  WriteIni("[.doc]\nPrint=Print,~\nOpen=Open File,{ESC},Wait\n");
  When(DialogUp(), [this] {
    EXPECT_EQ(Items("lstDialogs"), (std::vector<std::string>{"Print", "Open", "(Add new dialog)"}));
    EXPECT_EQ(ListIndex("lstDialogs"), 2);
  });
  Keys(DialogUp(), "%i{UP}");
  When([this] { return ListIndex("lstDialogs") == 1 && DialogUp()(); },
       [this] {
         EXPECT_EQ(Box("txtWinTitle").text(), "Open File");
         EXPECT_EQ(Box("txtKeystrokes").text(), "{ESC}");
         EXPECT_EQ(Caption("cmdChange"), "&Modify");
         EXPECT_TRUE(Enabled("cmdRemove"));
         // Answers are used up in order: No for the first removal and Yes for the second. The
         // question on closing finds the queue empty and gets the default.
         boxes_.answers = {forms::kIdNo, forms::kIdYes};
         ASSERT_TRUE(app_->SendKeys("%r", false).ok());
       });
  When(BoxCount(1), [this] {
    EXPECT_EQ(Items("lstDialogs").size(), 3u);
    EXPECT_FALSE(Enabled("cmdSave"));
    ASSERT_TRUE(app_->SendKeys("%r", false).ok());
  });
  When([this] { return boxes_.boxes.size() == 2 && DialogUp()(); },
       [this] {
         // The last real entry went: the placeholder is selected, its fields empty.
         EXPECT_EQ(Items("lstDialogs"), (std::vector<std::string>{"Print", "(Add new dialog)"}));
         // The selection keeps its position: index 1 was Open and is the placeholder now that the
         // list is one shorter.
         EXPECT_EQ(ListIndex("lstDialogs"), 1);
         EXPECT_EQ(Box("txtWinTitle").text(), "");
         EXPECT_EQ(Box("txtKeystrokes").text(), "");
         EXPECT_EQ(dialog_->form().FindAs<forms::CheckBox>("chkWait")->value(), 0);
         EXPECT_FALSE(Enabled("cmdRemove"));
         EXPECT_EQ(Caption("cmdChange"), "&Add");
         EXPECT_TRUE(Enabled("cmdSave"));
       });
  Keys(DialogUp(), "%c");  // asks; Yes (the default answer) writes
  RunDialog();
  ASSERT_EQ(boxes_.boxes.size(), 3u);
  const std::string question =
      "Remove the dialog titled \"Open File\" (Open)\nfrom the list of "
      "dialogs for .doc files?";
  EXPECT_EQ(boxes_.boxes[0].text, question);
  EXPECT_EQ(boxes_.boxes[0].style, forms::kMbYesNo | forms::kMbExclamation);
  EXPECT_EQ(boxes_.boxes[1].text, question);
  EXPECT_EQ(boxes_.boxes[2].text, "Save changes to the configuration options for .doc files?");
  EXPECT_EQ(Section(".doc"), "Print=Print,~");
}

TEST_F(IniFormTest, PendingChangesAskOnCloseAndOnTypeSwitch) {
  WriteIni("[.doc]\nPrint=Print,~\n");
  // Type switch: Cancel keeps the type and its changes.
  Keys(DialogUp(), "%n");
  When([this] { return Enabled("cmdSave") && DialogUp()(); },
       [this] {
         EXPECT_EQ(dialog_->doc_type_changes(), kChangeSkip);
         boxes_.answers.push_back(forms::kIdCancel);
         ASSERT_TRUE(app_->SendKeys("%d{DOWN}", false).ok());
       });
  When(BoxCount(1), [this] {
    EXPECT_EQ(boxes_.boxes[0].text, "Save changes to the configuration options for .doc files?");
    // The arrow key has already moved the combo box when the question comes up, so a Cancel has to
    // put the selection back as well as keep the current type.
    EXPECT_EQ(ListIndex("cmbDocType"), 0);
    EXPECT_EQ(dialog_->cur_doc_type(), 0);
    EXPECT_EQ(dialog_->doc_type_changes(), kChangeSkip);
    EXPECT_EQ(IniFile(), "[.doc]\nPrint=Print,~\n");
  });
  // Unchecking again clears the change: Save disabled, nothing asked on the switch.
  Keys(DialogUp(), "%n");
  When([this] { return !Enabled("cmdSave") && DialogUp()(); },
       [this] { ASSERT_TRUE(app_->SendKeys("%d{DOWN}", false).ok()); });
  When([this] { return dialog_->cur_doc_type() == 1 && DialogUp()(); },
       [this] { EXPECT_EQ(boxes_.boxes.size(), 1u); });
  // A change to .txt, then back to .doc answering Yes: .txt is written, .doc shown.
  Keys(DialogUp(), "%n");
  When([this] { return Enabled("cmdSave") && DialogUp()(); },
       [this] {
         boxes_.answers.push_back(forms::kIdYes);
         ASSERT_TRUE(app_->SendKeys("%d{UP}", false).ok());
       });
  When([this] { return dialog_->cur_doc_type() == 0 && DialogUp()(); },
       [this] {
         // The answer is applied to the type being left, so Skip=1 lands in .txt although .doc was
         // already picked in the list.
         EXPECT_EQ(Section(".txt"), "Skip=1");
         EXPECT_FALSE(Enabled("cmdSave"));
         EXPECT_EQ(Items("lstDialogs"), (std::vector<std::string>{"Print", "(Add new dialog)"}));
       });
  // Close: Cancel stays, then closing from the title bar unloads without a question.
  Keys(DialogUp(), "%n");
  When([this] { return Enabled("cmdSave") && DialogUp()(); },
       [this] {
         boxes_.answers.push_back(forms::kIdCancel);
         ASSERT_TRUE(app_->SendKeys("%c", false).ok());
       });
  When([this] { return boxes_.boxes.size() == 3 && DialogUp()(); },
       [this] { PostMessageA(dialog_->form().hwnd(), WM_CLOSE, 0, 0); });
  RunDialog();
  // Two questions on switching and one on the Close button make three. Closing from the title bar
  // adds none and drops the pending change.
  EXPECT_EQ(boxes_.boxes.size(), 3u);
  EXPECT_EQ(Section(".doc"), "Print=Print,~");  // the last change was never written
}

TEST_F(IniFormTest, DoNotProcessIsSavedWithEntriesAndOverridesAndASkippedTypeShowsItsOwn) {
  // A skipped .doc: its own strings, entries and override are shown, not another type's.
  WriteIni(
      "[.doc]\nSkip=1\nPostScript=1\nCommandLine=wp.exe /q %1\nPrint=Print,~\n"
      "Broken=\"Open,~\n");
  // Broken has an opening quote without a closing one, so it yields no entry and is not listed.
  // The command comes from the section and the DDE string, which the section does not override,
  // from the registry.
  When(DialogUp(), [this] {
    EXPECT_EQ(dialog_->form().FindAs<forms::CheckBox>("chkIgnore")->value(), 1);
    EXPECT_EQ(Box("txtPrintCmdLine").text(), "wp.exe /q %1");
    EXPECT_EQ(Box("txtDDEPrintLine").text(), "[print(\"%1\")]");
    EXPECT_EQ(Items("lstDialogs"), (std::vector<std::string>{"Print", "(Add new dialog)"}));
  });
  TypeEntry("Save", "Save", "n", "n");
  Keys(DialogUp(), "%a");
  Keys(NameDialogUp(), "Save~");
  Keys(NameDialogGone(), "%s");
  When([this] { return !Enabled("cmdSave") && DialogUp()(); },
       [this] {
         // The dialog value that did not parse is gone; PostScript, not shown here, is kept.
         EXPECT_EQ(Section(".doc"),
                   "Skip=1|PostScript=1|Print=Print,~|Save=Save,n|CommandLine=wp.exe /q %1");
       });
  Keys(DialogUp(), "%c");
  RunDialog();
  config::DocTypeRecord record;
  std::vector<DialogEntry> entries;
  // The look-up reports false for a skipped type even though it has entries. Reading the section
  // directly does not heed Skip and returns them, which is how the saved content is checked here.
  EXPECT_FALSE(config::LookUpDocType("doc", "docfile", record, entries));
  EXPECT_EQ(record.Skip, 1);
  EXPECT_TRUE(config::ReadDocTypeSection(".doc", record, entries));
  EXPECT_EQ(record.PostScript, 1);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].Name, "Save");
}

TEST_F(IniFormTest, AdvancedGrowsOnceAndOverridesAreWrittenOnlyWhereTheyDiffer) {
  // Lives outside both runs: the first step stores the collapsed height and later steps measure
  // against it.
  int64_t height = 0;
  When(DialogUp(), [this, &height] { height = dialog_->form().height(); });
  Keys(DialogUp(), "%v");
  When([this] { return !Enabled("cmdAdvanced") && DialogUp()(); },
       [this, &height] {
         EXPECT_EQ(dialog_->form().height(), height + kAdvancedGrowth);
         for (const char* key :
              {"frameAppActivation", "lblPrintCmdLine", "txtPrintCmdLine", "lblDDEPrintLine",
               "txtDDEPrintLine", "lblDDEExecLine", "txtDDEExecLine"}) {
           EXPECT_TRUE(Find(key)->visible()) << key;
           EXPECT_TRUE(Find(key)->enabled()) << key;
         }
         ASSERT_TRUE(app_->SendKeys("%v", false).ok());  // cannot be pressed again
       });
  Keys(DialogUp(), "%l");
  // End puts the caret behind the existing command, so " /x" is appended to it.
  Keys(Focused("txtPrintCmdLine"), "{END} /x");
  When(TextIs("txtPrintCmdLine", "wp.exe /p %1 /x"), [this, &height] {
    EXPECT_EQ(dialog_->form().height(), height + kAdvancedGrowth);
    EXPECT_EQ(dialog_->doc_type_changes(), kChangePrintCommand);
  });
  Keys(DialogUp(), "%e");
  Retype(Focused("txtDDEExecLine"), "IniForm", "txtDDEExecLine", "[exec]");
  When(TextIs("txtDDEExecLine", "[exec]"), [this] {
    EXPECT_EQ(dialog_->doc_type_changes(), kChangePrintCommand | kChangeDdeExec);
    ASSERT_TRUE(app_->SendKeys("%s", false).ok());
  });
  When([this] { return !Enabled("cmdSave") && DialogUp()(); },
       [this] {
         // The DDE print string still equals the registry's, so no key is written for it.
         EXPECT_EQ(Section(".doc"), "CommandLine=wp.exe /p %1 /x|DDEExecCommand=[exec]");
         // Back to the registered command: after the next Save it is no longer in the section.
         ASSERT_TRUE(app_->SendKeys("%l{BS}{BS}{BS}", false).ok());
       });
  When(TextIs("txtPrintCmdLine", "wp.exe /p %1"), [this] {
    // Changes are measured against the value last saved, here the one ending in /x, and not
    // against the registry. Without that, returning to the registered command would leave Save
    // disabled and the override could not be taken out.
    EXPECT_EQ(dialog_->doc_type_changes(), kChangePrintCommand);  // differs from what was saved
    ASSERT_TRUE(app_->SendKeys("%s", false).ok());
  });
  When([this] { return !Enabled("cmdSave") && DialogUp()(); },
       [this] { EXPECT_EQ(Section(".doc"), "DDEExecCommand=[exec]"); });
  Keys(DialogUp(), "%c");
  RunDialog();
  EXPECT_TRUE(boxes_.boxes.empty());
  config::DocTypeRecord record;
  std::vector<DialogEntry> entries;
  // The section now holds an override but no dialog entries, and the look-up reports false; the
  // record is filled all the same.
  EXPECT_FALSE(config::LookUpDocType("doc", "docfile", record, entries));
  EXPECT_EQ(record.PrintCommand, "wp.exe /p %1");
  EXPECT_EQ(record.DDEExec, "[exec]");

  // Every opening starts collapsed.
  steps_.clear();
  // The steps of the first run were cleared because RunDialog would play them again from the
  // start. It also builds a new dialog, so nothing of the expanded state can carry over.
  When(DialogUp(), [this, &height] {
    EXPECT_EQ(dialog_->form().height(), height);
    EXPECT_FALSE(Find("frameAppActivation")->visible());
    ASSERT_TRUE(app_->SendKeys("%c", false).ok());
  });
  RunDialog();
}

TEST_F(IniFormTest, LineBreaksAndSectionNamesTheFileCannotHoldAreRefused) {
  // A closing bracket would end the section header early. The extra type sorts first and shifts
  // the others, so .doc is index 1 in this test.
  Register(RegKey(".a]b", "oddfile") + RegKey("oddfile", "Odd"));
  WriteIni("[.doc]\nPrint=Print,~\n");
  // .a]b sorts first and is shown: a change to it cannot be saved, and Save stays enabled.
  When(DialogUp(), [this] { EXPECT_EQ(Box("txtPrintCmdLine").text(), ""); });
  Keys([this] { return dialog_->cur_doc_type() == 0 && DialogUp()(); }, "%n%s");
  When(BoxCount(1), [this] {
    EXPECT_EQ(boxes_.boxes[0].text,
              "The settings for .a]b files cannot be saved: the name of the document type "
              "cannot be used in the settings file.");
    // The refused change stays pending, which is why the switch below asks about it; the No then
    // discards it.
    EXPECT_TRUE(Enabled("cmdSave"));
    boxes_.answers.push_back(forms::kIdNo);
    ASSERT_TRUE(app_->SendKeys("%d{DOWN}", false).ok());
  });
  When([this] { return dialog_->cur_doc_type() == 1 && DialogUp()(); },
       [this] {
         EXPECT_EQ(boxes_.boxes.size(), 2u);  // the question, answered No
         EXPECT_EQ(Items("lstDialogs"), (std::vector<std::string>{"Print", "(Add new dialog)"}));
       });
  // Enter in the keystrokes box makes a line break: Add refuses it, nothing is asked for.
  Retype(DialogUp(), "IniForm", "txtWinTitle", "Title");
  Retype(TextIs("txtWinTitle", "Title"), "IniForm", "txtKeystrokes", "a~b");
  Keys(
      [this] {
        // More than two characters with b at the end means that the break has arrived, whether it
        // is stored as one character or two. Plain "ab" would not pass.
        const std::string& keys = Box("txtKeystrokes").text();
        return keys.size() > 2 && keys.back() == 'b' && DialogUp()();
      },
      "%a");
  When(BoxCount(3), [this] {
    EXPECT_EQ(boxes_.boxes[2].text, kLineBreakRefused);
    EXPECT_EQ(Items("lstDialogs").size(), 2u);
    // Save applies an unapplied entry before it writes. Left in place, these fields would be what
    // the next Save refuses, and the command would not be tested.
    ASSERT_TRUE(Box("txtKeystrokes").SetText("").ok());
    ASSERT_TRUE(Box("txtWinTitle").SetText("").ok());
  });
  // A command with a line break (put in without typing) is refused at Save.
  When(DialogUp(), [this] {
    // The lower part is still collapsed here; its boxes hold their values and are tracked even
    // while hidden.
    ASSERT_TRUE(Box("txtDDEPrintLine").SetText("[a]\n[b]").ok());
    ASSERT_TRUE(app_->SendKeys("%s", false).ok());
  });
  When(BoxCount(4), [this] {
    EXPECT_EQ(boxes_.boxes[3].text, kLineBreakRefused);
    EXPECT_TRUE(Enabled("cmdSave"));
    ASSERT_TRUE(Box("txtDDEPrintLine").SetText("[print(\"%1\")]").ok());
    EXPECT_FALSE(Enabled("cmdSave"));  // back to the shown value: nothing pending
    ASSERT_TRUE(app_->SendKeys("%c", false).ok());
  });
  RunDialog();
  // The boxes are the unusable section name, the question answered No, and the two refused line
  // breaks.
  EXPECT_EQ(boxes_.boxes.size(), 4u);
  EXPECT_EQ(IniFile(), "[.doc]\nPrint=Print,~\n");
}

TEST_F(IniFormTest, EntryValuesAreWrittenSoThatTheyReadBackAsEntered) {
  // The values that could be misread: commas, which separate the parts; quotes and outer blanks,
  // which reading a profile value may strip; empty parts; and keystrokes that spell Wait, which
  // must not turn into the flag.
  const std::vector<DialogEntry> cases = {
      {"Plain", "Save As", "%n", 0},
      {"Comma", "Print, Setup", "%{F4}", -1},
      {"KeysComma", "Confirm", "y,y", 0},
      {"Quotes", "\"Quoted\"", "'x'", 0},
      {"Inner", "Say \"hi\"", "it's", -1},
      {"Blanks", "  padded  ", " ~ ", 0},
      {"Empty", "", "", 0},
      {"WaitWord", "Wait", "Wait", 0},
  };
  std::string pairs;
  // Builds the block that the section call expects: each pair ended by a null, and one more null
  // after the last. The nulls are appended as characters, because a string literal would stop at
  // the first.
  for (const DialogEntry& entry : cases) {
    pairs += entry.Name + "=" + EncodeDialogValue(entry);
    pairs += '\0';
  }
  pairs += '\0';
  ASSERT_NE(WritePrivateProfileSectionA(".txt", pairs.c_str(), kIni), 0);
  config::DocTypeRecord record;
  std::vector<DialogEntry> read;
  ASSERT_TRUE(config::ReadDocTypeSection(".txt", record, read));
  ASSERT_EQ(read.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(read[i].Name, cases[i].Name);
    EXPECT_EQ(read[i].Title, cases[i].Title) << cases[i].Name;
    EXPECT_EQ(read[i].Keys, cases[i].Keys) << cases[i].Name;
    EXPECT_EQ(read[i].Wait, cases[i].Wait) << cases[i].Name;
  }
  // What needs no quotes is written as it is.
  EXPECT_EQ(EncodeDialogValue(cases[0]), "Save As,%n");
  // A Wait of -1 adds a third part, while 0 adds nothing, as in the line above.
  EXPECT_EQ(EncodeDialogValue({"W", "Open", "~", -1}), "Open,~,Wait");
}

TEST_F(IniFormTest, TheMainWindowsMenuOpensTheDialogCentred) {
  Result<std::unique_ptr<MainForm>> made = MainForm::Create(*app_, "c:\\nbostrel.hlp");
  ASSERT_TRUE(made.ok());
  std::unique_ptr<MainForm> window = std::move(made).value();
  ASSERT_TRUE(window->form().Load().ok());
  // The main window makes its own dialog and dialog_ stays null, so the step has to find the form
  // by name and cannot use Box or Find. The flag proves that the step ran.
  bool seen = false;
  When(Shown("IniForm"), [this, &seen] {
    forms::Form* form = app_->FindForm("IniForm");
    seen = true;
    EXPECT_EQ(form->left(), (app_->screen_width() - form->width()) / 2);
    EXPECT_EQ(form->top(), (app_->screen_height() - form->height()) / 2);
    ASSERT_TRUE(app_->SendKeys("%c", false).ok());
  });
  // RunDialog is not used here, so the script is started by hand before the menu item is pressed.
  next_step_ = 0;
  ASSERT_TRUE(timer_->SetEnabled(true).ok());
  // Returns after the script has closed the dialog, so seen can be checked directly. No form of
  // that name is left then, which shows that the dialog object does not outlive the command.
  window->form().Find("mnuFileDocOptions")->Press();
  EXPECT_TRUE(seen);
  EXPECT_EQ(app_->FindForm("IniForm"), nullptr);
  EXPECT_TRUE(boxes_.boxes.empty());
}

}  // namespace
}  // namespace nb::ui
