// The system definition screen: what is in the burette and in the beaker
// (products from the catalogue or the new-product dialog, concentrations),
// the volumes VM and VO, and the complex filter FILTRE.
#pragma once

#include "frame/state.h"

namespace kx {

// Runs the screen until the user accepts a complete system (IDS true) or
// leaves it (IDS false, screen cleared). Every product change goes through
// TRANSF, CHARGECONC and SUPPRESS; the reset command runs INITIALISE with
// EXNCOURBE kept. Leaves BUR, FILTRE, VO, VM, PBNOUV (set by every move and
// deletion key) and rebuilds LEGENDE on exit.
void DEFS();

// The screen's state while it runs.
inline auto& defs_line = g_state.chem_screen.defs_line;      // 0 header, 1..2 NCTD + 2 panel lines
inline auto& defs_option = g_state.chem_screen.defs_option;  // header option 1..6

}  // namespace kx
