// Curves of typed functions y = f(x) added to the experimental graph.
#pragma once

#include "experiment/etatexp.h"

namespace kx {

void TRACEFONCTIONS(ETATEXP& S);

}  // namespace kx
