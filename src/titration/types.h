// Value types shared by the whole program: 16-bit integers, 1-based checked
// arrays and fixed-capacity strings that keep their byte layout.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace kx {

using integer = std::int16_t;
using word = std::uint16_t;
using byte = std::uint8_t;

// Aborts with a readable report; index faults are programming errors.
[[noreturn]] void IndexFault(long index, long lo, long hi);

#ifdef KX_CHECKED
#define KX_CHECK_INDEX(i, lo, hi) \
  do { \
    if ((i) < (lo) || (i) > (hi)) ::kx::IndexFault((i), (lo), (hi)); \
  } while (0)
#else
#define KX_CHECK_INDEX(i, lo, hi) ((void)0)
#endif

// Array indexed Lo..Hi as the original tables are; bounds checked in debug builds.
template <class T, int Lo, int Hi>
struct Tab {
  static_assert(Hi >= Lo);
  static constexpr int lo = Lo;
  static constexpr int hi = Hi;
  static constexpr int size = Hi - Lo + 1;
  T v[size]{};

  constexpr T& operator[](int i) {
    KX_CHECK_INDEX(i, Lo, Hi);
    return v[i - Lo];
  }
  constexpr const T& operator[](int i) const {
    KX_CHECK_INDEX(i, Lo, Hi);
    return v[i - Lo];
  }
  void fill(const T& x) { std::fill(std::begin(v), std::end(v), x); }
  T* begin() { return v; }
  T* end() { return v + size; }
  const T* begin() const { return v; }
  const T* end() const { return v + size; }
  bool operator==(const Tab&) const = default;
};

// String of capacity N: a length byte and N characters (CP437). Assigning a
// longer text truncates it, as the original string types did.
template <int N>
struct Str {
  static_assert(N >= 1 && N <= 255);
  static constexpr int capacity = N;
  byte len = 0;
  char s[N]{};

  constexpr Str() = default;
  Str(std::string_view t) { assign(t); }  // NOLINT: implicit by design
  Str(const char* t) { assign(t); }       // NOLINT
  Str(const std::string& t) { assign(t); }  // NOLINT
  template <int M>
  Str(const Str<M>& o) {  // NOLINT
    assign(o.view());
  }

  void assign(std::string_view t) {
    len = static_cast<byte>(std::min<std::size_t>(t.size(), N));
    std::memcpy(s, t.data(), len);
    std::memset(s + len, 0, N - len);
  }
  Str& operator=(std::string_view t) {
    assign(t);
    return *this;
  }
  Str& operator=(const char* t) {
    assign(t);
    return *this;
  }
  Str& operator=(const std::string& t) {
    assign(t);
    return *this;
  }
  template <int M>
  Str& operator=(const Str<M>& o) {
    assign(o.view());
    return *this;
  }

  int length() const { return len; }
  bool empty() const { return len == 0; }
  std::string_view view() const { return {s, len}; }
  std::string str() const { return std::string(s, len); }
  operator std::string_view() const { return view(); }  // NOLINT

  // 1-based character access, as the original strings were indexed.
  char& operator[](int i) {
    KX_CHECK_INDEX(i, 1, len);
    return s[i - 1];
  }
  char operator[](int i) const {
    KX_CHECK_INDEX(i, 1, len);
    return s[i - 1];
  }
  void append(std::string_view t) { assign(str().append(t)); }
  Str& operator+=(std::string_view t) {
    append(t);
    return *this;
  }

  friend bool operator==(const Str& a, const Str& b) { return a.view() == b.view(); }
  friend bool operator==(const Str& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Str& a, const char* b) { return a.view() == std::string_view(b); }
  friend bool operator==(const Str& a, const std::string& b) { return a.view() == b; }
};

template <int N>
std::string operator+(const Str<N>& a, std::string_view b) {
  return a.str().append(b);
}
template <int N>
std::string operator+(std::string_view a, const Str<N>& b) {
  return std::string(a).append(b.view());
}

using ST7 = Str<7>;
using ST11 = Str<11>;
using ST12 = Str<12>;
using ST20 = Str<20>;
using ST36 = Str<36>;
using ST75 = Str<75>;
using STRING = Str<255>;

// Rounds half to even, as the coprocessor's default mode does.
inline double RoundHalfEven(double x) { return std::nearbyint(x); }

// Defined conversions of a real to a 16-bit integer: out-of-range values and
// NaN saturate instead of being undefined.
inline integer SatInt16(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 32767.0) return 32767;
  if (x <= -32768.0) return -32768;
  return static_cast<integer>(x);
}
// round(x) into an integer (half to even), saturated.
inline integer RoundInt(double x) { return SatInt16(RoundHalfEven(x)); }
// trunc(x) into an integer, saturated.
inline integer TruncInt(double x) { return SatInt16(std::trunc(x)); }
// round(x) into a long, half to even, saturated to the 32-bit range.
inline long RoundLong(double x) {
  if (std::isnan(x)) return 0;
  double r = RoundHalfEven(x);
  if (r >= 2147483647.0) return 2147483647L;
  if (r <= -2147483648.0) return -2147483648L;
  return static_cast<long>(r);
}
// Low 16 bits of an integer value, as the original's integer stores wrapped.
inline integer Wrap16(long v) { return static_cast<integer>(static_cast<std::uint16_t>(v & 0xFFFF)); }

}  // namespace kx
