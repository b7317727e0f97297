// deskctl's content verbs against a forms program (this process): tree shows list items with
// the selection, check states, menu items and drawings; settext, select, check and menu act in
// the program and its events fire; a hidden or disabled control, a missing item, a window that
// is not a list, and a missing window are status 1; the desktop refuses another process's
// content for the program's windows.
#include <string>
#include <vector>

#include "platform/desktop/client.h"
#include "platform/desktop/content_client.h"
#include "platform/forms/application.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "platform/forms/menus.h"
#include "tests/tools/deskctl/deskctl_run.h"

namespace nb::desktop::testing {
namespace {

using forms::Form;

// Runs a small forms program inside the test process and points deskctl, a separate process, at
// its windows. SetUp builds one form whose handlers log to events_; each test then runs verbs and
// checks exit status, output, the controls or that log. Deskctl handles none of the program's
// messages while it waits, so effects are awaited afterwards with Settle or EventSeen, which call
// DoEvents. The control and menu pointers are borrowed and must not be used once TearDown has
// reset form_.
class DeskctlFormsTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    app_ = std::make_unique<forms::Application>("Deskctl Forms");
    ASSERT_TRUE(app_->Start().ok());
    form_ = std::make_unique<Form>(*app_, "MainForm");
    Form& f = *form_;
    ASSERT_TRUE(f.SetCaption("Jobs").ok());
    name_ = f.Add<forms::TextBox>("txtName");
    // The tests know this list as id 2, both in tree's output and in select's --id, so a change
    // that renumbers the controls breaks them.
    kinds_ = f.Add<forms::ListBox>("lstKinds");
    size_ = f.Add<forms::ComboBox>("cmbSize");
    verbose_ = f.Add<forms::CheckBox>("chkVerbose");
    ASSERT_TRUE(verbose_->SetCaption("&Verbose").ok());
    hidden_ = f.Add<forms::CheckBox>("chkHidden");
    ASSERT_TRUE(hidden_->SetVisible(false).ok());
    picture_ = f.Add<forms::PictureBox>("picPreview");
    file_ = AddMenu("mnuFile", "&File", nullptr);
    start_ = AddMenu("mnuFileStart", "&Start", file_);
    stop_ = AddMenu("mnuFileStop", "Sto&p", file_);
    AddMenu("mnuFileSep", "-", file_);
    ASSERT_TRUE(stop_->SetEnabled(false).ok());
    ASSERT_TRUE(start_->SetChecked(true).ok());
    for (const char* kind : {"Text", "PostScript", "Vx"})
      ASSERT_TRUE(kinds_->AddItem(kind).ok());
    for (const char* size : {"Small", "Large"})
      ASSERT_TRUE(size_->AddItem(size).ok());
    name_->on_change = [this] { events_.push_back("change " + name_->text()); };
    kinds_->on_click = [this] { events_.push_back("click lstKinds " + kinds_->text()); };
    size_->on_click = [this] { events_.push_back("click cmbSize " + size_->text()); };
    verbose_->on_click = [this] {
      events_.push_back("click chkVerbose " + std::to_string(verbose_->value()));
    };
    file_->on_click = [this] { events_.push_back("click mnuFile"); };
    start_->on_click = [this] { events_.push_back("click mnuFileStart"); };
    ASSERT_TRUE(f.Show().ok());
    ASSERT_TRUE(kinds_->SetListIndex(1).ok());
    ASSERT_TRUE(picture_->Line(0, 0, 150, 300).ok());
    // Waits until the desktop's record of the list has caught up with SetListIndex; otherwise a
    // tree run at once could still show the earlier selection.
    ASSERT_TRUE(Settle([this] { return Selected(kinds_->hwnd()) == 1; }));
    // The handlers are already installed while the form is shown and the index set, so whatever
    // they logged is dropped here. FailuresAreOneWithAMessage relies on starting with an empty
    // log.
    events_.clear();
  }
  void TearDown() override {
    // The form was built on *app_, so it goes first, and both go before the base fixture takes its
    // desktop down.
    form_.reset();
    app_.reset();
    DesktopTest::TearDown();
  }
  // A null parent makes a top-level menu. The caption is checked with EXPECT because ASSERT
  // returns without a value, which a function returning a pointer cannot do.
  forms::Menu* AddMenu(const char* name, const char* caption, forms::Menu* parent) {
    forms::Menu* menu = form_->Add<forms::Menu>(name, parent);
    EXPECT_TRUE(menu->SetCaption(caption).ok());
    return menu;
  }
  // Handles this program's messages until cond holds (bounded).
  bool Settle(const std::function<bool()>& cond) {
    // DoEvents runs before every look at cond, so a condition that depends on a handler can become
    // true within the wait.
    return WaitFor([&] {
      app_->DoEvents();
      return cond();
    });
  }
  static int32_t Selected(HWND hwnd) {
    Result<ContentReply> read =
        ReadContent(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)));
    // -2 stands for a failed read or a window without content, so it cannot be mistaken for the
    // indexes 0 and 1 that the tests wait for.
    return read.ok() && read->has_content ? read->content.selected : -2;
  }
  // Looks for the exact string anywhere in the log and removes nothing. An event expected twice in
  // one test would therefore be found at once the second time; keep the expected strings distinct
  // or clear events_ between them.
  bool EventSeen(const std::string& event) {
    return Settle(
        [&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); });
  }

  std::unique_ptr<forms::Application> app_;
  std::unique_ptr<Form> form_;
  forms::TextBox* name_ = nullptr;
  forms::ListBox* kinds_ = nullptr;
  forms::ComboBox* size_ = nullptr;
  forms::CheckBox* verbose_ = nullptr;
  forms::CheckBox* hidden_ = nullptr;
  forms::PictureBox* picture_ = nullptr;
  forms::Menu *file_ = nullptr, *start_ = nullptr, *stop_ = nullptr;
  std::vector<std::string> events_;
};

// True when a single line holds all the parts, in whatever order; parts spread over several lines
// do not count.
bool HasLineWith(const std::vector<std::string>& lines, const std::vector<std::string>& parts) {
  for (const std::string& line : lines) {
    bool all = true;
    for (const std::string& part : parts)
      all = all && line.find(part) != std::string::npos;
    if (all)
      return true;
  }
  return false;
}

TEST_F(DeskctlFormsTest, TreeShowsTheFormWithItsContents) {
  const ToolRun run = Deskctl({"tree", "--title", "Jobs"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = run.Lines();
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 matches only at the start of the line, so this is a prefix test that
  // leaves the rectangle's numbers open.
  EXPECT_EQ(
      lines[0].rfind(Hex(form_->hwnd()) + " ThunderRTFormDC \"Jobs\" visible enabled rect=", 0), 0u)
      << lines[0];
  // Indentation shows depth: two spaces for a child of the form, four for the list's items below
  // it. The list's own text is that of its selected item, here index 1 of three.
  const std::string list = "  " + Hex(kinds_->hwnd()) + " ListBox \"PostScript\" id=2";
  EXPECT_TRUE(HasLineWith(lines, {list, " visible enabled rect=", " items=3 selected=1"}))
      << run.out;
  EXPECT_TRUE(HasLineWith(lines, {"    item 0 \"Text\""}));
  EXPECT_TRUE(HasLineWith(lines, {"    item 1 \"PostScript\" selected"}));
  EXPECT_TRUE(HasLineWith(lines, {Hex(verbose_->hwnd()), "\"&Verbose\"", "value=0"}));
  EXPECT_TRUE(HasLineWith(lines, {Hex(hidden_->hwnd()), " hidden enabled"}));
  EXPECT_TRUE(HasLineWith(lines, {Hex(picture_->hwnd()), "drawing=1"}));
  EXPECT_TRUE(HasLineWith(lines, {"    draw \"line 0 0 150 300\""}));
  // Menu items are listed as windows too. Start has four spaces because it sits under File, which
  // is itself a child of the form.
  EXPECT_TRUE(HasLineWith(lines, {"    " + Hex(start_->hwnd()), "#32768 \"&Start\"", "checked"}));
  EXPECT_TRUE(HasLineWith(lines, {Hex(stop_->hwnd()), " disabled"}));
  EXPECT_TRUE(HasLineWith(lines, {"#32768 \"-\"", "separator"}));
  // One window by handle; everything without one.
  const ToolRun one = Deskctl({"tree", Hex(verbose_->hwnd())});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.Lines().size(), 1u);
  EXPECT_TRUE(HasLineWith(Deskctl({"tree"}).Lines(), {"ThunderRTMain"}));
}

TEST_F(DeskctlFormsTest, ActionsFireTheProgramsEvents) {
  ASSERT_EQ(Deskctl({"settext", Hex(name_->hwnd()), "report.txt"}).status, 0);
  EXPECT_TRUE(EventSeen("change report.txt"));
  EXPECT_EQ(name_->text(), "report.txt");

  ASSERT_EQ(Deskctl({"select", Hex(kinds_->hwnd()), "vx"}).status, 0);  // by text, any case
  EXPECT_TRUE(EventSeen("click lstKinds Vx"));
  ASSERT_EQ(Deskctl({"select", "--title", "Jobs", "--id", "2", "0"}).status, 0);  // by index
  EXPECT_TRUE(EventSeen("click lstKinds Text"));
  ASSERT_EQ(Deskctl({"select", Hex(size_->hwnd()), "Large"}).status, 0);
  EXPECT_TRUE(EventSeen("click cmbSize Large"));
  // The record follows: tree shows the new selection.
  EXPECT_TRUE(Settle([this] { return Selected(kinds_->hwnd()) == 0; }));

  ASSERT_EQ(Deskctl({"check", Hex(verbose_->hwnd())}).status, 0);
  EXPECT_TRUE(EventSeen("click chkVerbose 1"));
  ASSERT_EQ(Deskctl({"check", Hex(verbose_->hwnd()), "0"}).status, 0);
  EXPECT_TRUE(EventSeen("click chkVerbose 0"));

  // The path is matched against captions without their ampersands: "File>Start" finds "&File" and
  // then "&Start".
  ASSERT_EQ(Deskctl({"menu", Hex(form_->hwnd()), "File>Start"}).status, 0);
  EXPECT_TRUE(EventSeen("click mnuFileStart"));
  // The log is in firing order, so with mnuFileStart last, the entry before it shows that the
  // parent's click came first.
  EXPECT_EQ(events_[events_.size() - 2], "click mnuFile");  // the menu opened first
  EXPECT_EQ(form_->open_menu(), nullptr);
}

TEST_F(DeskctlFormsTest, FailuresAreOneWithAMessage) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Well-formed commands that cannot be carried out. Index 7 fails because the list ends at 2, and
  // "File>Stop" finds its item but is refused because SetUp disabled it.
  const std::vector<Case> cases = {
      {{"select", Hex(kinds_->hwnd()), "Nothing"}, "no item"},
      {{"select", Hex(kinds_->hwnd()), "7"}, "no item"},
      {{"select", Hex(verbose_->hwnd()), "0"}, "not a list"},
      {{"check", Hex(kinds_->hwnd())}, "not a check box"},
      {{"check", Hex(hidden_->hwnd())}, "hidden"},
      {{"menu", Hex(form_->hwnd()), "File>Stop"}, "disabled"},
      {{"menu", Hex(form_->hwnd()), "File>-"}, "separator"},
      {{"menu", Hex(form_->hwnd()), "Edit>Copy"}, "no menu item \"Edit\""},
      {{"settext", "0x00000099", "x"}, "no window"},
      {{"tree", "--title", "Nothing"}, "no visible window"},
      {{"select", "--title", "Jobs", "--id", "99", "0"}, "no control 99"},
  };
  for (const Case& bad : cases) {
    const ToolRun run = Deskctl(bad.arguments);
    // The failure text prints two arguments, so every row needs at least two.
    EXPECT_EQ(run.status, 1) << bad.arguments[0] << " " << bad.arguments[1];
    EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
  }
  // Malformed commands give status 2 instead of 1: a check state of 3, a select without an item,
  // an empty step in a menu path, and --id without --title.
  for (const std::vector<std::string>& usage :
       std::vector<std::vector<std::string>>{{"check", Hex(verbose_->hwnd()), "3"},
                                             {"select", Hex(kinds_->hwnd())},
                                             {"menu", Hex(form_->hwnd()), "File>>Start"},
                                             {"settext", "--id", "2", "x"}}) {
    EXPECT_EQ(Deskctl(usage).status, 2) << usage[0];
  }
  // Handles whatever a refused command might still have sent before the log is checked.
  // events_.front() is evaluated only if the expectation fails, so it is not called on an empty
  // vector.
  app_->DoEvents();
  EXPECT_TRUE(events_.empty()) << events_.front();
}

TEST_F(DeskctlFormsTest, AnotherProcessCannotPublishTheProgramsContent) {
  // A second connection counts as another client of the desktop, although it is opened from this
  // same process.
  Result<std::unique_ptr<Connection>> other = Connection::Open(socket_path_, "intruder");
  ASSERT_TRUE(other.ok());
  WindowContent forged;
  forged.hwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kinds_->hwnd()));
  forged.kind = kContentList;
  forged.items = {"Forged"};
  EXPECT_EQ(other.value()->Call(PublishContentRequest{forged}).code(),
            static_cast<int>(kAccessDenied));
  // The refusal alone is not enough: the record must also still hold the program's own items.
  const ToolRun run = Deskctl({"tree", Hex(kinds_->hwnd())});
  EXPECT_TRUE(HasLineWith(run.Lines(), {"item 0 \"Text\""})) << run.out;
  EXPECT_FALSE(HasLineWith(run.Lines(), {"Forged"}));
}

}  // namespace
}  // namespace nb::desktop::testing
