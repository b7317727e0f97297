// Measures the text width of a 60-character location in the forms font ("MS Sans Serif"
// 8.25 pt bold): warm (advances kept from earlier measures, as when a label is shortened one
// component at a time) and cold (the first measure after the fonts are opened, every advance
// measured through FreeType); and opening the four font files, as at start-up.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/text/font_metrics.h"

namespace {

using nb::text::FontMetrics;
using nb::text::SizedFont;
using nb::text::Typeface;

constexpr SizedFont kFormsFont{Typeface::kSans, true, 11};
constexpr std::string_view kLocation =
    "c:\\Conversion\\Eingang\\Abteilung Buchhaltung\\Rechnung\\1999-12";
static_assert(kLocation.size() == 60);

std::optional<FontMetrics> OpenFonts(benchmark::State& state) {
  nb::Result<FontMetrics> opened = FontMetrics::Open();
  if (!opened) {
    state.SkipWithError(opened.error().description.c_str());
    return std::nullopt;
  }
  return std::move(opened).value();
}

void BM_TextWidthWarm(benchmark::State& state) {
  std::optional<FontMetrics> metrics = OpenFonts(state);
  if (!metrics)
    return;
  benchmark::DoNotOptimize(metrics->TextWidth(kFormsFont, kLocation));
  for (auto _ : state)
    benchmark::DoNotOptimize(metrics->TextWidth(kFormsFont, kLocation));
}
BENCHMARK(BM_TextWidthWarm);

void BM_TextWidthCold(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<FontMetrics> metrics = OpenFonts(state);
    state.ResumeTiming();
    if (!metrics)
      return;
    benchmark::DoNotOptimize(metrics->TextWidth(kFormsFont, kLocation));
    state.PauseTiming();
    metrics.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TextWidthCold)->Unit(benchmark::kMicrosecond);

void BM_OpenFonts(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<FontMetrics> metrics = OpenFonts(state);
    benchmark::DoNotOptimize(metrics);
  }
}
BENCHMARK(BM_OpenFonts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
