// Test support for the forms runtime: the program on a private desktop and the sample dialog.
#include "tests/platform/forms/forms_world.h"

#include "platform/win32/send_keys_sender.h"

namespace nb::forms::testing {

// Starts an Application on the test desktop, offers helpers that send keys and read windows back
// through Win32, and builds a dialog whose handlers write a log. SetUp has to run before a
// SampleDialog is made, because the dialog's form is created on the started program. The handlers
// append lines to `events`, so a test can cause input and then compare which events came and in
// which order.
void FormsTest::SetUp() {
  DesktopTest::SetUp();
  app_ = std::make_unique<Application>("Veltrex Test");
  ASSERT_TRUE(app_->Start().ok());
}

void FormsTest::TearDown() {
  // The program goes before the desktop it was started on. A derived fixture that holds a form
  // resets it before calling this.
  app_.reset();
  DesktopTest::TearDown();
}

void FormsTest::Type(const std::string& keys) {
  // A failed ASSERT here ends only this helper; the calling test goes on with its next statement.
  ASSERT_TRUE(win32::SendKeys(keys, true).ok()) << keys;
}

std::string FormsTest::ClassOf(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

std::string FormsTest::TextOf(HWND hwnd) {
  // Room for 255 characters and the terminator; a longer caption comes back cut.
  char text[256] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

RECT FormsTest::RectOf(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  return rect;
}

SampleDialog::SampleDialog(Application& app) : form(std::make_unique<Form>(app, "SampleForm")) {
  Form& f = *form;
  // The handlers keep `this`, so a SampleDialog has to stay where it was built; a moved one would
  // still log into the old object.
  auto note = [this](std::string what) { events.push_back(std::move(what)); };
  (void)f.SetCaption("Sample").ok();
  (void)f.Move(0, 0, 6000, 4500).ok();
  name_label = f.Add<Label>("lblName");
  (void)name_label->SetCaption("&Name:").ok();
  name = f.Add<TextBox>("txtName");
  (void)name->Move(1200, 120, 3000, 300).ok();
  mode = f.Add<Frame>("frameMode");
  (void)mode->SetCaption("Mode").ok();
  (void)mode->Move(120, 600, 3000, 900).ok();
  // The frame is passed as the parent, so it has to exist before either option button.
  automatic = f.Add<OptionButton>("optAuto", mode);
  (void)automatic->SetCaption("&Automatic").ok();
  manual = f.Add<OptionButton>("optManual", mode);
  (void)manual->SetCaption("&Manual").ok();
  verbose = f.Add<CheckBox>("chkVerbose");
  (void)verbose->SetCaption("&Verbose").ok();
  kinds = f.Add<ListBox>("lstKinds");
  size = f.Add<ComboBox>("cmbSize");
  preview = f.Add<PictureBox>("picPreview");
  status = f.Add<Panel>("statusBar");
  (void)status->SetCaption(" Ready").ok();
  ok = f.Add<CommandButton>("cmdOK");
  (void)ok->SetCaption("OK").ok();
  (void)ok->SetDefault(true).ok();
  cancel = f.Add<CommandButton>("cmdCancel");
  (void)cancel->SetCaption("Cancel").ok();
  (void)cancel->SetCancel(true).ok();
  ticker = f.Add<Timer>("tmrTick");
  (void)ticker->SetEnabled(false).ok();

  f.on_load = [note] { note("load"); };
  f.on_activate = [note] { note("activate"); };
  // The int& is left as it came, so this handler never alters it; a reason of 1 is logged as
  // "queryunload 1".
  f.on_query_unload = [note](int&, int reason) { note("queryunload " + std::to_string(reason)); };
  f.on_unload = [note](int&) { note("unload"); };
  ok->on_click = [this, note] {
    note("ok");
    (void)form->Hide().ok();
  };
  cancel->on_click = [this, note] {
    note("cancel");
    (void)form->Hide().ok();
  };
  // Logs the whole text at that moment, not the typed letter; an emptied box gives "change " with
  // its trailing space.
  name->on_change = [this, note] { note("change " + name->text()); };
  name->on_got_focus = [note] { note("gotfocus txtName"); };
  automatic->on_click = [note] { note("click optAuto"); };
  manual->on_click = [note] { note("click optManual"); };
  verbose->on_click = [this, note] {
    note("click chkVerbose " + std::to_string(verbose->value()));
  };
  kinds->on_click = [this, note] { note("click lstKinds " + kinds->text()); };
  preview->on_paint = [this, note] {
    note("paint");
    (void)preview->Cls().ok();
    (void)preview->Line(0, 0, 100, 100).ok();
  };
}

}  // namespace nb::forms::testing
