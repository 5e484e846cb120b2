#include "cp437_encoder.h"

#include <cstdio>

namespace kx::messages {
namespace {

// Code points of CP437 bytes 0x80..0xFF.
constexpr char32_t kUpper[128] = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

// Look-alikes that an editor may produce for the glyphs above.
struct Alias {
  char32_t from;
  unsigned char to;
};
constexpr Alias kAliases[] = {
    {U'β', 0xE1},       // CP437's sharp s doubles as beta (log ß)
    {U'μ', 0xE6},       // Greek mu for the micro sign
    {U'\u2211', 0xE4},  // n-ary summation for capital sigma
    {U'\u2126', 0xEA},  // ohm sign for capital omega
};

// Decodes one UTF-8 sequence at s[i]; returns false on malformed input.
bool NextCodePoint(std::string_view s, std::size_t& i, char32_t& c) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  int extra;
  char32_t min;
  if (b < 0x80) {
    c = b;
    ++i;
    return true;
  } else if ((b & 0xE0) == 0xC0) {
    c = b & 0x1F, extra = 1, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    c = b & 0x0F, extra = 2, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    c = b & 0x07, extra = 3, min = 0x10000;
  } else {
    return false;
  }
  if (i + extra >= s.size()) return false;  // truncated sequence
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return false;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  i += extra + 1;
  return true;
}

std::string Hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

int Cp437Of(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return static_cast<int>(c);
  for (int k = 0; k < 127; ++k)  // 0xFF (no-break space) is deliberately left out
    if (kUpper[k] == c) return 0x80 + k;
  for (const Alias& a : kAliases)
    if (a.from == c) return a.to;
  return -1;
}

char32_t UnicodeOf(unsigned char b) {
  if (b >= 0x20 && b <= 0x7E) return b;
  if (b >= 0x80) return kUpper[b - 0x80];
  return 0;
}

bool EncodeCp437(std::string_view utf8, std::string& cp437, std::string& error) {
  cp437.clear();
  std::size_t i = 0;
  int column = 0;
  while (i < utf8.size()) {
    ++column;
    char32_t c;
    if (!NextCodePoint(utf8, i, c)) {
      error = "malformed UTF-8 at character " + std::to_string(column);
      return false;
    }
    std::string where = " at character " + std::to_string(column);
    if (c < 0x20 || c == 0x7F) {
      // A tab or control code would be shown as a CP437 glyph, and code 26
      // ends a DOS text file early.
      error = "control character " + Hex(c) + where;
      return false;
    }
    if (c == 0xA0 || c == 0x202F || c == 0x2007) {
      // The program treats only code 32 as a blank (it strips and compacts
      // names on it), so a hard space would behave like a letter.
      error = "no-break space " + Hex(c) + where + ": write a plain blank";
      return false;
    }
    int b = Cp437Of(c);
    if (b < 0) {
      std::string shown;
      AppendUtf8(shown, c);
      error = "character '" + shown + "' (" + Hex(c) + ")" + where + " has no CP437 code";
      return false;
    }
    cp437 += static_cast<char>(b);
  }
  return true;
}

std::string DecodeCp437(std::string_view cp437) {
  std::string out;
  for (char ch : cp437) {
    char32_t c = UnicodeOf(static_cast<unsigned char>(ch));
    AppendUtf8(out, c == 0 ? U'?' : c);
  }
  return out;
}

}  // namespace kx::messages
