// Random titrated systems at the limits of the model (6 constituents, 12
// complexes, 6 precipitates, constants over their whole ranges, totals from
// 1e-12 to 1 mol/l), and a titration of one that counts what went wrong.
// Shared by the robustness test and the stress tool.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "simulation/program_solver.h"

namespace kx::testsys {

// A small deterministic generator (splitmix64): the same seed gives the
// same system on every machine.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(Next() >> 11) * 0x1.0p-53); }
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1)); }
  bool Chance(double p) { return Uniform(0, 1) < p; }

 private:
  std::uint64_t state_;
};

inline SystemSpec RandomSystem(std::uint64_t seed) {
  Rng rng(seed * 0x2545F4914F6CDD1Dull + 1);
  SystemSpec s;
  const int nct = rng.Int(1, 6);
  std::vector<std::string> names;
  for (int j = 0; j < nct; ++j) {
    ConstituentSpec c;
    c.name = "X" + std::to_string(j + 1);
    const int npka = rng.Int(0, 4);
    double pka = rng.Uniform(0.2, 4);
    for (int n = 0; n < npka; ++n) {
      c.pka.push_back(pka);
      pka += rng.Uniform(0.5, 5);
      if (pka > 16) break;
    }
    names.push_back(c.name);
    s.constituents.push_back(c);
  }
  auto reaction = [&](double constant, int max_coef, bool hydroxide) {
    ReactionSpec r;
    r.constant = constant;
    const int parts = rng.Int(1, std::min(3, nct));
    std::vector<int> used;
    while (static_cast<int>(used.size()) < parts) {
      int j = rng.Int(0, nct - 1);
      bool seen = false;
      for (int u : used) seen = seen || u == j;
      if (!seen) used.push_back(j);
    }
    for (int j : used) r.stoichiometry.push_back({names[j], rng.Int(1, max_coef)});
    if (hydroxide && rng.Chance(0.5)) r.stoichiometry.push_back({"HO-", rng.Int(1, 4)});
    else if (rng.Chance(0.15)) r.stoichiometry.push_back({"H+", rng.Int(1, 2)});
    return r;
  };
  const int ncplx = rng.Int(0, 12);
  for (int k = 0; k < ncplx; ++k) s.complexes.push_back(reaction(rng.Uniform(-5, 80), 4, true));
  const int npr = rng.Int(0, 6);
  for (int p = 0; p < npr; ++p) s.precipitates.push_back(reaction(rng.Uniform(0.5, 60), 3, true));
  auto total = [&] { return std::pow(10.0, rng.Uniform(-12, 0)); };
  // Beaker: some constituents and an acid or a base; burette: others, or a base.
  for (int j = 0; j < nct; ++j)
    if (rng.Chance(0.6)) s.beaker.push_back({names[j], total()});
  s.beaker.push_back({rng.Chance(0.5) ? "H+" : "HO-", total()});
  for (int j = 0; j < nct; ++j)
    if (rng.Chance(0.35)) s.burette.push_back({names[j], total()});
  if (rng.Chance(0.7)) s.burette.push_back({rng.Chance(0.6) ? "HO-" : "H+", total()});
  s.V0 = rng.Uniform(1, 50);
  s.Vmax = rng.Uniform(1, 100);
  if (rng.Chance(0.1)) {
    s.buffer = true;
    s.buffer_pH = rng.Uniform(1, 13);
  }
  return s;
}

struct TitrationCount {
  int points = 0;
  int failed = 0;          // no equilibrium found, even from scratch
  int first_failed = 0;    // failed from the previous point (solved again from scratch)
  int second_method = 0;   // points the stepwise method left to the second one
  int unsound = 0;         // converged but a stored value not finite or a balance off
};

// Titrates the loaded, prepared system at n volumes in order, each from the
// previous point, again from scratch when that fails (as the calculator
// does), and checks every point.
inline TitrationCount TitrateAndCheck(int n, const SolveOptions& options = {}) {
  TitrationCount count;
  SimulationState& sim = g_state.simulation;
  sim.init = true;
  for (int k = 1; k <= n; ++k) {
    const double v = sim.Vmax * k / n;
    SolveResult r = SolveAt(v, options);
    if (!r.converged()) {
      ++count.first_failed;
      sim.init = true;
      r = SolveAt(v, options);
    }
    sim.init = false;
    ++count.points;
    if (!r.converged()) {
      ++count.failed;
      sim.init = true;
      continue;
    }
    count.second_method += r.second_method;
    bool sound = CheckEquilibrium(sim.L, r.present, 1e-9);
    for (int e = 1; e <= sim.NC + sim.NS; ++e)
      if (!std::isfinite(sim.speciation[e].conc) || !std::isfinite(sim.speciation[e].log)) sound = false;
    count.unsound += !sound;
  }
  return count;
}

}  // namespace kx::testsys
