// Names of the species of a model, as the program shows them and as the
// library's callers name them: "H+", "HO-", the constituents' base forms,
// their protonated forms ("(H+)NH3", "(H+)2PO4"...), the complexes and the
// precipitates. CP437 text, each name padded to 20 characters.
#pragma once

#include <string>
#include <string_view>

#include "titration/chemical_model.h"

namespace kx {

using SpeciesNameTable = Tab<ST20, 1, 50>;
using ConstituentNames = Tab<ST11, 1, 6>;

// The 50 names: 1 "H+", 2 "HO-", 5k-2 the base form of constituent k and
// 5k-1..5k+2 its protonated forms, 32+c complex c, 44+p precipitate p;
// empty slots hold 20 blanks.
void NameSpecies(const ChemicalModel& model, const ConstituentNames& constituents, SpeciesNameTable& names);

// Name helpers.
std::string CountText(int n);                  // "1".."6" as single digits, larger counts in decimal
std::string CompactName(std::string_view text);  // of the first 25 characters those above blank, at most 20, padded to 20
std::string StripCharge(std::string_view name);  // Fe3+ -> Fe, (SO4)2- -> SO4, Cl- -> Cl; NH3 unchanged

}  // namespace kx
