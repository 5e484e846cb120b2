// Shared variables of the printing, plotter, serial device; part of the one state object.
#pragma once

#include "frame/types.h"

namespace kx {

struct PrintingState {
};

}  // namespace kx
