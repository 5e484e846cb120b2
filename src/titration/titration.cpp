#include "titration/titration.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include "titration/chemical_model.h"
#include "titration/curve_store.h"
#include "titration/solver.h"
#include "titration/solver_state.h"
#include "titration/species_names.h"
#include "titration/sweep.h"
#include "titration/system_spec.h"
#include "titration/text.h"

namespace kx::titration {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The axis titles by quantity, as the program sets them at its start.
constexpr const char* kTitles[] = {"  %    ", "  pH   ", "C mol/l", "-log(c)", "S mol/l", "-log(S)",
                                   " c.l.C ", " E (V) ", "G(v+vo)", "v  (ml)", "Aucune "};
constexpr const char* kQuantityNames[] = {"%", "pH", "C", "-log(c)", "S", "-log(S)", "c.l.C", "E", "G", "v"};

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

// Trimmed, runs of blanks made one ("v  (ml)" -> "v (ml)").
std::string Compact(std::string_view s) {
  std::string out;
  for (char c : Trim(s))
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  return out;
}

// One titration's tables: everything a call works on, nothing shared.
struct Workspace {
  ChemicalModel model;
  ConstituentNames constituents;
  SpeciesNameTable names;
  SolverState solver;
  SweepState sweep;
  CurveStore store;
  CurveChoice choice;
  Axes axes;
  bool solve = true;
  SweepTables Tables() { return {model, solver, sweep, store, choice, axes, names, solve}; }
};

// A refusal: the French message naming the field.
struct Refusal {
  bool refused = false;
  std::string message;
  bool Set(std::string m) {
    if (!refused) message = std::move(m);
    refused = true;
    return false;
  }
};

bool LoadModel(const System& system, const Catalogue* catalogue, Workspace& w, Refusal& no) {
  if (system.form == Form::Catalogue) {
    (void)catalogue;
    return no.Set("beaker : la forme par produits du catalogue n'est pas encore prise en charge par la bibliothèque");
  }
  SystemSpec spec;
  for (const Constituent& c : system.model.constituents) spec.constituents.push_back({c.name, c.pka});
  for (const Reaction& r : system.model.complexes) spec.complexes.push_back({r.constant, r.stoichiometry});
  for (const Reaction& r : system.model.precipitates) spec.precipitates.push_back({r.constant, r.stoichiometry});
  spec.beaker = system.model.beaker;
  spec.burette = system.model.burette;
  spec.V0 = system.V0;
  spec.Vmax = system.Vmax;
  spec.PKI = system.pKi;
  spec.buffer = system.buffer_pH.has_value();
  spec.buffer_pH = system.buffer_pH.value_or(0);
  // As the buffer dialog accepts it.
  if (spec.buffer && !(spec.buffer_pH > 0 && spec.buffer_pH < 14))
    return no.Set("PHTAMPON : le pH du tampon doit être entre 0 et 14 (exclus)");
  std::string error;
  if (!BuildModel(spec, w.model, w.constituents, error)) return no.Set(error);
  NameSpecies(w.model, w.constituents, w.names);
  return true;
}

// CTNOM number of a species name in use, 0 when unknown.
int SpeciesOf(const Workspace& w, const std::string& utf8_name) {
  const std::string name = NameToCp437(utf8_name);
  for (int s = 1; s <= 44; ++s) {
    const std::string n = Trim(w.names[s].view());
    if (!n.empty() && n == name) return s;
  }
  return 0;
}

// One slot of the choice: its species marked in CHESP[.][slot].
bool ReadSlot(Workspace& w, const Axis& axis, const std::string& field, int slot, Refusal& no) {
  const int q = static_cast<int>(axis.quantity);
  if (q < 1 || q > 10) return no.Set(field + ".quantity : grandeur de 1 à 10");
  for (std::size_t k = 0; k < axis.species.size(); ++k) {
    const std::string where = field + ".species[" + std::to_string(k) + "]";
    const int s = SpeciesOf(w, axis.species[k]);
    if (s == 0) return no.Set(where + " : espèce inconnue \"" + axis.species[k] + "\"");
    const bool base_form = s >= 3 && s <= 32 && (s + 2) % 5 == 0;
    if ((q == 5 || q == 6) && !base_form) return no.Set(where + " : S se rapporte à un constituant (sa forme de base)");
    w.choice.CHESP[s][slot] = true;
  }
  const bool per_species = q == 1 || (q >= 3 && q <= 6);
  bool any = false;
  for (int s = 1; s <= 44; ++s) any = any || w.choice.CHESP[s][slot];
  if (per_species && !any) return no.Set(field + ".species : au moins une espèce pour cette grandeur");
  return true;
}

bool ReadIncrements(Workspace& w, const Increments& inc, Refusal& no) {
  ChemicalModel& m = w.model;
  if (!std::isfinite(inc.V0) || !std::isfinite(inc.Vmax)) return no.Set("increments.DVO : nombre non fini");
  m.DVO = inc.V0;
  m.DVM = inc.Vmax;
  for (int table = 0; table < 2; ++table) {
    const Totals& totals = table == 0 ? inc.beaker : inc.burette;
    const std::string field = table == 0 ? "increments.DCINI" : "increments.DCTIT";
    auto& target = table == 0 ? m.DCINI : m.DCTIT;
    for (const auto& [name, d] : totals) {
      const std::string where = field + "[\"" + name + "\"]";
      const int comp = ComponentOf(m, w.constituents, name);
      if (comp == 0) return no.Set(where + " : composant inconnu");
      if (!std::isfinite(d)) return no.Set(where + " : nombre non fini");
      if (comp < 0)
        target[1] -= d;  // hydroxide: the proton balance, negated
      else
        target[comp] += d;
    }
  }
  for (const auto& [name, list] : inc.pka) {
    const std::string where = "increments.DPKA[\"" + name + "\"]";
    const int comp = ComponentOf(m, w.constituents, name);
    if (comp < 2) return no.Set(where + " : constituant inconnu");
    const int k = comp - 1;
    if (static_cast<int>(list.size()) > m.PNPK[k])
      return no.Set(where + " : une liste d'au plus " + std::to_string(m.PNPK[k]) + " nombres est attendue");
    for (std::size_t n = 0; n < list.size(); ++n) {
      if (!std::isfinite(list[n])) return no.Set(where + "[" + std::to_string(n) + "] : nombre non fini");
      m.DPKA[k][static_cast<int>(n) + 1] = list[n];
    }
  }
  auto put = [&no](const char* name, const std::vector<double>& list, int count, auto& target) {
    const std::string field = std::string("increments.") + name;
    if (static_cast<int>(list.size()) > count)
      return no.Set(field + " : une liste d'au plus " + std::to_string(count) + " nombres est attendue");
    for (std::size_t n = 0; n < list.size(); ++n) {
      if (!std::isfinite(list[n])) return no.Set(field + "[" + std::to_string(n) + "] : nombre non fini");
      target[static_cast<int>(n) + 1] = list[n];
    }
    return true;
  };
  return put("DPKD", inc.log_beta, m.NCPLX, m.DPKD) && put("DPKS", inc.pks, m.NPR, m.DPKS);
}

bool ReadCoefficients(Workspace& w, const Coefficients& co, const int (&q)[3], Refusal& no) {
  if (co.constant == 0 && co.species.empty()) return true;
  int slot = 0;
  for (int a = 0; a < 3; ++a)
    if (q[a] == 7 || q[a] == 8) slot = a + 1;
  if (slot == 0) return no.Set("coefficients : aucune grandeur c.l.C ou E ne les utilise");
  if (!(std::fabs(co.constant) < 100000))
    return no.Set("coefficients[\"constant\"] : valeur absolue inférieure à 100000 attendue");
  w.choice.COEFF[45] = co.constant;
  for (const auto& [name, c] : co.species) {
    const std::string where = "coefficients[\"" + name + "\"]";
    if (!(std::fabs(c) < 100000)) return no.Set(where + " : valeur absolue inférieure à 100000 attendue");
    const int s = SpeciesOf(w, name);
    if (s == 0) return no.Set(where + " : espèce inconnue");
    w.choice.COEFF[s] = c;
    if (s >= 3) w.choice.CHESP[s][slot] = true;
  }
  return true;
}

// The request's curve choice and family, as the calculator's sweep reads them.
bool ReadRequest(Workspace& w, const Request& request, Refusal& no) {
  if (request.runs < 1 || request.runs > kMaxRuns)
    return no.Set("runs : de 1 à " + std::to_string(kMaxRuns) + " courbes");
  int q[3] = {static_cast<int>(request.y1.quantity), request.y2 ? static_cast<int>(request.y2->quantity) : 0,
              static_cast<int>(request.x.quantity)};
  if (!ReadSlot(w, request.y1, "sweep.y1", 1, no)) return false;
  if (request.y2 && !ReadSlot(w, *request.y2, "sweep.y2", 2, no)) return false;
  if (!ReadSlot(w, request.x, "sweep.x", 3, no)) return false;
  if (q[2] == 1) return no.Set("sweep.x : le pourcentage ne peut pas être en abscisse");
  int shared = 0;
  for (int a = 0; a < 3; ++a) shared += q[a] >= 7 && q[a] <= 9;
  if (shared > 1) return no.Set("sweep : une seule des grandeurs c.l.C, E et G à la fois (coefficients communs)");
  if (!ReadCoefficients(w, request.coefficients, q, no)) return false;
  for (int a = 0; a < 3; ++a)
    if (q[a] == 9) ConductanceWeights(w.model, w.names, w.choice, a + 1);
  // As the curve choice codes them: a second quantity of its own goes on the right.
  w.choice.CHCOURBE[1] = static_cast<byte>(q[0]);
  w.choice.CHCOURBE[2] = static_cast<byte>(q[1] == 0 ? 0 : q[1] == q[0] ? q[1] : q[1] + 20);
  w.choice.CHCOURBE[3] = static_cast<byte>(q[2]);
  return ReadIncrements(w, request.increments, no);
}

std::string CurveName(const Workspace& w, int c) {
  std::string name = Compact(kTitles[w.store.TYPECOURBE[c] % 20 - 1]);
  const std::string species = Trim(w.store.NOMCOURBE[c].view());
  if (!species.empty()) name += " " + species;
  return NameToUtf8(name);
}

// The curves of the set in columns first.. of the store.
std::vector<Curve> Curves(const Workspace& w, int first, int count) {
  std::vector<Curve> curves;
  for (int c = first; c < first + count; ++c) {
    Curve curve;
    curve.name = CurveName(w, c);
    curve.quantity = static_cast<Quantity>(w.store.TYPECOURBE[c] % 20);
    curve.species = NameToUtf8(Trim(w.store.NOMCOURBE[c].view()));
    curve.right = w.store.TYPECOURBE[c] > 19;
    curves.push_back(curve);
  }
  return curves;
}

std::vector<bool> Present(const Workspace& w, const Tab<bool, 1, 6>& present) {
  std::vector<bool> out;
  for (int p = 1; p <= w.model.NPR; ++p) out.push_back(present[p]);
  return out;
}

std::vector<double> Composition(const Workspace& w) {
  const SolverState& s = w.solver;
  std::vector<double> out;
  for (int i = 1; i <= s.NC; ++i) {
    out.push_back(s.speciation[i].conc);
    if (i == s.NC) out.push_back(s.OH);  // HO- after the free base forms
  }
  for (int sp = 1; sp <= s.NS; ++sp) out.push_back(s.speciation[s.NC + sp].conc);
  return out;
}

Method MethodOf(byte m) {
  return m == kSecondMethod ? Method::Second : m == kClosedForm ? Method::ClosedForm : Method::Stepwise;
}

bool Adaptive(Workspace& w, const Request& request, Result& result, Refusal& no) {
  w.sweep = SweepState{};
  w.solve = true;
  SweepComputation computation(w.Tables());
  for (int r = 1; r <= request.runs; ++r)
    if (!computation.Run(r))
      return no.Set("le calcul n'a pas pu être mené jusqu'au bout (volumes initial et final positifs ?)");
  const std::string x_name = NameToUtf8(Compact(kTitles[w.choice.CHCOURBE[3] - 1]));
  for (int r = 1; r <= w.sweep.runs_done; ++r) {
    Run run;
    run.x_name = x_name;
    const int first = w.sweep.run_first[r], count = w.sweep.run_count[r];
    run.curves = Curves(w, first, count);
    const int rows = count > 0 ? w.store.YEI[2][first] : 0;
    for (int k = 1; k <= rows; ++k) {
      const int row = k + 2;
      Point p;
      p.v = w.store.STRES[row][1];
      p.x = w.store.XE[row][first];
      for (int c = first; c < first + count; ++c) p.values.push_back(w.store.YE[row][c]);
      p.method = MethodOf(w.sweep.row_method[row]);
      p.iterations = w.sweep.row_iterations[row];
      p.precipitates = Present(w, w.store.ACPT[row]);
      run.points.push_back(std::move(p));
    }
    result.runs.push_back(std::move(run));
  }
  return true;
}

// Fixed volumes or pH, run after run: each point from the previous one.
bool Listed(Workspace& w, const Request& request, Result& result, Refusal& no) {
  const bool by_ph = request.volumes.kind == Volumes::Kind::pH;
  SweepComputation computation(w.Tables());
  const std::string x_name = NameToUtf8(Compact(kTitles[w.choice.CHCOURBE[3] - 1]));
  for (int r = 1; r <= request.runs; ++r) {
    if (r == 1) {
      PrepareSimulation(w.model, w.solver);
      computation.BuildPlotSelection();
    }
    const RunCheck check = PrepareRun(w.model, w.solver, r);
    if (!check.ok) return no.Set("V0 : le volume initial doit être positif");
    if (check.last_volume_refused) return no.Set("Vmax : le volume maximal doit être positif");
    w.store.EXNCOURBE = 0;
    computation.BuildCurveList();
    const double vmax = w.solver.Vmax;
    if (by_ph) {
      if (!w.model.PABSEUL) return no.Set("volumes : le système contient des complexes ou des précipités ; donnez des volumes");
      if (w.model.TAMPON) return no.Set("volumes : le pH est imposé par PHTAMPON ; donnez des volumes");
    }
    Run run;
    run.x_name = x_name;
    run.curves = Curves(w, 1, w.store.NBCOURBE);
    const int count = w.store.NBCOURBE;
    std::vector<double> values(static_cast<std::size_t>(std::max(count, 1)));
    std::unique_ptr<bool[]> has(new bool[static_cast<std::size_t>(std::max(count, 1))]());
    w.solver.init = true;
    for (std::size_t k = 0; k < request.volumes.values.size(); ++k) {
      const double given = request.volumes.values[k];
      Point p;
      if (by_ph) {
        if (!std::isfinite(given)) return no.Set("volumes[" + std::to_string(k) + "] : nombre non fini");
        const ClosedFormResult cf = ClosedForm(w.model, w.solver, given);
        if (!cf.ok || !(cf.v_unclamped >= 0 && cf.v_unclamped <= vmax * (1 + 1e-9))) continue;
        p.v = cf.v;
        p.method = Method::ClosedForm;
      } else {
        if (!(given >= 0 && given <= vmax * (1 + 1e-12)))
          return no.Set("volumes[" + std::to_string(k) + "] : les volumes vont de 0 à Vmax");
        SolveResult res = SolveAt(w.model, w.solver, given);
        if (!res.converged()) {
          w.solver.init = true;  // start again from scratch
          const int first_iterations = res.iterations;
          res = SolveAt(w.model, w.solver, given);
          res.iterations += first_iterations;
        }
        w.solver.init = false;
        p.v = given;
        p.converged = res.converged();
        p.method = res.second_method ? Method::Second : Method::Stepwise;
        p.iterations = res.iterations;
      }
      bool has_x = false;
      computation.PointValues(p.v, p.x, has_x, values.data(), has.get());
      if (!p.converged || !has_x) p.x = kNaN;
      for (int c = 0; c < count; ++c) p.values.push_back(p.converged && has[c] ? values[c] : kNaN);
      p.precipitates = Present(w, w.solver.present);
      if (request.composition) p.composition = Composition(w);
      run.points.push_back(std::move(p));
    }
    result.runs.push_back(std::move(run));
  }
  return true;
}

}  // namespace

std::optional<Quantity> QuantityNamed(const std::string& name) {
  for (int q = 1; q <= 10; ++q)
    if (name == kQuantityNames[q - 1]) return static_cast<Quantity>(q);
  return std::nullopt;
}

Result Compute(const System& system, const Request& request, const Catalogue* catalogue) {
  Result result;
  Refusal no;
  // About 200 KB of tables: on the heap, not on a worker thread's stack.
  auto w = std::make_unique<Workspace>();
  bool ok = LoadModel(system, catalogue, *w, no) && ReadRequest(*w, request, no);
  if (ok) ok = request.volumes.kind == Volumes::Kind::Adaptive ? Adaptive(*w, request, result, no)
                                                               : Listed(*w, request, result, no);
  if (!ok) {
    result.runs.clear();
    result.error = no.message;
    return result;
  }
  result.ok = true;
  return result;
}

std::vector<std::string> Species(const System& system, const Catalogue* catalogue, std::string& error) {
  auto w = std::make_unique<Workspace>();
  Refusal no;
  if (!LoadModel(system, catalogue, *w, no)) {
    error = no.message;
    return {};
  }
  const ChemicalModel& m = w->model;
  auto name = [&w](int slot) { return NameToUtf8(Trim(w->names[slot].view())); };
  std::vector<std::string> out{name(1)};
  for (int j = 1; j <= m.NCT; ++j) out.push_back(name(5 * j - 2));
  out.push_back(name(2));
  for (int j = 1; j <= m.NCT; ++j) {
    int s = 5 * j - 2;
    for (int n = m.PNPK[j]; n >= 1; --n)
      if (m.PPKA[j][n] > 0) out.push_back(name(++s));
  }
  for (int k = 1; k <= m.NCPLX; ++k) out.push_back(name(32 + k));
  for (int p = 1; p <= m.NPR; ++p) out.push_back(name(44 + p));
  return out;
}

// --- The catalogue ---------------------------------------------------------------------

// The three files as read; the grid of the catalogue file's records
// (entry column + 4 (row - 1), a later record for a cell winning).
struct Catalogue::Data {
  std::string fic1, pka, pks;
  std::vector<std::string> grid_names = std::vector<std::string>(256);  // CP437, trimmed; empty cell: ""
};

namespace {

constexpr std::size_t kCatalogueRecord = 22;
constexpr std::size_t kPkaRecord = 38;
constexpr std::size_t kPksRecord = 10;
constexpr std::size_t kPksRecords = 40 * 40;

std::string Fault(const char* file, const std::string& what) { return std::string(file) + " : " + what; }

}  // namespace

Catalogue::Catalogue() = default;
Catalogue::~Catalogue() = default;
Catalogue::Catalogue(Catalogue&&) noexcept = default;
Catalogue& Catalogue::operator=(Catalogue&&) noexcept = default;

bool Catalogue::valid() const { return data_ != nullptr; }

Catalogue Catalogue::FromBytes(std::string fic1, std::string pka, std::string pks, std::string& error) {
  Catalogue catalogue;
  if (fic1.size() % kCatalogueRecord != 0) {
    error = Fault("fic1.fic", "taille qui n'est pas un nombre entier d'enregistrements");
    return catalogue;
  }
  if (pka.size() % kPkaRecord != 0) {
    error = Fault("pka.fic", "taille qui n'est pas un nombre entier d'enregistrements");
    return catalogue;
  }
  if (pks.size() != kPksRecords * kPksRecord) {
    error = Fault("pks.fic", std::to_string(pks.size() / kPksRecord) + " enregistrements au lieu de " +
                                 std::to_string(kPksRecords) + " (table de 40 ligands sur 40 cations incomplète)");
    return catalogue;
  }
  auto data = std::make_shared<Data>();
  for (std::size_t k = 0; k < fic1.size() / kCatalogueRecord; ++k) {
    const auto* r = reinterpret_cast<const unsigned char*>(fic1.data() + k * kCatalogueRecord);
    const int cind = static_cast<std::int16_t>(r[0] | (r[1] << 8));
    const int len = std::min<int>(r[2], 11);
    const int column = r[14], row = r[15];
    const std::string name(reinterpret_cast<const char*>(r + 3), static_cast<std::size_t>(len));
    if (column < 1 || column > 4 || row < 1 || row > 64) {
      error = Fault("fic1.fic", "enregistrement " + std::to_string(k + 1) + " (" + NameToUtf8(name) +
                                    ") placé en colonne " + std::to_string(column) + ", ligne " + std::to_string(row) +
                                    ", hors de la grille de 4 colonnes sur 64 lignes");
      return catalogue;
    }
    // The new-product entry (255) and empty records list no product.
    data->grid_names[static_cast<std::size_t>(column + 4 * (row - 1) - 1)] =
        cind > 0 && cind != 255 ? Trim(name) : std::string();
  }
  data->grid_names[3] = "";  // column 4, row 1: the program's new-product entry
  data->fic1 = std::move(fic1);
  data->pka = std::move(pka);
  data->pks = std::move(pks);
  catalogue.data_ = std::move(data);
  return catalogue;
}

Catalogue Catalogue::FromDirectory(const std::string& directory, std::string& error) {
  std::string bytes[3];
  const char* files[3] = {"fic1.fic", "pka.fic", "pks.fic"};
  for (int f = 0; f < 3; ++f) {
    std::string path = directory;
    if (!path.empty() && path.back() != '/') path += '/';
    path += files[f];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = std::string("fichier ") + files[f] + " absent de " + directory;
      return Catalogue();
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    bytes[f] = ss.str();
  }
  return FromBytes(std::move(bytes[0]), std::move(bytes[1]), std::move(bytes[2]), error);
}

std::vector<std::string> Catalogue::ProductNames() const {
  std::vector<std::string> names;
  if (!data_) return names;
  for (const std::string& n : data_->grid_names)
    if (!n.empty()) names.push_back(NameToUtf8(n));
  return names;
}

}  // namespace kx::titration
