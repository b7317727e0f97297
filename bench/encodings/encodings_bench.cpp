// Throughput of the Base64 exports (bytes per second of raw data) and the cost of one password
// token.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "supportlib/exports.h"

namespace {

// Makes the raw input for the Base64 benchmarks from a generator with a fixed seed, so equal sizes
// give equal bytes in every run. The benchmarks prepare their buffers before the timed loop, and
// the decoder's text comes from one untimed call of the encoder.
std::vector<uint8_t> SampleBytes(std::size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the lowest bits of such a generator repeat after short
    // periods.
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

void BM_EncodeAsPrintable(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<uint8_t> data = SampleBytes(size);
  // Four characters for each started group of three bytes, plus one for the end of the text: 64
  // bytes give 22 * 4 + 1 = 89.
  std::vector<char> out((size + 2) / 3 * 4 + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        EncodeAsPrintable(out.data(), data.data(), static_cast<int32_t>(size)));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EncodeAsPrintable)->Arg(64)->Arg(1 << 20);

void BM_DecodePrintable(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<uint8_t> data = SampleBytes(size);
  std::vector<char> text((size + 2) / 3 * 4 + 1);
  EncodeAsPrintable(text.data(), data.data(), static_cast<int32_t>(size));
  std::vector<uint8_t> out(size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodePrintable(text.data(), out.data(), static_cast<int32_t>(size)));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecodePrintable)->Arg(64)->Arg(1 << 20);

void BM_EncodeAsPassword(benchmark::State& state) {
  char out[16];
  for (auto _ : state) {
    benchmark::DoNotOptimize(EncodeAsPassword(out, "a reasonably long settings password"));
  }
}
BENCHMARK(BM_EncodeAsPassword);

}  // namespace

BENCHMARK_MAIN();
