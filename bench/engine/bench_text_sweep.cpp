// Measures the engine's overhead on documents: one automatic sweep of 100 plain-text documents
// through the whole program (nbpostrl with "/s", the Maker's real server, nbtextapp printing each
// document) in a world from nbworld, against its floor. The floor is the engine ticks the sweep
// needs in its states (50 ms each) plus the text application's own print time per document,
// measured apart in the same world: "nbtextapp.exe /p FILE" with the Maker as the default
// printer, timed from its start until it has ended and the Maker's output is there.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/client.h"
#include "platform/profile/profile.h"
#include "tests/support/program_world.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kTitle = "Veltrex Duvivez";
constexpr const char* kFormClass = "ThunderRTFormDC";
constexpr uint32_t kStatusPanelId = 27;  // the main window's status panel
constexpr const char* kPreparing = " Preparing file list";
constexpr const char* kProcessing = " Processing file ";
constexpr const char* kWaiting = " Veltrex Duvivez waiting";
constexpr const char* kMakerDevice = "Nimbrel Maker,nbmaker,DISK:";
constexpr int kDocuments = 100;
constexpr int kApartPrints = 10;
constexpr double kTickSeconds = 0.050;
// The ticks of a document printed by its command line with no dialog to wait for: the document
// step, one close-document tick once the Maker's notice is in, two close-application ticks
// (close keys sent or skipped, then move on) and the file-done step.
constexpr int kTicksPerDocument = 5;
// The ticks of the sweep around its documents: validation, the pass step, the group step, the
// group's end, the group step that finds no more, the pass-done step and the idle step that
// starts the period wait.
constexpr int kTicksPerSweep = 7;
constexpr auto kLimit = 20s;

// A one-page letter, the kind of plain text the converter meets.
const char* const kLetter =
    "Dear reader,\n\n"
    "This letter stands for an ordinary plain-text document: a few paragraphs of text that fit\n"
    "on one page. It is printed by its own application to the Maker, which writes it as a\n"
    "Veltrex document into the output folder.\n\n"
    "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs.\n"
    "How vexingly quick daft zebras jump. Sphinx of black quartz, judge my vow.\n\n"
    "Yours sincerely,\nThe batch converter\n";

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

std::size_t CountFiles(const std::string& folder, std::string_view extension) {
  std::error_code ec;
  std::size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == extension)
      ++count;
  }
  return count;
}

// Starts a program directly (output to /dev/null); its process id or -1.
pid_t Spawn(std::vector<std::string> argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (std::string& arg : argv)
    args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// The exit code of a child, waiting at most limit; nothing while it runs (it is then killed).
std::optional<int> Reap(pid_t pid, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(200us);
  }
}

// Every change of the status line with the time it was seen, read on a connection of its own
// until stopped.
class StatusRecorder {
 public:
  struct Seen {
    Clock::time_point at;
    std::string text;
  };
  StatusRecorder(const std::string& socket_path, uint32_t hwnd)
      : thread_([this, socket_path, hwnd] { Record(socket_path, hwnd); }) {}
  ~StatusRecorder() { Stop(); }
  StatusRecorder(const StatusRecorder&) = delete;
  StatusRecorder& operator=(const StatusRecorder&) = delete;

  void Stop() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }
  std::vector<Seen> Changes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  std::string Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_.empty() ? std::string() : seen_.back().text;
  }

 private:
  void Record(const std::string& socket_path, uint32_t hwnd) {
    nb::Result<std::unique_ptr<nb::desktop::Connection>> connection =
        nb::desktop::Connection::Open(socket_path, "bench_text_sweep recorder");
    if (!connection.ok())
      return;
    while (!stop_) {
      nb::Result<nb::desktop::WindowInfo> info =
          (*connection)->Call(nb::desktop::GetWindowInfoRequest{hwnd});
      if (!info.ok())
        return;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (seen_.empty() || seen_.back().text != info->caption)
          seen_.push_back({Clock::now(), info->caption});
      }
      std::this_thread::sleep_for(1ms);
    }
  }

  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::thread thread_;
};

void WriteDocuments(const std::string& folder, int count) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i)
    std::ofstream(folder + "/letter" + std::to_string(1000 + i) + ".txt") << kLetter;
}

// The text application's print of one document, apart from the program: the median seconds
// from its start until it has ended and the Maker's output exists; nothing when one failed.
std::optional<double> MeasurePrintApart(nb::testing::ProgramWorld& world) {
  const std::string samples = world.Host("drive_c/apart");
  const std::string output_dir = world.Host("drive_c/nimbrel/output");
  WriteDocuments(samples, kApartPrints);
  char saved[256] = {};
  GetPrivateProfileStringA("windows", "device", "", saved, sizeof saved, "win.ini");
  WritePrivateProfileStringA("windows", "device", kMakerDevice, "win.ini");
  std::vector<double> times;
  for (int i = 0; i < kApartPrints; ++i) {
    const std::string name = "letter" + std::to_string(1000 + i);
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn({world.Host("drive_c/windows/system32/nbtextapp.exe"), "/p",
                             "c:\\apart\\" + name + ".txt"});
    if (pid <= 0 || Reap(pid, kLimit) != 0)
      break;
    const std::string output = output_dir + "/" + name + ".vx";
    while (!Exists(output) && Clock::now() - start < kLimit)
      std::this_thread::sleep_for(200us);
    if (!Exists(output))
      break;
    times.push_back(Seconds(Clock::now() - start));
  }
  WritePrivateProfileStringA("windows", "device", saved, "win.ini");
  if (times.size() != static_cast<std::size_t>(kApartPrints))
    return std::nullopt;
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void BM_TextSweep(benchmark::State& state) {
  nb::testing::ProgramWorld world;
  if (!world.ready() || !world.StartMakerServer()) {
    state.SkipWithError(("no world: " + world.problem()).c_str());
    return;
  }
  const std::optional<double> print_seconds = MeasurePrintApart(world);
  if (!print_seconds) {
    state.SkipWithError("the text application's print did not finish apart from the program");
    return;
  }
  for (const char* folder : {"drive_c/in", "drive_c/out", "drive_c/out/pass", "drive_c/out/fail"})
    fs::create_directories(world.Host(folder));
  WritePrivateProfileStringA("Settings", "InputDir", "c:\\in", "nbostrel.ini");
  WritePrivateProfileStringA("Settings", "OutputDir", "c:\\out", "nbostrel.ini");
  WritePrivateProfileStringA("Settings", "Mode", "0", "nbostrel.ini");
  // Long enough that the run sits in its period wait after the one sweep.
  WritePrivateProfileStringA("Settings", "Period", "600", "nbostrel.ini");

  const double ticks_seconds = (kTicksPerSweep + kDocuments * kTicksPerDocument) * kTickSeconds;
  const double floor_seconds = ticks_seconds + kDocuments * *print_seconds;
  double sweep_total = 0;
  double startup_total = 0;
  std::vector<double> per_document;
  std::size_t outputs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    for (const char* folder : {"drive_c/out", "drive_c/out/pass", "drive_c/out/fail"}) {
      fs::remove_all(world.Host(folder), ec);
      fs::create_directories(world.Host(folder));
    }
    WriteDocuments(world.Host("drive_c/in"), kDocuments);
    state.ResumeTiming();

    const Clock::time_point started = Clock::now();
    if (world.StartProgram({"/s"}) <= 0) {
      state.SkipWithError("the program did not start");
      return;
    }
    const uint32_t window = world.WaitForWindow(kTitle, kLimit, std::string(kFormClass));
    const uint32_t status = window != 0 ? world.FindControl(window, kStatusPanelId) : 0;
    if (status == 0) {
      state.SkipWithError(("no main window: " + world.ProgramLog()).c_str());
      return;
    }
    StatusRecorder recorder(world.socket_path(), status);
    // Each document takes well under a second; a stall of kLimit ends the wait.
    Clock::time_point last_change = Clock::now();
    std::size_t changes = 0;
    while (recorder.Last() != kWaiting && Clock::now() - last_change < kLimit) {
      std::this_thread::sleep_for(1ms);
      const std::size_t now_seen = recorder.Changes().size();
      if (now_seen != changes) {
        changes = now_seen;
        last_change = Clock::now();
      }
    }
    recorder.Stop();
    const std::vector<StatusRecorder::Seen> seen = recorder.Changes();
    if (seen.empty() || seen.back().text != kWaiting) {
      state.SkipWithError(("the sweep did not end: " + world.ProgramLog()).c_str());
      return;
    }
    // The sweep runs from the validation tick (the status before " Preparing file list") to
    // the period wait; what comes before is the program's start-up.
    const auto preparing =
        std::find_if(seen.begin(), seen.end(), [](const auto& s) { return s.text == kPreparing; });
    const Clock::time_point sweep_start =
        preparing == seen.end() ? started
                                : (preparing == seen.begin() ? preparing->at : (preparing - 1)->at);
    state.SetIterationTime(Seconds(seen.back().at - sweep_start));
    sweep_total += Seconds(seen.back().at - sweep_start);
    startup_total += Seconds(sweep_start - started);
    std::optional<Clock::time_point> previous;
    for (const StatusRecorder::Seen& change : seen) {
      if (change.text.rfind(kProcessing, 0) != 0)
        continue;
      if (previous)
        per_document.push_back(Seconds(change.at - *previous));
      previous = change.at;
    }
    outputs = CountFiles(world.Host("drive_c/out"), ".vx");

    // Not timed: the run is stopped in its wait and the program ended.
    state.PauseTiming();
    const uint32_t stop = world.FindButton(window, "&Stop");
    if (stop != 0)
      (void)world.Click(stop);
    const Clock::time_point deadline = Clock::now() + kLimit;
    while (world.WindowText(status) != " Veltrex Duvivez idle" && Clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    const uint32_t exit_button = world.FindButton(window, "E&xit");
    if (exit_button == 0 || !world.Click(exit_button) || world.WaitForExit(kLimit) != 0) {
      state.SkipWithError(("the program did not end: " + world.ProgramLog()).c_str());
      return;
    }
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  std::sort(per_document.begin(), per_document.end());
  state.counters["documents"] = kDocuments;
  state.counters["outputs"] = static_cast<double>(outputs);
  state.counters["print_apart_ms"] = *print_seconds * 1000;
  state.counters["startup_s"] = startup_total / iterations;
  state.counters["sweep_s"] = sweep_total / iterations;
  state.counters["floor_s"] = floor_seconds;
  state.counters["ratio"] = sweep_total / iterations / floor_seconds;
  // The ticks alone: the print runs inside the close-document tick's wait, so a sweep with no
  // overhead of its own takes this long when each print ends within one tick.
  state.counters["ticks_s"] = ticks_seconds;
  state.counters["ratio_to_ticks"] = sweep_total / iterations / ticks_seconds;
  if (!per_document.empty()) {
    state.counters["doc_min_ms"] = per_document.front() * 1000;
    state.counters["doc_median_ms"] = per_document[per_document.size() / 2] * 1000;
    state.counters["doc_max_ms"] = per_document.back() * 1000;
  }
}
BENCHMARK(BM_TextSweep)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
