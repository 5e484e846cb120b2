// Shared variables of the curve selection form; part of the one state object.
#pragma once

#include "frame/types.h"

namespace kx {

struct CurveChoiceState {
};

}  // namespace kx
