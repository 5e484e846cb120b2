// The derivative tool on small curves placed directly in the store: the
// scaled derivative and its zero line on framebuffer pixels, the named
// extrema on the message bar, the erasure after the key, the curve choice.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "frame/textui.h"
#include "graphtools/curve_tools.h"
#include "graphtools/derivative.h"
#include "graphtools/menu_bar.h"
#include "graphtools_fixture.h"
#include "platform/bgi.h"

namespace kx {
namespace {

const char* const kExtrema = "Extrema : ";

// y = a + b x at x = 1..last.
std::vector<XY> Line(double a, double b, int last = 15) {
  std::vector<XY> pts;
  for (int x = 1; x <= last; ++x) pts.push_back({x, a + b * x});
  return pts;
}

// A titration-like curve of 100 points, v = 0.2 (row - 2) for rows 3..102,
// with a steep rise of 6 pH units centred on each of the given rows.
std::vector<XY> Jumps(const std::vector<int>& centre_rows) {
  std::vector<XY> pts;
  for (int r = 3; r <= 102; ++r) {
    double v = 0.2 * (r - 2), y = 2;
    for (int c : centre_rows) y += 3 * (1 + std::tanh((v - 0.2 * (c - 2)) / 0.5));
    pts.push_back({v, y});
  }
  return pts;
}

class DerivativeTest : public GraphToolsTest {
 protected:
  void SetUp() override {
    GraphToolsTest::SetUp();
    StandardAxes();
    TMM[29] = kExtrema;
    TMM[30] = "Courbe a deriver ?";
  }
  // The graph as a graph menu shows it, with the legend on the message bar.
  void Scene() {
    DRAWSQUARE(0, 20000, 20000, 0);
    RAPPELER();
    MENUCOMPLET();
    MESGR(LEGENDE);
  }
  // The main colour at world height h at each of the abscissas.
  ::testing::AssertionResult DrawnAt(double h, const std::vector<double>& xs, bool drawn = true) const {
    for (double x : xs)
      if ((ColourAt(x, h) == kMain) != drawn)
        return ::testing::AssertionFailure() << "world (" << x << ", " << h << ") is " << ColourAt(x, h);
    return ::testing::AssertionSuccess();
  }
};

// --- Scaling ---------------------------------------------------------------------

struct LineCase {
  bool rising;
  double height;  // world height of the constant derivative
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << (c.rising ? "rising" : "falling"); }

class DerivativeOfALineTest : public DerivativeTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DerivativeOfALineTest, IsOneHorizontalLineWithoutZeroLineOrLabel) {
  const LineCase c = GetParam();
  PutCurve(1, 2, "", c.rising ? Line(1, 1) : Line(19, -1));
  EXNCOURBE = 1;
  Scene();
  MESGR("avant");
  Run(DERIVE);  // the keys run out while the derivative is shown
  // Drawn between the inner points, x = 2 to x = 14.
  EXPECT_TRUE(DrawnAt(c.height, {2100, 5000, 9000, 13900}));
  EXPECT_TRUE(DrawnAt(c.height, {1000, 1700, 14300, 16000}, false));
  // No zero line across the square, and nothing named.
  EXPECT_TRUE(DrawnAt(10000, {500, 19500}, false));
  EXPECT_TRUE(BarShows("avant"));
}

INSTANTIATE_TEST_SUITE_P(Slopes, DerivativeOfALineTest,
                         ::testing::Values(LineCase{true, 18181},    // 20000 / 1.1
                                           LineCase{false, 1818}));  // 0.1 of the range above dmin

TEST_F(DerivativeTest, AChangeOfSignDrawsTheZeroLine) {
  std::vector<XY> parabola;
  for (int x = 0; x <= 20; ++x) parabola.push_back({x, 1 + (x - 10.0) * (x - 10.0) / 10});
  PutCurve(1, 2, "", parabola);
  EXNCOURBE = 1;
  Scene();
  Run(DERIVE);
  // Derivatives -1.8 .. 1.8 with their margins: zero half way up.
  EXPECT_TRUE(DrawnAt(10000, {200, 3000, 7000, 13000, 17000, 19800}));
}

TEST_F(DerivativeTest, AFlatCurveDrawsNothingAndReadsNoKey) {
  PutCurve(1, 2, "", Line(7, 0));
  EXNCOURBE = 1;
  Scene();
  MESGR("avant");
  Pixels graph = Area(0, 0, MAXX, BarTop() - 1);
  EXPECT_EQ(Run(DERIVE), 0);
  EXPECT_EQ(presenter().key_waits(), 0);
  EXPECT_TRUE(BarShows("legende"));
  EXPECT_TRUE(SameArea(Area(0, 0, MAXX, BarTop() - 1), graph, 0, 0, MAXX));
}

TEST_F(DerivativeTest, EqualAbscissasBreakTheDerivative) {
  // x = 6 twice (rows 8 and 9): no quotient there, so no derivative at
  // either row, and a gap from x = 5 to x = 7.
  std::vector<XY> pts;
  for (int x = 1; x <= 6; ++x) pts.push_back({x, x});
  for (int x = 6; x <= 14; ++x) pts.push_back({x, x});
  PutCurve(1, 2, "", pts);
  EXNCOURBE = 1;
  Scene();
  Run(DERIVE);
  EXPECT_TRUE(DrawnAt(18181, {3500, 4500}));
  EXPECT_TRUE(DrawnAt(18181, {5500, 6000, 6500}, false));
  EXPECT_TRUE(DrawnAt(18181, {7500, 12000}));
}

TEST_F(DerivativeTest, TheKeyErasesTheDerivativeAndRedrawsTheCurve) {
  // A line rising through the derivative's height, drawn dashed (curve 2).
  PutCurve(1, 2, "", Line(3, 0));
  PutCurve(2, 2, "", Line(1, 1.5));
  EXNCOURBE = 2;
  Scene();
  Pixels before = Whole();
  Keys("\"2\" Enter Enter");
  Run(DERIVE);
  // The dashed curve is redrawn from another dash phase, so its pixels may
  // differ; every other pixel above the message bar is as it was.
  Pixels now = Whole();
  int differ_off_curve = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(BarTop()) * (MAXX + 1); ++i)
    if (now[i] != before[i] && now[i] != kSecond && before[i] != kSecond) ++differ_off_curve;
  EXPECT_EQ(differ_off_curve, 0);
  EXPECT_TRUE(DrawnAt(18181, {5000, 9000}, false));
  EXPECT_TRUE(BarShows("legende"));
  EXPECT_TRUE(NoTagsHeld());
}

TEST_F(DerivativeTest, OneCurveIsTakenWithoutAsking) {
  PutCurve(1, 2, "", Line(1, 1));
  EXNCOURBE = 1;
  Scene();
  Pixels before = Whole();
  Keys("Enter");
  Run(DERIVE);
  EXPECT_EQ(presenter().key_waits(), 1);
  EXPECT_TRUE(SameArea(Whole(), before, 0, 0, MAXX));
}

// --- Named extrema -------------------------------------------------------------------

struct ExtremaCase {
  const char* what;
  std::vector<int> jump_rows;
  int x_code;
  std::string named;  // what follows the heading; empty: the bar is left alone
};
void PrintTo(const ExtremaCase& c, std::ostream* os) { *os << c.what; }

class DerivativeExtremaTest : public DerivativeTest, public ::testing::WithParamInterface<ExtremaCase> {};

TEST_P(DerivativeExtremaTest, NamesTheAbscissaOfEachMarkedExtremum) {
  const ExtremaCase& c = GetParam();
  CHCOURBE[3] = static_cast<byte>(c.x_code);
  PutCurve(1, 2, "", Jumps(c.jump_rows));
  EXNCOURBE = 1;
  Scene();
  MESGR("avant");
  Run(DERIVE);
  EXPECT_TRUE(BarShows(c.named.empty() ? std::string("avant") : kExtrema + c.named)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DerivativeExtremaTest,
    ::testing::Values(
        ExtremaCase{"equivalence volume", {57}, 10, "v=11.000 "},
        ExtremaCase{"first row examined", {11}, 10, "v=1.8000 "},
        ExtremaCase{"before row 11", {10}, 10, ""},
        ExtremaCase{"last row examined, n - 4", {96}, 10, "v=18.800 "},
        ExtremaCase{"after n - 4", {97}, 10, ""},
        ExtremaCase{"pH on the abscissa", {57}, 2, "pH=11.000 "},
        ExtremaCase{"no label for the code", {57}, 11, "11.000 "},
        ExtremaCase{"two jumps ten rows apart: the second is skipped", {40, 50}, 10, "v=7.6000 "},
        ExtremaCase{"two jumps eleven rows apart", {40, 51}, 10, "v=7.6000 v=9.8000 "}),
    [](const ::testing::TestParamInfo<ExtremaCase>& info) { return "case" + std::to_string(info.index); });

// --- Curve choice ---------------------------------------------------------------------

TEST_F(DerivativeTest, TheTypedNumberChoosesTheCurveAndWrongNumbersAreAskedAgain) {
  std::vector<XY> parabola;
  for (int x = 0; x <= 20; ++x) parabola.push_back({x, 1 + (x - 10.0) * (x - 10.0) / 10});
  PutCurve(1, 2, "", Line(1, 1));
  PutCurve(2, 2, "", parabola);
  EXNCOURBE = 2;
  Scene();
  const int top = 3 * TextHeight("M") + 2;
  Pixels bar = Area(0, 0, MAXX, top);
  Keys("\"3\" Enter \"0\" Enter \"x\" Enter \"2\" Enter");
  Run(DERIVE);
  EXPECT_TRUE(NoTagsHeld());
  // The parabola's derivative changes sign: its zero line is drawn.
  EXPECT_TRUE(DrawnAt(10000, {200, 3000, 17000}));
  // The number cell is gone: the menu bar and what lies under the cell are back.
  EXPECT_TRUE(SameArea(Area(0, 0, MAXX, top), bar, 0, 0, MAXX));
}

TEST_F(DerivativeTest, EscAtTheCurvePromptLeavesTheScreenAsItWas) {
  PutCurve(1, 2, "", Line(1, 1));
  PutCurve(2, 2, "", Line(4, 0.5));
  EXNCOURBE = 2;
  Scene();
  Pixels before = Whole();
  Keys("Esc");
  EXPECT_EQ(Run(DERIVE), 0);
  EXPECT_TRUE(presenter().script_exhausted());
  EXPECT_TRUE(SameArea(Whole(), before, 0, 0, MAXX));
  EXPECT_TRUE(NoTagsHeld());
}

TEST_F(DerivativeTest, WhileAskingTheCurvesAreTaggedAndTheCellIsShown) {
  PutCurve(1, 2, "", Line(1, 1));
  PutCurve(2, 2, "", Line(4, 0.5));
  EXNCOURBE = 2;
  Scene();
  Run(DERIVE);
  EXPECT_GT(tag_pos[1].x, 0);
  EXPECT_GT(tag_pos[2].x, 0);
  EXPECT_TRUE(CellShows(7, 7, 1, false, "N =    "));
  EXPECT_TRUE(BarShows("Courbe a deriver ?"));
}

TEST_F(DerivativeTest, TheStoreIsNotChanged) {
  PutCurve(1, 2, "", Jumps({52}));
  EXNCOURBE = 1;
  Scene();
  const FrameState kept = g_state.frame;
  Keys("Enter");
  Run(DERIVE);
  const CurveStore& now = g_state.frame.store;
  EXPECT_TRUE(now.XE == kept.store.XE && now.YE == kept.store.YE && now.XEI == kept.store.XEI &&
              now.YEI == kept.store.YEI);
  EXPECT_EQ(EXNCOURBE, 1);
}

}  // namespace
}  // namespace kx
