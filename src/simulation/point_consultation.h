// Reading the computed composition of the solution at the points of the
// last set of simulated curves, on the graph that is on the screen.
#pragma once

#include "frame/state.h"

namespace kx {

// The user points with the large cross (which must exist, CREFLEC); the
// point of the last set's curve nearest to the cross in height, at the
// first row beyond it in x, is shown: a box in the top-left corner with the
// volume, the pH, the precipitates present, the free concentrations of the
// constituents and the concentrations of the species, rebuilt from STRES
// and ACPT of the last run. Left and right move to the previous and next
// point, any other key ends. Where there is no point (outside rows 3..239,
// a value clamped onto the frame, or no curve in the last set) TML[34] is
// shown instead. Keys are left in CH; LEGENDE is shown again at the end.
void ConsultPoints();

}  // namespace kx
