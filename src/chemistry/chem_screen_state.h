// Shared variables of the definition screen, catalogue grid, picker, conditions editor; part of the one state object.
#pragma once

#include "frame/types.h"

namespace kx {

// One cell of the conditions editor's table (cells 1..220, see MODIFIE).
struct EditorCell {
  integer x = 0, y = 0;          // position inside its zone (the zone offset is added when drawn)
  bool exists = false;           // drawn, and can hold the cursor
  bool editable = false;         // an entry, a renaming or a deletion may start here
  bool has_value = false;        // a pK, pKs or log beta is defined here
  bool shows_increment = false;  // increments mode: shows "*" and the increment
  Tab<integer, 1, 6> move;       // offsets for Left, Right, Up, Down, PgUp, PgDn (0: no move)
};

struct ChemScreenState {
  // --- Definition screen (DEFS), valid while it runs ------------------------
  integer defs_line = 0;    // current line: 0 the header, 1..2 NCTD + 2 the vessel panel
  integer defs_option = 0;  // header option: 1 accept, 2 reset, 3 leave, 4..6 filter 0, 2, 4

  // --- Conditions editor (MODIFIE), valid while it runs ---------------------
  Tab<EditorCell, 1, 220> editor_cells;  // rebuilt from the model after every structural change
  integer editor_cell = 0;               // current cell
  bool editor_increments = false;        // second mode: the increments DPKA, DPKS, DPKD
  bool editor_compact = false;           // only the menu and the acid-base table (PABSEUL, PAR[13] = 0)
  Tab<integer, 1, 4> editor_dx;          // zone offsets X[1..4]
  Tab<integer, 1, 4> editor_dy;          // zone offsets Y[1..4]
};

}  // namespace kx
