// The graph menu bar, the bounds menu, the plot-area test and the stop of
// an interrupted computation.
#include <gtest/gtest.h>

#include <string>

#include "graphtools/curve_tools.h"
#include "graphtools/menu_bar.h"
#include "graphtools_fixture.h"
#include "platform/bgi.h"

namespace kx {
namespace {

// Checks which points count as inside the plot area, how axis bounds are written as text, how the
// highlight moves in the graph menu bar and the bounds menu, and how an interrupted computation is
// undone. The parameterised tests compare plain results or cell appearance with tables, while the
// screen tests read framebuffer pixels after each drawing call. The ARRET tests share a store of
// three flat curves and vary NBCOURBE, the size of the last set.
struct PointCase {
  int x, y;
  bool inside;
};

class PossibleTest : public ::testing::TestWithParam<PointCase> {};

TEST_P(PossibleTest, PlotAreaWithoutItsEdges) {
  EXPECT_EQ(POSSIBLE(GetParam().x, GetParam().y), GetParam().inside) << GetParam().x << ", " << GetParam().y;
}

// Each refused point has one coordinate out of range and the other at an accepted value, so a
// failure points to one axis. The accepted range is 1 to 19900 on both: 0 and 19901 are the first
// values refused.
INSTANTIATE_TEST_SUITE_P(Points, PossibleTest,
                         ::testing::Values(PointCase{0, 100, false}, PointCase{100, 19901, false},
                                           PointCase{19900, 1, true}, PointCase{1, 19900, true},
                                           PointCase{100, 0, false}, PointCase{19901, 100, false},
                                           PointCase{-5, 100, false}, PointCase{10000, 10000, true}));

struct BoundCase {
  double x;
  const char* text;
};

class BoundTextTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(BoundTextTest, TwoSignificantDigitsAndFourExponentDigits) {
  EXPECT_EQ(BoundText(GetParam().x), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BoundTextTest,
    ::testing::Values(BoundCase{14, " 1.4E+0001"}, BoundCase{0, " 0.0E+0000"}, BoundCase{-0.0, " 0.0E+0000"},
                      BoundCase{-0.5, "-5.0E-0001"}, BoundCase{1e-12, " 1.0E-0012"}, BoundCase{12345, " 1.2E+0004"},
                      BoundCase{0.996, " 1.0E+0000"}, BoundCase{-2.5e300, "-2.5E+0300"}, BoundCase{1, " 1.0E+0000"}));

class MenuBarTest : public GraphToolsTest {
 protected:
  std::string Option(int i) { return TMC[36 + i].str(); }
};

TEST_F(MenuBarTest, CompleteBarShowsTheSevenOptionsNormal) {
  MENUCOMPLET();
  for (int i = 1; i <= 7; ++i) EXPECT_TRUE(CellShows(7, i, 0, true, Option(i)));
}

// With both false, prev goes back to normal and cur is not highlighted, so 4 to 5 leaves no option
// selected.
struct MenuSimCase {
  int prev, cur;
  bool both;
  int selected;  // option left selected, 0 for none
};

class MenuSimTest : public MenuBarTest, public ::testing::WithParamInterface<MenuSimCase> {};

TEST_P(MenuSimTest, SelectionMoves) {
  const MenuSimCase& c = GetParam();
  MENUCOMPLET();
  // Passing the same option twice with true selects it, which gives the tested call a highlight to
  // remove.
  MENUSIM(c.prev, c.prev, true);  // prev selected beforehand
  MENUSIM(c.prev, c.cur, c.both);
  for (int i = 1; i <= 7; ++i) EXPECT_TRUE(CellShows(7, i, 0, i != c.selected, Option(i))) << "option " << i;
}

INSTANTIATE_TEST_SUITE_P(States, MenuSimTest,
                         ::testing::Values(MenuSimCase{3, 3, true, 3}, MenuSimCase{2, 3, true, 3},
                                           MenuSimCase{7, 1, true, 1}, MenuSimCase{4, 5, false, 0},
                                           MenuSimCase{1, 1, false, 0}));

TEST_F(MenuBarTest, BoundsMenuOpensOnItsFirstEntry) {
  XMIN = 0;
  XMAX = 14;
  YMIN1 = -1;
  YMAX1 = 0.5;
  YMIN2 = 0;
  YMAX2 = 1e-3;
  OUVREMENVERT();
  EXPECT_TRUE(CellShows(4, 3, 1, false, "Tracer"));
  EXPECT_TRUE(CellShows(4, 3, 2, true, "Xmin= 0.0E+0000"));
  EXPECT_TRUE(CellShows(4, 3, 3, true, "Xmax= 1.4E+0001"));
  EXPECT_TRUE(CellShows(4, 3, 4, true, "Ymin1=-1.0E+0000"));
  EXPECT_TRUE(CellShows(4, 3, 5, true, "Ymax1= 5.0E-0001"));
  EXPECT_TRUE(CellShows(4, 3, 6, true, "Ymin2= 0.0E+0000"));
  EXPECT_TRUE(CellShows(4, 3, 7, true, "Ymax2= 1.0E-0003"));

  AFVERT(1, 4);
  EXPECT_TRUE(CellShows(4, 3, 1, true, "Tracer"));
  EXPECT_TRUE(CellShows(4, 3, 4, false, "Ymin1=-1.0E+0000"));
}

TEST_F(MenuBarTest, ErasingTheBoundsMenuFillsItsAreaWithTheBackground) {
  COULEUR[5] = 1;  // a visible background
  // Colour 9 differs from the background 1, so erased pixels can be told from untouched ones.
  std::fill(M().fb.pixels.begin(), M().fb.pixels.end(), 9);
  OUVREMENVERT();
  EFFMENVERT();
  int h = TextHeight("M") + 5;
  // The division comes first, as in the expected cell edge: with MAXX at 639 this gives 477, where
  // 3 * MAXX / 4 would give 479.
  int x1 = MAXX / 2, x2 = 3 * (MAXX / 4);
  // Both edges belong to the area, hence 7 * h + 1 rows from h to 8 * h.
  EXPECT_EQ(Count(x1, h, x2, 8 * h, 1), (x2 - x1 + 1) * (7 * h + 1));
  // Around it the screen is untouched.
  EXPECT_EQ(M().fb.at(x1, h - 1), 9);
  EXPECT_EQ(M().fb.at(x2 + 1, 4 * h), 9);
  EXPECT_EQ(M().fb.at(x1, 8 * h + 1), 9);
}

// --- ARRET ---------------------------------------------------------------------

class ArretTest : public GraphToolsTest {
 protected:
  void SetUp() override {
    GraphToolsTest::SetUp();
    StandardAxes();
    // Heights 2, 6 and 10 land at world 2000, 6000 and 10000, far enough apart for each curve to
    // be checked on its own pixel rows.
    PutCurve(1, 2, "", {{1, 2}, {5, 2}, {9, 2}});
    PutCurve(2, 2, "", {{1, 6}, {5, 6}, {9, 6}});
    PutCurve(3, 2, "", {{1, 10}, {5, 10}, {9, 10}});
    EXNCOURBE = 3;
    CALCULE = true;
    PBNOUV = false;
  }
};

// With three curves stored and a set of two, columns 3 and 2 go and column 1 remains.
TEST_F(ArretTest, RemovesTheLastSetFromScreenAndStore) {
  NBCOURBE = 2;
  Run([] { RAPPELER(); });
  int row2 = Pixel(0, 6000).second, row3 = Pixel(0, 10000).second;
  // The curves must be visible first, otherwise the background counts after ARRET would pass
  // without anything having been erased.
  ASSERT_GT(Count(0, row2, MAXX, row2, kSecond), 0);  // curve 2, style 1
  ASSERT_GT(Count(0, row3, MAXX, row3, kThird), 0);   // curve 3, style 2
  Pixels curve1 = Area(0, Pixel(0, 2000).second - 1, MAXX, Pixel(0, 2000).second + 1);

  ARRET();
  EXPECT_EQ(EXNCOURBE, 1);
  EXPECT_FALSE(CALCULE);
  EXPECT_TRUE(PBNOUV);
  for (int c = 2; c <= 3; ++c) {
    EXPECT_EQ(TYPECOURBE[c], 0);
    for (int r = 1; r <= 250; ++r) {
      EXPECT_EQ(XEI[r][c], 0);
      EXPECT_EQ(YEI[r][c], 0);
      EXPECT_EQ(XE[r][c], 0);
      EXPECT_EQ(YE[r][c], 0);
    }
  }
  // Row 2 holds the number of points and the points start at row 3, so row 5 is the third one, x =
  // 9 at world 9000.
  EXPECT_EQ(YEI[2][1], 3);
  EXPECT_EQ(XEI[5][1], 9000);
  // Curves 2 and 3 are gone from the screen, curve 1 stays as it was.
  for (int wy : {6000, 10000})
    EXPECT_EQ(Count(0, Pixel(0, wy).second - 1, MAXX, Pixel(0, wy).second + 1, kBack), 3 * (MAXX + 1));
  EXPECT_EQ(Area(0, Pixel(0, 2000).second - 1, MAXX, Pixel(0, 2000).second + 1), curve1);
  // The drawing colours are back.
  EXPECT_EQ(COULEUR[1], kMain);
  EXPECT_EQ(COULEUR[2], kSecond);
}

// An empty set still clears CALCULE and raises PBNOUV, but the curve count and the stored columns
// keep their values.
TEST_F(ArretTest, WithNoCurveInTheSetOnlyTheFlagsChange) {
  NBCOURBE = 0;
  auto xe = XE, ye = YE;
  auto xei = XEI, yei = YEI;
  auto types = TYPECOURBE;
  ARRET();
  EXPECT_EQ(EXNCOURBE, 3);
  EXPECT_FALSE(CALCULE);
  EXPECT_TRUE(PBNOUV);
  EXPECT_TRUE(XE == xe && YE == ye && XEI == xei && YEI == yei);
  EXPECT_EQ(TYPECOURBE, types);
}

// Taking 5 from 3 would give a negative count; the removal ends at column 1 and EXNCOURBE at 0,
// with the point count of each of the three curves cleared.
TEST_F(ArretTest, ASetLargerThanTheStoreStopsAtColumnOne) {
  NBCOURBE = 5;
  ARRET();
  EXPECT_EQ(EXNCOURBE, 0);
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(YEI[2][c], 0);
}

}  // namespace
}  // namespace kx
