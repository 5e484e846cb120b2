// Fixed work for instruction counts (valgrind --tool=callgrind), which are
// repeatable where timings on a shared machine are not: runs 248-volume
// titrations of one system in order from the previous point, as
// BM_Titration248 does, a fixed number of times. The solver's own share:
//   valgrind --tool=callgrind --toggle-collect='kx::SolveAt*' build/bench/solver_instructions copper_ammonia 20
// (instructions collected / (runs x 248) is the count a point). The whole
// calculator on 99,999 volumes, for the count a point of everything:
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null build/kemitrax-calc bench/inputs/copper_ammonia.json --v 0:20:0.00020000400008000159 > /dev/null
// Results must not move with such work: bench/solver_dump before and after.
// Usage: solver_instructions [system=three_metals] [runs=20]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "simulation/program_solver.h"
#include "simulation/systems.h"

using namespace kx;

int main(int argc, char** argv) {
  const char* name = argc > 1 ? argv[1] : "three_metals";
  const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
  SystemSpec (*system)() = nullptr;
  if (std::strcmp(name, "three_metals") == 0) system = testsys::ThreeMetalsSixSolids;
  if (std::strcmp(name, "copper_ammonia") == 0) system = testsys::CopperAmmonia;
  if (std::strcmp(name, "zinc_naoh") == 0) system = testsys::ZincNaOH;
  if (std::strcmp(name, "phosphoric_acid") == 0) system = testsys::PhosphoricAcidNaOH;
  if (std::strcmp(name, "chloride_silver") == 0) system = testsys::ChlorideSilver;
  if (system == nullptr) {
    std::fprintf(stderr,
                 "solver_instructions: systems are three_metals, copper_ammonia, zinc_naoh, phosphoric_acid, "
                 "chloride_silver\n");
    return 2;
  }
  ResetState();
  if (!testsys::Prepare(system())) {
    std::fprintf(stderr, "solver_instructions: system refused\n");
    return 1;
  }
  SimulationState& sim = g_state.simulation;
  int failures = 0, second = 0;
  long iterations = 0;
  for (int r = 0; r < runs; ++r) {
    PrepareRun(1);
    for (int k = 1; k <= 248; ++k) {
      SolveResult res = SolveAt(sim.Vmax * k / 248);
      sim.init = false;
      failures += !res.converged();
      second += res.second_method;
      iterations += res.iterations;
    }
  }
  std::printf("%s: %d runs, failures %d, second/run %.2f, iter/pt %.4f\n", name, runs, failures,
              runs > 0 ? static_cast<double>(second) / runs : 0.0,
              runs > 0 ? static_cast<double>(iterations) / (248.0 * runs) : 0.0);
  return failures == 0 ? 0 : 1;
}
