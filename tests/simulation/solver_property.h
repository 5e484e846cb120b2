// Property run of the solver over random systems at the model's limits (up
// to 6 constituents, 12 complexes, 6 precipitates; pKa, log beta and pKs over
// wide ranges; totals from 1e-8 to 1 mol/l; V0 and Vmax from 1 to 100 ml),
// each solved along a titration as the sweep does it: every value the solver
// stores is finite, the mass balances hold to 1e-9 relative at a converged
// point, and a point that does not converge says so. Shared by the suite
// (a few hundred systems) and tools/bench (1e5).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "simulation/program_solver.h"

namespace kx::property {

struct Stats {
  long systems = 0;
  long refused = 0;          // specs LoadSystem or PrepareRun refused (must stay 0)
  long points = 0;
  long converged = 0;
  long not_converged = 0;    // reported as such (status and nonconv)
  long non_finite = 0;       // a stored value not finite
  long unbalanced = 0;       // a converged point off its mass balance
  long unbalanced_by[3] = {};  // of which off by up to 1e-6, up to 1e-3, more
  long unreported = 0;       // a failed point that did not say so
  double worst_balance = 0;  // largest relative mass-balance error at a converged point
  std::vector<std::string> faults;  // the first few, with the seed to replay them
  long systems_with_failures = 0;

  bool sound() const { return refused == 0 && non_finite == 0 && unbalanced == 0 && unreported == 0; }
};

inline double Uniform(std::mt19937_64& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}
inline int Int(std::mt19937_64& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
inline double LogUniform(std::mt19937_64& rng, double lo, double hi) {
  return std::pow(10.0, Uniform(rng, std::log10(lo), std::log10(hi)));
}

// A random system that LoadSystem accepts.
inline SystemSpec RandomSystem(std::mt19937_64& rng) {
  SystemSpec s;
  const int n = Int(rng, 1, 6);
  for (int k = 1; k <= n; ++k) {
    ConstituentSpec c;
    c.name = "C" + std::to_string(k);
    const int acidities = Int(rng, 0, 4);
    double pk = 0;
    for (int j = 0; j < acidities; ++j) {
      pk += Uniform(rng, 0.1, 14.0 / std::max(1, acidities) + 2);
      c.pka.push_back(pk);
    }
    s.constituents.push_back(c);
  }
  auto reaction = [&](double lo, double hi, int max_coef, bool precipitate) {
    ReactionSpec r;
    r.constant = Uniform(rng, lo, hi);
    const int parts = Int(rng, 1, std::min(n, 3));
    std::vector<int> which(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) which[static_cast<std::size_t>(k)] = k + 1;
    std::shuffle(which.begin(), which.end(), rng);
    for (int k = 0; k < parts; ++k)
      r.stoichiometry.emplace_back("C" + std::to_string(which[static_cast<std::size_t>(k)]), Int(rng, 1, max_coef));
    // Hydroxo or protonated forms now and then.
    const int h = Int(rng, 0, 5);
    if (h == 1) r.stoichiometry.emplace_back("HO-", Int(rng, 1, precipitate ? 3 : 4));
    if (h == 2) r.stoichiometry.emplace_back("H+", Int(rng, 1, 2));
    return r;
  };
  const int complexes = Int(rng, 0, 12);
  for (int c = 0; c < complexes; ++c) s.complexes.push_back(reaction(-5, 40, 6, false));
  const int precipitates = Int(rng, 0, 6);
  for (int p = 0; p < precipitates; ++p) s.precipitates.push_back(reaction(0, 50, 3, true));
  for (int k = 1; k <= n; ++k) {
    const std::string name = "C" + std::to_string(k);
    const int where = Int(rng, 0, 3);  // 0 beaker, 1 burette, 2 both, 3 neither
    if (where == 0 || where == 2) s.beaker.emplace_back(name, LogUniform(rng, 1e-8, 1));
    if (where == 1 || where == 2) s.burette.emplace_back(name, LogUniform(rng, 1e-8, 1));
  }
  switch (Int(rng, 0, 3)) {
    case 0: s.beaker.emplace_back("H+", LogUniform(rng, 1e-8, 1)); s.burette.emplace_back("HO-", LogUniform(rng, 1e-8, 1)); break;
    case 1: s.beaker.emplace_back("HO-", LogUniform(rng, 1e-8, 1)); s.burette.emplace_back("H+", LogUniform(rng, 1e-8, 1)); break;
    case 2: s.burette.emplace_back("H+", LogUniform(rng, 1e-8, 1)); break;
    default: break;
  }
  s.V0 = Uniform(rng, 1, 100);
  s.Vmax = Uniform(rng, 1, 100);
  s.PKI = 14;
  if (Int(rng, 0, 9) == 0) {
    s.buffer = true;
    s.buffer_pH = Uniform(rng, 1, 13);
  }
  return s;
}

// Least squares over the columns of a (rows x cols, row-major in a[row][col])
// not dropped: the amounts n minimising |b - a n|, by Householder reflections.
// A column that depends on those before it gets amount 0.
inline void LeastSquares(int rows, int cols, const double (*a)[6], const double* b, const bool* dropped, double* n) {
  double q[kMaxComponents][6], y[kMaxComponents];
  for (int r = 0; r < rows; ++r) {
    y[r] = b[r];
    for (int c = 0; c < cols; ++c) q[r][c] = a[r][c];
  }
  int pivot_col[6], pivots = 0;
  for (int c = 0; c < cols; ++c) {
    n[c] = 0;
    if (dropped[c]) continue;
    const int k = pivots;
    double size = 0, rest = 0;
    for (int r = 0; r < rows; ++r) size += a[r][c] * a[r][c];
    for (int r = k; r < rows; ++r) rest += q[r][c] * q[r][c];
    if (k >= rows || !(rest > 1e-24 * size)) continue;  // dependent on the columns before
    const double alpha = q[k][c] > 0 ? -std::sqrt(rest) : std::sqrt(rest);
    double v[kMaxComponents] = {};
    for (int r = k; r < rows; ++r) v[r] = q[r][c];
    v[k] -= alpha;
    double vv = 0;
    for (int r = k; r < rows; ++r) vv += v[r] * v[r];
    auto reflect = [&](auto&& get) {
      double dot = 0;
      for (int r = k; r < rows; ++r) dot += v[r] * get(r);
      const double f = 2 * dot / vv;
      for (int r = k; r < rows; ++r) get(r) -= f * v[r];
    };
    for (int j = c; j < cols; ++j) reflect([&](int r) -> double& { return q[r][j]; });
    reflect([&](int r) -> double& { return y[r]; });
    pivot_col[pivots++] = c;
  }
  for (int k = pivots - 1; k >= 0; --k) {
    double sum = y[k];
    for (int j = k + 1; j < pivots; ++j) sum -= q[k][pivot_col[j]] * n[pivot_col[j]];
    n[pivot_col[k]] = sum / q[k][pivot_col[k]];
  }
}

// Relative error of the mass balances at the current point. Each balance
// is taken relative to the sum of its terms: the total, every dissolved
// term and every precipitated one (a precipitated hydroxide and a
// precipitated protonated salt can hold far more protons than the proton
// total, which may be 0). The part of each total not dissolved must be
// made of the present precipitates in non-negative amounts: the amounts are
// the least-squares fit to it, rows weighted by their scale, a precipitate
// whose fitted amount comes out negative being fitted again without it.
inline double BalanceError(double v) {
  const SimulationState& s = g_state.simulation;
  const int nc = s.NC;
  const double volume = s.V0 + v;
  // A buffered pH is held by whatever it takes: no proton balance.
  const int first = TAMPON ? 2 : 1;
  const int rows = nc - first + 1;
  double rest[kMaxComponents] = {}, dissolved_scale[kMaxComponents] = {}, scale[kMaxComponents] = {};
  for (int i = first; i <= nc; ++i) {
    const double total = (s.C0[i] * s.V0 + s.CT[i] * v) / volume;
    const double h = s.speciation[i].conc;
    double dissolved = h, sc = std::fabs(total) + std::fabs(h);
    if (i == 1) {
      dissolved -= s.OH;
      sc += s.OH;
    }
    for (int sp = 1; sp <= s.NS; ++sp) {
      const double c = s.speciation[nc + sp].conc;
      dissolved += s.MS[i][sp] * c;
      sc += std::abs(s.MS[i][sp]) * c;
    }
    rest[i - first] = total - dissolved;
    dissolved_scale[i - first] = scale[i - first] = sc > 0 ? sc : 1e-300;
  }
  int present[6], m = 0;
  for (int p = 1; p <= NPR; ++p)
    if (s.present[p]) present[m++] = p;
  double amount[6] = {};
  // The weights depend on the amounts: fitted again with the amounts found.
  for (int pass = 0; m > 0 && pass < 3; ++pass) {
    double a[kMaxComponents][6], b[kMaxComponents];
    for (int r = 0; r < rows; ++r) {
      b[r] = rest[r] / scale[r];
      for (int x = 0; x < m; ++x) a[r][x] = PXPR[r + first][present[x]] / scale[r];
    }
    bool dropped[6] = {};
    for (int tries = 0; tries < m; ++tries) {
      LeastSquares(rows, m, a, b, dropped, amount);
      int worst = -1;
      double worst_value = 0;
      for (int x = 0; x < m; ++x) {
        double size = 0;
        for (int r = 0; r < rows; ++r) size = std::max(size, std::fabs(a[r][x]));
        if (amount[x] * size < worst_value) {
          worst_value = amount[x] * size;
          worst = x;
        }
      }
      if (worst < 0) break;
      dropped[worst] = true;
    }
    for (int x = 0; x < m; ++x)
      if (dropped[x] || amount[x] < 0) amount[x] = 0;
    for (int r = 0; r < rows; ++r) {
      scale[r] = dissolved_scale[r];
      for (int x = 0; x < m; ++x) scale[r] += std::fabs(PXPR[r + first][present[x]] * amount[x]);
    }
  }
  double worst = 0;
  for (int r = 0; r < rows; ++r) {
    double e = rest[r];
    for (int x = 0; x < m; ++x) e -= PXPR[r + first][present[x]] * amount[x];
    worst = std::max(worst, std::fabs(e) / scale[r]);
  }
  return worst;
}

inline bool StoredFinite() {
  const SimulationState& s = g_state.simulation;
  if (!std::isfinite(s.OH)) return false;
  for (int i = 1; i <= s.NC + s.NS; ++i)
    if (!std::isfinite(s.speciation[i].conc) || !std::isfinite(s.speciation[i].log)) return false;
  for (int i = 1; i <= s.NC; ++i)
    if (!std::isfinite(s.L[i]) || !std::isfinite(s.C[i])) return false;
  return true;
}

// One system from seed, `points` volumes from 0 to Vmax in order, each from
// the previous solution, a failed one solved again from scratch as the
// calculator does.
inline void RunSystem(std::uint64_t seed, int points, Stats& st) {
  std::mt19937_64 rng(seed);
  SystemSpec spec = RandomSystem(rng);
  ResetState();
  ++st.systems;
  auto fault = [&](const std::string& what, double v) {
    if (st.faults.size() < 12) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "seed %llu v=%.6g ml: %s", static_cast<unsigned long long>(seed), v, what.c_str());
      st.faults.push_back(buf);
    }
  };
  std::string error;
  if (!LoadSystem(spec, error)) {
    ++st.refused;
    fault("refused: " + error, 0);
    return;
  }
  PrepareSimulation();
  if (!PrepareRun(1).ok) {
    ++st.refused;
    fault("run refused", 0);
    return;
  }
  SimulationState& sim = g_state.simulation;
  const double vmax = sim.Vmax;
  bool failed_any = false;
  sim.init = true;
  for (int k = 0; k < points; ++k) {
    const double v = vmax * k / (points - 1);
    ++st.points;
    SolveResult r = SolveAt(v);
    if (!r.converged()) {
      sim.init = true;
      r = SolveAt(v);
    }
    sim.init = false;
    if (!r.converged()) {
      ++st.not_converged;
      failed_any = true;
      if (!sim.nonconv) {
        ++st.unreported;
        fault("failure not flagged", v);
      }
      sim.init = true;  // the next point starts afresh
      continue;
    }
    ++st.converged;
    if (sim.nonconv) {
      ++st.unreported;
      fault("converged but flagged as failed", v);
    }
    if (!StoredFinite()) {
      ++st.non_finite;
      fault("non-finite value stored", v);
      continue;
    }
    const double e = BalanceError(v);
    st.worst_balance = std::max(st.worst_balance, e);
    if (!(e <= 1e-9)) {
      ++st.unbalanced;
      ++st.unbalanced_by[e <= 1e-6 ? 0 : e <= 1e-3 ? 1 : 2];
      char buf[64];
      std::snprintf(buf, sizeof buf, "mass balance off by %.3g relative", e);
      fault(buf, v);
    }
  }
  if (failed_any) ++st.systems_with_failures;
}

inline void Print(const Stats& st, std::FILE* out) {
  std::fprintf(out,
               "systems %ld (refused %ld), points %ld: converged %ld, not converged %ld (reported), "
               "systems with a failed point %ld\n"
               "non-finite stored %ld, mass balance off %ld (by <= 1e-6: %ld, <= 1e-3: %ld, more: %ld), "
               "unreported %ld, worst balance %.3g\n",
               st.systems, st.refused, st.points, st.converged, st.not_converged, st.systems_with_failures,
               st.non_finite, st.unbalanced, st.unbalanced_by[0], st.unbalanced_by[1], st.unbalanced_by[2],
               st.unreported, st.worst_balance);
  for (const std::string& f : st.faults) std::fprintf(out, "  %s\n", f.c_str());
}

}  // namespace kx::property
