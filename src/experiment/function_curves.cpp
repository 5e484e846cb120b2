// Function curves are not built yet: the step says so and adds no curve.
#include "experiment/function_curves.h"

#include "frame/state.h"
#include "graphics/graphics.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace kx {

void TRACEFONCTIONS(ETATEXP&) {
  MESGR(Cp437("Courbes de fonctions : fonction à venir (une touche pour continuer)"));
  CH = ReadKey();
  MESGR(LEGENDE);
}

}  // namespace kx
