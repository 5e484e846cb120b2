// The simulation entry of the main menu.
#pragma once

namespace kx {

// Definition screen, conditions, curve choice, then the sweep, each only
// when the previous step was confirmed.
void SIMUL();

}  // namespace kx
