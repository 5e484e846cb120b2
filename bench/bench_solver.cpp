// The equilibrium solver: one solve, a 248-volume titration solved in order
// from the previous point as the sweep does it, and the closed-form curve of
// 150 pH steps of an acid-base system.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "simulation/solver.h"
#include "simulation/system_spec.h"
#include "simulation/systems.h"

namespace {

using namespace kx;

void Load(SystemSpec (*system)()) {
  ResetState();
  if (!testsys::Prepare(system())) {
    std::fprintf(stderr, "bench_solver: system refused\n");
    std::abort();
  }
}

// One solve from the solution of a nearby volume.
void BM_Solve(benchmark::State& state, SystemSpec (*system)()) {
  Load(system);
  SimulationState& sim = g_state.simulation;
  const double v = sim.Vmax * 0.37;
  SolveAt(v - sim.Vmax / 248);
  sim.init = false;
  Tab<double, 1, kMaxComponents> start = sim.L;
  Tab<bool, 1, 6> accepted = sim.accepted;
  for (auto _ : state) {
    sim.L = start;
    sim.accepted = accepted;
    SolveResult r = SolveAt(v);
    benchmark::DoNotOptimize(r);
  }
}

// 248 volumes in order, the first from scratch.
void BM_Titration248(benchmark::State& state, SystemSpec (*system)()) {
  Load(system);
  SimulationState& sim = g_state.simulation;
  int failures = 0;
  for (auto _ : state) {
    PrepareRun(1);
    for (int k = 1; k <= 248; ++k) {
      SolveResult r = SolveAt(sim.Vmax * k / 248);
      sim.init = false;
      failures += !r.converged();
    }
    benchmark::ClobberMemory();
  }
  state.counters["failures"] = failures;
}

// 150 pH steps of the closed form (acid-base systems).
void BM_ClosedForm150(benchmark::State& state, SystemSpec (*system)()) {
  Load(system);
  SimulationState& sim = g_state.simulation;
  SolveAt(sim.Vmax);
  double end = -sim.L[1];
  SolveAt(sim.Vmax / 64 / 256);
  double start = -sim.L[1];
  for (auto _ : state) {
    for (int k = 1; k <= 150; ++k) {
      ClosedFormResult r = ClosedForm(start + k * (end - start) / 150);
      benchmark::DoNotOptimize(r);
    }
  }
}

#define KX_SYSTEM_BENCH(fn, name, system) \
  BENCHMARK_CAPTURE(fn, name, testsys::system)->Unit(benchmark::kMicrosecond)

KX_SYSTEM_BENCH(BM_Solve, strong_acid_strong_base, StrongAcidStrongBase);
KX_SYSTEM_BENCH(BM_Solve, ethanoic_acid_naoh, EthanoicAcidNaOH);
KX_SYSTEM_BENCH(BM_Solve, phosphoric_acid_naoh, PhosphoricAcidNaOH);
KX_SYSTEM_BENCH(BM_Solve, copper_ammonia, CopperAmmonia);
KX_SYSTEM_BENCH(BM_Solve, chloride_silver, ChlorideSilver);
KX_SYSTEM_BENCH(BM_Solve, zinc_naoh_1M, ZincNaOH);

KX_SYSTEM_BENCH(BM_Titration248, strong_acid_strong_base, StrongAcidStrongBase);
KX_SYSTEM_BENCH(BM_Titration248, ethanoic_acid_naoh, EthanoicAcidNaOH);
KX_SYSTEM_BENCH(BM_Titration248, phosphoric_acid_naoh, PhosphoricAcidNaOH);
KX_SYSTEM_BENCH(BM_Titration248, copper_ammonia, CopperAmmonia);
KX_SYSTEM_BENCH(BM_Titration248, chloride_silver, ChlorideSilver);
KX_SYSTEM_BENCH(BM_Titration248, zinc_naoh_1M, ZincNaOH);
KX_SYSTEM_BENCH(BM_Titration248, three_metals_six_solids, ThreeMetalsSixSolids);

KX_SYSTEM_BENCH(BM_ClosedForm150, ethanoic_acid_naoh, EthanoicAcidNaOH);
KX_SYSTEM_BENCH(BM_ClosedForm150, phosphoric_acid_naoh, PhosphoricAcidNaOH);

}  // namespace
