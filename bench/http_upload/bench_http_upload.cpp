// Upload throughput: a 200 MB document sent with SendVXViaHTTP against "curl -T" of the same file,
// to two receivers on 127.0.0.1: one that reads and discards what it gets (the client is then
// the bound) and a local nginx that writes it to disk. Both clients are timed the same way, as
// whole processes from start to exit: ours is bench_http_upload_once, one SendVXViaHTTP in a
// process of its own. Each round runs both, ours first in odd rounds and curl first in even
// ones, each to a new document name (nginx never replaces a file; the previous round's files
// are removed outside the timing). Printed per round and at the end: both throughputs and the
// ratio ours / curl (the goal is at least 1.0). Two settings: the boxes and the Esc key of the
// tests' recording platform, and a real desktopd as the program runs on (the Esc key is then
// asked of the desktop, at most every 10 ms). The socket library is the real one.
//
// curl is run with an empty "Expect:" header: ours sends no "Expect: 100-continue", and curl
// would otherwise wait up to a second for an interim answer the discarding receiver never gives.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/supportlib/upload/nginx_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nb::supportlib::testing::NginxServer;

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

// Runs a program to its end; true when it exited with status 0.
bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An HTTP receiver on 127.0.0.1 that reads each request (its header block and the body its
// Content-Length announces, or up to the client's half-close), throws the bytes away, and answers
// 201. One connection at a time, on its own thread; every wait is bounded.
class DiscardingReceiver {
 public:
  DiscardingReceiver() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~DiscardingReceiver() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    if (listener_ >= 0)
      close(listener_);
  }
  bool up() const { return port_ != 0; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Body bytes of the last request that was answered.
  size_t last_body() const { return last_body_; }

 private:
  static constexpr int kWaitMs = 20000;

  void Serve() {
    while (!stop_) {
      pollfd entry{listener_, POLLIN, 0};
      if (poll(&entry, 1, 50) <= 0)
        continue;
      int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0)
        continue;
      Discard(connection);
      close(connection);
    }
  }

  // The Content-Length of a header block (any case), or -1.
  static long long ContentLength(std::string header) {
    std::transform(header.begin(), header.end(), header.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    size_t at = header.find("\r\ncontent-length:");
    return at == std::string::npos ? -1 : std::atoll(header.c_str() + at + 17);
  }

  void Discard(int connection) {
    std::vector<char> buffer(1 << 18);
    std::string header;
    long long body = 0;
    long long wanted = -1;
    bool in_body = false;
    for (;;) {
      pollfd entry{connection, POLLIN, 0};
      if (poll(&entry, 1, kWaitMs) <= 0)
        return;
      ssize_t got = recv(connection, buffer.data(), buffer.size(), 0);
      if (got <= 0)
        break;
      if (!in_body) {
        header.append(buffer.data(), static_cast<size_t>(got));
        size_t end = header.find("\r\n\r\n");
        if (end == std::string::npos)
          continue;
        in_body = true;
        body = static_cast<long long>(header.size() - end - 4);
        header.resize(end + 2);
        wanted = ContentLength(header);
      } else {
        body += got;
      }
      if (wanted >= 0 && body >= wanted)
        break;
    }
    last_body_ = static_cast<size_t>(body);
    static constexpr char kAnswer[] = "HTTP/1.0 201 Created\r\nContent-Length: 0\r\n\r\n";
    (void)!send(connection, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
    shutdown(connection, SHUT_WR);
    // Lets the client read the answer and close first (bounded).
    pollfd entry{connection, POLLIN, 0};
    while (poll(&entry, 1, kWaitMs) > 0 && recv(connection, buffer.data(), buffer.size(), 0) > 0) {
    }
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> last_body_{0};
};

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

double MegabytesPerSecond(double seconds) {
  return static_cast<double>(kFileSize) / (1 << 20) / seconds;
}

enum class Receiver { kDiscarding, kNginx };

// One client's upload, timed as a whole process; a negative time when it failed.
double TimedSeconds(const std::vector<std::string>& args) {
  const Clock::time_point start = Clock::now();
  const bool ok = Run(args);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return ok ? seconds : -1;
}

void UploadAgainstCurl(benchmark::State& state, Receiver receiver, bool on_desktop) {
  setenv("NB_LIBRARY_PATH", NB_LIB_DIR, 1);
  World world;
  std::unique_ptr<NginxServer> nginx;
  std::unique_ptr<DiscardingReceiver> discarding;
  if (receiver == Receiver::kNginx) {
    nginx = std::make_unique<NginxServer>();
    if (!nginx->Start()) {
      state.SkipWithError(nginx->error().c_str());
      return;
    }
  } else {
    discarding = std::make_unique<DiscardingReceiver>();
    if (!discarding->up()) {
      state.SkipWithError("no receiver");
      return;
    }
  }
  std::unique_ptr<Desktop> desktop;
  if (on_desktop) {
    desktop = std::make_unique<Desktop>(world.root);
    if (!desktop->up()) {
      state.SkipWithError("no desktop");
      return;
    }
  }
  auto url = [&](const std::string& path) {
    return nginx ? nginx->Url(path) : discarding->Url(path);
  };
  const char* setting = on_desktop ? "desktop" : "recording";
  const char* to = nginx ? "nginx" : "discarding";
  double ours_seconds = 0;
  double curl_seconds = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    const std::string ours_path = "/up/ours-" + std::to_string(round) + ".vx";
    const std::string curl_path = "/up/curl-" + std::to_string(round) + ".vx";
    std::vector<std::string> ours_args = {NB_UPLOAD_ONCE, url(ours_path), "c:\\up\\doc.vx"};
    if (!on_desktop)
      ours_args.push_back("--recording");
    const std::vector<std::string> curl_args = {"curl",           "-s",          "-f",      "-o",
                                                "/dev/null",      "-H",          "Expect:", "-T",
                                                world.HostFile(), url(curl_path)};
    double ours = 0;
    double curl = 0;
    if (round % 2 == 1) {
      ours = TimedSeconds(ours_args);
      curl = TimedSeconds(curl_args);
    } else {
      curl = TimedSeconds(curl_args);
      ours = TimedSeconds(ours_args);
    }
    if (ours < 0 || curl < 0) {
      state.SkipWithError(ours < 0 ? "our upload failed" : "curl failed");
      return;
    }
    state.SetIterationTime(ours);
    ours_seconds += ours;
    curl_seconds += curl;
    std::fprintf(stderr,
                 "%s to %s, round %d (%s first): SendVXViaHTTP %.0f MB/s, curl -T %.0f MB/s, "
                 "ratio %.2f\n",
                 setting, to, round, round % 2 == 1 ? "ours" : "curl", MegabytesPerSecond(ours),
                 MegabytesPerSecond(curl), curl / ours);
    if (nginx) {
      const size_t landed = fs::file_size(nginx->DocumentPath(ours_path));
      std::error_code ignored;
      fs::remove(nginx->DocumentPath(ours_path), ignored);
      fs::remove(nginx->DocumentPath(curl_path), ignored);
      if (landed != kFileSize) {
        state.SkipWithError("the upload did not land whole");
        return;
      }
    }
  }
  const double ratio = curl_seconds / ours_seconds;
  std::fprintf(stderr,
               "%s to %s, %d rounds: SendVXViaHTTP %.0f MB/s, curl -T %.0f MB/s, ratio %.2f\n",
               setting, to, round, MegabytesPerSecond(ours_seconds / round),
               MegabytesPerSecond(curl_seconds / round), ratio);
  state.counters["ours_MBps"] = MegabytesPerSecond(ours_seconds / round);
  state.counters["curl_MBps"] = MegabytesPerSecond(curl_seconds / round);
  state.counters["ratio"] = ratio;
  state.SetBytesProcessed(static_cast<int64_t>(kFileSize) * round);
}

void BM_UploadToDiscardingAgainstCurl(benchmark::State& state) {
  UploadAgainstCurl(state, Receiver::kDiscarding, false);
}
void BM_UploadToNginxAgainstCurl(benchmark::State& state) {
  UploadAgainstCurl(state, Receiver::kNginx, false);
}
void BM_UploadOnTheDesktopToDiscardingAgainstCurl(benchmark::State& state) {
  UploadAgainstCurl(state, Receiver::kDiscarding, true);
}
void BM_UploadOnTheDesktopToNginxAgainstCurl(benchmark::State& state) {
  UploadAgainstCurl(state, Receiver::kNginx, true);
}

BENCHMARK(BM_UploadToDiscardingAgainstCurl)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadToNginxAgainstCurl)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadOnTheDesktopToDiscardingAgainstCurl)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadOnTheDesktopToNginxAgainstCurl)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
