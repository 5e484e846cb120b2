// UTF-8 <-> CP437 for the names the library is given and gives back: the
// model keeps its names in CP437, as the program's tables and files do, so
// that a name is cut at the same character everywhere. The same table as
// the platform layer's conversion (a test holds them equal); kept here so
// that the library needs nothing outside its folder.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// UTF-8 text to CP437 bytes; characters CP437 lacks become '?'.
std::string NameToCp437(std::string_view utf8);
// CP437 bytes to UTF-8; NUL becomes a blank.
std::string NameToUtf8(std::string_view cp437);

// Without the blanks and control characters around it.
std::string Trimmed(std::string_view s);
// Trimmed, runs of blanks reduced to one ("v  (ml)" -> "v (ml)").
std::string Compact(std::string_view s);

}  // namespace kx
