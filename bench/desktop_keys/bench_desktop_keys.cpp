// Measures the send-keys sender on a private desktopd in a scratch world: a 1000-character
// send-keys text (capitals, digits, punctuation, Enter) parsed and typed into the focused window
// of another process, until every key has been handled there; and the parse alone.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/keys/send_keys.h"
#include "platform/win32/pump.h"
#include "platform/win32/send_keys_sender.h"
#include "platform/win32/win32.h"

extern char** environ;

namespace {

std::string world;
pid_t server = -1;
pid_t typist_target = -1;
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
  const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
  if (write(report_fd, &handle, sizeof handle) != sizeof handle)
    _exit(1);
  close(report_fd);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  _exit(0);
}

bool WaitForSocket(const std::string& path) {
  for (int i = 0; i < 2000; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (ok)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool SetUpDesktop() {
  char pattern[] = "/tmp/nb-bench-keys-XXXXXX";
  if (mkdtemp(pattern) == nullptr)
    return false;
  world = pattern;
  setenv("NB_WORLD", world.c_str(), 1);
  char* args[] = {const_cast<char*>(NB_DESKTOPD), nullptr};
  if (posix_spawn(&server, NB_DESKTOPD, nullptr, nullptr, args, environ) != 0)
    return false;
  if (!WaitForSocket(world + "/desktop/socket"))
    return false;
  int report[2];
  if (pipe(report) != 0)
    return false;
  typist_target = fork();
  if (typist_target == 0) {
    close(report[0]);
    RunTarget(report[1]);
  }
  close(report[1]);
  uint32_t handle = 0;
  const bool got = read(report[0], &handle, sizeof handle) == sizeof handle;
  close(report[0]);
  target_window = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
  return got && handle != 0;
}

void TearDownDesktop() {
  nb::win32::ResetProcessState();
  if (typist_target > 0) {
    kill(typist_target, SIGKILL);
    waitpid(typist_target, nullptr, 0);
  }
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(world, ignored);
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
    TearDownDesktop();
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TearDownDesktop();
  return 0;
}
