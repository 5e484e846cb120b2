// The curve tools on small curves placed directly in the store: tags and
// legend, erasing with the store compaction, the rule readout, rescaling
// and recalling, checked on the store and on framebuffer pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame/textui.h"
#include "graphtools/curve_tools.h"
#include "graphtools/graduation.h"
#include "graphtools/menu_bar.h"
#include "graphtools_fixture.h"
#include "platform/bgi.h"

namespace kx {
namespace {

// Points of a horizontal curve at height y from x = 1 to x = last.
std::vector<XY> Flat(double y, int last = 12, int first = 1) {
  std::vector<XY> pts;
  for (int x = first; x <= last; ++x) pts.push_back({x, y});
  return pts;
}

class CurveToolsTest : public GraphToolsTest {
 protected:
  void SetUp() override {
    GraphToolsTest::SetUp();
    StandardAxes();
  }
  // The graph as the graph menus show it.
  void Scene(bool graduate) {
    DRAWSQUARE(0, 20000, 20000, 0);
    if (graduate) GRADUE(XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2);
    RAPPELER();
    MENUCOMPLET();
    MENUSIM(1, 1, true);
    MESGR(LEGENDE);
  }
  // The tag box of curve q as drawn (2w x h from its anchor less 4).
  static Pixels TagBox(int q) {
    int w = TextWidth("M") + 4, h = TextHeight("M") + 4;
    int bx = tag_pos[q].x - 4, by = tag_pos[q].y - 4;
    return Area(bx, by, bx + w, by + h);
  }
  static int MenuHeight() { return TextHeight("M") + 5; }
  // Some pixel of the main colour within a pixel of a world point.
  bool InkNear(double wx, double wy) const {
    auto [px, py] = Pixel(wx, wy);
    return Count(px - 1, py - 1, px + 1, py + 1, kMain) > 0;
  }
};

// --- Tags and identification --------------------------------------------------

TEST_F(CurveToolsTest, FamilySharesOneTagNumberAndOneLegendEntry) {
  PutCurve(1, 2, "pH", Flat(2));
  PutCurve(2, 2, "pH", Flat(5));     // a second run: same number
  PutCurve(3, 1, "HA", Flat(8));
  PutCurve(4, 1, "HA", Flat(11));    // same species: same number
  PutCurve(5, 1, "A-", Flat(14));    // another species: the next number
  PutCurve(6, 10, "v", Flat(17));    // volumes are never grouped
  EXNCOURBE = 6;
  Run([] { MARQUECOURBES(1, EXNCOURBE, true); });  // the keys run out at the legend
  EXPECT_TRUE(BarShows("1:pH  2:%HA  3:%A-  4:v(ml)  ", kBack));
  for (int q = 1; q <= 6; ++q) EXPECT_GT(tag_pos[q].x, 0) << "curve " << q;
  EXPECT_EQ(TagBox(1), TagBox(2));
  EXPECT_EQ(TagBox(3), TagBox(4));
  EXPECT_NE(TagBox(1), TagBox(3));
  EXPECT_NE(TagBox(3), TagBox(5));
}

TEST_F(CurveToolsTest, LegendEntriesByQuantityLoseTheirBlanks) {
  const std::vector<std::pair<int, std::string>> curves = {
      {3, "Cu 2+"}, {4, "NH3"}, {5, "Ag"}, {6, "Cl"}, {7, ""}, {8, ""}, {9, ""}, {11, ""}};
  for (std::size_t i = 0; i < curves.size(); ++i)
    PutCurve(static_cast<int>(i) + 1, curves[i].first, curves[i].second, Flat(2 + 2 * static_cast<double>(i)));
  EXNCOURBE = static_cast<integer>(curves.size());
  Run([] { MARQUECOURBES(1, EXNCOURBE, true); });
  EXPECT_TRUE(BarShows("1:(Cu2+)  2:-log(NH3)  3:S(Ag)  4:pS(Cl)  5:c.l.c.  6:E(V)  7:G*(vo+v)  8:  ", kBack));
}

struct NoTagCase {
  const char* name;
  double y;  // height of the first curve, physical (world / 1000)
};

class NoTagTest : public CurveToolsTest, public ::testing::WithParamInterface<NoTagCase> {};

TEST_P(NoTagTest, CurveOutsideTheTaggableBandGetsNoTagAndHandsOnItsLegendEntry) {
  PutCurve(1, 2, "pH", Flat(GetParam().y));
  PutCurve(2, 2, "pH", Flat(10));
  EXNCOURBE = 2;
  Run([] { MARQUECOURBES(1, EXNCOURBE, true); });
  EXPECT_EQ(tag_pos[1].x, 0);
  EXPECT_TRUE(tag_background[1].empty());
  EXPECT_GT(tag_pos[2].x, 0);
  // The repeat writes the group's entry instead.
  EXPECT_TRUE(BarShows("1:pH  ", kBack));
}

INSTANTIATE_TEST_SUITE_P(Heights, NoTagTest,
                         ::testing::Values(NoTagCase{"Below", 0.04}, NoTagCase{"OnTheLowerLimit", 0.05},
                                           NoTagCase{"Above", 19.96}, NoTagCase{"OnTheUpperLimit", 19.95}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CurveToolsTest, AnyPointWithZeroValueOrTheLastPointIsNotATagPlace) {
  // A curve of 8 points has row 6 as its only candidate (row 10 is its
  // last point, which is left out); a zero value there leaves no place.
  PutCurve(1, 2, "pH", Flat(10, 8));
  YE[6][1] = 0;
  EXNCOURBE = 1;
  MARQUECOURBES(1, 1, false);
  EXPECT_EQ(tag_pos[1].x, 0);
  YE[6][1] = 10;
  MARQUECOURBES(1, 1, false);
  EXPECT_EQ(tag_pos[1], (TagPos{static_cast<integer>(Pixel(4000, 10000).first),
                                static_cast<integer>(Pixel(4000, 10000).second)}));
  DEMARQUECOURBES(true, false);
}

TEST_F(CurveToolsTest, CurvesOfOtherNamesThroughTheSameCellsBlockEachOther) {
  PutCurve(1, 1, "A", Flat(10));
  PutCurve(2, 1, "B", Flat(10, 16));  // the same path, then on its own
  EXNCOURBE = 2;
  MARQUECOURBES(1, 2, false);
  EXPECT_EQ(tag_pos[1].x, 0);
  // Curve 2's first cell of its own: the point of row 14 (x = 12).
  EXPECT_EQ(tag_pos[2].x, Pixel(12000, 10000).first);
  DEMARQUECOURBES(true, false);

  NOMCOURBE[2] = "A";  // one name: they no longer block
  MARQUECOURBES(1, 2, false);
  EXPECT_EQ(tag_pos[1].x, Pixel(4000, 10000).first);
  EXPECT_EQ(tag_pos[2].x, Pixel(4000, 10000).first);
  DEMARQUECOURBES(true, false);
  EXPECT_TRUE(NoTagsHeld());
}

TEST_F(CurveToolsTest, TagNumbersAboveNineGetABoxTwoLettersWide) {
  for (int q = 1; q <= 10; ++q) PutCurve(q, 2, "c" + std::to_string(q), Flat(q * 1.8));
  EXNCOURBE = 10;
  MARQUECOURBES(1, 10, false);
  int w = TextWidth("M") + 4;
  for (int q : {9, 10}) {
    int bx = tag_pos[q].x - 4, by = tag_pos[q].y - 4;
    int width = q > 9 ? 2 * w : w;
    // The row above the digits is filled across the box, and not beyond it.
    EXPECT_EQ(Count(bx + 1, by + 1, bx + width - 1, by + 1, kSecond), width - 1) << "tag " << q;
    EXPECT_EQ(Count(bx + width + 1, by + 1, bx + 2 * w, by + 1, kSecond), 0) << "tag " << q;
  }
  DEMARQUECOURBES(true, false);
}

TEST_F(CurveToolsTest, TagRemovalPutsBackTheScreenAndReleasesTheImages) {
  PutCurve(1, 2, "pH", Flat(4));
  PutCurve(2, 1, "HA", Flat(9));
  PutCurve(3, 1, "A-", Flat(14), 1);
  EXNCOURBE = 3;
  Scene(true);
  Pixels before = Whole();
  MARQUECOURBES(1, 3, false);
  EXPECT_NE(Whole(), before);
  EXPECT_GT(tag_image_size, 0u);
  DEMARQUECOURBES(true, false);
  EXPECT_EQ(Whole(), before);
  EXPECT_TRUE(NoTagsHeld());
}

TEST_F(CurveToolsTest, IdentifyPutsEverythingBackAndSelectsItsMenuOption) {
  PutCurve(1, 2, "pH", Flat(4));
  PutCurve(2, 2, "pH", Flat(9));
  EXNCOURBE = 2;
  Scene(true);
  Pixels before = Area(0, MenuHeight() + 1, MAXX, MAXY);
  Keys("Esc");
  bool done = false;
  Run([&] {
    IDENTIFIE();
    done = true;
  });
  ASSERT_TRUE(done);
  EXPECT_EQ(CH, 27);
  EXPECT_EQ(Area(0, MenuHeight() + 1, MAXX, MAXY), before);
  EXPECT_TRUE(CellShows(7, 1, 0, true, "Sortie"));
  EXPECT_TRUE(CellShows(7, 2, 0, false, "Identifier"));
  EXPECT_TRUE(NoTagsHeld());
}

TEST_F(CurveToolsTest, PrecipitatesOfTheLastSimulationShowOnTheTopBar) {
  PutCurve(1, 2, "pH", Flat(4));
  EXNCOURBE = 1;
  NPR = 3;
  CALCULE = true;
  ORDPR[1] = 2;
  ORDPR[2] = 0;  // never appeared
  ORDPR[3] = 1;
  CTNOM[45] = "AgCl (s)";
  CTNOM[46] = "AgBr (s)";
  CTNOM[47] = "Cu OH2 s";  // the cut looks for a blank from the fourth character
  Scene(false);
  Run([] { MARQUECOURBES(1, EXNCOURBE, true); });
  EXPECT_TRUE(CellShows(2, 1, 0, true, "Pt1:Cu OH2 "));
  EXPECT_TRUE(CellShows(2, 2, 0, true, "Pt2:AgCl "));
}

TEST_F(CurveToolsTest, WithoutASimulationTheTopBarIsOnlyCleared) {
  PutCurve(1, 2, "pH", Flat(4));
  EXNCOURBE = 1;
  NPR = 1;
  ORDPR[1] = 1;
  CALCULE = false;
  Scene(false);
  Run([] { MARQUECOURBES(1, EXNCOURBE, true); });
  EXPECT_EQ(Count(0, 0, MAXX, MenuHeight(), kBack), (MAXX + 1) * (MenuHeight() + 1));
}

// --- Erasing --------------------------------------------------------------------

class EffaceTest : public CurveToolsTest {
 protected:
  bool Efface() {
    bool done = false;
    Run([&] {
      EFFACE();
      done = true;
    });
    return done;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int c = 1; c <= EXNCOURBE; ++c) names.push_back(NOMCOURBE[c].str());
    return names;
  }
};

TEST_F(EffaceTest, TheOnlyCurveIsErasedWithoutAskingAndTheBoundsMove) {
  PutCurve(1, 2, "pH", Flat(7));
  EXNCOURBE = 1;
  CALCULE = true;
  Scene(false);
  ASSERT_TRUE(Efface());
  EXPECT_EQ(EXNCOURBE, 0);
  EXPECT_EQ(TYPECOURBE[1], 0);
  EXPECT_EQ(NOMCOURBE[1].str(), "");
  EXPECT_EQ(YEI[2][1], 0);
  EXPECT_EQ(XE[3][1], 0);
  EXPECT_FALSE(CALCULE);
  // No first-ordinate curve remains: it takes the (empty) second ordinate's bounds.
  EXPECT_EQ(YMIN1, 0);
  EXPECT_EQ(YMAX1, 0);
  int row = Pixel(0, 7000).second;
  EXPECT_EQ(Count(Pixel(500, 0).first, row, Pixel(19500, 0).first, row, kBack),
            Pixel(19500, 0).first - Pixel(500, 0).first + 1);
  EXPECT_TRUE(BarShows("legende"));
  EXPECT_TRUE(FLECHE.empty());
}

TEST_F(EffaceTest, ErasingTheFirstOrdinateMovesTheSecondOntoIt) {
  YMIN2 = 0;
  YMAX2 = 10;
  FEY2 = 2000;
  PutCurve(1, 2, "pH", Flat(7));
  PutCurve(2, 22, "pH", Flat(3));
  PutCurve(3, 23, "HA", Flat(6));
  EXNCOURBE = 3;
  Scene(false);
  Keys("\"1\" Enter Esc");
  ASSERT_TRUE(Efface());
  ASSERT_EQ(EXNCOURBE, 2);
  EXPECT_EQ(TYPECOURBE[1], 2);
  EXPECT_EQ(TYPECOURBE[2], 3);
  EXPECT_EQ(YMIN1, 0);
  EXPECT_EQ(YMAX1, 10);
  EXPECT_EQ(YMIN2, 0);
  EXPECT_EQ(YMAX2, 0);
  // The scale goes with the bounds: world heights still read their values.
  EXPECT_EQ(FEY1, 2000);
  EXPECT_EQ(FEY2, 0);
  EXPECT_EQ(YEI[3][1], 6000);
  EXPECT_EQ(YEI[3][1] / FEY1 + YMIN1, YE[3][1]);
  EXPECT_EQ(NOMCOURBE[2].str(), "HA");
}

TEST_F(EffaceTest, FirstOrdinateCurvesLeftKeepTheAxes) {
  YMIN2 = 0;
  YMAX2 = 10;
  FEY2 = 2000;
  PutCurve(1, 22, "pH", Flat(7));
  PutCurve(2, 2, "pH", Flat(3));
  EXNCOURBE = 2;
  Keys("\"2\" Enter Esc");
  ASSERT_TRUE(Efface());
  EXPECT_EQ(TYPECOURBE[1], 2);  // the right-axis curve moved over
  EXPECT_EQ(YMAX1, 10);

  PutCurve(2, 2, "pH", Flat(3));
  PutCurve(3, 22, "pH", Flat(5));
  EXNCOURBE = 3;
  YMAX2 = 10;
  Keys("\"1\" Enter Esc");
  ASSERT_TRUE(Efface());
  EXPECT_EQ(EXNCOURBE, 2);
  EXPECT_EQ(TYPECOURBE[1], 2);
  EXPECT_EQ(TYPECOURBE[2], 22);  // a first-ordinate curve remains: nothing moves
  EXPECT_EQ(YMAX2, 10);
}

struct EraseCase {
  const char* name;
  const char* keys;
  std::vector<std::string> left;
};

class EraseChoiceTest : public EffaceTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseChoiceTest, CompactsTheStore) {
  const char* names[] = {"a", "b", "c", "d"};
  for (int c = 1; c <= 4; ++c) PutCurve(c, 2, names[c - 1], Flat(3.0 * c, 4 + c));
  EXNCOURBE = 4;
  Keys(GetParam().keys);
  ASSERT_TRUE(Efface());
  EXPECT_EQ(Names(), GetParam().left);
  // Every column keeps its own points; the freed columns are empty.
  for (int c = 1; c <= EXNCOURBE; ++c) {
    int original = NOMCOURBE[c][1] - 'a' + 1;
    EXPECT_EQ(YEI[2][c], 4 + original);
    EXPECT_EQ(YE[3][c], 3.0 * original);
  }
  for (int c = EXNCOURBE + 1; c <= 4; ++c) {
    EXPECT_EQ(TYPECOURBE[c], 0);
    EXPECT_EQ(YEI[2][c], 0);
    EXPECT_EQ(XE[3][c], 0);
  }
  EXPECT_TRUE(NoTagsHeld());
  EXPECT_TRUE(FLECHE.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EraseChoiceTest,
    ::testing::Values(EraseCase{"TwoInTheMiddle", "\"2\" Enter \"3\" Enter Esc", {"a", "d"}},
                      EraseCase{"FirstAndLast", "\"4\" Enter \"1\" Enter Esc", {"b", "c"}},
                      EraseCase{"OutOfRangeAskedAgain", "\"7\" Enter \"-1\" Enter \"2\" Enter Esc", {"a", "c", "d"}},
                      EraseCase{"ZeroEnds", "\"3\" Enter \"0\" Enter", {"a", "b", "d"}},
                      // not a number, or not a whole one: asked again
                      EraseCase{"UnreadableNumberAskedAgain", "\"--\" Enter \"2\" Enter Esc", {"a", "c", "d"}},
                      EraseCase{"FractionAskedAgain", "\"1,6\" Enter \"1\" Enter Esc", {"b", "c", "d"}},
                      EraseCase{"DecimalCommaOfAWholeNumber", "\"3,0\" Enter Esc", {"a", "b", "d"}},
                      EraseCase{"SameCurveTwice", "\"1\" Enter \"1\" Enter Esc", {"b", "c", "d"}},
                      EraseCase{"EscapeAtOnce", "Esc", {"a", "b", "c", "d"}},
                      EraseCase{"All", "\"1\" Enter \"2\" Enter \"3\" Enter \"4\" Enter Esc", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EffaceTest, TheScreenLosesOnlyTheErasedCurve) {
  PutCurve(1, 2, "pH", Flat(4));
  PutCurve(2, 1, "HA", Flat(10));
  PutCurve(3, 1, "A-", Flat(16), 1);  // point marks
  EXNCOURBE = 3;
  // The screen expected: the same graph drawn without curve 2.
  YEI[2][2] = 0;
  Scene(false);
  Pixels without = Whole();
  YEI[2][2] = 12;
  std::fill(M().fb.pixels.begin(), M().fb.pixels.end(), 0);
  ETAPOINT.fill(0);
  Scene(false);
  ASSERT_NE(Whole(), without);

  Keys("\"2\" Enter Esc");
  ASSERT_TRUE(Efface());
  EXPECT_TRUE(SameArea(Whole(), Notched(without, 5, 3), 0, 0, MAXX));
}

TEST_F(EffaceTest, ErasedMarksStayErasedWhenChosenAgain) {
  PutCurve(1, 2, "pH", Flat(4));
  PutCurve(2, 1, "A-", Flat(16), 1);
  EXNCOURBE = 2;
  YEI[2][2] = 0;
  Scene(false);
  Pixels without = Whole();
  YEI[2][2] = 12;
  std::fill(M().fb.pixels.begin(), M().fb.pixels.end(), 0);
  Scene(false);

  Keys("\"2\" Enter \"2\" Enter Esc");
  ASSERT_TRUE(Efface());
  EXPECT_TRUE(SameArea(Whole(), Notched(without, 5, 3), 0, 0, MAXX));
  EXPECT_EQ(EXNCOURBE, 1);
}

TEST_F(EffaceTest, OnlyMarkCurveIsRemovedPointByPoint) {
  PutCurve(1, 2, "pH", Flat(9), 1);
  EXNCOURBE = 1;
  Scene(false);
  Pixels frame_only = Alone(
      [&] {
        DRAWSQUARE(0, 20000, 20000, 0);
        MENUCOMPLET();
        MENUSIM(1, 1, true);
        MESGR(LEGENDE);
      },
      0, 0, MAXX, MAXY);
  ASSERT_NE(Whole(), frame_only);
  ASSERT_TRUE(Efface());
  EXPECT_TRUE(SameArea(Whole(), Notched(frame_only, 5, 3), 0, 0, MAXX));
}

TEST_F(EffaceTest, AskingForTheNumberShowsTheTagsAndThePrompt) {
  PutCurve(1, 2, "pH", Flat(4));
  PutCurve(2, 1, "HA", Flat(10));
  EXNCOURBE = 2;
  Scene(false);
  ASSERT_TRUE(!Efface());  // the keys run out at the number
  EXPECT_TRUE(BarShows(TML[31].str()));
  EXPECT_TRUE(CellShows(7, 4, 1, false, "N =    "));
  EXPECT_GT(tag_pos[1].x, 0);
  EXPECT_GT(tag_pos[2].x, 0);
}

// Two runs of a family lie close together and carry the same name, so their
// tags overlap and each curve passes under the other's tag: erasing one
// must not let the other tag's saved background bring a piece of it back.
class EraseUnderTagTest : public EffaceTest, public ::testing::WithParamInterface<int> {};

TEST_P(EraseUnderTagTest, NoPieceOfTheErasedCurveComesBack) {
  const int origin = GetParam();
  PutCurve(1, 2, "pH", Flat(7), origin);
  PutCurve(2, 2, "pH", Flat(7.2), origin);
  EXNCOURBE = 2;
  YEI[2][2] = 0;
  Scene(false);
  Pixels without = Whole();
  YEI[2][2] = 12;
  std::fill(M().fb.pixels.begin(), M().fb.pixels.end(), 0);
  ETAPOINT.fill(0);
  Scene(false);

  Keys("\"2\" Enter Esc");
  ASSERT_TRUE(Efface());
  ASSERT_EQ(EXNCOURBE, 1);
  EXPECT_TRUE(SameArea(Whole(), Notched(without, 5, 3), 0, 0, MAXX));
  EXPECT_TRUE(NoTagsHeld());
}

INSTANTIATE_TEST_SUITE_P(Origins, EraseUnderTagTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 1 ? "Marks" : "Segments"; });

// --- The rule -------------------------------------------------------------------

struct RuleCase {
  const char* name;
  bool second;       // a curve on the second ordinate 0..10
  bool no_abscissa;  // FEX not set
};

class RegleTest : public CurveToolsTest, public ::testing::WithParamInterface<RuleCase> {
 protected:
  void SetUp() override {
    CurveToolsTest::SetUp();
    PutCurve(1, 2, "pH", Flat(4));
    EXNCOURBE = 1;
  }
  static std::string Value(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%9.4f", v);
    return buf;
  }
  bool Regle() {
    bool done = false;
    Run([&] {
      CREFLEC();
      REGLE();
      SORTIE();
      done = true;
    });
    return done;
  }
};

TEST_P(RegleTest, ReadsTheThreeAxesAtTheCross) {
  if (GetParam().second) {
    YMIN2 = 0;
    YMAX2 = 10;
    PutCurve(2, 22, "pH", Flat(3));
    EXNCOURBE = 2;
  }
  Scene(true);
  if (GetParam().no_abscissa) FEX = 0;
  Keys("Enter");
  ASSERT_FALSE(Regle());  // waiting for the key after the readout
  integer wx, wy;
  ECP(static_cast<integer>(MAXX / 2), static_cast<integer>(MAXY / 2), wx, wy);
  std::string line = "v  (ml)" + (GetParam().no_abscissa ? std::string() : Value(wx / 1000.0)) + "   " +
                     "  pH   " + Value(wy / 1000.0) + "   ";
  if (GetParam().second) line += "  pH   " + Value(wy / 2000.0);
  EXPECT_TRUE(BarShows(line)) << line;
}

INSTANTIATE_TEST_SUITE_P(Axes, RegleTest,
                         ::testing::Values(RuleCase{"FirstOrdinateOnly", false, false},
                                           RuleCase{"BothOrdinates", true, false},
                                           RuleCase{"NoAbscissaScale", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegleTest, LeavesTheGraphAsItWasOnEveryWayOut) {
  Scene(true);
  Pixels before = Whole();
  for (const char* keys : {"Esc",                               // at the pointing
                           "Enter Esc",                         // after a readout
                           "Right Right Enter Left Enter Esc",  // two readouts, the cross moved
                           "Enter Enter Esc"}) {                // pointing again after a readout
    Keys(keys);
    ASSERT_TRUE(Regle()) << keys;
    EXPECT_TRUE(M().keys.empty() && presenter().script_exhausted()) << keys;
    EXPECT_TRUE(SameArea(Whole(), Notched(before, 11, 7), 0, 0, MAXX)) << keys;
    EXPECT_TRUE(BarShows("legende")) << keys;
  }
}

TEST_F(RegleTest, APointOnTheEdgeShowsNothingAndKeepsTheCrossShown) {
  Scene(true);
  Pixels before = Whole();
  std::string keys;
  for (int i = 0; i < 16; ++i) keys += "Left ";  // far enough to reach the left edge
  Keys(keys + "Enter");
  ASSERT_FALSE(Regle());  // pointing again
  EXPECT_TRUE(BarShows(TML[30].str()));  // no readout on the edge
  // The cross is there, on the edge, for the pointing to go on with.
  int left = Pixel(0, 0).first;
  int y = MAXY / 2;
  EXPECT_EQ(before[static_cast<std::size_t>(y) * (MAXX + 1) + left + 3], kBack);
  EXPECT_EQ(M().fb.at(left + 3, y), kSecond);

  // Moving on and leaving leaves no cross behind (a fresh run on the same graph).
  M().fb.pixels = before;
  Keys(keys + "Enter Right Enter Esc");
  ASSERT_TRUE(Regle());
  EXPECT_TRUE(SameArea(Whole(), Notched(before, 11, 7), 0, 0, MAXX));
}

// --- Rescaling ------------------------------------------------------------------

class RecadreTest : public CurveToolsTest {
 protected:
  void SetUp() override {
    CurveToolsTest::SetUp();
    PutCurve(1, 2, "pH", {{1, 2}, {5, 4}, {9, 6}, {13, 8}, {17, 10}});
    EXNCOURBE = 1;
  }
  void Graph() {
    Scene(true);
    MENUSIM(1, 5, true);
  }
  bool Recadre() {
    bool done = false;
    Run([&] {
      RECADRE();
      done = true;
    });
    return done;
  }
  std::string EntryText(int i) {
    const double bounds[] = {XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2};
    return i == 1 ? TMC[44].str() : TMC[43 + i].str() + BoundText(bounds[i - 2]);
  }
};

TEST_F(RecadreTest, EscapeRestoresTheBoundsAndTheScreen) {
  Graph();
  Pixels before = Area(0, 0, MAXX, BarTop() - 1);
  auto xei = XEI;
  Keys("Down \"5\" Enter Down \"18\" Enter Esc");
  ASSERT_TRUE(Recadre());
  EXPECT_EQ(XMIN, 0);
  EXPECT_EQ(XMAX, 20);
  EXPECT_EQ(FEX, 1000);
  EXPECT_TRUE(XEI == xei);
  EXPECT_EQ(Area(0, 0, MAXX, BarTop() - 1), before);
  EXPECT_TRUE(FLECHE.empty());
}

TEST_F(RecadreTest, AReversedBoundIsRefusedAndTheOldOneKept) {
  Graph();
  // XMIN 30 is above XMAX: refused, the bound as it was; then 3,5 typed.
  Keys("Down \"30\" Enter \"3,5\" Enter Enter");
  ASSERT_TRUE(Recadre());
  EXPECT_EQ(XMIN, 3.5);
  EXPECT_EQ(XMAX, 20);
  EXPECT_DOUBLE_EQ(FEX, 20000 / 16.5);
}

struct ZoomCase {
  const char* name;
  const char* keys;  // from the bounds menu's first entry
  bool refused;
};

class ZoomTest : public RecadreTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomTest, AtMostTenfold) {
  XMAX = 14;
  FEX = 20000 / 14.0;
  PutCurve(1, 2, "pH", {{1, 2}, {5, 4}, {9, 6}, {13, 8}});
  Graph();
  Pixels before = Area(0, 0, MAXX, BarTop() - 1);
  auto xei = XEI;
  Keys(GetParam().keys);
  ASSERT_TRUE(Recadre());
  if (GetParam().refused) {
    EXPECT_EQ(XMIN, 0);
    EXPECT_EQ(XMAX, 14);
    EXPECT_EQ(YMAX1, 20);
    EXPECT_DOUBLE_EQ(FEX, 20000 / 14.0);
    EXPECT_TRUE(XEI == xei);
    EXPECT_TRUE(BarShows(TML[33].str()));
    EXPECT_EQ(Area(0, 0, MAXX, BarTop() - 1), before);
  } else {
    EXPECT_NE(XMAX - XMIN, 14);
    EXPECT_TRUE(BarShows("legende"));
  }
  EXPECT_TRUE(CellShows(7, 5, 0, false, "Recadrer"));
}

INSTANTIATE_TEST_SUITE_P(Ranges, ZoomTest,
                         ::testing::Values(ZoomCase{"AbscissaTo1Point3", "Down Down \"1.3\" Enter Enter", true},
                                           ZoomCase{"AbscissaTo1Point5", "Down Down \"1.5\" Enter Enter", false},
                                           ZoomCase{"AbscissaStart12Point7", "Down \"12.7\" Enter Enter", true},
                                           ZoomCase{"OrdinateTo1Point9", "Down Down Down Down \"1.9\" Enter Enter",
                                                    true},
                                           // Refused, then a sound bound is kept.
                                           ZoomCase{"RefusedThenWidened",
                                                    "Down Down \"1\" Enter \"10\" Enter Enter", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WrapCase {
  const char* name;
  bool second;
  const char* keys;
  int selected;
};

class BoundsMenuTest : public RecadreTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(BoundsMenuTest, SelectionMovesAndWraps) {
  if (GetParam().second) {
    YMIN2 = 0;
    YMAX2 = 10;
  }
  Graph();
  Keys(GetParam().keys);
  ASSERT_FALSE(Recadre());  // the keys run out in the menu
  for (int i = 1; i <= 7; ++i)
    EXPECT_TRUE(CellShows(4, 3, i, i != GetParam().selected, EntryText(i))) << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BoundsMenuTest,
    ::testing::Values(WrapCase{"Opens", false, "", 1}, WrapCase{"UpOnTheFirst", false, "Up", 1},
                      WrapCase{"DownAndUp", false, "Down Down Up", 2},
                      WrapCase{"FifthWithoutSecond", false, "Down Down Down Down", 5},
                      WrapCase{"WrapsAfterTheFifth", false, "Down Down Down Down Down", 1},
                      WrapCase{"SixthWithSecond", true, "Down Down Down Down Down", 6},
                      WrapCase{"SeventhWithSecond", true, "Down Down Down Down Down Down", 7},
                      WrapCase{"WrapsAfterTheSeventh", true, "Down Down Down Down Down Down Down", 1},
                      WrapCase{"OtherKeysOnTheFirstDoNothing", false, "\"7\" Right", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecadreTest, EnterAppliesTheNewAbscissaAndRebuildsTheGraph) {
  Graph();
  Keys("Down \"10\" Enter Enter");
  ASSERT_TRUE(Recadre());
  EXPECT_EQ(XMIN, 10);
  EXPECT_DOUBLE_EQ(FEX, 2000);
  EXPECT_DOUBLE_EQ(PAG[1], 1);
  // Clamped to the square: points left of the range sit on its edge.
  const std::vector<integer> want = {0, 0, 0, 6000, 14000};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(XEI[3 + k][1], want[k]) << "point " << k + 1;
  EXPECT_EQ(YEI[4][1], 4000);  // the ordinate did not move
  // The rebuilt graph: a segment between the points left in the range,
  // none from the clamped ones, the new graduation, the menu and legend.
  EXPECT_TRUE(InkNear(11000, 9250));
  EXPECT_EQ(ColourAt(0, 3000), kSecond);  // the frame, not a segment between clamped points
  EXPECT_TRUE(CellShows(7, 5, 0, false, "Recadrer"));
  EXPECT_TRUE(BarShows("legende"));
  EXPECT_EQ(MGX.str(), " v  (ml)");
  EXPECT_TRUE(FLECHE.empty());
  EXPECT_TRUE(IGR);
}

TEST_F(RecadreTest, EachOrdinateRecomputesOnlyItsOwnCurves) {
  YMIN2 = 0;
  YMAX2 = 10;
  FEY2 = 2000;
  YMAX2 = 40;
  FEY2 = 500;
  PutCurve(2, 22, "pH", {{1, 2}, {5, 4}, {9, 0}, {13, 8}});
  YEI[5][2] = 123;  // the point of value 0: its world height is never recomputed
  EXNCOURBE = 2;
  Graph();
  Keys("Down Down Down Down \"10\" Enter Enter");
  ASSERT_TRUE(Recadre());
  EXPECT_DOUBLE_EQ(FEY1, 2000);
  EXPECT_EQ(YEI[4][1], 8000);
  EXPECT_EQ(YEI[4][2], 2000);  // unchanged
  EXPECT_DOUBLE_EQ(FEY2, 500);

  Keys("Down Down Down Down Down Down \"20\" Enter Enter");
  ASSERT_TRUE(Recadre());
  EXPECT_DOUBLE_EQ(FEY2, 1000);
  EXPECT_EQ(YEI[4][2], 4000);
  EXPECT_EQ(YEI[5][2], 123);
  EXPECT_EQ(YEI[4][1], 8000);  // unchanged
  EXPECT_EQ(XEI[4][1], 5000);
}

TEST_F(RecadreTest, EnterWithoutChangePutsTheScreenBack) {
  Graph();
  Pixels before = Area(0, 0, MAXX, BarTop() - 1);
  Keys("Down Down Enter");
  ASSERT_TRUE(Recadre());
  EXPECT_EQ(Area(0, 0, MAXX, BarTop() - 1), before);
  EXPECT_TRUE(BarShows(TML[32].str()));
}

// --- Recall -----------------------------------------------------------------------

TEST_F(CurveToolsTest, RecallDrawsSegmentsBetweenValuedPointsAndMarks) {
  PutCurve(1, 2, "pH", {{1, 4}, {5, 4}, {9, 0}, {13, 4}, {17, 4}});
  PutCurve(2, 2, "pH", {{3, 12}});                       // a single point: not drawn
  PutCurve(3, 1, "HA", {{2, 16}, {6, 0}, {10, 16}}, 1);  // marks where the value is not 0
  EXNCOURBE = 3;
  RAPPELER();
  EXPECT_EQ(ColourAt(3000, 4000), kMain);
  EXPECT_EQ(ColourAt(7000, 2000), kBack);   // no segment to the zero point
  EXPECT_EQ(ColourAt(15000, 4000), kMain);
  EXPECT_EQ(Count(0, 0, MAXX, Pixel(0, 10000).second, kMain), 0);
  EXPECT_EQ(ColourAt(2000, 16000), kSecond);
  EXPECT_EQ(ColourAt(10000, 16000), kSecond);
  EXPECT_EQ(ColourAt(6000, 0), kBack);
  EXPECT_EQ(Count(0, 0, MAXX, MAXY, kSecond), 2 * 7);  // two small crosses
  EXPECT_TRUE(FLECHE.empty());
  // Marks are exclusive-or: a second recall takes them away again.
  RAPPELER();
  EXPECT_EQ(Count(0, 0, MAXX, MAXY, kSecond), 0);
}

}  // namespace
}  // namespace kx
