// Second equilibrium method, used when the stepwise solver gives up or ends
// on a state that fails the checks. The equilibrium is the minimum of a
// strictly convex function of the log concentrations (its gradient is minus
// the mass balances) under one linear constraint per precipitate (its
// saturation index at most 0), the precipitated amounts being the
// multipliers. An active-set method finds it from any feasible start:
// Newton steps along the conditions of the present set (at most two
// decades, cut where an absent precipitate saturates, shortened where the
// function stops descending), a precipitate added when a step meets it and
// dropped when its amount comes out negative. Inputs without an
// equilibrium (conditions that cannot all hold) are its intended failures.
#pragma once

#include "titration/chemical_model.h"
#include "titration/solver_state.h"

namespace kx {

struct EquilibriumResult {
  bool ok = false;
  int iterations = 0;
  Tab<double, 1, kMaxComponents> L;  // log10 free concentrations (0 for components off)
  Tab<bool, 1, 6> present;           // precipitates present
};

// Solves at the totals, species and components in use that TotalsAt set in state.
// start gives the logs to start from where warm is set (components off at
// the previous volume start from their total), the precipitates saturated
// there starting in the set; a warm start that fails is followed by one
// with an empty set, then by one from scratch.
EquilibriumResult SolveEquilibrium(const ChemicalModel& model, const SolverState& state,
                                   const Tab<double, 1, kMaxComponents>& start, bool warm);

// Checks a solution held in L and present against the totals: every
// present precipitate at saturation, every other one at most saturated,
// and every balance to rel with the precipitated amounts that it implies,
// none of them negative (PrecipitatedAmountsHold).
bool CheckEquilibrium(const ChemicalModel& model, const SolverState& state, const Tab<double, 1, kMaxComponents>& L,
                      const Tab<bool, 1, 6>& present, double rel);

// Whether the parts of the balances not dissolved, rest[k] for rows k <
// rows (scale[k] the sum of the row's total and dissolved terms), are made
// of the present solids (coef[q][k], q < solids) in amounts that are not
// negative: the least-squares amounts, each at least -rel of the rows it
// enters, must leave every row within rel of its terms, the precipitated
// ones included. Without solids, every rest within rel of its scale.
bool PrecipitatedAmountsHold(int rows, int solids, const double* rest, const double* scale,
                             const int (*coef)[kMaxComponents], double rel);

}  // namespace kx
