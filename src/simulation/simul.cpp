#include "simulation/simul.h"

#include "chemistry/conditions_editor.h"
#include "chemistry/definition_screen.h"
#include "curvechoice/curve_choice.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/console.h"
#include "simulation/sweep.h"

namespace kx {
namespace {

// The end of the road once the system and its conditions are accepted: the
// curve choice, then the sweep.
void ChooseCurvesAndSweep() {
  CHCOUR();
  if (ICHS) TitrationSweep();
}

}  // namespace

void SIMUL() {
  if (IGR) {
    GRTOTEXT();
    IGR = false;
  }
  IAIDE = 2;
  DEFS();
  PP = false;
  IMS = false;
  ICHS = false;
  CALCULE = false;
  if (IDS) MODIFIE(false);
  if (IDS && IMS) ChooseCurvesAndSweep();
}

}  // namespace kx
