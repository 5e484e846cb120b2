// The second equilibrium method and the check of a solution on their own,
// over the 248 points of a titration solved first by the solver: each point
// solved again from the previous point's solution (as the solver hands a
// point over), or from scratch, and each solution checked.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "simulation/program_solver.h"
#include "simulation/systems.h"

namespace {

using namespace kx;

// The three vectors run in parallel: index k holds volume, logs and solid flags of one point, so
// v[0] is Vmax/248 and v[247] is Vmax.
struct Curve {
  std::vector<double> v;
  std::vector<Tab<double, 1, kMaxComponents>> logs;
  std::vector<Tab<bool, 1, 6>> present;
};

// Leaves the system loaded in the global state, which the callers' timed loops go on using; a
// second call resets it.
Curve Solve(SystemSpec (*system)()) {
  ResetState();
  if (!testsys::Prepare(system())) {
    std::fprintf(stderr, "bench_equilibrium: system refused\n");
    std::abort();
  }
  Curve c;
  SimulationState& sim = g_state.simulation;
  for (int k = 1; k <= 248; ++k) {
    const double v = sim.Vmax * k / 248;
    SolveResult r = SolveAt(v);
    // Cleared after each solve, so that only the first point starts from scratch and the later
    // ones from the solution left in sim.L.
    sim.init = false;
    if (!r.converged()) {
      std::fprintf(stderr, "bench_equilibrium: point %d not converged\n", k);
      std::abort();
    }
    c.v.push_back(v);
    // Copied at once, since the next SolveAt works on the same sim.L.
    c.logs.push_back(sim.L);
    c.present.push_back(r.present);
  }
  return c;
}

void BM_SecondMethod(benchmark::State& state, SystemSpec (*system)(), bool warm) {
  const Curve c = Solve(system);
  long iterations = 0, solves = 0, failures = 0;
  for (auto _ : state) {
    // Starts at 1 because point k needs the logs of point k - 1: 247 solves a pass.
    for (size_t k = 1; k < c.v.size(); ++k) {
      // Must come before the solve, which is not given the volume itself.
      TotalsAt(c.v[k]);
      EquilibriumResult r = SolveEquilibrium(c.logs[k - 1], warm);
      failures += !r.ok;
      iterations += r.iterations;
      ++solves;
    }
  }
  state.counters["failures"] = static_cast<double>(failures);
  state.counters["iter/pt"] = solves > 0 ? static_cast<double>(iterations) / static_cast<double>(solves) : 0;
  // An inverted rate is seconds per solve: 247 solves in 494 us give 2e-6, printed as 2u.
  state.counters["us/pt"] =
      benchmark::Counter(static_cast<double>(solves), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Check(benchmark::State& state, SystemSpec (*system)()) {
  const Curve c = Solve(system);
  long checks = 0, held = 0;
  for (auto _ : state) {
    // No earlier point is needed here, so all 248 are checked.
    for (size_t k = 0; k < c.v.size(); ++k) {
      TotalsAt(c.v[k]);
      held += CheckEquilibrium(c.logs[k], c.present[k], 1e-9);
      ++checks;
    }
  }
  // A fraction from 0 to 1, where 1 means that every check held.
  state.counters["held"] = checks > 0 ? static_cast<double>(held) / static_cast<double>(checks) : 0;
  state.counters["us/pt"] =
      benchmark::Counter(static_cast<double>(checks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_SecondMethod, warm_three_metals_six_solids, testsys::ThreeMetalsSixSolids, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SecondMethod, cold_three_metals_six_solids, testsys::ThreeMetalsSixSolids, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SecondMethod, warm_copper_ammonia, testsys::CopperAmmonia, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Check, three_metals_six_solids, testsys::ThreeMetalsSixSolids)->Unit(benchmark::kMicrosecond);

}  // namespace
