// Bitmap fonts read from the system's console fonts at first use: the 8 x 16
// text-screen font and the 8 x 8 graphics font, both in CP437 order.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kx {

struct BitmapFont {
  int width = 8;
  int height = 0;
  // glyph[c][row]: one byte per row, most significant bit leftmost.
  std::array<std::array<std::uint8_t, 16>, 256> glyph{};
  bool Pixel(std::uint8_t c, int x, int y) const { return (glyph[c][y] >> (7 - x)) & 1; }
};

// Fonts are looked for in /usr/share/consolefonts (KX_FONT_DIR overrides it).
// A missing font is fatal (FatalError with a French message, exit code 2).
const BitmapFont& Font8x16();
const BitmapFont& Font8x8();

// Reads the first 256 glyphs of a PSF1 or PSF2 console font, gzip-compressed
// or plain, 8 pixels wide and `height` rows high. On failure returns false and
// a French reason naming the file.
bool ReadPsfFont(const std::string& path, int height, BitmapFont& font, std::string& error);

// Forgets the loaded fonts; the next use reads them again (tests of KX_FONT_DIR).
void UnloadFonts();

}  // namespace kx
