// Measures a 40-control dialog on a private desktopd: building it from its description,
// loading it (its 41 windows on the desktop), and showing, centring and unloading it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/private_desktop.h"
#include "platform/forms/application.h"
#include "platform/forms/form_description.h"

namespace {

using nb::forms::FormDescription;

nb::bench::PrivateDesktop desktop;
std::unique_ptr<nb::forms::Application> app;

// Eight rows of a label, a text box, a check box, an option button and a button.
FormDescription FortyControls() {
  FormDescription description{"BenchForm", {{"Caption", "Forty"}, {"Width", "9000"}}, {}};
  for (int row = 0; row < 8; ++row) {
    const std::string top = std::to_string(120 + row * 400);
    const std::string n = std::to_string(row);
    description.controls.push_back(
        {"Label", "lblRow", row, "", {{"Caption", "Row &" + n}, {"Top", top}}});
    description.controls.push_back(
        {"TextBox", "txtRow", row, "", {{"Text", "value " + n}, {"Top", top}, {"Left", "1200"}}});
    description.controls.push_back(
        {"CheckBox", "chkRow", row, "", {{"Caption", "On"}, {"Top", top}, {"Left", "4400"}}});
    description.controls.push_back(
        {"OptionButton", "optRow", row, "", {{"Caption", "Pick"}, {"Top", top}, {"Left", "5800"}}});
    description.controls.push_back(
        {"CommandButton", "cmdRow", row, "", {{"Caption", "Go"}, {"Top", top}, {"Left", "7200"}}});
  }
  return description;
}

void BM_BuildDescription(benchmark::State& state) {
  const FormDescription description = FortyControls();
  for (auto _ : state) {
    auto form = nb::forms::BuildForm(*app, description);
    benchmark::DoNotOptimize(form.ok());
  }
}
BENCHMARK(BM_BuildDescription);

void BM_LoadShowUnload(benchmark::State& state) {
  const FormDescription description = FortyControls();
  for (auto _ : state) {
    auto form = nb::forms::BuildForm(*app, description);
    if (!form.ok() || !(*form)->Load().ok() || !(*form)->Center().ok() || !(*form)->Show().ok()) {
      state.SkipWithError("the dialog did not show");
      break;
    }
    auto unloaded = (*form)->Unload();
    benchmark::DoNotOptimize(unloaded.ok());
  }
  state.SetLabel("41 windows");
}
BENCHMARK(BM_LoadShowUnload)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!desktop.Start(NB_DESKTOPD, "forms"))
    return 1;
  app = std::make_unique<nb::forms::Application>("Bench");
  if (!app->Start().ok()) {
    desktop.Stop();
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  app.reset();
  desktop.Stop();
  return 0;
}
