#include "simulation/solver.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "simulation/equilibrium.h"
#include "simulation/exp10.h"

namespace kx {
namespace {

constexpr double kLn10 = 2.302585092994045684;
// Relative error allowed on every balance of a converged point.
constexpr double kBalanceTolerance = 1e-9;

SimulationState& Sim() { return g_state.simulation; }

double Pow10(double x) { return std::pow(10.0, x); }

// The stoichiometric matrix as lists of its non-zero entries, for the
// species on at the volume in use, in the order of the full loops over it
// (so that every sum adds the same terms in the same order). Rebuilt by
// TotalsAt when MS, on, NC or NS differ from the copy it was built from.
struct Sparse {
  int nc = -1, ns = -1;
  Tab<Tab<integer, 1, kMaxSpecies>, 1, kMaxComponents> ms;
  Tab<bool, 1, kMaxSpecies> on;
  // Species sp (on): components i (0-based) and coefficients, from species_begin[sp - 1].
  int species_begin[kMaxSpecies + 1] = {};
  std::uint8_t species_comp[kMaxComponents * kMaxSpecies];
  double species_coef[kMaxComponents * kMaxSpecies];
  // Component i: every species (0-based) with a coefficient, on or not (a
  // species off has Cs 0 and still enters the balances as the full loop does).
  int comp_begin[kMaxComponents + 1] = {};
  std::uint8_t comp_species[kMaxComponents * kMaxSpecies];
  double comp_coef[kMaxComponents * kMaxSpecies];
  // Pair (i, k), k >= i, at pair_index[i][k]: the species on in both, with the product of the coefficients.
  int pair_index[kMaxComponents][kMaxComponents] = {};
  int pair_begin[kMaxComponents * kMaxComponents + 1] = {};
  std::uint8_t pair_species[kMaxComponents * kMaxComponents * kMaxSpecies];
  double pair_coef[kMaxComponents * kMaxComponents * kMaxSpecies];
};
Sparse sparse;

void RefreshSparse() {
  const SimulationState& s = g_state.simulation;
  Sparse& z = sparse;
  if (z.nc == s.NC && z.ns == s.NS && std::memcmp(&z.ms, &s.MS, sizeof z.ms) == 0 &&
      std::memcmp(&z.on, &s.on, sizeof z.on) == 0)
    return;
  z.nc = s.NC;
  z.ns = s.NS;
  z.ms = s.MS;
  z.on = s.on;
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
  for (int i = 1; i <= nc; ++i) {
    z.comp_begin[i - 1] = n;
    for (int sp = 1; sp <= ns; ++sp) {
      if (s.MS[i][sp] == 0) continue;
      z.comp_species[n] = static_cast<std::uint8_t>(sp - 1);
      z.comp_coef[n++] = s.MS[i][sp];
    }
  }
  z.comp_begin[nc] = n;
  n = 0;
  int pair = 0;
  for (int i = 1; i <= nc; ++i) {
    for (int k = i; k <= nc; ++k) {
      z.pair_index[i - 1][k - 1] = pair;
      z.pair_begin[pair++] = n;
      for (int sp = 1; sp <= ns; ++sp) {
        if (!(s.on[sp] && s.MS[i][sp] != 0 && s.MS[k][sp] != 0)) continue;
        z.pair_species[n] = static_cast<std::uint8_t>(sp - 1);
        // The integer product first, as the full loop computes it.
        z.pair_coef[n++] = s.MS[i][sp] * s.MS[k][sp];
      }
    }
  }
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

// Whether component i has an amount that can go into a precipitate. The
// hydrogen ion always has (its bound is 1). Tested on the total rather than on
// Lmax != 0, which would also exclude a total of exactly 1 mol/l.
bool HasTotal(const SimulationState& s, int i) { return i == 1 || s.TOT[i] > 0; }

// npres, inprec, pos and neg from present[].
void Recount() {
  SimulationState& s = Sim();
  s.npres = 0;
  s.pos = s.neg = false;
  for (int i = 1; i <= kMaxComponents; ++i) s.inprec[i] = false;
  for (int p = 1; p <= NPR; ++p) {
    if (!s.present[p]) continue;
    ++s.npres;
    if (PXPR[1][p] < 0) s.neg = true;
    if (PXPR[1][p] > 0) s.pos = true;
    for (int i = 1; i <= s.NC; ++i)
      if (PXPR[i][p] != 0) s.inprec[i] = true;
  }
}

// Free concentrations from L (the buffer imposes h), then hydroxide.
void FreeConcentrations() {
  SimulationState& s = Sim();
  for (int i = s.first; i <= s.NC; ++i) {
    double l = s.L[i];
    if (s.off[i]) {
      s.C[i] = 0;
    } else if (l == 0 && s.TOT[i] != 1) {
      // KEPT: a log of exactly 0 stands for "no concentration" unless the total is 1.
      s.C[i] = 0;
    } else if (l > -300 && l < 300) {
      s.C[i] = Exp10(l);
    } else if (l <= -300) {
      s.C[i] = 0;
    }
    // KEPT: a log of 300 or more leaves the concentration as it was.
  }
  if (TAMPON) s.C[1] = Exp10(-PHTAMPON);
  s.OH = s.C[1] > 1e-300 ? s.KW / s.C[1] : 1.0;
}

// Species concentrations from L, capped at 10 mol/l.
void SpeciesConcentrations() {
  SimulationState& s = Sim();
  const Sparse& z = sparse;
  const double* L = s.L.v;
  const double* LB = s.LB.v;
  double* Ls = s.Ls.v;
  double* Cs = s.Cs.v;
  for (int q = 0; q < s.NS; ++q) {
    if (!s.on.v[q]) {
      Ls[q] = Cs[q] = 0;
      continue;
    }
    double ls = LB[q];
    for (int t = z.species_begin[q]; t < z.species_begin[q + 1]; ++t) ls += z.species_coef[t] * L[z.species_comp[t]];
    Ls[q] = ls;
    if (ls == 0)
      Cs[q] = 0;  // KEPT: a log of exactly 0 stands for "no concentration".
    else if (ls > -300 && ls < 1)
      Cs[q] = Exp10(ls);
    else if (ls <= -300)
      Cs[q] = 0;
    else
      Cs[q] = 10;
  }
}

void Residuals() {
  SimulationState& s = Sim();
  const Sparse& z = sparse;
  const double* Cs = s.Cs.v;
  for (int i = s.first; i <= s.NC; ++i) {
    if (s.off[i]) {
      s.R[i] = 0;
      continue;
    }
    double r = s.TOT[i] - s.C[i];
    for (int t = z.comp_begin[i - 1]; t < z.comp_begin[i]; ++t) r -= z.comp_coef[t] * Cs[z.comp_species[t]];
    s.R[i] = r;
  }
  s.R[1] = TAMPON ? 0.0 : s.R[1] + s.OH;  // hydroxide is a negative proton
  for (int i = 1; i <= s.NC; ++i) s.Rs[i] = s.R[i];
}

void Jacobian() {
  SimulationState& s = Sim();
  const Sparse& z = sparse;
  const double* Cs = s.Cs.v;
  const int nc = s.NC;
  for (int i = 0; i < nc; ++i) {
    double* Ji = s.J.v[i].v;
    for (int k = i; k < nc; ++k) {
      const int pair = z.pair_index[i][k];
      double sum = 0;
      for (int t = z.pair_begin[pair]; t < z.pair_begin[pair + 1]; ++t) sum += z.pair_coef[t] * Cs[z.pair_species[t]];
      Ji[k] = s.J.v[k].v[i] = sum;
    }
    Ji[i] += s.C.v[i];
  }
  s.J[1][1] += s.OH;
}

// Presence test of the precipitates. The accepting test (threshold 0) sets
// the present set and keeps the history; the recheck (threshold -1e-7) only
// computes the set it would give: it neither resets L nor touches the
// history, the freeze or the too-many condition.
void PresenceTest(double threshold, bool recheck, SolveWork& w) {
  SimulationState& s = Sim();
  for (int p = 1; p <= 6; ++p) s.present[p] = false;
  for (int i = 1; i <= kMaxComponents; ++i) s.inprec[i] = false;
  s.npres = 0;
  s.pos = s.neg = false;
  bool too_many = w.too_many;
  double bound = 10;
  int candidate = 1;  // the least supersaturated present precipitate so far
  for (int p = 1; p <= NPR; ++p) {
    bool any = false;
    double si = 0;
    long product = 1;
    for (int i = 1; i <= s.NC; ++i) {
      int c = PXPR[i][p];
      if (c == 0) continue;
      any = true;
      si += HasTotal(s, i) ? c * s.L[i] : -100.0;
      product *= c;
    }
    if (!any) continue;  // a precipitate of nothing is never present
    // Every column up to NPR is a precipitate: a constant of exactly 0 (pKs 28
    // of M(OH)2 with pKe 14) is a real one, not an absence.
    si += s.LKS[p];
    // KEPT: the coefficient product is taken in 8 bits, unsigned (Zn(OH)2 gives 254).
    int q = static_cast<int>(product & 0xFF);
    if (si > 0 && q != 0 && si / q < bound) {
      bound = si / q;
      candidate = p;
    }
    if (si >= threshold) {
      s.present[p] = true;
      if (PXPR[1][p] < 0) s.neg = true;
      if (PXPR[1][p] > 0) s.pos = true;
      for (int i = 1; i <= s.NC; ++i)
        if (PXPR[i][p] != 0) s.inprec[i] = true;
      ++s.npres;
      if (s.npres >= s.NC) too_many = true;
    }
    if (too_many && s.npres > 0 && s.npres == s.H1) {
      too_many = false;
      s.present[candidate] = false;
      Recount();
      if (!s.init && !recheck)
        for (int i = 1; i <= s.NC; ++i)
          if (!s.off[i]) s.L[i] = s.speciation[i].log;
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
      for (int p = 1; p <= NPR; ++p)
        if (s.present[p]) sum += p;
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
  SimulationState& s = Sim();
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
  SimulationState& s = Sim();
  const int nc = s.NC;
  // With the buffer the proton balance is not solved, so it is neither
  // counted nor replaced; the condition still contains log h.
  const int lo = s.first;
  Tab<int, 1, kMaxComponents> count;
  Tab<bool, 1, 6> taken;
  int total = 0;
  for (int i = lo; i <= nc; ++i) {
    for (int p = 1; p <= NPR; ++p)
      if (s.present[p] && PXPR[i][p] != 0) ++count[i];
    total += count[i];
  }
  w.negative = false;
  while (total > 0) {
    bool progressed = false;
    for (int c = lo; c <= nc; ++c) {
      if (count[c] != 1) continue;
      int p = 1;
      while (p <= NPR && !(s.present[p] && !taken[p] && PXPR[c][p] != 0)) ++p;
      if (p > NPR) return false;
      taken[p] = true;
      progressed = true;
      for (int i = lo; i <= nc; ++i) {
        if (i == c || PXPR[i][p] == 0) continue;
        double factor = -static_cast<double>(PXPR[i][p]) / PXPR[c][p];
        s.R[i] += factor * s.R[c];
        if (i >= 2 && s.R[i] < -1e-4) w.negative = true;
        for (int k = 1; k <= nc; ++k) s.J[i][k] += factor * s.J[c][k];
      }
      double e = s.LKS[p];
      for (int i = 1; i <= nc; ++i)
        if (PXPR[i][p] != 0 && HasTotal(s, i)) e += PXPR[i][p] * s.L[i];
      double q = Exp10(e);
      s.R[c] = q - 1;
      for (int k = lo; k <= nc; ++k) s.J[c][k] = -q * PXPR[k][p];
      count[c] = 0;
      for (int i = lo; i <= nc; ++i)
        if (i != c && PXPR[i][p] != 0 && count[i] > 0) --count[i];
    }
    total = 0;
    for (int i = lo; i <= nc; ++i) total += count[i];
    if (!progressed) return false;
  }
  return true;
}

// Newton step d from J and R over the kept equations, limited to one
// decade. False when the system is singular.
bool LinearStep() {
  SimulationState& s = Sim();
  const int n = s.neq;
  const int f = s.first;
  double a[kMaxComponents + 1][kMaxComponents + 1];
  double b[kMaxComponents + 1];
  double x[kMaxComponents + 1];
  for (int p = 1; p <= n; ++p) {
    const int ip = s.idx.v[p - 1] - 1;
    b[p] = s.R.v[ip];
    x[p] = s.d.v[ip];
    const double* Jp = s.J.v[ip].v;
    for (int q = 1; q <= n; ++q) a[p][q] = Jp[s.idx.v[q - 1] - 1];
  }
  if (n > 2 || (n == 2 && !TAMPON)) {
    for (int p = f; p <= n; ++p) b[p] /= kLn10;
    for (int k = f; k <= n - 1; ++k) {
      int r = k;
      double big = 0;
      for (int i = k; i <= n; ++i) {
        if (std::fabs(a[i][k]) > big) {
          big = std::fabs(a[i][k]);
          r = i;
        }
      }
      if (big == 0) return false;
      if (r != k) {
        for (int j = k; j <= n; ++j) std::swap(a[k][j], a[r][j]);
        std::swap(b[k], b[r]);
      }
      for (int i = k + 1; i <= n; ++i) {
        double m = a[i][k] / a[k][k];
        if (m == 0) continue;
        // Column k below the pivot is not read again.
        for (int j = k + 1; j <= n; ++j) a[i][j] -= m * a[k][j];
        b[i] -= m * b[k];
      }
    }
    for (int k = n; k >= f; --k) {
      double sum = b[k];
      for (int j = k + 1; j <= n; ++j) sum -= a[k][j] * x[j];
      if (a[k][k] == 0) return false;
      x[k] = sum / a[k][k];
    }
  } else if (n == 1 && !TAMPON) {
    if (a[1][1] == 0) return false;
    x[1] = b[1] / (a[1][1] * kLn10);
  } else if (n == 2 && TAMPON) {
    if (a[2][2] == 0) return false;
    x[2] = b[2] / (a[2][2] * kLn10);
  } else {
    return true;  // nothing to solve
  }
  for (int p = f; p <= n; ++p) {
    double dp = x[p];
    if (!std::isfinite(dp)) return false;
    if (std::fabs(dp) > 1) {
      while (std::fabs(dp) > 1) dp /= 2;
    } else if (std::fabs(dp) < 1e-15) {
      dp = 0;
    }
    s.d[s.idx[p]] = dp;
  }
  return true;
}

// L += d, kept below Lmax.
void ApplyStep() {
  SimulationState& s = Sim();
  for (int i = s.first; i <= s.NC; ++i) {
    if (s.off[i]) continue;
    s.L[i] += s.d[i];
    if (s.L[i] > s.Lmax[i]) {
      if (s.init)
        s.L[i] -= s.d[i] / 2;
      else if (std::fabs(s.d[i]) < 0.01)
        s.L[i] = s.Lmax[i];
      // KEPT: a larger step may leave L above its bound for this iteration.
    }
  }
}

void LogsFromConcentrations() {
  SimulationState& s = Sim();
  for (int i = 1; i <= s.NC; ++i) s.L[i] = LogOrZero(s.C[i]);
  if (TAMPON) s.L[1] = -PHTAMPON;
}

// Starting concentrations of a first solve: free components reduced until
// no species exceeds the total of one of its components.
void InitialEstimate() {
  SimulationState& s = Sim();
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
  SimulationState& s = Sim();
  for (int i = 1; i <= s.NC; ++i) {
    SpeciationEntry& e = s.speciation[i];
    e.prev_log = e.log;
    e.log = s.L[i];
    if (first_solve) e.prev_conc = e.conc;
    e.conc = s.C[i];
  }
  for (int sp = 1; sp <= s.NS; ++sp) {
    SpeciationEntry& e = s.speciation[s.NC + sp];
    if (first_solve) {
      e.prev_conc = e.conc;
      e.prev_log = e.log;
    }
    e.conc = s.Cs[sp];
    e.log = s.Ls[sp];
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
  const SimulationState& s = Sim();
  constexpr double kSaturation = 1e-7;  // decades
  int coef[6][kMaxComponents] = {};
  int solids = 0;
  for (int p = 1; p <= NPR; ++p) {
    bool any = false, usable = true;
    double si = s.LKS[p];
    for (int i = 1; i <= s.NC; ++i) {
      int c = PXPR[i][p];
      if (c == 0) continue;
      any = true;
      if (i >= 2 && s.off[i]) usable = false;
      si += c * s.L[i];
    }
    usable = usable && any;
    if (s.present[p] ? !usable || !(std::fabs(si) <= kSaturation) : usable && si > kSaturation) return false;
    if (!s.present[p]) continue;
    int row = 0;
    for (int i = s.first; i <= s.NC; ++i)
      if (!s.off[i]) coef[solids][row++] = PXPR[i][p];
    ++solids;
  }
  double rest[kMaxComponents], scale[kMaxComponents];
  int rows = 0;
  for (int i = s.first; i <= s.NC; ++i) {
    if (s.off[i]) continue;
    double r = s.TOT[i] - s.C[i];
    double sc = std::fabs(s.TOT[i]) + s.C[i];
    const Sparse& z = sparse;
    for (int t = z.comp_begin[i - 1]; t < z.comp_begin[i]; ++t) {
      const int q = z.comp_species[t];
      if (!s.on.v[q]) continue;
      const double c = z.comp_coef[t];
      r -= c * s.Cs.v[q];
      sc += std::fabs(c) * s.Cs.v[q];
    }
    if (i == 1) {
      r += s.OH;
      sc += s.OH;
    }
    if (!std::isfinite(r)) return false;
    rest[rows] = r;
    scale[rows++] = sc;
  }
  return PrecipitatedAmountsHold(rows, solids, rest, scale, coef, kBalanceTolerance);
}

void Report(SolveResult& res) {
  const SimulationState& s = Sim();
  res.present_count = s.npres;
  for (int p = 1; p <= 6; ++p) res.present[p] = s.present[p];
}

}  // namespace

void PrepareSimulation() {
  SimulationState& s = Sim();
  s.NC = static_cast<integer>(NCT + 1);
  for (int i = 1; i <= kMaxComponents; ++i)
    for (int sp = 1; sp <= kMaxSpecies; ++sp) s.MS[i][sp] = 0;
  int ns = 0;
  for (int j = 1; j <= NCT; ++j) {
    int protons = 0;
    for (int n = PNPK[j]; n >= 1; --n) {
      if (!(PPKA[j][n] > 0)) continue;
      ++ns;
      ++protons;
      s.MS[j + 1][ns] = 1;
      s.MS[1][ns] = static_cast<integer>(protons);
    }
  }
  // The protonated forms actually created: the usual count (PNPK less one
  // for a missing first pKa) differs when a middle pKa is 0.
  NH = static_cast<integer>(ns);
  for (int k = 1; k <= NCPLX; ++k) {
    ++ns;
    for (int i = 1; i <= s.NC; ++i) s.MS[i][ns] = PXST[i][k];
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
  SimulationState& s = Sim();
  RunCheck check;
  const double f = r - 1;
  s.run = static_cast<integer>(r);
  s.V0 = f * DVO + VO;
  s.Vmax = f * DVM + VM;
  if (s.V0 <= 0) {
    check.ok = false;
    check.initial_volume_refused = true;
    VO = 10;
  }
  if (s.Vmax <= 0) {
    check.last_volume_refused = true;
    VM = 10;
  }
  const int nc = s.NC;
  for (int i = 1; i <= kMaxComponents; ++i) {
    s.C0[i] = i <= nc ? f * DCINI[i] + PCINI[i] : 0;
    s.CT[i] = i <= nc ? f * DCTIT[i] + PCTIT[i] : 0;
    if (i >= 2) {
      if (s.C0[i] < 0) s.C0[i] = 0;
      if (s.CT[i] < 0) s.CT[i] = 0;
    }
    s.absent[i] = i >= 2 && (i > nc || (s.C0[i] == 0 && s.CT[i] == 0));
  }
  int sp = 0;
  for (int j = 1; j <= NCT; ++j) {
    double sum = 0;
    for (int n = PNPK[j]; n >= 1; --n) {
      if (!(PPKA[j][n] > 0)) continue;
      sum += f * DPKA[j][n] + PPKA[j][n];
      s.LB[++sp] = sum;
    }
  }
  for (int k = 1; k <= NCPLX; ++k) {
    double lb = f * DPKD[k] + PPKD[k];
    if (PXST[1][k] < 0) lb += PXST[1][k] * PKI;
    s.LB[++sp] = lb;
  }
  for (int p = 1; p <= NPR; ++p) {
    double lks = f * DPKS[p] + PPKS[p];
    if (PXPR[1][p] < 0) lks += PXPR[1][p] * PKI;
    s.LKS[p] = lks;
  }
  s.KW = Pow10(-PKI);
  bool complex_active = false;
  for (int q = 1; q <= s.NS; ++q) {
    bool act = true;
    for (int i = 2; i <= nc; ++i)
      if (s.MS[i][q] != 0 && s.absent[i]) act = false;
    s.active[q] = act;
    if (act && q > NH) complex_active = true;
  }
  if (complex_active || NPR >= 1) PABSEUL = false;
  for (int p = 1; p <= 6; ++p) s.accepted[p] = s.accepted_before[p] = s.present[p] = false;
  s.npres = s.npres_last = s.npres_before = 0;
  s.first = TAMPON ? 2 : 1;
  s.init = true;
  return check;
}

bool TotalsAt(double v) {
  SimulationState& s = Sim();
  const double volume = s.V0 + v;
  if (!(volume > 0)) return false;
  s.v = v;
  const int nc = s.NC;
  for (int i = 1; i <= nc; ++i) s.TOT[i] = (s.C0[i] * s.V0 + s.CT[i] * v) / volume;
  if (TAMPON) s.TOT[1] = 0;
  s.neq = 0;
  for (int i = 1; i <= nc; ++i) {
    s.off[i] = i >= 2 && (s.absent[i] || !(s.TOT[i] > 0));
    if (!s.off[i]) s.idx[++s.neq] = static_cast<integer>(i);
  }
  for (int q = 1; q <= s.NS; ++q) {
    bool on = s.active[q];
    for (int i = 2; i <= nc && on; ++i)
      if (s.MS[i][q] != 0 && s.off[i]) on = false;
    s.on[q] = on;
  }
  RefreshSparse();
  return true;
}

SolveResult SolveAt(double v, const SolveOptions& options) {
  SimulationState& s = Sim();
  SolveResult res;
  if (!TotalsAt(v)) {
    s.nonconv = true;
    res.status = SolveStatus::Refused;
    Report(res);
    return res;
  }
  const int nc = s.NC;
  // The previous point's solution, for the second method.
  const Tab<double, 1, kMaxComponents> entry_logs = s.L;
  const bool warm = !s.init;
  for (int i = 1; i <= nc; ++i) {
    s.d[i] = 0;
    if (s.off[i]) s.L[i] = s.C[i] = 0;
  }
  if (TAMPON) s.L[1] = -PHTAMPON;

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
    if (TAMPON) {
      s.C[1] = Pow10(-PHTAMPON);
      s.L[1] = -PHTAMPON;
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

  SolveWork w;
  bool converged = false;
  bool stalled = false;
  while (true) {
    w.iteration = ++res.iterations;
    ApplyStep();
    if (NPR > 0) {
      if (w.frozen && ++w.freeze_count > w.freeze_limit) {
        w.frozen = false;
        w.freeze_limit += 5;
      }
      if (!w.frozen && (s.init || w.iteration > options.test_threshold)) PresenceTest(0, false, w);
    }
    FreeConcentrations();
    SpeciesConcentrations();
    Residuals();
    Jacobian();
    w.negative = false;
    if (s.npres > 0 && !Eliminate(w)) {
      stalled = true;
      break;
    }
    if (!LinearStep()) {
      stalled = true;
      break;
    }
    bool done = false;
    if (w.iteration >= 3) {
      done = true;
      for (int i = s.first; i <= nc; ++i)
        if (std::fabs(s.d[i]) > 1e-5) done = false;
      if (done && s.npres > 0) {
        bool bad = w.negative;
        for (int i = 2; i <= nc; ++i)
          if (s.inprec[i] && s.Rs[i] < -1e-8) bad = true;
        if (s.inprec[1] && !(s.pos && s.neg) && ((s.Rs[1] > 0 && s.neg) || (s.Rs[1] < 0 && s.pos))) bad = true;
        if (bad) {
          done = false;
          w.too_many = true;
        }
      }
    }
    if (done && NPR > 0 && w.iteration < limit && RecheckChanges(w)) done = false;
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
    // The stepwise method can stop on a wrong set of precipitates or short
    // of the balances (its step test is on the logs): checked here.
    if (options.second_method && !ConvergedPointHolds()) {
      converged = false;
      stalled = true;
    }
  }
  if (!converged && options.second_method) {
    EquilibriumResult eq = SolveEquilibrium(entry_logs, warm);
    if (eq.ok) {
      for (int i = 1; i <= nc; ++i) s.L[i] = eq.L[i];
      s.present = eq.present;
      Recount();
      FreeConcentrations();
      SpeciesConcentrations();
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

  if (NPR > 0) {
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
  SimulationState& s = Sim();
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
  SimulationState& s = Sim();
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
  for (int j = 1; j <= NCT; ++j) {
    Tab<double, 1, 4> K;
    int m = 0;
    for (int n = PNPK[j]; n >= 1; --n)
      if (PPKA[j][n] > 0) K[++m] = Pow10(f * DPKA[j][n] + PPKA[j][n]);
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
  for (int j = 1; j <= NCT; ++j) {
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

}  // namespace kx
