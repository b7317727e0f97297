// The Document Type dialog of the real program in a world of its own, typed into with deskctl as
// an administrator would: File > Document Types from the main window, Do Not Process saved, a
// dialog entry added through the New Dialog Handler dialog and saved at Close, and a change
// discarded at Close; nbostrel.ini of the world holds exactly what was saved.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/store_file.h"
#include "tests/support/program_world.h"

extern char** environ;

namespace nb::testing {
namespace {

using std::chrono::milliseconds;

// Runs deskctl with the arguments in this process's environment (the world's desktop); its exit
// status, or -1 when it did not end within the limit (it is then killed).
int Deskctl(const std::vector<std::string>& arguments, milliseconds limit = milliseconds(20000)) {
  std::vector<std::string> argv{std::string(NB_BIN_DIR) + "/deskctl"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv)
    pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0)
    return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Keys(const std::string& keys) {
  return Deskctl({"keys", keys}) == 0;
}

// Waits (bounded) until condition holds.
bool Eventually(const std::function<bool()>& condition, milliseconds limit = milliseconds(10000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

class DocTypesProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.ready()) << world_.problem();
    // Sorts before every type the world registers, so it is the one shown first.
    const auto imported = registry::ImportIntoStore(
        "[HKEY_CLASSES_ROOT\\.0nb]\n@=\"nbtestfile\"\n"
        "[HKEY_CLASSES_ROOT\\nbtestfile]\n@=\"Test Document\"\n"
        "[HKEY_CLASSES_ROOT\\nbtestfile\\shell\\print\\command]\n@=\"nbtextapp.exe /p %1\"\n");
    ASSERT_TRUE(imported.ok()) << imported.error().description;
    ASSERT_TRUE(world_.StartMakerServer()) << world_.DesktopLog();
    ASSERT_GT(world_.StartProgram(), 0);
    main_window_ = world_.WaitForWindow("Veltrex Duvivez", milliseconds(20000));
    ASSERT_NE(main_window_, 0u) << world_.ProgramLog();
  }
  void TearDown() override {
    if (world_.Signal(SIGTERM))
      (void)world_.WaitForExit(milliseconds(10000));
  }

  // Opens the dialog from the File menu; its window.
  uint32_t OpenDialog() {
    EXPECT_TRUE(Keys("%fd"));
    return world_.WaitForWindow("Document Type ");
  }
  bool Gone(uint32_t window) {
    return Eventually([this, window] { return !world_.WindowText(window).has_value(); });
  }
  std::optional<std::string> Value(const char* key) const {
    return world_.ProfileValue("nbostrel.ini", ".0nb", key);
  }

  ProgramWorld world_;
  uint32_t main_window_ = 0;
};

TEST_F(DocTypesProgramTest, WhatIsSavedLandsInTheSettingsFileAndADiscardedChangeDoesNot) {
  // Do Not Process, Save, Close: written, and Close asks nothing more.
  uint32_t dialog = OpenDialog();
  ASSERT_NE(dialog, 0u) << world_.ProgramLog();
  ASSERT_TRUE(Keys("%n%s"));
  ASSERT_TRUE(Eventually([this] { return Value("Skip") == "1"; }));
  ASSERT_TRUE(Keys("%c"));
  ASSERT_TRUE(Gone(dialog));

  // An entry typed and added, Do Not Process cleared; Close asks and Yes writes both.
  dialog = OpenDialog();
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(Keys("%n%tSave As%k{%}{{}F4{}}%a"));
  const uint32_t name_dialog = world_.WaitForWindow("New Dialog Handler");
  ASSERT_NE(name_dialog, 0u);
  ASSERT_TRUE(Keys("Save As~"));  // the blank is refused
  ASSERT_TRUE(Gone(name_dialog));
  EXPECT_EQ(Value("SaveAs"), std::nullopt);  // nothing written before Save or Close
  ASSERT_TRUE(Keys("%c"));
  const auto question = world_.AnswerMessageBox("Veltrex Duvivez", "Yes");
  ASSERT_TRUE(question.has_value());
  EXPECT_NE(std::find(question->begin(), question->end(),
                      "Save changes to the configuration options for .0nb files?"),
            question->end());
  ASSERT_TRUE(Gone(dialog));
  EXPECT_EQ(Value("SaveAs"), "Save As,%{F4}");
  EXPECT_EQ(Value("Skip"), std::nullopt);

  // A change answered No at Close: the section stays as it was.
  dialog = OpenDialog();
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(Keys("%n%c"));
  ASSERT_TRUE(world_.AnswerMessageBox("Veltrex Duvivez", "No").has_value());
  ASSERT_TRUE(Gone(dialog));
  EXPECT_EQ(Value("Skip"), std::nullopt);
  EXPECT_EQ(Value("SaveAs"), "Save As,%{F4}");
}

}  // namespace
}  // namespace nb::testing
