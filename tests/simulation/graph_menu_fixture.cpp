/*
 * Builds a known graph screen, curve store and solved run for the graph menu tests, then checks
 * the framebuffer by drawing the expected picture again. SetUp opens the screen and installs the
 * texts, Load prepares a chemical system, and the axes must be in place before curves, whose world
 * coordinates are computed from them. The checks all go through Alone, which draws on a blanked
 * screen and puts the previous pixels back, so a test can make several checks of one picture.
 * Everything is held in the program's global state.
 */
#include "graph_menu_fixture.h"

#include <algorithm>
#include <cmath>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "graphtools/curve_tools.h"
#include "graphtools/menu_bar.h"
#include "platform/bgi.h"
#include "platform/machine.h"
#include "simulation/program_solver.h"

namespace kx {

void GraphMenuTest::SetUp() {
  ProgramTest::SetUp();
  const byte colours[] = {kMain, kSecond, kThird, kFourth, kBack};
  for (int k = 1; k <= 5; ++k) COULEUR[k] = colours[k - 1];
  OpenTestGraph();
  PEG = false;
  const char* bar[] = {"Fin", "Identifier", "Consulter", "Effacer", "Recadrer", "Regle", "Derivee"};
  for (int i = 0; i < 7; ++i) TMC[37 + i] = bar[i];
  TMC[44] = "Tracer";
  const char* bounds[] = {"Xmin", "Xmax", "Ymin1", "Ymax1", "Ymin2", "Ymax2"};
  for (int i = 0; i < 6; ++i) {
    TMC[45 + i] = std::string(bounds[i]) + "=";
    TMC[51 + i] = std::string(bounds[i]) + " = ";
  }
  TMM[29] = "Extrema : ";
  TMM[30] = "Courbe a deriver ?";
  TMM[31] = "Concentrations";
  TMM[32] = "aide du menu";
  TML[30] = "Deplacer la croix";
  TML[31] = "Courbe a effacer";
  TML[32] = "Choisir une borne";
  TML[33] = "Refuse";
  TML[34] = "Pas de point ici";
  LEGENDE = "legende";
}

// A failed ASSERT leaves only this function, not the test that called it. PrepareRun comes last,
// after the system is loaded and prepared.
void GraphMenuTest::Load(const SystemSpec& spec) {
  std::string error;
  ASSERT_TRUE(LoadSystem(spec, error)) << error;
  NCR = 1;
  PrepareSimulation();
  ASSERT_TRUE(PrepareRun(1).ok);
  LEGENDE = "legende";  // the model's legend is empty without products
}

void GraphMenuTest::StandardAxes() {
  XMIN = 0;
  XMAX = 20;
  YMIN1 = 0;
  YMAX1 = 14;
  YMIN2 = YMAX2 = 0;
  FEX = 1000;
  // The divisor is a double: integer division would give 1428, and pH 14 would land at 19992
  // instead of 20000.
  FEY1 = 20000 / 14.0;
  FEY2 = 0;
  CHCOURBE[1] = 2;
  CHCOURBE[2] = 0;
  CHCOURBE[3] = 10;
}

// Needs the axes set first, and ys at least as long as xs. Rows 1 and 2 of XEI and YEI hold the
// curve's settings, so points start at row 3. On the standard axes, x = 5 and pH 7 are stored as
// 5000 and 10000; points outside the axes are clamped to the edge of the 0..20000 frame.
void GraphMenuTest::PutCurve(int c, const std::vector<double>& xs, const std::vector<double>& ys) {
  XEI[1][c] = 0;
  XEI[2][c] = CHCOURBE[3];
  YEI[1][c] = 2;
  YEI[2][c] = static_cast<integer>(xs.size());
  TYPECOURBE[c] = 2;
  for (std::size_t k = 0; k < xs.size(); ++k) {
    int r = static_cast<int>(k) + 3;
    XE[r][c] = xs[k];
    YE[r][c] = ys[k];
    XEI[r][c] = RoundInt(std::clamp((xs[k] - XMIN) * FEX, 0.0, 20000.0));
    YEI[r][c] = RoundInt(std::clamp((ys[k] - YMIN1) * FEY1, 0.0, 20000.0));
  }
}

void GraphMenuTest::PutRow(int r, double v, const std::vector<double>& logs, const std::vector<int>& present) {
  STRES[r][1] = v;
  for (std::size_t i = 0; i < logs.size(); ++i) STRES[r][static_cast<int>(i) + 2] = logs[i];
  // Cleared first, so that a row filled twice keeps no precipitate from the earlier call.
  ACPT[r].fill(false);
  for (int p : present) ACPT[r][p] = true;
}

void GraphMenuTest::Scene() {
  DRAWSQUARE(0, 20000, 20000, 0);
  RAPPELER();
  MENUCOMPLET();
  MENUSIM(1, 1, true);
  MESGR(LEGENDE);
}

std::pair<int, int> GraphMenuTest::Pixel(double wx, double wy) {
  integer px, py;
  PCE(wx, wy, px, py);
  return {px, py};
}

// Both corners are included, and the pixels come row by row from the top left.
Pixels GraphMenuTest::Area(int x1, int y1, int x2, int y2) {
  Pixels out;
  const Framebuffer& fb = M().fb;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) out.push_back(fb.at(x, y));
  return out;
}

Pixels GraphMenuTest::Whole() { return M().fb.pixels; }

int GraphMenuTest::BarTop() { return MAXY - 2 * TextHeight("M") - 4; }

// Only the pixels are restored: the full-screen viewport, and any colour or justification that
// draw sets, stay in force afterwards.
Pixels GraphMenuTest::Alone(const std::function<void()>& draw, int x1, int y1, int x2, int y2) {
  Pixels kept = M().fb.pixels;
  std::fill(M().fb.pixels.begin(), M().fb.pixels.end(), 0);
  // Whatever viewport the program left (the box's), drawn on the full screen.
  SetViewPort(0, 0, MAXX, MAXY, true);
  draw();
  Pixels out = Area(x1, y1, x2, y2);
  M().fb.pixels = kept;
  return out;
}

::testing::AssertionResult GraphMenuTest::BarShows(const std::string& text, int outline) const {
  Pixels now = Area(0, BarTop(), MAXX, MAXY);
  Pixels want = Alone(
      [&] {
        SetColor(outline);
        MESGR(text);
      },
      0, BarTop(), MAXX, MAXY);
  return SameArea(now, want, 0, BarTop(), MAXX) << " (message bar, \"" << text << "\")";
}

::testing::AssertionResult GraphMenuTest::CellShows(int n, int i, int r, bool normal, const std::string& text) const {
  int h = TextHeight("M") + 5;
  // Integer division: with MAXX at 639 and n = 7, w is 91 and cell 2 spans x 91 to 182, sharing
  // its edge columns with its neighbours. Cells count from 1, rows from 0.
  int w = MAXX / n;
  int x1 = (i - 1) * w, y1 = r * h, x2 = i * w, y2 = (r + 1) * h;
  Pixels now = Area(x1, y1, x2, y2);
  Pixels want = Alone([&] { ECROPTION(n, i, r, true, normal, text); }, x1, y1, x2, y2);
  return SameArea(now, want, x1, y1, x2) << " (cell " << i << " of " << n << ", row " << r << ", \"" << text << "\" "
                                         << (normal ? "normal)" : "selected)");
}

::testing::AssertionResult GraphMenuTest::TextShown(int x, int y, int hjust, int vjust, const std::string& text) const {
  Pixels alone = Alone(
      [&] {
        SetColor(kMain);
        SetTextJustify(hjust, vjust);
        OutTextXY(x, y, text);
      },
      0, 0, MAXX, MAXY);
  // The text's own rectangle: where its pixels land when written alone.
  int x1 = MAXX, y1 = MAXY, x2 = -1, y2 = -1;
  // The bounds start inverted, so the first lit pixel sets all four. The picture is the whole
  // screen, hence a stride of MAXX + 1.
  for (int py = 0; py <= MAXY; ++py)
    for (int px = 0; px <= MAXX; ++px)
      if (alone[static_cast<std::size_t>(py) * (MAXX + 1) + px]) {
        x1 = std::min(x1, px);
        x2 = std::max(x2, px);
        y1 = std::min(y1, py);
        y2 = std::max(y2, py);
      }
  // Without this, a text that draws nothing would compare two empty areas.
  if (x2 < 0) return ::testing::AssertionFailure() << "\"" << text << "\" has no pixels";
  Pixels want;
  for (int py = y1; py <= y2; ++py)
    for (int px = x1; px <= x2; ++px) want.push_back(alone[static_cast<std::size_t>(py) * (MAXX + 1) + px]);
  return SameArea(Area(x1, y1, x2, y2), want, x1, y1, x2) << " (text \"" << text << "\" at " << x << ", " << y << ")";
}

double GraphMenuTest::RebuiltVolume() { return g_state.simulation.v; }

}  // namespace kx
