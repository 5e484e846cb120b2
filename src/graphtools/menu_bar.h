// The graph menu bar (seven options across the top of the graphics screen),
// the vertical menu of the axis bounds, the plot-area test and the removal
// of the curves of an interrupted computation.
#pragma once

#include <string>

#include "frame/state.h"

namespace kx {

// Option prev of the bar redrawn normal; option cur drawn selected when both.
// Options 1..7 show TMC[37]..TMC[43].
void MENUSIM(int prev, int cur, bool both);
// The whole bar, options 1..7 normal.
void MENUCOMPLET();
// True when the world point lies inside the plot area, its edges left out:
// 0 < x <= 19900 and 0 < y <= 19900.
bool POSSIBLE(int x, int y);

// Bounds menu, entries 1..7 in cell 3 of 4, rows 1..7: entry 1 TMC[44]
// (apply), entries 2..7 TMC[45]..TMC[50] with XMIN, XMAX, YMIN1, YMAX1,
// YMIN2, YMAX2.
void OUVREMENVERT();                  // all entries normal, then entry 1 selected
void AFVERT(int prev, int cur);       // entry prev normal, entry cur selected
void EFFMENVERT();                    // fills the menu's area with the background
// Entry i of the bounds menu, normal or selected.
void DrawBoundsEntry(int i, bool normal);
// A bound as the menu shows it: sign or blank, two significant digits and a
// four-digit exponent (14 gives " 1.4E+0001").
std::string BoundText(double x);

// Erases from the screen and removes from the store the NBCOURBE curves
// computed last (columns EXNCOURBE-NBCOURBE+1..EXNCOURBE); EXNCOURBE
// decreases by NBCOURBE, CALCULE is cleared and PBNOUV set.
void ARRET();

}  // namespace kx
