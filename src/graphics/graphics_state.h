// Shared variables of the graphics layer, cursor and message bar; part of the one state object.
#pragma once

#include "frame/types.h"

namespace kx {

struct GraphicsState {
  // The exit handler that closes graphics is chained in front of the previous
  // ones (set by INITGRAPHIC, cleared by CLOGRAPH and by the handler itself).
  // Exit handlers form a list here, so the saved pointer becomes this switch.
  bool OLDEXITPROC = false;
};

}  // namespace kx
