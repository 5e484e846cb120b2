// The calculator's numbers: FormatG10 must give exactly the bytes of
// "%.10g", including where the tenth digit is decided by a near tie.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "simulation/number_text.h"

namespace kx {
namespace {

std::string Fast(double x) {
  char buf[40];
  return std::string(buf, FormatG10(buf, x));
}

std::string Exact(double x) {
  char buf[40];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 10).ptr);
}

TEST(NumberText, WritesWhatPercentTenGWrites) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1e-4, "0.0001"},
      {1e-5, "1e-05"},
      {123456789.0, "123456789"},
      {1234567890.0, "1234567890"},
      {12345678901.0, "1.23456789e+10"},
      {9999999999.5, "1e+10"},
      {0.000123456789, "0.000123456789"},
      {0.00012345678912, "0.0001234567891"},
      {6.02214076e23, "6.02214076e+23"},
      {1e-300, "1e-300"},
      {4.9406564584124654e-324, "4.940656458e-324"},
      {1.7976931348623157e308, "1.797693135e+308"},
      {-7.123456789012, "-7.123456789"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fast(c.x), c.text) << c.x;
  EXPECT_EQ(Fast(std::nan("")), Exact(std::nan("")));
}

// Random bit patterns, random magnitudes, and values on and next to the
// halves of the tenth digit, where a rounding error would show.
TEST(NumberText, AgreesWithTheExactConversionEverywhere) {
  std::uint64_t state = 20;
  auto next = [&state] {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  int differ = 0;
  auto check = [&differ](double x) {
    if (Fast(x) != Exact(x) && ++differ <= 5) ADD_FAILURE() << x << ": " << Fast(x) << " vs " << Exact(x);
  };
  for (int i = 0; i < 100000; ++i) {
    check(std::bit_cast<double>(next()));
    double m = static_cast<double>(next() >> 11) * 0x1p-53;
    double y = m * std::pow(10.0, static_cast<int>(next() % 80) - 40);
    check(y);
    check(-y);
    double tie = (static_cast<double>(next() % 9000000000ull + 1000000000ull) + 0.5) *
                 std::pow(10.0, static_cast<int>(next() % 60) - 40);
    check(tie);
    check(std::nextafter(tie, 0.0));
    check(std::nextafter(tie, 1e300));
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace kx
