// The titration sweep on the program's screen: the computation
// (titration/sweep.h) on the shared state's store, axes and solver state,
// with the screen's work between its steps: the frame and graduation, the
// new segments and precipitate bars drawn from the store, the Escape test
// between points, the names of the precipitates present, the rescale after
// a run with values outside the square. Drawing reads only the store, so
// the sweep runs the same under any presenter.
#pragma once

#include <string>

#include "frame/state.h"
#include "simulation/simulation_state.h"

namespace kx {

inline auto& sweep = g_state.simulation.sweep;

// The sweep as SIMUL runs it: the curves (SweepCurves), then the
// simulation graph menu, which returns with the graph on the screen.
void TitrationSweep();

// Opens or resumes graphics on the standard frame, clears the store unless
// ISUP, makes the NCR runs and numbers the precipitates (ORDPR). Leaves PEG
// and ISUP false and, unless aborted, CALCULE set and PBNOUV cleared for a
// single run without buffer. Esc during a run erases and drops the set
// being drawn; the curves held before stay. Returns false when aborted.
bool SweepCurves();

// --- Pieces of the computation on the program's state, for the tests -------

// The user's species choice (CHESP) and weights (COEFF) as plot species:
// sweep.nplot, sel, w, slot. Needs the solver's species list.
void BuildPlotSelection();
// The curves of the set for the two y slots, in columns EXNCOURBE + 1 ..:
// NBCOURBE, TYPECOURBE, NOMCOURBE and the header rows; at most 20 curves in
// all. The set's columns are cleared first.
void BuildCurveList();
// Value of quantity q for plot species b and slot a at volume v, from the
// current columns of the speciation table.
double Quantity(int q, int b, int a, double v);
// World coordinate of a value on axis 1 (x), 2 (left y) or 3 (right y):
// values beyond the square by more than two units are stored on its edge and
// raise sweep.out with xout or yout.
integer WorldCoordinate(double value, int axis);
// The point of the current solution at row l (3..250) and volume v: ACPT,
// STRES and every curve of the set.
void RecordPoint(int l, double v);
// Slope test on the last three points of the set at row sweep.l: the step
// is quartered when it was too coarse, doubled when not. Returns false when
// the precipitate check is on, the number of precipitates changed at this
// point and the step is still above 16 smallest steps.
bool StepControl(bool precipitate_check);
// Draws the segments and precipitate bars of the rows recorded since the
// last drawing; sweep.drawn follows.
void DrawNewRows();
// Widens the axes to every held curve, recomputes the world coordinates and
// redraws the whole graph (after a run with values outside the square).
void Rescale();
// Shows the precipitates present on the top line of the graphics screen.
void ShowPrecipitateNames(const Tab<bool, 1, 6>& present);
// Text of that line: "prt : " or "prts : ", the first word of each name and
// three blanks; empty when none is present.
std::string PrecipitateNamesText(const Tab<bool, 1, 6>& present);
// ORDPR from the rows 4, 8, .., 196 of ACPT: precipitates numbered in the
// order they first appear, 0 for those never seen.
void NumberPrecipitates();

}  // namespace kx
