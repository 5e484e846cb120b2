// A titrated system described directly by its equilibrium model (rather
// than by catalogue products): constituents with their pKa, complexes and
// precipitates over the components, beaker and burette totals. Used by the
// library, the calculator command, the tests and the benchmarks.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "titration/chemical_model.h"
#include "titration/species_names.h"

namespace kx {

struct ConstituentSpec {
  std::string name;          // UTF-8, at most 11 characters: the base form L
  std::vector<double> pka;   // 0..4 values, increasing (pKa1 the most acidic)
};

// Coefficients by component name: "H+" (negative for hydroxide), "HO-" or
// "OH-" (hydroxide ions, stored as negative H+), or a constituent name.
using Stoichiometry = std::vector<std::pair<std::string, int>>;

struct ReactionSpec {
  double constant = 0;  // log beta of a complex, pKs of a precipitate
  Stoichiometry stoichiometry;
};

struct SystemSpec {
  std::vector<ConstituentSpec> constituents;  // at most 6
  std::vector<ReactionSpec> complexes;        // at most 12
  std::vector<ReactionSpec> precipitates;     // at most 6
  std::vector<std::pair<std::string, double>> beaker;   // PCINI by component name (absent: 0)
  std::vector<std::pair<std::string, double>> burette;  // PCTIT by component name
  double V0 = 10;    // ml
  double Vmax = 10;  // ml
  double PKI = 14;
  bool buffer = false;  // pH imposed at buffer_pH
  double buffer_pH = 7;
};

// The model of spec (no increments) and its constituents' names (CP437,
// 11 characters). On a bad spec returns false with a French message naming
// the field, the model and the names left empty.
bool BuildModel(const SystemSpec& spec, ChemicalModel& model, ConstituentNames& names, std::string& error);

// Component number of a name in a model: 1 for "H+", -1 for "HO-" or
// "OH-" (hydroxide: component 1 with the sign reversed), k + 1 for
// constituent k, 0 when unknown.
int ComponentOf(const ChemicalModel& model, const ConstituentNames& names, const std::string& utf8_name);

}  // namespace kx
