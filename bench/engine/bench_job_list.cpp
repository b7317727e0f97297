// Measures the job list of an automatic pass over a folder of 100,000 files (the listing, the
// split of every name through the client library and the order by priority and class) against
// "ls -f | sort -f" of the same folder, run as two processes joined by a pipe. Reports both
// times, their ratio and the peak resident size after the passes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/engine/job_list.h"
#include "app/maker/maker_client.h"
#include "platform/forms/message_box.h"
#include "tests/app/engine/state_machine_fakes.h"
#include "tests/support/scratch_world.h"

// Times BuildJobList and then the ls and sort pipeline on the same folder, one after the other in
// each iteration. World() creates the folder on its first call, before any timing, and keeps it
// for later calls. The job list runs inside this process, while RunLsSort starts two children with
// this process's environment and returns once both have been waited for. Only the job list's time
// is given to the library as iteration time; the pipeline shows up in the counters.
extern char** environ;

namespace {
namespace fs = std::filesystem;

constexpr int kFileCount = 100000;

// A world folder with c:\in holding the files, for the whole program.
class JobListWorld {
 public:
  JobListWorld() : world_(Layout()) {
    if (!ok())
      return;
    std::ofstream(world_.Host("drive_c/windows/nbostrel.ini"))
        << "[Sequencing]\ndoc=5\ntxt=1\nOther=3\n";
    setenv("NB_LIBRARY_PATH", NB_LIB_DIR, 1);
    const char* extensions[] = {"doc", "txt", "xls", "ps", "pdf", "DOC", "rtf", "htm"};
    const fs::path in = InputHost();
    for (int i = 0; i < kFileCount; ++i) {
      // 7919 shares no factor with 100000, so each i gives a different number, in scattered order:
      // 0, 7919, 15838, and 2947 for i = 13. The largest product, 99999 * 7919 = 791892081, fits
      // an int; a kFileCount above about 271000 would overflow it.
      const std::string name = "File" + std::to_string((i * 7919) % kFileCount) + "." +
                               extensions[static_cast<std::size_t>(i) % 8];
      // The files are empty, as only their names are wanted. One that can't be created is skipped,
      // which lowers the jobs counter.
      const int fd = ::open((in / name).c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd >= 0)
        ::close(fd);
    }
  }
  bool ok() const { return !world_.root().empty(); }
  std::string InputHost() const { return world_.Host("drive_c/in"); }

 private:
  static nb::testing::WorldLayout Layout() {
    nb::testing::WorldLayout layout;
    layout.folders.push_back("drive_c/in");
    return layout;
  }
  nb::testing::ScratchWorld world_;
};

JobListWorld& World() {
  static JobListWorld world;
  return world;
}

// "ls -f folder | sort -f > /dev/null" without a shell; false when it could not run.
bool RunLsSort(const std::string& folder) {
  int pipe_fds[2];
  // With O_CLOEXEC both children lose the original pipe ends at exec and keep only the copies made
  // by adddup2. Otherwise sort would hold a write end itself and never see the end of its input.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0)
    return false;
  posix_spawn_file_actions_t ls_actions;
  posix_spawn_file_actions_init(&ls_actions);
  posix_spawn_file_actions_adddup2(&ls_actions, pipe_fds[1], STDOUT_FILENO);
  // The argument array takes non-const char pointers, so the words live in strings that last
  // beyond the spawn call.
  std::string ls = "ls", ls_flag = "-f", folder_arg = folder;
  char* ls_argv[] = {ls.data(), ls_flag.data(), folder_arg.data(), nullptr};
  pid_t ls_pid = -1;
  const int ls_started = posix_spawnp(&ls_pid, "ls", &ls_actions, nullptr, ls_argv, environ);
  posix_spawn_file_actions_destroy(&ls_actions);

  posix_spawn_file_actions_t sort_actions;
  posix_spawn_file_actions_init(&sort_actions);
  posix_spawn_file_actions_adddup2(&sort_actions, pipe_fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&sort_actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string sort = "sort", sort_flag = "-f";
  char* sort_argv[] = {sort.data(), sort_flag.data(), nullptr};
  pid_t sort_pid = -1;
  const int sort_started =
      posix_spawnp(&sort_pid, "sort", &sort_actions, nullptr, sort_argv, environ);
  posix_spawn_file_actions_destroy(&sort_actions);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  // The parent's pipe ends are closed before the waits. An open write end here would keep sort
  // reading, and its wait would never return.
  int status = 0;
  bool ok = ls_started == 0 && sort_started == 0;
  // Each child that started is waited for even if the other failed, so none is left a zombie; ok
  // stands last so that an earlier failure can't skip waitpid.
  if (ls_started == 0)
    ok = waitpid(ls_pid, &status, 0) == ls_pid && WIFEXITED(status) && ok;
  if (sort_started == 0)
    ok = waitpid(sort_pid, &status, 0) == sort_pid && WIFEXITED(status) && ok;
  return ok;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_JobListVsLsSort(benchmark::State& state) {
  if (!World().ok()) {
    state.SkipWithError("no scratch world");
    return;
  }
  nb::forms::RecordingMessageBoxes boxes;
  nb::forms::ScopedMessageBoxes scoped(&boxes);
  nb::testing::FakeRunWindow window;
  nb::engine::CommandLine command_line;
  // A dialog that accepts every setting, shows nothing and returns an empty file name.
  struct NoDialog : nb::engine::ConvertFileDialog {
    nb::Status SetInitDir(std::string_view) override { return nb::Ok(); }
    std::string FileName() const override { return {}; }
    nb::Status SetFileName(std::string_view) override { return nb::Ok(); }
    nb::Status SetFlags(int64_t) override { return nb::Ok(); }
    nb::Status SetCancelError(bool) override { return nb::Ok(); }
    nb::Status ShowOpen() override { return nb::Ok(); }
  } dialog;
  nb::engine::JobListSteps steps(window, command_line, dialog);
  nb::config::SettingsRecord settings;
  settings.Locations[nb::config::SLOT_INPUT] = "c:\\in";
  settings.BatchFiles = nb::config::kTrue;

  double job_list_total = 0;
  double ls_sort_total = 0;
  std::size_t jobs_found = 0;
  for (auto _ : state) {
    std::vector<nb::engine::JobRecord> jobs;
    // Three clock readings bound two adjoining spans; the list's release falls outside both.
    const auto start = std::chrono::steady_clock::now();
    const bool built = steps.BuildJobList(settings, jobs);
    const auto built_at = std::chrono::steady_clock::now();
    const bool listed = RunLsSort(World().InputHost());
    const auto listed_at = std::chrono::steady_clock::now();
    if (!built || !listed) {
      state.SkipWithError(built ? "ls | sort did not run" : "no job list");
      return;
    }
    jobs_found = jobs.size();
    job_list_total += Seconds(built_at - start);
    ls_sort_total += Seconds(listed_at - built_at);
    state.SetIterationTime(Seconds(built_at - start));
  }
  rusage usage{};
  // RUSAGE_SELF leaves out the ls and sort children. Linux gives ru_maxrss in kilobytes, hence the
  // division by 1024 for megabytes.
  getrusage(RUSAGE_SELF, &usage);
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["jobs"] = static_cast<double>(jobs_found);
  state.counters["job_list_ms"] = job_list_total / iterations * 1000;
  state.counters["ls_sort_ms"] = ls_sort_total / iterations * 1000;
  // Above 1 the job list is slower than the pipeline: 300 ms against 200 ms gives 1.5.
  state.counters["ratio"] = ls_sort_total > 0 ? job_list_total / ls_sort_total : 0;
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  nb::maker::UnloadMakerLibraries();
}
BENCHMARK(BM_JobListVsLsSort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
