// The pieces of the titration sweep on states set directly: world
// coordinates and their clipping, the quantities, the curve list of a set,
// the step control, the precipitates' names and numbering, the rescale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/bgi.h"
#include "sweep_fixture.h"

namespace kx {
namespace {

// Checks the sweep's functions one at a time by writing the program's global tables, making the
// call, then reading back results, the same globals or single pixels. A curve is one column of the
// tables, numbered on from EXNCOURBE. Rows 1 and 2 of XEI and YEI describe the curve (quantity
// codes, number of points) and its points start at row 3. XE and YE hold the points as values, XEI
// and YEI as world units on a 0 to 20000 square. Because this state is global, a reset has to come
// before the values a test sets, never after them.
SimulationState& sim = g_state.simulation;

// --- World coordinates ------------------------------------------------------

struct WorldCase {
  int axis;  // 1 x, 2 left, 3 right
  double value;
  int world;
  bool out;
};

// World units are (value - minimum) x factor. With these settings x passes unchanged, the left
// axis subtracts 100 and the right axis halves.
class WorldCoordinateTest : public ::testing::TestWithParam<WorldCase> {
 protected:
  void SetUp() override {
    ResetState();
    XMIN = 0, FEX = 1;
    YMIN1 = 100, FEY1 = 1;
    YMIN2 = 0, FEY2 = 0.5;
  }
};

// Besides the result, the call leaves flags in sweep: out for either direction, and xout or yout
// to tell which axis has to grow.
TEST_P(WorldCoordinateTest, RoundsInsideAndClipsBeyondTwoUnits) {
  const WorldCase& c = GetParam();
  EXPECT_EQ(WorldCoordinate(c.value, c.axis), c.world);
  EXPECT_EQ(sweep.out, c.out);
  EXPECT_EQ(sweep.xout, c.out && c.axis == 1);
  EXPECT_EQ(sweep.yout, c.out && c.axis != 1);
}

// The limits apply before rounding: 20002.5 would round to 20002, which is allowed, yet it is
// clipped to 20000 and flagged. On the right axis 40010 x 0.5 = 20005 clips to 20000. A NaN has to
// come out as 0 with the flag set, so it never reaches the integer tables.
INSTANTIATE_TEST_SUITE_P(Cases, WorldCoordinateTest,
                         ::testing::Values(WorldCase{1, 0, 0, false}, WorldCase{1, 10000.5, 10000, false},
                                           WorldCase{1, 10001.5, 10002, false},  // half to even
                                           WorldCase{1, 20002, 20002, false}, WorldCase{1, 20002.5, 20000, true},
                                           WorldCase{1, -2, -2, false}, WorldCase{1, -2.5, 0, true},
                                           WorldCase{2, 100, 0, false}, WorldCase{2, 99, -1, false},
                                           WorldCase{2, 97, 0, true}, WorldCase{3, 40010, 20000, true},
                                           WorldCase{3, 8000, 4000, false}, WorldCase{3, std::nan(""), 0, true}));

// --- Quantities ---------------------------------------------------------------

// One constituent A- (component 2) with its acid HA (species 1) at a
// composition set directly: h = 1e-4, [A-] = 0.02, [HA] = 0.08, total 0.1.
class QuantityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    NCT = 1;
    sim.NC = 2;
    sim.NS = 1;
    sim.MS[1][1] = 1;
    sim.MS[2][1] = 1;
    sim.KW = 1e-14;
    PKI = 14;
    sim.TOT[2] = 0.1;
    auto set = [](int e, double c) { sim.speciation[e] = {c, std::log10(c), 0, 0}; };
    set(1, 1e-4);
    set(2, 0.02);
    set(3, 0.08);
    // Plot species are numbered one higher than the speciation entries after the hydrogen ion,
    // because hydroxide takes number 2 without having an entry. So 3 is A- (entry 2) and 4 is HA
    // (entry 3), and the weights 2 and 3 belong to them.
    sweep.nplot = 4;
    sweep.sel[3][1] = sweep.sel[4][1] = true;
    sweep.w[3] = 2;
    sweep.w[4] = 3;
    COEFF[45] = 0.5;
    COEFF[1] = 10;
    COEFF[2] = 100;
    VO = 10;
  }
};

// Hydroxide comes from KW / h = 1e-14 / 1e-4 = 1e-10. The linear sum weights concentrations and
// the potential sum weights their logs, both starting from the constant COEFF[45], with COEFF[1]
// for h and COEFF[2] for hydroxide.
TEST_F(QuantityTest, EachKindFromTheSpeciationTable) {
  const double linear = 0.5 + 10 * 1e-4 + 100 * 1e-10 + 2 * 0.02 + 3 * 0.08;
  const double potential = 0.5 + 10 * -4 + 100 * -10 + 2 * std::log10(0.02) + 3 * std::log10(0.08);
  struct Case {
    int q, b;
    double v, expected;
  } cases[] = {
      {1, 3, 0, 0.2},                        // share of the free form in its total
      {1, 1, 0, 0},                          // no total for the hydrogen ion
      {2, 1, 0, 4},                          // pH
      {3, 1, 0, 1e-4},  {3, 2, 0, 1e-10},    // h and hydroxide
      {3, 3, 0, 0.02},  {3, 4, 0, 0.08},
      {4, 1, 0, 4},     {4, 2, 0, 10},       // pH and pOH
      {4, 4, 0, -std::log10(0.08)},
      {5, 3, 0, 0.1},   {6, 3, 0, 1},        // dissolved amount of A and its -log
      {5, 2, 0, 0},                          // hydroxide is no constituent
      {7, 1, 0, linear},
      {9, 1, 10, linear * 20 / 200},         // corrected for dilution with VO = 10
      {8, 1, 0, potential},
      {10, 1, 3.5, 3.5},
      {11, 1, 3.5, 0},
  };
  // The tolerance is relative for expected values above 1 and a flat 1e-12 below.
  for (const Case& c : cases)
    EXPECT_NEAR(Quantity(c.q, c.b, 1, c.v), c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)))
        << "quantity " << c.q << ", species " << c.b;
}

// Quantity 6 adds up every form of the constituent, so both A- and HA must be emptied to bring the
// sum to 0, whose logarithm would be minus infinity.
TEST_F(QuantityTest, MinusLogOfNothingIsZero) {
  sim.speciation[2] = {0, 0, 0, 0};
  sim.speciation[3] = {0, 0, 0, 0};
  EXPECT_EQ(Quantity(6, 3, 1, 0), 0);
}

// --- Curve list ------------------------------------------------------------------

// Copper(II) and ammonia: NH3 is constituent 1 (names 3, and 4 for NH4+),
// Cu2+ constituent 2 (name 8), complexes 33.. with the monoammine first.
class CurveListTest : public SweepTest {
 protected:
  void SetUp() override {
    SweepTest::SetUp();
    Load(testsys::CopperAmmonia());
  }
  // Plot has to be called first: the selection and the curve list are built from the choices it
  // stores.
  void Build() {
    PrepareSimulation();
    BuildPlotSelection();
    BuildCurveList();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int c = EXNCOURBE + 1; c <= EXNCOURBE + NBCOURBE; ++c) {
      std::string n = NOMCOURBE[c].str();
      // For a name of blanks only, the search returns npos and npos + 1 wraps to 0, so the whole
      // string is erased and the name reads as "".
      n.erase(n.find_last_not_of(' ') + 1);
      names.push_back(n);
    }
    return names;
  }
};

TEST_F(CurveListTest, CurvesPerQuantity) {
  struct Case {
    const char* what;
    int left, right;
    std::initializer_list<int> left_species, right_species;
    std::vector<std::string> names;
    std::vector<int> codes;
  } cases[] = {
      {"pH", 2, 0, {}, {}, {""}, {2}},
      {"% of NH3: free form, NH4+ and the complex with copper", 1, 0, {3, 4, 33}, {}, {"NH3", "(H+)NH3", "NH3Cu2+"}, {1, 1, 1}},
      {"% of both constituents: the complex twice", 1, 0, {3, 8, 33}, {}, {"NH3", "NH3Cu2+", "Cu2+", "NH3Cu2+"}, {1, 1, 1, 1}},
      {"C in the order of the plot species", 3, 0, {33, 8, 3}, {}, {"NH3", "Cu2+", "NH3Cu2+"}, {3, 3, 3}},
      {"S of one constituent on the right", 2, 25, {}, {3}, {"", "NH3"}, {2, 25}},
      {"% without its base form makes no curve", 1, 0, {4}, {}, {}, {}},
      {"nothing on the left", 0, 29, {}, {}, {""}, {29}},
  };
  // Codes for the right axis are the quantity number plus 20, so 25 is quantity 5. A percentage
  // curve belongs to a constituent as well as a species, which is why the copper ammine appears
  // once under NH3 and once under Cu2+.
  for (const Case& c : cases) {
    Plot(c.left, c.right, 10, c.left_species, c.right_species);
    Build();
    // This must stop the test on a mismatch, since the loop below indexes codes by NBCOURBE.
    ASSERT_EQ(NBCOURBE, static_cast<int>(c.names.size())) << c.what;
    EXPECT_EQ(Names(), c.names) << c.what;
    for (int k = 1; k <= NBCOURBE; ++k) {
      EXPECT_EQ(TYPECOURBE[k], c.codes[k - 1]) << c.what;
      EXPECT_EQ(YEI[1][k], c.codes[k - 1]) << c.what;
      EXPECT_EQ(XEI[2][k], 10) << c.what;
      EXPECT_EQ(XEI[1][k], 0) << c.what;
    }
  }
}

// With 18 curves from earlier sets only two places remain, so H+ and HO- get in and NH3 and Cu2+
// are dropped. Column 19 holds leftovers that the new set must overwrite or clear.
TEST_F(CurveListTest, NoMoreThanTwentyCurvesInAll) {
  EXNCOURBE = 18;
  NOMCOURBE[19] = "left over";
  TYPECOURBE[19] = 7;
  XEI[5][19] = 1234;
  Plot(3, 0, 10, {1, 2, 3, 8});
  Build();
  EXPECT_EQ(NBCOURBE, 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"H+", "HO-"}));
  EXPECT_EQ(XEI[5][19], 0);  // the set's columns start clear
  EXNCOURBE = 20;
  Build();
  EXPECT_EQ(NBCOURBE, 0);
}

// --- Step control -------------------------------------------------------------

class StepControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    EXNCOURBE = 0;
    NBCOURBE = 1;
    FEX = 1000;
    sweep.l = 6;
    sweep.dvmin = 1;
    sweep.dvmax = 129;
    for (int r = 4; r <= 6; ++r) XE[r][1] = r - 3;  // dx of 1000 world units
  }
  void Ys(int a, int b, int c) {
    YEI[4][1] = static_cast<integer>(a);
    YEI[5][1] = static_cast<integer>(b);
    YEI[6][1] = static_cast<integer>(c);
  }
};

// The last three points give two slopes to compare. From 1000, 2000, 6000 the rise goes from 1000
// to 4000 and the step drops from 16 to 4; from 1000, 2000, 3240 it grows by 24 % and the step
// doubles. A quarter of 3 is 0.75, raised to dvmin = 1. A bend alone never makes the call return
// false here.
TEST_F(StepControlTest, QuartersTheStepOnABendAndDoublesItOtherwise) {
  struct Case {
    const char* what;
    int y4, y5, y6;
    double dv, dv_after;
  } cases[] = {
      {"straight", 1000, 2000, 3000, 16, 32},
      {"bend", 1000, 2000, 6000, 16, 4},
      {"bend with a step of 3 dvmin", 1000, 2000, 6000, 3, 1},
      {"bend at the smallest step", 1000, 2000, 6000, 1, 1},
      {"slope change of 24 % at most", 1000, 2000, 3240, 16, 32},
      {"flat before: no test", 1000, 1004, 6000, 16, 32},
      {"on the edge of the square: no test", 1000, 2000, 19998, 16, 32},
      {"largest step reached", 1000, 2000, 3000, 256, 256},
  };
  for (const Case& c : cases) {
    Ys(c.y4, c.y5, c.y6);
    sweep.dv = c.dv;
    EXPECT_TRUE(StepControl(false)) << c.what;
    EXPECT_EQ(sweep.dv, c.dv_after) << c.what;
  }
}

// The step is judged after the doubling, and only if the number of precipitates differs between
// the last two solves. These cases bracket the limit: 8 is accepted and 32 refused. The step is
// set again before each call because StepControl changes it.
TEST_F(StepControlTest, APrecipitateChangeRefusesALargeStep) {
  sim.npres_last = 1;
  sim.npres_before = 0;
  Ys(1000, 2000, 3000);
  sweep.dv = 16;  // doubled to 32: still too large
  EXPECT_FALSE(StepControl(true));
  sweep.dv = 4;  // doubled to 8
  EXPECT_TRUE(StepControl(true));
  sweep.dv = 64;
  EXPECT_TRUE(StepControl(false));  // no check during a refinement
  sim.npres_last = 0;
  sweep.dv = 64;
  EXPECT_TRUE(StepControl(true));
}

TEST_F(StepControlTest, AnEmptySetOnlyDoublesTheStep) {
  NBCOURBE = 0;
  Ys(1000, 2000, 6000);
  sweep.dv = 16;
  EXPECT_TRUE(StepControl(false));
  EXPECT_EQ(sweep.dv, 32);
}

// --- Precipitates ---------------------------------------------------------------

TEST(PrecipitateNames, FirstWordOfEachPresentOne) {
  ResetState();
  NPR = 3;
  CTNOM[45] = "(AgCl)s             ";
  CTNOM[46] = "A BC DE             ";         // a blank in second place is not searched
  CTNOM[47] = "ABCDEFGHIJKLMNOPQRST";          // no blank: the whole name
  struct Case {
    bool p1, p2, p3;
    const char* text;
  } cases[] = {
      {false, false, false, ""},
      {true, false, false, "prt : (AgCl)s   "},
      {false, true, false, "prt : A BC   "},
      {true, false, true, "prts : (AgCl)s   ABCDEFGHIJKLMNOPQRST   "},
  };
  for (const Case& c : cases) {
    Tab<bool, 1, 6> present;
    present[1] = c.p1;
    present[2] = c.p2;
    present[3] = c.p3;
    EXPECT_EQ(PrecipitateNamesText(present), c.text);
  }
}

// Row 8 shows precipitate 2 first, so it gets number 1; row 12 adds precipitate 1 as number 2 and
// leaves the other's number alone. The stale 7 must fall to 0, which means never seen.
TEST(PrecipitateOrder, NumberedByFirstAppearanceEveryFourthRow) {
  ResetState();
  NPR = 4;
  ACPT[8][2] = true;
  ACPT[12][1] = ACPT[12][2] = true;
  ACPT[5][3] = true;    // between the rows looked at
  ACPT[200][4] = true;  // beyond row 196
  ORDPR[3] = 7;
  NumberPrecipitates();
  EXPECT_EQ(ORDPR[1], 2);
  EXPECT_EQ(ORDPR[2], 1);
  EXPECT_EQ(ORDPR[3], 0);
  EXPECT_EQ(ORDPR[4], 0);
}

TEST_F(SweepTest, PrecipitateNamesOnTheTopLine) {
  NPR = 1;
  CTNOM[45] = "(AgCl)s             ";
  const int h = TextHeight("M") + 5;
  // Counts main-colour pixels strictly inside the cell, so that the outline, drawn in the same
  // colour, does not count as text.
  auto letters = [&] {
    int n = 0;
    for (int x = 1; x < MAXX; ++x)
      for (int y = 1; y < h; ++y) n += GetPixel(x, y) == kMain;
    return n;
  };
  Tab<bool, 1, 6> present;
  present[1] = true;
  ShowPrecipitateNames(present);
  EXPECT_EQ(GetPixel(0, 0), kMain);  // the cell's outline, across the width
  EXPECT_EQ(GetPixel(MAXX, h), kMain);
  EXPECT_EQ(GetPixel(5, h / 2), kBack);  // its normal fill
  EXPECT_GT(letters(), 100);
  // With nothing present the cell must still be repainted, or the old name would stay on the
  // screen.
  present[1] = false;
  ShowPrecipitateNames(present);
  EXPECT_EQ(letters(), 0);
}

// --- Rescale ----------------------------------------------------------------------

TEST_F(SweepTest, RescaleWidensToTheHeldValuesAndRedraws) {
  XMIN = 0, XMAX = 10, FEX = 2000;
  YMIN1 = 0, YMAX1 = 14, FEY1 = 20000.0 / 14;
  YMIN2 = 0, YMAX2 = 1, FEY2 = 20000;
  CHCOURBE[1] = 2, CHCOURBE[2] = 23, CHCOURBE[3] = 10;
  EXNCOURBE = 2;
  TYPECOURBE[1] = 2, TYPECOURBE[2] = 23;
  for (int c = 1; c <= 2; ++c) YEI[2][c] = 3;
  const double xs[] = {0, 10, 20}, pH[] = {1, 7, 16}, conc[] = {0.5, 2, 0.25};
  for (int k = 0; k < 3; ++k) {
    XE[k + 3][1] = XE[k + 3][2] = xs[k];
    YE[k + 3][1] = pH[k];
    YE[k + 3][2] = conc[k];
  }
  sweep.out = sweep.xout = sweep.yout = true;
  Rescale();
  EXPECT_EQ(XMAX, 20);
  EXPECT_EQ(FEX, 1000);
  EXPECT_EQ(YMAX1, 16);
  EXPECT_EQ(FEY1, 1250);
  EXPECT_EQ(YMAX2, 2);
  EXPECT_EQ(FEY2, 10000);
  EXPECT_EQ(XEI[5][1], 20000);
  EXPECT_EQ(XEI[4][2], 10000);
  EXPECT_EQ(YEI[5][1], 20000);
  EXPECT_EQ(YEI[4][2], 20000);
  EXPECT_EQ(YEI[5][2], 2500);
  // The graph is drawn again: the plot square and the first curve.
  EXPECT_EQ(ColourAt(2500, 0), kSecond);
  EXPECT_EQ(ColourAt(0, 1 * 1250), kMain);
}

TEST_F(SweepTest, RescaleKeepsTheMarkOfEveryMeasuredPoint) {
  XMIN = 0, XMAX = 10, FEX = 2000;
  YMIN1 = 0, YMAX1 = 14, FEY1 = 20000.0 / 14;
  YMIN2 = 0, YMAX2 = 1, FEY2 = 20000;
  CHCOURBE[1] = 2, CHCOURBE[3] = 10;
  EXNCOURBE = 1;
  TYPECOURBE[1] = 2;
  XEI[1][1] = 1;  // measured points
  YEI[2][1] = 3;
  const double xs[] = {2, 10, 20}, pH[] = {4, 7, 12};
  for (int k = 0; k < 3; ++k) XE[k + 3][1] = xs[k], YE[k + 3][1] = pH[k];
  sweep.out = sweep.xout = sweep.yout = true;
  Rescale();
  ASSERT_EQ(XMAX, 20);
  // The highest pH, 12, is below 14, so the left axis keeps its range and the first point stays at
  // 4 x 20000 / 14 = 5714.
  ASSERT_EQ(YEI[3][1], 5714);
  // The last point lies on the frame the axes were widened to.
  for (int r = 3; r <= 4; ++r) {
    // Only the first two points are looked at: on the frame a lit pixel would not prove that a
    // mark was drawn.
    integer px = 0, py = 0;
    PCE(XEI[r][1], YEI[r][1], px, py);
    EXPECT_NE(GetPixel(px, py), 0) << "row " << r;
  }
}

}  // namespace
}  // namespace kx
