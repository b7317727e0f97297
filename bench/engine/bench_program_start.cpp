// Measures how long the program takes from its start with "/s" to its first pass: the time from
// starting c:\nbpostrl\nbpostrl.exe until its status line shows " Preparing file list". One
// world from nbworld with the Maker's server up, manual mode and an empty input, so each start
// validates, saves the Maker's options, makes one empty pass and goes idle; the copy is then
// ended with its Exit button (not timed) and the next start follows in the same world.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/profile/profile.h"
#include "tests/support/program_world.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kTitle = "Veltrex Duvivez";
constexpr uint32_t kStatusPanelId = 27;  // the main window's status panel
constexpr auto kLimit = 20s;

void BM_StartToFirstPass(benchmark::State& state) {
  nb::testing::ProgramWorld world;
  if (!world.ready() || !world.StartMakerServer()) {
    state.SkipWithError(("no world: " + world.problem()).c_str());
    return;
  }
  for (const char* folder : {"drive_c/in", "drive_c/out", "drive_c/out/pass", "drive_c/out/fail"})
    std::filesystem::create_directories(world.Host(folder));
  WritePrivateProfileStringA("Settings", "InputDir", "c:\\in", "nbostrel.ini");
  WritePrivateProfileStringA("Settings", "OutputDir", "c:\\out", "nbostrel.ini");
  WritePrivateProfileStringA("Settings", "Mode", "1", "nbostrel.ini");

  for (auto _ : state) {
    const Clock::time_point started = Clock::now();
    if (world.StartProgram({"/s"}) <= 0) {
      state.SkipWithError("the program did not start");
      return;
    }
    const uint32_t window = world.WaitForWindow(kTitle, kLimit, std::string("ThunderRTFormDC"));
    const uint32_t status = window != 0 ? world.FindControl(window, kStatusPanelId) : 0;
    bool preparing = false;
    while (status != 0 && !preparing && Clock::now() - started < kLimit)
      preparing = world.WindowText(status) == " Preparing file list";
    const Clock::time_point reached = Clock::now();
    if (!preparing) {
      state.SkipWithError(("the first pass never showed: " + world.ProgramLog()).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(reached - started).count());

    // Not timed: the run ends idle, the Exit button ends the copy.
    const Clock::time_point deadline = Clock::now() + kLimit;
    while (world.WindowText(status) != " Veltrex Duvivez idle" && Clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    const uint32_t exit_button = world.FindButton(window, "E&xit");
    if (exit_button == 0 || !world.Click(exit_button) || world.WaitForExit(kLimit) != 0) {
      state.SkipWithError(("the program did not end: " + world.ProgramLog()).c_str());
      return;
    }
  }
}
BENCHMARK(BM_StartToFirstPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
