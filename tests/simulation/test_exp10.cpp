#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "titration/exp10.h"

namespace kx {
namespace {

// Distance in units in the last place between two finite positive doubles.
std::int64_t UlpDistance(double a, double b) {
  const auto ia = std::bit_cast<std::int64_t>(a), ib = std::bit_cast<std::int64_t>(b);
  return ia > ib ? ia - ib : ib - ia;
}

// Against std::pow, itself within one ulp of the exact value: uniform over the
// whole range, over the few decades the solver mostly sees, and at tiny
// arguments.
TEST(Exp10, WithinTwoUlpOfPow) {
  std::mt19937_64 rng(20);
  struct Range {
    double lo, hi;
  };
  for (Range range : {Range{-306.9, 307.9}, Range{-20, 2}, Range{-1e-3, 1e-3}, Range{-1e-12, 1e-12}}) {
    std::uniform_real_distribution<double> pick(range.lo, range.hi);
    std::int64_t worst = 0;
    for (int n = 0; n < 200000; ++n) {
      const double x = pick(rng);
      const std::int64_t d = UlpDistance(Exp10(x), std::pow(10.0, x));
      if (d > worst) worst = d;
      ASSERT_LE(d, 2) << "x = " << x;
    }
    EXPECT_LE(worst, 2) << range.lo << ".." << range.hi;
  }
}

TEST(Exp10, ExactWhereTheValueIs) {
  EXPECT_EQ(Exp10(0.0), 1.0);
  EXPECT_EQ(Exp10(-0.0), 1.0);
  for (int k = -22; k <= 22; ++k) EXPECT_EQ(Exp10(k), std::pow(10.0, k)) << k;
  // Half-way between table steps and next to the integers.
  for (double x : {-7.0000000000000009, -6.9999999999999991, 14.000000000000002, 0.5, -0.5})
    EXPECT_LE(UlpDistance(Exp10(x), std::pow(10.0, x)), 2) << x;
}

TEST(Exp10, OutsideTheNormalRangeAsPow) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Exp10(-400), 0.0);
  EXPECT_EQ(Exp10(400), inf);
  EXPECT_EQ(Exp10(-inf), 0.0);
  EXPECT_EQ(Exp10(inf), inf);
  EXPECT_TRUE(std::isnan(Exp10(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(Exp10(-310), std::pow(10.0, -310));  // subnormal
  EXPECT_EQ(Exp10(308.25), std::pow(10.0, 308.25));
}

}  // namespace
}  // namespace kx
