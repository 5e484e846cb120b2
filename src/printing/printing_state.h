// Shared variables of the printing, plotter, serial device; part of the one state object.
#pragma once

#include "frame/types.h"

namespace kx {

struct PrintingState {
  // --- One print request: set by the print menu before it calls TRACEUR ---
  double plot_width_cm = 20;   // chosen plot width, 10..20 cm
  double plot_height_cm = 15;  // chosen plot height, 10..15 cm
  bool plot_annotate = true;   // the plot gets the constants block
  bool print_abort = false;    // Esc during printing: further output is skipped
};

}  // namespace kx
