// Start-up to the main menu waiting for its first key, headless.
#include <benchmark/benchmark.h>

#include <string>

#include "app/main_program.h"
#include "frame/state.h"
#include "platform/headless/headless_presenter.h"
#include "platform/machine.h"

namespace {

void BM_StartUpToMainMenu(benchmark::State& state) {
  for (auto _ : state) {
    kx::ResetState();
    kx::ResetMachine();
    kx::HeadlessPresenter presenter({}, "");
    kx::M().SetPresenter(&presenter);
    kx::M().program_path = std::string(KX_BUILD_DIR) + "/kemitrax";
    // With no keys scripted the run ends at the menu's first key wait.
    int code = kx::RunProgram(kx::MainProgram);
    benchmark::DoNotOptimize(code);
    kx::M().SetPresenter(nullptr);
  }
}
BENCHMARK(BM_StartUpToMainMenu)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
