// Species names (CTNOM) and the legend line (LEGENDE) built from the model.
#pragma once

#include <string>
#include <string_view>

#include "frame/state.h"
#include "titration/species_names.h"

namespace kx {

// Fills the 50 species names of CTNOM: 1 "H+", 2 "HO-", 5k-2 the base form of
// constituent k and 5k-1..5k+2 its protonated forms, 32+c complex c, 44+p
// precipitate p; empty slots hold 20 blanks.
void CHARGENOM();

// Builds LEGENDE: the beaker volume, the beaker products and the burette
// products with their concentrations. Leaves the last product in PRODUIT.
void LEGENDER();

}  // namespace kx
