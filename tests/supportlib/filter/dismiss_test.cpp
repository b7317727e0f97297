// OKToDismiss against dialogs that another process really created: the "frm" application's
// "Quillset" dialogs that offer only Cancel stay, "pm5" dialogs with fewer than two captioned
// buttons stay, everything else may be dismissed. Captions and classes compare exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/supportlib/filter/desktop_session.h"

namespace nb::supportlib::testing {
namespace {

struct Child {
  const char* window_class;
  const char* caption;  // "" for none
};

struct DismissCase {
  const char* caption;
  std::vector<Child> children;
  const char* extension;  // as filter_peer takes it: "-" empty, "null" NULL
  int32_t expected;
};

const Child kCancel{"Button", "Cancel"};
const Child kOk{"Button", "OK"};
const Child kText{"Static", "The document is still open."};
const Child kUncaptioned{"Button", ""};

using DismissTest = DesktopTest;

TEST_F(DismissTest, AnswersForDialogsOfAnotherProcess) {
  const DismissCase cases[] = {
      // "frm": only a "Quillset" dialog is looked into.
      {"Quillset", {kCancel, kText}, "frm", 0},
      {"Quillset", {kCancel, kText, kOk}, "frm", -1},
      {"Quillset", {kOk, kCancel}, "frm", -1},
      {"Quillset", {}, "frm", 0},
      {"Quillset", {kText, kUncaptioned, kCancel}, "frm", 0},
      {"Quillset", {{"Static", "OK"}, kCancel}, "frm", 0},  // a captioned static is no button
      {"Quillset", {{"Button", "cancel"}}, "frm", -1},      // exact: "cancel" is another button
      {"Quillset", {{"Button", "Cancel "}}, "frm", -1},
      {"Quillset", {{"button", "OK"}, kCancel}, "frm", -1},  // the class as registered: Button
      {"Print", {kCancel, kText}, "frm", -1},
      {"Print", {}, "frm", -1},
      {"quillset", {kCancel}, "frm", -1},
      {"Quillset ", {kCancel}, "frm", -1},
      {"Quillset", {kCancel}, "FRM", -1},
      {"Quillset", {kCancel}, ".frm", -1},
      {"Quillset", {kCancel}, "-", -1},
      {"Quillset", {kCancel}, "null", -1},
      {"Quillset", {kCancel}, "doc", -1},
      // "pm5": two captioned buttons make a dialog dismissable.
      {"Print", {kOk, kUncaptioned, kUncaptioned, kText}, "pm5", 0},
      {"Print", {kOk, kCancel}, "pm5", -1},
      {"Print", {kUncaptioned, kOk, kText, {"Button", "Options"}}, "pm5", -1},
      {"Print", {}, "pm5", 0},
      {"Print", {kText, {"Static", "Two"}, kOk}, "pm5", 0},
      {"Quillset", {kCancel, kText}, "pm5", 0},
      {"Print", {kOk, kCancel}, "PM5", -1},
      {"Print", {kOk}, "PM5", -1},
  };
  Peer* application = StartPeer(false);
  Peer* program = StartPeer();
  ASSERT_TRUE(application && program);
  for (const DismissCase& test : cases) {
    const uint32_t dialog = application->Create("#32770", kPopup | kVisible, 0, 0, test.caption);
    std::string shown = std::string("\"") + test.caption + "\" " + test.extension + " {";
    for (const Child& child : test.children) {
      application->Create(child.window_class, kChild | kVisible, dialog, 0, child.caption);
      shown += std::string(" ") + child.window_class + ":\"" + child.caption + "\"";
    }
    shown += " }";
    EXPECT_EQ(
        program->CallForResult("oktodismiss " + std::to_string(dialog) + " " + test.extension),
        test.expected)
        << shown;
  }
}

TEST_F(DismissTest, OnlyTheDialogsOwnChildrenCount) {
  Peer* application = StartPeer(false);
  Peer* program = StartPeer();
  ASSERT_TRUE(application && program);
  // Two captioned buttons inside a group box of a "pm5" dialog, and an "OK" inside a
  // "Quillset" dialog's panel: grandchildren are not looked at.
  for (const char* caption : {"Print", "Quillset"}) {
    const uint32_t dialog = application->Create("#32770", kPopup, 0, 0, caption);
    application->Create("Button", kChild, dialog, 0, "Cancel");
    const uint32_t group = application->Create("Static", kChild, dialog, 0, "");
    application->Create("Button", kChild, group, 0, "OK");
    application->Create("Button", kChild, group, 0, "Apply");
    const std::string extension = std::string(caption) == "Print" ? "pm5" : "frm";
    EXPECT_EQ(program->CallForResult("oktodismiss " + std::to_string(dialog) + " " + extension), 0)
        << caption;
  }
}

TEST_F(DismissTest, WindowsThatCannotBeReadDoNotMatch) {
  Peer* program = StartPeer();
  ASSERT_NE(program, nullptr);
  for (const char* window : {"0", "4000000000"}) {
    EXPECT_EQ(program->CallForResult(std::string("oktodismiss ") + window + " frm"), -1) << window;
    EXPECT_EQ(program->CallForResult(std::string("oktodismiss ") + window + " pm5"), 0) << window;
    EXPECT_EQ(program->CallForResult(std::string("oktodismiss ") + window + " qxd"), -1) << window;
  }
}

}  // namespace
}  // namespace nb::supportlib::testing
