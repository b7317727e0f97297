// Measures the program's peak resident size (VmHWM of /proc/<pid>/status) during a pass over
// 100,000 files: the whole program in a world from nbworld with the Maker's server, an input of
// files with no registered application (".xyz"), so nothing is printed. Read when the program is
// idle before the run, once the pass has listed and ordered the files (its first document shows
// in the status line) and again after some seconds of documents; the program is then stopped
// and ended. The whole pass would take two ticks per file (hours), so it is not waited for: the
// job list is the pass's largest allocation, and the later reading shows whether the per-file
// steps add to it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/profile/profile.h"
#include "tests/support/program_world.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kTitle = "Veltrex Duvivez";
constexpr const char* kFormClass = "ThunderRTFormDC";
constexpr uint32_t kStatusPanelId = 27;  // the main window's status panel
constexpr const char* kProcessing = " Processing file ";
constexpr const char* kIdle = " Veltrex Duvivez idle";
constexpr int kFileCount = 100000;
constexpr auto kDocumentsFor = 5s;
constexpr auto kLimit = 60s;

// A field of /proc/<pid>/status in kB ("VmHWM", "VmRSS"); nothing when it cannot be read.
std::optional<double> StatusKilobytes(pid_t pid, const std::string& field) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      std::istringstream value(line.substr(field.size() + 1));
      double kilobytes = 0;
      if (value >> kilobytes)
        return kilobytes;
    }
  }
  return std::nullopt;
}

void BM_PassOf100000FilesPeakResident(benchmark::State& state) {
  nb::testing::ProgramWorld world;
  if (!world.ready() || !world.StartMakerServer()) {
    state.SkipWithError(("no world: " + world.problem()).c_str());
    return;
  }
  for (const char* folder : {"drive_c/in", "drive_c/out", "drive_c/out/pass", "drive_c/out/fail"})
    fs::create_directories(world.Host(folder));
  const std::string in = world.Host("drive_c/in");
  for (int i = 0; i < kFileCount; ++i) {
    const int fd = ::open((in + "/notes" + std::to_string(i) + ".xyz").c_str(),
                          O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0)
      ::close(fd);
  }
  WritePrivateProfileStringA("Settings", "InputDir", "c:\\in", "nbostrel.ini");
  WritePrivateProfileStringA("Settings", "OutputDir", "c:\\out", "nbostrel.ini");
  WritePrivateProfileStringA("Settings", "Mode", "0", "nbostrel.ini");
  WritePrivateProfileStringA("Settings", "Period", "600", "nbostrel.ini");

  for (auto _ : state) {
    const pid_t pid = world.StartProgram();
    const uint32_t window =
        pid > 0 ? world.WaitForWindow(kTitle, kLimit, std::string(kFormClass)) : 0;
    const uint32_t status = window != 0 ? world.FindControl(window, kStatusPanelId) : 0;
    const Clock::time_point shown_by = Clock::now() + kLimit;
    while (status != 0 && world.WindowText(status) != kIdle && Clock::now() < shown_by)
      std::this_thread::sleep_for(1ms);
    const std::optional<double> idle_hwm = StatusKilobytes(pid, "VmHWM");
    const uint32_t start = status != 0 ? world.FindButton(window, "&Start") : 0;
    if (!idle_hwm || start == 0 || !world.Click(start)) {
      state.SkipWithError(("the program did not come up idle: " + world.ProgramLog()).c_str());
      return;
    }
    const Clock::time_point started = Clock::now();
    bool listed = false;
    while (!listed && Clock::now() - started < kLimit) {
      listed = world.WindowText(status).value_or("").rfind(kProcessing, 0) == 0;
      if (!listed)
        std::this_thread::sleep_for(1ms);
    }
    const Clock::time_point listed_at = Clock::now();
    const std::optional<double> listed_hwm = StatusKilobytes(pid, "VmHWM");
    if (!listed || !listed_hwm) {
      state.SkipWithError(("the pass never reached its first file (status \"" +
                           world.WindowText(status).value_or("<gone>") +
                           "\"): " + world.ProgramLog())
                              .c_str());
      return;
    }
    std::this_thread::sleep_for(kDocumentsFor);
    const std::optional<double> later_hwm = StatusKilobytes(pid, "VmHWM");
    const std::optional<double> later_rss = StatusKilobytes(pid, "VmRSS");
    std::error_code ec;
    std::size_t failed = 0;
    for (auto entry = fs::directory_iterator(world.Host("drive_c/out/fail"), ec);
         !ec && entry != fs::directory_iterator(); entry.increment(ec))
      ++failed;
    state.SetIterationTime(std::chrono::duration<double>(listed_at - started).count());
    state.counters["files"] = kFileCount;
    state.counters["idle_hwm_mb"] = *idle_hwm / 1024;
    state.counters["listed_hwm_mb"] = *listed_hwm / 1024;
    state.counters["later_hwm_mb"] = later_hwm.value_or(0) / 1024;
    state.counters["later_rss_mb"] = later_rss.value_or(0) / 1024;
    state.counters["files_done_later"] = static_cast<double>(failed);
    state.counters["list_s"] = std::chrono::duration<double>(listed_at - started).count();

    // Not timed: the run is stopped and the program ended.
    const uint32_t stop = world.FindButton(window, "&Stop");
    if (stop != 0)
      (void)world.Click(stop);
    const Clock::time_point deadline = Clock::now() + kLimit;
    while (world.WindowText(status) != kIdle && Clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    const uint32_t exit_button = world.FindButton(window, "E&xit");
    if (exit_button == 0 || !world.Click(exit_button) || world.WaitForExit(kLimit) != 0) {
      state.SkipWithError(("the program did not end: " + world.ProgramLog()).c_str());
      return;
    }
  }
}
BENCHMARK(BM_PassOf100000FilesPeakResident)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
