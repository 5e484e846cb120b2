// The curve selection form: which quantities the next simulation draws on
// the two ordinates and the abscissa, for which species, in which curve mode,
// and whether the medium is buffered.
#pragma once

#include <string_view>

#include "frame/state.h"

namespace kx {

// State of the running form (curvechoice_state.h).
inline auto& choice_form = g_state.curvechoice;

// The form. Leaves NIVEAU, CHESP, COEFF, NCR, ISUP, TAMPON, PHTAMPON, ICHS,
// PBNOUV (set for families and buffered media), the increments of a family,
// and CHCOURBE in its final coding (quantity index, +20 on the right axis,
// 0 for none), also when cancelled (then ICHS is false). Sets IAIDE = 4.
void CHCOUR();

// --- Pieces shared with the dialogs -----------------------------------------

// True for the quantities that are plotted per species (%, C, -log c, S,
// -log S, c.l.C, E): indices 1 and 3..8 of AXY.
bool RefersToSpecies(int quantity);
// Whole form, as after entry (headings, the three columns).
void DrawCurveChoiceForm();
// Column 1: confirm/cancel row, the three slots, curve mode and buffer rows;
// re-evaluates whether the buffer row is available.
void DrawChoiceRows();
// The species list of column 3 for the current quantity, or its area cleared.
void DrawSpeciesList();

// Status line that also takes texts longer than its 76 columns: those are
// written from column 1 over rows 23 and 24 (at most 160 characters), so the
// screen never scrolls.
void ShowStatus(std::string_view cp437);
// Rows 23 and 24 back to blanks in normal colours.
void ClearStatus();
// Blocks until a key is waiting, leaving it for the next read.
void WaitForKeyPress();

}  // namespace kx
