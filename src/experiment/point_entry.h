// Keyboard entry of one curve of measured points on the experimental graph:
// a small panel at the top of the graphics screen, one point at a time, each
// confirmed point shown as the small cross drawn by exclusive-or, the mark
// of measured points everywhere.
#pragma once

#include "experiment/etatexp.h"

namespace kx {

// The most points a curve holds: rows 3..250 of its column.
constexpr int kMaxPoints = 248;

// Types the points of the new curve (column EXNCOURBE + 1) until Enter on
// the end field or Escape and the keep/discard answer. A kept curve is sorted
// by abscissa and held (EXNCOURBE grows, NBCOURBE = 1); a discarded one
// leaves its column all zero, its marks erased and CHCOURBE as on entry to
// EXPER when curves were already held. The screen under the panel is put
// back; LIGNE, VALX, VALY keep their last values.
void SAISIEPOINTS(ETATEXP& S);
// VALX, VALY := the physical point of row LIGNE of the new curve.
void LITPOINT(ETATEXP& S);
// Row LIGNE of the new curve := (VALX, VALY), with its world units from
// XMIN, FEX and the active y axis (YMINA, FEYA), clipped to 0..20000.
void PLACEPOINT(ETATEXP& S);
// Counts the points of the new curve (up to its first empty row) into
// YEI[2,n] and sorts them by abscissa; equal abscissas keep their order.
void RANGEPOINTS(ETATEXP& S);

// The new measured curve kept: its points sorted (RANGEPOINTS), held as
// curve EXNCOURBE + 1 of the store with the codes of CHCOURBE.
void KeepNewCurve(ETATEXP& S);
// The new curve dropped: its column all zero and no code, CHCOURBE as on
// entry to EXPER when curves were already held (the caller erases marks).
void DropNewCurve(const ETATEXP& S);

}  // namespace kx
