/*
 * Puts a graph and its curves straight into the program's global state, so a drawing test needs no
 * typed session, and checks screen text by redrawing it over itself. HeldGraph must run before
 * HoldCurve, which reads the bounds, scale factors and CHCOURBE[3] it sets. Points then reads back
 * the real values, not the scaled ones.
 */
#include "experiment_fixture.h"

#include <algorithm>

#include "app/main_program.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/machine.h"

namespace kx {

void ExperimentTest::SetUp() {
  ProgramTest::SetUp();
  StartUp();
}

void ExperimentTest::Session(const std::string& keys, const std::function<void()>& checks) {
  RunToTheEnd(keys, MainMenuLoop, checks);
}

namespace {

// Draws on the screen, compares the area that changed with what was there
// and puts the screen back.
bool Unchanged(const std::function<void()>& draw) {
  // Drawing text already there leaves every pixel equal. Only pixels are restored, not the
  // viewport or colour that draw sets.
  const std::vector<std::uint8_t> now = M().fb.pixels;
  draw();
  const bool same = now == M().fb.pixels;
  M().fb.pixels = now;
  return same;
}

}  // namespace

bool ExperimentTest::BarShows(const std::string& text) {
  return Unchanged([&] {
    SetViewPort(0, 0, MAXX, MAXY, true);
    SetColor(COULEUR[1]);
    MESGR(text);
  });
}

bool ExperimentTest::CellShows(int n, int i, int r, bool normal, const std::string& text) {
  return Unchanged([&] { ECROPTION(n, i, r, true, normal, text); });
}

void ExperimentTest::HeldGraph(double xmin, double xmax, double ymin1, double ymax1, double ymin2, double ymax2) {
  OpenTestGraph();
  XMIN = xmin;
  XMAX = xmax;
  YMIN1 = ymin1;
  YMAX1 = ymax1;
  YMIN2 = ymin2;
  YMAX2 = ymax2;
  FEX = 20000 / (XMAX - XMIN);
  FEY1 = 20000 / (YMAX1 - YMIN1);
  // An empty right-hand range gives factor 0 instead of a division by zero; the other two ranges
  // must not be empty.
  FEY2 = YMAX2 > YMIN2 ? 20000 / (YMAX2 - YMIN2) : 0;
  CHCOURBE[1] = 2;
  CHCOURBE[2] = 0;
  CHCOURBE[3] = 10;
  PEG = false;
}

void ExperimentTest::HoldCurve(int c, int code, const std::vector<XY>& pts) {
  const bool right = code >= 20;
  XEI[1][c] = 0;
  XEI[2][c] = CHCOURBE[3];
  YEI[1][c] = static_cast<integer>(code);
  YEI[2][c] = static_cast<integer>(pts.size());
  TYPECOURBE[c] = static_cast<byte>(code);
  for (std::size_t k = 0; k < pts.size(); ++k) {
    // Rows 1 and 2 hold the curve's header, so points start at row 3.
    const int r = static_cast<int>(k) + 3;
    XE[r][c] = pts[k].first;
    YE[r][c] = pts[k].second;
    XEI[r][c] = RoundInt(std::clamp((pts[k].first - XMIN) * FEX, 0.0, 20000.0));
    // With x 0..20 and y -10..10 both factors are 1000, so (5, 2) is stored as 5000, 12000; points
    // outside the bounds are clamped to the edge.
    YEI[r][c] = RoundInt(std::clamp((pts[k].second - (right ? YMIN2 : YMIN1)) * (right ? FEY2 : FEY1), 0.0, 20000.0));
  }
  // Holding a lower-numbered curve later does not shrink the count.
  EXNCOURBE = static_cast<integer>(std::max<int>(EXNCOURBE, c));
}

std::vector<XY> ExperimentTest::Points(int c) {
  std::vector<XY> pts;
  for (int r = 3; r <= YEI[2][c] + 2; ++r) pts.emplace_back(XE[r][c], YE[r][c]);
  return pts;
}

}  // namespace kx
