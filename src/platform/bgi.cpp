// BGI-compatible graphics over the machine's indexed framebuffer.
//
// Pixel values are palette indices; as on the real adapters, a cleared
// screen holds index 0 and the background colour is what index 0 shows.
#include "platform/bgi.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/fonts.h"
#include "platform/machine.h"

namespace kx {
namespace {

struct ModeInfo {
  int driver;
  int mode;
  int width;
  int height;
  int colors;
  int display_w;  // monitor aspect the picture is stretched to
  int display_h;
};

// Every driver and mode a configuration can name.
constexpr ModeInfo kModes[] = {
    {CGA, 0, 320, 200, 4, 640, 480},      {CGA, 1, 320, 200, 4, 640, 480},
    {CGA, 2, 320, 200, 4, 640, 480},      {CGA, 3, 320, 200, 4, 640, 480},
    {CGA, 4, 640, 200, 2, 640, 480},      {MCGA, 0, 320, 200, 4, 640, 480},
    {MCGA, 1, 320, 200, 4, 640, 480},     {MCGA, 2, 320, 200, 4, 640, 480},
    {MCGA, 3, 320, 200, 4, 640, 480},     {MCGA, 4, 640, 200, 2, 640, 480},
    {MCGA, 5, 640, 480, 2, 640, 480},     {EGA, 0, 640, 200, 16, 640, 480},
    {EGA, 1, 640, 350, 16, 640, 480},     {EGA64, 0, 640, 200, 16, 640, 480},
    {EGA64, 1, 640, 350, 4, 640, 480},    {EGAMONO, 3, 640, 350, 2, 640, 480},
    {IBM8514, 0, 640, 480, 256, 640, 480}, {IBM8514, 1, 1024, 768, 256, 1024, 768},
    {HERCMONO, 0, 720, 348, 2, 720, 540}, {ATT400, 0, 320, 200, 4, 640, 480},
    {ATT400, 1, 320, 200, 4, 640, 480},   {ATT400, 2, 320, 200, 4, 640, 480},
    {ATT400, 3, 320, 200, 4, 640, 480},   {ATT400, 4, 640, 200, 2, 640, 480},
    {ATT400, 5, 640, 400, 2, 640, 480},   {VGA, 0, 640, 200, 16, 640, 480},
    {VGA, 1, 640, 350, 16, 640, 480},     {VGA, 2, 640, 480, 16, 640, 480},
    {PC3270, 0, 720, 350, 2, 720, 540},
};

const ModeInfo* FindMode(int driver, int mode) {
  for (const ModeInfo& m : kModes)
    if (m.driver == driver && m.mode == mode) return &m;
  return nullptr;
}

bool DriverKnown(int driver) {
  for (const ModeInfo& m : kModes)
    if (m.driver == driver) return true;
  return false;
}

constexpr unsigned kLinePatterns[] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

// The library's settings, as the driver would hold them.
struct BgiState {
  bool open = false;
  int driver = 0;
  int mode = 0;
  int result = grOk;
  int vx1 = 0, vy1 = 0, vx2 = 0, vy2 = 0;
  bool clip = true;
  int colour = 0;
  int bk_colour = 0;
  int fill_pattern = SOLID_FILL;
  int fill_colour = 0;
  int line_style = SOLID_LINE;
  unsigned line_pattern = 0xFFFF;
  int thickness = NORM_WIDTH;
  int font = DEFAULT_FONT;
  int direction = HORIZ_DIR;
  int char_size = 1;
  int hjust = LEFT_TEXT;
  int vjust = TOP_TEXT;
  int cp_x = 0, cp_y = 0;
};

BgiState g;

// Whether the host can show a graphics screen at all: a property of the
// presenter, so it outlives a machine reset.
bool g_host_can_show = true;

Framebuffer& FB() { return M().fb; }

// A fresh machine has an empty framebuffer: the library is closed then.
bool Open() {
  const Framebuffer& fb = FB();
  if (g.open && (fb.pixels.empty() || fb.pixels.size() != static_cast<std::size_t>(fb.width) * fb.height))
    g = BgiState{};
  return g.open;
}

bool Ready() {
  if (Open()) return true;
  g.result = grNoInitGraph;
  return false;
}

int ColourMask(int c) { return c & (FB().colors - 1); }

void Defaults() {
  const Framebuffer& fb = FB();
  g.vx1 = 0;
  g.vy1 = 0;
  g.vx2 = fb.width - 1;
  g.vy2 = fb.height - 1;
  g.clip = true;
  g.colour = fb.colors - 1;
  g.bk_colour = 0;
  g.fill_pattern = SOLID_FILL;
  g.fill_colour = fb.colors - 1;
  g.line_style = SOLID_LINE;
  g.line_pattern = 0xFFFF;
  g.thickness = NORM_WIDTH;
  g.font = DEFAULT_FONT;
  g.direction = HORIZ_DIR;
  g.char_size = 1;
  g.hjust = LEFT_TEXT;
  g.vjust = TOP_TEXT;
  g.cp_x = g.cp_y = 0;
}

// Pixel at viewport-relative (x, y), clipped to the viewport when clipping
// is on and always to the screen.
void Plot(int x, int y, int colour) {
  Framebuffer& fb = FB();
  int ax = x + g.vx1;
  int ay = y + g.vy1;
  if (g.clip && (ax < g.vx1 || ax > g.vx2 || ay < g.vy1 || ay > g.vy2)) return;
  if (ax < 0 || ay < 0 || ax >= fb.width || ay >= fb.height) return;
  fb.at(ax, ay) = static_cast<std::uint8_t>(colour);
}

// Fills the absolute rectangle, clipped to the viewport (if on) and screen.
void FillAbs(int x1, int y1, int x2, int y2, int colour, bool clip) {
  Framebuffer& fb = FB();
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (clip) {
    x1 = std::max(x1, g.vx1);
    y1 = std::max(y1, g.vy1);
    x2 = std::min(x2, g.vx2);
    y2 = std::min(y2, g.vy2);
  }
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, fb.width - 1);
  y2 = std::min(y2, fb.height - 1);
  if (x1 > x2 || y1 > y2) return;
  for (int y = y1; y <= y2; ++y)
    std::fill_n(&fb.at(x1, y), x2 - x1 + 1, static_cast<std::uint8_t>(colour));
}

void Teletype(std::uint8_t c);

void Activate(const ModeInfo& info) {
  Framebuffer& fb = FB();
  fb.width = info.width;
  fb.height = info.height;
  fb.colors = info.colors;
  fb.display_w = info.display_w;
  fb.display_h = info.display_h;
  const bool cga_like = info.driver == CGA || info.driver == MCGA || info.driver == ATT400;
  fb.cga_palette = cga_like && info.colors == 4 ? info.mode : -1;
  fb.pixels.assign(static_cast<std::size_t>(info.width) * info.height, 0);
  fb.active = true;
  g.open = true;
  g.driver = info.driver;
  g.mode = info.mode;
  Defaults();
  Machine& m = M();
  m.graphics_teletype = Teletype;
  // A mode set homes the BIOS cursor.
  m.text.cur_x = m.text.win_x1;
  m.text.cur_y = m.text.win_y1;
}

// Height in pixels of one text row of the graphics teletype: the screen is
// divided into the text screen's 25 rows (8 pixels at 200 lines, 14 at 350,
// 19 at 480), so a text position keeps its place on any adapter.
int TeletypeRow() { return std::max(8, FB().height / kTextRows); }

void TeletypeScroll() {
  Framebuffer& fb = FB();
  TextScreen& t = M().text;
  int row = TeletypeRow();
  int x1 = (t.win_x1 - 1) * 8;
  int x2 = std::min(t.win_x2 * 8, fb.width) - 1;
  int y1 = (t.win_y1 - 1) * row;
  int y2 = std::min(t.win_y2 * row, fb.height) - 1;
  if (x1 > x2 || y1 > y2) return;
  for (int y = y1; y + row <= y2; ++y)
    std::copy_n(&fb.at(x1, y + row), x2 - x1 + 1, &fb.at(x1, y));
  for (int y = std::max(y1, y2 - row + 1); y <= y2; ++y) std::fill_n(&fb.at(x1, y), x2 - x1 + 1, 0);
}

void TeletypeLineFeed() {
  TextScreen& t = M().text;
  if (t.cur_y < t.win_y2)
    ++t.cur_y;
  else
    TeletypeScroll();
}

// The BIOS teletype on the graphics screen: the glyph in the text colour on
// a cleared cell (exclusive-or when the attribute's bit 7 is set).
void Teletype(std::uint8_t c) {
  Machine& m = M();
  TextScreen& t = m.text;
  switch (c) {
    case 7:
      m.presenter().Bell();
      return;
    case 8:
      if (t.cur_x > t.win_x1) --t.cur_x;
      return;
    case 10:
      TeletypeLineFeed();
      return;
    case 13:
      t.cur_x = t.win_x1;
      return;
    default:
      break;
  }
  Framebuffer& fb = m.fb;
  const BitmapFont& font = Font8x8();
  int row = TeletypeRow();
  int x0 = (t.cur_x - 1) * 8;
  int y0 = (t.cur_y - 1) * row;
  if (x0 < 0 || y0 < 0) return;
  int top = y0 + (row - 8) / 2;
  int fg = (t.attr & 0x0F) & (fb.colors - 1);
  bool xor_mode = (t.attr & 0x80) != 0;
  for (int y = y0; y < y0 + row && y < fb.height; ++y) {
    for (int x = x0; x < x0 + 8 && x < fb.width; ++x) {
      int gy = y - top;
      bool on = gy >= 0 && gy < 8 && font.Pixel(c, x - x0, gy);
      std::uint8_t& p = fb.at(x, y);
      if (xor_mode)
        p = static_cast<std::uint8_t>(on ? (p ^ fg) : p);
      else
        p = static_cast<std::uint8_t>(on ? fg : 0);
    }
  }
  if (t.cur_x < t.win_x2) {
    ++t.cur_x;
  } else {
    t.cur_x = t.win_x1;
    TeletypeLineFeed();
  }
}

int CharSize() { return g.char_size; }

// Draws the glyph of c with its top-left cell corner at viewport (x, y).
void DrawGlyph(std::uint8_t c, int x, int y) {
  const BitmapFont& font = Font8x8();
  int s = CharSize();
  for (int gy = 0; gy < 8; ++gy)
    for (int gx = 0; gx < 8; ++gx) {
      if (!font.Pixel(c, gx, gy)) continue;
      // Vertical text is turned a quarter left: the glyph's top faces left.
      int px = g.direction == VERT_DIR ? gy : gx;
      int py = g.direction == VERT_DIR ? 7 - gx : gy;
      for (int sy = 0; sy < s; ++sy)
        for (int sx = 0; sx < s; ++sx) Plot(x + px * s + sx, y + py * s + sy, g.colour);
    }
}

// One pixel of a line: normal width, or three across the line's minor axis.
void LinePixel(int x, int y, bool x_major) {
  Plot(x, y, g.colour);
  if (g.thickness == THICK_WIDTH) {
    if (x_major) {
      Plot(x, y - 1, g.colour);
      Plot(x, y + 1, g.colour);
    } else {
      Plot(x - 1, y, g.colour);
      Plot(x + 1, y, g.colour);
    }
  }
}

// Bresenham from (x1, y1) to (x2, y2), both ends painted; the style pattern
// starts afresh at (x1, y1).
void DrawLine(int x1, int y1, int x2, int y2) {
  int dx = std::abs(x2 - x1);
  int dy = std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1;
  int sy = y1 < y2 ? 1 : -1;
  bool x_major = dx >= dy;
  int err = dx - dy;
  unsigned bit = 0;
  int x = x1, y = y1;
  for (;;) {
    if (g.line_pattern & (0x8000u >> (bit & 15))) LinePixel(x, y, x_major);
    ++bit;
    if (x == x2 && y == y2) break;
    int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
}

constexpr std::size_t kImageHeader = 4;

// Setting a text mode clears the text screen, as the BIOS mode set does; the
// cursor goes to the window's top left corner.
void TextModeSet() {
  TextScreen& t = M().text;
  for (auto& row : t.cell) row.fill(TextCell{' ', 0x07});
  t.cur_x = t.win_x1;
  t.cur_y = t.win_y1;
}

}  // namespace

void SetGraphicsHostAvailable(bool available) { g_host_can_show = available; }

void InitGraph(int& driver, int& mode, std::string_view /*path*/) {
  if (driver == DETECT) {
    driver = VGA;
    mode = 2;
  }
  const ModeInfo* info = FindMode(driver, mode);
  if (!info || !g_host_can_show) {
    g.result = !g_host_can_show ? grNotDetected : DriverKnown(driver) ? grInvalidMode : grInvalidDriver;
    driver = g.result;
    return;
  }
  Activate(*info);
  g.result = grOk;
}

int GraphResult() { return std::exchange(g.result, grOk); }

void CloseGraph() {
  if (!Open()) return;
  Machine& m = M();
  // Only a screen still in graphics needs the text mode set again; a text
  // screen already back (or showing a fatal message) is left as it is.
  if (m.fb.active) TextModeSet();
  m.fb.active = false;
  m.fb.pixels.clear();
  m.fb.width = m.fb.height = 0;
  m.graphics_teletype = nullptr;
  g = BgiState{};
}

void RestoreCrtMode() {
  if (!Ready()) return;
  if (M().fb.active) TextModeSet();
  M().fb.active = false;
}

void SetGraphMode(int mode) {
  if (!Ready()) return;
  const ModeInfo* info = FindMode(g.driver, mode);
  if (!info) {
    g.result = grInvalidMode;
    return;
  }
  Activate(*info);
}

int GetGraphMode() { return Ready() ? g.mode : g.result; }
int GetMaxX() { return Open() ? FB().width - 1 : 0; }
int GetMaxY() { return Open() ? FB().height - 1 : 0; }
int GetMaxColor() { return Open() ? FB().colors - 1 : 0; }

void ClearDevice() {
  if (!Ready()) return;
  std::fill(FB().pixels.begin(), FB().pixels.end(), 0);
  g.cp_x = g.cp_y = 0;
}

void SetViewPort(int x1, int y1, int x2, int y2, bool clip) {
  if (!Ready()) return;
  const Framebuffer& fb = FB();
  if (x1 < 0 || y1 < 0 || x2 >= fb.width || y2 >= fb.height || x1 > x2 || y1 > y2) {
    g.result = grError;
    return;
  }
  g.vx1 = x1;
  g.vy1 = y1;
  g.vx2 = x2;
  g.vy2 = y2;
  g.clip = clip;
  g.cp_x = g.cp_y = 0;
}

void ClearViewPort() {
  if (!Ready()) return;
  FillAbs(g.vx1, g.vy1, g.vx2, g.vy2, 0, true);
  g.cp_x = g.cp_y = 0;
}

void SetColor(int colour) {
  if (!Ready()) return;
  g.colour = ColourMask(colour);
}
int GetColor() { return g.colour; }

void SetBkColor(int colour) {
  if (!Ready()) return;
  g.bk_colour = colour & 15;
  M().fb.background = static_cast<std::uint8_t>(g.bk_colour);
}
int GetBkColor() { return g.bk_colour; }

void SetFillStyle(int pattern, int colour) {
  if (!Ready()) return;
  if (pattern != EMPTY_FILL && pattern != SOLID_FILL) {
    g.result = grError;
    return;
  }
  g.fill_pattern = pattern;
  g.fill_colour = ColourMask(colour);
}

void SetLineStyle(int style, unsigned pattern, int thickness) {
  if (!Ready()) return;
  if (style < SOLID_LINE || style > USERBIT_LINE || (thickness != NORM_WIDTH && thickness != THICK_WIDTH)) {
    g.result = grError;
    return;
  }
  g.line_style = style;
  g.line_pattern = style == USERBIT_LINE ? (pattern & 0xFFFF) : kLinePatterns[style];
  g.thickness = thickness;
}

void SetTextStyle(int font, int direction, int size) {
  if (!Ready()) return;
  // Only the bitmap font is built in; other fonts fall back to it.
  if (font != DEFAULT_FONT) g.result = grError;
  g.font = DEFAULT_FONT;
  g.direction = direction == VERT_DIR ? VERT_DIR : HORIZ_DIR;
  g.char_size = std::clamp(size, 1, 10);
}

void SetTextJustify(int horiz, int vert) {
  if (!Ready()) return;
  if (horiz < LEFT_TEXT || horiz > RIGHT_TEXT || vert < BOTTOM_TEXT || vert > TOP_TEXT) {
    g.result = grError;
    return;
  }
  g.hjust = horiz;
  g.vjust = vert;
}

void GetViewSettings(ViewPortType& view) { view = {g.vx1, g.vy1, g.vx2, g.vy2, g.clip}; }
void GetFillSettings(FillSettingsType& fill) { fill = {g.fill_pattern, g.fill_colour}; }
void GetLineSettings(LineSettingsType& line) { line = {g.line_style, g.line_pattern, g.thickness}; }
void GetTextSettings(TextSettingsType& text) { text = {g.font, g.direction, g.char_size, g.hjust, g.vjust}; }

int TextHeight(std::string_view) { return 8 * g.char_size; }
int TextWidth(std::string_view cp437) { return static_cast<int>(cp437.size()) * 8 * g.char_size; }

void OutTextXY(int x, int y, std::string_view cp437) {
  if (!Ready()) return;
  int len = TextWidth(cp437);
  int h = TextHeight(cp437);
  int step = 8 * g.char_size;
  if (g.direction == HORIZ_DIR) {
    int left = x - (g.hjust == CENTER_TEXT ? len / 2 : g.hjust == RIGHT_TEXT ? len : 0);
    int top = y - (g.vjust == CENTER_TEXT ? h / 2 : g.vjust == BOTTOM_TEXT ? h : 0);
    for (std::size_t i = 0; i < cp437.size(); ++i)
      DrawGlyph(static_cast<std::uint8_t>(cp437[i]), left + static_cast<int>(i) * step, top);
  } else {
    // The glyph height runs along x, the string upwards along y.
    int left = x - (g.hjust == CENTER_TEXT ? h / 2 : g.hjust == RIGHT_TEXT ? h : 0);
    int bottom = y + (g.vjust == CENTER_TEXT ? len / 2 : g.vjust == TOP_TEXT ? len : 0);
    for (std::size_t i = 0; i < cp437.size(); ++i)
      DrawGlyph(static_cast<std::uint8_t>(cp437[i]), left, bottom - (static_cast<int>(i) + 1) * step);
  }
}

void OutText(std::string_view cp437) {
  if (!Ready()) return;
  OutTextXY(g.cp_x, g.cp_y, cp437);
  if (g.direction == HORIZ_DIR && g.hjust == LEFT_TEXT) g.cp_x += TextWidth(cp437);
}

void MoveTo(int x, int y) {
  g.cp_x = x;
  g.cp_y = y;
}
int GetX() { return g.cp_x; }
int GetY() { return g.cp_y; }

void Line(int x1, int y1, int x2, int y2) {
  if (!Ready()) return;
  DrawLine(x1, y1, x2, y2);
}

void LineTo(int x, int y) {
  if (!Ready()) return;
  DrawLine(g.cp_x, g.cp_y, x, y);
  g.cp_x = x;
  g.cp_y = y;
}

void Rectangle(int x1, int y1, int x2, int y2) {
  if (!Ready()) return;
  DrawLine(x1, y1, x2, y1);
  DrawLine(x2, y1, x2, y2);
  DrawLine(x2, y2, x1, y2);
  DrawLine(x1, y2, x1, y1);
}

void Bar(int x1, int y1, int x2, int y2) {
  if (!Ready()) return;
  int colour = g.fill_pattern == EMPTY_FILL ? 0 : g.fill_colour;
  FillAbs(x1 + g.vx1, y1 + g.vy1, x2 + g.vx1, y2 + g.vy1, colour, g.clip);
}

void PutPixel(int x, int y, int colour) {
  if (!Ready()) return;
  Plot(x, y, ColourMask(colour));
}

int GetPixel(int x, int y) {
  if (!Ready()) return 0;
  const Framebuffer& fb = FB();
  int ax = x + g.vx1;
  int ay = y + g.vy1;
  if (ax < 0 || ay < 0 || ax >= fb.width || ay >= fb.height) return 0;
  return fb.at(ax, ay);
}

// Sides of an image: at most 65535 pixels, as its header holds them.
int ImageSide(int a, int b) {
  long long side = std::llabs(static_cast<long long>(b) - a) + 1;
  return static_cast<int>(std::min<long long>(side, 0xFFFF));
}

unsigned ImageSize(int x1, int y1, int x2, int y2) {
  auto w = static_cast<unsigned>(ImageSide(x1, x2));
  auto h = static_cast<unsigned>(ImageSide(y1, y2));
  return static_cast<unsigned>(kImageHeader) + w * h;
}

// Image layout: width and height as 16-bit little-endian words, then the
// pixels row by row, one byte each.
void GetImage(int x1, int y1, int x2, int y2, Image& image) {
  if (!Ready()) return;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int w = ImageSide(x1, x2);
  int h = ImageSide(y1, y2);
  image.assign(kImageHeader + static_cast<std::size_t>(w) * h, 0);
  image[0] = static_cast<std::uint8_t>(w & 0xFF);
  image[1] = static_cast<std::uint8_t>(w >> 8);
  image[2] = static_cast<std::uint8_t>(h & 0xFF);
  image[3] = static_cast<std::uint8_t>(h >> 8);
  std::size_t k = kImageHeader;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image[k++] = static_cast<std::uint8_t>(GetPixel(x1 + x, y1 + y));
}

void PutImage(int x, int y, const Image& image, int op) {
  if (!Ready()) return;
  if (image.size() < kImageHeader) return;
  int w = image[0] | (image[1] << 8);
  int h = image[2] | (image[3] << 8);
  if (image.size() < kImageHeader + static_cast<std::size_t>(w) * h) return;
  Framebuffer& fb = FB();
  int mask = fb.colors - 1;
  std::size_t k = kImageHeader;
  for (int iy = 0; iy < h; ++iy)
    for (int ix = 0; ix < w; ++ix) {
      int src = image[k++] & mask;
      int ax = x + ix + g.vx1;
      int ay = y + iy + g.vy1;
      if (g.clip && (ax < g.vx1 || ax > g.vx2 || ay < g.vy1 || ay > g.vy2)) continue;
      if (ax < 0 || ay < 0 || ax >= fb.width || ay >= fb.height) continue;
      std::uint8_t& p = fb.at(ax, ay);
      switch (op) {
        case XOR_PUT: p = static_cast<std::uint8_t>(p ^ src); break;
        case OR_PUT: p = static_cast<std::uint8_t>(p | src); break;
        case AND_PUT: p = static_cast<std::uint8_t>(p & src); break;
        case NOT_PUT: p = static_cast<std::uint8_t>(~src & mask); break;
        default: p = static_cast<std::uint8_t>(src); break;
      }
    }
}

}  // namespace kx
