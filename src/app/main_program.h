// The main program: prepares the shared state, starts up, runs the main
// menu bar until the user leaves, and restores the screen.
#pragma once

namespace kx {

// Draws entry a in normal colours; unless all, then entry b highlighted.
void MENUPRINC(int a, int b, bool all);
// Draws the six entries in normal colours.
void MENUPRINCIPAL();
// The axis titles AXY[1..11], as the program sets them at start.
void SetAxisTitles();
// Start-up up to the menu: flags, store, axis titles, INITIALISE, first screen.
void StartProgram();
// The menu loop; returns when entry 6 was chosen (OMP = 7).
void MainMenuLoop();
// Leaving: graphics closed, screen restored (light grey on black).
void LeaveProgram();
// The whole run.
void MainProgram();

}  // namespace kx
