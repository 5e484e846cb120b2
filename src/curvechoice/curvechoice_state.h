// Shared variables of the curve selection form; part of the one state object.
// They live while the form runs: CHCOUR sets them all on entry, and the
// dialogs it opens work on them. Reached through `choice_form`
// (curvechoice/curve_choice.h).
#pragma once

#include "frame/types.h"

namespace kx {

struct CurveChoiceState {
  Tab<integer, 1, 44> candidates;  // species numbers (CTNOM) in use, increasing; list position -> species
  int count = 0;                   // entries of `candidates`
  int column = 1;                  // active column: 1 rows, 2 quantities, 3 species
  int row = 4;                     // current row of column 1: 0 confirm/cancel, 1..3 slots, 4 curve mode, 5 buffer
  int option = 1;                  // option of row 0: 1 confirm, 2 cancel
  int quantity = 1;                // quantity index 1..11 (AXY) of column 2
  int species_row = 1;             // list position of the cursor in column 3
  bool finished = false;           // confirm or cancel was chosen; validation pending
  bool accepted = false;           // validation passed
  bool family_shown = false;       // the family dialog was shown during this form
  bool buffer_asked = false;       // the buffer pH was asked during this form
  bool buffer_available = false;   // the buffer row can be reached (re-evaluated on every column-1 draw)
  Tab<byte, 1, 3> saved_codes;     // final CHCOURBE codes on entry, for the superposition check
  char key = 0;                    // last key read by the form
};

}  // namespace kx
