// The curve store and what fills it: 20 curve columns of 250 rows in
// physical and world units (rows 1 and 2 are the header of each column,
// points from row 3), the solved variables and precipitates of each point,
// the curve choice with its coefficients, and the axes with their world
// factors. The program holds its own in the shared state; the library one
// per titration.
#pragma once

#include "titration/types.h"

namespace kx {

using XEP = Tab<Tab<double, 1, 20>, 1, 250>;      // [row][curve]
using XEIP = Tab<Tab<integer, 1, 20>, 1, 250>;    // [row][curve]
using STRESP = Tab<Tab<double, 1, 8>, 1, 250>;    // [point][column]
using ACPTPT = Tab<Tab<bool, 1, 6>, 1, 250>;      // [point][precipitate]

struct CurveStore {
  XEP XE;                          // x physical values; rows 1-2 carry no point
  XEP YE;                          // y physical values
  XEIP XEI;                        // [1,c] origin/style (0 sim, 1 points, 2 function), [2,c] x code, rows 3.. x world
  XEIP YEI;                        // [1,c] y code, [2,c] number of points, rows 3.. y world
  STRESP STRES;                    // per point: [1] volume ml, [2..NCT+2] solved variables of components
  ACPTPT ACPT;                     // precipitate k present at point i
  Tab<byte, 1, 20> TYPECOURBE;     // y curve code of curve c
  Tab<ST20, 1, 20> NOMCOURBE;      // name of curve c
  integer EXNCOURBE = 0;           // curves held: columns 1..EXNCOURBE
  integer NBCOURBE = 0;            // curves of the set being computed
  integer NCOURBE = 0;             // loop index of storing/drawing
};

// Rows 1..250 of column c back to 0 in XE, YE, XEI and YEI (the column's
// code and name are left to the caller).
void ClearColumn(CurveStore& store, int c);

struct CurveChoice {
  Tab<byte, 1, 3> CHCOURBE;             // [1] left y code, [2] right y code (>=20 or 0), [3] x code
  Tab<Tab<bool, 1, 3>, 1, 44> CHESP;    // species s chosen for axis a (1 left, 2 right, 3 x)
  Tab<double, 1, 45> COEFF;             // conductance / potential coefficients; [45] constant term
};

struct Axes {
  double XMIN = 0, XMAX = 0, YMIN1 = 0, YMAX1 = 0, YMIN2 = 0, YMAX2 = 0;
  double FEX = 0, FEY1 = 0, FEY2 = 0;   // 20000 / (max - min); FEY2 only when the range is positive
};

}  // namespace kx
