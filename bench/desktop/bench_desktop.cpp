// Measures the desktop on a private desktopd in a scratch world: the round trip of a query
// (p50/p99), PostMessageA throughput to another process, delivery of 1000 typed characters to
// another process's focused window, FindWindowA among 1000 windows, DestroyWindow beside 100 and
// 10,000 other windows, and how long the desktop stalls when a client with 10,000 windows dies.
// Where another process does the work, rates are per real (wall-clock) second; a benchmark that
// compares with a query's round trip prints the ratio (round_trips).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/private_desktop.h"
#include "platform/win32/pump.h"
#include "platform/win32/win32.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr UINT kMarker = WM_USER + 2;
constexpr UINT kDone = WM_USER + 3;

nb::bench::PrivateDesktop desktop;
HWND sink_window = nullptr;
HWND own_window = nullptr;
bool done = false;

LRESULT CALLBACK OwnProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kDone)
    done = true;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The other process: a window that answers a marker message with kDone to the window named in
// wParam (keys are acknowledged by its message loop itself).
[[noreturn]] void RunSink(int report_fd) {
  const HWND window = CreateWindowExA(0, "Static", "sink", WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                      nullptr, nullptr, nullptr);
  nb::bench::ReportReady(report_fd, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kMarker)
      PostMessageA(reinterpret_cast<HWND>(msg.wParam), kDone, 0, 0);
  }
  _exit(0);
}

bool SetUpDesktop() {
  if (!desktop.Start(NB_DESKTOPD, "desktop"))
    return false;
  const std::optional<uint32_t> handle = desktop.StartPeer(RunSink);
  if (!handle)
    return false;
  sink_window = reinterpret_cast<HWND>(static_cast<uintptr_t>(*handle));
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = OwnProc;
  window_class.lpszClassName = "BenchOwn";
  window_class.hInstance = reinterpret_cast<HINSTANCE>(1);
  RegisterClassA(&window_class);
  own_window = CreateWindowExA(0, "BenchOwn", "bench", 0, 0, 0, 10, 10, nullptr, nullptr,
                               reinterpret_cast<HINSTANCE>(1), nullptr);
  return own_window != nullptr;
}

// The median round trip of a query, the reference the other figures are compared with.
double RoundTripMicros() {
  std::vector<double> micros;
  for (int i = 0; i < 2000; ++i) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(GetWindowLongA(sink_window, GWL_STYLE));
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  return micros[micros.size() / 2];
}

void ReportRoundTrips(benchmark::State& state, double micros_per_item, double round_trip) {
  state.counters["round_trip_us"] = round_trip;
  state.counters["round_trips"] = micros_per_item / round_trip;
}

HWND MakeTopLevel() {
  return CreateWindowExA(0, "Static", "w", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

bool WaitDone() {
  const bool ok =
      nb::win32::PumpUntil([] { return done; }, Clock::now() + std::chrono::seconds(30));
  done = false;
  return ok;
}

void BM_QueryRoundTrip(benchmark::State& state) {
  std::vector<double> micros;
  micros.reserve(1 << 20);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(GetWindowLongA(sink_window, GWL_STYLE));
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_QueryRoundTrip);

void BM_PostMessageToAnotherProcess(benchmark::State& state) {
  const int batch = 1000;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i)
      PostMessageA(sink_window, WM_USER + 1, static_cast<WPARAM>(i), 0);
    PostMessageA(sink_window, kMarker, reinterpret_cast<WPARAM>(own_window), 0);
    if (!WaitDone())
      state.SkipWithError("no answer from the other process");
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
// The other process does the work: the rate is per real second, not per CPU second of this one.
BENCHMARK(BM_PostMessageToAnotherProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThousandCharactersToAnotherProcess(benchmark::State& state) {
  std::vector<NB_KEY_EVENT> keys;
  for (int i = 0; i < 1000; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    keys.push_back(NB_KEY_EVENT{static_cast<WORD>(c - 32), 1, static_cast<BYTE>(c)});
    keys.push_back(NB_KEY_EVENT{static_cast<WORD>(c - 32), 0, 0});
  }
  SetFocus(sink_window);
  for (auto _ : state) {
    if (!NbSendKeyEvents(keys.data(), static_cast<UINT>(keys.size()), TRUE))
      state.SkipWithError("keys not delivered");
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandCharactersToAnotherProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindWindowAmong1000(benchmark::State& state) {
  std::vector<HWND> windows;
  for (int i = 0; i < 1000; ++i) {
    const std::string title = "window " + std::to_string(i);
    windows.push_back(CreateWindowExA(0, i == 0 ? "Edit" : "Static", title.c_str(), 0, 0, 0, 1, 1,
                                      nullptr, nullptr, nullptr, nullptr));
  }
  const double round_trip = RoundTripMicros();
  // The first one created is at the bottom of the z-order: the whole list is searched.
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    if (FindWindowA("Edit", "window 0") != windows[0])
      state.SkipWithError("not found");
  }
  const double total = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  ReportRoundTrips(state, total / static_cast<double>(state.iterations()), round_trip);
  for (HWND window : windows)
    DestroyWindow(window);
}
BENCHMARK(BM_FindWindowAmong1000)->UseRealTime();

// DestroyWindow of one window while the process has range(0) others.
void BM_DestroyWindowBeside(benchmark::State& state) {
  std::vector<HWND> others;
  for (int64_t i = 0; i < state.range(0); ++i)
    others.push_back(MakeTopLevel());
  const double round_trip = RoundTripMicros();
  double total = 0;
  for (auto _ : state) {
    const HWND window = MakeTopLevel();
    const Clock::time_point start = Clock::now();
    if (!DestroyWindow(window))
      state.SkipWithError("not destroyed");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds * 1e6;
  }
  ReportRoundTrips(state, total / static_cast<double>(state.iterations()), round_trip);
  for (HWND window : others)
    DestroyWindow(window);
}
BENCHMARK(BM_DestroyWindowBeside)
    ->Arg(100)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A process that makes count windows, reports the last, and waits to be killed.
pid_t StartWindowHolder(int count, HWND* last) {
  int report[2];
  if (pipe(report) != 0)
    return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    HWND window = nullptr;
    for (int i = 0; i < count; ++i)
      window = MakeTopLevel();
    nb::bench::ReportReady(report[1], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
    for (;;)
      pause();
  }
  close(report[1]);
  uint32_t value = 0;
  const bool reported = child > 0 && read(report[0], &value, sizeof value) == sizeof value;
  close(report[0]);
  if (!reported) {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    return -1;
  }
  *last = reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
  return child;
}

// A client holding range(0) windows dies: the time from its death until another client's
// query is answered with its windows gone (the whole desktop waits that long).
void BM_StallWhenAClientWithWindowsDies(benchmark::State& state) {
  const double round_trip = RoundTripMicros();
  double total = 0;
  for (auto _ : state) {
    HWND last = nullptr;
    const pid_t holder = StartWindowHolder(static_cast<int>(state.range(0)), &last);
    if (holder < 0) {
      state.SkipWithError("the window holder did not start");
      break;
    }
    const Clock::time_point start = Clock::now();
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    const Clock::time_point limit = start + std::chrono::seconds(30);
    while (IsWindow(last) && Clock::now() < limit) {
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds * 1e6;
  }
  ReportRoundTrips(state, total / static_cast<double>(state.iterations()), round_trip);
}
BENCHMARK(BM_StallWhenAClientWithWindowsDies)
    ->Arg(1)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!SetUpDesktop()) {
    std::fprintf(stderr, "bench_desktop: cannot start a desktop\n");
    desktop.Stop();
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  desktop.Stop();
  return 0;
}
