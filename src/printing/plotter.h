// The plot: the graph held in the curve store as HPGL commands to the pen
// plotter on the serial port of the configuration.
#pragma once

#include <string>

#include "frame/state.h"

namespace kx {

// Plots the curve store (frame, graduation, legend, constants when
// annotating, curves). Reads plot_width_cm, plot_height_cm, annotate
// and abort of the print request, and BEX, BEY; Esc sets abort
// and stops the output at the next command. A configuration it cannot use
// is refused with a message naming the conf.fic line.
void TRACEUR();

// The label of curve r next to its sample line, without blanks.
std::string CurveLabel(int r);

}  // namespace kx
