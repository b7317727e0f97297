// The conversion state machine over a fake main window, scripted document steps and the real
// Maker option control in a scratch world: the transition table, the timer's long waits, stops,
// the close steps, job notices that arrive while a step is busy, and the run summary.
#include "app/engine/state_machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/forms/message_box.h"
#include "platform/profile/profile.h"
#include "tests/app/engine/state_machine_fakes.h"
#include "tests/support/scratch_world.h"

namespace nb::testing {
namespace {

using engine::Engine;
using forms::RecordingMessageBoxes;

// Everything one engine needs, made fresh for each case.
struct Rig {
  // The three locations are the directories the cases rely on; the other settings keep their
  // defaults.
  Rig() {
    settings.Locations[config::SLOT_INPUT] = "c:\\in";
    settings.Locations[config::SLOT_OUTPUT] = "c:\\out";
    settings.Locations[config::SLOT_MAKER] = "c:\\maker";
  }
  void Tick() { engine.OnTimerTick(); }
  void Notice(std::string text) {
    // The change handler takes no argument, so the text must be in the window before it is called.
    window.dde_text = std::move(text);
    engine.OnDdeStatusChange();
  }
  int16_t State() const { return engine.context().State; }
  // Ticks until the machine is in state (at most limit ticks); false when it never got there.
  bool TickUntil(int16_t state, int limit = 50) {
    // The state is looked at before each tick, so no tick is delivered when the machine is already
    // there. A test that wants to leave a state has to tick once itself first.
    for (int i = 0; i < limit && State() != state; ++i)
      Tick();
    return State() == state;
  }
  // Ticks until the run is over.
  bool FinishRun(int limit = 50) { return TickUntil(engine::kStateOff, limit); }
  // A command-printed document type (and its DDE twin) for the class.
  void CommandType(const std::string& app_class, int16_t wait_for_dialog = 0) {
    // The record is created or changed in place, so a second call for the same class can switch
    // its dialog wait on.
    config::DocTypeRecord& type = steps.types[app_class];
    type.AppName = app_class + " app";
    type.PrintCommand = "print %1";
    type.WaitForDialog = wait_for_dialog;
  }
  void DdeType(const std::string& app_class, int16_t wait_for_dialog = 0) {
    // The type keeps its print command; the DDE print text added below is what sends its documents
    // through the DDE states.
    CommandType(app_class, wait_for_dialog);
    steps.types[app_class].DDEPrint = "[Print(\"%1\")]";
  }

  config::SettingsRecord settings;
  FakeRunWindow window;
  ScriptedDocumentSteps steps;
  FakeRunChecks checks;
  engine::MakerOptionControl maker_options;
  engine::CommandLine command_line;
  // The engine is declared last because it is initialised with the members above, which must be
  // built before it and destroyed after it.
  Engine engine{settings, window, steps, checks, maker_options, command_line};
};

class StateMachineTest : public ScratchWorldTest {
 protected:
  void SetUp() override {
    ScratchWorldTest::SetUp();
    // The option control is the real one and works on the scratch world's profile files, so the
    // Maker's device entry is in place before any engine is made.
    ASSERT_NE(WritePrivateProfileStringA("devices", "Nimbrel Maker", "nbmaker,DISK:", "win.ini"),
              0);
  }
  RecordingMessageBoxes boxes_;
  // This must follow boxes_, whose address it takes.
  forms::ScopedMessageBoxes scoped_boxes_{&boxes_};
};

// Puts a fresh rig into the state, by the shortest run that gets there.
void DriveTo(Rig& rig, int16_t state) {
  using namespace engine;
  // Both types are always described; the job list chosen below decides which of them the run
  // meets.
  rig.CommandType("Word.Document");
  rig.DdeType("Excel.Sheet");
  std::vector<JobRecord> jobs = {Job("report", "doc", "Word.Document")};
  switch (state) {
    case kStateShellDismiss:
      // With the dialog wait on, the machine stops in the dismiss state. Dialogs count as
      // dismissed by default, so one more tick takes it on.
      rig.CommandType("Word.Document", config::kTrue);
      break;
    case kStateDdeDismiss:
      rig.DdeType("Excel.Sheet", config::kTrue);
      [[fallthrough]];
    case kStateDdeMaker:
    case kStateDdeFile:
      jobs = {Job("sheet", "xls", "Excel.Sheet")};
      // The output file counts as held for 1000 questions, so the machine is still in the file
      // state after the one timer input of the table.
      rig.steps.file_held_ticks = 1000;
      break;
    case kStateFileDone:
    case kStateAppDone:
      // A job without extension or class needs no application and no notice, which makes it the
      // shortest way through the two closing states.
      jobs = {Job("noext", "", "")};
      break;
    case kStatePassDone:
      // An empty list and no subdirectories take the run straight to the end of the pass.
      jobs = {};
      break;
    case kStateIdle:
    case kStateWakeup:
      jobs = {};
      // In automatic mode an empty pass leads to the idle state instead of the end. The period of
      // 100 seconds makes the wait longer than one timer interval can hold.
      rig.window.automatic = true;
      rig.window.frequency_tag = "100";
      break;
    default:
      break;
  }
  rig.steps.passes = {jobs};
  rig.steps.app_window = 9;  // the application's close step stays one tick
  rig.steps.app_keys = std::string("%{F4}") + '\0';
  // A new engine is already off, so nothing is started.
  if (state == kStateOff)
    return;
  rig.engine.StartCommand();
  if (state == kStateDone) {
    // A stop directly after the start leads to the done state, before any tick has been delivered.
    rig.engine.StopRun();
    return;
  }
  // These two states lie behind the end of the document. The machine is first taken to its waiting
  // state, given the pass notice for its single job, and then ticked onward.
  const bool reached_after_notice = state == kStateShellApp || state == kStateDdeFile;
  if (reached_after_notice) {
    ASSERT_TRUE(rig.TickUntil(state == kStateShellApp ? kStateShellMaker : kStateDdeMaker));
    rig.Notice("pass " + rig.engine.context().Jobs[0].Name);
  }
  // A failed assertion leaves this function only, which is why the caller looks at
  // HasFatalFailure.
  ASSERT_TRUE(rig.TickUntil(state)) << engine::StateName(state);
}

TEST_F(StateMachineTest, TransitionTable) {
  using namespace engine;
  struct Row {
    int16_t state;
    // The state after TIMER, STOP, DDE, START and INIT.
    std::array<int16_t, 5> next;
  };
  // STOP leads to the done state from everywhere except off, which stays off, and done itself,
  // which goes off. DDE, START and INIT leave the state as it is; the one exception is START while
  // off, which begins a run.
  const std::vector<Row> table = {
      {kStateOff, {kStateOff, kStateOff, kStateOff, kStateValidateInput, kStateOff}},
      {kStateIdle, {kStateWakeup, kStateDone, kStateIdle, kStateIdle, kStateIdle}},
      {kStateWakeup, {kStateNextPass, kStateDone, kStateWakeup, kStateWakeup, kStateWakeup}},
      {kStateValidateInput,
       {kStateNextPass, kStateDone, kStateValidateInput, kStateValidateInput, kStateValidateInput}},
      {kStateNextPass, {kStateNextApp, kStateDone, kStateNextPass, kStateNextPass, kStateNextPass}},
      {kStateNextApp, {kStateNextFile, kStateDone, kStateNextApp, kStateNextApp, kStateNextApp}},
      {kStateNextFile,
       {kStateShellMaker, kStateDone, kStateNextFile, kStateNextFile, kStateNextFile}},
      {kStateShellDismiss,
       {kStateShellMaker, kStateDone, kStateShellDismiss, kStateShellDismiss, kStateShellDismiss}},
      {kStateShellMaker,
       {kStateShellMaker, kStateDone, kStateShellMaker, kStateShellMaker, kStateShellMaker}},
      {kStateShellApp,
       {kStateShellApp, kStateDone, kStateShellApp, kStateShellApp, kStateShellApp}},
      {kStateDdeDismiss,
       {kStateDdeMaker, kStateDone, kStateDdeDismiss, kStateDdeDismiss, kStateDdeDismiss}},
      {kStateDdeMaker,
       {kStateDdeMaker, kStateDone, kStateDdeMaker, kStateDdeMaker, kStateDdeMaker}},
      {kStateDdeFile, {kStateDdeFile, kStateDone, kStateDdeFile, kStateDdeFile, kStateDdeFile}},
      {kStateFileDone, {kStateAppDone, kStateDone, kStateFileDone, kStateFileDone, kStateFileDone}},
      {kStateAppDone, {kStateNextApp, kStateDone, kStateAppDone, kStateAppDone, kStateAppDone}},
      {kStatePassDone, {kStateDone, kStateDone, kStatePassDone, kStatePassDone, kStatePassDone}},
      {kStateDone, {kStateOff, kStateOff, kStateDone, kStateDone, kStateDone}},
  };
  // The order must match the columns of next, since both are read with the same index.
  const std::array<int16_t, 5> inputs = {kInputTimer, kInputStop, kInputDde, kInputStart,
                                         kInputInit};
  for (const Row& row : table) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      // The input changes the machine, so each cell of the table gets its own engine.
      Rig rig;
      DriveTo(rig, row.state);
      if (HasFatalFailure())
        return;
      // The input goes in directly and not through OnTimerTick, so no chunk of a long wait is
      // swallowed. That is why the wake-up row moves on at its first TIMER although the 100-second
      // wait has two chunks.
      rig.engine.HandleInput(inputs[i]);
      // Names are compared instead of numbers so that a failure can be read without looking up the
      // states.
      EXPECT_EQ(StateName(rig.State()), StateName(row.next[i]))
          << StateName(row.state) << " + " << InputName(inputs[i]);
    }
  }
}

TEST_F(StateMachineTest, StateAndInputNames) {
  EXPECT_EQ(engine::StateName(0), "STATE_OFF");
  EXPECT_EQ(engine::StateName(12), "STATE_DDE_FILE");
  EXPECT_EQ(engine::StateName(17), "STATE_DONE");
  // The number 13 is a gap between known states, while 18 and -1 lie outside the range; all three
  // must get the placeholder text.
  for (int unknown : {13, 18, -1})
    EXPECT_EQ(engine::StateName(unknown), "*** UNKNOWN STATE ***") << unknown;
  EXPECT_EQ(engine::InputName(0), "INPUT_INIT");
  EXPECT_EQ(engine::InputName(4), "INPUT_DDE");
  for (int unknown : {5, -1})
    EXPECT_EQ(engine::InputName(unknown), "*** UNKNOWN INPUT ***") << unknown;
}

TEST_F(StateMachineTest, SummaryTexts) {
  struct Case {
    int passed, failed;
    const char* text;
  };
  // The singular texts are for a run of one file: 1 passed and 0 failed, or 0 and 1. With 2 passed
  // and 1 failed the text is the plural one, although only one file failed.
  for (const Case& c : std::vector<Case>{{1, 0, "Your file was processed successfully."},
                                         {0, 0, "No files were processed."},
                                         {4, 0, "All files were processed successfully."},
                                         {0, 1, "Your file could not be processed."},
                                         {0, 3, "Some files could not be processed."},
                                         {2, 1, "Some files could not be processed."}})
    EXPECT_EQ(engine::RunSummaryText(c.passed, c.failed), c.text) << c.passed << "/" << c.failed;
}

TEST_F(StateMachineTest, InitShowsIdleAndStartOnlyOnce) {
  Rig rig;
  rig.engine.HandleInput(engine::kInputInit);
  EXPECT_EQ(rig.window.LastCaption(), " Veltrex Duvivez idle");
  rig.steps.passes = {{}};
  rig.engine.StartCommand();
  // An interactive start leaves the tag at "0"; ConvertCommand sets it to "-1".
  EXPECT_EQ(rig.window.start_tag, "0");
  EXPECT_TRUE(rig.engine.RunInProgress());
  EXPECT_EQ(rig.window.interval, 50);
  // A second start while the run is in progress changes nothing.
  rig.engine.HandleInput(engine::kInputStart);
  EXPECT_EQ(rig.State(), engine::kStateValidateInput);
  // Starting only enters the validation state. The checks are made on the first tick, the
  // validation before the connection.
  rig.Tick();
  EXPECT_EQ(rig.window.LastCaption(), " Validating parameters");
  EXPECT_EQ(rig.checks.calls, (std::vector<std::string>{"validate", "connect"}));
}

// The timer's long waits: every chunk but the last is swallowed.
TEST_F(StateMachineTest, LongWaitsAreArmedInChunks) {
  // A timer interval is a 16-bit number, so one chunk holds at most 65,535 ms. 65,535 fits
  // exactly, 65,536 needs a second chunk of 1, and 100,000 is split into 65,535 and 34,465.
  struct Case {
    int32_t milliseconds;
    std::vector<uint16_t> chunks;
  };
  for (const Case& c : std::vector<Case>{
           {100000, {65535, 34465}}, {65535, {65535}}, {65536, {65535, 1}}, {50, {50}}}) {
    Rig rig;
    DriveTo(rig, engine::kStateWakeup);
    // Driving the rig to this state has armed intervals of its own, which must not be counted.
    rig.window.intervals.clear();
    // The rig is already in a 100-second wait with a rest of 34,465 in the tag. The new wait has
    // to replace that rest, or the 50 ms case would take a second tick.
    ASSERT_TRUE(rig.engine.ArmTimer(true, c.milliseconds));
    int ticks = 0;
    // The limit of ten keeps a machine that never wakes from hanging the test.
    while (rig.State() == engine::kStateWakeup && ticks < 10) {
      rig.Tick();
      ++ticks;
    }
    EXPECT_EQ(rig.State(), engine::kStateNextPass) << c.milliseconds;
    // One tick for each chunk: the earlier ones arm the next chunk and the last one is delivered
    // as input.
    EXPECT_EQ(ticks, static_cast<int>(c.chunks.size())) << c.milliseconds;
    // The chunks armed, then the 50 ms of the sweep that follows.
    std::vector<uint16_t> expected = c.chunks;
    expected.push_back(50);
    EXPECT_EQ(rig.window.intervals, expected) << c.milliseconds;
  }
}

TEST_F(StateMachineTest, PeriodOfAHundredSecondsWaitsTwoChunks) {
  Rig rig;
  DriveTo(rig, engine::kStateIdle);
  // The tick out of the idle state arms the wait: 100 seconds are 100,000 ms, of which 65,535 are
  // armed now and 34,465 are kept in the tag.
  rig.Tick();
  EXPECT_EQ(rig.State(), engine::kStateWakeup);
  EXPECT_EQ(rig.window.LastCaption(), " Veltrex Duvivez waiting");
  EXPECT_EQ(rig.window.interval, 65535);
  EXPECT_EQ(rig.window.timer_tag, "34465");
  rig.Tick();  // swallowed: arms the rest
  EXPECT_EQ(rig.State(), engine::kStateWakeup);
  EXPECT_EQ(rig.window.interval, 34465);
  EXPECT_EQ(rig.window.timer_tag, "0");
}

TEST_F(StateMachineTest, PeriodZeroKeepsTheTick) {
  Rig automatic;
  // With a period of zero there is nothing to wait for, so the wake-up comes after an ordinary 50
  // ms tick.
  automatic.window.automatic = true;
  automatic.window.frequency_tag = "0";
  automatic.steps.passes = {{}, {}};
  automatic.engine.StartCommand();
  ASSERT_TRUE(automatic.TickUntil(engine::kStateIdle));
  automatic.Tick();
  EXPECT_EQ(automatic.State(), engine::kStateWakeup);
  EXPECT_EQ(automatic.window.interval, 50);
  automatic.Tick();
  EXPECT_EQ(automatic.State(), engine::kStateNextPass);
  EXPECT_EQ(automatic.steps.Count("reset-walk"), 2);  // at validation and at the wake-up
}

TEST_F(StateMachineTest, StopDuringALongWaitEndsAtTheNextTick) {
  Rig rig;
  DriveTo(rig, engine::kStateIdle);
  rig.Tick();
  ASSERT_EQ(rig.window.interval, 65535);
  // The stop has to arm a short tick and clear the rest. Otherwise the end of the run would wait
  // for the 65-second chunk, and that tick would be swallowed to arm the remaining 34,465 ms.
  rig.engine.StopRun();
  EXPECT_EQ(rig.State(), engine::kStateDone);
  EXPECT_EQ(rig.window.interval, 50);
  EXPECT_EQ(rig.window.timer_tag, "0");
  rig.Tick();  // one 50 ms tick, delivered, not swallowed
  EXPECT_EQ(rig.State(), engine::kStateOff);
  EXPECT_FALSE(rig.engine.RunInProgress());
}

TEST_F(StateMachineTest, StopWhileWaitingForTheMakerRemovesHooksAndCountsNothingInFlight) {
  Rig rig;
  rig.CommandType("Word.Document");
  // A file list makes the end of the run show its summary box. The run is started as an
  // interactive one all the same, and its finished job is filed.
  rig.command_line.FileList = "c:\\in\\a.doc";
  // The first job fails at once for lack of an extension; the second is in the Maker's hands when
  // the stop comes.
  rig.steps.passes = {{Job("first", "", ""), Job("report", "doc", "Word.Document")}};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.TickUntil(engine::kStateShellMaker));
  rig.engine.StopRun();
  EXPECT_EQ(rig.State(), engine::kStateDone);
  EXPECT_EQ(rig.steps.Count("remove-hooks doc"), 1);
  // The limit of 1 requires the run to be over after a single tick.
  EXPECT_TRUE(rig.FinishRun(1));
  EXPECT_EQ(rig.settings.PassedCount, 0);
  // Only the first job counts. The one in flight is neither passed nor failed, is not filed and
  // gets no log record.
  EXPECT_EQ(rig.settings.FailedCount, 1);
  EXPECT_EQ(rig.steps.Count("file first"), 1);
  EXPECT_EQ(rig.steps.Count("file report"), 0);
  EXPECT_EQ(rig.steps.log.size(), 1u);  // only the file without extension
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Your file could not be processed.");
}

// A document past DocumentTimeout fails with its warning; its application gets the close keys
// and, when they do not end it in the grace, is ended; the next document is printed.
TEST_F(StateMachineTest, ADocumentPastItsDeadlineFailsAndTheNextIsPrinted) {
  const struct {
    const char* name;
    int64_t app_window;  // what KillUndeadApp answers
    bool keys_end_app;
    int end_app_calls;
  } cases[] = {
      {"no close keys: ended at once", 0, false, 1},
      {"the close keys end it", 9, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.CommandType("Word.Document");
    // The timeout is in seconds, and the warning text checked below repeats the number.
    rig.settings.DocumentTimeout = 1;
    rig.steps.passes = {{Job("hung", "doc", "Word.Document"), Job("next", "doc", "Word.Document")}};
    rig.steps.app_window = c.app_window;
    rig.steps.app_keys = std::string("%{F4}") + '\0';
    rig.steps.keys_end_app = c.keys_end_app;
    rig.engine.StartCommand();
    ASSERT_TRUE(rig.TickUntil(engine::kStateShellMaker));
    const auto started = std::chrono::steady_clock::now();
    // Ticks as the timer would, until the next document is in flight (bounded).
    for (int i = 0; i < 200 && rig.steps.Count("print next") == 0; ++i) {
      rig.Tick();
      // The deadline is measured in real time, which the delivered ticks do not advance, so the
      // loop really sleeps. 200 rounds of 25 ms allow about five seconds for a timeout of one.
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_EQ(rig.steps.Count("print next"), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ASSERT_EQ(rig.steps.log.size(), 1u);
    EXPECT_EQ(rig.steps.log[0], "Word.Document app|hung.doc|Timed out after 1 seconds|failed");
    // The handle 42 is the one PrintByCommand returned. When the keys have ended the application,
    // it must not be ended a second time.
    EXPECT_EQ(rig.steps.Count("end-app 42"), c.end_app_calls);
    EXPECT_EQ(rig.steps.Count("keys 9"), c.app_window != 0 ? 1 : 0);
    EXPECT_EQ(rig.steps.Count("file hung 3"), 1);
    // Both ways of ending clear this flag. It is set again because the application started for the
    // next document is meant to be running.
    rig.steps.app_runs = true;
    rig.Notice("pass next");
    ASSERT_TRUE(rig.FinishRun());
    EXPECT_EQ(rig.settings.PassedCount, 1);
    EXPECT_EQ(rig.settings.FailedCount, 1);
  }
}

TEST_F(StateMachineTest, InteractiveRunEndsSilently) {
  Rig rig;
  rig.CommandType("Word.Document");
  rig.steps.passes = {{Job("report", "doc", "Word.Document")}};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.TickUntil(engine::kStateShellMaker));
  rig.Notice("pass report");
  ASSERT_TRUE(rig.FinishRun());
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(rig.window.closed, 0);
  EXPECT_EQ(rig.window.LastCaption(), " Veltrex Duvivez idle");
  EXPECT_FALSE(rig.window.running);
  EXPECT_EQ(rig.settings.PassedCount, 1);
  // The five rows are redrawn once for the single pass of this run; a run of three passes redraws
  // fifteen.
  EXPECT_EQ(rig.window.rows_redrawn, (std::vector<int>{0, 1, 2, 3, 4}));
  // Closing the link is the last thing asked of the checks, and copying the Maker's log the last
  // thing asked of the document steps.
  EXPECT_EQ(rig.checks.calls.back(), "close");
  EXPECT_EQ(rig.steps.calls.back(), "copy-log");
}

TEST_F(StateMachineTest, CommandLineRunShowsTheSummaryAndCloses) {
  Rig rig;
  rig.command_line.FileList = "c:\\in\\a.vx";
  // A ready document needs no application and no notice, so the run can finish on ticks alone.
  rig.steps.passes = {{Job("a", "vx", "")}};
  rig.engine.ConvertCommand();
  // Converting leaves the input directory in the convert tag, and the start tag "-1" marks a run
  // begun from the command line.
  EXPECT_EQ(rig.window.convert_tag, "c:\\in");
  EXPECT_EQ(rig.window.start_tag, "-1");
  ASSERT_TRUE(rig.FinishRun());
  EXPECT_EQ(rig.settings.OneFileRun, config::kTrue);
  EXPECT_EQ(rig.steps.Count("file "), 0);  // a one-file run leaves originals alone
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Your file was processed successfully.");
  EXPECT_EQ(boxes_.boxes[0].style, forms::kMbOkOnly);
  EXPECT_EQ(boxes_.boxes[0].title, "Veltrex Duvivez");
  EXPECT_EQ(rig.window.closed, 1);
}

// A pass of more than 32,767 files, one group of them longer than that, is worked through to
// its last group, and every file is counted.
TEST_F(StateMachineTest, PassOfMoreFilesThanSixteenBitsHoldIsWorkedThroughAndCounted) {
  // This is one more than a signed 16-bit number can hold.
  constexpr int kHalf = 32768;
  Rig rig;
  rig.CommandType("Word.Document");
  std::vector<engine::JobRecord> jobs;
  // The list has 32,768 files that fail, 32,768 that pass and one last document to print: 65,537
  // in all.
  jobs.reserve(2 * kHalf + 1);
  for (int i = 0; i < kHalf; ++i)
    jobs.push_back(Job("n" + std::to_string(i), "", ""));  // failed: no extension
  for (int i = 0; i < kHalf; ++i)
    jobs.push_back(Job("r" + std::to_string(i), "vx", ""));  // passed: ready documents
  jobs.push_back(Job("last", "doc", "Word.Document"));
  rig.steps.passes = {jobs};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.TickUntil(engine::kStateNextFile));
  // The failing and the ready files share the empty class, so they form one group, which ends at
  // index 65,535.
  EXPECT_EQ(rig.engine.context().GroupLast, 2 * kHalf - 1);

  // Files without extension take two ticks each, so the usual limit of 50 is far too small; this
  // one allows 163,840.
  ASSERT_TRUE(rig.TickUntil(engine::kStateShellMaker, 5 * kHalf));
  // Index 65,536 does not fit into 16 bits even without a sign, so a narrower counter would have
  // wrapped before this point.
  EXPECT_EQ(rig.engine.context().Current, 2 * kHalf);
  EXPECT_EQ(rig.steps.Count("print last"), 1);
  rig.Notice("pass last");
  ASSERT_TRUE(rig.FinishRun());
  // The 32,768 ready documents and the last one passed.
  EXPECT_EQ(rig.settings.PassedCount, kHalf + 1);
  EXPECT_EQ(rig.settings.FailedCount, kHalf);
  EXPECT_EQ(rig.steps.Count("file "), 2 * kHalf + 1);
}

TEST_F(StateMachineTest, ExitRequestWaitingForTheRunClosesTheWindowAtItsEnd) {
  Rig rig;
  rig.steps.passes = {{}};
  rig.engine.StartCommand();
  // A disabled main window is the mark that an exit was agreed to during the run: Startup disables
  // it and then stops the run. The end of the run looks for that mark and closes the window, with
  // no summary box.
  rig.window.SetMainWindowEnabled(false);
  rig.engine.StopRun();
  ASSERT_TRUE(rig.FinishRun());
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(rig.window.closed, 1);
}

TEST_F(StateMachineTest, FilesWithoutExtensionTakeTwoTicksEach) {
  Rig rig;
  rig.steps.passes = {{Job("a", "", ""), Job("b", "", ""), Job("c", "", "")}};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.TickUntil(engine::kStateNextFile));
  int ticks = 0;
  while (rig.State() != engine::kStateAppDone && ticks < 20) {
    rig.Tick();
    ++ticks;
  }
  // Each of the three files takes one tick to fail and one to be finished. The second tick of the
  // last file leads to the end of the group instead of to another file.
  EXPECT_EQ(ticks, 6);
  EXPECT_EQ(rig.settings.FailedCount, 3);
  ASSERT_EQ(rig.steps.log.size(), 3u);
  // No application is known for such a file, so the log names "none", and the empty extension
  // leaves a bare dot after the name.
  EXPECT_EQ(rig.steps.log[0], "none|a.|There is no extension on this file name|failed");
  EXPECT_EQ(rig.window.captions.back(), " Processing file c.");
}

TEST_F(StateMachineTest, ReadyDocumentsAreRecognisedByTheirExactExtension) {
  Rig rig;
  rig.CommandType("Veltrex.Upper");
  // The two names differ in the case of the extension alone. Only "vx" is delivered as it is; "VX"
  // is an ordinary document that is printed by its application, with hooks installed for it.
  rig.steps.passes = {{Job("report", "vx", ""), Job("report", "VX", "Veltrex.Upper")}};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.TickUntil(engine::kStateShellMaker));
  EXPECT_EQ(rig.steps.Count("ready report.vx"), 1);
  EXPECT_EQ(rig.steps.Count("ready report.VX"), 0);
  EXPECT_EQ(rig.steps.Count("print report"), 1);
  EXPECT_EQ(rig.steps.Count("install-hooks VX"), 1);
  // The second document is still waiting for its notice here, so the count is that of the ready
  // one.
  EXPECT_EQ(rig.settings.PassedCount, 1);
  EXPECT_EQ(rig.steps.Count("deliver report"), 1);  // the ready one, completed at its filing
}

TEST_F(StateMachineTest, DdeGroupIsClosedOnceAfterItsLastDocument) {
  Rig rig;
  rig.DdeType("Excel.Sheet");
  rig.steps.passes = {{Job("a", "xls", "Excel.Sheet"), Job("b", "xls", "Excel.Sheet"),
                       Job("c", "xls", "Excel.Sheet")}};
  rig.steps.app_window = 9;
  rig.steps.app_keys = std::string("%{F4}") + '\0';
  rig.engine.StartCommand();
  for (const char* name : {"a", "b", "c"}) {
    ASSERT_TRUE(rig.TickUntil(engine::kStateDdeMaker)) << name;
    // Each document needs its own notice before the machine leaves the waiting state.
    rig.Notice(std::string("pass ") + name);
    ASSERT_TRUE(rig.TickUntil(engine::kStateFileDone)) << name;
    // For the last document this tick leads to the end of the group, which is checked below.
    rig.Tick();
  }
  EXPECT_EQ(rig.steps.Count("dde a"), 1);
  EXPECT_EQ(rig.steps.Count("dde b"), 1);
  EXPECT_EQ(rig.steps.Count("dde c last"), 1);
  EXPECT_EQ(rig.steps.Count("dde a last") + rig.steps.Count("dde b last"), 0);
  // The application stays open between the documents and gets its close keys once, after c.
  EXPECT_EQ(rig.steps.Count("kill-app"), 1);
  EXPECT_EQ(rig.steps.Count("keys 9 %{F4}"), 1);
  // Hooks are installed for each document but removed once, on the tick that leaves the end of the
  // group.
  EXPECT_EQ(rig.steps.Count("install-hooks xls"), 3);
  EXPECT_EQ(rig.settings.PassedCount, 3);
  EXPECT_EQ(rig.State(), engine::kStateAppDone);
  rig.Tick();
  EXPECT_EQ(rig.steps.Count("remove-hooks xls"), 1);
}

TEST_F(StateMachineTest, CommandPrintedDocumentClosesItsApplicationOverTwoTicks) {
  Rig rig;
  rig.CommandType("Word.Document");
  rig.steps.passes = {{Job("report", "doc", "Word.Document")}};
  // The document window and the application window have different numbers, so the recorded keys
  // show which of the two was closed at which tick.
  rig.steps.document_window = 5;
  rig.steps.document_keys = std::string("^{F4}") + '\0';
  rig.steps.app_window = 9;
  rig.steps.app_keys = std::string("%{F4}") + '\0';
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.TickUntil(engine::kStateShellMaker));
  rig.Tick();
  EXPECT_EQ(rig.State(), engine::kStateShellMaker);  // no end notice yet
  // A start notice does not end the wait; the pass notice after it does.
  rig.Notice("start report");
  rig.Notice("pass report");
  // This tick closes the document and moves on. The application gets its keys on the next tick,
  // and its state is left on the one after that.
  rig.Tick();
  EXPECT_EQ(rig.State(), engine::kStateShellApp);
  EXPECT_EQ(rig.steps.Count("keys 5 ^{F4}"), 1);
  rig.Tick();
  EXPECT_EQ(rig.State(), engine::kStateShellApp);
  EXPECT_EQ(rig.steps.Count("keys 9 %{F4}"), 1);
  rig.Tick();
  EXPECT_EQ(rig.State(), engine::kStateFileDone);
}

TEST_F(StateMachineTest, CloseKeysNotReadyAreAskedForAgain) {
  Rig rig;
  rig.CommandType("Word.Document");
  rig.steps.passes = {{Job("report", "doc", "Word.Document")}};
  rig.steps.document_window = 5;
  // A window with an empty key text means that the keys are not ready yet. The machine must stay
  // where it is and ask again at each tick, sending nothing.
  rig.steps.document_keys = std::string(1, '\0');
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.TickUntil(engine::kStateShellMaker));
  rig.Notice("pass report");
  rig.Tick();
  rig.Tick();
  EXPECT_EQ(rig.State(), engine::kStateShellMaker);
  EXPECT_EQ(rig.steps.Count("kill-file doc"), 2);
  // Once the keys are there, a single tick sends them and moves on.
  rig.steps.document_keys = std::string("^{F4}") + '\0';
  rig.Tick();
  EXPECT_EQ(rig.State(), engine::kStateShellApp);
}

// Notices that arrive while a step is busy (here: inside the hand-over, or while the document
// still waits for its dialogs) are not lost with their dropped input.
TEST_F(StateMachineTest, NoticesArrivingWhileAStepIsBusyAreApplied) {
  for (bool wait_for_dialogs : {false, true}) {
    Rig rig;
    rig.CommandType("Word.Document", wait_for_dialogs ? config::kTrue : config::kFalse);
    rig.steps.passes = {{Job("report", "doc", "Word.Document")}};
    if (wait_for_dialogs) {
      // The document is held in the dismiss state, where both notices come before the machine has
      // begun to wait for them.
      rig.steps.dialogs_dismissed = false;
    } else {
      // The notices arrive inside the print call, before the step has returned and before the job
      // is marked as printing.
      rig.steps.during_print = [&rig](engine::JobRecord&) {
        rig.Notice("start report");
        rig.Notice("pass report");
      };
    }
    rig.engine.StartCommand();
    ASSERT_TRUE(
        rig.TickUntil(wait_for_dialogs ? engine::kStateShellDismiss : engine::kStateShellMaker));
    if (wait_for_dialogs) {
      rig.Notice("start report");
      rig.Notice("pass report");
      rig.steps.dialogs_dismissed = true;
      // Dismissing the dialogs leads to the waiting state first. The next tick then finds the job
      // already ended, with no new notice.
      rig.Tick();
      ASSERT_EQ(rig.State(), engine::kStateShellMaker);
    }
    rig.Tick();
    EXPECT_EQ(rig.State(), engine::kStateShellApp) << wait_for_dialogs;
    // Each notice is applied once, in the order of arrival; one applied again after a delay would
    // appear here twice.
    EXPECT_EQ(rig.steps.applied, (std::vector<std::string>{"start report", "pass report"}));
  }
}

TEST_F(StateMachineTest, NoticesOfAnEndedJobDoNotChangeIt) {
  Rig rig;
  rig.CommandType("Word.Document");
  rig.steps.passes = {{Job("report", "doc", "Word.Document")}};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.TickUntil(engine::kStateShellMaker));
  rig.Notice("pass report");
  // Applied to the job, a start notice would set its status back to printing and the run would
  // lose the end it has seen.
  rig.Notice("start report");
  EXPECT_EQ(rig.engine.context().Jobs[0].Status, engine::kJobPassed);
  ASSERT_TRUE(rig.FinishRun());
  EXPECT_EQ(rig.settings.PassedCount, 1);
}

TEST_F(StateMachineTest, EndedJobOfAStoppedRunDoesNotFinishTheNextRunsJob) {
  Rig rig;
  rig.CommandType("Word.Document");
  rig.steps.app_window = 9;
  rig.steps.app_keys = std::string(1, '\0');  // the application does not close yet
  // Both runs have a job of the same name, so anything left over from the first would fit the
  // second.
  rig.steps.passes = {{Job("report", "doc", "Word.Document")},
                      {Job("report", "doc", "Word.Document")}};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.TickUntil(engine::kStateShellMaker));
  rig.Notice("start report");
  rig.Notice("pass report");
  ASSERT_TRUE(rig.TickUntil(engine::kStateShellApp));
  // The application's keys are not ready, so the machine remains in this state with the end of the
  // job noted. The stop then comes while that note is set.
  rig.Tick();
  ASSERT_EQ(rig.engine.context().JobEnded, config::kTrue);
  rig.engine.StopRun();
  ASSERT_TRUE(rig.FinishRun());

  rig.engine.StartCommand();
  // The start of a run has to clear the noted end and the saved notice; otherwise the second
  // document would count as finished before it was printed.
  EXPECT_EQ(rig.engine.context().JobEnded, config::kFalse);
  EXPECT_EQ(rig.engine.context().MakerJob.Kind, engine::kNoticeNone);
  ASSERT_TRUE(rig.TickUntil(engine::kStateShellMaker));
  rig.Tick();
  rig.Tick();
  EXPECT_EQ(rig.State(), engine::kStateShellMaker);  // still waiting for its own notice
}

TEST_F(StateMachineTest, RunEndRemovesHooksAndTheDialogWatchHoweverItEnds) {
  Rig rig;
  rig.CommandType("Word.Document");
  // An entry for the class makes LookUpDocType report dialogs, which turns on the watch that the
  // end of the run has to turn off.
  rig.steps.dialogs["Word.Document"] = {{"Save", "Save changes?", "n", 0}};
  rig.steps.passes = {{Job("a", "doc", "Word.Document"), Job("b", "doc", "Word.Document")}};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.TickUntil(engine::kStateShellMaker));
  rig.Notice("pass a");
  // Between two documents of one group the hooks are still installed. A stop here passes none of
  // the steps that remove them, so the end of the run must do it.
  ASSERT_TRUE(rig.TickUntil(engine::kStateNextFile));
  ASSERT_EQ(rig.engine.context().DocType.HooksInstalled, config::kTrue);
  rig.engine.StopRun();  // no hook removal on the way from here
  EXPECT_EQ(rig.steps.Count("remove-hooks"), 0);
  ASSERT_TRUE(rig.FinishRun());
  EXPECT_EQ(rig.steps.Count("remove-hooks doc"), 1);
  EXPECT_EQ(rig.engine.context().DocType.HooksInstalled, config::kFalse);
  EXPECT_EQ(rig.engine.context().WatchDialogs, config::kFalse);
  const int scans = rig.steps.dismiss_scans;
  // Any input would scan for dialogs if the watch were still on, so the number of scans must not
  // change.
  rig.engine.HandleInput(engine::kInputInit);
  EXPECT_EQ(rig.steps.dismiss_scans, scans);
}

TEST_F(StateMachineTest, FileThatCannotBeMovedToWorkWaitsForALaterPass) {
  Rig rig;
  rig.CommandType("Word.Document");
  rig.steps.unmovable = {"b"};
  rig.steps.passes = {
      {Job("a", "", ""), Job("b", "doc", "Word.Document"), Job("c", "doc", "Word.Document")}};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.TickUntil(engine::kStateShellMaker));
  // Index 2 is c: the machine has gone past b within the same group instead of waiting for it.
  EXPECT_EQ(rig.engine.context().Current, 2);
  EXPECT_EQ(rig.steps.Count("print b"), 0);
  EXPECT_EQ(rig.steps.Count("print c"), 1);
  rig.Notice("pass c");
  ASSERT_TRUE(rig.FinishRun());
  // The file keeps its pending status and is neither filed nor counted, which leaves it in the
  // input directory for another pass.
  EXPECT_EQ(rig.engine.context().Jobs[1].Status, engine::kJobPending);
  EXPECT_EQ(rig.steps.Count("file b"), 0);
  EXPECT_EQ(rig.steps.log.size(), 1u);  // a's missing extension only
  EXPECT_EQ(rig.settings.PassedCount, 1);
  EXPECT_EQ(rig.settings.FailedCount, 1);
}

TEST_F(StateMachineTest, FileThatKeepsFailingToMoveToWorkIsLoggedOnce) {
  Rig rig;
  rig.window.automatic = true;
  rig.window.frequency_tag = "0";
  rig.CommandType("Word.Document");
  rig.steps.unmovable = {"b"};
  const std::vector<engine::JobRecord> sweep = {Job("b", "doc", "Word.Document")};
  // One list is used per sweep: four while the file cannot be moved and a fifth when it can.
  rig.steps.passes = {sweep, sweep, sweep, sweep, sweep};
  rig.engine.StartCommand();
  // Two sweeps may fail while the file is still being copied in; the third is logged, once.
  for (const std::size_t records : {0u, 0u, 1u, 1u}) {
    ASSERT_TRUE(rig.TickUntil(engine::kStateWakeup));
    EXPECT_EQ(rig.steps.log.size(), records);
    // This tick leaves the wake-up state. Without it the next TickUntil would return at once and
    // no new sweep would be made.
    rig.Tick();
  }
  EXPECT_EQ(rig.steps.log[0],
            "Word.Document app|b.doc|The file could not be moved to the work directory; it stays "
            "in the input directory|skipped");
  EXPECT_EQ(rig.steps.Count("print b"), 0);
  // The record says "skipped": a file that stays in the input directory is not counted as failed.
  EXPECT_EQ(rig.settings.FailedCount, 0);

  rig.steps.unmovable.clear();
  ASSERT_TRUE(rig.TickUntil(engine::kStateShellMaker));
  EXPECT_TRUE(rig.engine.context().MoveFailures.empty());  // moved: it starts afresh
  EXPECT_EQ(rig.steps.log.size(), 1u);
  rig.engine.StopRun();
  ASSERT_TRUE(rig.FinishRun());
}

TEST_F(StateMachineTest, LastFileOfAGroupThatCannotBeMovedEndsTheGroup) {
  Rig rig;
  rig.steps.unmovable = {"b"};
  // Both jobs share the empty class and so form one group, with b at its end. No file follows that
  // could take the machine on, so the group must end there for the run to finish.
  rig.steps.passes = {{Job("a", "", ""), Job("b", "", "")}};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.FinishRun());
  EXPECT_EQ(rig.settings.FailedCount, 1);
  EXPECT_EQ(rig.steps.log.size(), 1u);
}

TEST_F(StateMachineTest, DocumentWhoseSecurityCannotReachTheMakerIsNotPrinted) {
  Rig rig;
  rig.CommandType("Word.Document");
  rig.settings.DocumentPassword = "secret";
  rig.steps.passes = {{Job("report", "doc", "Word.Document")}};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.TickUntil(engine::kStateNextFile));
  // The password has to be written to this file before the document is printed. It is made
  // unwritable for the one tick that does so and restored at once, so the rest of the run is not
  // affected.
  SetHostWritable("drive_c/windows/nbmaker.ini", false);
  rig.Tick();
  SetHostWritable("drive_c/windows/nbmaker.ini", true);
  EXPECT_EQ(rig.State(), engine::kStateFileDone);
  EXPECT_EQ(rig.steps.Count("print"), 0);
  // The failure comes before the hooks are installed, so there is nothing to undo for this
  // document.
  EXPECT_EQ(rig.steps.Count("install-hooks"), 0);
  ASSERT_EQ(rig.steps.log.size(), 1u);
  EXPECT_EQ(rig.steps.log[0],
            "Word.Document app|report.doc|The document security settings could not be passed "
            "to the Maker|failed");
  ASSERT_TRUE(rig.FinishRun());
  EXPECT_EQ(rig.settings.FailedCount, 1);
  EXPECT_EQ(rig.steps.Count("file report 3"), 1);
}

TEST_F(StateMachineTest, RunWhoseMakerOptionsWereNotAllSetDoesNotGoOn) {
  // The profile must exist before its write permission can be taken away.
  ASSERT_NE(WritePrivateProfileStringA("Settings", "Period", "15", "nbostrel.ini"), 0);
  for (const char* unwritable : {"drive_c/windows/nbostrel.ini", "drive_c/windows/win.ini"}) {
    Rig rig;
    rig.steps.passes = {{Job("a", "", "")}};
    rig.engine.StartCommand();
    // The start itself succeeds; the options are set on the first tick, so the file is locked for
    // that tick only.
    SetHostWritable(unwritable, false);
    rig.Tick();
    SetHostWritable(unwritable, true);
    EXPECT_EQ(rig.State(), engine::kStateDone) << unwritable;
    ASSERT_TRUE(rig.FinishRun());
    // The run ends before a job list is built, and the options are not left marked as saved, so no
    // later step tries to restore them.
    EXPECT_EQ(rig.steps.Count("build"), 0) << unwritable;
    EXPECT_FALSE(rig.maker_options.MakerOptionsSaved()) << unwritable;
  }
}

TEST_F(StateMachineTest, TimerThatCannotBeEnabledMidRunEndsTheRun) {
  // From the idle state the tick arms the first chunk of the 100-second wait; in the wake-up state
  // it is swallowed and arms the rest. The timer fails in both places.
  for (bool at_wakeup : {false, true}) {
    Rig rig;
    DriveTo(rig, at_wakeup ? engine::kStateWakeup : engine::kStateIdle);
    // The recorded boxes are kept over both rounds, so the number is compared with what was there
    // before.
    const std::size_t boxes_before = boxes_.boxes.size();
    rig.window.enable_fails = true;
    rig.Tick();
    // Without a timer no further tick can come, so the run cannot pass through the done state on a
    // later tick. It has to be ended within this one, including the log copy and the options.
    EXPECT_EQ(rig.State(), engine::kStateOff) << at_wakeup;
    EXPECT_FALSE(rig.engine.RunInProgress());
    ASSERT_EQ(boxes_.boxes.size(), boxes_before + 1);
    EXPECT_EQ(boxes_.boxes.back().text, "Unexpected error: Out of memory\n(code = 7)");
    EXPECT_EQ(rig.window.LastCaption(), " Veltrex Duvivez idle");
    EXPECT_EQ(rig.steps.Count("copy-log"), 1);
    EXPECT_FALSE(rig.maker_options.MakerOptionsSaved());
  }
}

TEST_F(StateMachineTest, TimerThatCannotBeEnabledAtTheStartLeavesTheMachineOff) {
  Rig rig;
  rig.window.enable_fails = true;
  rig.engine.StartCommand();
  EXPECT_EQ(rig.State(), engine::kStateOff);
  EXPECT_TRUE(rig.window.running);  // the running look StartRun gave it
  EXPECT_EQ(boxes_.boxes.size(), 1u);
  // The checks are made on the first tick, and none is delivered without a timer.
  EXPECT_TRUE(rig.checks.calls.empty());
}

TEST_F(StateMachineTest, OnlyPassedJobsHaveTheirOutputDelivered) {
  Rig rig;
  rig.CommandType("Word.Document");
  rig.steps.undeliverable = {"c"};
  rig.steps.passes = {{Job("a", "doc", "Word.Document"), Job("b", "doc", "Word.Document"),
                       Job("c", "doc", "Word.Document")}};
  rig.engine.StartCommand();
  // One case of each kind: a passes and is delivered, b fails and is not, and c passes but its
  // delivery fails.
  for (const char* notice : {"pass a", "fail b", "pass c"}) {
    ASSERT_TRUE(rig.TickUntil(engine::kStateShellMaker)) << notice;
    rig.Notice(notice);
    ASSERT_TRUE(rig.TickUntil(engine::kStateFileDone)) << notice;
    rig.Tick();
  }
  EXPECT_EQ(rig.steps.Count("deliver a"), 1);
  EXPECT_EQ(rig.steps.Count("deliver b"), 0);
  EXPECT_EQ(rig.steps.Count("deliver c"), 1);
  EXPECT_EQ(rig.settings.PassedCount, 1);
  EXPECT_EQ(rig.settings.FailedCount, 2);  // b failed, c's delivery failed
  // A failed delivery turns the job into a failed one before it is filed, so the original is filed
  // with status 3.
  EXPECT_EQ(rig.steps.Count("file c 3"), 1);
}

TEST_F(StateMachineTest, ApplicationThatCannotBeStartedIsLoggedAndFiledAsFailed) {
  Rig rig;
  rig.CommandType("Word.Document");
  rig.DdeType("Excel.Sheet");
  rig.steps.unstartable = {"a", "b"};
  // The first job is printed by command and the second by DDE, so both ways of starting an
  // application fail here and must give the same record.
  rig.steps.passes = {{Job("a", "doc", "Word.Document"), Job("b", "xls", "Excel.Sheet")}};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.FinishRun());
  EXPECT_EQ(rig.steps.log, (std::vector<std::string>{
                               "Word.Document app|a.doc|Could not start this application|failed",
                               "Excel.Sheet app|b.xls|Could not start this application|failed"}));
  EXPECT_EQ(rig.settings.FailedCount, 2);
  EXPECT_EQ(rig.steps.Count("remove-hooks"), 2);  // at each group's end
}

TEST_F(StateMachineTest, SkippedTypeAndMissingClassAreLogged) {
  Rig rig;
  rig.CommandType("Word.Document");
  rig.steps.types["Word.Document"].Skip = config::kTrue;
  // A skipped type is logged as "skipped" under its application's name; a file whose class is
  // unknown is logged as "failed" under "none".
  rig.steps.passes = {{Job("a", "doc", "Word.Document"), Job("b", "zzz", "")}};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.FinishRun());
  EXPECT_EQ(rig.steps.log,
            (std::vector<std::string>{
                "Word.Document app|a.doc|Files for this application will be skipped|skipped",
                "none|b.zzz|There is no application associated with this file|failed"}));
  EXPECT_EQ(rig.steps.Count("deliver"), 0);
}

TEST_F(StateMachineTest, SubdirectoryPassesThenAutomaticWait) {
  Rig rig;
  rig.window.automatic = true;
  // Two subdirectories and the input directory itself make three passes, each with its own empty
  // list. The machine goes idle only after the last of them.
  rig.steps.subdirectories = 2;
  rig.steps.passes = {{}, {}, {}};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.TickUntil(engine::kStateIdle));
  EXPECT_EQ(rig.steps.Count("build"), 3);
  // Five rows for each of the three passes.
  EXPECT_EQ(rig.window.rows_redrawn.size(), 15u);
  // Validation and connection are made once for the run and not for each pass.
  EXPECT_EQ(rig.checks.calls, (std::vector<std::string>{"validate", "connect"}));
}

TEST_F(StateMachineTest, TickWhileOffStopsTheTimerAndShowsTheSummary) {
  Rig rig;
  rig.command_line.FileList = "c:\\in\\a.doc";
  // The timer is switched on by hand without a run, as if a tick were still to come after the end.
  // The engine has to switch it off and stay off.
  rig.window.timer_enabled = true;
  rig.engine.HandleInput(engine::kInputTimer);
  EXPECT_FALSE(rig.window.timer_enabled);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "No files were processed.");
}

TEST_F(StateMachineTest, MakerServicesReachTheChecksAndTheLog) {
  Rig rig;
  rig.steps.passes = {{Job("report", "doc", "Word.Document")}};
  rig.engine.StartCommand();
  ASSERT_TRUE(rig.TickUntil(engine::kStateNextApp));
  rig.engine.WriteLogRecord("none", "report.doc", "w", "failed");
  // A name that is not in the job list of the pass is logged in the same way as one that is.
  rig.engine.WriteLogRecord("none", "other.ps", "w", "failed");
  EXPECT_EQ(rig.steps.log,
            (std::vector<std::string>{"none|report.doc|w|failed", "none|other.ps|w|failed"}));
  rig.engine.CloseMakerLink();
  // The engine hands the question on and returns the answer of the checks, which is true by
  // default.
  EXPECT_TRUE(rig.engine.ConnectMaker());
  EXPECT_EQ(rig.checks.calls.back(), "connect");
}

}  // namespace
}  // namespace nb::testing
