// The calculator's JSON system file through the validation kemitrax-calc
// runs (explicit model and catalogue forms, the shipped databases beside the
// program, the curve choice of its "sweep" member, which the calculator's
// own reader must take whenever the program's takes it); an accepted system
// is then prepared and solved at a few volumes, and whatever the solver
// stores must be finite.
#include <cmath>
#include <string>

#include "frame/state.h"
#include "fuzz_support.h"
#include "simulation/program_solver.h"
#include "calc/program_system.h"
#include "calc/sweep_csv.h"
#include "calc/sweep_request.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = [] {
    for (const char* f : {"fic1.fic", "pka.fic", "pks.fic"}) fuzz::PutShippedFile(f);
    return true;
  }();
  (void)installed;
  fuzz::FreshProgram();
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string sweep, error;
  if (!LoadSystemText(text, "systeme.json", sweep, error)) {
    if (error.empty()) fuzz::Broken("refusal without a message");
    return 0;
  }
  if (!sweep.empty()) {
    const bool applied = ApplySweepChoice(sweep, 1, error);
    if (!applied && error.empty()) fuzz::Broken("sweep choice refused without a message");
    titration::Request request;
    std::string said;
    const bool read = ReadSweepRequest(sweep, 1, request, said);
    if (!read && said.empty()) fuzz::Broken("sweep request refused without a message");
    if (applied && !read) fuzz::Broken("a sweep choice the program takes refused by the calculator: " + said);
  }
  PrepareSimulation();
  if (!PrepareRun(1).ok) return 0;
  SimulationState& sim = g_state.simulation;
  const double vmax = sim.Vmax;
  for (double v : {0.0, vmax / 2, vmax}) {
    sim.init = true;
    SolveResult r = SolveAt(v);
    if (!r.converged()) continue;
    for (int i = 1; i <= sim.NC + sim.NS; ++i)
      if (!std::isfinite(sim.speciation[i].conc)) fuzz::Broken("non-finite concentration stored at v = " + std::to_string(v));
  }
  return 0;
}
