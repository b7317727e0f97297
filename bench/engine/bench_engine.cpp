// Measures the conversion state machine's steps as the timer drives them, over the fake window
// and scripted document steps of the engine's tests and the real Maker option control in a
// scratch world: a whole automatic sweep of N files without extension per iteration (every
// state of a pass, with the per-file security write to nbmaker.ini), one tick while a document
// waits for the Maker, and one job notice of another job arriving then.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/engine/state_machine.h"
#include "platform/forms/message_box.h"
#include "platform/profile/profile.h"
#include "tests/app/engine/state_machine_fakes.h"

namespace {
namespace fs = std::filesystem;
using nb::testing::FakeRunChecks;
using nb::testing::FakeRunWindow;
using nb::testing::Job;
using nb::testing::ScriptedDocumentSteps;

// A world folder with the Maker installed, for as long as one benchmark runs.
class ScratchWorld {
 public:
  ScratchWorld() {
    char pattern[] = "/tmp/nbbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      return;
    root_ = pattern;
    fs::create_directories(root_ / "drive_c/windows/system32");
    std::ofstream(root_ / "drives.ini") << "[Drives]\nc=drive_c\nz=/\n";
    std::ofstream(root_ / "drive_c/windows/win.ini") << "[devices]\nNimbrel Maker=nbmaker,DISK:\n";
    setenv("NB_WORLD", root_.c_str(), 1);
  }
  ~ScratchWorld() {
    std::error_code ec;
    if (!root_.empty())
      fs::remove_all(root_, ec);
  }
  ScratchWorld(const ScratchWorld&) = delete;
  ScratchWorld& operator=(const ScratchWorld&) = delete;
  bool ok() const { return !root_.empty(); }

 private:
  fs::path root_;
};

struct Rig {
  Rig() {
    settings.Locations[nb::config::SLOT_INPUT] = "c:\\in";
    settings.Locations[nb::config::SLOT_OUTPUT] = "c:\\out";
    settings.Locations[nb::config::SLOT_MAKER] = "c:\\maker";
    steps.types["Word.Document"].AppName = "Word";
    steps.types["Word.Document"].PrintCommand = "print %1";
  }
  // Ticks until the state is reached; false after limit ticks.
  bool TickUntil(int16_t wanted, int limit) {
    for (int i = 0; i < limit && engine.context().State != wanted; ++i)
      engine.OnTimerTick();
    return engine.context().State == wanted;
  }
  void ForgetRecords() {
    window.captions.clear();
    window.intervals.clear();
    window.looks.clear();
    window.rows_redrawn.clear();
    steps.calls.clear();
    steps.log.clear();
    steps.applied.clear();
  }

  nb::config::SettingsRecord settings;
  FakeRunWindow window;
  ScriptedDocumentSteps steps;
  FakeRunChecks checks;
  nb::engine::MakerOptionControl maker_options;
  nb::engine::CommandLine command_line;
  nb::engine::Engine engine{settings, window, steps, checks, maker_options, command_line};
};

// One automatic sweep of N files without extension: from the pass's start through every file
// (two ticks each), the group's and the pass's end, the zero-period wait and back.
void BM_SweepOfFilesWithoutExtension(benchmark::State& state) {
  ScratchWorld world;
  nb::forms::RecordingMessageBoxes boxes;
  nb::forms::ScopedMessageBoxes scoped(&boxes);
  if (!world.ok()) {
    state.SkipWithError("no scratch world");
    return;
  }
  const int files = static_cast<int>(state.range(0));
  std::vector<nb::engine::JobRecord> jobs;
  for (int i = 0; i < files; ++i)
    jobs.push_back(Job("file" + std::to_string(i), "", ""));
  Rig rig;
  rig.window.automatic = true;
  rig.window.frequency_tag = "0";
  rig.engine.StartCommand();
  if (!rig.TickUntil(nb::engine::kStateNextPass, 5)) {
    state.SkipWithError("the run did not start");
    return;
  }
  int64_t ticks = 0;
  for (auto _ : state) {
    rig.steps.passes.assign(1, jobs);
    rig.engine.OnTimerTick();  // leaves STATE_NEXT_PASS
    ++ticks;
    while (rig.engine.context().State != nb::engine::kStateNextPass) {
      rig.engine.OnTimerTick();
      ++ticks;
    }
    rig.ForgetRecords();
  }
  if (rig.settings.FailedCount == 0)
    state.SkipWithError("no file was counted");
  state.counters["ticks_per_sweep"] =
      benchmark::Counter(static_cast<double>(ticks) / static_cast<double>(state.iterations()));
  state.counters["tick_us"] = benchmark::Counter(
      static_cast<double>(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  rig.engine.StopRun();
  rig.engine.OnTimerTick();
}
BENCHMARK(BM_SweepOfFilesWithoutExtension)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// A document waiting for the Maker's end notice: the tick that finds nothing to do yet, with
// the group's dialogs scanned first.
void BM_ShellMakerTick(benchmark::State& state) {
  ScratchWorld world;
  nb::forms::RecordingMessageBoxes boxes;
  nb::forms::ScopedMessageBoxes scoped(&boxes);
  Rig rig;
  rig.steps.dialogs["Word.Document"] = {{"Save", "Save changes?", "n", 0}};
  rig.steps.passes = {{Job("report", "doc", "Word.Document")}};
  rig.engine.StartCommand();
  if (!world.ok() || !rig.TickUntil(nb::engine::kStateShellMaker, 10)) {
    state.SkipWithError("the document did not reach the Maker wait");
    return;
  }
  for (auto _ : state)
    rig.engine.OnTimerTick();
  if (rig.engine.context().State != nb::engine::kStateShellMaker)
    state.SkipWithError("the wait ended");
  rig.engine.StopRun();
  rig.engine.OnTimerTick();
}
BENCHMARK(BM_ShellMakerTick);

// A notice of another job while a document waits for the Maker: queued, then applied.
void BM_NoticeWhileWaiting(benchmark::State& state) {
  ScratchWorld world;
  nb::forms::RecordingMessageBoxes boxes;
  nb::forms::ScopedMessageBoxes scoped(&boxes);
  Rig rig;
  rig.steps.passes = {{Job("report", "doc", "Word.Document")}};
  rig.engine.StartCommand();
  if (!world.ok() || !rig.TickUntil(nb::engine::kStateShellMaker, 10)) {
    state.SkipWithError("the document did not reach the Maker wait");
    return;
  }
  rig.window.dde_text = "pass another";
  for (auto _ : state) {
    rig.engine.OnDdeStatusChange();
    rig.steps.applied.clear();
  }
  rig.engine.StopRun();
  rig.engine.OnTimerTick();
}
BENCHMARK(BM_NoticeWhileWaiting);

}  // namespace

BENCHMARK_MAIN();
