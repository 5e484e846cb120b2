#include "platform/render.h"

#ifndef KX_WASI
#include <dlfcn.h>
#include <png.h>
#endif

#include <cstdio>
#include <cstring>

#include "platform/fonts.h"

namespace kx {
namespace {

constexpr std::uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Colours 1..3 of the four-colour palettes C0..C3, as standard colours.
constexpr int kCgaPalettes[4][3] = {{10, 12, 14}, {11, 13, 15}, {2, 4, 6}, {3, 5, 7}};

// VGA text cursor: scan lines 13 and 14 of the 16-line cell.
constexpr int kCursorFirstRow = 13;
constexpr int kCursorLastRow = 14;

RgbImage RenderText(const Machine& m, bool blink_on) {
  const BitmapFont& font = Font8x16();
  const TextScreen& t = m.text;
  RgbImage img;
  img.width = kTextCols * 8;
  img.height = kTextRows * 16;
  img.pixels.assign(static_cast<std::size_t>(img.width) * img.height, 0);
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextCols; ++col) {
      const TextCell& cell = t.cell[row][col];
      std::uint32_t bg = kPalette[(cell.attr >> 4) & 0x07];
      // A blinking cell in its hidden phase shows only its background.
      std::uint32_t fg = (cell.attr & 0x80) && !blink_on ? bg : kPalette[cell.attr & 0x0F];
      for (int y = 0; y < 16; ++y) {
        std::uint32_t* out = &img.pixels[static_cast<std::size_t>(row * 16 + y) * img.width + col * 8];
        for (int x = 0; x < 8; ++x) out[x] = font.Pixel(cell.ch, x, y) ? fg : bg;
      }
    }
  }
  bool cursor_on_screen = t.cur_x >= 1 && t.cur_x <= kTextCols && t.cur_y >= 1 && t.cur_y <= kTextRows;
  if (t.cursor_visible && blink_on && cursor_on_screen) {
    std::uint32_t colour = kPalette[t.cell[t.cur_y - 1][t.cur_x - 1].attr & 0x0F];
    for (int y = kCursorFirstRow; y <= kCursorLastRow; ++y) {
      std::uint32_t* out = &img.pixels[static_cast<std::size_t>((t.cur_y - 1) * 16 + y) * img.width + (t.cur_x - 1) * 8];
      for (int x = 0; x < 8; ++x) out[x] = colour;
    }
  }
  return img;
}

RgbImage RenderFramebuffer(const Framebuffer& fb) {
  RgbImage img;
  img.width = fb.display_w > 0 ? fb.display_w : fb.width;
  img.height = fb.display_h > 0 ? fb.display_h : fb.height;
  img.pixels.assign(static_cast<std::size_t>(img.width) * img.height, 0);
  // A short pixel buffer is drawn black rather than read past its end.
  if (fb.pixels.size() < static_cast<std::size_t>(fb.width) * fb.height) return img;
  const bool mono = fb.colors == 2;
  for (int y = 0; y < img.height; ++y) {
    // Nearest source line: the monitor stretches whole scan lines.
    int sy = static_cast<int>(static_cast<long long>(y) * fb.height / img.height);
    std::uint32_t* out = &img.pixels[static_cast<std::size_t>(y) * img.width];
    for (int x = 0; x < img.width; ++x) {
      int sx = static_cast<int>(static_cast<long long>(x) * fb.width / img.width);
      std::uint8_t v = fb.at(sx, sy);
      if (mono)
        out[x] = v ? 0xFFFFFF : 0x000000;
      else if (v == 0)
        out[x] = kPalette[fb.background & 0x0F];
      else if (fb.cga_palette >= 0 && fb.cga_palette <= 3)
        out[x] = kPalette[kCgaPalettes[fb.cga_palette][(v - 1) % 3]];
      else
        out[x] = kPalette[v & 0x0F];
    }
  }
  return img;
}

#ifndef KX_WASI
// libpng is opened at the first picture rather than linked: mapping and
// relocating it was a third of a headless start that writes no picture.
// By its soname, as the dynamic linker would have found it.
#define KX_STR2(x) #x
#define KX_STR(x) KX_STR2(x)
constexpr const char* kPngLibrary = "libpng" KX_STR(PNG_LIBPNG_VER_DLLNUM) ".so." KX_STR(PNG_LIBPNG_VER_SONUM);
#undef KX_STR
#undef KX_STR2

struct PngLibrary {
  decltype(&png_image_write_to_file) write = nullptr;
  decltype(&png_image_free) free = nullptr;
};

const PngLibrary& Png() {
  static const PngLibrary lib = [] {
    PngLibrary l;
    void* handle = dlopen(kPngLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle) {
      l.write = reinterpret_cast<decltype(l.write)>(dlsym(handle, "png_image_write_to_file"));
      l.free = reinterpret_cast<decltype(l.free)>(dlsym(handle, "png_image_free"));
    }
    if (!l.write || !l.free) {
      const char* why = dlerror();
      std::fprintf(stderr, "kemitrax : %s introuvable (%s) : aucune image PNG ne sera écrite\n", kPngLibrary,
                   why ? why : "fonctions absentes");
      l.write = nullptr;
    }
    return l;
  }();
  return lib;
}
#endif

}  // namespace

std::uint32_t PaletteColour(int index) { return kPalette[index & 0x0F]; }

RgbImage RenderScreen(const Machine& m, bool blink_on) {
  if (m.fb.active && m.fb.width > 0 && m.fb.height > 0) return RenderFramebuffer(m.fb);
  return RenderText(m, blink_on);
}

bool WritePng(const std::string& path, const RgbImage& image) {
#ifdef KX_WASI
  // No libpng in the browser build; nothing there asks for pictures.
  (void)path;
  (void)image;
  return false;
#else
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
    return false;
  const PngLibrary& lib = Png();
  if (!lib.write) return false;
  // The screens have at most 16 colours: an indexed picture is a third of
  // the bytes to compress. More than 256 colours fall back to RGB.
  std::vector<std::uint8_t> indices(image.pixels.size());
  std::uint32_t colours[256];
  int ncolours = 0;
  std::uint32_t last = 0;
  std::uint8_t last_index = 0;
  bool indexed = true;
  for (std::size_t i = 0; i < image.pixels.size() && indexed; ++i) {
    std::uint32_t p = image.pixels[i] & 0xFFFFFF;
    if (ncolours == 0 || p != last) {
      int k = 0;
      while (k < ncolours && colours[k] != p) ++k;
      if (k == ncolours) {
        if (ncolours == 256) {
          indexed = false;
          break;
        }
        colours[ncolours++] = p;
      }
      last = p;
      last_index = static_cast<std::uint8_t>(k);
    }
    indices[i] = last_index;
  }
  // The simplified libpng interface reports errors by its return value,
  // without the longjmp of the classic one. Fast compression: these files
  // are test pictures and screenshots, written often and read rarely.
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.flags = PNG_IMAGE_FLAG_FAST;
  int ok = 0;
  if (indexed) {
    std::uint8_t colourmap[256 * 3];
    for (int k = 0; k < ncolours; ++k) {
      colourmap[3 * k] = static_cast<std::uint8_t>(colours[k] >> 16);
      colourmap[3 * k + 1] = static_cast<std::uint8_t>(colours[k] >> 8);
      colourmap[3 * k + 2] = static_cast<std::uint8_t>(colours[k]);
    }
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = static_cast<png_uint_32>(ncolours);
    ok = lib.write(&png, path.c_str(), 0, indices.data(), 0, colourmap);
  } else {
    std::vector<std::uint8_t> rgb(image.pixels.size() * 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      std::uint32_t p = image.pixels[i];
      rgb[3 * i] = static_cast<std::uint8_t>(p >> 16);
      rgb[3 * i + 1] = static_cast<std::uint8_t>(p >> 8);
      rgb[3 * i + 2] = static_cast<std::uint8_t>(p);
    }
    png.format = PNG_FORMAT_RGB;
    ok = lib.write(&png, path.c_str(), 0, rgb.data(), 0, nullptr);
  }
  lib.free(&png);
  return ok != 0;
#endif
}

}  // namespace kx
