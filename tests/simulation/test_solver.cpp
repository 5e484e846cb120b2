// The solver's algorithm: species list and run constants, the linear step,
// absent components, the buffer, the presence and elimination of
// precipitates, refusals and failures, rebuild from stored logarithms.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/machine.h"
#include "simulation/program_solver.h"
#include "systems.h"

namespace kx {
namespace {

constexpr double kLn10 = 2.302585092994045684;

class SolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    ResetMachine();
  }
  SimulationState& sim = g_state.simulation;

  void Load(const SystemSpec& spec) {
    std::string error;
    ASSERT_TRUE(LoadSystem(spec, error)) << error;
    PrepareSimulation();
    ASSERT_TRUE(PrepareRun(1).ok);
  }
  double Ph() const { return -sim.L[1]; }
};

TEST_F(SolverTest, SpeciesListAndRunConstants) {
  // Given phosphate (three pKa), a dihydroxo complex and a hydroxide precipitate.
  SystemSpec s;
  s.constituents = {{"PO4 3-", {2.15, 7.20, 12.38}}, {"M2+", {}}};
  s.complexes = {{11.0, {{"M2+", 1}, {"HO-", 2}}}};
  s.precipitates = {{15.5, {{"M2+", 1}, {"HO-", 2}}}};
  s.beaker = {{"PO4 3-", 0.1}, {"M2+", 0.01}};
  Load(s);
  // Then the protonated forms come first, one proton more each, with the
  // running sums of the pKa from the last; hydroxide constants use pKe.
  EXPECT_EQ(sim.NC, 3);
  EXPECT_EQ(NH, 3);
  EXPECT_EQ(sim.NS, 4);
  for (int sp = 1; sp <= 3; ++sp) {
    EXPECT_EQ(sim.MS[1][sp], sp);
    EXPECT_EQ(sim.MS[2][sp], 1);
    EXPECT_EQ(sim.MS[3][sp], 0);
  }
  EXPECT_DOUBLE_EQ(sim.LB[1], 12.38);
  EXPECT_DOUBLE_EQ(sim.LB[2], 12.38 + 7.20);
  EXPECT_DOUBLE_EQ(sim.LB[3], 12.38 + 7.20 + 2.15);
  EXPECT_EQ(sim.MS[1][4], -2);
  EXPECT_EQ(sim.MS[3][4], 1);
  EXPECT_DOUBLE_EQ(sim.LB[4], 11.0 - 28.0);
  EXPECT_DOUBLE_EQ(sim.LKS[1], 15.5 - 28.0);
  EXPECT_FALSE(PABSEUL);
}

TEST_F(SolverTest, MissingPkaTakesNoSpecies) {
  // pKa 1 and 3 of a triprotic constituent, pKa 2 left at 0.
  SystemSpec s;
  s.constituents = {{"L", {}}};
  s.beaker = {{"L", 0.1}};
  Load(s);
  PNPK[1] = 3;
  PPKA[1][1] = 2;
  PPKA[1][3] = 9;
  PrepareSimulation();
  ASSERT_TRUE(PrepareRun(1).ok);
  EXPECT_EQ(NH, 2);
  EXPECT_DOUBLE_EQ(sim.LB[1], 9);
  EXPECT_DOUBLE_EQ(sim.LB[2], 11);
  EXPECT_EQ(sim.MS[1][2], 2);
  EXPECT_TRUE(SolveAt(1).converged());
}

TEST_F(SolverTest, IncrementsOfLaterRuns) {
  Load(testsys::EthanoicAcidNaOH());
  DPKA[1][1] = 0.5;
  DCINI[2] = 0.05;
  DVO = 2;
  PrepareRun(3);
  EXPECT_DOUBLE_EQ(sim.LB[1], 4.76 + 1.0);
  EXPECT_DOUBLE_EQ(sim.C0[2], 0.2);
  EXPECT_DOUBLE_EQ(sim.V0, 14);
}

TEST_F(SolverTest, StrongAcidStepIsResidualOverHPlusOH) {
  // No constituent: one equation, d = R / ((h + OH) ln 10).
  Load(testsys::StrongAcidStrongBase());
  ASSERT_TRUE(SolveAt(5).converged());
  sim.init = false;
  sim.L[1] = -1.5;  // away from the solution
  SolveOptions one;
  one.iteration_limit = 1;
  one.second_method = false;
  SolveResult r = SolveAt(6, one);
  EXPECT_EQ(r.status, SolveStatus::IterationLimit);
  EXPECT_EQ(sim.neq, 1);
  double h = std::pow(10.0, -1.5);
  EXPECT_DOUBLE_EQ(sim.J[1][1], h + sim.OH);
  double step = sim.R[1] / ((h + sim.OH) * kLn10);
  while (std::fabs(step) > 1) step /= 2;
  EXPECT_NEAR(sim.d[1], step, 1e-14);
}

TEST_F(SolverTest, LargeStepIsHalvedToOneDecade) {
  // Total chosen so that the first step from log h = -3 is 3.7 decades.
  SystemSpec s;
  s.V0 = 10;
  Load(s);
  const double h = 1e-3, oh = 1e-11;
  PCINI[1] = 3.7 * kLn10 * (h + oh) + h - oh;
  PrepareRun(1);
  sim.init = false;
  sim.L[1] = -3;
  SolveOptions one;
  one.iteration_limit = 1;
  SolveAt(0, one);
  EXPECT_NEAR(sim.d[1], 0.925, 1e-12);
}

TEST_F(SolverTest, WarmStartNeedsFewerIterations) {
  Load(testsys::PhosphoricAcidNaOH());
  SolveResult cold = SolveAt(12);
  ASSERT_TRUE(cold.converged());
  sim.init = false;
  SolveResult warm = SolveAt(12.1);
  ASSERT_TRUE(warm.converged());
  EXPECT_GE(warm.iterations, 3);  // convergence is tested from the third iteration
  EXPECT_LT(warm.iterations, cold.iterations);
}

TEST_F(SolverTest, AbsentConstituentIsLeftOut) {
  // Ethanoic acid with a second constituent that is in neither vessel.
  SystemSpec with = testsys::EthanoicAcidNaOH();
  with.constituents.push_back({"NH3", {9.24}});
  with.complexes = {{2.0, {{"NH3", 1}, {"CH3COO-", 1}}}};
  Load(with);
  EXPECT_TRUE(sim.absent[3]);
  EXPECT_TRUE(PABSEUL) << "the only complex is inactive";
  ASSERT_TRUE(SolveAt(5).converged());
  EXPECT_EQ(sim.neq, 2);
  EXPECT_EQ(sim.Cs[2], 0);  // NH4+
  EXPECT_EQ(sim.Cs[3], 0);  // the complex
  double ph_with = Ph();

  Load(testsys::EthanoicAcidNaOH());
  ASSERT_TRUE(SolveAt(5).converged());
  EXPECT_NEAR(ph_with, Ph(), 1e-9);
}

TEST_F(SolverTest, BurettComponentAtZeroVolumeIsLeftOut) {
  // At v = 0 the silver of the burette has no total: no silver species.
  Load(testsys::ChlorideSilver());
  SolveResult r = SolveAt(0);
  ASSERT_TRUE(r.converged());
  EXPECT_EQ(r.present_count, 0);
  EXPECT_EQ(sim.C[3], 0);
  for (int sp = 1; sp <= sim.NS; ++sp) EXPECT_EQ(sim.Cs[sp], 0);
  EXPECT_NEAR(Ph(), 7, 1e-9);
  EXPECT_NEAR(sim.C[2], 0.05, 1e-15);
}

TEST_F(SolverTest, BufferHoldsThePh) {
  SystemSpec s = testsys::EthanoicAcidNaOH();
  s.buffer = true;
  s.buffer_pH = 4.76;
  Load(s);
  EXPECT_EQ(sim.first, 2);
  ASSERT_TRUE(SolveAt(10).converged());
  EXPECT_DOUBLE_EQ(sim.L[1], -4.76);
  EXPECT_EQ(sim.R[1], 0);
  // At pH = pKa the acid and its base are half and half.
  EXPECT_NEAR(sim.C[2] / sim.Cs[1], 1, 1e-9);
  EXPECT_NEAR(sim.C[2] + sim.Cs[1], 0.05, 1e-12);
}

TEST_F(SolverTest, BufferWithHydroxidePrecipitate) {
  // At imposed pH 9, zinc hydroxide fixes free Zn2+ at Ks / [HO-]^2.
  SystemSpec s = testsys::ZincNaOH();
  s.buffer = true;
  s.buffer_pH = 9;
  Load(s);
  SolveResult r = SolveAt(1);
  ASSERT_TRUE(r.converged());
  ASSERT_EQ(r.present_count, 1);
  EXPECT_NEAR(sim.L[2], -15.8 + 10, 1e-9);
}

TEST_F(SolverTest, PrecipitateAtTotalOfExactlyOneMolar) {
  // Chloride 1 M in both vessels: its total is exactly 1 at every volume.
  SystemSpec s = testsys::ChlorideSilver();
  s.beaker = {{"Cl-", 1}, {"Ag+", 0.01}};
  s.burette = {{"Cl-", 1}};
  Load(s);
  SolveResult r = SolveAt(1);
  ASSERT_TRUE(r.converged());
  EXPECT_TRUE(r.present[1]);
  EXPECT_NEAR(sim.L[2] + sim.L[3] + 9.75, 0, 1e-9);
}

TEST_F(SolverTest, EliminationThatCannotProgressIsTakenOver) {
  // AgCl and Ag2Cl2 always saturate together and share both components:
  // no component belongs to a single present precipitate, so the stepwise
  // method stalls; the second method keeps one of the two.
  SystemSpec s = testsys::ChlorideSilver();
  s.precipitates = {{9.75, {{"Ag+", 1}, {"Cl-", 1}}}, {19.5, {{"Ag+", 2}, {"Cl-", 2}}}};
  Load(s);
  SolveOptions stepwise;
  stepwise.second_method = false;
  SolveResult r = SolveAt(2, stepwise);
  EXPECT_EQ(r.status, SolveStatus::Stalled);
  EXPECT_TRUE(sim.nonconv);
  r = SolveAt(2);
  ASSERT_TRUE(r.converged());
  EXPECT_TRUE(r.second_method);
  EXPECT_FALSE(sim.nonconv);
  EXPECT_EQ(r.present_count, 1);
  EXPECT_NEAR(sim.L[2] + sim.L[3] + 9.75, 0, 1e-9);
}

TEST_F(SolverTest, CoefficientProductZeroIn8Bits) {
  // 16 x 16 = 256: the product kept in 8 bits is 0 and is never divided by.
  Load(testsys::ChlorideSilver());
  PXPR[2][1] = 16;
  PXPR[3][1] = 16;
  PPKS[1] = 84;
  PrepareRun(1);
  SolveResult r = SolveAt(5);
  ASSERT_TRUE(r.converged());
  EXPECT_TRUE(r.present[1]);
  EXPECT_NEAR(16 * sim.L[2] + 16 * sim.L[3] + 84, 0, 1e-8);
}

TEST_F(SolverTest, PrecipitateWithoutComponentsIsNeverPresent) {
  Load(testsys::ChlorideSilver());
  NPR = 2;
  PPKS[2] = 5;  // typed constant, no coefficient yet
  PrepareRun(1);
  SolveResult r = SolveAt(5);
  ASSERT_TRUE(r.converged());
  EXPECT_FALSE(r.present[2]);
}

// A solubility constant that works out to exactly 0 is still a precipitate:
// a hydroxide with pKs = n x pKe, or a plain pKs of 0.
TEST_F(SolverTest, PrecipitateWithConstantOfZeroIsKept) {
  struct Case {
    const char* what;
    SystemSpec spec;
    double expected_sum;  // of the coefficient-weighted logs at saturation
  };
  SystemSpec zinc = testsys::ZincNaOH();
  zinc.precipitates[0].constant = 28;  // 2 x pKe
  zinc.buffer = true;
  zinc.buffer_pH = 9;
  SystemSpec silver = testsys::ChlorideSilver();
  silver.precipitates[0].constant = 0;
  silver.complexes.clear();  // the chloro complexes would keep Ag+ below saturation
  silver.beaker = {{"Cl-", 2}, {"Ag+", 2}};
  silver.burette = {{"Cl-", 2}};
  const Case cases[] = {
      {"Zn(OH)2 pKs 28", zinc, -18},  // log[Zn2+] = -28 + 2 x pOH
      {"AgCl pKs 0", silver, 0},      // log[Ag+] + log[Cl-] = 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetState();
    Load(c.spec);
    SolveResult r = SolveAt(1);
    ASSERT_TRUE(r.converged());
    EXPECT_TRUE(r.present[1]);
    const double sum = c.spec.buffer ? sim.L[2] : sim.L[2] + sim.L[3];
    EXPECT_NEAR(sum, c.expected_sum, 1e-6);
  }
}

TEST_F(SolverTest, RunWithoutInitialVolumeIsRefused) {
  Load(testsys::EthanoicAcidNaOH());
  VO = 0;
  RunCheck c = PrepareRun(1);
  EXPECT_FALSE(c.ok);
  EXPECT_TRUE(c.initial_volume_refused);
  EXPECT_EQ(VO, 10);
  Tab<double, 1, kMaxComponents> before = sim.TOT;
  SolveResult r = SolveAt(0);
  EXPECT_EQ(r.status, SolveStatus::Refused);
  EXPECT_TRUE(before == sim.TOT);
}

TEST_F(SolverTest, NegativeLastVolumeIsReportedNotRefused) {
  Load(testsys::EthanoicAcidNaOH());
  VM = -5;
  RunCheck c = PrepareRun(1);
  EXPECT_TRUE(c.ok);
  EXPECT_TRUE(c.last_volume_refused);
  EXPECT_EQ(VM, 10);
  EXPECT_EQ(sim.Vmax, -5);
  EXPECT_EQ(SolveAt(-20).status, SolveStatus::Refused);  // V0 + v < 0
}

TEST_F(SolverTest, IterationLimitLeavesTableOutsideInit) {
  Load(testsys::PhosphoricAcidNaOH());
  ASSERT_TRUE(SolveAt(5).converged());
  auto table = sim.speciation;
  sim.init = false;
  SolveOptions two;
  two.iteration_limit = 2;
  two.second_method = false;
  SolveResult r = SolveAt(25, two);
  EXPECT_EQ(r.status, SolveStatus::IterationLimit);
  EXPECT_TRUE(sim.nonconv);
  EXPECT_TRUE(table == sim.speciation);
}

TEST_F(SolverTest, TableKeepsPreviousColumns) {
  Load(testsys::EthanoicAcidNaOH());
  ASSERT_TRUE(SolveAt(20).converged());  // end state, as the sweep solves it first
  double end_log = sim.speciation[1].log;
  double end_conc = sim.speciation[2].conc;
  ASSERT_TRUE(SolveAt(0.01).converged());  // still init: previous columns take the end state
  EXPECT_EQ(sim.speciation[1].prev_log, end_log);
  EXPECT_EQ(sim.speciation[2].prev_conc, end_conc);
  double start_log = sim.speciation[1].log;
  sim.init = false;
  ASSERT_TRUE(SolveAt(0.02).converged());
  EXPECT_EQ(sim.speciation[1].prev_log, start_log);  // previous log: the point before
  EXPECT_EQ(sim.speciation[2].prev_conc, end_conc);  // previous concentrations: first solves only
}

TEST_F(SolverTest, RebuildFromStoredLogs) {
  Load(testsys::ChlorideSilver());
  ASSERT_TRUE(SolveAt(3).converged());
  auto table = sim.speciation;
  Tab<double, 1, kMaxComponents> logs;
  for (int i = 1; i <= sim.NC; ++i) logs[i] = sim.L[i];
  ASSERT_TRUE(SolveAt(7).converged());
  ASSERT_TRUE(RebuildFromLogs(3, logs));
  for (int e = 1; e <= sim.NC + sim.NS; ++e) {
    EXPECT_DOUBLE_EQ(sim.speciation[e].conc, table[e].conc) << "entry " << e;
    EXPECT_DOUBLE_EQ(sim.speciation[e].log, table[e].log) << "entry " << e;
  }
  ASSERT_TRUE(RebuildFromLogs(3, logs, true));
  EXPECT_DOUBLE_EQ(sim.speciation[3].prev_conc, table[3].conc);
}

TEST_F(SolverTest, LargestSystemFitsTheTables) {
  // 6 tetraprotic constituents and 12 complexes: 36 species.
  SystemSpec s;
  for (int k = 1; k <= 6; ++k) {
    std::string name = std::string("L").append(std::to_string(k));
    s.constituents.push_back({name, {2.0 + k * 0.1, 4.0, 7.0, 10.0 + k * 0.1}});
    s.beaker.push_back({name, 0.01});
  }
  for (int c = 0; c < 12; ++c)
    s.complexes.push_back({3.0, {{s.constituents[c % 6].name, 1}, {"HO-", 1 + c / 6}}});
  s.burette = {{"HO-", 0.1}};
  s.V0 = 10;
  s.Vmax = 30;
  Load(s);
  EXPECT_EQ(sim.NS, 36);
  sim.init = true;
  for (double v : {0.5, 10.0, 25.0}) {
    EXPECT_TRUE(SolveAt(v).converged()) << v;
    sim.init = false;
  }
}

TEST_F(SolverTest, PrecipitateNamesAreReportedOnChange) {
  Load(testsys::ZincNaOH());
  std::vector<testsys::Point> pts = testsys::Titrate(248);
  int changes = 0;
  for (std::size_t k = 1; k < pts.size(); ++k) {
    bool changed = pts[k].result.present_count != pts[k - 1].result.present_count;
    EXPECT_EQ(pts[k].result.names_changed, changed) << "v = " << pts[k].v;
    changes += changed;
  }
  EXPECT_EQ(changes, 1);  // the precipitate dissolves in the excess; it appeared before the first point
}

// A warm point takes its first concentrations from those the point before
// ended on. Whatever happens to the state between two points, each point
// must come out bit for bit as from the same state with nothing kept.
TEST_F(SolverTest, KeptConcentrationsNeverGoStale) {
  struct Case {
    const char* name;
    SystemSpec (*system)();
    bool buffer;
    void (*between)(SimulationState&, int k);  // before point k of 12
  };
  const Case cases[] = {
      {"in order", testsys::CopperAmmonia, false, [](SimulationState&, int) {}},
      {"spectator ion diluted", testsys::ThreeMetalsSixSolids, false, [](SimulationState&, int) {}},
      {"buffered", testsys::ZincNaOH, true, [](SimulationState&, int) {}},
      {"new buffer pH", testsys::ZincNaOH, true,
       [](SimulationState&, int k) {
         if (k == 6) g_state.frame.model.PHTAMPON = 9;
       }},
      // Concentrations written by others: only the logs may be read.
      {"concentrations overwritten", testsys::CopperAmmonia, false,
       [](SimulationState& s, int) {
         s.C.fill(1.0);
         s.Cs.fill(1.0);
         s.Ls.fill(0.5);
         s.OH = 1;
       }},
      {"rebuilt elsewhere", testsys::ChlorideSilver, false,
       [](SimulationState& s, int k) {
         Tab<double, 1, kMaxComponents> logs = s.L;
         for (int i = 1; i <= s.NC; ++i) logs[i] -= 0.25 * k;
         RebuildFromLogs(0, logs);
       }},
      // New constants with the same logs: a later run, continued warm.
      {"next run, new constant", testsys::CopperAmmonia, false,
       [](SimulationState& s, int k) {
         if (k != 6) return;
         g_state.frame.model.DPKD[1] = 0.5;
         PrepareRun(2);
         s.init = false;
       }},
      {"new pKe", testsys::ChlorideSilver, false,
       [](SimulationState& s, int k) {
         if (k != 6) return;
         g_state.frame.model.PKI = 13;
         PrepareRun(1);
         s.init = false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetState();
    SystemSpec spec = c.system();
    if (c.buffer) {
      spec.buffer = true;
      spec.buffer_pH = 8;
    }
    Load(spec);
    for (int k = 1; k <= 12; ++k) {
      c.between(sim, k);
      SimulationState fresh = sim;
      fresh.cache = SolverCache{};
      const double v = sim.Vmax * k / 12;
      const SolveResult kept = SolveAt(v);
      const SolveResult computed = kx::SolveAt(g_state.frame.model, fresh, v, {});
      ASSERT_EQ(kept.status, computed.status) << "point " << k;
      ASSERT_EQ(kept.iterations, computed.iterations) << "point " << k;
      for (int i = 1; i <= sim.NC; ++i) {
        ASSERT_EQ(sim.L[i], fresh.L[i]) << "point " << k << ", component " << i;
        ASSERT_EQ(sim.C[i], fresh.C[i]) << "point " << k << ", component " << i;
      }
      for (int q = 1; q <= sim.NS; ++q) ASSERT_EQ(sim.Cs[q], fresh.Cs[q]) << "point " << k << ", species " << q;
      ASSERT_TRUE(sim.speciation == fresh.speciation) << "point " << k;
      sim.init = false;
    }
  }
}

}  // namespace
}  // namespace kx
