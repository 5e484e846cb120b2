// The solver and its second method on the program's one model and work
// state (g_state.frame.model, g_state.simulation), with the work state's
// fields by name, for the screens, the calculator and the tests.
#pragma once

#include "frame/state.h"
#include "titration/equilibrium.h"
#include "titration/solver.h"
#include "titration/system_spec.h"

namespace kx {

inline void PrepareSimulation() { PrepareSimulation(g_state.frame.model, g_state.simulation); }
inline RunCheck PrepareRun(int r) { return PrepareRun(g_state.frame.model, g_state.simulation, r); }
inline bool TotalsAt(double v) { return TotalsAt(g_state.frame.model, g_state.simulation, v); }
inline SolveResult SolveAt(double v, const SolveOptions& options = {}) {
  return SolveAt(g_state.frame.model, g_state.simulation, v, options);
}
inline bool RebuildFromLogs(double v, const Tab<double, 1, kMaxComponents>& logs, bool into_previous = false) {
  return RebuildFromLogs(g_state.frame.model, g_state.simulation, v, logs, into_previous);
}
inline ClosedFormResult ClosedForm(double pH) { return ClosedForm(g_state.frame.model, g_state.simulation, pH); }
inline EquilibriumResult SolveEquilibrium(const Tab<double, 1, kMaxComponents>& start, bool warm) {
  return SolveEquilibrium(g_state.frame.model, g_state.simulation, start, warm);
}
inline bool CheckEquilibrium(const Tab<double, 1, kMaxComponents>& L, const Tab<bool, 1, 6>& present, double rel) {
  return CheckEquilibrium(g_state.frame.model, g_state.simulation, L, present, rel);
}

// Replaces the program's chemical model with spec (no products, one run,
// increments 0, PABSEUL set for the preparation of the run to refine) and
// names the species (CHARGENOM). On a bad spec returns false with a French
// message naming the field, the model left empty.
bool LoadSystem(const SystemSpec& spec, std::string& error);

// ComponentOf in the program's model.
inline int ComponentOf(const std::string& utf8_name) { return ComponentOf(g_state.frame.model, PSNOM, utf8_name); }

// Solver state by name.
#define KX_SIM_ALIAS(name) inline auto& name = g_state.simulation.name;
KX_SIM_ALIAS(NC) KX_SIM_ALIAS(NS) KX_SIM_ALIAS(MS) KX_SIM_ALIAS(V0) KX_SIM_ALIAS(Vmax) KX_SIM_ALIAS(C0)
KX_SIM_ALIAS(CT) KX_SIM_ALIAS(LB) KX_SIM_ALIAS(LKS) KX_SIM_ALIAS(KW) KX_SIM_ALIAS(TOT) KX_SIM_ALIAS(Lmax)
KX_SIM_ALIAS(OH) KX_SIM_ALIAS(Ls) KX_SIM_ALIAS(Cs) KX_SIM_ALIAS(Rs) KX_SIM_ALIAS(npres)
KX_SIM_ALIAS(speciation)
#undef KX_SIM_ALIAS

}  // namespace kx
