// Numbers and fields of the CSV outputs (calculator, sweep, export): numbers
// exactly as printf("%.10g") writes them, without its cost on a long curve.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// Writes x as "%.10g" would (and std::to_chars with chars_format::general
// and precision 10, which is defined as that) at out, which has room for at
// least 32 characters; returns the end. No terminating zero; the characters
// past the end, within the 32, may be overwritten.
char* FormatG10(char* out, double x);
// The same as a string.
std::string G10(double x);

// A CSV field: as it is, or quoted (quotes doubled) when it holds a comma,
// a quote or a line end.
std::string CsvField(std::string_view s);

}  // namespace kx
