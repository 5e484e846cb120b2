// The new-product dialog: a product that is not in the catalogue, defined
// for the current system only (name, vessel, concentration and, for an
// acid or a base, its protons, base-form name and pK values).
#pragma once

#include <string>

#include "frame/types.h"

namespace kx {

// Runs the dialog over the middle of the screen. On success PRODUIT holds the
// product (CIND 254, CIAB 250 or 0, CJAB, CC, CV = VO or 0), NOM1 its name,
// NOM2 its base-form name, PK/NPK its pK values in decreasing order, and
// NCT, NCTD (and NRT for the burette) count it; BUR tells its vessel. The
// caller appends it to SELPROD and calls TRANSF(true). On cancel PRODUIT =
// PRODUIT0 (CIND 0), NOM1 = NOM2 = blanks, PK = 0, NPK = 0, counters
// unchanged. The status line is cleared in both cases. With six products
// already it refuses at once (RefuseSeventhProduct) and cancels.
void AJOUTE();

// The refusal of a seventh product: TMM[16] on the status line, the bell and
// a pause of one second.
void RefuseSeventhProduct();

// True when the key answers "no" (TMC[94]), compared in capitals.
bool IsNoAnswer(char key);

// Text of a name up to its first blank.
std::string ShortName(std::string_view name);

}  // namespace kx
