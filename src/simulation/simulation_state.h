// Shared variables of the solver work tables and sweep; part of the one state object.
#pragma once

#include "frame/types.h"
#include "titration/solver_state.h"
#include "titration/sweep.h"

namespace kx {

struct SimulationState : SolverState {
  // --- Titration sweep ----------------------------------------------------------
  SweepState sweep;
};

}  // namespace kx
