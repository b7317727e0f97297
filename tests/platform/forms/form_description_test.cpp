// Forms declared as data: controls of every kind, control arrays and containers, read back by
// the same names; a bad value names the control and property and stops the build.
#include "platform/forms/form_description.h"

#include <gtest/gtest.h>

#include "tests/platform/forms/forms_world.h"

namespace nb::forms::testing {
namespace {

// Builds the description used by the read-back test. Each control gives its kind, name, array
// index (-1 when it is not in an array), container name (empty for the form itself) and property
// values as text.
FormDescription MainWindow() {
  FormDescription description{"MainForm", {{"Caption", "Veltrex Duvivez"}, {"Width", "6750"}}, {}};
  auto& controls = description.controls;
  controls.push_back({"Frame", "Frame3D1", -1, "", {{"Caption", "Directories"}}});
  const char* rows[] = {"Input", "Output", "Work", "Converted", "Failed"};
  // Each pass adds one element to both arrays, giving lblDir(0) to lblDir(4) and lblDirName(0) to
  // lblDirName(4), so the element with index 3 has the caption "Converted".
  for (int i = 0; i < 5; ++i) {
    controls.push_back({"Label", "lblDir", i, "Frame3D1", {{"Caption", rows[i]}}});
    controls.push_back({"Label", "lblDirName", i, "Frame3D1", {{"Width", "2712"}}});
  }
  controls.push_back({"Frame", "frameMode", -1, "", {{"Caption", "Mode"}}});
  controls.push_back({"OptionButton", "optModeAuto", -1, "frameMode", {{"Caption", "&Automatic"}}});
  controls.push_back({"OptionButton", "optModeManual", -1, "frameMode", {{"Caption", "&Manual"}}});
  // The kind is in lower case here and the build still succeeds, so kinds are matched without
  // regard to case.
  controls.push_back({"label", "lblFreq", -1, "", {{"Alignment", "2"}, {"Tag", "900"}}});
  controls.push_back(
      {"CommandButton", "cmdStart", -1, "", {{"Caption", "&Start"}, {"Default", "True"}}});
  controls.push_back({"CommandButton",
                      "cmdStop",
                      -1,
                      "",
                      {{"Caption", "&Stop"}, {"Visible", "False"}, {"Enabled", "False"}}});
  controls.push_back({"Panel", "statusBar", -1, "", {{"Caption", "<status message>"}}});
  controls.push_back({"Timer", "autoTimer", -1, "", {{"Enabled", "False"}, {"Interval", "1000"}}});
  controls.push_back({"TextBox", "ddeStatus", -1, "", {{"Visible", "False"}}});
  controls.push_back({"ListBox", "lstKinds", -1, "", {{"Sorted", "True"}}});
  controls.push_back({"ComboBox", "cmbSize", -1, "", {{"Style", "2"}}});
  controls.push_back({"CheckBox", "chkLog", -1, "", {{"Value", "1"}}});
  controls.push_back({"PictureBox", "picLogo", -1, "", {}});
  return description;
}

TEST_F(FormsTest, FormDeclaredAsDataReadsBackByName) {
  Result<std::unique_ptr<Form>> built = BuildForm(*app_, MainWindow());
  ASSERT_TRUE(built.ok()) << built.error().description;
  // The form belongs to the unique_ptr inside built, so this reference is valid just as long as
  // built is.
  Form& form = **built;
  ASSERT_TRUE(form.Load().ok());
  EXPECT_EQ(form.Get("Caption").value(), "Veltrex Duvivez");
  EXPECT_EQ(TextOf(form.hwnd()), "Veltrex Duvivez");
  // Names are found without regard to case, and an array element is addressed as name(index).
  EXPECT_EQ(form.Find("lbldir(3)")->Get("Caption").value(), "Converted");
  EXPECT_EQ(form.Find("lblDirName(4)")->Get("Width").value(), "2712");
  EXPECT_EQ(form.Find("lblDir(0)")->Get("Index").value(), "0");
  // The container named in the description becomes the parent window, not merely a note on the
  // control.
  EXPECT_EQ(GetParent(form.Find("optModeManual")->hwnd()), form.Find("frameMode")->hwnd());
  EXPECT_EQ(form.Find("lblFreq")->Get("Tag").value(), "900");
  // "Default" set as text on the button has to reach the form, which keeps track of its default
  // button.
  EXPECT_EQ(form.default_button(), form.Find("cmdStart"));
  EXPECT_FALSE(IsWindowVisible(form.Find("cmdStop")->hwnd()));
  EXPECT_EQ(form.Find("autoTimer")->Get("Interval").value(), "1000");
  EXPECT_EQ(form.Find("chkLog")->Get("Value").value(), "1");
  EXPECT_EQ(form.Find("cmbSize")->Get("Style").value(), "2");
  EXPECT_EQ(form.Find("lstKinds")->Get("Sorted").value(), "True");
}

TEST_F(FormsTest, BadDescriptionsNameWhatIsWrong) {
  // The expected text is "control.property" when a property is at fault, and the control's name
  // alone, with its index if it has one, when the kind or the container is.
  const struct {
    ControlDescription control;
    int code;
    const char* where;
  } cases[] = {
      {{"Timer", "autoTimer", -1, "", {{"Interval", "70000"}}}, 380, "autoTimer.Interval"},
      {{"Slider", "sldSpeed", -1, "", {}}, 5, "sldSpeed"},
      {{"Label", "lblDir", 2, "frameNone", {}}, 5, "lblDir(2)"},
      {{"Label", "lblFreq", -1, "cmdStart", {}}, 5, "lblFreq"},  // a button holds nothing
      {{"CheckBox", "chkLog", -1, "", {{"Value", "4"}}}, 380, "chkLog.Value"},
      {{"TextBox", "txtName", -1, "", {{"Colour", "red"}}}, 438, "txtName.Colour"},
  };
  for (const auto& c : cases) {
    FormDescription description{"BadForm", {}, {}};
    // A valid button comes first so that the lblFreq case names a container that exists but cannot
    // hold controls, unlike frameNone, which does not exist.
    description.controls.push_back({"CommandButton", "cmdStart", -1, "", {}});
    description.controls.push_back(c.control);
    Result<std::unique_ptr<Form>> built = BuildForm(*app_, description);
    // Each description has one bad entry, so a build that succeeds means the entry was let
    // through.
    ASSERT_FALSE(built.ok()) << c.where;
    EXPECT_EQ(built.code(), c.code) << c.where;
    // rfind with position 0 is a prefix test: the message must begin with the faulty name, and the
    // wording after it is free.
    EXPECT_EQ(built.error().description.rfind(c.where, 0), 0u) << built.error().description;
  }
}

}  // namespace
}  // namespace nb::forms::testing
