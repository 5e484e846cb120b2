// The calculator's numbers: FormatG10 must give exactly the bytes of
// "%.10g", including where the tenth digit is decided by a near tie.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "titration/number_text.h"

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
      {1e-299, "1e-299"},
      {1.5e-300, "1.5e-300"},
      {-1e100, "-1e+100"},
      {2.5e-100, "2.5e-100"},
      {1e308, "1e+308"},
      {999999999.99999, "1000000000"},
      {0.00099999999996, "0.001"},
      {0.00999999999996, "0.01"},
      {9999999999.0, "9999999999"},
      {1000.5, "1000.5"},
      {120000.0, "120000"},
      {1.2e9, "1200000000"},
      {0.0012, "0.0012"},
      // Ties of the tenth digit, exact (to even) and nearly so.
      {1234567890.5, "1234567890"},
      {1234567891.5, "1234567892"},
      {12345678905.0, "1.23456789e+10"},
      {12345678915.0, "1.234567892e+10"},
      {-3.1415926535, "-3.141592654"},
      {inf, "inf"},
      {-inf, "-inf"},
      // Where the ten digits carry into the next power: a tie rounds to the
      // even 10^10, and a carry may leave the exponent form.
      {99999999995.0, "1e+11"},
      {std::nextafter(99999999995.0, 0.0), "9.999999999e+10"},
      {99999999985.0, "9.999999998e+10"},
      {9.9999999995e-5, "0.0001"},
      {-0.000099999999994, "-9.999999999e-05"},
      {0.5, "0.5"},
      {20.0, "20"},
      {1e9, "1000000000"},
      {1e10, "1e+10"},
      {1.5e-5, "1.5e-05"},
      // The ends of the doubles and of the tables.
      {std::numeric_limits<double>::min(), "2.225073859e-308"},
      {std::bit_cast<double>(std::uint64_t{0x000FFFFFFFFFFFFF}), "2.225073859e-308"},
      {3 * std::numeric_limits<double>::denorm_min(), "1.482196938e-323"},
      {-std::numeric_limits<double>::max(), "-1.797693135e+308"},
      {1e-293, "1e-293"},
      {1e-294, "1e-294"},
      {std::nan(""), "nan"},
      {-std::nan(""), "-nan"},
      {std::numeric_limits<double>::signaling_NaN(), "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fast(c.x), c.text) << c.x;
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

// Where a fast conversion would slip: every decimal exponent, with the
// powers of ten and their neighbours, the last ten-digit value below each
// power (9.9999999995 e k and around it), near-ties of the tenth digit
// (n + 1/2 scaled, and the doubles a few ulp either side), values with
// trailing zeros, every power of two, and random significands at every
// binary exponent.
TEST(NumberText, AgreesWithTheExactConversionAtTheHardPlaces) {
  std::uint64_t state = 4242;
  auto next = [&state] {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  long checked = 0;
  int differ = 0;
  auto check = [&](double x) {
    ++checked;
    char fast[40], exact[40];
    char* f = FormatG10(fast, x);
    char* g = std::to_chars(exact, exact + sizeof exact, x, std::chars_format::general, 10).ptr;
    if (std::string_view(fast, f) != std::string_view(exact, g) && ++differ <= 5) {
      char shown[40];
      std::snprintf(shown, sizeof shown, "%.17g", x);
      ADD_FAILURE() << shown << ": " << std::string_view(exact, g) << " written " << std::string_view(fast, f);
    }
  };
  // x and the doubles up to 3 steps either side, both signs.
  auto around = [&](double x) {
    double up = x, down = x;
    check(x);
    check(-x);
    for (int i = 0; i < 3; ++i) {
      up = std::nextafter(up, INFINITY);
      down = std::nextafter(down, 0.0);
      check(up);
      check(down);
      check(-up);
    }
  };
  // The double nearest to text (from_chars rounds correctly).
  auto parse = [](const std::string& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
  };
  for (int k = -324; k <= 308; ++k) {
    const std::string ek = "e" + std::to_string(k);
    around(parse("1" + ek));
    around(parse("9.9999999995" + ek));
    around(parse("9.999999999" + ek));
    around(parse("1.0000000005" + ek));
    around(parse("5" + ek));
    for (int i = 0; i < 400; ++i) {
      // A ten-digit decimal and a half, a tie of the tenth digit (a double
      // itself at a few exponents only): the doubles around it are the hard
      // cases.
      const std::uint64_t n = next() % 9000000000ull + 1000000000ull;
      around(parse(std::to_string(n) + "5e" + std::to_string(k - 10)));
      // Trailing zeros: a few significant digits.
      const std::uint64_t m = next() % 100000;
      check(parse(std::to_string(m) + "e" + std::to_string(k - static_cast<int>(next() % 6))));
    }
  }
  for (int b = -1074; b <= 1023; ++b) {
    around(std::ldexp(1.0, b));
    for (int i = 0; i < 150; ++i) check(std::ldexp(1.0 + static_cast<double>(next() >> 11) * 0x1p-53, b));
  }
  EXPECT_EQ(differ, 0) << "of " << checked;
}

// A fast path decides the tenth digit itself outside a narrow band around
// each tie and hands the band to an exact comparison: the doubles from the
// tie out to past the band's edge (7 to 140 ulps away, with the place of
// the ten digits among the doubles' own), at every exponent, must come out
// right on both sides of it.
TEST(NumberText, AgreesWithTheExactConversionAcrossTheBandAroundTies) {
  std::uint64_t state = 34;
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
  for (int k = -300; k <= 308; ++k) {
    for (int i = 0; i < 6; ++i) {
      const std::string tie = std::to_string(next() % 9000000000ull + 1000000000ull) + "5e" + std::to_string(k - 10);
      double v = 0;
      std::from_chars(tie.data(), tie.data() + tie.size(), v);
      double up = v, down = v;
      check(v);
      for (int step = 1; step <= 160; ++step) {
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, 0.0);
        if (step > 32 && step % 4 != 0) continue;
        check(up);
        check(-down);
      }
    }
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace kx
