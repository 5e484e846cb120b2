// Entry 5 of the main menu: the print menu over the graph on the screen,
// with the options dialog and the plot size menu, then the chosen output.
#pragma once

#include "frame/state.h"

namespace kx {

// Print menu in cell 5 of 6 (plot, screen dump, table); the options dialog
// for a plot or a dump, the size menu for a plot; then the output, the
// dump and the table to LPT1 as one print request whose destination the
// message bar names at its end. Returns at once (with a message) without a
// graph on the screen or without curves. Sets BEX, BEY := 1 and IAIDE := 10;
// the print state (plot sizes included) is reset on entry.
void IMPRIMER();

// Options dialog: annotations (cell 5) and the legend kept or typed again
// (cell 6); Esc cancels the plot and the dump.
void PrintOptionsDialog();
// Plot size menu in cell 5: width 10..20 cm, height 10..15 cm; Esc restores
// both and cancels the plot and the dump.
void PlotSizeMenu();

}  // namespace kx
