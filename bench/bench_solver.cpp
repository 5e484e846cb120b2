// The equilibrium solver: one solve, a 248-volume titration solved in order
// from the previous point as the sweep does it, and the closed-form curve of
// 150 pH steps of an acid-base system; and the calculator's number output.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "titration/number_text.h"
#include "simulation/program_solver.h"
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
  long iterations = 0, runs = 0, second = 0;
  for (auto _ : state) {
    PrepareRun(1);
    for (int k = 1; k <= 248; ++k) {
      SolveResult r = SolveAt(sim.Vmax * k / 248);
      sim.init = false;
      failures += !r.converged();
      second += r.second_method;
      iterations += r.iterations;
    }
    ++runs;
    benchmark::ClobberMemory();
  }
  state.counters["failures"] = failures;
  // Newton iterations a point: what the time per point is made of.
  state.counters["iter/pt"] = runs > 0 ? static_cast<double>(iterations) / (248.0 * static_cast<double>(runs)) : 0;
  // Points the stepwise method left to the second one.
  state.counters["second/run"] = runs > 0 ? static_cast<double>(second) / static_cast<double>(runs) : 0;
  state.counters["us/pt"] = benchmark::Counter(248.0 * static_cast<double>(runs),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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

// The calculator's numbers: a row's worth of concentrations and logs, as
// FormatG10 writes them and as to_chars does (the same bytes).
const double kRow[] = {12.345678, -7.2, -3.1415926535, -11.00000012, 1.6e-12, 0.0099834, 2.5e-5, 3.3e-9, 7.5e-13, 1e-20};
void BM_Numbers(benchmark::State& state, bool fast) {
  char buf[40];
  for (auto _ : state) {
    for (double x : kRow) {
      char* end = fast ? FormatG10(buf, x) : std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 10).ptr;
      benchmark::DoNotOptimize(end);
    }
  }
  state.counters["ns/number"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_Numbers, format_g10, true);
BENCHMARK_CAPTURE(BM_Numbers, to_chars, false);

// The numbers of a 248-volume copper-ammonia curve as the calculator writes
// its rows (volume, pH, logs, concentrations), one after the other into one
// buffer: magnitudes that drift from row to row, as in a real run.
void BM_CurveNumbers(benchmark::State& state, bool fast) {
  Load(testsys::CopperAmmonia);
  SimulationState& sim = g_state.simulation;
  std::vector<double> numbers;
  PrepareRun(1);
  for (int k = 1; k <= 248; ++k) {
    const double v = sim.Vmax * k / 248;
    SolveAt(v);
    sim.init = false;
    numbers.push_back(v);
    const double h = sim.speciation[1].conc;
    numbers.push_back(h > 0 ? -std::log10(h) : INFINITY);
    for (int i = 1; i <= sim.NC; ++i) {
      const double c = sim.speciation[i].conc;
      numbers.push_back(c > 0 ? std::log10(c) : -INFINITY);
    }
    numbers.push_back(sim.OH);
    for (int sp = 1; sp <= sim.NS; ++sp) numbers.push_back(sim.speciation[sim.NC + sp].conc);
  }
  std::vector<char> text(numbers.size() * 32);
  for (auto _ : state) {
    char* p = text.data();
    for (double x : numbers)
      p = fast ? FormatG10(p, x) : std::to_chars(p, p + 32, x, std::chars_format::general, 10).ptr;
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.counters["ns/number"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(numbers.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_CurveNumbers, format_g10, true);
BENCHMARK_CAPTURE(BM_CurveNumbers, to_chars, false);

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
