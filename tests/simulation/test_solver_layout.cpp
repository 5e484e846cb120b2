// The solver keeps the stoichiometric and precipitate matrices as lists
// from solve to solve: a solve must give the same bits whatever was solved
// before it, when the system, the species on or the precipitates change.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "simulation/program_solver.h"
#include "systems.h"

namespace kx {
namespace {

SimulationState& sim = g_state.simulation;

void Load(const SystemSpec& spec) {
  ResetState();
  ASSERT_TRUE(testsys::Prepare(spec));
}

// Every value of the table of every point, as bytes.
std::vector<unsigned char> Bytes(const std::vector<testsys::Point>& points) {
  std::vector<unsigned char> out;
  for (const testsys::Point& p : points) {
    const auto* b = reinterpret_cast<const unsigned char*>(&p.table);
    out.insert(out.end(), b, b + sizeof p.table);
    out.push_back(static_cast<unsigned char>(p.result.status));
    out.push_back(static_cast<unsigned char>(p.result.iterations));
  }
  return out;
}

// The current values of the table (the previous ones depend on the solve before).
void ExpectSameCurrentValues(const Tab<SpeciationEntry, 1, kSpeciationEntries>& expected) {
  for (int e = 1; e <= sim.NC + sim.NS; ++e) {
    EXPECT_EQ(std::memcmp(&sim.speciation[e].conc, &expected[e].conc, sizeof(double)), 0) << e;
    EXPECT_EQ(std::memcmp(&sim.speciation[e].log, &expected[e].log, sizeof(double)), 0) << e;
  }
}

// Copper and ammonia with a hydroxide; the other system has the same numbers
// of components, species and precipitates, other coefficients.
SystemSpec CopperWithSolid() {
  SystemSpec s = testsys::CopperAmmonia();
  s.precipitates = {{19.7, {{"Cu2+", 1}, {"HO-", 2}}}};
  return s;
}
SystemSpec OtherCoefficients() {
  SystemSpec s = CopperWithSolid();
  s.complexes[1] = {8.0, {{"Cu2+", 1}, {"NH3", 1}, {"HO-", 1}}};
  s.complexes[6] = {18.0, {{"Cu2+", 2}, {"HO-", 3}}};
  s.precipitates = {{15.0, {{"Cu2+", 1}, {"NH3", 1}, {"HO-", 2}}}};
  return s;
}

// A titration of spec right after one of a system of another size, or
// after a titration of `before`.
std::vector<unsigned char> TitrationAfter(const SystemSpec& before, const SystemSpec& spec) {
  Load(before);
  testsys::Titrate(16);
  Load(spec);
  return Bytes(testsys::Titrate(64));
}

TEST(SolverLayout, SameSizedSystemsDoNotShareTheirMatrices) {
  const SystemSpec other_size = testsys::StrongAcidStrongBase();
  const SystemSpec a = CopperWithSolid(), b = OtherCoefficients();
  Load(a);
  const int nc = sim.NC, ns = sim.NS;
  Load(b);
  ASSERT_EQ(sim.NC, nc);
  ASSERT_EQ(sim.NS, ns);
  const auto a_alone = TitrationAfter(other_size, a);
  const auto b_alone = TitrationAfter(other_size, b);
  EXPECT_FALSE(a_alone == b_alone);
  EXPECT_TRUE(TitrationAfter(a, b) == b_alone);
  EXPECT_TRUE(TitrationAfter(b, a) == a_alone);
}

TEST(SolverLayout, ACoefficientChangedInPlaceIsSeen) {
  // The tables are read afresh at every solve, not only when a system loads.
  Load(testsys::CopperAmmonia());
  ASSERT_TRUE(SolveAt(5).converged());
  const double nh3_before = sim.C[2];
  sim.init = true;
  sim.MS[1][1] = 0;  // "NH4+" without its proton: NH3 bound to NH3 (log K 9.24)
  ASSERT_TRUE(SolveAt(5).converged());
  // Bound to itself, ammonia is nearly all taken up: a free NH3 smaller by decades.
  EXPECT_LT(sim.C[2], nh3_before / 100);
}

TEST(SolverLayout, SpeciesComeBackOnWhenTheirComponentDoes) {
  // The silver of the burette is off at v = 0 only.
  Load(testsys::ChlorideSilver());
  ASSERT_TRUE(SolveAt(0).converged());
  const auto at_zero = sim.speciation;
  sim.init = true;
  ASSERT_TRUE(SolveAt(5).converged());
  EXPECT_GT(sim.Cs[sim.NS], 0);  // AgCl2- is on
  sim.init = true;
  ASSERT_TRUE(SolveAt(0).converged());
  ExpectSameCurrentValues(at_zero);
}

}  // namespace
}  // namespace kx
