// The derivative of one curve, drawn over the graph until the next key.
#pragma once

#include "frame/state.h"

namespace kx {

// Asks which curve (tags and a number cell when two or more are held; Esc
// gives up), then draws its derivative dy/dx scaled to the height of the
// plot square, a zero line when the derivative changes sign, and names on
// the message bar the abscissas of its marked extrema (the equivalence
// points of a titration). After one key the derivative is erased and the
// plot frame and the curve are drawn again; LEGENDE is shown on the message
// bar. The curve store is not changed.
void DERIVE();

}  // namespace kx
