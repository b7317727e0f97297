// Upload throughput: a 200 MB document sent to a local nginx with SendVXViaHTTP (one 4096-byte
// transfer buffer, as the engine is designed) against "curl -T" of the same file to the same
// server, alternating, several rounds in one run. Reported per round: both throughputs and their
// ratio (ours / curl; the goal is at least 0.7). Two settings: the desktop stood in for by the
// recording platform of the tests, and a real desktopd as the program runs on (the Esc key is
// then asked of the desktop after every 4096-byte chunk). The socket library is the real one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "supportlib/exports.h"
#include "tests/supportlib/upload/nginx_server.h"
#include "tests/supportlib/upload/test_platform.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nb::supportlib::testing::NginxServer;
using nb::supportlib::testing::RecordingPlatform;

constexpr size_t kFileSize = 200u << 20;

// A scratch world whose c: holds the document.
struct World {
  World() {
    char pattern[] = "/tmp/nb-bench-upload-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root + "/drive_c/up");
    std::ofstream(root + "/drives.ini") << "[Drives]\nc=drive_c\n";
    setenv("NB_WORLD", root.c_str(), 1);
    std::mt19937_64 generator(42);
    std::vector<uint64_t> block(1 << 17);
    std::ofstream out(HostFile(), std::ios::binary);
    for (size_t written = 0; written < kFileSize; written += block.size() * 8) {
      for (uint64_t& word : block)
        word = generator();
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(block.size() * 8));
    }
  }
  ~World() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string HostFile() const { return root + "/drive_c/up/doc.vx"; }
  std::string root;
};

// Runs curl -T file url; true when it ended with status 0.
bool CurlUpload(const std::string& file, const std::string& url) {
  std::vector<std::string> args = {"curl", "-s", "-f", "-o", "/dev/null", "-T", file, url};
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A desktopd for the run (answering OK-only boxes by itself, so that a failure cannot hang it).
class Desktop {
 public:
  explicit Desktop(const std::string& world) {
    int lifeline[2];
    if (pipe2(lifeline, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, lifeline[0], 0);
    std::vector<std::string> args = {NB_DESKTOPD, "--lifeline", "--auto-ok", "0.1"};
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, NB_DESKTOPD, &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(lifeline[0]);
    lifeline_ = lifeline[1];
    const std::string socket = world + "/desktop/socket";
    for (int i = 0; i < 1000 && !fs::exists(socket); ++i)
      usleep(10000);
  }
  ~Desktop() {
    if (lifeline_ >= 0)
      close(lifeline_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  bool up() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int lifeline_ = -1;
};

double MegabytesPerSecond(Clock::duration elapsed) {
  return static_cast<double>(kFileSize) / (1 << 20) /
         std::chrono::duration<double>(elapsed).count();
}

void UploadAgainstCurl(benchmark::State& state, bool on_desktop) {
  setenv("NB_LIBRARY_PATH", NB_LIB_DIR, 1);
  World world;
  NginxServer nginx;
  if (!nginx.Start()) {
    state.SkipWithError(nginx.error().c_str());
    return;
  }
  std::unique_ptr<Desktop> desktop;
  std::unique_ptr<RecordingPlatform> platform;
  if (on_desktop)
    desktop = std::make_unique<Desktop>(world.root);
  else
    platform = std::make_unique<RecordingPlatform>();
  if (desktop && !desktop->up()) {
    state.SkipWithError("no desktop");
    return;
  }
  double ours_total = 0;
  double curl_total = 0;
  int round = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    int32_t result = SendVXViaHTTP(nginx.Url("/up/ours.vx").c_str(), "c:\\up\\doc.vx", "");
    Clock::duration ours = Clock::now() - start;
    start = Clock::now();
    bool curl_ok = CurlUpload(world.HostFile(), nginx.Url("/up/curl.vx"));
    Clock::duration curl = Clock::now() - start;
    if (result != 1 || !curl_ok || (platform && !platform->boxes.empty())) {
      state.SkipWithError("an upload failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(ours).count());
    double ours_rate = MegabytesPerSecond(ours);
    double curl_rate = MegabytesPerSecond(curl);
    ours_total += ours_rate;
    curl_total += curl_rate;
    std::fprintf(stderr, "%s round %d: SendVXViaHTTP %.0f MB/s, curl -T %.0f MB/s, ratio %.2f\n",
                 on_desktop ? "desktop" : "recording", ++round, ours_rate, curl_rate,
                 ours_rate / curl_rate);
  }
  if (fs::file_size(nginx.DocumentPath("/up/ours.vx")) != kFileSize)
    state.SkipWithError("the upload did not land whole");
  state.counters["ours_MBps"] = ours_total / round;
  state.counters["curl_MBps"] = curl_total / round;
  state.counters["ratio"] = ours_total / curl_total;
  state.SetBytesProcessed(static_cast<int64_t>(kFileSize) * round);
}

void BM_UploadAgainstCurl(benchmark::State& state) {
  UploadAgainstCurl(state, false);
}
void BM_UploadOnTheDesktopAgainstCurl(benchmark::State& state) {
  UploadAgainstCurl(state, true);
}

BENCHMARK(BM_UploadAgainstCurl)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadOnTheDesktopAgainstCurl)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
