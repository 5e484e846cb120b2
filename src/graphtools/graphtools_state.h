// Shared variables of the graph menu bar and curve tools; part of the one state object.
#pragma once

#include "frame/types.h"

namespace kx {

struct GraphToolsState {
};

}  // namespace kx
