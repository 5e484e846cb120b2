// Shared variables of the solver work tables and sweep; part of the one state object.
#pragma once

#include "frame/types.h"
#include "titration/solver_state.h"

namespace kx {

// Plot species of the sweep: 1 hydrogen ion, 2 hydroxide, 2 + j the free
// form of constituent j, then NCT + 2 + s for solver species s.
constexpr int kMaxPlotSpecies = kMaxComponents + kMaxSpecies + 1;
constexpr int kMaxRuns = 19;

// Work state of the titration sweep (simulation/sweep.h), kept for the graph
// menu that follows it.
struct SweepState {
  // --- Plot selection (built once per simulation) -----------------------------
  integer nplot = 0;                                          // NCT + NS + 2
  Tab<Tab<bool, 1, 3>, 1, kMaxPlotSpecies> sel;               // plot species b chosen for slot a (1 left, 2 right, 3 x)
  Tab<double, 1, kMaxPlotSpecies> w;                          // weight of b in quantities 7, 8, 9 (from COEFF)
  Tab<integer, 1, kMaxPlotSpecies> slot;                      // CTNOM / CHESP number of b
  Tab<integer, 1, 2> slot_curves;                             // curves the y slot a adds to the set

  // --- Run in progress ------------------------------------------------------
  integer r = 0;                                  // current run, 1..NCR
  double v = 0;                                   // added volume, ml
  double dv = 0, dvmin = 0, dvmax = 0, dvprev = 0;  // current, smallest, largest step, step of the last point
  integer l = 0;                                  // row of the last recorded point (points from row 3)
  integer drawn = 0;                              // last row drawn
  bool closed_form = false;                       // acid-base only: the pH is stepped (PABSEUL, no buffer)
  double pH = 0, dpH = 0;                         // current pH and its step in that mode
  double start_pH = 0, end_pH = 0;
  bool out = false, xout = false, yout = false;   // a value fell outside the plot square (x axis, a y axis)
  integer test_threshold = 5;                     // iterations before the precipitate test runs each time
  integer iteration_limit = 50;                   // per solve outside the first solves
  Tab<double, 1, kMaxComponents> start_logs;      // solution of the first point, where the loop starts from
  bool aborted = false;                           // stopped by Esc (or a run that could not start)

  // --- Columns of each run, for readers of a family ---------------------------
  Tab<integer, 1, kMaxRuns> run_first, run_count;  // first column and number of curves of run r
  integer runs_done = 0;
};

struct SimulationState : SolverState {
  // --- Titration sweep ----------------------------------------------------------
  SweepState sweep;
};

}  // namespace kx
