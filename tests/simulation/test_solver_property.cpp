// The solver's property run at a reduced size (bench/solver_property runs
// 100000 systems): random systems at the model's limits along a titration.
#include <gtest/gtest.h>

#include "simulation/program_solver.h"
#include "simulation/solver_property.h"

namespace kx {
namespace {

TEST(SolverProperty, RandomSystemsStoreOnlyFiniteBalancedValuesAndReportFailures) {
  property::Stats st;
  for (std::uint64_t seed = 1; seed <= 300; ++seed) property::RunSystem(seed, 16, st);
  // Kept from the full run: a precipitate accepted by the stepwise method
  // that needs thousands of times a constituent's total (209, 1156 with a
  // buffer, 408 with three solids), and solids holding far more protons
  // than the proton total (1208).
  for (std::uint64_t seed : {408u, 1156u, 1208u}) property::RunSystem(seed, 24, st);
  property::Print(st, stdout);
  EXPECT_EQ(st.refused, 0);
  EXPECT_EQ(st.non_finite, 0);
  EXPECT_EQ(st.unreported, 0);
  EXPECT_EQ(st.unbalanced, 0);
  EXPECT_LE(st.worst_balance, 1e-9);
  EXPECT_GT(st.converged, st.points / 2);
}

// The solver's check of the precipitated amounts, on rows (balances) and
// solids given directly.
TEST(SolverProperty, PrecipitatedAmountsHoldOnlyForNonNegativeAmountsThatMeetEveryBalance) {
  struct Case {
    const char* what;
    int rows, solids;
    double rest[3], scale[3];
    int coef[2][kMaxComponents];
    bool holds;
  };
  const Case cases[] = {
      {"no solid, balances met", 2, 0, {1e-13, -2e-12}, {1e-3, 1e-2}, {}, true},
      {"no solid, one balance off", 2, 0, {1e-13, 2e-11}, {1e-3, 1e-2}, {}, false},
      {"MX2 from its two rests", 2, 1, {1e-4, 2e-4}, {2e-4, 3e-4}, {{1, 2}}, true},
      {"MX2 a little short on X", 2, 1, {1e-4, 2e-4 * (1 - 1e-8)}, {2e-4, 3e-4}, {{1, 2}}, false},
      // What the stepwise method accepted: a second solid of X alone takes
      // what MX2 needs beyond the 1e-10 of X there is.
      {"MX2 and X, X far short", 3, 2, {3.4e-6, 9.4e-11, 6.8e-6}, {3.4e-6, 9.4e-11, 7e-6}, {{1, 2, 2}, {0, 1, 0}}, false},
      {"MX2 and X, X enough", 3, 2, {3.4e-6, 7e-6, 6.8e-6}, {3.4e-6, 7e-6, 7e-6}, {{1, 2, 2}, {0, 1, 0}}, true},
      // A hydroxide and a protonated salt: their protons cancel in a proton
      // total of 0 whose dissolved terms are tiny.
      {"protons of two solids cancel", 2, 2, {5.77e-6, 0.609747}, {5.77e-6, 0.609747}, {{-1, 1}, {2, 2}}, true},
      // Two solids of the same coefficients: the balances fix only their sum.
      {"MX2 twice", 2, 2, {1e-4, 2e-4}, {2e-4, 3e-4}, {{1, 2}, {1, 2}}, true},
      {"MX2 twice, short on X", 2, 2, {1e-4, 1.9e-4}, {2e-4, 3e-4}, {{1, 2}, {1, 2}}, false},
  };
  for (const Case& c : cases) {
    int coef[6][kMaxComponents] = {};
    for (int q = 0; q < c.solids; ++q)
      for (int k = 0; k < c.rows; ++k) coef[q][k] = c.coef[q][k];
    EXPECT_EQ(PrecipitatedAmountsHold(c.rows, c.solids, c.rest, c.scale, coef, 1e-9), c.holds) << c.what;
  }
}

}  // namespace
}  // namespace kx
