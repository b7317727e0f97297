// Measures DDE between two processes on a private desktopd in a scratch world. The other
// process offers "BenchServer|Status"; on the execute "post" it stamps the time (the monotonic
// clock, shared by both processes) into a new value of the item "Tick" and acknowledges.
//   BM_AdviseLatency: from the server's stamp, just before it posts, to the moment the client's
//     advise handler has the value (p50/p99 in microseconds); an iteration is one execute.
//   BM_ExecuteRoundTrip: an execute acknowledged by the other process (p50/p99).
//   BM_AdviseStream: 1000 values sent in a row and all received, two ways taking turns in every
//     iteration: posted (Service::Post, a round trip to the broker each) and streamed
//     (Service::Stream, then one Flush); values per second of each and streamed_vs_posted, the
//     speed of a stream over that of posts.
// Another process does the work in each, so every figure is of real (wall-clock) time.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/private_desktop.h"
#include "platform/dde/dde.h"
#include "platform/win32/pump.h"
#include "platform/win32/win32.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStreamLength = 1000;

nb::bench::PrivateDesktop desktop;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// The other process: the service and its message loop.
[[noreturn]] void RunServer(int ready_fd) {
  std::unique_ptr<nb::dde::Service> service;
  nb::dde::Service::Handlers handlers;
  handlers.on_execute = [&service](const nb::dde::ExecuteCall& call) {
    if (call.command == "post") {
      const std::string stamp = std::to_string(NowNs());
      if (!service->Post("Status", "Tick", stamp).ok())
        return nb::dde::ExecuteAnswer::kRefuse;
    } else if (call.command == "post values") {
      for (int i = 0; i < kStreamLength; ++i) {
        if (!service->Post("Status", "Stream", std::to_string(i)).ok())
          return nb::dde::ExecuteAnswer::kRefuse;
      }
    } else if (call.command == "stream values") {
      for (int i = 0; i < kStreamLength; ++i) {
        if (!service->Stream("Status", "Stream", std::to_string(i)).ok())
          return nb::dde::ExecuteAnswer::kRefuse;
      }
      if (!service->Flush().ok())
        return nb::dde::ExecuteAnswer::kRefuse;
    }
    return nb::dde::ExecuteAnswer::kAcknowledge;
  };
  nb::Result<std::unique_ptr<nb::dde::Service>> registered =
      nb::dde::Service::Register("BenchServer", {"Status"}, handlers);
  if (!registered.ok())
    _exit(1);
  service = std::move(registered.value());
  nb::bench::ReportReady(ready_fd, 1);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0)
    DispatchMessageA(&msg);
  _exit(0);
}

bool SetUpDesktop() {
  return desktop.Start(NB_DESKTOPD, "dde") && desktop.StartPeer(RunServer).has_value();
}

void Percentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty())
    return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

std::unique_ptr<nb::dde::Conversation> Open(benchmark::State& state) {
  nb::Result<std::unique_ptr<nb::dde::Conversation>> opened =
      nb::dde::Conversation::Initiate("BenchServer", "Status");
  if (!opened.ok()) {
    state.SkipWithError("no conversation");
    return nullptr;
  }
  return std::move(opened.value());
}

void BM_AdviseLatency(benchmark::State& state) {
  std::unique_ptr<nb::dde::Conversation> conversation = Open(state);
  if (!conversation)
    return;
  std::vector<double> micros;
  micros.reserve(1 << 20);
  const auto advised =
      conversation->Advise("Tick", [&](const std::string&, const std::string& value) {
        micros.push_back(static_cast<double>(NowNs() - std::atoll(value.c_str())) / 1000.0);
      });
  if (!advised.ok())
    state.SkipWithError("no advise link");
  for (auto _ : state) {
    if (!conversation->Execute("post").ok())
      state.SkipWithError("execute failed");
  }
  if (micros.size() != static_cast<std::size_t>(state.iterations()))
    state.SkipWithError("values lost");
  Percentiles(state, micros);
}
BENCHMARK(BM_AdviseLatency)->UseRealTime();

void BM_ExecuteRoundTrip(benchmark::State& state) {
  std::unique_ptr<nb::dde::Conversation> conversation = Open(state);
  if (!conversation)
    return;
  std::vector<double> micros;
  micros.reserve(1 << 20);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!conversation->Execute("nothing").ok())
      state.SkipWithError("execute failed");
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  Percentiles(state, micros);
}
BENCHMARK(BM_ExecuteRoundTrip)->UseRealTime();

void BM_AdviseStream(benchmark::State& state) {
  std::unique_ptr<nb::dde::Conversation> conversation = Open(state);
  if (!conversation)
    return;
  int received = 0;
  int expected = 0;
  bool in_order = true;
  const auto advised =
      conversation->Advise("Stream", [&](const std::string&, const std::string& value) {
        in_order = in_order && std::atoi(value.c_str()) == received % kStreamLength;
        ++received;
      });
  if (!advised.ok())
    state.SkipWithError("no advise link");
  Clock::duration posting{};
  Clock::duration streaming{};
  bool streamed_first = true;
  for (auto _ : state) {
    // Each way first every other iteration, so that drift falls on both alike.
    for (int side = 0; side < 2; ++side) {
      const bool stream = (side == 0) == streamed_first;
      const Clock::time_point start = Clock::now();
      // The acknowledgement comes after the last value, which the wait has handed to Advise.
      if (!conversation->Execute(stream ? "stream values" : "post values").ok())
        state.SkipWithError("execute failed");
      (stream ? streaming : posting) += Clock::now() - start;
      expected += kStreamLength;
    }
    streamed_first = !streamed_first;
  }
  if (received != expected || !in_order)
    state.SkipWithError("values lost or out of order");
  state.SetItemsProcessed(received);
  const double each_way = static_cast<double>(state.iterations()) * kStreamLength;
  const double posting_s = std::chrono::duration<double>(posting).count();
  const double streaming_s = std::chrono::duration<double>(streaming).count();
  if (posting_s > 0 && streaming_s > 0) {
    state.counters["posted_values_per_s"] = each_way / posting_s;
    state.counters["streamed_values_per_s"] = each_way / streaming_s;
    state.counters["streamed_vs_posted"] = posting_s / streaming_s;
  }
}
BENCHMARK(BM_AdviseStream)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!SetUpDesktop()) {
    std::fprintf(stderr, "bench_dde: cannot start a desktop and a DDE server\n");
    desktop.Stop();
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  desktop.Stop();
  return 0;
}
