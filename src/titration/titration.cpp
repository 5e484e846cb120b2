/*
 * Computes titration curves: a system and a request go in, runs of points or a refusal come out.
 * Titrator::Run starts from clean tables, has LoadModel fill the model from catalogue products or
 * a direct description, then has ReadRequest code the curves and increments, which needs the
 * species names made with the model. Adaptive then copies the points a sweep chose, while Listed
 * solves at the caller's volumes or pH values. These steps share one Workspace, and a Refusal
 * carries the message of a failure back. Catalogue checks its three binary tables on loading,
 * since later lookups index them without further tests.
 */
#include "titration/titration.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <sstream>

#include "titration/chemical_model.h"
#include "titration/curve_store.h"
#include "titration/solver.h"
#include "titration/solver_state.h"
#include "titration/species_names.h"
#include "titration/sweep.h"
#include "titration/system_spec.h"
#include "titration/text.h"
#include "titration/workspace.h"

namespace kx::titration {
namespace {

// Stands in a listed point for a value that does not exist or a solve that did not converge.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The axis titles by quantity, as the program sets them at its start.
constexpr const char* kTitles[] = {"  %    ", "  pH   ", "C mol/l", "-log(c)", "S mol/l", "-log(S)",
                                   " c.l.C ", " E (V) ", "G(v+vo)", "v  (ml)", "Aucune "};
// Indexed by quantity number less one, so the order must stay that of the Quantity values.
constexpr const char* kQuantityNames[] = {"%", "pH", "C", "-log(c)", "S", "-log(S)", "c.l.C", "E", "G", "v"};

}  // namespace

// The defaults of the tables that are not zero (the test of the workspace
// holds a zeroed one with these equal to a default-initialised one).
static void SetNonZeroDefaults(Workspace& w) {
  // Neither calloc nor memset runs the member initialisers, so a table field whose default is not
  // zero has to be set here as well.
  w.solver.run = 1;
  w.solver.first = 1;
  w.sweep.test_threshold = 5;
  w.sweep.iteration_limit = 50;
  w.solve = true;
}

// Returns null when there is no memory. The block comes from calloc, so it must go back through
// FreeWorkspace and not through delete.
Workspace* NewWorkspace() {
  // calloc aligns for max_align_t and no further.
  static_assert(alignof(Workspace) <= alignof(std::max_align_t));
  // calloc's memory holds a Workspace, all zero, as soon as it is given
  // (an implicit-lifetime type); fresh pages come zeroed from the system.
  Workspace* w = std::launder(static_cast<Workspace*>(std::calloc(1, sizeof(Workspace))));
  if (w) SetNonZeroDefaults(*w);
  return w;
}

// No destructor runs, so the tables must not own memory or other resources.
void FreeWorkspace(Workspace* w) { std::free(w); }

void ResetWorkspace(Workspace& w) {
  // Clears the raw bytes in place, which holds only as long as all-zero bytes are a valid state
  // for each table.
  std::memset(static_cast<void*>(&w), 0, sizeof w);
  SetNonZeroDefaults(w);
}

void Titrator::FreeTables::operator()(Workspace* w) const { FreeWorkspace(w); }


// A catalogue entry: the fields of its record that make the model.
struct CatalogueEntry {
  int CIND = 0;        // 0 empty, 255 the program's new-product entry
  std::string CNOM;    // CP437, as stored (at most 11 characters)
  // CIAB 1 and 2 bring no constituent, 0 means no acid-base class, and from 3 it is the record
  // number in the pKa table, counted from 1. CJAB is the protons each mole brings. CIPR and CJPR
  // are the row and column in the pKs table, 0 for none; row 1 of that table is hydroxide.
  int CIAB = 0, CJAB = 0, CIPR = 0, CJPR = 0;
};

// The three files as read, and the grid of the catalogue file's records
// (entry column + 4 (row - 1); a later record for a cell wins).
struct Catalogue::Data {
  // The pKa and pKs bytes stay as read, because CatalogueModel decodes single records when a
  // product needs them.
  std::string fic1, pka, pks;
  std::vector<CatalogueEntry> grid = std::vector<CatalogueEntry>(256);
};

namespace {

// A refusal: the French message naming the field.
struct Refusal {
  bool refused = false;
  std::string message;
  // Keeps the first message, so a later and more general one cannot hide the cause. The false it
  // returns lets a reader refuse in one return statement.
  bool Set(std::string m) {
    if (!refused) message = std::move(m);
    refused = true;
    return false;
  }
};

// --- The model of catalogue products, as the definition screen makes it ---------------

// A product put into a vessel: its entry, concentration and constituent.
struct PlacedProduct {
  CatalogueEntry entry;
  double CC = 0;       // concentration, mol/l
  bool beaker = true;  // else the burette
  int constituent = 0; // PASSAGE[.][1]: 0 for a strong acid or base
};

// Grows the model one product at a time. Before each Add the caller must append the product to
// products_ and raise NCT by one; Add takes that one back when the product needs no constituent of
// its own.
class CatalogueModel {
 public:
  CatalogueModel(const Catalogue::Data& data, ChemicalModel& m, ConstituentNames& constituents)
      : data_(data), constituents_(constituents), m_(m) {}

  // Adds product n (the last of products_), as TRANSF does for a catalogue
  // product; returns the precipitates that did not fit.
  int Add() {
    const int n = static_cast<int>(products_.size());
    PlacedProduct& P = products_.back();
    // Provisional: the number the caller has just made by raising NCT.
    P.constituent = m_.NCT;
    bool shared = false;
    // These products only shift the proton balance, so they get constituent 0 and their total goes
    // to row 1.
    if (P.entry.CIAB == 1 || P.entry.CIAB == 2) {
      P.constituent = 0;
      --m_.NCT;
    } else if (n > 1) {
      for (int b = 1; b < n; ++b) {
        const PlacedProduct& B = products_[static_cast<std::size_t>(b - 1)];
        // The same entry, or another of the same acid-base class such as an acid and its salt,
        // shares the earlier constituent. Class 0 is excluded, otherwise unrelated products
        // without a class would be merged.
        if (B.entry.CIND == P.entry.CIND || (B.entry.CIAB == P.entry.CIAB && P.entry.CIAB > 0)) {
          P.constituent = B.constituent;
          shared = true;
        }
      }
      if (shared) --m_.NCT;
    }
    // Its totals (CHARGECONC).
    const int k = P.constituent;
    // With k = 0 the line below writes to row 1: the sign makes a CIAB 2 product at 0.1 mol/l
    // count as -0.1 in the proton balance.
    const double sign = P.entry.CIAB == 2 ? -1.0 : 1.0;
    Tab<double, 1, 7>& target = P.beaker ? m_.PCINI : m_.PCTIT;
    target[k + 1] += sign * P.CC;
    // A product with CJAB 2 at 0.05 mol/l adds 0.05 to its constituent and 0.1 to the protons.
    if (k > 0) target[1] += P.entry.CJAB * P.CC;
    int dropped = 0;
    // The first product of a constituent names it and brings its pKa and pairs; a later one that
    // shares it only adds to the totals.
    if (!shared && k > 0) {
      if (P.entry.CIAB == 0) constituents_[k] = P.entry.CNOM;
      if (P.entry.CIAB > 2) {
        // Within the 38-byte record, byte 22 is the length of the name, the name starts at byte 23
        // and bytes 34 to 37 hold the four pKa in tenths, so 48 reads 4.8. The length is capped at
        // 11 to stop before the pKa bytes.
        const unsigned char* rec = Record(data_.pka, static_cast<std::size_t>(P.entry.CIAB - 1) * 38);
        constituents_[k] = std::string(reinterpret_cast<const char*>(rec + 23), std::min<std::size_t>(rec[22], 11));
        for (int j = 1; j <= 4; ++j) m_.PPKA[k][j] = rec[33 + j] / 10.0;
        // Zeros mark absent pKa. With 2.1, 7.2, 12.3 and 0 there is one zero and PNPK becomes 3.
        int zeros = 0;
        for (int j = 2; j <= 4; ++j)
          if (m_.PPKA[k][j] == 0) ++zeros;
        m_.PNPK[k] = static_cast<integer>(4 - zeros);
        // The count above starts from pKa 2 and so gives 1 when all four are zero; this sets it to
        // 0.
        if (m_.PPKA[k][1] == 0 && m_.PPKA[k][2] == 0) m_.PNPK[k] = 0;
      }
      dropped = Pairs(n);
    }
    return dropped;
  }

  std::vector<PlacedProduct> products_;

 private:
  // One record of the pKs table, still in its stored units: tenths for the pKs, fifths for the log
  // beta. logb_fifths[n] belongs to the complex with n ligands and index 0 is unused.
  struct Pks {
    int ligand_count = 0, cation_count = 0, pks_tenths = 0;
    int logb_fifths[7] = {};
  };

  // Bytes are read unsigned so that values above 127 do not turn negative. There is no range test
  // here: the offsets rely on the checks made in Catalogue::FromBytes.
  static const unsigned char* Record(const std::string& bytes, std::size_t at) {
    return reinterpret_cast<const unsigned char*>(bytes.data() + at);
  }
  Pks PksOf(int ligand_row, int cation_col) const {
    // Rows of 40 records of 10 bytes, both numbers counted from 1: ligand 2 with cation 3 starts
    // at byte (40 + 2) * 10 = 420.
    const unsigned char* r = Record(data_.pks, ((ligand_row - 1u) * 40u + (cation_col - 1u)) * 10u);
    Pks p;
    p.ligand_count = r[0];
    p.cation_count = r[1];
    // Two bytes, low byte first, read as a signed number; AddPair takes a value of 0 or less as no
    // precipitate.
    p.pks_tenths = static_cast<std::int16_t>(r[2] | (r[3] << 8));
    for (int n = 1; n <= 6; ++n) p.logb_fifths[n] = r[3 + n];
    return p;
  }
  const PlacedProduct& At(int b) const { return products_[static_cast<std::size_t>(b - 1)]; }
  int Row(int b) const { return At(b).constituent + 1; }

  // Log beta per particle, the measure by which AddComplex ranks complexes: 12 for one cation and
  // three ligands gives 3. An empty column ranks below everything, which also avoids a division by
  // zero.
  double ComplexRatio(int c) const {
    int particles = 0;
    for (int r = 1; r <= 7; ++r) particles += std::abs(m_.PXST[r][c]);
    if (particles == 0) return -std::numeric_limits<double>::infinity();
    return m_.PPKD[c] / particles;
  }
  // Takes the next free column or, once all 12 are in use, the place of the weakest complex if the
  // new one ranks higher. AddPair ignores a false result, so a complex too weak to enter is left
  // out without a refusal.
  bool AddComplex(double logb, int row_a, int coef_a, int row_b, int coef_b) {
    int column;
    if (m_.NCPLX < 12) {
      column = ++m_.NCPLX;
    } else {
      // Above any ratio the table can give: a byte of fifths is at most 51, shared by at least two
      // particles, so at most 25.5.
      double smallest = 50;
      int weakest = 0;
      for (int c = 1; c <= 12; ++c) {
        double ratio = ComplexRatio(c);
        if (ratio < smallest) {
          smallest = ratio;
          weakest = c;
        }
      }
      double ratio = logb / (std::abs(coef_a) + std::abs(coef_b));
      // A tie keeps the complex already there. A log beta of 9 with two ligands ranks 9 / 3 = 3
      // and replaces a weakest of 2.5.
      if (weakest == 0 || !(ratio > smallest)) return false;
      // Closes the gap by moving the later columns down, so the complexes stay in their order of
      // entry and the new one comes last.
      for (int k = weakest; k < 12; ++k) {
        m_.PPKD[k] = m_.PPKD[k + 1];
        for (int r = 1; r <= 7; ++r) m_.PXST[r][k] = m_.PXST[r][k + 1];
      }
      m_.PPKD[12] = 0;
      for (int r = 1; r <= 7; ++r) m_.PXST[r][12] = 0;
      column = 12;
    }
    for (int r = 1; r <= 7; ++r) m_.PXST[r][column] = 0;
    m_.PPKD[column] = logb;
    m_.PXST[row_a][column] = static_cast<integer>(coef_a);
    m_.PXST[row_b][column] = static_cast<integer>(coef_b);
    return true;
  }
  // Unlike a complex, a precipitate never displaces another. The false result is counted by
  // AddPair and ends as a refusal of the whole system.
  bool AddPrecipitate(double pks, int row_a, int coef_a, int row_b, int coef_b) {
    if (m_.NPR >= 6) return false;
    int p = ++m_.NPR;
    for (int r = 1; r <= 7; ++r) m_.PXPR[r][p] = 0;
    m_.PPKS[p] = pks;
    m_.PXPR[row_a][p] = static_cast<integer>(coef_a);
    m_.PXPR[row_b][p] = static_cast<integer>(coef_b);
    return true;
  }
  // Enters what one table record holds for a ligand and a cation. A ligand_sign of -1 serves
  // hydroxide, which is stored as negative protons: one cation with two hydroxides puts 1 in the
  // cation's row and -2 in row 1.
  void AddPair(const Pks& rec, int ligand_row, int ligand_sign, int cation_row, int& dropped) {
    if (rec.pks_tenths > 0 &&
        !AddPrecipitate(rec.pks_tenths / 10.0, cation_row, rec.cation_count, ligand_row, ligand_sign * rec.ligand_count))
      ++dropped;
    // n counts the ligands around one cation; a stored 21 reads as log beta 4.2 and 0 means no
    // such complex.
    for (int n = 1; n <= 6; ++n)
      if (rec.logb_fifths[n] > 0) AddComplex(rec.logb_fifths[n] / 5.0, ligand_row, ligand_sign * n, cation_row, 1);
  }
  // An acid and its salt share one constituent, whose pairs enter once.
  bool LigandSeen(int b) const {
    for (int a = 1; a < b; ++a)
      if (At(a).constituent == At(b).constituent && At(a).entry.CIPR == At(b).entry.CIPR) return true;
    return false;
  }
  bool CationSeen(int b) const {
    for (int a = 1; a < b; ++a)
      if (At(a).constituent == At(b).constituent && At(a).entry.CJPR == At(b).entry.CJPR) return true;
    return false;
  }
  // Complexes and precipitates of product n with the earlier products and
  // with hydroxide, in the order of the products.
  int Pairs(int n) {
    // Looks only at products before n, so a pair is entered once, when the later of the two
    // arrives.
    int dropped = 0;
    const CatalogueEntry& N = At(n).entry;
    if (At(n).constituent == 0) return 0;
    if (N.CJPR > 0) {
      // Ligand row 1 is hydroxide and is skipped in this loop; the call after it enters hydroxide
      // on the proton row, once for this cation.
      for (int b = 1; b < n; ++b)
        if (At(b).entry.CIPR > 1 && At(b).constituent > 0 && !LigandSeen(b))
          AddPair(PksOf(At(b).entry.CIPR, N.CJPR), Row(b), 1, Row(n), dropped);
      AddPair(PksOf(1, N.CJPR), 1, -1, Row(n), dropped);
    }
    // The reverse case, the new product as ligand with the cations already placed. A product with
    // both numbers goes through both blocks.
    if (N.CIPR > 1) {
      for (int b = 1; b < n; ++b)
        if (At(b).entry.CJPR > 0 && At(b).constituent > 0 && !CationSeen(b))
          AddPair(PksOf(N.CIPR, At(b).entry.CJPR), Row(n), 1, Row(b), dropped);
    }
    return dropped;
  }

  const Catalogue::Data& data_;
  ConstituentNames& constituents_;
  ChemicalModel& m_;
};

// The grid entry of a product by its name (exact, then without regard to
// case, ASCII letters); 0 when none.
int FindProduct(const Catalogue::Data& data, const std::string& utf8_name) {
  const std::string name = NameToCp437(utf8_name);
  // Changes only A to Z; accented CP437 letters must match exactly.
  auto lower = [](std::string t) {
    for (char& c : t)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return t;
  };
  // The whole grid is searched for an exact match before case is ignored, so two products whose
  // names differ only in case can both be reached.
  for (int pass = 0; pass < 2; ++pass)
    for (int e = 1; e <= 256; ++e) {
      const CatalogueEntry& p = data.grid[static_cast<std::size_t>(e - 1)];
      // Skips empty cells and the entry reserved for a new product.
      if (p.CIND <= 0 || p.CIND == 255) continue;
      const std::string cand = Trimmed(p.CNOM);
      if (pass == 0 ? cand == name : lower(cand) == lower(name)) return e;
    }
  return 0;
}

// The model, its constituents' names and the species' names: of a whole
// Workspace, or of the three tables alone (Species()).
template <class Tables>
bool LoadCatalogueForm(const System& system, const Catalogue* catalogue, Tables& w, Refusal& no) {
  // The grid and records are read through the catalogue's data below, so an absent or failed
  // catalogue has to be refused first.
  if (catalogue == nullptr || !catalogue->valid())
    return no.Set("beaker : des produits du catalogue, mais pas de catalogue (Catalogue::FromDirectory)");
  const Catalogue::Data& data = *catalogue->data();
  ChemicalModel& m = w.model;
  m = ChemicalModel{};
  for (auto& n : w.constituents) n = "           ";
  if (!(std::isfinite(system.V0) && system.V0 > 0)) return no.Set("V0 : le volume initial doit être positif");
  if (!(std::isfinite(system.Vmax) && system.Vmax > 0)) return no.Set("Vmax : le volume maximal doit être positif");
  using R = ModelRanges;
  if (!(system.V0 <= R::kMaxVolume_ml)) return no.Set("V0 : " + OutOfRange(system.V0, 0, R::kMaxVolume_ml, " ml"));
  if (!(system.Vmax <= R::kMaxVolume_ml))
    return no.Set("Vmax : " + OutOfRange(system.Vmax, 0, R::kMaxVolume_ml, " ml"));
  if (!(system.pKi > 0 && system.pKi < R::kMaxPki))
    return no.Set("PKI : " + OutOfRange(system.pKi, 0, R::kMaxPki) + " (exclus)");
  m.VO = system.V0;
  m.VM = system.Vmax;
  m.PKI = system.pKi;
  if (system.buffer_pH) {
    m.TAMPON = true;
    m.PHTAMPON = *system.buffer_pH;
    if (!(m.PHTAMPON > 0 && m.PHTAMPON < 14))
      return no.Set("PHTAMPON : le pH du tampon doit être entre 0 et 14 (exclus)");
  }
  // Holds references to the same model and names, so the NCT raised in the loop is the one that
  // Add sees.
  CatalogueModel model(data, w.model, w.constituents);
  bool any_cation = false;
  // The beaker goes first: constituents are numbered, and complexes and precipitates entered, in
  // the order in which products arrive.
  for (int vessel = 0; vessel < 2; ++vessel) {
    const std::vector<ProductAmount>& list = vessel == 0 ? system.products.beaker : system.products.burette;
    for (std::size_t k = 0; k < list.size(); ++k) {
      const std::string field = std::string(vessel == 0 ? "beaker" : "burette") + "[" + std::to_string(k) + "]";
      const double cc = list[k].concentration;
      if (!std::isfinite(cc)) return no.Set(field + "[1] : nombre non fini");
      if (!(cc > 0)) return no.Set(field + "[1] : la concentration doit être positive");
      if (!(cc <= ModelRanges::kMaxConcentration))
        return no.Set(field + "[1] : concentration " + OutOfRange(cc, 0, ModelRanges::kMaxConcentration, " mol/l"));
      const int e = FindProduct(data, list[k].name);
      if (e == 0) return no.Set(field + " : produit inconnu \"" + list[k].name + "\" (voir kemitrax-calc --catalogue)");
      // The limit covers both vessels together and is tested before the product is added, which
      // keeps NCT within six.
      if (model.products_.size() >= 6) return no.Set(field + " : plus de 6 produits");
      PlacedProduct p;
      p.entry = data.grid[static_cast<std::size_t>(e - 1)];
      p.CC = cc;
      p.beaker = vessel == 0;
      model.products_.push_back(p);
      // Add expects the count to include the new product already.
      ++m.NCT;
      if (p.entry.CJPR != 0) any_cation = true;
      if (model.Add() > 0) return no.Set(field + " : plus de 6 précipités dans le système");
    }
  }
  if (model.products_.empty()) return no.Set("beaker : aucun produit");
  // As the conditions editor decides it; preparing the run refines it.
  m.PABSEUL = !any_cation;
  // Comes after the last product, because the names depend on the final constituents, pKa,
  // complexes and precipitates.
  NameSpecies(m, w.constituents, w.names);
  return true;
}

// Fills the model, constituents and species names from either form of system. It is a template so
// that Species can pass three small tables instead of a whole Workspace; both types must use the
// same member names.
template <class Tables>
bool LoadModel(const System& system, const Catalogue* catalogue, Tables& w, Refusal& no) {
  if (system.form == Form::Catalogue) return LoadCatalogueForm(system, catalogue, w, no);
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
  // The ranges are checked only if the model could be built, and either check leaves its message
  // in error.
  if (!BuildModel(spec, w.model, w.constituents, error) || !CheckModelRanges(spec, error)) return no.Set(error);
  NameSpecies(w.model, w.constituents, w.names);
  return true;
}

// CTNOM number of a species name in use, 0 when unknown.
int SpeciesOf(const Workspace& w, const std::string& utf8_name) {
  const std::string name = NameToCp437(utf8_name);
  // Numbers 1 and 2 are H+ and HO-, each constituent has five from 3 on, and complexes take 33 to
  // 44. Precipitates start at 45 and cannot be chosen as species here.
  for (int s = 1; s <= 44; ++s) {
    const std::string n = Trimmed(w.names[s].view());
    if (!n.empty() && n == name) return s;
  }
  return 0;
}

// One slot of the choice: its species marked in CHESP[.][slot].
bool ReadSlot(Workspace& w, const Axis& axis, const std::string& field, int slot, Refusal& no) {
  // slot is 1 for the left axis, 2 for the second y quantity and 3 for x.
  const int q = static_cast<int>(axis.quantity);
  if (q < 1 || q > 10) return no.Set(field + ".quantity : grandeur de 1 à 10");
  for (std::size_t k = 0; k < axis.species.size(); ++k) {
    const std::string where = field + ".species[" + std::to_string(k) + "]";
    const int s = SpeciesOf(w, axis.species[k]);
    if (s == 0) return no.Set(where + " : espèce inconnue \"" + axis.species[k] + "\"");
    // The base forms sit at 3, 8, 13 and so on up to 28, the first of each constituent's five
    // numbers.
    const bool base_form = s >= 3 && s <= 32 && (s + 2) % 5 == 0;
    if ((q == 5 || q == 6) && !base_form) return no.Set(where + " : S se rapporte à un constituant (sa forme de base)");
    w.choice.CHESP[s][slot] = true;
  }
  // Percentages, concentrations, solubilities and their logarithms are drawn per species, so an
  // empty list leaves nothing to draw. The other quantities can do without one.
  const bool per_species = q == 1 || (q >= 3 && q <= 6);
  bool any = false;
  for (int s = 1; s <= 44; ++s) any = any || w.choice.CHESP[s][slot];
  if (per_species && !any) return no.Set(field + ".species : au moins une espèce pour cette grandeur");
  return true;
}

bool ReadIncrements(Workspace& w, const Increments& inc, Refusal& no) {
  ChemicalModel& m = w.model;
  // As the calculator bounds them: volumes, concentrations, constants.
  constexpr double kConstant = 10;
  // Limits the size of an increment in either direction, since a family may step a value down as
  // well as up.
  auto bounded = [&no](double d, const std::string& field, double limit) {
    if (!std::isfinite(d)) return no.Set(field + " : nombre non fini");
    if (!(std::fabs(d) <= limit)) return no.Set(field + " : " + OutOfRange(d, -limit, limit));
    return true;
  };
  if (!bounded(inc.V0, "increments.DVO", ModelRanges::kMaxVolume_ml) ||
      !bounded(inc.Vmax, "increments.DVM", ModelRanges::kMaxVolume_ml))
    return false;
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
      if (!bounded(d, where, ModelRanges::kMaxConcentration)) return false;
      // Repeated names add up, as they do for the totals themselves.
      if (comp < 0)
        target[1] -= d;  // hydroxide: the proton balance, negated
      else
        target[comp] += d;
    }
  }
  for (const auto& [name, list] : inc.pka) {
    const std::string where = "increments.DPKA[\"" + name + "\"]";
    const int comp = ComponentOf(m, w.constituents, name);
    // Refuses unknown names (0) and also the proton (1) and hydroxide (-1), which have no pKa.
    if (comp < 2) return no.Set(where + " : constituant inconnu");
    // Component numbers are one above constituent numbers, because component 1 is the proton.
    const int k = comp - 1;
    // A list may be shorter than the constituent's pKa; those left out keep an increment of 0.
    if (static_cast<int>(list.size()) > m.PNPK[k])
      return no.Set(where + " : une liste d'au plus " + std::to_string(m.PNPK[k]) + " nombres est attendue");
    for (std::size_t n = 0; n < list.size(); ++n) {
      if (!bounded(list[n], where + "[" + std::to_string(n) + "]", kConstant)) return false;
      m.DPKA[k][static_cast<int>(n) + 1] = list[n];
    }
  }
  // Copies a list counted from 0 into a table counted from 1. A list longer than the complexes or
  // precipitates in the model is refused, as the extra entries would belong to no reaction.
  auto put = [&no, &bounded](const char* name, const std::vector<double>& list, int count, auto& target) {
    const std::string field = std::string("increments.") + name;
    if (static_cast<int>(list.size()) > count)
      return no.Set(field + " : une liste d'au plus " + std::to_string(count) + " nombres est attendue");
    for (std::size_t n = 0; n < list.size(); ++n) {
      if (!bounded(list[n], field + "[" + std::to_string(n) + "]", kConstant)) return false;
      target[static_cast<int>(n) + 1] = list[n];
    }
    return true;
  };
  return put("DPKD", inc.log_beta, m.NCPLX, m.DPKD) && put("DPKS", inc.pks, m.NPR, m.DPKS);
}

bool ReadCoefficients(Workspace& w, const Coefficients& co, const int (&q)[3], Refusal& no) {
  if (co.constant == 0 && co.species.empty()) return true;
  int slot = 0;
  // ReadRequest has already refused more than one quantity among 7, 8 and 9, so at most one slot
  // can match.
  for (int a = 0; a < 3; ++a)
    if (q[a] == 7 || q[a] == 8) slot = a + 1;
  if (slot == 0) return no.Set("coefficients : aucune grandeur c.l.C ou E ne les utilise");
  if (!(std::fabs(co.constant) < 100000))
    return no.Set("coefficients[\"constant\"] : valeur absolue inférieure à 100000 attendue");
  // The constant sits just past the 44 species weights.
  w.choice.COEFF[45] = co.constant;
  for (const auto& [name, c] : co.species) {
    const std::string where = "coefficients[\"" + name + "\"]";
    if (!(std::fabs(c) < 100000)) return no.Set(where + " : valeur absolue inférieure à 100000 attendue");
    const int s = SpeciesOf(w, name);
    if (s == 0) return no.Set(where + " : espèce inconnue");
    w.choice.COEFF[s] = c;
    // A weighted species also becomes a chosen one for the slot, without the caller listing it.
    // The weights of H+ and HO- are stored without this mark.
    if (s >= 3) w.choice.CHESP[s][slot] = true;
  }
  return true;
}

// The request's curve choice and family, as the calculator's sweep reads them.
bool ReadRequest(Workspace& w, const Request& request, Refusal& no) {
  if (request.runs < 1 || request.runs > kMaxRuns)
    return no.Set("runs : de 1 à " + std::to_string(kMaxRuns) + " courbes");
  // In slot order, left, right, x; 0 stands for no second quantity.
  int q[3] = {static_cast<int>(request.y1.quantity), request.y2 ? static_cast<int>(request.y2->quantity) : 0,
              static_cast<int>(request.x.quantity)};
  if (!ReadSlot(w, request.y1, "sweep.y1", 1, no)) return false;
  if (request.y2 && !ReadSlot(w, *request.y2, "sweep.y2", 2, no)) return false;
  if (!ReadSlot(w, request.x, "sweep.x", 3, no)) return false;
  if (q[2] == 1) return no.Set("sweep.x : le pourcentage ne peut pas être en abscisse");
  int shared = 0;
  // Quantities 7, 8 and 9 all take their weights from the one COEFF table, so two of them would
  // overwrite each other.
  for (int a = 0; a < 3; ++a) shared += q[a] >= 7 && q[a] <= 9;
  if (shared > 1) return no.Set("sweep : une seule des grandeurs c.l.C, E et G à la fois (coefficients communs)");
  // Relies on the test above, and must come after the slots are read because it adds marks to
  // them.
  if (!ReadCoefficients(w, request.coefficients, q, no)) return false;
  for (int a = 0; a < 3; ++a)
    if (q[a] == 9) ConductanceWeights(w.model, w.names, w.choice, a + 1);
  // As the curve choice codes them: a second quantity of its own goes on the right.
  w.choice.CHCOURBE[1] = static_cast<byte>(q[0]);
  // Adding 20 sends the quantity to the right axis: pH with C is coded 2 and 23. When both are C
  // the code stays 3 and the two share the left axis.
  w.choice.CHCOURBE[2] = static_cast<byte>(q[1] == 0 ? 0 : q[1] == q[0] ? q[1] : q[1] + 20);
  w.choice.CHCOURBE[3] = static_cast<byte>(q[2]);
  return ReadIncrements(w, request.increments, no);
}

std::string CurveName(const Workspace& w, int c) {
  // Modulo 20 removes the mark of the right axis: type 23 gives quantity 3, whose title is at
  // index 2.
  std::string name = Compact(kTitles[w.store.TYPECOURBE[c] % 20 - 1]);
  const std::string species = Trimmed(w.store.NOMCOURBE[c].view());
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
    curve.species = NameToUtf8(Trimmed(w.store.NOMCOURBE[c].view()));
    curve.right = w.store.TYPECOURBE[c] > 19;
    curves.push_back(curve);
  }
  return curves;
}

void Present(const Workspace& w, const Tab<bool, 1, 6>& present, std::vector<bool>& out) {
  // Only the first NPR of the six flags belong to a precipitate of the model.
  out.assign(present.begin(), present.begin() + w.model.NPR);
}

// Written in place: a long list of volumes spends a good share of its time
// here otherwise.
void Composition(const Workspace& w, std::vector<double>& out) {
  const SolverState& s = w.solver;
  const int nc = s.NC, ns = s.NS;
  // One place more than the table entries, for HO-, which the solver keeps apart. Resizing a
  // vector that already has this length allocates nothing.
  out.resize(static_cast<std::size_t>(nc + 1 + ns));
  double* o = out.data();
  // Points at entry 1 of the table, so entries 1 to NC are e[0] to e[nc - 1].
  const SpeciationEntry* e = &s.speciation[1];
  for (int i = 0; i < nc; ++i) *o++ = e[i].conc;
  *o++ = s.OH;  // HO- after the free base forms
  for (int k = nc; k < nc + ns; ++k) *o++ = e[k].conc;
}

Method MethodOf(byte m) {
  // Any other mark, a rebuilt row included, is reported as stepwise.
  return m == kSecondMethod ? Method::Second : m == kClosedForm ? Method::ClosedForm : Method::Stepwise;
}

// A made point to the sink, which sees it while the object is refilled for
// the next point; else moved into the run.
void Emit(const PointSink* sink, int r, Run& run, Point& p) {
  if (sink) {
    (*sink)(r, p);
  } else {
    run.points.push_back(std::move(p));
    // The moved-from vectors have no defined content, so the next point starts from a new object.
    p = Point{};
  }
}

bool Adaptive(Workspace& w, const Request& request, Result& result, Refusal& no, const PointSink* sink) {
  // The failure count and the list of failed volumes start from zero here and then build up over
  // the runs of the family.
  w.sweep = SweepState{};
  w.solve = true;
  SweepComputation computation(w.Tables());
  const std::string x_name = NameToUtf8(Compact(kTitles[w.choice.CHCOURBE[3] - 1]));
  for (int r = 1; r <= request.runs; ++r) {
    if (!computation.Run(r))
      return no.Set(w.sweep.failures > 0
                        ? "pas de convergence aux premiers volumes : la titration ne peut pas commencer"
                        : "le calcul n'a pas pu être mené jusqu'au bout (volumes initial et final positifs ?)");
    Run run;
    run.x_name = x_name;
    // All runs stay side by side in the store, so each reads its own range of columns.
    const int first = w.sweep.run_first[r], count = w.sweep.run_count[r];
    run.curves = Curves(w, first, count);
    // The header row of the first curve holds the number of points; the curves of a run share
    // their rows.
    const int rows = count > 0 ? w.store.YEI[2][first] : 0;
    Point p;
    for (int k = 1; k <= rows; ++k) {
      // Points start at row 3 of the store, so point 1 is row 3.
      const int row = k + 2;
      p.v = w.store.STRES[row][1];
      p.x = w.store.XE[row][first];
      p.values.clear();
      for (int c = first; c < first + count; ++c) p.values.push_back(w.store.YE[row][c]);
      p.method = MethodOf(w.sweep.row_method[row]);
      p.iterations = w.sweep.row_iterations[row];
      Present(w, w.store.ACPT[row], p.precipitates);
      if (request.composition) {
        // From the logs the row keeps, with the constants of this run.
        Tab<double, 1, kMaxComponents> logs;
        // Column 1 of STRES is the volume, so the log of component i is in column i + 1.
        for (int i = 1; i <= w.solver.NC; ++i) logs[i] = w.store.STRES[row][i + 1];
        RebuildFromLogs(w.model, w.solver, p.v, logs);
        Composition(w, p.composition);
      }
      Emit(sink, r, run, p);
    }
    result.runs.push_back(std::move(run));
  }
  result.failures = w.sweep.failures;
  // failures is the full count, but no more than eight of the volumes are reported.
  for (int k = 1; k <= std::min<int>(w.sweep.failures, 8); ++k) result.failed_volumes.push_back(w.sweep.failed_v[k]);
  return true;
}

// Declared ahead because Listed calls it before its definition further down.
template <class Tables>
std::vector<std::string> SpeciesNames(const Tables& w);

// Fixed volumes or pH, run after run: each point from the previous one.
bool Listed(Workspace& w, const Request& request, Result& result, Refusal& no, const PointSink* sink, Outline& o) {
  const bool by_ph = request.volumes.kind == Volumes::Kind::pH;
  SweepComputation computation(w.Tables());
  const std::string x_name = NameToUtf8(Compact(kTitles[w.choice.CHCOURBE[3] - 1]));
  for (int r = 1; r <= request.runs; ++r) {
    if (r == 1) {
      // Done once for the family and before PrepareRun; the plot selection needs the solver's
      // species list that this step makes.
      PrepareSimulation(w.model, w.solver);
      computation.BuildPlotSelection();
    }
    const RunCheck check = PrepareRun(w.model, w.solver, r);
    if (!check.ok) return no.Set("V0 : le volume initial doit être positif");
    if (check.last_volume_refused) return no.Set("Vmax : le volume maximal doit être positif");
    // Taken after both preparations, when Vmax and PABSEUL have the values the run will use. Only
    // the first run is described, even in a family.
    if (r == 1) {
      o.species = SpeciesNames(w);
      o.constituents = w.model.NCT;
      o.precipitates = w.model.NPR;
      o.acid_base_only = w.model.PABSEUL;
      o.buffer = w.model.TAMPON;
      o.Vmax = w.solver.Vmax;
      o.prepared = true;
    }
    // Lets each run reuse the first columns: the store serves only to describe the curves here,
    // and the points go straight to the result.
    w.store.EXNCOURBE = 0;
    computation.BuildCurveList();
    const double vmax = w.solver.Vmax;
    // Tested after preparation, since that is what settles PABSEUL. The volume of a given pH is
    // only computed for a pure acid-base system whose pH is free.
    if (by_ph) {
      if (!w.model.PABSEUL) return no.Set("volumes : le système contient des complexes ou des précipités ; donnez des volumes");
      if (w.model.TAMPON) return no.Set("volumes : le pH est imposé par PHTAMPON ; donnez des volumes");
    }
    Run run;
    run.x_name = x_name;
    run.curves = Curves(w, 1, w.store.NBCOURBE);
    const int count = w.store.NBCOURBE;
    // At least one element, so that the pointers passed below are valid even with no curve.
    std::vector<double> values(static_cast<std::size_t>(std::max(count, 1)));
    // A plain array, because vector<bool> packs its bits and cannot give a bool pointer.
    std::unique_ptr<bool[]> has(new bool[static_cast<std::size_t>(std::max(count, 1))]());
    // The first solve of each run starts from scratch; later ones start from the solution before
    // them, so volumes close together and in order converge faster.
    w.solver.init = true;
    Point p;
    for (std::size_t k = 0; k < request.volumes.values.size(); ++k) {
      const double given = request.volumes.values[k];
      p.converged = true;
      if (by_ph) {
        if (!std::isfinite(given)) return no.Set("volumes[" + std::to_string(k) + "] : nombre non fini");
        const ClosedFormResult cf = ClosedForm(w.model, w.solver, given);
        // A pH that no volume from 0 to Vmax can reach is skipped without an error, so a run may
        // hold fewer points than the list. The small margin lets through an end point that
        // rounding puts just above Vmax.
        if (!cf.ok || !(cf.v_unclamped >= 0 && cf.v_unclamped <= vmax * (1 + 1e-9))) continue;
        p.v = cf.v;
        p.method = Method::ClosedForm;
        p.iterations = 0;
      } else {
        // Unlike an unreachable pH, a volume out of range refuses the whole request. The negated
        // test also catches NaN, which fails every comparison.
        if (!(given >= 0 && given <= vmax * (1 + 1e-12)))
          return no.Set("volumes[" + std::to_string(k) + "] : les volumes vont de 0 à Vmax");
        SolveResult res = SolveAt(w.model, w.solver, given);
        // A poor start from the previous point can be the cause, so a second attempt is made
        // without it. The iterations of both attempts are reported together.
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
      // Reads the solution now held in the solver, so it must come before the next solve.
      computation.PointValues(p.v, p.x, has_x, values.data(), has.get());
      // A point that failed is still delivered, with its volume and NaN for its values, so the
      // listed volumes and the points stay in step.
      if (!p.converged || !has_x) p.x = kNaN;
      p.values.resize(static_cast<std::size_t>(count));
      for (int c = 0; c < count; ++c) p.values[static_cast<std::size_t>(c)] = p.converged && has[c] ? values[c] : kNaN;
      Present(w, w.solver.present, p.precipitates);
      if (request.composition) Composition(w, p.composition);
      Emit(sink, r, run, p);
    }
    result.runs.push_back(std::move(run));
  }
  return true;
}

}  // namespace

// The spelling must match exactly, case included.
std::optional<Quantity> QuantityNamed(const std::string& name) {
  for (int q = 1; q <= 10; ++q)
    if (name == kQuantityNames[q - 1]) return static_cast<Quantity>(q);
  return std::nullopt;
}

// Makes and frees a set of tables for the one call; a caller with many systems saves that by
// keeping a Titrator.
Result Compute(const System& system, const Request& request, const Catalogue* catalogue) {
  return Titrator().Compute(system, request, catalogue);
}

// About 150 KB of tables: on the heap, not on a worker thread's stack.
Titrator::Titrator() : w_(NewWorkspace()) {}
Titrator::~Titrator() = default;
Titrator::Titrator(Titrator&&) noexcept = default;
Titrator& Titrator::operator=(Titrator&&) noexcept = default;

Result Titrator::Compute(const System& system, const Request& request, const Catalogue* catalogue) {
  return Compute(system, request, catalogue, nullptr);
}

Result Titrator::Compute(const System& system, const Request& request, const Catalogue* catalogue,
                         const PointSink& sink) {
  // An empty function counts as no sink, and the points are then collected in the result.
  return Run(system, request, catalogue, sink ? &sink : nullptr);
}

Result Titrator::Run(const System& system, const Request& request, const Catalogue* catalogue, const PointSink* sink) {
  if (!w_) {  // moved from, or no memory at construction
    w_.reset(NewWorkspace());
    fresh_ = true;
  }
  Result result;
  if (!w_) {
    result.error = "mémoire insuffisante pour les tables de la titration";
    return result;
  }
  // Every table as a new one has it: a call never sees what the last left.
  if (!fresh_) ResetWorkspace(*w_);
  // Cleared before any work, so even a call that ends in a refusal makes the next one reset the
  // tables.
  fresh_ = false;
  outline_ = Outline{};
  Workspace* w = w_.get();
  Refusal no;
  // The order matters: the request names species and constituents, which exist only once the model
  // is loaded.
  bool ok = LoadModel(system, catalogue, *w, no) && ReadRequest(*w, request, no);
  // Adaptive steps: a failure from here on is the computation's, not a refusal.
  if (ok && request.volumes.kind == Volumes::Kind::Adaptive) outline_.prepared = true;
  if (ok) ok = request.volumes.kind == Volumes::Kind::Adaptive ? Adaptive(*w, request, result, no, sink)
                                                               : Listed(*w, request, result, no, sink, outline_);
  // Copied before the failure test, so a caller also gets what was known of the system when the
  // computation stopped.
  result.outline = outline_;
  if (!ok) {
    // A failed call returns no partial runs, but points already handed to a sink cannot be taken
    // back.
    result.runs.clear();
    result.error = no.message;
    return result;
  }
  result.ok = true;
  return result;
}

namespace {

// The species' names, in the order Species() gives them.
template <class Tables>
std::vector<std::string> SpeciesNames(const Tables& w) {
  const ChemicalModel& m = w.model;
  auto name = [&w](int slot) { return NameToUtf8(Trimmed(w.names[slot].view())); };
  std::vector<std::string> out{name(1)};
  // The base form of constituent j is at 5 j - 2: 3 for the first, 8 for the second. HO- follows
  // them, as it does in Composition.
  for (int j = 1; j <= m.NCT; ++j) out.push_back(name(5 * j - 2));
  out.push_back(name(2));
  for (int j = 1; j <= m.NCT; ++j) {
    int s = 5 * j - 2;
    // The form next to the base belongs to the last pKa, so the count runs down: with two pKa,
    // number 2 gives slot 4 and number 1 gives slot 5 for the first constituent.
    for (int n = m.PNPK[j]; n >= 1; --n)
      if (m.PPKA[j][n] > 0) out.push_back(name(++s));
  }
  for (int k = 1; k <= m.NCPLX; ++k) out.push_back(name(32 + k));
  for (int p = 1; p <= m.NPR; ++p) out.push_back(name(44 + p));
  return out;
}

}  // namespace

std::vector<std::string> Species(const System& system, const Catalogue* catalogue, std::string& error) {
  // The model's tables alone (2 KB): the names need no solver or store.
  struct ModelTables {
    ChemicalModel model;
    ConstituentNames constituents;
    SpeciesNameTable names;
  } tables{};
  Refusal no;
  if (!LoadModel(system, catalogue, tables, no)) {
    error = no.message;
    return {};
  }
  return SpeciesNames(tables);
}

// --- The catalogue ---------------------------------------------------------------------

namespace {

// Record lengths in bytes; CatalogueModel uses the same 38 and 10 as plain numbers, so they must
// change together.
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

// On any fault the catalogue comes back empty, with valid() false and the message in error.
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
  // The size must be exact, because any ligand and cation from 1 to 40 may be looked up later.
  if (pks.size() != kPksRecords * kPksRecord) {
    error = Fault("pks.fic", std::to_string(pks.size() / kPksRecord) + " enregistrements au lieu de " +
                                 std::to_string(kPksRecords) + " (table de 40 ligands sur 40 cations incomplète)");
    return catalogue;
  }
  auto data = std::make_shared<Data>();
  // The number of acid-base classes present, against which each product's class is checked below.
  const std::size_t classes = pka.size() / kPkaRecord;
  for (std::size_t k = 0; k < fic1.size() / kCatalogueRecord; ++k) {
    const auto* r = reinterpret_cast<const unsigned char*>(fic1.data() + k * kCatalogueRecord);
    CatalogueEntry e;
    e.CIND = static_cast<std::int16_t>(r[0] | (r[1] << 8));
    // The length byte is capped at 11, so the name ends at byte 13, just before the grid column.
    e.CNOM.assign(reinterpret_cast<const char*>(r + 3), std::min<std::size_t>(r[2], 11));
    const int column = r[14], row = r[15];
    e.CIAB = r[16];
    e.CJAB = r[17];
    e.CIPR = r[18];
    e.CJPR = r[19];
    const std::string which = "enregistrement " + std::to_string(k + 1) + " (" + NameToUtf8(e.CNOM) + ")";
    // The tests that fill this cover each number later used as an index, and the first one that
    // fails is reported. Classes 0 to 2 need no pKa record.
    std::string what;
    if (column < 1 || column > 4 || row < 1 || row > 64)
      what = "placé en colonne " + std::to_string(column) + ", ligne " + std::to_string(row) +
             ", hors de la grille de 4 colonnes sur 64 lignes";
    else if (e.CIAB >= 3 && (e.CIAB > 249 || static_cast<std::size_t>(e.CIAB) > classes))
      what = "classe acide-base " + std::to_string(e.CIAB) + " absente de PKA.FIC (" + std::to_string(classes) +
             " classes)";
    else if (e.CJAB > 4)
      what = std::to_string(e.CJAB) + " protons, au plus 4";
    else if (e.CIPR > 40)
      what = "ligand " + std::to_string(e.CIPR) + " hors de PKS.FIC (40 ligands)";
    else if (e.CJPR > 40)
      what = "cation " + std::to_string(e.CJPR) + " hors de PKS.FIC (40 cations)";
    if (!what.empty()) {
      error = Fault("fic1.fic", which + " : " + what);
      return catalogue;
    }
    // Column 2 of row 3 goes to index 2 + 4 * 2 - 1 = 9.
    data->grid[static_cast<std::size_t>(column + 4 * (row - 1) - 1)] = e;
  }
  // Done after the loop, so a record the file holds for this cell never becomes a product.
  data->grid[3] = CatalogueEntry{};  // column 4, row 1: the program's new-product entry
  data->fic1 = std::move(fic1);
  data->pka = std::move(pka);
  data->pks = std::move(pks);
  // Set last: a catalogue becomes valid only when every record has passed.
  catalogue.data_ = std::move(data);
  return catalogue;
}

Catalogue Catalogue::FromDirectory(const std::string& directory, std::string& error) {
  std::string bytes[3];
  const char* files[3] = {"fic1.fic", "pka.fic", "pks.fic"};
  for (int f = 0; f < 3; ++f) {
    std::string path = directory;
    // An empty directory adds no slash, so the files are then looked for in the current one.
    if (!path.empty() && path.back() != '/') path += '/';
    path += files[f];
    // Binary mode, since a translation of line ends would change the records.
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
  // The same filter as in FindProduct; the names come row by row through the grid, four columns to
  // a row.
  for (const CatalogueEntry& e : data_->grid)
    if (e.CIND > 0 && e.CIND != 255) names.push_back(NameToUtf8(Trimmed(e.CNOM)));
  return names;
}

// Follows the lookup used for a system, so case is ignored for A to Z; without a loaded catalogue
// the answer is false.
bool Catalogue::HasProduct(const std::string& name) const { return data_ && FindProduct(*data_, name) != 0; }

}  // namespace kx::titration
