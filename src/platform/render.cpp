#include "platform/render.h"

#ifndef KX_WASI
#include <dlfcn.h>
#include <png.h>
#include <sys/stat.h>

#include <csetjmp>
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

#define KX_PNG_FUNCTIONS(X)                                                                              \
  X(png_create_write_struct) X(png_create_info_struct) X(png_destroy_write_struct) X(png_init_io)       \
  X(png_set_IHDR) X(png_set_PLTE) X(png_set_filter) X(png_set_compression_level) X(png_write_info)      \
  X(png_write_row) X(png_write_end) X(png_get_error_ptr)

struct PngLibrary {
#define KX_PNG_POINTER(name) decltype(&::name) name = nullptr;
  KX_PNG_FUNCTIONS(KX_PNG_POINTER)
#undef KX_PNG_POINTER
  bool ok = false;
};

const PngLibrary& Png() {
  static const PngLibrary lib = [] {
    PngLibrary l;
    void* handle = dlopen(kPngLibrary, RTLD_NOW | RTLD_LOCAL);
    bool all = handle != nullptr;
#define KX_PNG_LOOKUP(name)                                                        \
  if (all) {                                                                       \
    l.name = reinterpret_cast<decltype(l.name)>(dlsym(handle, #name));             \
    all = l.name != nullptr;                                                       \
  }
    KX_PNG_FUNCTIONS(KX_PNG_LOOKUP)
#undef KX_PNG_LOOKUP
    if (!all) {
      const char* why = dlerror();
      std::fprintf(stderr, "kemitrax : %s introuvable (%s) : aucune image PNG ne sera écrite\n", kPngLibrary,
                   why ? why : "fonctions absentes");
    }
    l.ok = all;
    return l;
  }();
  return lib;
}
#undef KX_PNG_FUNCTIONS

// libpng reports errors through this handler, which must not return: back
// to the setjmp of WriteRows. Warnings are not errors here.
[[noreturn]] void PngError(png_structp png, png_const_charp) {
  std::longjmp(*static_cast<std::jmp_buf*>(Png().png_get_error_ptr(png)), 1);
}
void PngWarning(png_structp, png_const_charp) {}

// One picture into an open file: rows of `row_bytes` bytes, depth bits a
// sample, a colour map of `ncolours` entries when there is one. Only plain
// data lives across the setjmp, and nothing with a destructor is skipped
// by the longjmp.
bool WriteRows(std::FILE* f, int width, int height, int depth, const std::uint8_t* colourmap, int ncolours,
               const std::uint8_t* rows, std::size_t row_bytes) {
  const PngLibrary& lib = Png();
  std::jmp_buf on_error;
  png_structp png = lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, &on_error, PngError, PngWarning);
  if (!png) return false;
  png_infop info = lib.png_create_info_struct(png);
  if (!info || setjmp(on_error)) {
    lib.png_destroy_write_struct(&png, &info);
    return false;
  }
  lib.png_init_io(png, f);
  lib.png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
                   colourmap ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  if (colourmap) {
    for (int k = 0; k < ncolours; ++k)
      palette[k] = png_color{colourmap[3 * k], colourmap[3 * k + 1], colourmap[3 * k + 2]};
    lib.png_set_PLTE(png, info, palette, ncolours);
  }
  // Test pictures and screenshots are written often and read rarely: no
  // filters and the fastest compression.
  lib.png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  lib.png_set_compression_level(png, 1);
  lib.png_write_info(png, info);
  for (int y = 0; y < height; ++y) lib.png_write_row(png, rows + static_cast<std::size_t>(y) * row_bytes);
  lib.png_write_end(png, nullptr);
  lib.png_destroy_write_struct(&png, &info);
  return true;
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
  if (!Png().ok) return false;
  // The screens have at most 16 colours: an indexed picture of 4 bits a
  // pixel is a sixth of the bytes to compress. More than 256 colours fall
  // back to RGB.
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
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // A half-written picture is removed, but only a plain file: the path may
  // name a device.
  struct stat st;
  const bool plain = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  bool ok;
  const int w = image.width, h = image.height;
  if (indexed) {
    std::uint8_t colourmap[256 * 3];
    for (int k = 0; k < ncolours; ++k) {
      colourmap[3 * k] = static_cast<std::uint8_t>(colours[k] >> 16);
      colourmap[3 * k + 1] = static_cast<std::uint8_t>(colours[k] >> 8);
      colourmap[3 * k + 2] = static_cast<std::uint8_t>(colours[k]);
    }
    if (ncolours <= 16) {
      // Two pixels a byte, the first in the high half: half the bytes to compress.
      const std::size_t row_bytes = (static_cast<std::size_t>(w) + 1) / 2;
      std::vector<std::uint8_t> packed(row_bytes * h);
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = &indices[static_cast<std::size_t>(y) * w];
        std::uint8_t* out = &packed[static_cast<std::size_t>(y) * row_bytes];
        int x = 0;
        for (; x + 1 < w; x += 2) out[x / 2] = static_cast<std::uint8_t>(in[x] << 4 | in[x + 1]);
        if (x < w) out[x / 2] = static_cast<std::uint8_t>(in[x] << 4);
      }
      ok = WriteRows(f, w, h, 4, colourmap, ncolours, packed.data(), row_bytes);
    } else {
      ok = WriteRows(f, w, h, 8, colourmap, ncolours, indices.data(), static_cast<std::size_t>(w));
    }
  } else {
    std::vector<std::uint8_t> rgb(image.pixels.size() * 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      std::uint32_t p = image.pixels[i];
      rgb[3 * i] = static_cast<std::uint8_t>(p >> 16);
      rgb[3 * i + 1] = static_cast<std::uint8_t>(p >> 8);
      rgb[3 * i + 2] = static_cast<std::uint8_t>(p);
    }
    ok = WriteRows(f, w, h, 8, nullptr, 0, rgb.data(), static_cast<std::size_t>(w) * 3);
  }
  // A failed close (a full disk) is a failed picture too.
  if (std::fclose(f) != 0) ok = false;
  if (!ok && plain) std::remove(path.c_str());
  return ok;
#endif
}

}  // namespace kx
