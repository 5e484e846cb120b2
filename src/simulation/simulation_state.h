// Shared variables of the solver work tables and sweep; part of the one state object.
#pragma once

#include "frame/types.h"

namespace kx {

struct SimulationState {
};

}  // namespace kx
