// Measures the send-keys sender on a private desktopd in a scratch world: a 1000-character
// send-keys text (capitals, digits, punctuation, Enter) parsed and typed into the focused window
// of another process, until every key has been handled there; and the parse alone.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench/support/private_desktop.h"
#include "platform/keys/send_keys.h"
#include "platform/win32/pump.h"
#include "platform/win32/send_keys_sender.h"
#include "platform/win32/win32.h"

namespace {

nb::bench::PrivateDesktop desktop;
HWND target_window = nullptr;

// 1000 typed characters: "The Quick brown fox, 42 jumps; OK?~" repeated (Enter as "~").
std::string ThousandCharacterText() {
  const std::string piece = "The Quick brown fox, 42 jumps; OK?~";
  std::string text;
  std::size_t typed = 0;
  while (typed < 1000) {
    for (char c : piece) {
      if (typed == 1000)
        break;
      text += c;
      ++typed;
    }
  }
  return text;
}

// The other process: a window with a plain message loop.
[[noreturn]] void RunTarget(int report_fd) {
  const HWND window = CreateWindowExA(0, "Edit", "target", WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                      nullptr, nullptr, nullptr);
  nb::bench::ReportReady(report_fd, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  _exit(0);
}

bool SetUpDesktop() {
  if (!desktop.Start(NB_DESKTOPD, "keys"))
    return false;
  const std::optional<uint32_t> handle = desktop.StartPeer(RunTarget);
  target_window = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle.value_or(0)));
  return handle && *handle != 0;
}

void BM_SendKeysThousandCharactersToAnotherProcess(benchmark::State& state) {
  const std::string text = ThousandCharacterText();
  SetFocus(target_window);
  for (auto _ : state) {
    if (!nb::win32::SendKeys(text, true).ok())
      state.SkipWithError("keys not delivered");
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["events"] = static_cast<double>(nb::keys::ParseSendKeys(text).value().size());
}
BENCHMARK(BM_SendKeysThousandCharactersToAnotherProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ParseThousandCharacters(benchmark::State& state) {
  const std::string text = ThousandCharacterText();
  for (auto _ : state)
    benchmark::DoNotOptimize(nb::keys::ParseSendKeys(text));
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ParseThousandCharacters)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (nb::keys::TypedCharacters(ThousandCharacterText()).value().size() != 1000 ||
      !SetUpDesktop()) {
    std::fprintf(stderr, "bench_desktop_keys: cannot set up\n");
    desktop.Stop();
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  desktop.Stop();
  return 0;
}
