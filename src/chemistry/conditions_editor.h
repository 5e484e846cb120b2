// The conditions editor: the equilibrium model as three tables (acid-base
// constants with pKe, precipitates, complexes) under a small menu, to correct
// the constants before a simulation, or, in the increments mode, to set the
// per-run increments DPKA, DPKS, DPKD of a family of curves.
#pragma once

#include "frame/state.h"

namespace kx {

// Runs the editor on the whole text screen until accept (IMS set), the leave
// command or Esc. On entry the complex filter FILTRE removes weak complexes.
// Changes to the model take effect at once and are not undone on leaving.
// Sets PABSEUL each time the cells are built, PBNOUV on every move, IAIDE
// (3, or 5 in the increments mode), and on Esc in the increments mode NCR = 1
// and ISUP false.
void MODIFIE(bool increments);

// The editor's state while it runs.
inline auto& editor_cells = g_state.chem_screen.editor_cells;
inline auto& editor_cell = g_state.chem_screen.editor_cell;
inline auto& editor_increments = g_state.chem_screen.editor_increments;
inline auto& editor_compact = g_state.chem_screen.editor_compact;
inline auto& editor_dx = g_state.chem_screen.editor_dx;
inline auto& editor_dy = g_state.chem_screen.editor_dy;

// Cell moves, indices into EditorCell::move.
enum EditorMove { kMoveLeft = 1, kMoveRight, kMoveUp, kMoveDown, kMovePgUp, kMovePgDn };

// Zone 1..4 (menu, acid-base, precipitates, complexes) of cell 1..220.
int EditorZone(int cell);

}  // namespace kx
