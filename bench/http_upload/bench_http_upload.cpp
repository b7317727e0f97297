// Upload throughput: a 200 MB document sent to a local nginx with SendVXViaHTTP (one 4096-byte
// transfer buffer, as the engine is designed) against "curl -T" of the same file to the same
// server, alternating, several rounds in one run. Reported per round: both throughputs and their
// ratio (ours / curl; the goal is at least 0.7). The desktop is stood in for by the recording
// platform of the tests (no box is expected); the socket library is the real one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

double MegabytesPerSecond(Clock::duration elapsed) {
  return static_cast<double>(kFileSize) / (1 << 20) /
         std::chrono::duration<double>(elapsed).count();
}

void BM_UploadAgainstCurl(benchmark::State& state) {
  setenv("NB_LIBRARY_PATH", NB_LIB_DIR, 1);
  World world;
  NginxServer nginx;
  if (!nginx.Start()) {
    state.SkipWithError(nginx.error().c_str());
    return;
  }
  RecordingPlatform platform;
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
    if (result != 1 || !curl_ok || !platform.boxes.empty()) {
      state.SkipWithError("an upload failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(ours).count());
    double ours_rate = MegabytesPerSecond(ours);
    double curl_rate = MegabytesPerSecond(curl);
    ours_total += ours_rate;
    curl_total += curl_rate;
    std::fprintf(stderr, "round %d: SendVXViaHTTP %.0f MB/s, curl -T %.0f MB/s, ratio %.2f\n",
                 ++round, ours_rate, curl_rate, ours_rate / curl_rate);
  }
  if (fs::file_size(nginx.DocumentPath("/up/ours.vx")) != kFileSize)
    state.SkipWithError("the upload did not land whole");
  state.counters["ours_MBps"] = ours_total / round;
  state.counters["curl_MBps"] = curl_total / round;
  state.counters["ratio"] = ours_total / curl_total;
  state.SetBytesProcessed(static_cast<int64_t>(kFileSize) * round);
}

BENCHMARK(BM_UploadAgainstCurl)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
