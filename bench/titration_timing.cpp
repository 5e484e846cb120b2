// Times of a whole 248-point titration, as one plain program built both
// natively and for the browser (Google Benchmark has no wasm build), so the
// two are compared on the same code: the solver alone (248 volumes solved
// in order) and the sweep as the user watches it (solved, stored and drawn
// on the 640 x 480 framebuffer, the second run of a family filling the store
// to 248 points). Prints "NAME SYSTEM first US median US" in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "frame/state.h"
#include "graphics/graphics.h"
#include "platform/headless/headless_presenter.h"
#include "platform/machine.h"
#include "simulation/program_solver.h"
#include "simulation/sweep.h"
#include "simulation/systems.h"

namespace {

using namespace kx;
using Clock = std::chrono::steady_clock;

struct Timing {
  double first_us = 0;   // the first run, as a user's first titration
  double median_us = 0;  // after half a second of unmeasured runs
};

// The browser's engine compiles a module quickly first and optimises the
// hot code later: the first run and the settled median are both of interest.
template <typename F>
Timing Time(int reps, F run) {
  Timing t;
  auto t0 = Clock::now();
  run();
  t.first_us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  while (Clock::now() - t0 < std::chrono::milliseconds(500)) run();
  std::vector<double> us;
  for (int i = 0; i < reps; ++i) {
    auto t0 = Clock::now();
    run();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  t.median_us = us[us.size() / 2];
  return t;
}

Timing Solver248(SystemSpec (*system)()) {
  ResetState();
  if (!testsys::Prepare(system())) std::abort();
  SimulationState& sim = g_state.simulation;
  return Time(51, [&] {
    PrepareRun(1);
    for (int k = 1; k <= 248; ++k) {
      SolveAt(sim.Vmax * k / 248);
      sim.init = false;
    }
  });
}

Timing Sweep248(SystemSpec (*system)()) {
  HeadlessPresenter presenter({}, "");
  ResetState();
  ResetMachine();
  M().SetPresenter(&presenter);
  const byte colours[] = {15, 14, 10, 11, 0};
  for (int k = 1; k <= 5; ++k) COULEUR[k] = colours[k - 1];
  std::string error;
  if (!LoadSystem(system(), error)) std::abort();
  CHCOURBE[1] = 2;
  CHCOURBE[2] = 0;
  CHCOURBE[3] = 10;
  NCR = 2;
  DVM = 10 * VM;
  PEG = true;
  Timing t = Time(21, [] {
    PBNOUV = true;
    ISUP = false;
    SweepCurves();
  });
  if (YEI[2][2] != 248) std::fprintf(stderr, "second run of %d points, not 248\n", int(YEI[2][2]));
  CLOGRAPH();
  M().SetPresenter(nullptr);
  ResetMachine();
  return t;
}

}  // namespace

int main() {
  struct Named {
    const char* name;
    SystemSpec (*system)();
  };
  const Named systems[] = {{"copper_ammonia", testsys::CopperAmmonia}, {"zinc_naoh_1M", testsys::ZincNaOH}};
  for (const Named& s : systems) {
    Timing t = Solver248(s.system);
    std::printf("solver248 %s first %.0f median %.0f\n", s.name, t.first_us, t.median_us);
  }
  for (const Named& s : systems) {
    Timing t = Sweep248(s.system);
    std::printf("sweep248 %s first %.0f median %.0f\n", s.name, t.first_us, t.median_us);
  }
  return 0;
}
