/*
 * Turns a system described by component names into the numbered rows and columns of the chemical
 * model, or refuses it with a message. BuildModel first clears the model and the names and checks
 * the counts and volumes. It then enters the constituents, because the reactions and the totals
 * that follow find their rows by looking names up among those already entered. Row 1 stands for
 * the proton and row k + 1 for constituent k; hydroxide uses row 1 with the sign reversed. A
 * refusal goes through Fail, so the first one ends the build.
 */
#include "titration/system_spec.h"

#include <cmath>

#include "titration/species_names.h"
#include "titration/text.h"

namespace kx {
namespace {

std::string Field(const std::string& table, std::size_t index) {
  return table + "[" + std::to_string(index) + "]";
}

// The model being built and its names, for the steps below.
struct Building {
  ChemicalModel& model;
  ConstituentNames& names;
  std::string& error;
};

// Clears what was built so far, so a caller that ignores the result does not work on half a model.
// It returns false to let each check refuse in a single return statement.
bool Fail(Building& b, const std::string& message) {
  b.error = message;
  b.model = ChemicalModel{};
  for (auto& n : b.names) n = "           ";
  return false;
}

// Writes a reaction's coefficients into column col of table (PXST or PXPR).
template <int Cols>
bool PutStoichiometry(Building& b, const ReactionSpec& r, const std::string& field, int max_coef,
                      Tab<Tab<integer, 1, Cols>, 1, 7>& table, int col) {
  // Set by a constituent with a coefficient above 0; a reaction made of protons and hydroxide
  // alone is refused at the end.
  bool constituent = false;
  for (const auto& [name, coef] : r.stoichiometry) {
    int comp = ComponentOf(b.model, b.names, name);
    if (comp == 0) return Fail(b, field + " : composant inconnu \"" + name + "\"");
    int row = comp < 0 ? 1 : comp;
    // "HO-" with 2 is stored as -2 in row 1, the same as "H+" with -2.
    int value = comp < 0 ? -coef : coef;
    // The column is still zero from the cleared model, so a nonzero cell means the row was already
    // given. "H+" and "HO-" share row 1 and cannot both carry a coefficient in one reaction.
    if (table[row][col] != 0) return Fail(b, field + " : composant \"" + name + "\" donné deux fois");
    // Only the proton row may be negative, down to -max_coef.
    bool ok = row == 1 ? std::abs(value) <= max_coef : value >= 0 && value <= max_coef;
    if (!ok)
      return Fail(b, field + " : coefficient " + std::to_string(coef) + " de \"" + name + "\" hors de 0.." +
                             std::to_string(max_coef));
    table[row][col] = static_cast<integer>(value);
    if (row > 1 && value > 0) constituent = true;
  }
  if (!constituent) return Fail(b, field + " : aucun constituant");
  return true;
}

// Amounts for one component add up, so a repeated name is no error here: "H+" at 0.1 and "HO-" at
// 0.03 leave 0.07 in row 1. The sum can be negative for the proton balance, while each constituent
// amount must be at least 0.
bool PutTotals(Building& b, const std::vector<std::pair<std::string, double>>& totals, const std::string& field,
               Tab<double, 1, 7>& target) {
  for (const auto& [name, value] : totals) {
    int comp = ComponentOf(b.model, b.names, name);
    std::string where = field + "[\"" + name + "\"]";
    if (comp == 0) return Fail(b, where + " : composant inconnu");
    if (!std::isfinite(value)) return Fail(b, where + " : valeur non finie");
    if (comp < 0) {
      target[1] -= value;  // hydroxide: a negative proton balance
    } else {
      if (comp > 1 && value < 0) return Fail(b, where + " : concentration négative");
      target[comp] += value;
    }
  }
  return true;
}

}  // namespace

// The name is converted to CP437 before comparing, as the model keeps its names that way. Only the
// first NCT names are searched and case counts.
int ComponentOf(const ChemicalModel& model, const ConstituentNames& names, const std::string& utf8_name) {
  if (utf8_name == "H+") return 1;
  if (utf8_name == "HO-" || utf8_name == "OH-") return -1;
  std::string name = NameToCp437(utf8_name);
  for (int k = 1; k <= model.NCT; ++k)
    if (names[k].view() == name) return k + 1;
  return 0;
}

bool BuildModel(const SystemSpec& spec, ChemicalModel& model, ConstituentNames& names, std::string& error) {
  Building b{model, names, error};
  model = ChemicalModel{};
  for (auto& n : names) n = "           ";
  if (spec.constituents.size() > 6) return Fail(b, "constituents : plus de 6 constituants");
  if (spec.complexes.size() > 12) return Fail(b, "complexes : plus de 12 complexes");
  if (spec.precipitates.size() > 6) return Fail(b, "precipitates : plus de 6 précipités");
  if (!(std::isfinite(spec.V0) && spec.V0 > 0)) return Fail(b, "V0 : le volume initial doit être positif");
  if (!(std::isfinite(spec.Vmax) && spec.Vmax > 0)) return Fail(b, "Vmax : le volume maximal doit être positif");
  if (!(std::isfinite(spec.PKI) && spec.PKI > 0)) return Fail(b, "PKI : valeur invalide");
  if (spec.buffer && !std::isfinite(spec.buffer_pH)) return Fail(b, "PHTAMPON : valeur invalide");

  for (std::size_t k = 0; k < spec.constituents.size(); ++k) {
    const ConstituentSpec& c = spec.constituents[k];
    std::string field = Field("constituents", k);
    std::string name = NameToCp437(c.name);
    if (name.empty() || name.size() > 11) return Fail(b, field + ".name : nom de 1 à 11 caractères");
    // NCT does not include this constituent yet, so the name is compared with the earlier ones
    // only. The proton and hydroxide names also give a nonzero number and are refused here.
    if (ComponentOf(model, names, c.name) != 0) return Fail(b, field + ".name : nom \"" + c.name + "\" déjà pris");
    if (c.pka.size() > 4) return Fail(b, field + ".pKa : plus de 4 valeurs");
    for (std::size_t j = 0; j < c.pka.size(); ++j) {
      if (!(std::isfinite(c.pka[j]) && c.pka[j] > 0))
        return Fail(b, field + ".pKa[" + std::to_string(j) + "] : un pKa doit être positif");
      // Equal neighbours are refused too: the order must be strict.
      if (j > 0 && !(c.pka[j] > c.pka[j - 1]))
        return Fail(b, field + ".pKa : les valeurs doivent être croissantes");
    }
    int kk = static_cast<int>(k) + 1;
    // Raised as each constituent is entered, so that the lookup for the next one sees this name.
    model.NCT = static_cast<integer>(kk);
    names[kk] = name;
    model.PNPK[kk] = static_cast<integer>(c.pka.size());
    for (std::size_t j = 0; j < c.pka.size(); ++j) model.PPKA[kk][static_cast<int>(j) + 1] = c.pka[j];
  }
  for (std::size_t c = 0; c < spec.complexes.size(); ++c) {
    std::string field = Field("complexes", c);
    const ReactionSpec& r = spec.complexes[c];
    if (!std::isfinite(r.constant)) return Fail(b, field + ".log_beta : valeur invalide");
    int col = static_cast<int>(c) + 1;
    // Fail has already cleared the model when this returns false, so the count below rises only
    // for a complete column.
    if (!PutStoichiometry(b, r, field, 19, model.PXST, col)) return false;
    model.PPKD[col] = r.constant;
    model.NCPLX = static_cast<integer>(col);
  }
  for (std::size_t p = 0; p < spec.precipitates.size(); ++p) {
    std::string field = Field("precipitates", p);
    const ReactionSpec& r = spec.precipitates[p];
    if (!std::isfinite(r.constant)) return Fail(b, field + ".pKs : valeur invalide");
    int col = static_cast<int>(p) + 1;
    if (!PutStoichiometry(b, r, field, 6, model.PXPR, col)) return false;
    model.PPKS[col] = r.constant;
    model.NPR = static_cast<integer>(col);
  }
  if (!PutTotals(b, spec.beaker, "PCINI", model.PCINI)) return false;
  if (!PutTotals(b, spec.burette, "PCTIT", model.PCTIT)) return false;
  model.VO = spec.V0;
  model.VM = spec.Vmax;
  model.PKI = spec.PKI;
  model.TAMPON = spec.buffer;
  model.PHTAMPON = spec.buffer ? spec.buffer_pH : 0;
  model.PABSEUL = true;  // preparing a run clears it when a complex is active or precipitates exist
  return true;
}

}  // namespace kx
