// The experimental graph: the setup bar (new graph or superposition, entry
// mode, quantities, bounds, legend), the drawing of the held curves, the
// step that adds the new curve and the six-cell graph menu.
#pragma once

#include "experiment/etatexp.h"

namespace kx {

// Main-menu entries 2 (measured curves, true) and 3 (function curves, false).
// Leaves graphics on with the graph drawn, CHCOURBE describing the last
// curve added and the bounds and scale factors of the graph in the globals;
// Escape in the setup leaves the store, CHCOURBE and the bounds untouched.
void EXPER(bool MESURES);

// Draws every held curve: measured points as small crosses by exclusive-or,
// other curves as segments (none touching a point of y exactly 0).
void DESSINECOURBES();
// The marks of rows 3..last of measured column c, by exclusive-or of the
// small cross (made by CRPFLEC), leaving out points beyond the axes.
void DrawPointMarks(int c, int last);

// The experimental graph's six-cell menu (leave, identify, erase, rescale,
// rule, derivative) over the graph on the screen, until "leave" is chosen.
void ExperimentalGraphMenu();

// --- Superposition rules (the setup bar applies them) -----------------------------
// CODESEXIST from the held curves (the last curve of each axis wins, the
// abscissa is CHSAUVE[3]) and INCOMPATIBLE from them.
void ScanHeldCurves(ETATEXP& S);
// Quantity code of abscissa option 1..3 and ordinate option 1..7 (left axis).
int AbscissaCode(int option);
int OrdinateCode(int option);
// Whether the option fits the held axes; an ordinate that fits gives the
// code of the axis it goes on (plus 20 for the right axis) in code.
bool AbscissaFits(const ETATEXP& S, int option);
bool OrdinateFits(const ETATEXP& S, int option, int& code);
// Some abscissa and some ordinate option of the mode fit: superposition
// can go ahead (the compatibility scan lets through held codes no option
// takes).
bool SomeOptionFits(const ETATEXP& S);

}  // namespace kx
