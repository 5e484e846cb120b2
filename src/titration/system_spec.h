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

// The values the model accepts, as the program's screens and databases
// do: bounds are exclusive where the screens' are (a pKa of 0 is no pKa).
struct ModelRanges {
  static constexpr double kMaxVolume_ml = 1000;        // V0, Vmax: above 0, at most this
  static constexpr double kMaxConcentration = 20;      // constituent totals, product concentrations (mol/l)
  static constexpr double kMaxProtonBalance = 100;     // |proton balance| of a vessel (mol/l)
  static constexpr double kMaxPka = 26;                // 0 < pKa < 26 (the acid-base table holds up to 25.5)
  static constexpr double kMinLogBeta = -5, kMaxLogBeta = 120;  // strictly between, as the conditions editor
  static constexpr double kMinPks = -5, kMaxPks = 60;
  static constexpr double kMaxPki = 20;                // 0 < PKI < 20
};

// "v hors de lo..hi" with the numbers as the messages write them.
std::string OutOfRange(double v, double lo, double hi, const char* unit = "");

// Whether every value of spec is within ModelRanges (BuildModel itself
// takes any finite value, for tests at the solver's limits); false with a
// French message naming the field. Constituent totals are checked against
// the names that are not H+, HO- or OH-.
bool CheckModelRanges(const SystemSpec& spec, std::string& error);

// The model of spec (no increments) and its constituents' names (CP437,
// 11 characters). On a bad spec returns false with a French message naming
// the field, the model and the names left empty.
bool BuildModel(const SystemSpec& spec, ChemicalModel& model, ConstituentNames& names, std::string& error);

// Component number of a name in a model: 1 for "H+", -1 for "HO-" or
// "OH-" (hydroxide: component 1 with the sign reversed), k + 1 for
// constituent k, 0 when unknown.
int ComponentOf(const ChemicalModel& model, const ConstituentNames& names, const std::string& utf8_name);

}  // namespace kx
