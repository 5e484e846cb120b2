// Shared variables of the graphics layer, cursor and message bar; part of the one state object.
#pragma once

#include "frame/types.h"

namespace kx {

struct GraphicsState {
};

}  // namespace kx
