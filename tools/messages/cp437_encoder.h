// UTF-8 to CP437 for the message sources. The generator carries its own table
// so that it builds before (and independently of) the program's libraries.
#pragma once

#include <string>
#include <string_view>

namespace kx::messages {

// CP437 byte of a code point, or -1 when CP437 has no such character. Only
// printable characters are mapped: 0x20..0x7E and 0x80..0xFE (plus a few
// look-alike code points such as Greek beta for CP437's sharp s).
int Cp437Of(char32_t c);

// Code point shown for a CP437 byte 0x20..0xFF (0 for other bytes).
char32_t UnicodeOf(unsigned char b);

// Converts a whole message. On failure returns false and says why in `error`
// (naming the character and its column, counted in characters from 1).
bool EncodeCp437(std::string_view utf8, std::string& cp437, std::string& error);

// CP437 bytes back to UTF-8 (for the documentation and for test reports).
std::string DecodeCp437(std::string_view cp437);

}  // namespace kx::messages
