#include "titration/solver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "titration/equilibrium.h"
#include "titration/exp10.h"

namespace kx {
namespace {
// The solver's routines on one model and one work state: every call of
// the library's interface makes one, so that nothing is shared between
// titrations.
class Solver {
 public:
  Solver(ChemicalModel& m, SolverState& s) : model(m), s_(s) {}

  ChemicalModel& model;
  SolverState& s_;
  Sparse& sparse = s_.cache.sparse;
  Solids& solids = s_.cache.solids;

  SolverState& Sim() { return s_; }

  // The routines below are the file's own as they were, now members: they
  // reach the model and the work state through the references above.

static constexpr double kLn10 = 2.302585092994045684;
// Relative error allowed on every balance of a converged point.
static constexpr double kBalanceTolerance = 1e-9;

double Pow10(double x) { return std::pow(10.0, x); }

// The hot loops below index the tables through .v (0-based, unchecked):
// every index they use is bounded by NC, NS or NPR, which the model keeps
// within the tables.

void RefreshSolids() {
  const SolverState& s = s_;
  Solids& z = solids;
  if (z.npr == model.NPR && z.nc == s.NC && std::memcmp(&z.pxpr, &model.PXPR, sizeof z.pxpr) == 0) return;
  z.npr = model.NPR;
  z.nc = s.NC;
  z.pxpr = model.PXPR;
  for (int i = 1; i <= kMaxComponents; ++i)
    for (int p = 1; p <= 6; ++p) {
      z.coef[i - 1][p - 1] = model.PXPR[i][p];
      z.row[p - 1][i - 1] = model.PXPR[i][p];
    }
  for (int p = 1; p <= 6; ++p) {
    int n = 0;
    for (int i = 1; i <= s.NC; ++i)
      if (model.PXPR[i][p] != 0) z.comp[p - 1][n++] = i - 1;
    z.count[p - 1] = n;
  }
}

// The lists that depend on MS only; the species masks for TotalsAt.
void RefreshMatrix() {
  const SolverState& s = s_;
  Sparse& z = sparse;
  if (z.nc == s.NC && z.ns == s.NS && std::memcmp(&z.ms, &s.MS, sizeof z.ms) == 0) return;
  z.nc = s.NC;
  z.ns = s.NS;
  z.ms = s.MS;
  z.on_valid = false;
  ++z.built;
  const int nc = s.NC, ns = s.NS;
  for (int sp = 1; sp <= ns; ++sp) {
    unsigned mask = 0;
    for (int i = 1; i <= nc; ++i)
      if (s.MS[i][sp] != 0) mask |= 1u << (i - 1);
    z.species_mask[sp - 1] = static_cast<std::uint8_t>(mask);
  }
  int n = 0;
  for (int i = 1; i <= nc; ++i) {
    z.comp_begin[i - 1] = n;
    for (int sp = 1; sp <= ns; ++sp) {
      if (s.MS[i][sp] == 0) continue;
      z.comp_species[n] = static_cast<std::uint8_t>(sp - 1);
      z.comp_coef[n++] = s.MS[i][sp];
    }
  }
  z.comp_begin[nc] = n;
}

// The lists that also depend on `on`.
void RefreshSpecies() {
  const SolverState& s = s_;
  Sparse& z = sparse;
  if (z.on_valid && std::memcmp(&z.on, &s.on, sizeof z.on) == 0) return;
  z.on = s.on;
  z.on_valid = true;
  ++z.built;
  const int nc = s.NC, ns = s.NS;
  int n = 0;
  for (int sp = 1; sp <= ns; ++sp) {
    z.species_begin[sp - 1] = n;
    if (!s.on[sp]) continue;
    for (int i = 1; i <= nc; ++i) {
      if (s.MS[i][sp] == 0) continue;
      z.species_comp[n] = static_cast<std::uint8_t>(i - 1);
      z.species_coef[n++] = s.MS[i][sp];
    }
  }
  z.species_begin[ns] = n;
  n = 0;
  z.off_count = 0;
  for (int m = 0; m <= kMaxComponents; ++m) {
    z.group_begin[m] = n;
    for (int q = 0; q < ns; ++q)
      if (s.on.v[q] && z.species_begin[q + 1] - z.species_begin[q] == m)
        z.group_species[n++] = static_cast<std::uint8_t>(q);
  }
  z.group_begin[kMaxComponents + 1] = n;
  for (int q = 0; q < ns; ++q)
    if (!s.on.v[q]) z.off_species[z.off_count++] = static_cast<std::uint8_t>(q);
  n = 0;
  int pair = 0;
  z.empty_pairs = 0;
  for (int i = 1; i <= nc; ++i) {
    for (int k = i; k <= nc; ++k) {
      z.pair_begin[pair] = n;
      for (int sp = 1; sp <= ns; ++sp) {
        if (!(s.on[sp] && s.MS[i][sp] != 0 && s.MS[k][sp] != 0)) continue;
        z.pair_species[n] = static_cast<std::uint8_t>(sp - 1);
        // The integer product first, as the full loop computes it.
        z.pair_coef[n++] = s.MS[i][sp] * s.MS[k][sp];
      }
      if (n == z.pair_begin[pair]) {
        ++z.empty_pairs;
        continue;
      }
      z.pair_i[pair] = i - 1;
      z.pair_k[pair++] = k - 1;
    }
  }
  z.pairs = pair;
  z.pair_begin[pair] = n;
}

// log10 of a total or concentration, 0 standing for "none".
double LogOrZero(double x) { return x > 0 ? std::log10(x) : 0.0; }

// Work state of one solve only.
struct SolveWork {
  bool too_many = false;   // more precipitates than the system can hold, or a negative precipitated amount
  bool frozen = false;     // presence test suspended while the set oscillates
  int freeze_count = 0;
  int freeze_limit = 5;
  int freeze_sum = 0;      // sum of the numbers of the present precipitates at the last freeze
  bool found_any = false;  // some precipitate was present at a test of this solve
  bool negative = false;   // the elimination met a negative residual
  int iteration = 0;
};

// Whether component i (1-based) has an amount that can go into a
// precipitate. The hydrogen ion always has (its bound is 1). Tested on the
// total rather than on Lmax != 0, which would also exclude a total of exactly
// 1 mol/l.
bool HasTotal(const SolverState& s, int i) { return i == 1 || s.TOT.v[i - 1] > 0; }

// Marks precipitate p (1-based) present in npres, inprec, pos and neg.
void CountPresent(SolverState& s, int p) {
  const Solids& z = solids;
  ++s.npres;
  const int h = z.coef[0][p - 1];
  if (h < 0) s.neg = true;
  if (h > 0) s.pos = true;
  for (int k = 0; k < z.count[p - 1]; ++k) s.inprec.v[z.comp[p - 1][k]] = true;
}

// npres, inprec, pos and neg from present[].
void Recount() {
  SolverState& s = Sim();
  s.npres = 0;
  s.pos = s.neg = false;
  for (bool& b : s.inprec.v) b = false;
  for (int p = 1; p <= model.NPR; ++p)
    if (s.present.v[p - 1]) CountPresent(s, p);
}

// Free concentration of component i (0-based) from L[i].
void FreeConcentration(int i) {
  SolverState& s = Sim();
  const double l = s.L.v[i];
  double* C = s.C.v;
  if (s.off.v[i]) {
    C[i] = 0;
  } else if (l == 0 && s.TOT.v[i] != 1) {
    // KEPT: a log of exactly 0 stands for "no concentration" unless the total is 1.
    C[i] = 0;
  } else if (l > -300 && l < 300) {
    C[i] = Exp10InRange(l);
  } else if (l <= -300) {
    C[i] = 0;
  }
  // KEPT: a log of 300 or more leaves the concentration as it was.
}

// Free concentrations from L (the buffer imposes h), then hydroxide.
void FreeConcentrations() {
  SolverState& s = Sim();
  for (int i = s.first - 1; i < s.NC; ++i) FreeConcentration(i);
  if (model.TAMPON) s.C.v[0] = Exp10(-model.PHTAMPON);
  Hydroxide();
}

void Hydroxide() {
  SolverState& s = Sim();
  s.OH = s.C.v[0] > 1e-300 ? s.KW / s.C.v[0] : 1.0;
}

// Concentration of a species from its log, capped at 10 mol/l.
double SpeciesConcentration(double ls) {
  if (ls == 0) return 0;  // KEPT: a log of exactly 0 stands for "no concentration".
  if (ls > -300 && ls < 1) return Exp10InRange(ls);
  if (ls <= -300) return 0;
  return 10;
}

// The species of group M (M components each). With Known, a species none
// of whose components is in `redo` takes its known concentration.
template <int M, bool Known = false>
void SpeciesGroup(const Sparse& z, const SolverState& s, double* Ls, double* Cs, unsigned redo = 0,
                  const KnownConcentrations* k = nullptr) {
  const double* L = s.L.v;
  const double* LB = s.LB.v;
  const int end = z.group_begin[M + 1];
  for (int e = z.group_begin[M]; e < end; ++e) {
    const int q = z.group_species[e];
    if constexpr (Known) {
      if ((z.species_mask[q] & redo) == 0) {
        Ls[q] = k->Ls[q];
        Cs[q] = k->Cs[q];
        continue;
      }
    }
    const int t = z.species_begin[q];
    double ls = LB[q];
#pragma GCC unroll 8
    for (int j = 0; j < M; ++j) ls += z.species_coef[t + j] * L[z.species_comp[t + j]];
    Ls[q] = ls;
    Cs[q] = SpeciesConcentration(ls);
  }
}

// Species concentrations from L. Each species is computed alone, so the
// groups may come in any order; within a species the terms keep theirs.
template <bool Known = false>
void SpeciesConcentrations(unsigned redo = 0, const KnownConcentrations* k = nullptr) {
  SolverState& s = Sim();
  const Sparse& z = sparse;
  double* Ls = s.Ls.v;
  double* Cs = s.Cs.v;
  for (int e = 0; e < z.off_count; ++e) Ls[z.off_species[e]] = Cs[z.off_species[e]] = 0;
  SpeciesGroup<0, Known>(z, s, Ls, Cs, redo, k);
  SpeciesGroup<1, Known>(z, s, Ls, Cs, redo, k);
  SpeciesGroup<2, Known>(z, s, Ls, Cs, redo, k);
  SpeciesGroup<3, Known>(z, s, Ls, Cs, redo, k);
  SpeciesGroup<4, Known>(z, s, Ls, Cs, redo, k);
  SpeciesGroup<5, Known>(z, s, Ls, Cs, redo, k);
  SpeciesGroup<6, Known>(z, s, Ls, Cs, redo, k);
  SpeciesGroup<7, Known>(z, s, Ls, Cs, redo, k);
}

// Whether k was computed with the constants, lists and components left
// out in use now, so that only the logs can differ (hydroxide is always
// computed again, from KW).
bool SameSetting(const KnownConcentrations& k) const {
  const SolverState& s = s_;
  const int nc = s.NC, ns = s.NS;
  return k.valid && k.lists == sparse.built && k.nc == nc && k.ns == ns && k.first == s.first &&
         k.buffer == model.TAMPON && std::memcmp(&k.buffer_ph, &model.PHTAMPON, sizeof(double)) == 0 &&
         std::memcmp(k.off, s.off.v, nc * sizeof(bool)) == 0 &&
         std::memcmp(k.LB, s.LB.v, ns * sizeof(double)) == 0;
}

// FreeConcentrations and SpeciesConcentrations, computing again only what
// depends on a log that is not bit for bit the one of the concentrations
// known: a point continued from the one before starts from the logs that
// point ended on, and a component nearly all free (a spectator ion) is
// the only one moved by the dilution.
void Concentrations() {
  SolverState& s = Sim();
  const KnownConcentrations& k = s.cache.known;
  if (!SameSetting(k)) {
    FreeConcentrations();
    SpeciesConcentrations();
    return;
  }
  const int nc = s.NC;
  unsigned redo = 0;
  for (int i = 0; i < nc; ++i)
    if (std::bit_cast<std::uint64_t>(k.L[i]) != std::bit_cast<std::uint64_t>(s.L.v[i])) redo |= 1u << i;
  if (redo == 0) {  // the usual case: all of it
    const int lo = s.first - 1;
    std::memcpy(s.C.v + lo, k.C + lo, (nc - lo) * sizeof(double));
    if (model.TAMPON) s.C.v[0] = k.C[0];
    Hydroxide();
    std::memcpy(s.Ls.v, k.Ls, s.NS * sizeof(double));
    std::memcpy(s.Cs.v, k.Cs, s.NS * sizeof(double));
    return;
  }
  for (int i = s.first - 1; i < nc; ++i) {
    if (redo >> i & 1)
      FreeConcentration(i);
    else
      s.C.v[i] = k.C[i];
  }
  if (model.TAMPON) s.C.v[0] = k.C[0];  // the buffer's, the same constant
  Hydroxide();
  SpeciesConcentrations<true>(redo, &k);
}

// Keeps the concentrations just computed from the logs for Concentrations.
void KeepConcentrations() {
  SolverState& s = Sim();
  KnownConcentrations& k = s.cache.known;
  const int nc = s.NC, ns = s.NS;
  k.valid = false;
  for (int i = 0; i < nc; ++i)
    if (!s.off.v[i] && (s.L.v[i] == 0 || s.L.v[i] >= 300)) return;
  k.valid = true;
  k.lists = sparse.built;
  k.nc = nc;
  k.ns = ns;
  k.first = s.first;
  k.buffer = model.TAMPON;
  k.buffer_ph = model.PHTAMPON;
  std::memcpy(k.L, s.L.v, nc * sizeof(double));
  std::memcpy(k.off, s.off.v, nc * sizeof(bool));
  std::memcpy(k.LB, s.LB.v, ns * sizeof(double));
  std::memcpy(k.C, s.C.v, nc * sizeof(double));
  std::memcpy(k.Ls, s.Ls.v, ns * sizeof(double));
  std::memcpy(k.Cs, s.Cs.v, ns * sizeof(double));
}

void Residuals() {
  SolverState& s = Sim();
  const Sparse& z = sparse;
  const double* Cs = s.Cs.v;
  const double* TOT = s.TOT.v;
  const double* C = s.C.v;
  const bool* off = s.off.v;
  double* R = s.R.v;
  const int nc = s.NC;
  for (int i = s.first - 1; i < nc; ++i) {
    if (off[i]) {
      R[i] = 0;
      continue;
    }
    double r = TOT[i] - C[i];
    const int end = z.comp_begin[i + 1];
#pragma GCC unroll 4
    for (int t = z.comp_begin[i]; t < end; ++t) r -= z.comp_coef[t] * Cs[z.comp_species[t]];
    R[i] = r;
  }
  R[0] = model.TAMPON ? 0.0 : R[0] + s.OH;  // hydroxide is a negative proton
  s.Rs = s.R;  // whole, a fixed-size copy (the entries past NC are not read)
}

// J[i][k] = J[k][i]: the sum over the species on with both of the products
// of the coefficients times the concentration, in species order; 0 where
// no species has both. Then the free concentrations on the diagonal.
void Jacobian() {
  SolverState& s = Sim();
  const Sparse& z = sparse;
  const double* Cs = s.Cs.v;
  const int nc = s.NC;
  // Whole rows at once (the columns past NC are not read).
  if (z.empty_pairs > 0)
    for (int i = 0; i < nc; ++i) std::fill_n(s.J.v[i].v, kMaxComponents, 0.0);
  for (int pair = 0; pair < z.pairs; ++pair) {
    double sum = 0;
    const int end = z.pair_begin[pair + 1];
#pragma GCC unroll 4
    for (int t = z.pair_begin[pair]; t < end; ++t) sum += z.pair_coef[t] * Cs[z.pair_species[t]];
    const int i = z.pair_i[pair], k = z.pair_k[pair];
    s.J.v[i].v[k] = s.J.v[k].v[i] = sum;
  }
  for (int i = 0; i < nc; ++i) s.J.v[i].v[i] += s.C.v[i];
  s.J.v[0].v[0] += s.OH;
}

// Presence test of the precipitates. The accepting test (threshold 0) sets
// the present set and keeps the history; the recheck (threshold -1e-7) only
// computes the set it would give: it neither resets L nor touches the
// history, the freeze or the too-many condition.
void PresenceTest(double threshold, bool recheck, SolveWork& w) {
  SolverState& s = Sim();
  const Solids& z = solids;
  const double* L = s.L.v;
  for (bool& b : s.present.v) b = false;
  for (bool& b : s.inprec.v) b = false;
  s.npres = 0;
  s.pos = s.neg = false;
  bool too_many = w.too_many;
  double bound = 10;
  int candidate = 1;  // the least supersaturated present precipitate so far
  for (int p = 1; p <= model.NPR; ++p) {
    const int n = z.count[p - 1];
    if (n == 0) continue;  // a precipitate of nothing is never present
    double si = 0;
    long product = 1;
    for (int k = 0; k < n; ++k) {
      const int i = z.comp[p - 1][k];
      const int c = z.coef[i][p - 1];
      si += HasTotal(s, i + 1) ? c * L[i] : -100.0;
      product *= c;
    }
    // Every column up to NPR is a precipitate: a constant of exactly 0 (pKs 28
    // of M(OH)2 with pKe 14) is a real one, not an absence.
    si += s.LKS.v[p - 1];
    // KEPT: the coefficient product is taken in 8 bits, unsigned (Zn(OH)2 gives 254).
    int q = static_cast<int>(product & 0xFF);
    if (si > 0 && q != 0 && si / q < bound) {
      bound = si / q;
      candidate = p;
    }
    if (si >= threshold) {
      s.present.v[p - 1] = true;
      CountPresent(s, p);
      if (s.npres >= s.NC) too_many = true;
    }
    if (too_many && s.npres > 0 && s.npres == s.H1) {
      too_many = false;
      s.present.v[candidate - 1] = false;
      Recount();
      if (!s.init && !recheck)
        for (int i = 0; i < s.NC; ++i)
          if (!s.off.v[i]) s.L.v[i] = s.speciation.v[i].log;
    }
  }
  if (recheck) return;
  w.too_many = too_many;
  if (s.npres > 0) w.found_any = true;
  if (w.iteration >= 8 && w.found_any) {
    bool oscillates = (s.npres == s.H2 && s.npres != s.H1) ||
                      (s.npres == s.H3 && s.npres != s.H1 && s.npres != s.H2);
    if (oscillates) {
      int sum = 0;
      for (int p = 1; p <= model.NPR; ++p)
        if (s.present.v[p - 1]) sum += p;
      if (sum != w.freeze_sum) {
        w.frozen = true;
        w.freeze_count = 0;
        w.freeze_sum = sum;
      }
    }
  }
  s.H3 = s.H2;
  s.H2 = s.H1;
  s.H1 = s.npres;
}

// Whether the tolerant test would change the set of present precipitates or
// of components in them; the set itself is left as it was.
bool RecheckChanges(SolveWork& w) {
  SolverState& s = Sim();
  Tab<bool, 1, 6> present = s.present;
  Tab<bool, 1, kMaxComponents> inprec = s.inprec;
  integer npres = s.npres;
  bool pos = s.pos, neg = s.neg;
  PresenceTest(-1e-7, true, w);
  bool changed = !(present == s.present) || !(inprec == s.inprec);
  s.present = present;
  s.inprec = inprec;
  s.npres = npres;
  s.pos = pos;
  s.neg = neg;
  return changed;
}

// Each present precipitate replaces the balance of one of its components
// by its solubility condition. False when no component takes part in
// exactly one of the remaining precipitates: the elimination cannot progress.
bool Eliminate(SolveWork& w) {
  SolverState& s = Sim();
  const Solids& z = solids;
  const int nc = s.NC;
  const int npr = model.NPR;
  const bool* present = s.present.v;
  const double* L = s.L.v;
  double* R = s.R.v;
  // With the buffer the proton balance is not solved, so it is neither
  // counted nor replaced; the condition still contains log h. Indices
  // below are 0-based: components lo..nc - 1, precipitates 0..npr - 1.
  const int lo = s.first - 1;
  int count[kMaxComponents] = {};
  bool taken[6] = {};
  for (int p = 0; p < npr; ++p) {
    if (!present[p]) continue;
    for (int k = 0; k < z.count[p]; ++k)
      if (z.comp[p][k] >= lo) ++count[z.comp[p][k]];
  }
  int total = 0;
  for (int i = lo; i < nc; ++i) total += count[i];
  w.negative = false;
  while (total > 0) {
    bool progressed = false;
    for (int c = lo; c < nc; ++c) {
      if (count[c] != 1) continue;
      int p = 0;
      while (p < npr && !(present[p] && !taken[p] && z.coef[c][p] != 0)) ++p;
      if (p >= npr) return false;
      taken[p] = true;
      progressed = true;
      const double* Jc = s.J.v[c].v;
      const int* comp = z.comp[p];
      const int n = z.count[p];
      for (int t = 0; t < n; ++t) {
        const int i = comp[t];
        if (i < lo || i == c) continue;
        double factor = -static_cast<double>(z.coef[i][p]) / z.coef[c][p];
        R[i] += factor * R[c];
        if (i >= 1 && R[i] < -1e-4) w.negative = true;
        double* Ji = s.J.v[i].v;
        for (int k = 0; k < nc; ++k) Ji[k] += factor * Jc[k];
      }
      double e = s.LKS.v[p];
      for (int t = 0; t < n; ++t)
        if (HasTotal(s, comp[t] + 1)) e += z.coef[comp[t]][p] * L[comp[t]];
      double q = Exp10(e);
      R[c] = q - 1;
      double* Jw = s.J.v[c].v;
      const double* row = z.row[p];
      for (int k = lo; k < nc; ++k) Jw[k] = -q * row[k];
      count[c] = 0;
      for (int t = 0; t < n; ++t)
        if (comp[t] >= lo && comp[t] != c && count[comp[t]] > 0) --count[comp[t]];
    }
    total = 0;
    for (int i = lo; i < nc; ++i) total += count[i];
    if (!progressed) return false;
  }
  return true;
}

// Gaussian elimination with partial pivoting over the kept equations F0..N-1
// (0-based) of the rows row(p), right-hand side b; the solution into x[F0..N-1].
// Rows and columns before F0 are not read. False when a pivot is 0.
template <int N, int F0, class Row>
bool Gauss(Row row, double* b, double* x) {
#pragma GCC unroll 8
  for (int p = F0; p < N; ++p) b[p] /= kLn10;
#pragma GCC unroll 8
  for (int k = F0; k < N - 1; ++k) {
    int r = k;
    double big = 0;
#pragma GCC unroll 8
    for (int i = k; i < N; ++i) {
      if (std::fabs(row(i)[k]) > big) {
        big = std::fabs(row(i)[k]);
        r = i;
      }
    }
    if (big == 0) return false;
    if (r != k) {
      double* ak = row(k);
      double* ar = row(r);
#pragma GCC unroll 8
      for (int j = k; j < N; ++j) std::swap(ak[j], ar[j]);
      std::swap(b[k], b[r]);
    }
    const double* ak = row(k);
#pragma GCC unroll 8
    for (int i = k + 1; i < N; ++i) {
      double* ai = row(i);
      double m = ai[k] / ak[k];
      if (m == 0) continue;
      // Column k below the pivot is not read again.
#pragma GCC unroll 8
      for (int j = k + 1; j < N; ++j) ai[j] -= m * ak[j];
      b[i] -= m * b[k];
    }
  }
#pragma GCC unroll 8
  for (int k = N - 1; k >= F0; --k) {
    const double* ak = row(k);
    double sum = b[k];
#pragma GCC unroll 8
    for (int j = k + 1; j < N; ++j) sum -= ak[j] * x[j];
    if (ak[k] == 0) return false;
    x[k] = sum / ak[k];
  }
  return true;
}

template <class Row>
bool GaussOfSize(int n, int f0, Row row, double* b, double* x) {
  switch (f0 * 8 + n) {
    case 2: return Gauss<2, 0>(row, b, x);
    case 3: return Gauss<3, 0>(row, b, x);
    case 4: return Gauss<4, 0>(row, b, x);
    case 5: return Gauss<5, 0>(row, b, x);
    case 6: return Gauss<6, 0>(row, b, x);
    case 7: return Gauss<7, 0>(row, b, x);
    case 8 + 3: return Gauss<3, 1>(row, b, x);
    case 8 + 4: return Gauss<4, 1>(row, b, x);
    case 8 + 5: return Gauss<5, 1>(row, b, x);
    case 8 + 6: return Gauss<6, 1>(row, b, x);
    case 8 + 7: return Gauss<7, 1>(row, b, x);
    default: return false;  // no other size is solved (n <= NC <= 7)
  }
}

// Newton step d from J and R over the kept equations, limited to one
// decade. False when the system is singular. When every equation is kept
// the elimination works in J itself, which is not read again before the
// next Jacobian.
// comp[p]: the component (0-based) of kept equation p (0-based).
bool LinearStep(const int* comp) {
  SolverState& s = Sim();
  const int n = s.neq;
  // With the buffer the proton equation (the first kept one) is not solved.
  const int f0 = s.first - 1;
  double b[kMaxComponents];
  double x[kMaxComponents];
  for (int p = f0; p < n; ++p) b[p] = s.R.v[comp[p]];
  if (n > 2 || (n == 2 && !model.TAMPON)) {
    bool ok;
    if (n == s.NC) {
      ok = GaussOfSize(n, f0, [&s](int p) { return s.J.v[p].v; }, b, x);
    } else {
      double a[kMaxComponents][kMaxComponents];
      for (int p = f0; p < n; ++p) {
        const double* Jp = s.J.v[comp[p]].v;
        for (int q = f0; q < n; ++q) a[p][q] = Jp[comp[q]];
      }
      ok = GaussOfSize(n, f0, [&a](int p) { return a[p]; }, b, x);
    }
    if (!ok) return false;
  } else if (n == 1 && !model.TAMPON) {
    const double a = s.J.v[comp[0]].v[comp[0]];
    if (a == 0) return false;
    x[0] = b[0] / (a * kLn10);
  } else if (n == 2 && model.TAMPON) {
    const double a = s.J.v[comp[1]].v[comp[1]];
    if (a == 0) return false;
    x[1] = b[1] / (a * kLn10);
  } else {
    return true;  // nothing to solve
  }
  for (int p = f0; p < n; ++p) {
    double dp = x[p];
    if (!std::isfinite(dp)) return false;
    if (std::fabs(dp) > 1) {
      while (std::fabs(dp) > 1) dp /= 2;
    } else if (std::fabs(dp) < 1e-15) {
      dp = 0;
    }
    s.d.v[comp[p]] = dp;
  }
  return true;
}

// L += d, kept below Lmax.
void ApplyStep() {
  SolverState& s = Sim();
  double* L = s.L.v;
  const double* d = s.d.v;
  const double* Lmax = s.Lmax.v;
  const bool* off = s.off.v;
  for (int i = s.first - 1; i < s.NC; ++i) {
    if (off[i]) continue;
    L[i] += d[i];
    if (L[i] > Lmax[i]) {
      if (s.init)
        L[i] -= d[i] / 2;
      else if (std::fabs(d[i]) < 0.01)
        L[i] = Lmax[i];
      // KEPT: a larger step may leave L above its bound for this iteration.
    }
  }
}
void LogsFromConcentrations() {
  SolverState& s = Sim();
  for (int i = 1; i <= s.NC; ++i) s.L[i] = LogOrZero(s.C[i]);
  if (model.TAMPON) s.L[1] = -model.PHTAMPON;
}

// Starting concentrations of a first solve: free components reduced until
// no species exceeds the total of one of its components.
void InitialEstimate() {
  SolverState& s = Sim();
  LogsFromConcentrations();
  for (int sp = 1; sp <= s.NS; ++sp) s.Ls[sp] = 0;
  for (int pass = 1; pass <= 20; ++pass) {
    LogsFromConcentrations();
    for (int sp = 1; sp <= s.NS; ++sp) {
      if (!s.on[sp]) continue;
      double ls = s.LB[sp];
      for (int i = 1; i <= s.NC; ++i) ls += s.MS[i][sp] * s.L[i];
      s.Ls[sp] = ls;
    }
    bool divided = false;
    for (int i = 2; i <= s.NC; ++i) {
      for (int sp = 1; sp <= s.NS; ++sp) {
        if (s.on[sp] && s.MS[i][sp] != 0 && s.Ls[sp] > s.Lmax[i]) {
          s.C[i] /= 5;
          divided = true;
          break;
        }
      }
    }
    if (s.C[1] < s.KW) s.C[1] = s.KW;
    if (!divided) break;
  }
  for (int sp = 1; sp <= s.NS; ++sp) s.Cs[sp] = (s.Ls[sp] != 0 && s.Ls[sp] > -300) ? Pow10(s.Ls[sp]) : 0;
}

void FillTable(bool first_solve) {
  SolverState& s = Sim();
  const int nc = s.NC, ns = s.NS;
  SpeciationEntry* table = s.speciation.v;
  for (int i = 0; i < nc; ++i) {
    SpeciationEntry& e = table[i];
    e.prev_log = e.log;
    e.log = s.L.v[i];
    if (first_solve) e.prev_conc = e.conc;
    e.conc = s.C.v[i];
  }
  for (int q = 0; q < ns; ++q) {
    SpeciationEntry& e = table[nc + q];
    if (first_solve) {
      e.prev_conc = e.conc;
      e.prev_log = e.log;
    }
    e.conc = s.Cs.v[q];
    e.log = s.Ls.v[q];
  }
}

// Whether the point the stepwise method converged to holds, from the
// concentrations it computed: every present precipitate at saturation and
// no other one above, and every balance to kBalanceTolerance of its terms
// with the precipitated amounts it implies, none of them negative. Its own
// tests cannot see all of that: the negative amounts it looks for are in
// mol/l (so a solid needing a thousand times a small total passes), the
// balances replaced by solubility conditions are met only as far as steps
// of 1e-5 decades go.
bool ConvergedPointHolds() {
  const SolverState& s = Sim();
  const Solids& zs = solids;
  const double* L = s.L.v;
  const bool* off = s.off.v;
  constexpr double kSaturation = 1e-7;  // decades
  int coef[6][kMaxComponents] = {};
  int solids_present = 0;
  for (int p = 0; p < model.NPR; ++p) {
    const bool any = zs.count[p] > 0;
    bool usable = true;
    double si = s.LKS.v[p];
    for (int k = 0; k < zs.count[p]; ++k) {
      const int i = zs.comp[p][k];
      if (i >= 1 && off[i]) usable = false;
      si += zs.coef[i][p] * L[i];
    }
    usable = usable && any;
    const bool present = s.present.v[p];
    if (present ? !usable || !(std::fabs(si) <= kSaturation) : usable && si > kSaturation) return false;
    if (!present) continue;
    int row = 0;
    for (int i = s.first - 1; i < s.NC; ++i)
      if (!off[i]) coef[solids_present][row++] = zs.coef[i][p];
    ++solids_present;
  }
  double rest[kMaxComponents], scale[kMaxComponents];
  int rows = 0;
  const Sparse& z = sparse;
  const double* Cs = s.Cs.v;
  const bool* on = s.on.v;
  for (int i = s.first - 1; i < s.NC; ++i) {
    if (off[i]) continue;
    double r = s.TOT.v[i] - s.C.v[i];
    double sc = std::fabs(s.TOT.v[i]) + s.C.v[i];
    for (int t = z.comp_begin[i]; t < z.comp_begin[i + 1]; ++t) {
      const int q = z.comp_species[t];
      if (!on[q]) continue;
      const double c = z.comp_coef[t];
      r -= c * Cs[q];
      sc += std::fabs(c) * Cs[q];
    }
    if (i == 0) {
      r += s.OH;
      sc += s.OH;
    }
    if (!std::isfinite(r)) return false;
    rest[rows] = r;
    scale[rows++] = sc;
  }
  return PrecipitatedAmountsHold(rows, solids_present, rest, scale, coef, kBalanceTolerance);
}

void Report(SolveResult& res) {
  const SolverState& s = Sim();
  res.present_count = s.npres;
  for (int p = 1; p <= 6; ++p) res.present[p] = s.present[p];
}

// --- The calls -------------------------------------------------------------------
void PrepareSimulation() {
  SolverState& s = Sim();
  s.NC = static_cast<integer>(model.NCT + 1);
  for (int i = 1; i <= kMaxComponents; ++i)
    for (int sp = 1; sp <= kMaxSpecies; ++sp) s.MS[i][sp] = 0;
  int ns = 0;
  for (int j = 1; j <= model.NCT; ++j) {
    int protons = 0;
    for (int n = model.PNPK[j]; n >= 1; --n) {
      if (!(model.PPKA[j][n] > 0)) continue;
      ++ns;
      ++protons;
      s.MS[j + 1][ns] = 1;
      s.MS[1][ns] = static_cast<integer>(protons);
    }
  }
  // The protonated forms actually created: the usual count (PNPK less one
  // for a missing first pKa) differs when a middle pKa is 0.
  model.NH = static_cast<integer>(ns);
  for (int k = 1; k <= model.NCPLX; ++k) {
    ++ns;
    for (int i = 1; i <= s.NC; ++i) s.MS[i][ns] = model.PXST[i][k];
  }
  s.NS = static_cast<integer>(ns);
  for (int sp = 1; sp <= kMaxSpecies; ++sp) s.LB[sp] = 0;
  for (int p = 1; p <= 6; ++p) {
    s.LKS[p] = 0;
    s.present[p] = s.accepted[p] = s.accepted_before[p] = false;
  }
  s.npres = s.H1 = s.H2 = s.H3 = s.npres_last = s.npres_before = 0;
  s.pos = s.neg = false;
  s.init = true;
  s.nonconv = false;
}

RunCheck PrepareRun(int r) {
  SolverState& s = Sim();
  RunCheck check;
  const double f = r - 1;
  s.run = static_cast<integer>(r);
  s.V0 = f * model.DVO + model.VO;
  s.Vmax = f * model.DVM + model.VM;
  if (s.V0 <= 0) {
    check.ok = false;
    check.initial_volume_refused = true;
    model.VO = 10;
  }
  if (s.Vmax <= 0) {
    check.last_volume_refused = true;
    model.VM = 10;
  }
  const int nc = s.NC;
  for (int i = 1; i <= kMaxComponents; ++i) {
    s.C0[i] = i <= nc ? f * model.DCINI[i] + model.PCINI[i] : 0;
    s.CT[i] = i <= nc ? f * model.DCTIT[i] + model.PCTIT[i] : 0;
    if (i >= 2) {
      if (s.C0[i] < 0) s.C0[i] = 0;
      if (s.CT[i] < 0) s.CT[i] = 0;
    }
    s.absent[i] = i >= 2 && (i > nc || (s.C0[i] == 0 && s.CT[i] == 0));
  }
  int sp = 0;
  for (int j = 1; j <= model.NCT; ++j) {
    double sum = 0;
    for (int n = model.PNPK[j]; n >= 1; --n) {
      if (!(model.PPKA[j][n] > 0)) continue;
      sum += f * model.DPKA[j][n] + model.PPKA[j][n];
      s.LB[++sp] = sum;
    }
  }
  for (int k = 1; k <= model.NCPLX; ++k) {
    double lb = f * model.DPKD[k] + model.PPKD[k];
    if (model.PXST[1][k] < 0) lb += model.PXST[1][k] * model.PKI;
    s.LB[++sp] = lb;
  }
  for (int p = 1; p <= model.NPR; ++p) {
    double lks = f * model.DPKS[p] + model.PPKS[p];
    if (model.PXPR[1][p] < 0) lks += model.PXPR[1][p] * model.PKI;
    s.LKS[p] = lks;
  }
  s.KW = Pow10(-model.PKI);
  bool complex_active = false;
  for (int q = 1; q <= s.NS; ++q) {
    bool act = true;
    for (int i = 2; i <= nc; ++i)
      if (s.MS[i][q] != 0 && s.absent[i]) act = false;
    s.active[q] = act;
    if (act && q > model.NH) complex_active = true;
  }
  if (complex_active || model.NPR >= 1) model.PABSEUL = false;
  for (int p = 1; p <= 6; ++p) s.accepted[p] = s.accepted_before[p] = s.present[p] = false;
  s.npres = s.npres_last = s.npres_before = 0;
  s.first = model.TAMPON ? 2 : 1;
  s.init = true;
  return check;
}

bool TotalsAt(double v) {
  SolverState& s = Sim();
  const double volume = s.V0 + v;
  if (!(volume > 0)) return false;
  s.v = v;
  const int nc = s.NC;
  double* TOT = s.TOT.v;
  for (int i = 0; i < nc; ++i) TOT[i] = (s.C0.v[i] * s.V0 + s.CT.v[i] * v) / volume;
  if (model.TAMPON) TOT[0] = 0;
  int neq = 0;
  unsigned off_mask = 0;
  for (int i = 0; i < nc; ++i) {
    const bool off = i >= 1 && (s.absent.v[i] || !(TOT[i] > 0));
    s.off.v[i] = off;
    if (off)
      off_mask |= 1u << i;
    else
      s.idx.v[neq++] = static_cast<integer>(i + 1);
  }
  s.neq = static_cast<integer>(neq);
  RefreshMatrix();
  // A species is on when active and none of its components is off.
  const std::uint8_t* mask = sparse.species_mask;
  for (int q = 0; q < s.NS; ++q) s.on.v[q] = s.active.v[q] && (mask[q] & off_mask) == 0;
  RefreshSpecies();
  return true;
}

SolveResult SolveAt(double v, const SolveOptions& options) {
  SolverState& s = Sim();
  SolveResult res;
  if (!TotalsAt(v)) {
    s.nonconv = true;
    res.status = SolveStatus::Refused;
    Report(res);
    return res;
  }
  RefreshSolids();
  const int nc = s.NC;
  // The previous point's solution, for the second method.
  const Tab<double, 1, kMaxComponents> entry_logs = s.L;
  const bool warm = !s.init;
  for (int i = 1; i <= nc; ++i) {
    s.d[i] = 0;
    if (s.off[i]) s.L[i] = s.C[i] = 0;
  }
  if (model.TAMPON) s.L[1] = -model.PHTAMPON;

  s.present = s.accepted;
  Recount();
  s.nonconv = false;

  int limit;
  if (s.init) {
    for (int i = 1; i <= nc; ++i) {
      s.C[i] = s.TOT[i];
      s.L[i] = LogOrZero(s.TOT[i]);
      s.Lmax[i] = s.L[i];
    }
    if (s.C[1] <= 0) {
      s.C[1] = 1e-7;
      s.L[1] = -7;
    }
    if (model.TAMPON) {
      s.C[1] = Pow10(-model.PHTAMPON);
      s.L[1] = -model.PHTAMPON;
    }
    s.Lmax[1] = 1;
    s.OH = s.KW / s.C[1];
    if (s.NS > 0) InitialEstimate();
    limit = 100;
  } else {
    for (int i = 2; i <= nc; ++i) s.Lmax[i] = LogOrZero(s.TOT[i]);
    s.Lmax[1] = 1;
    limit = options.iteration_limit;
  }

  int kept[kMaxComponents];  // 0-based components of the kept equations
  for (int p = 0; p < s.neq; ++p) kept[p] = s.idx.v[p] - 1;
  SolveWork w;
  bool converged = false;
  bool stalled = false;
  while (true) {
    w.iteration = ++res.iterations;
    ApplyStep();
    if (model.NPR > 0) {
      if (w.frozen && ++w.freeze_count > w.freeze_limit) {
        w.frozen = false;
        w.freeze_limit += 5;
      }
      if (!w.frozen && (s.init || w.iteration > options.test_threshold)) PresenceTest(0, false, w);
    }
    // The first iteration of a point continued from the one before starts
    // from the logs that point ended on.
    if (w.iteration == 1 && warm) {
      Concentrations();
    } else {
      FreeConcentrations();
      SpeciesConcentrations();
    }
    Residuals();
    Jacobian();
    w.negative = false;
    if (s.npres > 0 && !Eliminate(w)) {
      stalled = true;
      break;
    }
    if (!LinearStep(kept)) {
      stalled = true;
      break;
    }
    bool done = false;
    if (w.iteration >= 3) {
      done = true;
      for (int i = s.first - 1; i < nc; ++i)
        if (std::fabs(s.d.v[i]) > 1e-5) done = false;
      if (done && s.npres > 0) {
        bool bad = w.negative;
        for (int i = 1; i < nc; ++i)
          if (s.inprec.v[i] && s.Rs.v[i] < -1e-8) bad = true;
        if (s.inprec[1] && !(s.pos && s.neg) && ((s.Rs[1] > 0 && s.neg) || (s.Rs[1] < 0 && s.pos))) bad = true;
        if (bad) {
          done = false;
          w.too_many = true;
        }
      }
    }
    if (done && model.NPR > 0 && w.iteration < limit && RecheckChanges(w)) done = false;
    if (done) {
      converged = true;
      break;
    }
    if (w.iteration >= limit) break;
  }

  if (converged) {
    // The step found by the last iteration is applied, so that the stored
    // state is the converged one rather than the one it was computed from.
    ApplyStep();
    FreeConcentrations();
    SpeciesConcentrations();
    KeepConcentrations();
    // The stepwise method can stop on a wrong set of precipitates or short
    // of the balances (its step test is on the logs): checked here.
    if (options.second_method && !ConvergedPointHolds()) {
      converged = false;
      stalled = true;
    }
  }
  if (!converged && options.second_method) {
    EquilibriumResult eq = SolveEquilibrium(model, s_, entry_logs, warm);
    if (eq.ok) {
      for (int i = 1; i <= nc; ++i) s.L[i] = eq.L[i];
      s.present = eq.present;
      Recount();
      FreeConcentrations();
      SpeciesConcentrations();
      KeepConcentrations();
      Residuals();
      converged = true;
      res.second_method = true;
      res.iterations += eq.iterations;
    }
  }
  if (converged)
    res.status = SolveStatus::Converged;
  else
    res.status = stalled ? SolveStatus::Stalled : SolveStatus::IterationLimit;
  s.nonconv = !converged;

  if (model.NPR > 0) {
    if (converged) {
      s.accepted_before = s.accepted;
      s.accepted = s.present;
      res.names_changed = (!s.init && s.npres != s.npres_last) || (options.row == 5 && s.npres > 0);
      s.npres_before = s.npres_last;
      s.npres_last = s.npres;
    } else {
      Recount();
    }
  }
  if (converged || s.init) FillTable(s.init);
  Report(res);
  return res;
}

bool RebuildFromLogs(double v, const Tab<double, 1, kMaxComponents>& logs, bool into_previous) {
  SolverState& s = Sim();
  if (!TotalsAt(v)) return false;
  for (int i = 1; i <= s.NC; ++i) s.L[i] = s.off[i] ? 0.0 : logs[i];
  FreeConcentrations();
  SpeciesConcentrations();
  for (int i = 1; i <= s.NC; ++i) {
    SpeciationEntry& e = s.speciation[i];
    (into_previous ? e.prev_conc : e.conc) = s.C[i];
    (into_previous ? e.prev_log : e.log) = s.L[i];
  }
  for (int sp = 1; sp <= s.NS; ++sp) {
    SpeciationEntry& e = s.speciation[s.NC + sp];
    (into_previous ? e.prev_conc : e.conc) = s.Cs[sp];
    (into_previous ? e.prev_log : e.log) = s.Ls[sp];
  }
  return true;
}

ClosedFormResult ClosedForm(double pH) {
  SolverState& s = Sim();
  ClosedFormResult res;
  const double f = s.run - 1;
  const double h = Pow10(-pH);
  const double oh = s.KW / h;
  // Per constituent: stepwise protonation constants (K[1] binds the first
  // proton), the ratios of every form to the form with one proton (t), its
  // total relative to that form (D) and the protons it carries (N).
  Tab<Tab<double, 1, 4>, 1, 6> t;
  Tab<double, 1, 6> D, N;
  Tab<int, 1, 6> forms;
  double sum_x = 0, sum_y = 0;
  for (int j = 1; j <= model.NCT; ++j) {
    Tab<double, 1, 4> K;
    int m = 0;
    for (int n = model.PNPK[j]; n >= 1; --n)
      if (model.PPKA[j][n] > 0) K[++m] = Pow10(f * model.DPKA[j][n] + model.PPKA[j][n]);
    forms[j] = m;
    if (m == 0) {
      D[j] = 1;
      N[j] = 0;
      continue;
    }
    double t1 = 1 / (K[1] * h);
    double t2 = K[2] * h;
    double t3 = K[3] * t2 * h;
    double t4 = K[4] * t3 * h;
    t[j][1] = t1;
    t[j][2] = t2;
    t[j][3] = t3;
    t[j][4] = t4;
    D[j] = t1 + 1 + t2 + t3 + t4;
    N[j] = 1 + 2 * t2 + 3 * t3 + 4 * t4;
    sum_x += s.CT[j + 1] * N[j] / D[j];
    sum_y += s.C0[j + 1] * N[j] / D[j];
  }
  const double numerator = (s.C0[1] + oh - h - sum_y) * s.V0;
  const double denominator = sum_x - s.CT[1] - oh + h;
  double v = numerator / denominator;
  res.v_unclamped = v;
  // No finite volume gives this pH: the burette solution itself has it.
  if (!std::isfinite(v)) v = s.Vmax;
  if (v > s.Vmax) v = s.Vmax;
  res.v = v;
  // KEPT: when v was capped the composition mixes the given pH with the totals at Vmax.
  if (!TotalsAt(v)) return res;
  res.ok = true;
  s.C[1] = h;
  s.L[1] = -pH;
  s.OH = oh;
  s.speciation[1].conc = h;
  s.speciation[1].log = -pH;
  int sp = 0;
  for (int j = 1; j <= model.NCT; ++j) {
    const double tot = s.TOT[j + 1];
    const bool has = tot > 0;
    const double m = has ? tot / D[j] : 0;
    double free = forms[j] > 0 ? m * t[j][1] : (has ? tot : 0);
    s.C[j + 1] = free;
    s.L[j + 1] = LogOrZero(free);
    s.speciation[j + 1].conc = free;
    s.speciation[j + 1].log = s.L[j + 1];
    for (int n = 1; n <= forms[j]; ++n) {
      ++sp;
      double c = n == 1 ? m : m * t[j][n];
      s.Cs[sp] = c;
      s.Ls[sp] = LogOrZero(c);
      s.speciation[s.NC + sp].conc = c;
      s.speciation[s.NC + sp].log = s.Ls[sp];
    }
  }
  return res;
}

};

}  // namespace

void PrepareSimulation(ChemicalModel& model, SolverState& state) { Solver(model, state).PrepareSimulation(); }

RunCheck PrepareRun(ChemicalModel& model, SolverState& state, int r) { return Solver(model, state).PrepareRun(r); }

bool TotalsAt(const ChemicalModel& model, SolverState& state, double v) {
  // Only read: the routines that write the model are PrepareSimulation and PrepareRun.
  return Solver(const_cast<ChemicalModel&>(model), state).TotalsAt(v);
}

SolveResult SolveAt(const ChemicalModel& model, SolverState& state, double v, const SolveOptions& options) {
  return Solver(const_cast<ChemicalModel&>(model), state).SolveAt(v, options);
}

bool RebuildFromLogs(const ChemicalModel& model, SolverState& state, double v,
                     const Tab<double, 1, kMaxComponents>& logs, bool into_previous) {
  return Solver(const_cast<ChemicalModel&>(model), state).RebuildFromLogs(v, logs, into_previous);
}

ClosedFormResult ClosedForm(const ChemicalModel& model, SolverState& state, double pH) {
  return Solver(const_cast<ChemicalModel&>(model), state).ClosedForm(pH);
}

}  // namespace kx
