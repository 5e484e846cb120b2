/*
 * Sets up the global tables the graph tools read (colours, menu texts, bounds, scales, curve
 * columns) and checks what they draw. A test sets the axes first, then stores curves, since stored
 * world coordinates are computed from the bounds and scales of that moment. Screen checks copy a
 * rectangle of the framebuffer, redraw the expected text alone on a blanked screen, and compare
 * the two pixel by pixel.
 */
#include "graphtools_fixture.h"

#include <algorithm>
#include <cmath>

#include "frame/textui.h"
#include "graphtools/curve_tools.h"
#include "platform/bgi.h"

namespace kx {

void GraphToolsTest::SetUp() {
  ProgramTest::SetUp();
  COULEUR[1] = kMain;
  COULEUR[2] = kSecond;
  COULEUR[3] = kThird;
  COULEUR[4] = kFourth;
  COULEUR[5] = kBack;
  OpenTestGraph();
  const char* bar[] = {"Sortie", "Identifier", "Points", "Effacer", "Recadrer", "Regle", "Derivee"};
  for (int i = 0; i < 7; ++i) TMC[37 + i] = bar[i];
  TMC[44] = "Tracer";
  const char* bounds[] = {"Xmin", "Xmax", "Ymin1", "Ymax1", "Ymin2", "Ymax2"};
  for (int i = 0; i < 6; ++i) {
    // Each bound gets two texts six entries apart: for i = 0, "Xmin=" in 45 and "Xmin = " in 51.
    TMC[45 + i] = std::string(bounds[i]) + "=";
    TMC[51 + i] = std::string(bounds[i]) + " = ";
  }
  TML[30] = "Deplacer la croix, Entree pour lire";
  TML[31] = "Numero de la courbe a effacer";
  TML[32] = "Choisir une borne";
  TML[33] = "Agrandissement limite a 10";
  LEGENDE = "legende";
}

void GraphToolsTest::StandardAxes() {
  XMIN = 0;
  XMAX = 20;
  YMIN1 = 0;
  YMAX1 = 20;
  YMIN2 = 0;
  YMAX2 = 0;
  // Scales are 20000 world units over the range, here 20000 / 20; the second ordinate's equal
  // bounds and zero scale mean it is absent.
  FEX = 1000;
  FEY1 = 1000;
  FEY2 = 0;
  CHCOURBE[1] = 2;
  CHCOURBE[3] = 10;
}

// Rows 1 and 2 of a column hold the header, with the point count in YEI[2], and points start at
// row 3. EXNCOURBE is left alone, so the caller must set it.
void GraphToolsTest::PutCurve(int c, int code, const std::string& name, const std::vector<XY>& pts, int origin) {
  bool second = code >= 20;
  double ymin = second ? YMIN2 : YMIN1;
  double fe = second ? FEY2 : FEY1;
  XEI[1][c] = static_cast<integer>(origin);
  XEI[2][c] = CHCOURBE[3];
  YEI[1][c] = static_cast<integer>(code);
  YEI[2][c] = static_cast<integer>(pts.size());
  TYPECOURBE[c] = static_cast<byte>(code);
  NOMCOURBE[c] = name;
  for (std::size_t k = 0; k < pts.size(); ++k) {
    int r = static_cast<int>(k) + 3;
    XE[r][c] = pts[k].first;
    YE[r][c] = pts[k].second;
    // World values are held within the 0..20000 square: with XMIN 0 and FEX 1000, x = 25 gives
    // 25000 and is stored as 20000, while XE keeps 25.
    XEI[r][c] = RoundInt(std::clamp((pts[k].first - XMIN) * FEX, 0.0, 20000.0));
    YEI[r][c] = RoundInt(std::clamp((pts[k].second - ymin) * fe, 0.0, 20000.0));
  }
}

std::pair<int, int> GraphToolsTest::Pixel(double wx, double wy) const {
  integer px, py;
  PCE(wx, wy, px, py);
  return {px, py};
}

int GraphToolsTest::ColourAt(double wx, double wy) const {
  auto [px, py] = Pixel(wx, wy);
  return M().fb.at(px, py);
}

Pixels GraphToolsTest::Area(int x1, int y1, int x2, int y2) {
  Pixels out;
  const Framebuffer& fb = M().fb;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) out.push_back(fb.at(x, y));
  return out;
}

// Only the pixels are put back; other state that draw changes stays changed.
Pixels GraphToolsTest::Alone(const std::function<void()>& draw, int x1, int y1, int x2, int y2) {
  Pixels kept = M().fb.pixels;
  std::fill(M().fb.pixels.begin(), M().fb.pixels.end(), 0);
  draw();
  Pixels out = Area(x1, y1, x2, y2);
  M().fb.pixels = kept;
  return out;
}

// Rows are stepped by the framebuffer's width, so p must be a whole screen, not a smaller
// rectangle.
Pixels GraphToolsTest::Notched(Pixels p, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<std::size_t>(y) * M().fb.width + x] = kBack;
  return p;
}

int GraphToolsTest::BarTop() { return MAXY - 2 * TextHeight("M") - 4; }

::testing::AssertionResult GraphToolsTest::BarShows(const std::string& text, int outline) const {
  Pixels now = Area(0, BarTop(), MAXX, MAXY);
  Pixels want = Alone(
      [&] {
        SetColor(outline);
        MESGR(text);
      },
      0, BarTop(), MAXX, MAXY);
  return SameArea(now, want, 0, BarTop(), MAXX) << " (message bar, \"" << text << "\")";
}

::testing::AssertionResult GraphToolsTest::CellShows(int n, int i, int r, bool normal, const std::string& text) const {
  int h = TextHeight("M") + 5;
  int w = MAXX / n;
  // Columns count from 1 and rows from 0. With MAXX 639 and n = 7, w is 91 and cell 2 spans x 91
  // to 182, sharing its edge columns with its neighbours.
  int x1 = (i - 1) * w, y1 = r * h, x2 = i * w, y2 = (r + 1) * h;
  Pixels now = Area(x1, y1, x2, y2);
  Pixels want = Alone([&] { ECROPTION(n, i, r, true, normal, text); }, x1, y1, x2, y2);
  return SameArea(now, want, x1, y1, x2) << " (cell " << i << " of " << n << ", row " << r << ", \"" << text << "\" "
                                         << (normal ? "normal)" : "selected)");
}

int GraphToolsTest::Count(int x1, int y1, int x2, int y2, int c) {
  int n = 0;
  for (std::uint8_t p : Area(x1, y1, x2, y2)) n += p == c;
  return n;
}

bool GraphToolsTest::NoTagsHeld() {
  for (int q = 1; q <= 20; ++q)
    if (tag_pos[q].x != 0 || !tag_background[q].empty()) return false;
  return true;
}

}  // namespace kx
