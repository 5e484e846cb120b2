// Whole sweeps on the titrations of the solver tests: what the store holds
// afterwards, the step and its refinements, precipitates and their bars,
// families, the buffered medium, replay, superposition and Esc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/bgi.h"
#include "platform/keyboard.h"
#include "sweep_fixture.h"

namespace kx {
namespace {

SimulationState& sim = g_state.simulation;

struct NamedSystem {
  const char* name;
  SystemSpec (*make)();
};

const NamedSystem kSystems[] = {
    {"strong acid, strong base", testsys::StrongAcidStrongBase},
    {"ethanoic acid", testsys::EthanoicAcidNaOH},
    {"phosphoric acid", testsys::PhosphoricAcidNaOH},
    {"copper and ammonia", testsys::CopperAmmonia},
    {"chloride and silver", testsys::ChlorideSilver},
    {"zinc and 1 M hydroxide", testsys::ZincNaOH},
};

// Pixels of colour c inside the plot square.
int CountInSquare(int c) {
  integer x1, y1, x2, y2;
  PCE(0, 20000, x1, y1);
  PCE(20000, 0, x2, y2);
  int n = 0;
  for (int x = x1 + 1; x < x2; ++x)
    for (int y = y1 + 1; y < y2; ++y) n += GetPixel(x, y) == c;
  return n;
}

TEST_F(SweepTest, EveryTitrationFillsOneCurveFromVolumeZeroToTheEnd) {
  for (const NamedSystem& s : kSystems) {
    SCOPED_TRACE(s.name);
    ClearDevice();
    Load(s.make());
    Plot(2, 0, 10);
    ASSERT_TRUE(SweepCurves());
    EXPECT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(NBCOURBE, 1);
    EXPECT_TRUE(CALCULE);
    EXPECT_FALSE(PBNOUV);
    EXPECT_FALSE(ISUP);
    EXPECT_FALSE(PEG);
    EXPECT_TRUE(IGR);
    const int n = Points(1);
    ASSERT_GE(n, 50);
    EXPECT_LE(n, 248);
    // From the first drop to the last volume, pH on 0..15 against v on 0..Vmax.
    EXPECT_EQ(XMIN, 0);
    EXPECT_EQ(XMAX, sim.Vmax);
    EXPECT_EQ(YMAX1, 15);
    EXPECT_DOUBLE_EQ(XE[3][1], VM / 64 / 256);
    EXPECT_GE(XE[n + 2][1], sim.Vmax - VM / 64 / 256);
    EXPECT_EQ(STRES[n + 2][1], XE[n + 2][1]);
    for (int r = 3; r <= n + 2; ++r) {
      EXPECT_NEAR(YE[r][1], -STRES[r][2], 1e-12) << "row " << r;
      EXPECT_EQ(XEI[r][1], RoundInt(XE[r][1] * FEX)) << "row " << r;
      EXPECT_EQ(YEI[r][1], RoundInt(YE[r][1] * FEY1)) << "row " << r;
    }
    EXPECT_GT(CountInSquare(kMain), 300);
  }
}

TEST_F(SweepTest, ARunNeverStoresMoreThan248Points) {
  // The second run of a family goes ten times further with the same steps.
  for (const NamedSystem& s : {kSystems[3], kSystems[4], kSystems[5]}) {
    SCOPED_TRACE(s.name);
    Load(s.make());
    Plot(2, 0, 10);
    NCR = 2;
    DVM = 10 * VM;
    ASSERT_TRUE(SweepCurves());
    ASSERT_EQ(EXNCOURBE, 2);
    EXPECT_LT(Points(1), 248);
    EXPECT_EQ(Points(2), 248);
    EXPECT_LT(XE[250][2], sim.Vmax);  // stopped by the store, not by the volume
    EXPECT_TRUE(PBNOUV);             // a family is solved again next time
  }
}

TEST_F(SweepTest, WithTwentyCurvesHeldTheSweepRunsButStoresNothing) {
  Load(testsys::CopperAmmonia());
  Plot(2, 0, 10);
  ASSERT_TRUE(SweepCurves());
  for (int c = 2; c <= 20; ++c) {
    for (int r = 1; r <= 250; ++r) {
      XE[r][c] = XE[r][1];
      YE[r][c] = YE[r][1];
      XEI[r][c] = XEI[r][1];
      YEI[r][c] = YEI[r][1];
    }
    TYPECOURBE[c] = 2;
  }
  EXNCOURBE = 20;
  const auto xe = XE, ye = YE;
  const auto types = TYPECOURBE;
  for (int r = 1; r <= 250; ++r) STRES[r].fill(0);
  ISUP = true;
  PBNOUV = true;
  Plot(3, 0, 10, {8});
  ASSERT_TRUE(SweepCurves());
  EXPECT_EQ(EXNCOURBE, 20);
  EXPECT_EQ(NBCOURBE, 0);
  EXPECT_TRUE(XE == xe);
  EXPECT_TRUE(YE == ye);
  EXPECT_TRUE(TYPECOURBE == types);
  EXPECT_GT(STRES[20][1], 0);  // the points were computed all the same
}

TEST_F(SweepTest, TheEndStateIsSolvedOnlyWhenAQuantityNeedsIt) {
  // The first solve at the smallest volume keeps, in the previous columns,
  // what the table held before it: the end state, or nothing.
  struct Case {
    const char* what;
    SystemSpec (*make)();
    int left, right, x;
    std::initializer_list<int> left_species, right_species, x_species;
    bool end_solved;
  } cases[] = {
      {"pH only", testsys::CopperAmmonia, 2, 0, 10, {}, {}, {}, false},
      {"pH and %", testsys::CopperAmmonia, 2, 21, 10, {}, {3}, {}, false},
      {"a concentration", testsys::CopperAmmonia, 3, 0, 10, {8}, {}, {}, true},
      {"a dissolved amount on the right", testsys::CopperAmmonia, 2, 25, 10, {}, {3}, {}, true},
      {"a concentration on the abscissa", testsys::CopperAmmonia, 2, 0, 3, {}, {}, {3}, true},
      {"acid-base only, pH", testsys::EthanoicAcidNaOH, 2, 0, 10, {}, {}, {}, true},
  };
  for (const Case& c : cases) {
    Load(c.make());
    Plot(c.left, c.right, c.x, c.left_species, c.right_species, c.x_species);
    ASSERT_TRUE(SweepCurves()) << c.what;
    EXPECT_EQ(sim.speciation[1].prev_conc > 0, c.end_solved) << c.what;
  }
}

TEST_F(SweepTest, AcidBaseOnlyStepsThePhBy150thsOfItsRange) {
  Load(testsys::EthanoicAcidNaOH());
  Plot(2, 0, 10);
  ASSERT_TRUE(SweepCurves());
  ASSERT_TRUE(sweep.closed_form);
  const int n = Points(1);
  EXPECT_GE(n, 150);
  EXPECT_LE(n, 151);
  const double step = (sweep.end_pH - sweep.start_pH) / 150;
  EXPECT_NEAR(YE[3][1], sweep.start_pH, 1e-12);
  for (int r = 4; r <= n + 2; ++r) EXPECT_NEAR(YE[r][1] - YE[r - 1][1], step, 1e-9) << "row " << r;
  // The volumes come from the pH: the equivalence at 10 ml takes many points.
  int near = 0;
  for (int r = 3; r <= n + 2; ++r) near += std::fabs(XE[r][1] - 10) < 0.5;
  EXPECT_GT(near, 40);
}

TEST_F(SweepTest, ANewSweepOfTheSameSystemReplaysTheStoredPoints) {
  Load(testsys::ZincNaOH());
  Plot(2, 23, 10, {}, {3});
  ASSERT_TRUE(SweepCurves());
  ASSERT_FALSE(PBNOUV);
  const auto xe = XE, ye = YE;
  const auto xei = XEI, yei = YEI;
  const auto stres = STRES;
  const auto acpt = ACPT;
  // The same curves again: every point as it was.
  ASSERT_TRUE(SweepCurves());
  EXPECT_TRUE(XE == xe);
  EXPECT_TRUE(YE == ye);
  EXPECT_TRUE(XEI == xei);
  EXPECT_TRUE(YEI == yei);
  EXPECT_TRUE(STRES == stres);
  EXPECT_TRUE(ACPT == acpt);
  // Other curves: the pH of the replay is the pH solved before.
  Plot(4, 0, 10, {3});
  ASSERT_TRUE(SweepCurves());
  ASSERT_EQ(Points(1), yei[2][1]);
  for (int r = 3; r <= Points(1) + 2; ++r) {
    EXPECT_EQ(XE[r][1], xe[r][1]) << "row " << r;
    EXPECT_EQ(STRES[r][2], stres[r][2]) << "row " << r;
    EXPECT_EQ(YE[r][1], -stres[r][3]) << "row " << r;  // -log [Zn2+] as solved
  }
}

TEST_F(SweepTest, TwoSlotsOfOneQuantityShareOneAxis) {
  Load(testsys::CopperAmmonia());
  // The largest concentration of each species alone, then both on one axis.
  Plot(3, 0, 10, {8});
  ASSERT_TRUE(SweepCurves());
  const double copper = YMAX1;
  Plot(3, 0, 10, {3});
  ASSERT_TRUE(SweepCurves());
  const double ammonia = YMAX1;
  Plot(3, 3, 10, {8}, {3});
  ASSERT_TRUE(SweepCurves());
  EXPECT_EQ(YMAX1, std::max(copper, ammonia));
  EXPECT_EQ(YMAX2, 0);
  EXPECT_EQ(FEY2, 0);
  ASSERT_EQ(EXNCOURBE, 2);
  for (int c = 1; c <= 2; ++c)
    for (int r = 3; r <= Points(c) + 2; ++r) EXPECT_EQ(YEI[r][c], WorldCoordinate(YE[r][c], 2));
  EXPECT_GT(YE[10][2], 0);
}

TEST_F(SweepTest, TheStepIsRefinedAroundTheEquivalencePoint) {
  // A strong acid by a strong base through the Newton solve, as for a
  // system that is not acid-base only.
  Load(testsys::StrongAcidStrongBase());
  PABSEUL = false;
  Plot(2, 0, 10);
  ASSERT_TRUE(SweepCurves());
  ASSERT_FALSE(sweep.closed_form);
  auto count = [](double from, double to) {
    int k = 0;
    for (int r = 3; r <= Points(1) + 2; ++r) k += XE[r][1] >= from && XE[r][1] < to;
    return k;
  };
  const int jump = count(9.5, 10.5), plateau_before = count(4, 5), plateau_after = count(15, 16);
  EXPECT_GT(jump, 4 * std::max(plateau_before, plateau_after));
  EXPECT_LE(plateau_before, 4);
  // The jump of about 7 pH units is crossed in small steps.
  for (int r = 4; r <= Points(1) + 2; ++r) EXPECT_LT(std::fabs(YE[r][1] - YE[r - 1][1]), 2.5) << "row " << r;
}

TEST_F(SweepTest, APrecipitateAppearsAndDissolvesWithItsBarOverThoseVolumes) {
  Load(testsys::ZincNaOH());
  Plot(2, 0, 10);
  ASSERT_TRUE(SweepCurves());
  const int n = Points(1);
  int first = 0, last = 0;
  for (int r = 3; r <= n + 2; ++r)
    if (ACPT[r][1]) {
      if (!first) first = r;
      last = r;
    }
  ASSERT_GT(first, 3);
  ASSERT_LT(last, n + 2);
  for (int r = first; r <= last; ++r) EXPECT_TRUE(ACPT[r][1]) << "row " << r;  // one stretch
  EXPECT_EQ(ORDPR[1], 1);
  // Zn(OH)2 forms from the first drops (0.2 ml of 1 M hydroxide for all the
  // zinc) and dissolves as zincate only well past 0.4 ml.
  EXPECT_LT(XE[first][1], 0.2);
  EXPECT_GT(XE[last][1], 0.4);
  // The bar, solid at world height 20200, spans those volumes only.
  const double y = 20200;
  EXPECT_EQ(ColourAt((XEI[first][1] + XEI[last][1]) / 2, y), kMain);
  EXPECT_EQ(ColourAt(XEI[last][1] + 400, y), kBack);
  // Nothing present at the end: the top line holds an empty cell.
  EXPECT_EQ(GetPixel(0, 0), kMain);
}

TEST_F(SweepTest, APrecipitateChangeIsApproachedInSmallSteps) {
  Load(testsys::ZincNaOH());
  Plot(2, 0, 10);
  ASSERT_TRUE(SweepCurves());
  const double dvmin = VM / 64 / 256;
  const int n = Points(1);
  int gone = 0;
  double largest = 0;
  for (int r = 4; r <= n + 2; ++r) {
    largest = std::max(largest, XE[r][1] - XE[r - 1][1]);
    if (ACPT[r - 1][1] && !ACPT[r][1]) gone = r;
  }
  ASSERT_GT(gone, 8);
  EXPECT_GE(largest, 128 * dvmin);
  // The points before the dissolution were made again with small steps.
  for (int r = gone - 5; r <= gone; ++r) EXPECT_LE(std::fabs(XE[r][1] - XE[r - 1][1]), 32 * dvmin * 1.0001) << "row " << r;
}

TEST_F(SweepTest, TwoPrecipitatesAreNumberedAndBarredInTheirOrder) {
  // Chloride with chromate by silver: AgCl first, Ag2CrO4 past the equivalence.
  Load(testsys::MohrTitration());
  Plot(2, 0, 10);
  ASSERT_TRUE(SweepCurves());
  ASSERT_EQ(NPR, 2);
  EXPECT_EQ(ORDPR[1], 1);
  EXPECT_EQ(ORDPR[2], 2);
  const int n = Points(1);
  int chromate = 0;
  for (int r = 3; r <= n + 2 && !chromate; ++r)
    if (ACPT[r][2]) chromate = r;
  ASSERT_GT(chromate, 3);
  EXPECT_GT(XE[chromate][1], 4.9);  // 5 ml precipitate the chloride
  // Each bar on its own height: 20200 for the first, 20400 (dotted) for the second.
  integer x0, x1, x2, y1, y2, unused;
  PCE(XEI[3][1], 20200, x0, y1);
  PCE(XEI[chromate][1], 20400, x1, y2);
  PCE(XEI[n + 2][1], 20400, x2, unused);
  auto lit = [](int from, int to, int y) {
    int k = 0;
    for (int x = from; x < to; ++x) k += GetPixel(x, y) != kBack;
    return k;
  };
  ASSERT_GT(x2 - x1, 20);
  EXPECT_EQ(lit(x0 + 1, x1 - 1, y2), 0);             // no chromate before it appears
  EXPECT_GT(lit(x1 + 1, x2, y2), (x2 - x1) / 3);     // then the dotted bar
  EXPECT_GT(lit(x0 + 1, x2, y1), (x2 - x0) * 9 / 10);  // silver chloride all along
}

TEST_F(SweepTest, AFamilyOfThreeCurvesWithAPkaIncrement) {
  Load(testsys::EthanoicAcidNaOH());
  Plot(2, 0, 10);
  NCR = 3;
  DPKA[1][1] = 1;
  ASSERT_TRUE(SweepCurves());
  ASSERT_EQ(EXNCOURBE, 3);
  EXPECT_TRUE(PBNOUV);
  EXPECT_TRUE(CALCULE);
  for (int r = 1; r <= 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(sweep.run_first[r], r);
    EXPECT_EQ(sweep.run_count[r], 1);
    EXPECT_EQ(TYPECOURBE[r], 2);
    // At half equivalence the pH is close to the run's pKa.
    const auto xs = Xs(r), ys = Ys(r);
    auto it = std::lower_bound(xs.begin(), xs.end(), 5.0);
    ASSERT_TRUE(it != xs.begin() && it != xs.end());
    const std::size_t k = static_cast<std::size_t>(it - xs.begin());
    const double ph = ys[k - 1] + (ys[k] - ys[k - 1]) * (5 - xs[k - 1]) / (xs[k] - xs[k - 1]);
    EXPECT_NEAR(ph, 4.76 + (r - 1), 0.01);
  }
}

TEST_F(SweepTest, ABufferedComplexometricTitration) {
  // Copper(II) by ammonia at pH 10: the pH stays, pCu rises.
  SystemSpec s = testsys::CopperAmmonia();
  s.buffer = true;
  s.buffer_pH = 10;
  Load(s);
  Plot(2, 24, 10, {}, {8});
  ASSERT_TRUE(SweepCurves());
  EXPECT_TRUE(PBNOUV);  // a buffered medium is solved again next time
  ASSERT_EQ(EXNCOURBE, 2);
  const int n = Points(1);
  ASSERT_GT(n, 30);
  for (int r = 3; r <= n + 2; ++r) {
    EXPECT_EQ(STRES[r][2], -10) << "row " << r;
    EXPECT_NEAR(YE[r][1], 10, 1e-12) << "row " << r;
  }
  EXPECT_GT(YE[n + 2][2], YE[3][2] + 3);
  for (int r = 4; r <= n + 2; ++r) EXPECT_GE(YE[r][2], YE[r - 1][2] - 1e-9) << "row " << r;
}

TEST_F(SweepTest, EscapeDropsTheSetBeingDrawnAndKeepsTheHeldCurves) {
  Load(testsys::EthanoicAcidNaOH());
  Plot(2, 0, 10);
  ASSERT_TRUE(SweepCurves());
  const auto xe = XE, ye = YE;
  const int held_points = Points(1);
  ISUP = true;
  Plot(3, 0, 10, {3});
  PushKey(27);
  EXPECT_FALSE(SweepCurves());
  EXPECT_EQ(EXNCOURBE, 1);
  EXPECT_EQ(NBCOURBE, 0);
  EXPECT_FALSE(CALCULE);
  EXPECT_TRUE(PBNOUV);
  EXPECT_FALSE(ISUP);
  EXPECT_EQ(Points(1), held_points);
  for (int r = 1; r <= 250; ++r) {
    EXPECT_EQ(XE[r][1], xe[r][1]);
    EXPECT_EQ(YE[r][1], ye[r][1]);
    EXPECT_EQ(XE[r][2], 0);
    EXPECT_EQ(YEI[r][2], 0);
  }
  EXPECT_EQ(TYPECOURBE[2], 0);
  EXPECT_FALSE(KeyPressed());
  // The held curve is still drawn.
  EXPECT_GT(CountInSquare(kMain), 300);
}

TEST_F(SweepTest, OtherKeysDoNotStopTheSweep) {
  Load(testsys::CopperAmmonia());
  Plot(2, 0, 10);
  PushKey('a');
  PushExtendedKey(scan::UP);
  EXPECT_TRUE(SweepCurves());
  EXPECT_FALSE(KeyPressed());
  EXPECT_GT(Points(1), 50);
}

TEST_F(SweepTest, SuperpositionWidensTheAxesOfTheHeldCurves) {
  Load(testsys::EthanoicAcidNaOH());
  Plot(2, 0, 10);
  ASSERT_TRUE(SweepCurves());
  const auto xei = XEI;
  Load(testsys::PhosphoricAcidNaOH());  // to 40 ml
  ISUP = true;
  ASSERT_TRUE(SweepCurves());
  EXPECT_EQ(EXNCOURBE, 2);
  EXPECT_EQ(XMAX, 40);
  for (int r = 3; r <= Points(1) + 2; ++r) EXPECT_NEAR(XEI[r][1], xei[r][1] / 2.0, 0.51) << "row " << r;
  EXPECT_EQ(XEI[Points(2) + 2][2], 20000);
}

TEST_F(SweepTest, ValuesBeyondTheSquareRescaleTheGraphAtTheEndOfTheRun) {
  // The second run goes to 30 ml on the axis of the first (20 ml).
  Load(testsys::StrongAcidStrongBase());
  Plot(2, 0, 10);
  NCR = 2;
  DVM = 10;
  ASSERT_TRUE(SweepCurves());
  ASSERT_EQ(EXNCOURBE, 2);
  EXPECT_EQ(XMAX, 30);
  EXPECT_DOUBLE_EQ(FEX, 20000.0 / 30);
  EXPECT_EQ(XEI[Points(2) + 2][2], 20000);
  EXPECT_EQ(XEI[Points(1) + 2][1], RoundInt(20 * FEX));
}

TEST_F(SweepTest, AnAbscissaOfNegativeValuesOnlyIsRescaledOntoThem) {
  // pH against E = 0.059 log [Ag+], negative all along: the autoscaled range
  // 0..(largest E) is empty, and on the first graph of a run there is no
  // earlier scale either; the curve must still be spread over the square.
  Load(testsys::ChlorideSilver());
  Plot(2, 0, 8, {}, {}, {8});
  COEFF[8] = 0.059;
  FEX = 0;
  ASSERT_TRUE(SweepCurves());
  ASSERT_EQ(EXNCOURBE, 1);
  const int n = Points(1);
  ASSERT_GT(n, 20);
  EXPECT_LT(XMIN, XMAX);
  EXPECT_LT(XMAX, 0);
  EXPECT_DOUBLE_EQ(FEX, 20000 / (XMAX - XMIN));
  int lo = 20000, hi = 0;
  for (int r = 3; r <= n + 2; ++r) {
    EXPECT_EQ(XEI[r][1], RoundInt((XE[r][1] - XMIN) * FEX)) << "row " << r;
    lo = std::min<int>(lo, XEI[r][1]);
    hi = std::max<int>(hi, XEI[r][1]);
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 20000);
}

TEST_F(SweepTest, ARunWithoutInitialVolumeIsRefused) {
  Load(testsys::CopperAmmonia());
  VO = 0;
  Plot(2, 0, 10);
  EXPECT_FALSE(SweepCurves());
  EXPECT_EQ(VO, 10);  // for the next simulation
  EXPECT_EQ(EXNCOURBE, 0);
  EXPECT_EQ(NBCOURBE, 0);
  EXPECT_EQ(TYPECOURBE[1], 0);
  EXPECT_FALSE(CALCULE);
  EXPECT_TRUE(PBNOUV);
}

}  // namespace
}  // namespace kx
