/*
 * Applies a JSON curve choice to the program's global tables, runs the sweep and prints the curve
 * store as CSV. ApplySweepChoice needs a loaded system, since species names, constituent names and
 * list lengths are checked against it. It must come before SweepCsv or SweepCsvOnScreen, which
 * take the choice, the run count and the increments from those globals. Both sweeps end in
 * StoreCsv, one after computing on private tables that are copied back, the other after the
 * program's own SweepCurves. SweepFailures then reports from the sweep state they leave.
 */
#include "calc/sweep_csv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "curvechoice/dialogs.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "platform/cp437.h"
#include "titration/number_text.h"
#include "simulation/sweep.h"
#include "simulation/program_solver.h"
#include "titration/sweep.h"

namespace kx {
namespace {

using nlohmann::json;

// Carries a message from any depth of the readers to ApplySweepChoice, which catches it and
// returns false, so the readers need no error results of their own.
struct BadChoice {
  std::string message;
};
[[noreturn]] void Bad(const std::string& message) { throw BadChoice{message}; }

// A name gives its position in the list, so "-log(c)" and 4 both return 4. Names must match
// exactly, case included, and a number written 4.0 is not a JSON integer and is refused.
int QuantityOf(const json& j, const std::string& field) {
  static const char* const names[] = {"%", "pH", "C", "-log(c)", "S", "-log(S)", "c.l.C", "E", "G", "v"};
  if (j.is_number_integer()) {
    // The value is read wide and checked before it is narrowed, so a huge number cannot wrap into
    // 1..10.
    long long q = j.get<long long>();
    if (q < 1 || q > 10) Bad(field + " : grandeur de 1 à 10");
    return static_cast<int>(q);
  }
  if (j.is_string())
    for (int q = 1; q <= 10; ++q)
      if (j.get<std::string>() == names[q - 1]) return q;
  Bad(field + " : grandeur inconnue (1..10, ou %, pH, C, -log(c), S, -log(S), c.l.C, E, G, v)");
}

double Number(const json& j, const std::string& field) {
  if (!j.is_number()) Bad(field + " : un nombre est attendu");
  double v = j.get<double>();
  if (!std::isfinite(v)) Bad(field + " : nombre non fini");
  return v;
}

// CTNOM number of a species name in use, 0 when unknown.
int SpeciesOf(const std::string& utf8_name) {
  const std::string name = Cp437(utf8_name);
  // Unused entries have empty names and are skipped, so an empty name in the JSON finds nothing
  // instead of a free entry.
  for (int s = 1; s <= 44; ++s)
    if (!Trimmed(CTNOM[s].view()).empty() && Trimmed(CTNOM[s].view()) == name) return s;
  return 0;
}

// The value must already be known to be an object, as iterator keys exist only there. A misspelt
// field is thus reported, not silently ignored.
void OnlyKeys(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) Bad(where + "." + it.key() + " : champ inconnu");
  }
}

// One slot: its quantity, and its species marked in CHESP[.][slot].
int ReadSlot(const json& j, const std::string& field, int slot) {
  if (!j.is_object()) Bad(field + " : un objet est attendu");
  OnlyKeys(j, field, {"quantity", "species"});
  if (!j.contains("quantity")) Bad(field + ".quantity : champ manquant");
  const int q = QuantityOf(j["quantity"], field + ".quantity");
  if (j.contains("species")) {
    const json& list = j["species"];
    if (!list.is_array()) Bad(field + ".species : une liste est attendue");
    for (std::size_t k = 0; k < list.size(); ++k) {
      std::string where = field + ".species[" + std::to_string(k) + "]";
      if (!list[k].is_string()) Bad(where + " : un nom est attendu");
      int s = SpeciesOf(list[k].get<std::string>());
      if (s == 0) Bad(where + " : espèce inconnue \"" + list[k].get<std::string>() + "\"");
      // This holds for species 3, 8, 13, 18, 23 and 28, the first of each group of five: 8 + 2 =
      // 10 divides by 5, while 9 + 2 = 11 does not.
      const bool base_form = s >= 3 && s <= 32 && (s + 2) % 5 == 0;
      if ((q == 5 || q == 6) && !base_form) Bad(where + " : S se rapporte à un constituant (sa forme de base)");
      CHESP[s][slot] = true;
    }
  }
  // Quantities 1, 3, 4, 5 and 6 need a species. The test below looks at the marks and not at the
  // list, so an empty list is refused like a missing one, and marks left from an earlier choice
  // would hide the mistake.
  const bool per_species = q == 1 || (q >= 3 && q <= 6);
  bool any = false;
  for (int s = 1; s <= 44; ++s) any = any || CHESP[s][slot];
  if (per_species && !any) Bad(field + ".species : au moins une espèce pour cette grandeur");
  return q;
}

// An increment within -limit..limit (the conditions editor's bounds for the
// constants, the model's largest value for volumes and totals).
double Increment(const json& j, const std::string& field, double limit) {
  const double d = Number(j, field);
  // Both ends are accepted: with a limit of 10, -10 and 10 pass.
  if (!(std::fabs(d) <= limit)) Bad(field + " : " + OutOfRange(d, -limit, limit));
  return d;
}

// Fields that are absent are left alone and totals are added to, so the caller must zero every
// increment first. The loaded system sets how long the constant lists may be.
void ReadIncrements(const json& j) {
  if (!j.is_object()) Bad("increments : un objet est attendu");
  OnlyKeys(j, "increments", {"DVO", "DVM", "DCINI", "DCTIT", "DPKA", "DPKD", "DPKS"});
  constexpr double kConstant = 10;
  if (j.contains("DVO")) DVO = Increment(j["DVO"], "increments.DVO", ModelRanges::kMaxVolume_ml);
  if (j.contains("DVM")) DVM = Increment(j["DVM"], "increments.DVM", ModelRanges::kMaxVolume_ml);
  for (const char* table : {"DCINI", "DCTIT"}) {
    if (!j.contains(table)) continue;
    const json& t = j[table];
    std::string field = std::string("increments.") + table;
    if (!t.is_object()) Bad(field + " : un objet est attendu");
    auto& target = std::string(table) == "DCINI" ? DCINI : DCTIT;
    for (auto it = t.begin(); it != t.end(); ++it) {
      std::string where = field + "[\"" + it.key() + "\"]";
      int comp = ComponentOf(it.key());
      if (comp == 0) Bad(where + " : composant inconnu");
      double d = Increment(it.value(), where, ModelRanges::kMaxConcentration);
      // A negative component number stands for hydroxide and is subtracted from entry 1: if that
      // entry holds 0.3, 0.1 of hydroxide leaves 0.2. Adding rather than assigning makes the
      // result independent of the order of the keys.
      if (comp < 0)
        target[1] -= d;  // hydroxide: the proton balance, negated
      else
        target[comp] += d;
    }
  }
  if (j.contains("DPKA")) {
    const json& t = j["DPKA"];
    if (!t.is_object()) Bad("increments.DPKA : un objet est attendu");
    for (auto it = t.begin(); it != t.end(); ++it) {
      std::string where = "increments.DPKA[\"" + it.key() + "\"]";
      int comp = ComponentOf(it.key());
      // One test refuses unknown names, hydroxide and component 1. Constituents begin at component
      // 2, so component 2 becomes row 1 of DPKA.
      if (comp < 2) Bad(where + " : constituant inconnu");
      const int k = comp - 1;
      // A list shorter than the constituent's count is accepted and the remaining increments stay
      // zero. JSON index 0 goes to table entry 1.
      if (!it.value().is_array() || static_cast<int>(it.value().size()) > PNPK[k])
        Bad(where + " : une liste d'au plus " + std::to_string(PNPK[k]) + " nombres est attendue");
      for (std::size_t n = 0; n < it.value().size(); ++n)
        DPKA[k][static_cast<int>(n) + 1] = Increment(it.value()[n], where + "[" + std::to_string(n) + "]", kConstant);
    }
  }
  // The count comes from the loaded system, so with no precipitates DPKS may only be an empty
  // list.
  auto list = [&](const char* name, int count, auto& target) {
    if (!j.contains(name)) return;
    std::string field = std::string("increments.") + name;
    const json& t = j[name];
    if (!t.is_array() || static_cast<int>(t.size()) > count)
      Bad(field + " : une liste d'au plus " + std::to_string(count) + " nombres est attendue");
    for (std::size_t n = 0; n < t.size(); ++n)
      target[static_cast<int>(n) + 1] = Increment(t[n], field + "[" + std::to_string(n) + "]", kConstant);
  };
  list("DPKD", NCPLX, DPKD);
  list("DPKS", NPR, DPKS);
}

void ReadCoefficients(const json& j, const int (&q)[3]) {
  if (!j.is_object()) Bad("coefficients : un objet est attendu");
  int slot = 0;
  // The caller has already refused two quantities that share the coefficients, so at most one axis
  // matches here. Slots count from 1: y1 is 1, y2 is 2 and x is 3.
  for (int a = 0; a < 3; ++a)
    if (q[a] == 7 || q[a] == 8) slot = a + 1;
  if (slot == 0) Bad("coefficients : aucune grandeur c.l.C ou E ne les utilise");
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string where = "coefficients[\"" + it.key() + "\"]";
    double c = Number(it.value(), where);
    if (!(std::fabs(c) < 100000)) Bad(where + " : valeur absolue inférieure à 100000 attendue");
    if (it.key() == "constant") {
      // The constant term sits in entry 45, just after the 44 species.
      COEFF[45] = c;
      continue;
    }
    int s = SpeciesOf(it.key());
    if (s == 0) Bad(where + " : espèce inconnue");
    COEFF[s] = c;
    // Species from 3 up are also marked as chosen for the axis; species 1 and 2 get their
    // coefficient without a mark.
    if (s >= 3) CHESP[s][slot] = true;
  }
}

// The quantity's axis title, then the curve's name when it has one.
std::string CurveName(int c) {
  // The remainder drops the 20 added to a quantity on the right axis: 24 gives title 4.
  std::string name = Compact(AXY[TYPECOURBE[c] % 20].view());
  std::string species = Trimmed(NOMCOURBE[c].view());
  if (!species.empty()) name += " " + species;
  return ToUtf8(name);
}

}  // namespace

// The tables are written as the JSON is read, so a refusal can leave part of the new choice in
// them; a caller must not run a sweep after false.
bool ApplySweepChoice(std::string_view json_text, int runs, std::string& error) {
  try {
    json root;
    try {
      root = json::parse(json_text);
    } catch (const json::parse_error& e) {
      // The parser's exception becomes a BadChoice, so malformed text leaves by the same catch as
      // a bad field.
      Bad(std::string("sweep : JSON mal formé (") + e.what() + ")");
    }
    if (!root.is_object()) Bad("sweep : un objet est attendu");
    OnlyKeys(root, "sweep", {"y1", "y2", "x", "coefficients", "increments"});
    if (runs < 1 || runs > kMaxRuns) Bad("--runs : de 1 à " + std::to_string(kMaxRuns) + " courbes");
    // The marks and coefficients are cleared before any slot is read, because ReadSlot and
    // ReadCoefficients only add to them.
    for (int s = 1; s <= 44; ++s) CHESP[s].fill(false);
    COEFF.fill(0);
    if (!root.contains("y1")) Bad("sweep.y1 : champ manquant");
    // Zero means no second ordinate, and 10, the volume, is the abscissa unless x is given.
    int q[3] = {0, 0, 10};
    q[0] = ReadSlot(root["y1"], "sweep.y1", 1);
    if (root.contains("y2")) q[1] = ReadSlot(root["y2"], "sweep.y2", 2);
    if (root.contains("x")) q[2] = ReadSlot(root["x"], "sweep.x", 3);
    if (q[2] == 1) Bad("sweep.x : le pourcentage ne peut pas être en abscisse");
    int shared = 0;
    // Axes are counted, not distinct quantities: E on both y1 and y2 gives 2 and is refused as
    // well.
    for (int a = 0; a < 3; ++a) shared += q[a] >= 7 && q[a] <= 9;
    if (shared > 1) Bad("sweep : une seule des grandeurs c.l.C, E et G à la fois (coefficients communs)");
    if (root.contains("coefficients")) ReadCoefficients(root["coefficients"], q);
    // The shared count above and the check in ReadCoefficients ensure that no coefficients from
    // the JSON are in use when an axis asks for G.
    for (int a = 0; a < 3; ++a)
      if (q[a] == 9) ComputeConductanceWeights(a + 1);
    // As the curve choice codes them: a second quantity of its own goes on the right.
    CHCOURBE[1] = static_cast<byte>(q[0]);
    // With y1 = 2, a y2 of 4 is stored as 24, a y2 of 2 stays 2, and an absent one stays 0.
    CHCOURBE[2] = static_cast<byte>(q[1] == 0 ? 0 : q[1] == q[0] ? q[1] : q[1] + 20);
    CHCOURBE[3] = static_cast<byte>(q[2]);
    NCR = static_cast<integer>(runs);
    // Increments of an earlier choice are wiped even when the JSON has none, since ReadIncrements
    // fills in only what it finds.
    DVO = DVM = 0;
    for (int i = 1; i <= 7; ++i) DCINI[i] = DCTIT[i] = 0;
    for (int k = 1; k <= 6; ++k) DPKA[k].fill(0);
    DPKD.fill(0);
    DPKS.fill(0);
    if (root.contains("increments")) ReadIncrements(root["increments"]);
    ISUP = false;
    PBNOUV = true;
    return true;
  } catch (const BadChoice& e) {
    error = e.message;
    return false;
  }
}

namespace {

// The axis titles, as the program sets them at its start.
void AxisTitles() {
  // A first title already present means the titles are set, and they are kept as they are.
  if (!AXY[1].empty()) return;
  const char* titles[] = {"  %    ", "  pH   ", "C mol/l", "-log(c)", "S mol/l", "-log(S)",
                          " c.l.C ", " E (V) ", "G(v+vo)", "v  (ml)", "Aucune "};
  for (int q = 1; q <= 11; ++q) AXY[q] = titles[q - 1];
}

// Returns false so that callers can return its result directly. The message depends on
// sweep.failures, so the state of the failed sweep must be in the program's tables before the
// call.
bool Refused(std::string& error) {
  error = sweep.failures > 0 ? "pas de convergence aux premiers volumes : la titration ne peut pas commencer"
                             : "le calcul n'a pas pu être mené jusqu'au bout (volumes initial et final positifs ?)";
  return false;
}

// The curve store of the sweep just made, as CSV.
std::string StoreCsv() {
  // With x set, the column prints the curve's abscissas from XE, otherwise its ordinates from YE.
  struct Column {
    int curve;
    bool x;
  };
  std::vector<Column> columns;
  std::string header;
  for (int r = 1; r <= sweep.runs_done; ++r) {
    // A run owns the curves first to first + count - 1, and its first curve supplies the abscissa
    // column. A run without curves gets no column at all.
    const int first = sweep.run_first[r], count = sweep.run_count[r];
    if (count <= 0) continue;
    const std::string run = NCR > 1 ? " #" + std::to_string(r) : "";
    columns.push_back({first, true});
    header += (header.empty() ? "" : ",") + CsvField(ToUtf8(Compact(AXY[CHCOURBE[3]].view())) + run);
    for (int c = first; c < first + count; ++c) {
      columns.push_back({c, false});
      header += "," + CsvField(CurveName(c) + run);
    }
  }
  std::string csv = header + "\n";
  int rows = 0;
  // The table is as long as the longest curve; YEI[2] holds each curve's number of points.
  for (const Column& col : columns) rows = std::max<int>(rows, YEI[2][col.curve]);
  // Numbers straight into the text, without a string each.
  char number[40];
  for (int k = 1; k <= rows; ++k) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const Column& col = columns[i];
      if (i > 0) csv += ',';
      if (k > YEI[2][col.curve]) continue;  // a shorter curve: an empty field
      // Points start at the third entry of the store: k = 1 reads entry 3 of the curve.
      const double value = col.x ? XE[k + 2][col.curve] : YE[k + 2][col.curve];
      // FormatG10 fills the buffer and returns the length, which append uses once both arguments
      // are evaluated.
      csv.append(number, FormatG10(number, value));
    }
    csv += '\n';
  }
  return csv;
}

// A titration's own tables, for the computation without the screen.
struct OwnTables {
  ChemicalModel model;
  SolverState solver;
  SweepState sweep;
  CurveStore store;
  CurveChoice choice;
  Axes axes;
  SpeciesNameTable names;
  bool solve = true;
};

}  // namespace

bool SweepCsv(std::string& csv, std::string& error) {
  AxisTitles();
  // The sweep's computation on tables of its own, as the library runs it:
  // no screen to open or draw. The program's tables get its results, as
  // after a sweep on the screen.
  auto own = std::make_unique<OwnTables>();
  // Only the inputs are copied in; the solver, sweep and store start fresh, so nothing of an
  // earlier sweep enters the computation.
  own->model = g_state.frame.model;
  own->choice = g_state.frame.choice;
  own->axes = g_state.frame.axes;
  own->names = CTNOM;
  SweepComputation computation(
      SweepTables{own->model, own->solver, own->sweep, own->store, own->choice, own->axes, own->names, own->solve});
  // A run count of zero still gives one run.
  const int runs = std::clamp<int>(NCR, 1, kMaxRuns);
  bool done = true;
  // The first run that cannot be completed ends the family.
  for (int r = 1; r <= runs && done; ++r) done = computation.Run(r);
  // The results are copied back before done is tested, because Refused reads the failure count
  // from the program's tables.
  g_state.frame.model = own->model;
  // Only the SolverState part of the simulation state is replaced here; its sweep member is
  // assigned separately.
  static_cast<SolverState&>(g_state.simulation) = own->solver;
  g_state.simulation.sweep = own->sweep;
  g_state.frame.store = own->store;
  g_state.frame.axes = own->axes;
  if (!done) return Refused(error);
  // The flags a sweep leaves, as SweepCurves leaves them.
  if (NPR > 0) NumberPrecipitates();
  if (NCR <= 1 && !TAMPON) PBNOUV = false;
  CALCULE = true;
  ISUP = false;
  csv = StoreCsv();
  return true;
}

bool SweepCsvOnScreen(std::string& csv, std::string& error) {
  AxisTitles();
  if (!IGR) PEG = true;
  if (!SweepCurves()) return Refused(error);
  csv = StoreCsv();
  return true;
}

std::string SweepFailures() {
  std::string text;
  char line[96];
  // At most 8 volumes are listed, from entry 1: 11 failures give 8 lines and a last one counting 3
  // others.
  const int shown = std::min<int>(sweep.failures, 8);
  for (int k = 1; k <= shown; ++k) {
    std::snprintf(line, sizeof line, "pas de convergence à v = %g ml (point non écrit)\n", sweep.failed_v[k]);
    text += line;
  }
  if (sweep.failures > shown) {
    std::snprintf(line, sizeof line, "pas de convergence en %d autres points (non écrits)\n", sweep.failures - shown);
    text += line;
  }
  return text;
}

}  // namespace kx
