#include "platform/fonts.h"

#ifndef KX_WASI
#include <zlib.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/cp437.h"
#include "platform/machine.h"

namespace kx {
namespace {

constexpr const char* kDefaultFontDir = "/usr/share/consolefonts";
// Console fonts are a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxFontBytes = 4u << 20;

std::string FontDir() {
  const char* dir = std::getenv("KX_FONT_DIR");
  return dir && *dir ? dir : kDefaultFontDir;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

#ifdef KX_WASI
// The browser build has no zlib: its fonts are stored uncompressed.
constexpr const char* kFontSuffix = ".psf";

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& data, std::string& error) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = (errno == ENOENT ? "Police de caractères introuvable : " : "Police de caractères illisible : ") + path;
    return false;
  }
  data.clear();
  std::uint8_t buf[8192];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    data.insert(data.end(), buf, buf + n);
    if (data.size() > kMaxFontBytes) break;
  }
  bool broken = std::ferror(f) != 0;
  std::fclose(f);
  if (broken || data.size() > kMaxFontBytes) {
    error = "Police de caractères illisible : " + path;
    return false;
  }
  return true;
}
#else
constexpr const char* kFontSuffix = ".psf.gz";

// gzopen reads plain files as they are, so both forms go through here.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& data, std::string& error) {
  errno = 0;
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    error = (errno == ENOENT ? "Police de caractères introuvable : " : "Police de caractères illisible : ") + path;
    return false;
  }
  data.clear();
  std::uint8_t buf[8192];
  bool broken = false;
  for (;;) {
    int n = gzread(f, buf, sizeof buf);
    if (n < 0) {
      broken = true;
      break;
    }
    if (n == 0) break;
    data.insert(data.end(), buf, buf + n);
    if (data.size() > kMaxFontBytes) {
      gzclose_r(f);
      error = "Police de caractères illisible : " + path + " (fichier trop grand)";
      return false;
    }
  }
  int err = Z_OK;
  gzerror(f, &err);
  if (err != Z_OK && err != Z_STREAM_END) broken = true;
  // A stream cut short shows only when closing.
  if (gzclose_r(f) != Z_OK) broken = true;
  if (broken) {
    error = "Police de caractères illisible : " + path + " (données compressées endommagées)";
    return false;
  }
  return true;
}
#endif

struct FontSlot {
  std::optional<BitmapFont> font;
  bool failing = false;  // a fatal report is under way
};

FontSlot g_font16;
FontSlot g_font8;

// Clears the slot's failing mark when the fatal exit unwinds past it.
struct FailingMark {
  FontSlot& slot;
  explicit FailingMark(FontSlot& s) : slot(s) { slot.failing = true; }
  ~FailingMark() { slot.failing = false; }
};

template <typename Loader>
const BitmapFont& Get(FontSlot& slot, int height, Loader load) {
  if (slot.font) return *slot.font;
  if (slot.failing) {
    // The fatal message is being drawn, which asks for this very font:
    // blank glyphs let the message reach standard error and the exit.
    static BitmapFont blank16{8, 16, {}}, blank8{8, 8, {}};
    return height == 16 ? blank16 : blank8;
  }
  BitmapFont f;
  std::string error;
  if (!load(f, error)) {
    FailingMark mark(slot);
    FatalError(Cp437(error + " (paquet console-data)"), 2);
  }
  slot.font = f;
  return *slot.font;
}

}  // namespace

bool ReadPsfFont(const std::string& path, int height, BitmapFont& font, std::string& error) {
  std::vector<std::uint8_t> d;
  if (!ReadWhole(path, d, error)) return false;
  auto bad = [&](const std::string& why) {
    error = "Police de caractères illisible : " + path + " (" + why + ")";
    return false;
  };
  std::size_t offset = 0;
  std::uint64_t glyphs = 0;
  std::uint64_t rows = 0;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    glyphs = (d[2] & 0x01) ? 512 : 256;
    rows = d[3];
    offset = 4;
  } else if (d.size() >= 4 && d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86) {
    if (d.size() < 32) return bad("en-tête PSF2 tronqué");
    std::uint32_t header_size = Le32(d, 8);
    glyphs = Le32(d, 16);
    std::uint32_t bytes_per_glyph = Le32(d, 20);
    rows = Le32(d, 24);
    std::uint32_t width = Le32(d, 28);
    if (header_size < 32 || header_size > d.size()) return bad("en-tête PSF2 invalide");
    if (width < 1 || width > 8) return bad("caractères de " + std::to_string(width) + " points de large, 8 attendus");
    if (bytes_per_glyph != rows) return bad("taille de caractère incohérente");
    offset = header_size;
  } else {
    return bad("ce n'est pas une police PSF");
  }
  if (rows != static_cast<std::uint64_t>(height))
    return bad("caractères de " + std::to_string(rows) + " lignes, " + std::to_string(height) + " attendues");
  if (glyphs < 256) return bad("moins de 256 caractères");
  // Only the first 256 glyphs are used; the file must hold at least those.
  if (offset + 256 * rows > d.size()) return bad("fichier tronqué");
  font = BitmapFont{};
  font.width = 8;
  font.height = height;
  for (std::size_t c = 0; c < 256; ++c)
    for (std::size_t r = 0; r < rows; ++r) font.glyph[c][r] = d[offset + c * rows + r];
  return true;
}

const BitmapFont& Font8x16() {
  return Get(g_font16, 16, [](BitmapFont& f, std::string& error) {
    return ReadPsfFont(FontDir() + "/default8x16" + kFontSuffix, 16, f, error);
  });
}

const BitmapFont& Font8x8() {
  return Get(g_font8, 8, [](BitmapFont& f, std::string& error) {
    // Code page 865 order equals CP437 but for three glyphs, which code page
    // 850 has elsewhere: cent, yen and right guillemet.
    std::string dir = FontDir();
    BitmapFont cp850;
    if (!ReadPsfFont(dir + "/cp865-8x8" + kFontSuffix, 8, f, error)) return false;
    if (!ReadPsfFont(dir + "/cp850-8x8" + kFontSuffix, 8, cp850, error)) return false;
    f.glyph[0x9B] = cp850.glyph[0xBD];
    f.glyph[0x9D] = cp850.glyph[0xBE];
    f.glyph[0xAF] = cp850.glyph[0xAF];
    return true;
  });
}

void UnloadFonts() {
  g_font16 = FontSlot{};
  g_font8 = FontSlot{};
}

}  // namespace kx
