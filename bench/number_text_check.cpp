// Not a timing benchmark: FormatG10 against the conversion it must equal,
// std::to_chars with chars_format::general and precision 10 (printf's
// "%.10g"), at the awkward places and on many random doubles, in the
// optimised build where a few hundred million comparisons take a minute.
// Prints the first differences and exits 1 if there is any.
// Usage: number_text_check [random doubles of each kind=20000000]
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "titration/number_text.h"

namespace {

std::uint64_t state = 20270103;
std::uint64_t Next() {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

long checked = 0, differ = 0;

void Check(double x) {
  ++checked;
  char fast[40], exact[40];
  const std::string_view f(fast, kx::FormatG10(fast, x));
  const std::string_view g(exact, std::to_chars(exact, exact + sizeof exact, x, std::chars_format::general, 10).ptr);
  if (f != g && ++differ <= 20)
    std::printf("%a (%.17g): %.*s, written %.*s\n", x, x, static_cast<int>(g.size()), g.data(),
                static_cast<int>(f.size()), f.data());
}

// x and the doubles up to steps ulps either side, both signs.
void Around(double x, int steps) {
  double up = x, down = x;
  Check(x);
  Check(-x);
  for (int i = 0; i < steps; ++i) {
    up = std::nextafter(up, INFINITY);
    down = std::nextafter(down, 0.0);
    Check(up);
    Check(down);
    Check(-up);
  }
}

// The double nearest to text (from_chars rounds correctly).
double Parse(const std::string& text) {
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 20000000;
  const double inf = std::numeric_limits<double>::infinity();
  const double specials[] = {0.0,
                             inf,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::signaling_NaN(),
                             std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}),
                             std::bit_cast<double>(std::uint64_t{0x7FFFFFFFFFFFFFFF}),
                             std::numeric_limits<double>::denorm_min(),
                             std::bit_cast<double>(std::uint64_t{0x000FFFFFFFFFFFFF}),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::epsilon()};
  for (double x : specials) Around(x, 8);
  // Every subnormal exponent and a run of subnormal significands.
  for (int i = 0; i < 52; ++i) Around(std::bit_cast<double>(std::uint64_t{1} << i), 4);
  for (int i = 0; i < 100000; ++i) Check(std::bit_cast<double>(Next() & 0x800FFFFFFFFFFFFFull));
  // Every decimal exponent: the powers of ten, the places where the ten
  // digits carry into the next power (9.9999999995 e k), the ties of the
  // tenth digit and the doubles out to past where a fast path hands them
  // to the exact comparison (its margin is 7 to 140 ulps from the tie).
  for (int k = -324; k <= 308; ++k) {
    const std::string ek = "e" + std::to_string(k);
    Around(Parse("1" + ek), 40);
    Around(Parse("9.9999999995" + ek), 40);
    Around(Parse("9.9999999985" + ek), 40);
    Around(Parse("1.0000000005" + ek), 40);
    for (int i = 0; i < 500; ++i) {
      const std::uint64_t n = Next() % 9000000000ull + 1000000000ull;
      Around(Parse(std::to_string(n) + "5e" + std::to_string(k - 10)), 160);
      Check(Parse(std::to_string(Next() % 100000) + "e" + std::to_string(k - static_cast<int>(Next() % 6))));
    }
  }
  // Every binary exponent: its power of two and random significands.
  for (int b = -1074; b <= 1023; ++b) {
    Around(std::ldexp(1.0, b), 8);
    for (int i = 0; i < 2000; ++i) Check(std::ldexp(1.0 + static_cast<double>(Next() >> 11) * 0x1p-53, b));
  }
  // Random bit patterns (every exponent alike), and random numbers of the
  // magnitudes a titration writes.
  for (long i = 0; i < count; ++i) Check(std::bit_cast<double>(Next()));
  for (long i = 0; i < count; ++i) {
    const double m = 1.0 + static_cast<double>(Next() >> 11) * 0x1p-53;
    Check((Next() & 1 ? -m : m) * std::ldexp(1.0, static_cast<int>(Next() % 160) - 100));
  }
  std::printf("%ld doubles, %ld written otherwise than by to_chars\n", checked, differ);
  return differ == 0 ? 0 : 1;
}
