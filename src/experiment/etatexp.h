// State of one call of the experimental graph: created by EXPER on entry and
// passed by reference to every step (setup, keyboard entry, function curves,
// tablet, file loading); it lives as long as that call.
#pragma once

#include "frame/types.h"

namespace kx {

struct ETATEXP {
  bool MESURES = true;        // true: measured curves (main menu 2); false: function curves (3)
  double VALX = 0, VALY = 0;  // abscissa and ordinate of the point being edited
  integer NBCOL = 6;          // columns of the setup bar: 6 measured, 5 functions
  integer DECALCOL = 0;       // 0 measured, 1 functions: columns 3..6 drawn one place left
  integer LIGNE = 3;          // row of the current point in the new curve's column (3 = first)
  integer PREMCOL = 1, DERCOL = 6;  // first and last column the setup cursor may reach
  integer COLCOUR = 1, COLPREC = 1;  // current and previously current setup column
  integer MODESAISIE = 1;     // 1 keyboard, 2 file, 3 tablet, 4 no new curve
  STRING LABELX, LABELY;      // labels in front of x and y on the entry panel
  bool INCOMPATIBLE = false;  // the chosen quantities cannot be superposed on the held curves
  bool ABANDON = false;       // the setup was left with Escape
  bool AVECLEGENDE = false;   // the user asked for a legend line
  bool GRAPHEOUVERT = false;  // EXPER itself switched the screen to graphics
  Tab<integer, 1, 3> CODESEXIST{};   // held codes: [1] left y, [2] right y, [3] x
  Tab<integer, 1, 3> CHSAUVE{};      // CHCOURBE[1..3] on entry
  Tab<double, 1, 6> BORNESSAUVE{};   // XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2 on entry
  double FEYA = 0, YMINA = 0, YMAXA = 0;  // scale and range of the y axis the new curve uses
};

}  // namespace kx
