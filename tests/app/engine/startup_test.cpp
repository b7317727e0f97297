// Start-up, close requests and shutdown with a fake main window and a fake engine over real
// profile files in a scratch world: the order of the steps, the second copy refused by the lock
// (and, on a private desktop, by the window search), the restore question, the modes, the
// merge, the close requests, Exit, the Maker's server started from the system directory, and
// the root locations saved when the session ends during a run.
#include "app/engine/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config/profile_helpers.h"
#include "app/maker/maker_client.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"
#include "platform/profile/profile.h"
#include "platform/win32/win32.h"
#include "tests/support/desktop_world.h"
#include "tests/support/scratch_world.h"

namespace nb::testing {
namespace {

using Steps = std::vector<std::string>;

// Both texts are compared whole with recorded "box ..." steps, so a change of wording in the
// program must be repeated here.
constexpr std::string_view kAlreadyRunning = "Veltrex Duvivez is already running";
constexpr std::string_view kStopAndExit = "Stop Veltrex Duvivez and exit?";
// FakeWindow reports this name and the window search test registers a class under it. The search
// can find that window only while both use the same name.
constexpr const char* kClassName = "NbTestMainForm";

// Boxes go into the step list, answered in turn from a queue (then by their default button).
class StepBoxes : public forms::MessageBoxes {
 public:
  explicit StepBoxes(Steps& steps) : steps_(steps) {}
  int Show(std::string_view text, uint32_t style, std::string_view title) override {
    // The text is recorded before the answer is chosen, so a box keeps its place among the window
    // and engine steps even when it is answered by default.
    steps_.push_back("box " + std::string(text));
    styles.push_back(style);
    EXPECT_EQ(title, "Veltrex Duvivez");
    // Tests queue answers only for the boxes whose answer matters. Each queued answer is used once
    // and removed, and one left over would go to the next box shown.
    if (answers.empty())
      return forms::DefaultAnswer(style);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<int> answers;
  std::vector<uint32_t> styles;

 private:
  Steps& steps_;
};

// Calls whose order matters to start-up and closing add a step; the others do nothing or give a
// plain answer, so the expected lists stay short and can be compared whole.
class FakeWindow : public engine::ProgramWindow {
 public:
  explicit FakeWindow(Steps& steps) : steps_(steps) {}
  std::string StartButtonTag() const override { return start_tag; }
  bool AutomaticModeSelected() const override { return automatic; }
  std::string FrequencyTag() const override { return frequency_tag; }
  bool TimerEnabled() const override { return false; }
  void DisableTimer() override {}
  Status EnableTimer() override { return Ok(); }
  void SetTimerInterval(uint16_t) override {}
  std::string TimerTag() const override { return ""; }
  void SetTimerTag(std::string_view) override {}
  void SetStatusCaption(std::string_view) override {}
  std::string DdeStatusText() const override { return ""; }
  Status SetDdeStatusText(std::string_view) override { return Ok(); }
  Status SetDdeStatusLinkMode(int) override { return Ok(); }
  Status SetDdeStatusLinkTopic(std::string_view) override { return Ok(); }
  Status SetDdeStatusLinkItem(std::string_view) override { return Ok(); }
  void EnableRunControls(bool) override {}
  void ShowDirName(const config::SettingsRecord&, int) override {}
  void SetStartTag(std::string_view tag) override { start_tag = tag; }
  std::string ConvertTag() const override { return ""; }
  void SetConvertTag(std::string_view) override {}
  bool MainWindowEnabled() const override { return enabled; }
  // The value is stored as well as recorded, because MainWindowEnabled reads it back.
  void SetMainWindowEnabled(bool value) override {
    enabled = value;
    steps_.push_back(value ? "enable" : "disable");
  }
  // Recording is all that happens here: no close request or unload follows by itself. A test that
  // wants the rest of the closing calls CloseByCode.
  void CloseMainWindow() override { steps_.push_back("close"); }
  std::string WindowClassName() const override { return kClassName; }
  void SetCaption(std::string_view caption) override {
    steps_.push_back("caption " + std::string(caption));
  }
  void CenterOnScreen() override { steps_.push_back("center"); }
  // The period alone goes into the step, which is enough to tell which settings were shown: 15
  // when no profile sets one, 60 after the merge.
  void ShowSettings(const config::SettingsRecord& settings) override {
    steps_.push_back("show settings period " + std::to_string(settings.Period));
  }
  void ShowMainWindow() override { steps_.push_back("show window"); }
  void QuitHelp() override { steps_.push_back("quit help"); }

  std::string start_tag = "0";
  bool automatic = false;
  // Tests whose profile holds another period set this tag to the same number, as the program's
  // window would show it, before they check what is saved.
  std::string frequency_tag = "15";
  bool enabled = true;

 private:
  // The list belongs to the test and is shared with the boxes and the engine, so entries from all
  // three stand in the order of the calls. It must outlive them.
  Steps& steps_;
};

// Records the inputs and commands; a stop ends the run at the next tick, whose end step puts
// the input location back to its root as the engine's does.
class FakeEngine : public engine::RunCommands {
 public:
  // The settings are held by reference because the end of a stopped run writes the input location
  // into the very record that Startup saves.
  FakeEngine(Steps& steps, config::SettingsRecord& settings) : steps_(steps), settings_(settings) {}
  void HandleInput(int16_t input) override {
    steps_.push_back("input " + std::to_string(input));
    // A stop by itself leaves the run going; it only prepares the end. Callers have to send a
    // timer input afterwards, seen in the session-end test as "input 2" followed by "input 3".
    if (input == engine::kInputStop)
      stopping_ = true;
    // A tick with no stop before it, or with no run going, is recorded and changes nothing.
    if (input == engine::kInputTimer && stopping_ && running) {
      settings_.Locations[config::SLOT_INPUT] = root_input;
      running = false;
    }
  }
  void StartCommand() override { steps_.push_back("start"); }
  void ConvertCommand() override { steps_.push_back("convert"); }
  void StopRun() override { steps_.push_back("stop run"); }
  bool RunInProgress() const override { return running; }

  bool running = false;
  // A test that stops a run must set this first, or the end of the run would put an empty input
  // location into the settings.
  std::string root_input;

 private:
  Steps& steps_;
  config::SettingsRecord& settings_;
  // Nothing sets this back to false, so one fake engine serves for one stopped run.
  bool stopping_ = false;
};

// One copy of the program's pieces.
struct Program {
  // The members are built in the order of their declaration and destroyed in reverse. Startup
  // comes last, so the objects it is given exist before it and are still there while it is
  // destroyed.
  explicit Program(Steps& steps)
      : window(steps), engine(steps, settings), startup(settings, window, engine, options, line) {}
  config::SettingsRecord settings;
  FakeWindow window;
  FakeEngine engine;
  engine::MakerOptionControl options;
  engine::CommandLine line;
  engine::Startup startup;
};

// The tests share one step list for boxes, window and engine, and clear it between phases so that
// a comparison covers one phase only.
class StartupTest : public ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    // No client library by default: its calls fail with 48 and are ignored.
    maker::UnloadMakerLibraries();
    // This host directory is what the tests call c:\in.
    MakeDir("drive_c/in");
  }
  void TearDown() override {
    // A test may have caused the libraries to be loaded; they are dropped here so that the next
    // test starts without them.
    maker::UnloadMakerLibraries();
    ScratchWorldTest::TearDown();
  }
  // The lock lies in the scratch world, so two copies in one test meet on the same file and a copy
  // running outside cannot disturb them.
  std::string LockPath() const { return Host("drive_c/nbpostrl.lck"); }
  // The default "<missing>" lets a test tell a key that was not written from one written with an
  // empty value.
  std::string Setting(const char* key) {
    return config::GetProfileText("nbostrel.ini", "Settings", key, "<missing>");
  }
  // What the runtime does after CloseMainWindow: the close request by code, then Unload.
  void CloseByCode(Program& program) {
    // The request answers through cancel: zero lets the closing go on. A nonzero value fails the
    // test here, yet OnUnload is still called.
    int cancel = 0;
    program.startup.OnQueryUnload(cancel, forms::kFormCode);
    EXPECT_EQ(cancel, 0);
    program.startup.OnUnload();
  }

  // The order of these three matters: boxes keeps a reference to steps, and scope installs boxes.
  // Destruction runs the other way, so the boxes are uninstalled before they go.
  Steps steps;
  StepBoxes boxes{steps};
  forms::ScopedMessageBoxes scope{&boxes};
};

TEST_F(StartupTest, InteractiveStartRunsTheStepsInOrder) {
  Program program(steps);
  // The path has to be set before OnLoad, because that is where the lock is taken.
  program.startup.SetInstanceLockPath(LockPath());
  ASSERT_TRUE(program.startup.OnLoad(""));
  // Comparing the whole list also shows that no box appeared and no run was started. The engine
  // gets its initial input after the settings are shown and before the window is.
  EXPECT_EQ(steps, (Steps{"center", "caption Veltrex Duvivez", "show settings period 15", "input 0",
                          "show window"}));
  EXPECT_FALSE(Exists("drive_c/windows/nbostrel.ini")) << "nothing is written at start";

  steps.clear();
  // Settings reach the profile in the closing calls: the file did not exist just before, and
  // Period can be read from it afterwards.
  CloseByCode(program);
  EXPECT_EQ(steps, (Steps{"quit help"}));
  EXPECT_EQ(Setting("Period"), "15");
}

TEST_F(StartupTest, StartSwitchStartsARunOnlyInInteractiveMode) {
  WriteFile("drive_c/in/a.doc", "x");
  // Only the last steps are compared, since the beginning is the same for the cases. The tail is
  // contiguous, so {"input 0", "close"} also shows that close mode neither starts a run nor
  // converts the named file.
  struct Case {
    const char* command_line;
    Steps tail;
  };
  const Case cases[] = {
      {"/s", {"input 0", "show window", "start"}},
      {"-S -d", {"input 0", "show window", "start"}},
      {"/s c:\\in\\a.doc", {"input 0", "convert", "show window"}},
      {"/v /s c:\\in\\a.doc", {"input 0", "close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    steps.clear();
    Program program(steps);
    ASSERT_TRUE(program.startup.OnLoad(c.command_line));
    // Without this guard a short list would make the iterator below point before the beginning of
    // the vector.
    ASSERT_GE(steps.size(), c.tail.size());
    EXPECT_EQ(Steps(steps.end() - static_cast<long>(c.tail.size()), steps.end()), c.tail);
  }
}

TEST_F(StartupTest, ASecondCopyOnTheSameLockEndsAtOnceAndWritesNothing) {
  Program first(steps);
  first.startup.SetInstanceLockPath(LockPath());
  ASSERT_TRUE(first.startup.OnLoad(""));
  // The first copy stays alive to the end of the test and so keeps the lock while the second one
  // tries to start.
  steps.clear();
  {
    Program second(steps);
    second.startup.SetInstanceLockPath(LockPath());
    // Close mode gets the same refusal: after the box there is not even a "close" step, and OnLoad
    // returns false.
    EXPECT_FALSE(second.startup.OnLoad("/v"));
    EXPECT_EQ(steps, (Steps{"center", "box " + std::string(kAlreadyRunning)}));
    EXPECT_EQ(boxes.styles.back(), forms::kMbOkOnly | forms::kMbExclamation);
  }
  EXPECT_FALSE(Exists("drive_c/windows/nbostrel.ini"));
  struct stat info {};
  ASSERT_EQ(stat(LockPath().c_str(), &info), 0);
  // The mask drops the file type bits. What remains must be read and write for the owner and
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StartupTest, TheLockGoesWithTheCopyThatHeldIt) {
  {
    Program first(steps);
    first.startup.SetInstanceLockPath(LockPath());
    ASSERT_TRUE(first.startup.OnLoad(""));
  }
  // The first copy was destroyed at the end of its block without any closing call, so its
  // destruction alone has to release the lock.
  steps.clear();
  Program next(steps);
  next.startup.SetInstanceLockPath(LockPath());
  EXPECT_TRUE(next.startup.OnLoad(""));
  EXPECT_EQ(steps.front(), "center");
  // A refusal would have put a box in this place, as in the test before.
  EXPECT_EQ(steps[1], "caption Veltrex Duvivez");
}

TEST_F(StartupTest, RestoreQuestionAfterACrashedRunComesBeforeTheSettings) {
  for (const int answer : {forms::kIdYes, forms::kIdNo}) {
    SCOPED_TRACE(answer);
    // These three entries are what a crashed run leaves: the Maker as the default printer, the
    // earlier printer kept in the program's own profile, and the mark Saved=1. They are written
    // again in each round because the answer Yes changes them.
    ASSERT_NE(
        WritePrivateProfileStringA("windows", "device", "Nimbrel Maker,nbmaker,DISK:", "win.ini"),
        0);
    ASSERT_NE(WritePrivateProfileStringA("Maker", "device", "Other,drv,LPT1:", "nbostrel.ini"), 0);
    ASSERT_NE(WritePrivateProfileStringA("Maker", "Saved", "1", "nbostrel.ini"), 0);
    steps.clear();
    boxes.answers = {answer};
    Program program(steps);
    ASSERT_TRUE(program.startup.OnLoad(""));
    ASSERT_GE(steps.size(), 4u);
    // rfind with position 0 tests for a prefix, so the rest of the question may change. Index 2 is
    // the step after "center" and the caption.
    EXPECT_EQ(steps[2].rfind("box Veltrex Duvivez was unable to restore", 0), 0u) << steps[2];
    EXPECT_EQ(steps[3], "show settings period 15");
    const std::string device = config::GetProfileText("win.ini", "windows", "device", "");
    const std::string saved = config::GetProfileText("nbostrel.ini", "Maker", "Saved", "");
    // Yes puts the kept printer back and clears the mark. No leaves both as they were, so the mark
    // is still set at the next start.
    if (answer == forms::kIdYes) {
      EXPECT_EQ(device, "Other,drv,LPT1:");
      EXPECT_EQ(saved, "0");
    } else {
      EXPECT_EQ(device, "Nimbrel Maker,nbmaker,DISK:");
      EXPECT_EQ(saved, "1");
    }
  }
}

TEST_F(StartupTest, CloseModeSavesTheLoadedSettings) {
  ASSERT_NE(WritePrivateProfileStringA("Settings", "Period", "120", "nbostrel.ini"), 0);
  Program program(steps);
  program.window.frequency_tag = "120";
  ASSERT_TRUE(program.startup.OnLoad("/v"));
  EXPECT_EQ(steps.back(), "close");
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "show window"), 0);
  CloseByCode(program);
  EXPECT_EQ(Setting("Period"), "120");
  // The profile held nothing but Period before, so the presence of InputDir shows that the other
  // settings are written too.
  EXPECT_NE(Setting("InputDir"), "<missing>");
}

TEST_F(StartupTest, MergeQuestionMergesOrConverts) {
  // The file is made with a lower-case name and first passed in upper case, so the path has to be
  // found without regard to case.
  WriteFile("drive_c/cfg/nbextra.ini", "[Settings]\nPeriod=60\n");
  {
    // Only the question gets a queued answer; the message that reports the merge is answered by
    // its default button.
    boxes.answers = {forms::kIdYes};
    Program program(steps);
    program.window.frequency_tag = "60";
    ASSERT_TRUE(program.startup.OnLoad("C:\\CFG\\NBEXTRA.INI"));
    const Steps tail(steps.end() - 5, steps.end());
    EXPECT_EQ(tail, (Steps{"input 0", "box Merge this file into your current initialization file?",
                           "box The new initialization file entries were merged successfully.",
                           "show settings period 60", "close"}));
    EXPECT_EQ(program.settings.Period, 60);
    CloseByCode(program);
    EXPECT_EQ(Setting("Period"), "60");
  }
  // The period is set to 30 so that an unwanted merge, which would bring in 60, shows up in the
  // check at the end.
  ASSERT_NE(WritePrivateProfileStringA("Settings", "Period", "30", "nbostrel.ini"), 0);
  steps.clear();
  {
    boxes.answers = {forms::kIdNo};
    Program program(steps);
    ASSERT_TRUE(program.startup.OnLoad("c:\\cfg\\nbextra.ini"));
    const Steps tail(steps.end() - 4, steps.end());
    EXPECT_EQ(tail, (Steps{"input 0", "box Merge this file into your current initialization file?",
                           "convert", "show window"}));
    // After No the file is treated as a document to convert, and its name stands in the list as it
    // was typed.
    EXPECT_EQ(program.line.FileList, "c:\\cfg\\nbextra.ini");
    EXPECT_EQ(program.settings.Period, 30);
  }
}

// While a run is going, the control menu and the task manager lead to the question; a close by
// code or by the end of the session goes through without one. Yes cancels the request as well: it
// disables the window and stops the run, and the engine closes a disabled window when the run
// ends.
TEST_F(StartupTest, CloseRequestsDuringARunAskAndAreCancelled) {
  struct Case {
    int reason;
    bool running;
    int answer;
    bool cancelled;
    Steps steps;
  };
  const std::string ask = "box " + std::string(kStopAndExit);
  const Case cases[] = {
      {forms::kFormControlMenu, false, 0, false, {}},
      {forms::kFormCode, false, 0, false, {}},
      {forms::kAppWindows, false, 0, false, {}},
      {forms::kAppTaskManager, false, 0, false, {}},
      {forms::kFormControlMenu, true, forms::kIdYes, true, {ask, "disable", "stop run"}},
      {forms::kFormControlMenu, true, forms::kIdNo, true, {ask}},
      {forms::kAppTaskManager, true, forms::kIdYes, true, {ask, "disable", "stop run"}},
      {forms::kAppTaskManager, true, forms::kIdNo, true, {ask}},
      {forms::kFormCode, true, 0, false, {}},
      {forms::kAppWindows, true, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reason) + (c.running ? " running" : " idle"));
    steps.clear();
    boxes.styles.clear();
    // An answer of 0 marks a case in which no box is expected, so nothing is queued.
    if (c.answer != 0)
      boxes.answers = {c.answer};
    Program program(steps);
    program.engine.running = c.running;
    int cancel = 0;
    program.startup.OnQueryUnload(cancel, c.reason);
    EXPECT_EQ(cancel != 0, c.cancelled);
    EXPECT_EQ(steps, c.steps);
    if (!boxes.styles.empty()) {
      EXPECT_EQ(boxes.styles[0], forms::kMbYesNo | forms::kMbCritical);
    }
  }
}

TEST_F(StartupTest, ExitClosesAtOnceOrAsksDuringARun) {
  const std::string ask = "box " + std::string(kStopAndExit);
  struct Case {
    bool running;
    int answer;
    Steps steps;
  };
  const Case cases[] = {
      {false, 0, {"close"}},
      {true, forms::kIdNo, {ask}},
      {true, forms::kIdYes, {ask, "disable", "stop run"}},
  };
  for (const Case& c : cases) {
    steps.clear();
    if (c.answer != 0)
      boxes.answers = {c.answer};
    Program program(steps);
    program.engine.running = c.running;
    // Exit gives the same question as a close request but has no cancel value to set. With no run
    // going it closes the window directly.
    program.startup.ExitCommand();
    EXPECT_EQ(steps, c.steps);
  }
}

// During a run the input location may be a subdirectory. The stop and the tick that follows put
// c:\in back before OnUnload saves; without them InputDir would be written as c:\in\sub. With no
// run the engine gets no input.
TEST_F(StartupTest, SessionEndDuringARunSavesTheRootLocations) {
  MakeDir("drive_c/in/sub");
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running);
    steps.clear();
    Program program(steps);
    // OnLoad is not called here, so the settings that matter are filled in by hand.
    program.settings.Period = 15;
    program.settings.Locations[config::SLOT_INPUT] = running ? "c:\\in\\sub" : "c:\\in";
    program.engine.root_input = "c:\\in";
    program.engine.running = running;
    int cancel = 0;
    program.startup.OnQueryUnload(cancel, forms::kAppWindows);
    EXPECT_EQ(cancel, 0);
    program.startup.OnUnload();
    const Steps expected = running ? Steps{"input 2", "input 3", "quit help"} : Steps{"quit help"};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(Setting("InputDir"), "c:\\in");
  }
}

TEST_F(StartupTest, MakerServerStartsHiddenFromTheSystemDirectoryOnly) {
  // The other tests run without a client library; this one names a library directory, and does so
  // before OnLoad.
  SetEnv("NB_LIBRARY_PATH", NB_LIB_DIR);
  const std::string marker = Host("server-started");
  const std::string decoy = Host("decoy-started");
  WriteFile("drive_c/windows/system32/nbserver.exe",
            "#!/bin/sh\necho \"hidden=$NB_START_HIDDEN\" > '" + marker + "'\n", 0755);
  // A program of the same name nearer in the search order must not be the one started.
  WriteFile("drive_c/nbserver.exe", "#!/bin/sh\ntouch '" + decoy + "'\n", 0755);
  Program program(steps);
  ASSERT_TRUE(program.startup.OnLoad(""));
  // The wait is for the newline and not for the file, because the shell creates the file before
  // echo writes to it and an early read could find it empty.
  ASSERT_TRUE(desktop::testing::WaitFor(
      [&] { return ReadHostFile(marker).value_or("").find('\n') != std::string::npos; }));
  EXPECT_EQ(ReadHostFile(marker), "hidden=1\n");
  EXPECT_FALSE(ReadHostFile(decoy).has_value());
}

// The window search needs a desktop: a top-level window of the class with the title there
// refuses the start before anything else happens.
class StartupWindowSearchTest : public desktop::testing::DesktopTest {};

TEST_F(StartupWindowSearchTest, AWindowOfTheClassWithTheTitleRefusesTheStart) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.lpszClassName = kClassName;
  // RegisterClassA returns 0 on failure; the window below cannot be created without the class.
  ASSERT_NE(RegisterClassA(&window_class), 0);
  // Class name and title both match what the program looks for. The window has no visible style
  // and is not shown, so the search has to find a hidden window too.
  HWND other = CreateWindowExA(0, kClassName, "Veltrex Duvivez", 0, 0, 0, 200, 100, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  // This fixture brings none of StartupTest's members, so the list, the boxes and their scope are
  // made here, in the same order.
  Steps steps;
  StepBoxes boxes(steps);
  forms::ScopedMessageBoxes scope(&boxes);
  {
    Program program(steps);
    EXPECT_FALSE(program.startup.OnLoad(""));
  }
  // The refusal comes before the caption is set, as it does when the lock is held.
  EXPECT_EQ(steps, (Steps{"center", "box " + std::string(kAlreadyRunning)}));
  DestroyWindow(other);
}

}  // namespace
}  // namespace nb::testing
