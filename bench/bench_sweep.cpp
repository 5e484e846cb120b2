// The titration sweep as the user watches it: every point solved, recorded
// in the curve store and drawn on a 640 x 480 framebuffer, with the
// adaptive step and its refinements; for the six titrations of the solver
// benchmark, a replay of stored points, and a family of ten curves.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "frame/state.h"
#include "graphics/graphics.h"
#include "platform/headless/headless_presenter.h"
#include "platform/machine.h"
#include "simulation/program_solver.h"
#include "simulation/sweep.h"
#include "simulation/systems.h"

namespace {

using namespace kx;

// Fresh state, headless machine, graphics opened once; the system loaded
// and pH against the added volume chosen.
class SweepBench {
 public:
  explicit SweepBench(SystemSpec (*system)())
      : presenter_(std::make_unique<HeadlessPresenter>(std::vector<ScriptItem>{}, "")) {
    ResetState();
    ResetMachine();
    M().SetPresenter(presenter_.get());
    const byte colours[] = {15, 14, 10, 11, 0};
    for (int k = 1; k <= 5; ++k) COULEUR[k] = colours[k - 1];
    const char* titles[] = {"  %    ", "  pH   ", "C mol/l", "-log(c)", "S mol/l", "-log(S)",
                            " c.l.C ", " E (V) ", "G(v+vo)", "v  (ml)", "Aucune "};
    for (int q = 1; q <= 11; ++q) AXY[q] = titles[q - 1];
    LEGENDE = "legende";
    std::string error;
    if (!LoadSystem(system(), error)) {
      std::fprintf(stderr, "bench_sweep: %s\n", error.c_str());
      std::abort();
    }
    CHCOURBE[1] = 2;
    CHCOURBE[2] = 0;
    CHCOURBE[3] = 10;
    NCR = 1;
    PEG = true;  // the first sweep opens graphics
  }
  ~SweepBench() {
    CLOGRAPH();
    M().SetPresenter(nullptr);
    ResetMachine();
  }

 private:
  std::unique_ptr<HeadlessPresenter> presenter_;
};

// Points and curves of the last sweep, as counters, and the time per point.
void Report(benchmark::State& state) {
  double points = 0;
  for (int c = 1; c <= EXNCOURBE; ++c) points += YEI[2][c];
  state.counters["curves"] = EXNCOURBE;
  state.counters["points"] = points;
  state.counters["per_point"] =
      benchmark::Counter(points * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One whole sweep, solving every point.
void BM_Sweep(benchmark::State& state, SystemSpec (*system)()) {
  SweepBench bench(system);
  for (auto _ : state) {
    PBNOUV = true;
    ISUP = false;
    benchmark::DoNotOptimize(SweepCurves());
  }
  Report(state);
}

// The same curves again: the stored points replayed and drawn.
void BM_Replay(benchmark::State& state, SystemSpec (*system)()) {
  SweepBench bench(system);
  PBNOUV = true;
  SweepCurves();
  for (auto _ : state) {
    ISUP = false;
    benchmark::DoNotOptimize(SweepCurves());
  }
  Report(state);
}

// A run that fills the store: the second of a family goes ten times as far
// with the same steps and stops at 248 points.
void BM_Sweep248(benchmark::State& state, SystemSpec (*system)()) {
  SweepBench bench(system);
  NCR = 2;
  DVM = 10 * VM;
  for (auto _ : state) {
    PBNOUV = true;
    ISUP = false;
    benchmark::DoNotOptimize(SweepCurves());
  }
  Report(state);
  state.counters["points_run2"] = YEI[2][2];
}

// Ten runs of copper(II) by ammonia, the copper 1 mmol/l more each run, and
// the pH and free copper curves of each.
void BM_CopperAmmoniaFamily10(benchmark::State& state) {
  SweepBench bench(testsys::CopperAmmonia);
  NCR = 10;
  DCINI[3] = 0.001;
  CHCOURBE[2] = 24;  // -log [Cu2+] on the right
  CHESP[8][2] = true;
  for (auto _ : state) {
    PBNOUV = true;
    ISUP = false;
    benchmark::DoNotOptimize(SweepCurves());
  }
  Report(state);
}

#define KX_SWEEP_BENCH(fn, name, system) \
  BENCHMARK_CAPTURE(fn, name, testsys::system)->Unit(benchmark::kMicrosecond)

KX_SWEEP_BENCH(BM_Sweep, strong_acid_strong_base, StrongAcidStrongBase);
KX_SWEEP_BENCH(BM_Sweep, ethanoic_acid_naoh, EthanoicAcidNaOH);
KX_SWEEP_BENCH(BM_Sweep, phosphoric_acid_naoh, PhosphoricAcidNaOH);
KX_SWEEP_BENCH(BM_Sweep, copper_ammonia, CopperAmmonia);
KX_SWEEP_BENCH(BM_Sweep, chloride_silver, ChlorideSilver);
KX_SWEEP_BENCH(BM_Sweep, zinc_naoh_1M, ZincNaOH);

KX_SWEEP_BENCH(BM_Sweep248, copper_ammonia, CopperAmmonia);
KX_SWEEP_BENCH(BM_Sweep248, zinc_naoh_1M, ZincNaOH);

KX_SWEEP_BENCH(BM_Replay, copper_ammonia, CopperAmmonia);
KX_SWEEP_BENCH(BM_Replay, zinc_naoh_1M, ZincNaOH);

BENCHMARK(BM_CopperAmmoniaFamily10)->Unit(benchmark::kMicrosecond);

}  // namespace
