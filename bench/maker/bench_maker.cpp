// The Maker's server at work on a private desktopd, in a world made by "nbworld init", with
// AutoMake on: pages per second for a 1,000-page text job (50 lines a page), and a 1-page job's
// latency, each from the print call (PrintDocument::Start) to the [JobPass] notice on
// NBMaker|Status JobNotify. The floor of each is a plain copy of the written .vx as an atomic
// write does it (read, write to a temporary name, fsync, rename), made after every job and timed
// the same way; ratio is the Maker's time over the copy's. The server is another process, so the
// times are real (manual) time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/private_desktop.h"
#include "platform/dde/dde.h"
#include "platform/print/print_document.h"
#include "platform/profile/profile.h"
#include "platform/win32/pump.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPrinter = "Nimbrel Maker";
constexpr int kLinesPerPage = 50;
constexpr auto kJobLimit = std::chrono::seconds(120);

nb::bench::PrivateDesktop desktop;
std::string world;
pid_t server = -1;
std::unique_ptr<nb::dde::Conversation> conversation;
std::vector<std::string> notices;

// Runs a program to its end; true when it exited with status 0.
bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The world from nbworld, the Maker's settings, its server, and the advise link to its notices.
bool StartMaker() {
  world = std::getenv("NB_WORLD");
  if (!Run({NB_NBWORLD, "init", world}) || mkdir((world + "/drive_c/out").c_str(), 0700) != 0)
    return false;
  if (WritePrivateProfileStringA("Settings", "AutoMake", "1", "nbmaker.ini") == 0 ||
      WritePrivateProfileStringA("Settings", "OutputDir", "c:\\out", "nbmaker.ini") == 0)
    return false;
  std::string program = world + "/drive_c/windows/system32/nbserver.exe";
  char* argv[] = {program.data(), nullptr};
  if (posix_spawn(&server, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    server = -1;
    return false;
  }
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < limit) {
    auto talk = nb::dde::Conversation::Initiate("NBMaker", "Status");
    if (talk.ok()) {
      conversation = std::move(*talk);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!conversation)
    return false;
  auto linked = conversation->Advise(
      "JobNotify", [](const std::string&, const std::string& value) { notices.push_back(value); });
  return linked.ok();
}

void StopMaker() {
  conversation.reset();
  if (server <= 0)
    return;
  kill(server, SIGTERM);
  int status = 0;
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
  while (waitpid(server, &status, WNOHANG) == 0) {
    if (Clock::now() >= limit) {
      kill(server, SIGKILL);
      waitpid(server, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  server = -1;
}

// Prints pages of kLinesPerPage text lines as document and waits for the job's last notice.
// The host path of the written .vx, or "" when the job did not pass.
std::string PrintAndWait(const std::string& document, int pages) {
  notices.clear();
  auto doc = nb::print::PrintDocument::Start(kPrinter, document);
  if (!doc.ok())
    return "";
  for (int p = 0; p < pages; ++p) {
    if (p > 0 && !doc->NewPage().ok())
      return "";
    for (int line = 0; line < kLinesPerPage; ++line) {
      const std::string text = "Page " + std::to_string(p + 1) + ", line " +
                               std::to_string(line + 1) + ": the quick brown fox jumps over it.";
      if (!doc->AddText({1440, 1440 + line * 240, "Arial", 10, false, text}).ok())
        return "";
    }
  }
  if (!doc->End().ok())
    return "";
  auto ended = [] {
    return !notices.empty() && (notices.back().rfind("[JobPass] ", 0) == 0 ||
                                notices.back().rfind("[JobFail] ", 0) == 0 ||
                                notices.back().rfind("[JobAbort] ", 0) == 0);
  };
  if (!nb::win32::PumpUntil(ended, Clock::now() + kJobLimit) ||
      notices.back().rfind("[JobPass] c:\\out\\", 0) != 0)
    return "";
  // "[JobPass] c:\out\name.vx,document,pages,job"
  const std::string& pass = notices.back();
  const std::size_t name = pass.find('\\', 13) + 1;
  return world + "/drive_c/out/" + pass.substr(name, pass.find(',') - name);
}

// A copy of source as an atomic write makes it: read it, write a temporary file, fsync it,
// rename it into place. Timed; negative when it failed. The copy is removed afterwards.
double TimedCopy(const std::string& source) {
  const std::string temporary = world + "/drive_c/out/.copy.tmp";
  const std::string target = world + "/drive_c/out/copy.vx";
  const Clock::time_point start = Clock::now();
  bool ok = false;
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in >= 0) {
    std::string data;
    char chunk[1 << 16];
    ssize_t got = 0;
    while ((got = read(in, chunk, sizeof chunk)) > 0)
      data.append(chunk, static_cast<std::size_t>(got));
    close(in);
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (got == 0 && out >= 0) {
      ok = write(out, data.data(), data.size()) == static_cast<ssize_t>(data.size());
      ok = fsync(out) == 0 && ok;
    }
    if (out >= 0)
      ok = close(out) == 0 && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  unlink(target.c_str());
  return ok ? seconds : -1;
}

// Jobs of pages pages, each followed by the copy of what it wrote.
void MakerAgainstCopy(benchmark::State& state, int pages) {
  double maker_seconds = 0;
  double copy_seconds = 0;
  off_t bytes = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    const Clock::time_point start = Clock::now();
    const std::string written = PrintAndWait("bench" + std::to_string(round) + ".doc", pages);
    const double maker = std::chrono::duration<double>(Clock::now() - start).count();
    struct stat info {};
    if (written.empty() || stat(written.c_str(), &info) != 0) {
      state.SkipWithError(notices.empty() ? "no notice from the Maker" : notices.back().c_str());
      return;
    }
    const double copy = TimedCopy(written);
    unlink(written.c_str());
    if (copy < 0) {
      state.SkipWithError("the copy failed");
      return;
    }
    state.SetIterationTime(maker);
    maker_seconds += maker;
    copy_seconds += copy;
    bytes = info.st_size;
  }
  const double maker_ms = maker_seconds * 1e3 / round;
  const double copy_ms = copy_seconds * 1e3 / round;
  const double ratio = maker_seconds / copy_seconds;
  std::fprintf(stderr,
               "%d-page job (%.0f KB .vx), %d rounds: Maker %.1f ms (%.0f pages/s), copy %.2f ms "
               "(%.0f pages/s), ratio %.1f\n",
               pages, static_cast<double>(bytes) / 1024, round, maker_ms, pages * 1e3 / maker_ms,
               copy_ms, pages * 1e3 / copy_ms, ratio);
  state.counters["maker_ms"] = maker_ms;
  state.counters["copy_ms"] = copy_ms;
  state.counters["pages_per_s"] = pages * 1e3 / maker_ms;
  state.counters["copy_pages_per_s"] = pages * 1e3 / copy_ms;
  state.counters["ratio"] = ratio;
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * round);
}

void BM_ThousandPageJobAgainstCopy(benchmark::State& state) {
  MakerAgainstCopy(state, 1000);
}
BENCHMARK(BM_ThousandPageJobAgainstCopy)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_OnePageLatencyAgainstCopy(benchmark::State& state) {
  MakerAgainstCopy(state, 1);
}
BENCHMARK(BM_OnePageLatencyAgainstCopy)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!desktop.Start(NB_DESKTOPD, "maker"))
    return 1;
  if (!StartMaker()) {
    std::fprintf(stderr, "bench_maker: the Maker did not start\n");
    StopMaker();
    desktop.Stop();
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  StopMaker();
  desktop.Stop();
  return 0;
}
