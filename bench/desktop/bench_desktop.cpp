// Measures the desktop on a private desktopd in a scratch world: the round trip of a query
// (p50/p99), PostMessageA throughput to another process, delivery of 1000 typed characters to
// another process's focused window, and FindWindowA among 1000 windows.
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
BENCHMARK(BM_PostMessageToAnotherProcess)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_ThousandCharactersToAnotherProcess)->Unit(benchmark::kMillisecond);

void BM_FindWindowAmong1000(benchmark::State& state) {
  std::vector<HWND> windows;
  for (int i = 0; i < 1000; ++i) {
    const std::string title = "window " + std::to_string(i);
    windows.push_back(CreateWindowExA(0, i == 0 ? "Edit" : "Static", title.c_str(), 0, 0, 0, 1, 1,
                                      nullptr, nullptr, nullptr, nullptr));
  }
  // The first one created is at the bottom of the z-order: the whole list is searched.
  for (auto _ : state) {
    if (FindWindowA("Edit", "window 0") != windows[0])
      state.SkipWithError("not found");
  }
  for (HWND window : windows)
    DestroyWindow(window);
}
BENCHMARK(BM_FindWindowAmong1000);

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
