#include "simulation/number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace kx {
namespace {

// 10^k, k = 0..27: exact in the 64-bit significand of long double (5^27 < 2^64).
constexpr int kExactPowers = 27;
constexpr long double kPow10[kExactPowers + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// a * 10^k, each step one exactly rounded long double operation by an
// exact power: the relative error is at most 2^-64 a step.
long double Scaled(double a, int k) {
  long double y = a;
  while (k > 0) {
    int j = k < kExactPowers ? k : kExactPowers;
    y *= kPow10[j];
    k -= j;
  }
  while (k < 0) {
    int j = -k < kExactPowers ? -k : kExactPowers;
    y /= kPow10[j];
    k += j;
  }
  return y;
}

// 10^k as a double, k = -330..330 (nearly: a hint only, checked by the scaling).
double TenTo(int k) {
  static const auto table = [] {
    struct T {
      double v[661];
    } t;
    for (int i = 0; i < 661; ++i) t.v[i] = std::pow(10.0, i - 330);
    return t;
  }();
  return table.v[k + 330];
}

char* Slow(char* out, double x) { return std::to_chars(out, out + 32, x, std::chars_format::general, 10).ptr; }

// "00" to "99".
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Five decimal digits of v < 100000 at p.
void FiveDigits(char* p, unsigned v) {
  unsigned hi = v / 1000, lo = v % 1000;  // hi < 100
  p[0] = kPairs[2 * hi];
  p[1] = kPairs[2 * hi + 1];
  p[2] = static_cast<char>('0' + lo / 100);
  unsigned r = lo % 100;
  p[3] = kPairs[2 * r];
  p[4] = kPairs[2 * r + 1];
}

}  // namespace

char* FormatG10(char* out, double x) {
  static_assert(sizeof(long double) > sizeof(double), "the fast path needs the extended long double");
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  // Zero, subnormals, infinities and NaN: the exact conversion.
  if (biased == 0 || biased == 0x7FF) return Slow(out, x);
  const double a = std::fabs(x);
  // a = m 2^b with 1 <= m < 2; floor(b log10 2) estimates the decimal
  // exponent (78913 / 2^18 is log10 2 to well within |b| < 1100).
  const int b = biased - 1023;
  int e = (b * 78913) >> 18;
  // One binade in three holds a power of ten: above it the exponent is one more.
  if (a >= TenTo(e + 1)) ++e;
  long double y = 0;
  for (int tries = 0;; ++tries) {
    y = Scaled(a, 9 - e);
    if (y < 1e9L)
      --e;
    else if (y >= 1e10L)
      ++e;
    else
      break;
    if (tries == 3) return Slow(out, x);
  }
  // The ten digits: y rounded to the nearest integer, unless y is so close
  // to a half that the rounding errors could decide it (then the exact
  // conversion does). Near the ends of [1e9, 1e10) either exponent gives
  // the same rounded result.
  // Adding 2^63 leaves no bits below the unit: the sum is y rounded to the
  // nearest integer, and taking 2^63 off again is exact, as is y - r.
  const long double r = (y + 0x1p63L) - 0x1p63L;
  const long double frac = y - r;  // |frac| <= 1/2
  long long n = static_cast<long long>(static_cast<double>(r));  // an integer below 2^34: exact
  // At most 13 steps (|k| < 350): y is within 14 * 2^-64 of its value, well
  // inside this margin.
  constexpr long double kTolerance = 1e10L * 0x1p-64L * 15 * 4;
  if (0.5L - std::fabs(frac) <= kTolerance) return Slow(out, x);
  if (n == 10000000000LL) {
    n = 1000000000LL;
    ++e;
  }
  char digits[10];
  FiveDigits(digits, static_cast<unsigned>(n / 100000));
  FiveDigits(digits + 5, static_cast<unsigned>(n % 100000));
  int last = 9;  // the last significant digit kept: %g drops trailing zeros
  while (last > 0 && digits[last] == '0') --last;
  char* p = out;
  if (x < 0) *p++ = '-';
  if (e >= -4 && e < 10) {
    if (e >= 0) {
      for (int i = 0; i <= e; ++i) *p++ = digits[i];
      if (last > e) {
        *p++ = '.';
        for (int i = e + 1; i <= last; ++i) *p++ = digits[i];
      }
    } else {
      *p++ = '0';
      *p++ = '.';
      for (int i = -1; i > e; --i) *p++ = '0';
      for (int i = 0; i <= last; ++i) *p++ = digits[i];
    }
    return p;
  }
  *p++ = digits[0];
  if (last > 0) {
    *p++ = '.';
    for (int i = 1; i <= last; ++i) *p++ = digits[i];
  }
  *p++ = 'e';
  *p++ = e < 0 ? '-' : '+';
  int ae = e < 0 ? -e : e;
  if (ae >= 100) *p++ = static_cast<char>('0' + ae / 100);
  *p++ = kPairs[2 * (ae % 100)];
  *p++ = kPairs[2 * (ae % 100) + 1];
  return p;
}

std::string G10(double x) {
  char buf[40];
  return std::string(buf, FormatG10(buf, x));
}

std::string CsvField(std::string_view s) {
  if (s.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(s);
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

}  // namespace kx
