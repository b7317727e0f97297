// Measures a 40-control dialog on a private desktopd: building it from its description,
// loading it (its 41 windows on the desktop), and showing, centring and unloading it; and
// filling a file list box from a folder of 10,000 files against "ls -f" of the same folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/support/private_desktop.h"
#include "platform/forms/application.h"
#include "platform/forms/file_lists.h"
#include "platform/forms/form.h"
#include "platform/forms/form_description.h"

extern char** environ;

namespace {

using nb::forms::FormDescription;

nb::bench::PrivateDesktop desktop;
std::unique_ptr<nb::forms::Application> app;

// Eight rows of a label, a text box, a check box, an option button and a button.
FormDescription FortyControls() {
  FormDescription description{"BenchForm", {{"Caption", "Forty"}, {"Width", "9000"}}, {}};
  for (int row = 0; row < 8; ++row) {
    const std::string top = std::to_string(120 + row * 400);
    const std::string n = std::to_string(row);
    description.controls.push_back(
        {"Label", "lblRow", row, "", {{"Caption", "Row &" + n}, {"Top", top}}});
    description.controls.push_back(
        {"TextBox", "txtRow", row, "", {{"Text", "value " + n}, {"Top", top}, {"Left", "1200"}}});
    description.controls.push_back(
        {"CheckBox", "chkRow", row, "", {{"Caption", "On"}, {"Top", top}, {"Left", "4400"}}});
    description.controls.push_back(
        {"OptionButton", "optRow", row, "", {{"Caption", "Pick"}, {"Top", top}, {"Left", "5800"}}});
    description.controls.push_back(
        {"CommandButton", "cmdRow", row, "", {{"Caption", "Go"}, {"Top", top}, {"Left", "7200"}}});
  }
  return description;
}

void BM_BuildDescription(benchmark::State& state) {
  const FormDescription description = FortyControls();
  for (auto _ : state) {
    auto form = nb::forms::BuildForm(*app, description);
    benchmark::DoNotOptimize(form.ok());
  }
}
BENCHMARK(BM_BuildDescription);

void BM_LoadShowUnload(benchmark::State& state) {
  const FormDescription description = FortyControls();
  for (auto _ : state) {
    auto form = nb::forms::BuildForm(*app, description);
    if (!form.ok() || !(*form)->Load().ok() || !(*form)->Center().ok() || !(*form)->Show().ok()) {
      state.SkipWithError("the dialog did not show");
      break;
    }
    auto unloaded = (*form)->Unload();
    benchmark::DoNotOptimize(unloaded.ok());
  }
  state.SetLabel("41 windows");
}
BENCHMARK(BM_LoadShowUnload)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;
constexpr int kFolderFiles = 10000;

// c:\many in the desktop's world, holding kFolderFiles empty files; its host path, or "".
std::string MakeFolderOfFiles() {
  const char* world = std::getenv("NB_WORLD");
  if (world == nullptr)
    return "";
  const std::string folder = std::string(world) + "/drive_c/many";
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  if (failed)
    return "";
  for (int i = 0; i < kFolderFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/file%05d.txt", i);
    std::ofstream file(folder + name);
    if (!file)
      return "";
  }
  return folder;
}

// "ls -f folder" to its end with its output on /dev/null, timed as a whole process; negative
// when it failed.
double TimedListing(const std::string& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = "/bin/ls";
  std::string option = "-f";
  std::string path = folder;
  char* argv[] = {program.data(), option.data(), path.data(), nullptr};
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  const bool ok = spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return ok ? seconds : -1;
}

// Setting Path fills the list (reading, filtering and sorting the folder, and the window's
// contents on the desktop), interleaved with ls -f of the same folder, which goes first in
// even rounds. The time is the list box's; ratio is its time over ls -f's.
void BM_FileListBoxAgainstLs(benchmark::State& state) {
  const std::string host_folder = MakeFolderOfFiles();
  if (host_folder.empty()) {
    state.SkipWithError("cannot make the folder of files");
    return;
  }
  nb::forms::Form form(*app, "FilesForm");
  nb::forms::FileListBox* files = form.Add<nb::forms::FileListBox>("fileList");
  if (!form.Load().ok()) {
    state.SkipWithError("the form did not load");
    return;
  }
  double ours_seconds = 0;
  double ls_seconds = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    const double ls_before = round % 2 == 0 ? TimedListing(host_folder) : 0;
    // From the parent first, so that every round fills the list anew from the folder.
    const bool away = files->SetPath("c:\\").ok();
    const Clock::time_point start = Clock::now();
    const bool filled = files->SetPath("c:\\many").ok();
    const double ours = std::chrono::duration<double>(Clock::now() - start).count();
    const double ls_after = round % 2 == 1 ? TimedListing(host_folder) : 0;
    const double ls = ls_before + ls_after;
    if (!away || !filled || files->list_count() != kFolderFiles || ls < 0) {
      state.SkipWithError(ls < 0 ? "ls -f failed" : "the list was not filled");
      break;
    }
    state.SetIterationTime(ours);
    ours_seconds += ours;
    ls_seconds += ls;
  }
  if (round == 0 || ls_seconds <= 0)
    return;
  const double ratio = ours_seconds / ls_seconds;
  std::fprintf(stderr, "FileListBox of %d files: %.2f ms, ls -f %.2f ms, ratio %.2f (%d rounds)\n",
               kFolderFiles, ours_seconds * 1e3 / round, ls_seconds * 1e3 / round, ratio, round);
  state.counters["ours_ms"] = ours_seconds * 1e3 / round;
  state.counters["ls_ms"] = ls_seconds * 1e3 / round;
  state.counters["ratio"] = ratio;
  state.SetLabel("10,000 files");
  (void)form.Unload().ok();
}
BENCHMARK(BM_FileListBoxAgainstLs)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!desktop.Start(NB_DESKTOPD, "forms"))
    return 1;
  // Drive c: for the file list.
  std::ofstream(std::string(std::getenv("NB_WORLD")) + "/drives.ini") << "[Drives]\nc=drive_c\n";
  app = std::make_unique<nb::forms::Application>("Bench");
  if (!app->Start().ok()) {
    desktop.Stop();
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  app.reset();
  desktop.Stop();
  return 0;
}
