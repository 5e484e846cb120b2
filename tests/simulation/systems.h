// Titrations used by the solver tests and benchmarks, with textbook
// constants (25 °C, pKe 14). Totals: the proton balance counts each acid's
// protons above its base form, minus the strong base.
#pragma once

#include <vector>

#include "simulation/program_solver.h"

namespace kx::testsys {

// HCl 0.1 M (10 ml) by NaOH 0.1 M.
inline SystemSpec StrongAcidStrongBase() {
  SystemSpec s;
  s.beaker = {{"H+", 0.1}};
  s.burette = {{"HO-", 0.1}};
  s.V0 = 10;
  s.Vmax = 20;
  return s;
}

// Ethanoic acid 0.1 M (10 ml, pKa 4.76) by NaOH 0.1 M.
inline SystemSpec EthanoicAcidNaOH() {
  SystemSpec s;
  s.constituents = {{"CH3COO-", {4.76}}};
  s.beaker = {{"H+", 0.1}, {"CH3COO-", 0.1}};
  s.burette = {{"HO-", 0.1}};
  s.V0 = 10;
  s.Vmax = 20;
  return s;
}

// Phosphoric acid 0.1 M (10 ml) by NaOH 0.1 M.
inline SystemSpec PhosphoricAcidNaOH() {
  SystemSpec s;
  s.constituents = {{"PO4 3-", {2.15, 7.20, 12.38}}};
  s.beaker = {{"H+", 0.3}, {"PO4 3-", 0.1}};
  s.burette = {{"HO-", 0.1}};
  s.V0 = 10;
  s.Vmax = 40;
  return s;
}

// Copper(II) 0.01 M (10 ml) by ammonia 0.1 M: ammine and hydroxo complexes.
inline SystemSpec CopperAmmonia() {
  SystemSpec s;
  s.constituents = {{"NH3", {9.24}}, {"Cu2+", {}}};
  s.complexes = {
      {4.01, {{"Cu2+", 1}, {"NH3", 1}}},  {7.45, {{"Cu2+", 1}, {"NH3", 2}}},
      {10.27, {{"Cu2+", 1}, {"NH3", 3}}}, {12.35, {{"Cu2+", 1}, {"NH3", 4}}},
      {6.50, {{"Cu2+", 1}, {"HO-", 1}}},  {11.80, {{"Cu2+", 1}, {"HO-", 2}}},
      {15.10, {{"Cu2+", 1}, {"HO-", 3}}}, {16.40, {{"Cu2+", 1}, {"HO-", 4}}},
  };
  s.beaker = {{"Cu2+", 0.01}};
  s.burette = {{"NH3", 0.1}};
  s.V0 = 10;
  s.Vmax = 20;
  return s;
}

// Chloride 0.05 M (10 ml) by silver nitrate 0.1 M: AgCl (pKs 9.75) and the
// chloro complexes.
inline SystemSpec ChlorideSilver() {
  SystemSpec s;
  s.constituents = {{"Cl-", {}}, {"Ag+", {}}};
  s.complexes = {{3.31, {{"Ag+", 1}, {"Cl-", 1}}}, {5.25, {{"Ag+", 1}, {"Cl-", 2}}}};
  s.precipitates = {{9.75, {{"Ag+", 1}, {"Cl-", 1}}}};
  s.beaker = {{"Cl-", 0.05}};
  s.burette = {{"Ag+", 0.1}};
  s.V0 = 10;
  s.Vmax = 10;
  return s;
}

// Zinc(II) 0.01 M (10 ml) by NaOH 1 M: Zn(OH)2 (pKs 15.8) appears, then
// dissolves as zincate Zn(OH)4 2-.
inline SystemSpec ZincNaOH() {
  SystemSpec s;
  s.constituents = {{"Zn2+", {}}};
  s.complexes = {
      {5.00, {{"Zn2+", 1}, {"HO-", 1}}},
      {10.20, {{"Zn2+", 1}, {"HO-", 2}}},
      {13.90, {{"Zn2+", 1}, {"HO-", 3}}},
      {15.50, {{"Zn2+", 1}, {"HO-", 4}}},
  };
  s.precipitates = {{15.8, {{"Zn2+", 1}, {"HO-", 2}}}};
  s.beaker = {{"Zn2+", 0.01}};
  s.burette = {{"HO-", 1.0}};
  s.V0 = 10;
  s.Vmax = 5;
  return s;
}

// Chloride 0.05 M with chromate 0.005 M (10 ml) by silver nitrate 0.1 M:
// AgCl, then Ag2CrO4 (pKs 11.95) past equivalence; HCrO4- pKa 6.5.
inline SystemSpec MohrTitration() {
  SystemSpec s;
  s.constituents = {{"Cl-", {}}, {"CrO4 2-", {6.5}}, {"Ag+", {}}};
  s.complexes = {{3.31, {{"Ag+", 1}, {"Cl-", 1}}}, {5.25, {{"Ag+", 1}, {"Cl-", 2}}}};
  s.precipitates = {{9.75, {{"Ag+", 1}, {"Cl-", 1}}}, {11.95, {{"Ag+", 2}, {"CrO4 2-", 1}}}};
  s.beaker = {{"Cl-", 0.05}, {"CrO4 2-", 0.005}};
  s.burette = {{"Ag+", 0.1}};
  s.V0 = 10;
  s.Vmax = 10;
  return s;
}

// Copper, zinc and nickel with ammonia, chloride and phosphate: 12 ammine
// complexes and the three hydroxides and three phosphates.
inline SystemSpec ThreeMetalsSixSolids() {
  SystemSpec s;
  s.constituents = {{"NH3", {9.24}}, {"Cl-", {}}, {"PO4 3-", {2.15, 7.20, 12.38}},
                    {"Cu2+", {}},    {"Zn2+", {}}, {"Ni2+", {}}};
  s.complexes = {
      {4.01, {{"Cu2+", 1}, {"NH3", 1}}}, {7.45, {{"Cu2+", 1}, {"NH3", 2}}},
      {10.27, {{"Cu2+", 1}, {"NH3", 3}}}, {12.35, {{"Cu2+", 1}, {"NH3", 4}}},
      {2.37, {{"Zn2+", 1}, {"NH3", 1}}}, {4.81, {{"Zn2+", 1}, {"NH3", 2}}},
      {7.31, {{"Zn2+", 1}, {"NH3", 3}}}, {9.46, {{"Zn2+", 1}, {"NH3", 4}}},
      {2.80, {{"Ni2+", 1}, {"NH3", 1}}}, {5.04, {{"Ni2+", 1}, {"NH3", 2}}},
      {6.77, {{"Ni2+", 1}, {"NH3", 3}}}, {7.96, {{"Ni2+", 1}, {"NH3", 4}}},
  };
  s.precipitates = {
      {19.7, {{"Cu2+", 1}, {"HO-", 2}}}, {15.8, {{"Zn2+", 1}, {"HO-", 2}}},
      {15.2, {{"Ni2+", 1}, {"HO-", 2}}}, {36.9, {{"Cu2+", 3}, {"PO4 3-", 2}}},
      {30.3, {{"Ni2+", 3}, {"PO4 3-", 2}}}, {35.3, {{"Zn2+", 3}, {"PO4 3-", 2}}},
  };
  s.beaker = {{"Cu2+", 0.01}, {"Zn2+", 0.01}, {"Ni2+", 0.01}, {"Cl-", 0.06}, {"PO4 3-", 0.005}, {"H+", 0.02}};
  s.burette = {{"NH3", 1.0}};
  s.V0 = 10;
  s.Vmax = 5;
  return s;
}

struct Point {
  double v = 0;
  SolveResult result;
  Tab<SpeciationEntry, 1, kSpeciationEntries> table;
};

// Loads a system and prepares run 1 (false on a bad spec).
inline bool Prepare(const SystemSpec& spec) {
  std::string error;
  if (!LoadSystem(spec, error)) return false;
  PrepareSimulation();
  return PrepareRun(1).ok;
}

// n volumes Vmax k / n, k = 1..n, solved in order from the previous point,
// the first from scratch, as the sweep does.
inline std::vector<Point> Titrate(int n) {
  std::vector<Point> points;
  SimulationState& sim = g_state.simulation;
  sim.init = true;
  for (int k = 1; k <= n; ++k) {
    Point p;
    p.v = sim.Vmax * k / n;
    p.result = SolveAt(p.v);
    sim.init = false;
    p.table = sim.speciation;
    points.push_back(p);
  }
  return points;
}

}  // namespace kx::testsys
