// The graph menu that ends a simulation: the seven-option bar over the
// graph that the sweep has just drawn, and the point count key.
#pragma once

#include "frame/state.h"

namespace kx {

// Runs the menu until its first option is activated: left and right (or the
// keypad's 4 and 6) choose an option, Enter, down, keypad 2, shift-F1 or a
// capital T activate it, N shows the point count. The tools of options 2 to
// 7 run only while curves are held. IAIDE becomes 6. Returns with the
// graphics screen on and the curves in the store; the solver state, STRES
// and ACPT of the last run must still describe the last set on entry.
void MENUGRAPHSIM();

// Shows the number of points of the last curve held on the message bar until
// a key, read raw into CH (an extended key leaves its scan code waiting);
// then LEGENDE again.
void ShowPointCount();

}  // namespace kx
