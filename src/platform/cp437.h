// CP437 <-> UTF-8. Texts are CP437 bytes inside the program; these are the
// only conversions, used at the edges (source literals, files, terminals).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// Unicode code point of a CP437 byte (0x00..0x1F as the graphic glyphs, 0 as NUL).
char32_t Cp437ToUnicode(std::uint8_t b);
// CP437 byte of a code point, or -1 when CP437 has no such character.
int UnicodeToCp437(char32_t c);

// UTF-8 text to CP437 bytes; characters CP437 lacks become '?'.
std::string Cp437(std::string_view utf8);
// CP437 bytes to UTF-8; control bytes are shown as their CP437 glyphs
// except NUL, which becomes a blank.
std::string ToUtf8(std::string_view cp437);

// Decodes one UTF-8 sequence from s at i (advancing i); malformed bytes give U+FFFD.
char32_t NextCodePoint(std::string_view s, std::size_t& i);

}  // namespace kx
