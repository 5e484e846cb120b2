// Shared variables of the definition screen, catalogue grid, picker, conditions editor; part of the one state object.
#pragma once

#include "frame/types.h"

namespace kx {

struct ChemScreenState {
};

}  // namespace kx
