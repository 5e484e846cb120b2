// Equilibrium solver: the composition of the titrated solution at an added
// volume. Unknowns are the log10 of the free concentrations of the components
// (component 1 the hydrogen ion, component j + 1 constituent j); equations are
// the mass balances, each present precipitate replacing one balance by its
// solubility condition. Newton iteration with partial pivoting and a step of
// at most one decade, presence test of the precipitates between iterations.
// Acid-base-only systems also have a closed form giving v from the pH.
// A point where this stepwise method gives up, or ends on a state that
// fails the balances or the precipitate conditions, is solved again by the
// second method of equilibrium.h, which fails only on inputs that have no
// equilibrium; the result says which method gave the point.
//
// A plain computational module: it reads the model (TAMPON, PHTAMPON, PKI,
// VO, VM and their increments), writes the work state it is given, the
// model's NH and PABSEUL (and VO or VM back to 10 when a run refuses them),
// and reports through its results. Each call works on its arguments only:
// two titrations on two threads share nothing. The program's calls on its
// one state are in simulation/program_solver.h.
//
// Use: PrepareSimulation once, PrepareRun for each run, then SolveAt volume
// after volume. The first solves of a run start from scratch (init, set by
// both preparations); the caller clears init to start each further solve
// from the previous solution.
#pragma once

#include "titration/chemical_model.h"
#include "titration/solver_state.h"

namespace kx {

enum class SolveStatus {
  Converged,
  IterationLimit,  // the iteration limit was reached
  Stalled,         // singular step or a precipitate elimination that cannot progress
  Refused,         // V0 + v <= 0: no totals exist
};

struct SolveOptions {
  int iteration_limit = 50;  // outside the first solves of a run (those use 100)
  int test_threshold = 5;    // iterations after which the presence test runs at every iteration
  int row = 0;               // the sweep's row of the last recorded point (names shown again at row 5)
  bool second_method = true; // a failed or unsound stepwise solve is taken over by the second method
};

struct SolveResult {
  SolveStatus status = SolveStatus::Refused;
  int iterations = 0;
  int present_count = 0;    // precipitates present after the solve
  Tab<bool, 1, 6> present;  // which ones
  // The set of present precipitates changed (or row 5 reached with some
  // present): the caller shows their names.
  bool names_changed = false;
  // The stepwise method failed and the second one (equilibrium.h) gave the point.
  bool second_method = false;
  bool converged() const { return status == SolveStatus::Converged; }
};

struct RunCheck {
  bool ok = true;                      // the run can be solved
  bool initial_volume_refused = false; // V0 <= 0: show TMM[45]; VO was set to 10 for later simulations
  bool last_volume_refused = false;    // Vmax <= 0: show TMM[46]; VM was set to 10 for later simulations
};

struct ClosedFormResult {
  bool ok = false;         // false when the pH gives no volume (V0 + v <= 0 or no finite v)
  double v = 0;            // added volume, at most Vmax
  double v_unclamped = 0;  // the formula's value before the cap at Vmax
};

// Builds the species list and the stoichiometric matrix (NS, NH), clears the
// constants and the precipitate history, sets init.
void PrepareSimulation(ChemicalModel& model, SolverState& state);

// Constants of run r (1-based): volumes, totals, formation and solubility
// constants, absent components, active species; clears the accepted
// precipitates and PABSEUL when a complex is active or precipitates exist;
// sets init and first. A run with V0 <= 0 is refused (ok false).
RunCheck PrepareRun(ChemicalModel& model, SolverState& state, int r);

// Totals at v (TOT) and the components and species in use there. False,
// with nothing changed, when V0 + v <= 0.
bool TotalsAt(const ChemicalModel& model, SolverState& state, double v);

// Solves at v, starting from the current state (from scratch when init is
// set). Fills the speciation table unless it failed outside init.
SolveResult SolveAt(const ChemicalModel& model, SolverState& state, double v, const SolveOptions& options = {});

// Recomputes the free and species concentrations at v from stored
// logarithms (logs[i], i = 1..NC) without iterating, into the table's
// current columns, or its previous ones.
bool RebuildFromLogs(const ChemicalModel& model, SolverState& state, double v,
                     const Tab<double, 1, kMaxComponents>& logs, bool into_previous = false);

// Acid-base-only systems: the added volume at which the solution has this
// pH, and its composition in the table's current columns.
ClosedFormResult ClosedForm(const ChemicalModel& model, SolverState& state, double pH);

}  // namespace kx
