// Systems the stepwise method alone could not solve at every volume: many
// precipitates, extreme constants, tiny totals, and random systems at the
// model's limits. Every point must converge with its balances met.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "simulation/random_systems.h"
#include "simulation/systems.h"

namespace kx {
namespace {

using testsys::TitrationCount;

TitrationCount Titrate(const SystemSpec& spec, int points) {
  ResetState();
  EXPECT_TRUE(testsys::Prepare(spec));
  return testsys::TitrateAndCheck(points);
}

void ExpectAllSound(const TitrationCount& c) {
  EXPECT_EQ(c.failed, 0);
  EXPECT_EQ(c.unsound, 0);
  EXPECT_EQ(c.first_failed, 0) << "a point was solved only from scratch";
}

TEST(Robustness, ThreeMetalsWithSixPrecipitates) {
  TitrationCount c = Titrate(testsys::ThreeMetalsSixSolids(), 1000);
  ExpectAllSound(c);
  // The phosphates and hydroxides come and go: the stepwise method needs
  // the second one somewhere along the curve.
  EXPECT_GT(c.second_method, 0);
}

TEST(Robustness, ExtremeConstantsAndTotals) {
  struct Case {
    const char* name;
    SystemSpec (*make)();
  };
  const Case cases[] = {
      {"AgCl pKs 46", [] { SystemSpec s = testsys::ChlorideSilver(); s.precipitates[0].constant = 46; return s; }},
      {"AgCl pKs 60", [] { SystemSpec s = testsys::ChlorideSilver(); s.precipitates[0].constant = 60; return s; }},
      {"Cu(NH3)4 log beta 80", [] { SystemSpec s = testsys::CopperAmmonia(); s.complexes[3].constant = 80; return s; }},
      {"totals 1e-50", [] {
         SystemSpec s = testsys::CopperAmmonia();
         s.beaker = {{"Cu2+", 1e-50}};
         s.burette = {{"NH3", 1e-50}};
         return s;
       }},
      {"AgCl totals 1e-55", [] {
         SystemSpec s = testsys::ChlorideSilver();
         s.beaker = {{"Cl-", 1e-55}};
         s.burette = {{"Ag+", 1e-55}};
         s.precipitates[0].constant = 120;
         return s;
       }},
      {"Mohr with pKs 50 chromate", [] { SystemSpec s = testsys::MohrTitration(); s.precipitates[1].constant = 50; return s; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectAllSound(Titrate(c.make(), 248));
  }
}

// Random systems at the model's limits; the seeds listed are ones the
// stepwise method failed on at most volumes.
TEST(Robustness, RandomSystemsConverge) {
  const int kept[] = {69, 209, 313, 653, 690, 725, 937, 947, 975, 8494};
  for (int seed : kept) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ExpectAllSound(Titrate(testsys::RandomSystem(static_cast<std::uint64_t>(seed)), 100));
  }
  TitrationCount total;
  for (int seed = 1; seed <= 300; ++seed) {
    ResetState();
    ASSERT_TRUE(testsys::Prepare(testsys::RandomSystem(static_cast<std::uint64_t>(seed)))) << seed;
    TitrationCount c = testsys::TitrateAndCheck(30);
    EXPECT_EQ(c.failed + c.unsound, 0) << "seed " << seed;
    total.points += c.points;
  }
  EXPECT_EQ(total.points, 300 * 30);
}

// A metal and a ligand at exact stoichiometry with a very insoluble solid
// (pKs 43 to 50): the solid holds all but 1e-24 of totals far larger, so
// the balances say nothing of the free concentrations below their
// rounding, and both methods used to wander there until their limits. The
// first case keeps the digits of the random system it came from.
TEST(Robustness, MetalAndLigandAtExactStoichiometry) {
  auto stoichiometric = [](std::vector<double> pka, std::vector<ReactionSpec> complexes, double pks, double c,
                           const char* titrant, double ct, double vmax) {
    SystemSpec s;
    s.constituents = {{"M", {}}, {"L", std::move(pka)}};
    s.complexes = std::move(complexes);
    s.precipitates = {{pks, {{"M", 1}, {"L", 1}}}};
    s.beaker = {{"M", c}, {"L", c}};
    s.burette = {{titrant, ct}};
    s.Vmax = vmax;
    return s;
  };
  struct Case {
    const char* what;
    SystemSpec spec;
  };
  const Case cases[] = {
      {"pKs 47.9, diacid ligand, by a strong acid",
       stoichiometric({2.1215832752840056, 6.1366329399951942}, {}, 47.884963548746995, 0.008310786397537448, "H+",
                      0.94014940431810246, 15.177150173006295)},
      {"pKs 43, hydroxo complexes, by a strong acid",
       stoichiometric({1.41},
                      {{18.4, {{"M", 1}, {"HO-", 1}}}, {14.92, {{"M", 1}, {"HO-", 2}}}, {14.51, {{"M", 1}, {"HO-", 3}}}},
                      42.97, 0.000988, "H+", 0.003986, 15.25)},
      {"pKs 49.6, ligand and hydroxo complexes, by a strong base",
       stoichiometric({},
                      {{5.33, {{"M", 1}, {"HO-", 1}}},
                       {6.2, {{"M", 1}, {"L", 2}}},
                       {10.15, {{"M", 1}, {"L", 3}}},
                       {18.62, {{"M", 1}, {"HO-", 4}}}},
                      49.58, 0.000129, "HO-", 0.112, 22.56)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetState();
    ASSERT_TRUE(testsys::Prepare(c.spec));
    g_state.simulation.init = true;
    EXPECT_TRUE(SolveAt(0).converged()) << "before the first drop";
    const TitrationCount count = testsys::TitrateAndCheck(63);
    EXPECT_EQ(count.failed, 0);
    EXPECT_EQ(count.unsound, 0);
  }
}

// The second method alone at every point the stepwise method solved,
// started from the previous point's solution as the solver starts it (its
// precipitates first in the set): the same precipitates and every balance
// met, including where nothing is left to solve (a buffer with every
// constituent absent) and where the set changes between the two volumes.
struct SecondMethodCount {
  int compared = 0;
  int set_changes = 0;
};

void CompareSecondMethod(const SystemSpec& spec, int points, SecondMethodCount& count) {
  ResetState();
  ASSERT_TRUE(testsys::Prepare(spec));
  SimulationState& sim = g_state.simulation;
  sim.init = true;
  Tab<double, 1, kMaxComponents> previous;
  Tab<bool, 1, 6> previous_present;
  bool have_previous = false;
  for (int k = 1; k <= points; ++k) {
    const double v = sim.Vmax * k / points;
    SolveResult r = SolveAt(v);
    sim.init = false;
    if (!r.converged()) {
      have_previous = false;
      sim.init = true;
      continue;
    }
    const Tab<double, 1, kMaxComponents> logs = sim.L;
    if (have_previous) {
      ASSERT_TRUE(TotalsAt(v));
      EquilibriumResult eq = SolveEquilibrium(previous, true);
      ASSERT_TRUE(eq.ok) << "volume " << v;
      EXPECT_TRUE(eq.present == r.present) << "volume " << v;
      EXPECT_TRUE(CheckEquilibrium(eq.L, eq.present, 1e-9)) << "volume " << v;
      ++count.compared;
      count.set_changes += !(previous_present == r.present);
    }
    previous = logs;
    previous_present = r.present;
    have_previous = true;
  }
}

TEST(Robustness, SecondMethodFromThePreviousPointAgreesWithTheStepwiseMethod) {
  SecondMethodCount count;
  for (SystemSpec (*make)() : {testsys::ThreeMetalsSixSolids, testsys::MohrTitration, testsys::ZincNaOH}) {
    CompareSecondMethod(make(), 248, count);
  }
  for (int seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    CompareSecondMethod(testsys::RandomSystem(static_cast<std::uint64_t>(seed)), 30, count);
  }
  EXPECT_GT(count.compared, 8000);
  EXPECT_GT(count.set_changes, 10);
}

}  // namespace
}  // namespace kx
