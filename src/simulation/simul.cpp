#include "simulation/simul.h"

#include "frame/main_program.h"

namespace kx {

void SIMUL() { NotYetAvailable(); }

}  // namespace kx
