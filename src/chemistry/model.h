// The chemical system model: the operations that keep the equilibrium model
// (constituents, constants, complexes, precipitates, totals) consistent with
// the products in the two vessels.
#pragma once

#include "frame/state.h"

namespace kx {

// The product in PRODUIT has just been appended as SELPROD[NCTD] (NCTD, NCT
// and, for the burette, NRT already counted; CV set). Derives its share of
// the model: its constituent (shared with an earlier product of the same
// catalogue number or acid-base class), its totals, its pKa (from pka.fic,
// or from PK/NPK/NOM2 when nouveau), its complexes and precipitates (from
// pks.fic, catalogue products only); then rebuilds the legend.
// Returns the number of precipitates dropped because 6 were already held
// (the status line says so).
int TRANSF(bool nouveau);

// Adds the contribution of PRODUIT, as product a, to PCINI (beaker) or PCTIT
// (burette). Called with CC negated it removes it.
void CHARGECONC(int a);

// Removes product a (1..NCTD) and whatever the model held only for it
// (constituent, its pKa, complexes and precipitates, totals); renumbers the
// later constituents; rebuilds the legend.
void SUPPRESS(int a);

// Adds a complex of log beta logb with coefficient coef_a on component row
// row_a and coef_b on row_b. With 12 complexes held, it replaces the one of
// smallest log beta per particle (below 50) when its own ratio is larger,
// and is dropped otherwise. Returns whether it was kept.
bool AddComplex(double logb, int row_a, int coef_a, int row_b, int coef_b);

// Adds a precipitate of pKs pks (coefficients on two component rows).
// Returns false, adding nothing, when 6 are already held.
bool AddPrecipitate(double pks, int row_a, int coef_a, int row_b, int coef_b);

}  // namespace kx
