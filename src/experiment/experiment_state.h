// Shared variables of the experimental graph and point entry; part of the one state object.
#pragma once

#include "frame/types.h"

namespace kx {

struct ExperimentState {
};

}  // namespace kx
