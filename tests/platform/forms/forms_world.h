// Test support for the forms runtime: a private desktop (DesktopTest) with a started program
// (Application) and a sample dialog holding one control of every kind.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/forms/application.h"
#include "platform/forms/controls.h"
#include "platform/forms/form.h"
#include "tests/support/desktop_world.h"

namespace nb::forms::testing {

class FormsTest : public desktop::testing::DesktopTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sends keys in the send-keys notation and waits until this process handled them.
  void Type(const std::string& keys);
  // The desktop's record of a window: class, caption, style, rectangle.
  static std::string ClassOf(HWND hwnd);
  static std::string TextOf(HWND hwnd);
  static RECT RectOf(HWND hwnd);

  std::unique_ptr<Application> app_;
};

// A dialog with every control kind: a label for a text box ("&Name:"), the text box, a frame
// with two option buttons, a check box, a list, a combo, a picture box, a status panel, OK
// (default) and Cancel (cancel) buttons, and a timer (disabled).
struct SampleDialog {
  explicit SampleDialog(Application& app);
  std::unique_ptr<Form> form;
  Label* name_label = nullptr;
  TextBox* name = nullptr;
  Frame* mode = nullptr;
  OptionButton* automatic = nullptr;
  OptionButton* manual = nullptr;
  CheckBox* verbose = nullptr;
  ListBox* kinds = nullptr;
  ComboBox* size = nullptr;
  PictureBox* preview = nullptr;
  Panel* status = nullptr;
  CommandButton* ok = nullptr;
  CommandButton* cancel = nullptr;
  Timer* ticker = nullptr;
  std::vector<std::string> events;
};

}  // namespace nb::forms::testing
