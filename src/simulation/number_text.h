// Numbers of the calculator's CSV: exactly what printf("%.10g") writes,
// without its cost on a long curve.
#pragma once

namespace kx {

// Writes x as "%.10g" would (and std::to_chars with chars_format::general
// and precision 10, which is defined as that) at out, which has room for at
// least 32 characters; returns the end. No terminating zero.
char* FormatG10(char* out, double x);

}  // namespace kx
