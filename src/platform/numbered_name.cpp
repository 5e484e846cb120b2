/*
 * Splits a file name pattern once into literal text and number settings, from which names are then
 * built by plain concatenation. With "a-%03d.pdf", number 7 gives "a-007.pdf".
 */
#include "platform/numbered_name.h"

namespace kx {

std::string NumberedName::Name(int n) const {
  if (!numbered) return prefix;
  std::string digits = std::to_string(n);
  // Width is a minimum: with width 2, number 123 keeps its three digits.
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), zero ? '0' : ' ');
  return prefix + digits + suffix;
}

bool ParseNumberedName(std::string_view pattern, NumberedName& out) {
  NumberedName r;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    std::string& part = r.numbered ? r.suffix : r.prefix;
    const char c = pattern[i];
    if (c != '%') {
      part += c;
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      part += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    const bool zero = j < pattern.size() && pattern[j] == '0';
    if (zero) ++j;
    int width = 0, digits = 0;
    // Stops after two digits, so "%123d" meets '3' where 'd' is required and is refused.
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && digits < 2) {
      width = width * 10 + (pattern[j] - '0');
      ++j;
      ++digits;
    }
    if (r.numbered || j >= pattern.size() || pattern[j] != 'd') return false;
    r.numbered = true;
    r.width = width;
    r.zero = zero;
    i = j;
  }
  // Assigned only on success; a refused pattern leaves the caller's value untouched.
  out = std::move(r);
  return true;
}

}  // namespace kx
