// Identity check of the solver: writes every value it stores (the whole
// speciation table, the free and species concentrations and their logs, the
// totals, the precipitate sets, the result of each solve) as hex doubles,
// for 248-volume titrations of the test systems and of random ones, with and
// without the second method, then of compositions rebuilt from stored logs
// and of the closed form of acid-base systems. Two builds that must give bit-identical results
// are compared by diffing their dumps (or their digests, printed last).
// Usage: solver_dump [random systems=300] [first seed=1] > dump.txt
// Instruction counts a point: bench/solver_instructions.cpp.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "simulation/random_systems.h"
#include "simulation/solver_property.h"
#include "simulation/systems.h"

using namespace kx;

namespace {

std::uint64_t digest = 0xcbf29ce484222325ull;  // FNV-1a of everything written

void Put(const char* text) {
  for (const char* c = text; *c; ++c) digest = (digest ^ static_cast<unsigned char>(*c)) * 0x100000001b3ull;
  std::fputs(text, stdout);
}

void PutDouble(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, " %a", x);
  Put(buf);
}

void PutInt(long x) {
  char buf[24];
  std::snprintf(buf, sizeof buf, " %ld", x);
  Put(buf);
}

void DumpPoint(const SolveResult& r) {
  const SimulationState& s = g_state.simulation;
  Put("r");
  PutInt(static_cast<long>(r.status));
  PutInt(r.iterations);
  PutInt(r.present_count);
  for (int p = 1; p <= 6; ++p) PutInt(r.present[p]);
  PutInt(r.names_changed);
  PutInt(r.second_method);
  Put("\nt");
  for (int e = 1; e <= s.NC + s.NS; ++e) {
    const SpeciationEntry& x = s.speciation[e];
    PutDouble(x.conc);
    PutDouble(x.log);
    PutDouble(x.prev_conc);
    PutDouble(x.prev_log);
  }
  Put("\ns");
  for (int i = 1; i <= s.NC; ++i) {
    PutDouble(s.L[i]);
    PutDouble(s.C[i]);
    PutDouble(s.TOT[i]);
    PutDouble(s.Lmax[i]);
  }
  PutDouble(s.OH);
  for (int q = 1; q <= s.NS; ++q) {
    PutDouble(s.Ls[q]);
    PutDouble(s.Cs[q]);
  }
  for (int p = 1; p <= 6; ++p) {
    PutInt(s.present[p]);
    PutInt(s.accepted[p]);
    PutInt(s.accepted_before[p]);
  }
  PutInt(s.npres);
  PutInt(s.H1);
  PutInt(s.H2);
  PutInt(s.H3);
  PutInt(s.nonconv);
  Put("\n");
}

// 248 volumes in order from the previous point, again from scratch after a
// failure (as the calculator does).
void Titrate(const SolveOptions& options) {
  SimulationState& s = g_state.simulation;
  s.init = true;
  for (int k = 1; k <= 248; ++k) {
    const double v = s.Vmax * k / 248;
    SolveResult r = SolveAt(v, options);
    DumpPoint(r);
    if (!r.converged()) {
      s.init = true;
      r = SolveAt(v, options);
      DumpPoint(r);
    }
    s.init = false;
  }
}

void Run(const char* name, const SystemSpec& spec) {
  for (int method = 0; method < 2; ++method) {
    ResetState();
    std::string error;
    Put("# ");
    Put(name);
    Put(method == 0 ? " both methods\n" : " stepwise only\n");
    if (!LoadSystem(spec, error)) {
      Put("refused\n");
      return;
    }
    PrepareSimulation();
    if (!PrepareRun(1).ok) {
      Put("run refused\n");
      return;
    }
    SolveOptions options;
    options.second_method = method == 0;
    Titrate(options);
    if (method != 0) continue;
    // Recomputing from stored logs, and the closed form of acid-base systems.
    SimulationState& s = g_state.simulation;
    const Tab<double, 1, kMaxComponents> logs = s.L;
    for (int k = 0; k <= 4; ++k) {
      Put("b");
      PutInt(RebuildFromLogs(s.Vmax * k / 4, logs, k % 2 == 1));
      Put("\n");
      DumpPoint(SolveResult{});
    }
    if (NCPLX == 0 && NPR == 0) {
      for (int k = 0; k <= 12; ++k) {
        const ClosedFormResult c = ClosedForm(1 + k);
        Put("c");
        PutInt(c.ok);
        PutDouble(c.v);
        PutDouble(c.v_unclamped);
        Put("\n");
        DumpPoint(SolveResult{});
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int systems = argc > 1 ? std::atoi(argv[1]) : 300;
  const std::uint64_t first = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  Run("strong acid", testsys::StrongAcidStrongBase());
  Run("ethanoic acid", testsys::EthanoicAcidNaOH());
  Run("phosphoric acid", testsys::PhosphoricAcidNaOH());
  Run("copper ammonia", testsys::CopperAmmonia());
  Run("chloride silver", testsys::ChlorideSilver());
  Run("zinc naoh", testsys::ZincNaOH());
  Run("mohr", testsys::MohrTitration());
  Run("three metals", testsys::ThreeMetalsSixSolids());
  SystemSpec buffered = testsys::ZincNaOH();
  buffered.buffer = true;
  buffered.buffer_pH = 9;
  Run("zinc buffered", buffered);
  for (int k = 0; k < systems; ++k) {
    const std::uint64_t seed = first + static_cast<std::uint64_t>(k);
    const std::string name = std::to_string(seed);
    Run(("random " + name).c_str(), testsys::RandomSystem(seed));
    std::mt19937_64 rng(seed);
    Run(("property " + name).c_str(), property::RandomSystem(rng));
  }
  std::fprintf(stderr, "digest %016" PRIx64 "\n", digest);
  return 0;
}
