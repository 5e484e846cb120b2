// Axis graduation: ticks, grid dots, labels and titles of the three axes of
// a graph, and the scale factors that map data values to world units.
#pragma once

#include <string>

#include "frame/state.h"

namespace kx {

// Graduates the abscissa, the first (left) and the second (right) ordinate
// in the plot square 0..20000. For each axis with a positive range it sets
// the scale factor (FEX, FEY1, FEY2 = 20000 / range) and PAG, PER, FM of
// that axis (1 abscissa, 2 first, 3 second ordinate); an axis without a
// positive range is not drawn, and FEY2 is then 0. The abscissa title is
// left in MGX. Text justification is left centred both ways.
void GRADUE(double xmin, double xmax, double ymin1, double ymax1, double ymin2, double ymax2);

// The rule shared with the plotter: the tick step of a positive range, with
// its label period and exponent; the index k of the first tick k x step
// (strictly after a non-negative origin, at or after a negative one); the
// label of tick k.
void GraduationStep(double range, double& step, integer& per, integer& fm);
double FirstTick(double origin, double step);
std::string TickLabel(double k, int per, int fm);
// A tick that rounds onto the far edge of the square counts as reaching it,
// whatever the sum of the steps gives in binary.
constexpr double kGraduationEdge = 20000 - 0.5;
// At most this many ticks on an axis, whatever its range gives.
constexpr int kMaxTicks = 200;

// Title name of a quantity: AXY[q] for q = 1..11, empty for any other value.
std::string AxisName(int q);
// Quantity name of the second ordinate: that of the first curve from column
// 2 on whose code exceeds 20, empty when there is none.
std::string SecondAxisName();
// Unit multiplier text of a label exponent ("*100", "*0.01", "*(10)-3" ...).
std::string MultiplierText(int fm);

}  // namespace kx
