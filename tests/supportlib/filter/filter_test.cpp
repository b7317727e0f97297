// The dialog filter across processes: one peer plays the program and calls InstallHooks and
// RemoveHooks; other peers create windows while the filter is on. The filter must strip the
// system-modal bit from their popups before the windows exist, remember one dialog per process,
// and post the click for the installation's button into the dialog's process when the dialog
// is activated or deactivated.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/supportlib/filter/desktop_session.h"

namespace nb::supportlib::testing {
namespace {

constexpr uint32_t kSystemModalPopup = kPopup | kSystemModal;

// A dialog made by a peer: its handle and its controls by identifier.
struct Dialog {
  uint32_t handle = 0;
  uint32_t recorded_style = 0;
  std::map<uint32_t, uint32_t> controls;
};

Dialog MakeDialog(Peer& owner, const std::string& window_class, uint32_t style, uint32_t parent,
                  const std::vector<uint32_t>& control_ids) {
  Dialog dialog;
  dialog.handle = owner.Create(window_class, style, parent, 0, "Answer me", &dialog.recorded_style);
  for (uint32_t identifier : control_ids)
    dialog.controls[identifier] = owner.Create("Button", kChild | kVisible, dialog.handle,
                                               identifier, "Button" + std::to_string(identifier));
  return dialog;
}

// The clicks the filter posted to dialog when it was last activated through its owner.
std::vector<PostedCommand> ActivateAndCollect(Peer& owner, uint32_t window) {
  EXPECT_EQ(owner.Call("focus " + std::to_string(window)), "ok");
  return owner.TakeCommands();
}

// Every click went to the dialog, for the control expected, with its handle and code 0.
void ExpectClicks(const std::vector<PostedCommand>& clicks, const Dialog& dialog,
                  std::optional<uint32_t> expected, const std::string& context) {
  if (!expected) {
    EXPECT_TRUE(clicks.empty()) << context << ": " << clicks.size() << " unexpected clicks";
    return;
  }
  EXPECT_FALSE(clicks.empty()) << context << ": no click for control " << *expected;
  for (const PostedCommand& click : clicks) {
    EXPECT_EQ(click.window, dialog.handle) << context;
    EXPECT_EQ(click.identifier, *expected) << context;
    EXPECT_EQ(click.code, 0u) << context;
    EXPECT_EQ(click.control, dialog.controls.at(*expected)) << context;
  }
}

using FilterTest = DesktopTest;

TEST_F(FilterTest, OnlyQxdAndSamSwitchTheFilterOn) {
  Peer* program = StartPeer();
  Peer* other = StartPeer(false);
  ASSERT_TRUE(program && other);
  for (const char* extension :
       {"QXD", "Qxd", ".qxd", "qxd.", "qxdx", "SAM", ".sam", "frm", "pm5", "doc", "-", "null"})
    EXPECT_EQ(program->CallForResult(std::string("install ") + extension), 0) << extension;
  EXPECT_EQ(program->CallForResult("remove"), -1);

  // Nothing was installed: a system-modal popup keeps its bit, in both processes.
  for (Peer* creator : {other, program}) {
    uint32_t style = 0;
    creator->Create("#32770", kSystemModalPopup, 0, 0, "Still modal", &style);
    EXPECT_EQ(style, kSystemModalPopup);
  }
}

// One row: the program's calls in order, the dialog's controls, and the control the filter
// clicks (none: nothing is posted). Each row runs with the dialog made by the program itself and
// by another process: the button is the installation's in every process of the desktop.
struct ClickCase {
  const char* name;
  std::vector<std::string> program_calls;
  std::vector<uint32_t> controls;
  std::optional<uint32_t> clicked;
  bool filter_on = true;
};

void PrintTo(const ClickCase& test, std::ostream* out) {
  *out << test.name;
}

class FilterClickTest : public DesktopTest,
                        public ::testing::WithParamInterface<std::tuple<ClickCase, bool>> {};

TEST_P(FilterClickTest, ActivationClicksTheButtonOfTheRememberedPopup) {
  const auto& [test, dialog_in_program] = GetParam();
  Peer* program = StartPeer();
  ASSERT_NE(program, nullptr);
  Peer* owner = dialog_in_program ? program : StartPeer(false);
  ASSERT_NE(owner, nullptr);
  for (const std::string& call : test.program_calls)
    EXPECT_EQ(program->CallForResult(call), -1) << call;

  const Dialog dialog = MakeDialog(*owner, "#32770", kSystemModalPopup, 0, test.controls);
  EXPECT_EQ(dialog.recorded_style, test.filter_on ? kPopup : kSystemModalPopup);
  ExpectClicks(ActivateAndCollect(*owner, dialog.handle), dialog, test.clicked, test.name);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, FilterClickTest,
    ::testing::Combine(
        ::testing::Values(
            ClickCase{"QxdClicksTwo", {"install qxd"}, {1, 2}, 2},
            ClickCase{"SamClicksOne", {"install sam"}, {1, 2}, 1},
            ClickCase{"SecondInstallKeepsTwo", {"install qxd", "install sam"}, {1, 2}, 2},
            ClickCase{"SecondInstallKeepsOne", {"install sam", "install qxd"}, {1, 2}, 1},
            ClickCase{
                "ReinstallTakesTheNewButton", {"install qxd", "remove", "install sam"}, {1, 2}, 1},
            ClickCase{"SevenStandsInForTwo", {"install qxd"}, {7}, 7},
            ClickCase{"TwoBeforeSeven", {"install qxd"}, {7, 2}, 2},
            ClickCase{"SixStandsInForOne", {"install sam"}, {6}, 6},
            // Controls 0 and 5 are what a filter without a button would try.
            ClickCase{"QxdNeitherButtonNoClick", {"install qxd"}, {0, 1, 5, 6}, std::nullopt},
            ClickCase{"SamNeitherButtonNoClick", {"install sam"}, {0, 2, 5, 7}, std::nullopt},
            ClickCase{"RemovedFilterDoesNothing",
                      {"install qxd", "remove"},
                      {0, 2, 5, 7},
                      std::nullopt,
                      false}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ClickCase, bool>>& row) {
      return std::string(std::get<0>(row.param).name) +
             (std::get<1>(row.param) ? "_InTheProgram" : "_InAnotherProcess");
    });

// One process that loaded the library itself (but never installed the filter), one that has it
// only from the hook.
TEST_F(FilterTest, EachProcessRemembersItsOwnDialog) {
  Peer* program = StartPeer();
  Peer* first = StartPeer();
  Peer* second = StartPeer(false);
  ASSERT_TRUE(program && first && second);
  ASSERT_EQ(program->CallForResult("install sam"), -1);
  const Dialog in_program = MakeDialog(*program, "#32770", kSystemModalPopup, 0, {1});
  const Dialog in_first = MakeDialog(*first, "#32770", kSystemModalPopup, 0, {6});
  const Dialog in_second = MakeDialog(*second, "#32770", kSystemModalPopup, 0, {1});
  ExpectClicks(ActivateAndCollect(*first, in_first.handle), in_first, 6, "first");
  ExpectClicks(ActivateAndCollect(*second, in_second.handle), in_second, 1, "second");
  ExpectClicks(ActivateAndCollect(*program, in_program.handle), in_program, 1, "program");
}

TEST_F(FilterTest, OnlyTheFirstSystemModalPopupIsRememberedUntilItIsDestroyed) {
  Peer* program = StartPeer();
  Peer* other = StartPeer(false);
  ASSERT_TRUE(program && other);
  ASSERT_EQ(program->CallForResult("install qxd"), -1);

  const Dialog first = MakeDialog(*other, "#32770", kSystemModalPopup, 0, {2});
  const Dialog second = MakeDialog(*other, "#32770", kSystemModalPopup | kVisible, 0, {2});
  // Both lose the bit, as the desktop records them for every process.
  EXPECT_EQ(first.recorded_style, kPopup);
  EXPECT_EQ(second.recorded_style, kPopup | kVisible);
  EXPECT_EQ(program->Call("style " + std::to_string(second.handle)), "style 90000000");

  ExpectClicks(ActivateAndCollect(*other, second.handle), second, std::nullopt, "second");
  ExpectClicks(ActivateAndCollect(*other, first.handle), first, 2, "first");
  // Deactivation counts as well: the first is clicked again as the second takes over.
  ExpectClicks(ActivateAndCollect(*other, second.handle), first, 2, "first, deactivated");

  // Once the remembered popup is gone, the next candidate is remembered.
  EXPECT_EQ(other->Call("destroy " + std::to_string(first.handle)), "ok");
  const Dialog third = MakeDialog(*other, "#32770", kSystemModalPopup, 0, {2});
  ExpectClicks(ActivateAndCollect(*other, third.handle), third, 2, "third");
}

TEST_F(FilterTest, OnlyPopupsLoseTheSystemModalBit) {
  Peer* program = StartPeer();
  Peer* other = StartPeer(false);
  ASSERT_TRUE(program && other);
  ASSERT_EQ(program->CallForResult("install sam"), -1);
  const uint32_t parent = other->Create("Static", kPopup, 0, 0, "Parent");

  struct StyleCase {
    const char* window_class;
    uint32_t style;
    uint32_t parent;
    uint32_t recorded;
  };
  const StyleCase cases[] = {
      {"#32770", kSystemModalPopup | 0x00C80080u, 0, kPopup | 0x00C80080u},
      {"#32770", kSystemModalPopup | kVisible, 0, kPopup | kVisible},
      {"Static", kSystemModalPopup, 0, kPopup},
      {"#32770", kOverlapped | kSystemModal, 0, kOverlapped | kSystemModal},
      {"Button", kChild | kSystemModal, parent, kChild | kSystemModal},
      {"#32770", kPopup | 0x80u, 0, kPopup | 0x80u},
  };
  for (const StyleCase& test : cases) {
    uint32_t recorded = 0;
    other->Create(test.window_class, test.style, test.parent, 0, "Styled", &recorded);
    EXPECT_EQ(recorded, test.recorded) << test.window_class << " " << std::hex << test.style;
  }
}

// A "#32770" made by a process whose parent (owner) window has the given class.
struct RuntimeOwnerCase {
  const char* owner_class;
  const char* dialog_class;
  uint32_t dialog_style;
  bool remembered;
};

TEST_F(FilterTest, DialogsOfFormsRuntimeProgramsAreRemembered) {
  Peer* program = StartPeer();
  ASSERT_NE(program, nullptr);
  ASSERT_EQ(program->CallForResult("install qxd"), -1);
  const RuntimeOwnerCase cases[] = {
      {"ThunderRTMain", "#32770", kPopup, true},
      {"ThunderMain", "#32770", kPopup | 0x80u, true},
      {"ThunderRTMain", "#32770", kOverlapped, false},  // owned, but GetParent is none
      {"thunderrtmain", "#32770", kPopup, false},
      {"ThunderRTMain5", "#32770", kPopup, false},
      {"Thunder", "#32770", kPopup, false},
      {"ThunderRTMain", "#32771", kPopup, false},
      {nullptr, "#32770", kPopup, false},
  };
  for (const RuntimeOwnerCase& test : cases) {
    // A fresh process for each case: nothing is remembered there yet.
    Peer* runtime = StartPeer(false);
    ASSERT_NE(runtime, nullptr);
    uint32_t owner = 0;
    if (test.owner_class != nullptr) {
      EXPECT_EQ(runtime->Call(std::string("register ") + test.owner_class), "ok");
      owner = runtime->Create(test.owner_class, kOverlapped, 0, 0, "Runtime");
    }
    const Dialog dialog = MakeDialog(*runtime, test.dialog_class, test.dialog_style, owner, {2});
    const std::string context = std::string(test.owner_class ? test.owner_class : "no owner") +
                                " / " + test.dialog_class + " / " +
                                std::to_string(test.dialog_style);
    ExpectClicks(ActivateAndCollect(*runtime, dialog.handle), dialog,
                 test.remembered ? std::optional<uint32_t>(2) : std::nullopt, context);
    EXPECT_TRUE(runtime->Stop());
  }
}

TEST_F(FilterTest, TheProgramsOwnRuntimeDialogIsRememberedWithItsButton) {
  Peer* program = StartPeer();
  ASSERT_NE(program, nullptr);
  ASSERT_EQ(program->CallForResult("install qxd"), -1);
  EXPECT_EQ(program->Call("register ThunderRTMain"), "ok");
  const uint32_t owner = program->Create("ThunderRTMain", kOverlapped, 0, 0, "Program");
  const Dialog dialog = MakeDialog(*program, "#32770", kPopup, owner, {1, 2});
  ExpectClicks(ActivateAndCollect(*program, dialog.handle), dialog, 2, "program's own dialog");
}

TEST_F(FilterTest, RemovingTheFilterStopsIt) {
  Peer* program = StartPeer();
  Peer* other = StartPeer(false);
  ASSERT_TRUE(program && other);
  ASSERT_EQ(program->CallForResult("install qxd"), -1);
  EXPECT_EQ(program->CallForResult("remove"), -1);
  EXPECT_EQ(program->CallForResult("remove"), -1);
  uint32_t style = 0;
  other->Create("#32770", kSystemModalPopup, 0, 0, "After", &style);
  EXPECT_EQ(style, kSystemModalPopup);
}

TEST_F(FilterTest, FreeingTheLibraryLeavesAnInstalledFilterWorking) {
  Peer* program = StartPeer();
  Peer* other = StartPeer(false);
  ASSERT_TRUE(program && other);
  ASSERT_EQ(program->CallForResult("install qxd"), -1);
  // The unload does not remove the filter, and the program's own windows still pass through it.
  EXPECT_EQ(program->Call("unload"), "ok");
  EXPECT_EQ(program->Call("loaded"), "loaded 1");
  for (Peer* creator : {program, other}) {
    uint32_t style = 0;
    creator->Create("#32770", kSystemModalPopup, 0, 0, "Filtered", &style);
    EXPECT_EQ(style, kPopup);
  }
  // Once the filter is removed, freeing the library unloads it.
  EXPECT_EQ(program->Call("load " + LibraryPath()), "ok");
  EXPECT_EQ(program->CallForResult("remove"), -1);
  EXPECT_EQ(program->Call("unload"), "ok");
  EXPECT_EQ(program->Call("loaded"), "loaded 0");
  uint32_t style = 0;
  program->Create("#32770", kSystemModalPopup, 0, 0, "Unfiltered", &style);
  EXPECT_EQ(style, kSystemModalPopup);
}

TEST_F(FilterTest, AFailedInstallationLeavesNothingToRemove) {
  Peer* program = StartPeerWithoutDesktop();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->CallForResult("install qxd"), -1);
  EXPECT_EQ(program->CallForResult("install sam"), -1);
  // With a handle stored the unhook would be tried, and fail without a desktop.
  EXPECT_EQ(program->CallForResult("remove"), -1);
}

TEST_F(FilterTest, AFailedRemovalKeepsTheFilterForAnotherTry) {
  Peer* program = StartPeer();
  ASSERT_NE(program, nullptr);
  ASSERT_EQ(program->CallForResult("install qxd"), -1);
  StopDesktop();
  EXPECT_EQ(program->CallForResult("remove"), 0);
  EXPECT_EQ(program->CallForResult("remove"), 0);
  // Still installed as far as the library knows: a second install keeps it.
  EXPECT_EQ(program->CallForResult("install sam"), -1);
  EXPECT_EQ(program->CallForResult("remove"), 0);
}

}  // namespace
}  // namespace nb::supportlib::testing
