// Measures the complete-file pick-up check (SettleSeconds) of one pass over a folder of 10,000
// files: the scan of /proc for writers and a stat of every name against what the last pass saw.
// Reports the time per file, for files that have rested (all taken) and for a first sight
// (none taken), and the machine's open descriptors the writer scan walks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/engine/pickup_check.h"
#include "tests/support/scratch_world.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFileCount = 10000;

// A world with c:\in holding the files.
class PickUpWorld {
 public:
  PickUpWorld() : world_(Layout()) {
    if (!ok())
      return;
    for (int i = 0; i < kFileCount; ++i) {
      const std::string name = "File" + std::to_string(i) + ".txt";
      names_.push_back(name);
      const int fd = ::open(world_.Host("drive_c/in/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd >= 0) {
        (void)!::write(fd, name.data(), name.size());
        ::close(fd);
      }
    }
  }
  bool ok() const { return !world_.root().empty(); }
  const std::vector<std::string>& names() const { return names_; }

 private:
  static nb::testing::WorldLayout Layout() {
    nb::testing::WorldLayout layout;
    layout.folders.push_back("drive_c/in");
    return layout;
  }
  nb::testing::ScratchWorld world_;
  std::vector<std::string> names_;
};

PickUpWorld& World() {
  static PickUpWorld world;
  return world;
}

// Open descriptors of every process this user may read: what the writer scan walks.
int64_t MachineDescriptors() {
  int64_t count = 0;
  std::error_code ec;
  for (const auto& process : fs::directory_iterator("/proc", ec)) {
    std::error_code inner;
    for (auto it = fs::directory_iterator(process.path() / "fd", inner);
         !inner && it != fs::directory_iterator(); it.increment(inner))
      ++count;
  }
  return count;
}

void ReportPerFile(benchmark::State& state, std::size_t taken) {
  state.SetItemsProcessed(state.iterations() * kFileCount);
  state.counters["files"] = kFileCount;
  state.counters["taken"] = static_cast<double>(taken);
  state.counters["machine_fds"] = static_cast<double>(MachineDescriptors());
  state.counters["per_file"] = benchmark::Counter(
      static_cast<double>(kFileCount),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A later pass: every file was seen before and has rested; all are taken.
void BM_PickUpRestedFolder(benchmark::State& state) {
  if (!World().ok()) {
    state.SkipWithError("no world");
    return;
  }
  nb::engine::CompleteFilePickUp pick_up;
  const auto start = nb::engine::CompleteFilePickUp::Clock::now();
  std::vector<std::string> first = World().names();
  pick_up.Filter("c:\\in", 1s, first, start);
  std::size_t taken = 0;
  for (auto _ : state) {
    std::vector<std::string> names = World().names();
    pick_up.Filter("c:\\in", 1s, names, start + 10s);
    taken = names.size();
    benchmark::DoNotOptimize(names.data());
  }
  ReportPerFile(state, taken);
}
BENCHMARK(BM_PickUpRestedFolder)->Unit(benchmark::kMillisecond);

// A first pass: every file is new and remembered; none is taken.
void BM_PickUpFirstSight(benchmark::State& state) {
  if (!World().ok()) {
    state.SkipWithError("no world");
    return;
  }
  std::size_t taken = 0;
  for (auto _ : state) {
    nb::engine::CompleteFilePickUp pick_up;
    std::vector<std::string> names = World().names();
    pick_up.Filter("c:\\in", 1s, names, nb::engine::CompleteFilePickUp::Clock::now());
    taken = names.size();
    benchmark::DoNotOptimize(names.data());
  }
  ReportPerFile(state, taken);
}
BENCHMARK(BM_PickUpFirstSight)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
