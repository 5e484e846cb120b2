// Names of numbered output files (impression-001.pdf, trace-002.svg) from a
// pattern given on the command line: literal text with at most one %d
// conversion (flag 0 and a width of at most two digits) and %% for a
// percent sign. The pattern is parsed here and never handed to printf.
#pragma once

#include <string>
#include <string_view>

namespace kx {

struct NumberedName {
  std::string prefix, suffix;  // the text around the number, %% already a percent sign
  bool numbered = false;       // the pattern holds a %d
  int width = 0;               // digits at the least
  bool zero = false;           // padded with zeros (else blanks)

  // The name of output n: the pattern itself when it holds no number.
  std::string Name(int n) const;
};

// False when the pattern holds another conversion or more than one number.
bool ParseNumberedName(std::string_view pattern, NumberedName& out);

}  // namespace kx
