// The setup bar of the experimental graph, its superposition rules and
// the graph that EXPER draws from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "experiment/etatexp.h"
#include "experiment/exper.h"
#include "experiment_fixture.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "support/picture.h"

namespace kx {
namespace {

class Setup : public ExperimentTest {};

// --- Rules as tables --------------------------------------------------------------

struct ScanCase {
  const char* name;
  bool measured;
  std::vector<int> held;  // TYPECOURBE of the held curves
  int x;                  // CHCOURBE[3] on entry
  int left, right;        // CODESEXIST[1..2] found
  bool incompatible;
  bool fits;              // some abscissa and some ordinate option fit
};

class Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scan, FindsTheHeldCodesAndWhetherTheyTakeANewCurve) {
  const ScanCase& c = GetParam();
  ResetState();
  ETATEXP S;
  S.MESURES = c.measured;
  S.CHSAUVE[3] = c.x;
  EXNCOURBE = static_cast<integer>(c.held.size());
  for (std::size_t k = 0; k < c.held.size(); ++k) TYPECOURBE[static_cast<int>(k) + 1] = static_cast<byte>(c.held[k]);
  ScanHeldCurves(S);
  EXPECT_EQ(S.CODESEXIST[1], c.left);
  EXPECT_EQ(S.CODESEXIST[2], c.right);
  EXPECT_EQ(S.CODESEXIST[3], c.x);
  EXPECT_EQ(S.INCOMPATIBLE, c.incompatible);
  EXPECT_EQ(SomeOptionFits(S), c.fits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Scan,
    ::testing::Values(ScanCase{"PhOnTheLeft", true, {2, 2}, 10, 2, 0, false, true},
                      ScanCase{"LastOfEachAxisWins", true, {2, 28, 8, 29}, 10, 8, 29, false, true},
                      ScanCase{"PercentAndConcentration", true, {1, 23}, 10, 1, 23, true, false},
                      ScanCase{"PercentAndConductance", true, {1, 29}, 10, 1, 29, false, true},
                      ScanCase{"FunctionsTakeConcentrations", false, {1, 23}, 10, 1, 23, false, true},
                      ScanCase{"FunctionsRefusePercentAndVolume", false, {1, 30}, 10, 1, 30, true, false},
                      ScanCase{"ConcentrationAbscissa", true, {2}, 3, 2, 0, true, false},
                      ScanCase{"PhAbscissa", true, {8}, 2, 8, 0, false, true},
                      // Codes the scan lets through but no option takes.
                      ScanCase{"AbscissaFromAFile", true, {2}, 12, 2, 0, false, false},
                      ScanCase{"RightAxisOfAPercent", true, {21}, 10, 0, 21, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct AxisCase {
  std::vector<int> held;
  int option;  // ordinate option
  bool fits;
  int code;    // CHCOURBE[1] when it fits
};

class Axis : public ::testing::TestWithParam<AxisCase> {};

TEST_P(Axis, AnOrdinateGoesWhereItsQuantityIsOrToAFreeRightAxis) {
  const AxisCase& c = GetParam();
  ResetState();
  ETATEXP S;
  S.CHSAUVE[3] = 10;
  EXNCOURBE = static_cast<integer>(c.held.size());
  for (std::size_t k = 0; k < c.held.size(); ++k) TYPECOURBE[static_cast<int>(k) + 1] = static_cast<byte>(c.held[k]);
  ScanHeldCurves(S);
  int code = -1;
  EXPECT_EQ(OrdinateFits(S, c.option, code), c.fits);
  if (c.fits) {
    EXPECT_EQ(code, c.code);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Axis,
                         ::testing::Values(AxisCase{{2}, 1, true, 2},     // pH on pH
                                           AxisCase{{2}, 2, true, 28},    // E to the free right axis
                                           AxisCase{{2, 28}, 2, true, 28},
                                           AxisCase{{2, 28}, 3, false, 0},  // both axes taken
                                           AxisCase{{1, 29}, 3, true, 29},  // only G fits
                                           AxisCase{{1, 29}, 1, false, 0},
                                           AxisCase{{28}, 1, false, 0}));  // left empty, right taken

// --- Sessions ---------------------------------------------------------------------

TEST_F(Setup, ANewGraphStartsOnTheEntryModeWithALegendAsked) {
  Session("Right Enter", [] {
    // Column 2 heading inverted, columns 1 and 6 not drawn; the keyboard,
    // v and pH options inverted.
    EXPECT_TRUE(CellShows(6, 2, 0, false, TMC[72].str()));
    EXPECT_TRUE(CellShows(6, 3, 0, true, TMC[73].str()));
    EXPECT_TRUE(CellShows(6, 2, 1, false, TMC[77].str()));
    EXPECT_TRUE(CellShows(6, 3, 1, false, " V (ml) "));
    EXPECT_TRUE(CellShows(6, 4, 1, false, "pH      "));
    EXPECT_TRUE(BarShows(TML[35].str()));
    EXPECT_TRUE(MatchesPicture("experiment/setup_new_graph", M().fb));
  });
  EXPECT_TRUE(IGR);
  EXPECT_FALSE(PEG);
}

TEST_F(Setup, FunctionModeHidesTheEntryModeAndStartsOnTheAbscissa) {
  Session("Right Right Enter", [] {
    EXPECT_TRUE(CellShows(5, 2, 0, false, TMC[73].str()));
    EXPECT_TRUE(CellShows(5, 3, 7, true, "pS      "));
    EXPECT_TRUE(CellShows(5, 4, 1, false, TMC[51].str() + TRAITE(0, 8)));
  });
}

TEST_F(Setup, FunctionModeSkipsTheEntryModeColumnBothWays) {
  HeldGraph(0, 20, 0, 14);
  HoldCurve(1, 2, {{0, 3}, {20, 12}});
  Session("Right Right Enter Right", [] {
    // From column 1 right goes to the abscissa, drawn in place 2 of 5.
    EXPECT_TRUE(CellShows(5, 2, 0, false, TMC[73].str()));
    EXPECT_TRUE(CellShows(5, 1, 0, true, TMC[71].str()));
  });
  Restart();
  StartUp();
  HeldGraph(0, 20, 0, 14);
  HoldCurve(1, 2, {{0, 3}, {20, 12}});
  Session("Right Right Enter Right Left", [] { EXPECT_TRUE(CellShows(5, 1, 0, false, TMC[71].str())); });
}

TEST_F(Setup, EscapeLeavesTheStoreTheCurveCodesAndTheBoundsAlone) {
  HeldGraph(0, 20, 0, 14);
  HoldCurve(1, 2, {{0, 3}, {10, 7}, {20, 12}});
  CHCOURBE[3] = 10;
  CALCULE = true;
  const auto xe = XE, ye = YE;
  const auto xei = XEI, yei = YEI;
  // Superpose, E to the right axis, a bound typed, then Escape.
  Session("Right Enter Down Right Right Right Down Right Down \"5\" Enter Esc", [&] {
    EXPECT_EQ(EXNCOURBE, 1);
    EXPECT_TRUE(XE == xe && YE == ye && XEI == xei && YEI == yei);
    EXPECT_EQ(CHCOURBE[1], 2);
    EXPECT_EQ(CHCOURBE[2], 0);
    EXPECT_EQ(CHCOURBE[3], 10);
    EXPECT_EQ(XMIN, 0);
    EXPECT_EQ(XMAX, 20);
    EXPECT_EQ(YMIN1, 0);
    EXPECT_EQ(YMAX1, 14);
    EXPECT_EQ(YMIN2, 0);
    EXPECT_EQ(YMAX2, 0);
    EXPECT_TRUE(CALCULE);
    EXPECT_FALSE(ISUP);
  });
}

TEST_F(Setup, ANewGraphOverTypedPointsAsksFirst) {
  auto hold = [this] {
    HeldGraph(0, 20, 0, 14);
    HoldCurve(1, 2, {{0, 3}, {10, 7}, {20, 12}});
    XEI[1][1] = 1;  // typed points: nothing could compute them again
    LEGENDE = "Vinaigre";
  };
  hold();
  // "Nouveau" and Enter: the question; N keeps the setup up, curves and all.
  Session("Right Enter Enter", [] {
    EXPECT_TRUE(BarShows(Cp437("Les courbes affichées seront effacées. Continuer ? (O/N)")));
  });
  Restart();
  StartUp();
  hold();
  Session(R"k(Right Enter Enter "n" Esc)k", [] {
    EXPECT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(YEI[2][1], 3);
  });
  // O: the new graph, without the old legend.
  Restart();
  StartUp();
  hold();
  Session(R"k(Right Enter Enter "o")k", [] {
    EXPECT_EQ(EXNCOURBE, 0);
    EXPECT_EQ(YEI[2][1], 0);
    EXPECT_EQ(LEGENDE.str(), "");
  });
}

TEST_F(Setup, ANewGraphOverSimulatedCurvesDoesNotAsk) {
  HeldGraph(0, 20, 0, 14);
  HoldCurve(1, 2, {{0, 3}, {10, 7}, {20, 12}});
  Session("Right Enter Enter", [] { EXPECT_EQ(EXNCOURBE, 0); });
}

TEST_F(Setup, AnIncompatibleGraphIsRefused) {
  HeldGraph(0, 20, 0, 100, 0, 1);
  HoldCurve(1, 1, {{0, 10}, {20, 90}});
  HoldCurve(2, 23, {{0, 0.1}, {20, 0.5}});
  Session("Right Enter Down", [] {
    EXPECT_TRUE(BarShows(TMM[34].str()));
    EXPECT_FALSE(ISUP);
    EXPECT_TRUE(CellShows(6, 1, 1, false, TMC[68].str()));
    EXPECT_TRUE(CellShows(6, 1, 2, true, TMC[28].str()));
  });
}

TEST_F(Setup, HeldCodesNoOptionTakesAreRefusedToo) {
  HeldGraph(0, 20, 0, 100, 0, 100);
  HoldCurve(1, 21, {{0, 10}, {20, 90}});  // a percentage alone on the right
  Session("Right Enter Down", [] {
    EXPECT_TRUE(BarShows(TMM[34].str()));
    EXPECT_FALSE(ISUP);
  });
}

TEST_F(Setup, AReversedOrEmptyYRangeIsAskedAgain) {
  // Column 5, row 3 (Ymin): 14 and 20 refused (not below Ymax 14), then 2;
  // row 4 (Ymax): 2 refused, then 12.
  Session("Right Enter Right Right Right Down Down \"14\" Enter \"20\" Enter \"2\" Enter"
          " Down \"2\" Enter \"12\" Enter",
          [] {
            EXPECT_EQ(YMIN1, 2);
            EXPECT_EQ(YMAX1, 12);
            EXPECT_TRUE(CellShows(6, 5, 4, false, TMC[81].str() + TRAITE(12, 8)));
          });
}

TEST_F(Setup, BoundsWhoseRangeIsNotANumberAreAskedAgain) {
  // Xmin -1e308 leaves a range of about 1e308; Xmax 1e308 would make it
  // infinite: it is asked again, and the bound stays as it was meanwhile.
  Session("Right Enter Right Right Right \"-1e308\" Enter Down \"1e308\" Enter", [] {
    EXPECT_EQ(XMIN, -1e308);
    EXPECT_EQ(XMAX, 10);
  });
  Restart();
  StartUp();
  Session("Right Enter Right Right Right Down Down \"-1e308\" Enter Down \"1e308\" Enter \"20\" Enter", [] {
    EXPECT_EQ(YMIN1, -1e308);
    EXPECT_EQ(YMAX1, 20);
  });
  Restart();
  StartUp();
  Session("Right Enter Right Right Right Down Down \"-1e308\" Enter Down \"1e308\" Enter", [] { EXPECT_EQ(YMAX1, 14); });
}

TEST_F(Setup, HelpInTheBoundsColumnStartsNoEntry) {
  // F1 on the Xmin cell, help closed: the cell as it was, no entry open.
  Session("Right Enter Right Right Right F1 Esc", [] {
    EXPECT_TRUE(CellShows(6, 5, 1, false, TMC[51].str() + TRAITE(0, 8)));
    EXPECT_EQ(XMIN, 0);
  });
}

TEST_F(Setup, MeasuredPhPointsGoOnTheLeftAxisOfASimulatedCurve) {
  HeldGraph(0, 20, 0, 14);
  HoldCurve(1, 2, {{0, 2.9}, {5, 4.75}, {9, 5.7}, {10, 8.7}, {11, 11.7}, {20, 12.5}});
  Session("Right Enter Down Enter" + Point("2", "4") + Point("10", "8.5") + kKeep, [] {
    ASSERT_EQ(EXNCOURBE, 2);
    EXPECT_EQ(TYPECOURBE[2], 2);
    EXPECT_EQ(Points(2), (std::vector<XY>{{2, 4}, {10, 8.5}}));
    EXPECT_EQ(XEI[3][2], 2000);
    EXPECT_EQ(YEI[4][2], RoundInt(8.5 * 20000 / 14));
    EXPECT_EQ(XMAX, 20);
  });
}

TEST_F(Setup, AnECurveGoesToTheFreeRightAxisFromZeroToOne) {
  HeldGraph(0, 20, 0, 14);
  HoldCurve(1, 2, {{0, 2.9}, {5, 4.75}, {9, 5.7}, {10, 8.7}, {11, 11.7}, {20, 12.5}});
  // Superpose, ordinate E, then 1.5 refused (above 1) and 0.25 typed.
  Session("Right Enter Down Right Right Right Down Enter \"5\" Enter \"1.5\" Enter \"0.25\" Enter Right" +
              Point("15", "0.75") + kKeep,
          [] {
            ASSERT_EQ(EXNCOURBE, 2);
            EXPECT_EQ(TYPECOURBE[2], 28);
            EXPECT_EQ(YEI[1][2], 28);
            EXPECT_EQ(YMIN2, 0);
            EXPECT_EQ(YMAX2, 1);
            EXPECT_EQ(FEY2, 20000);
            EXPECT_EQ(Points(2), (std::vector<XY>{{5, 0.25}, {15, 0.75}}));
            EXPECT_EQ(YEI[3][2], 5000);
            EXPECT_TRUE(MatchesPicture("experiment/e_on_the_right_axis", M().fb));
          });
}

TEST_F(Setup, WithConductanceOnTheRightOnlyGCanBeChosen) {
  HeldGraph(0, 20, 0, 100, 0, 5);
  HoldCurve(1, 1, {{0, 10}, {20, 90}});
  HoldCurve(2, 29, {{0, 1}, {20, 4}});
  // Superpose: the ordinate steps onto G; up from G steps through E and pH
  // (neither fits) and wraps back onto G.
  Session("Right Enter Down Right Right Right Up", [] {
    EXPECT_TRUE(ISUP);
    EXPECT_EQ(CHCOURBE[1], 29);
    EXPECT_TRUE(CellShows(6, 4, 3, false, "G       "));
    EXPECT_TRUE(CellShows(6, 4, 1, true, "pH      "));
    // The right axis keeps its held range.
    EXPECT_EQ(YMAX2, 5);
    EXPECT_TRUE(CellShows(6, 5, 4, true, TMC[81].str() + TRAITE(5, 8)));
  });
}

TEST_F(Setup, ThePhAbscissaOfTheHeldCurvesIsTaken) {
  HeldGraph(0, 14, 0, 1);
  CHCOURBE[3] = 2;
  HoldCurve(1, 8, {{2, 0.2}, {12, 0.8}});
  Session("Right Enter Down", [] {
    EXPECT_EQ(CHCOURBE[3], 2);
    EXPECT_TRUE(CellShows(6, 3, 2, false, " pH     "));
    // The first ordinate, pH, is not on the left: it takes the free right
    // axis with its range there.
    EXPECT_EQ(CHCOURBE[1], 22);
    EXPECT_TRUE(CellShows(6, 4, 1, false, "pH      "));
    EXPECT_EQ(YMIN2, 0);
    EXPECT_EQ(YMAX2, 15);
    EXPECT_EQ(XMAX, 14);
  });
}

TEST_F(Setup, BackToANewGraphResetsTheState) {
  HeldGraph(0, 20, 0, 14);
  HoldCurve(1, 2, {{0, 3}, {20, 12}});
  // Superpose, then up again: new graph, defaults, options shown as reset.
  Session("Right Enter Down Up", [] {
    EXPECT_FALSE(ISUP);
    EXPECT_EQ(XMAX, 10);
    EXPECT_EQ(CHCOURBE[1], 2);
    EXPECT_TRUE(CellShows(6, 1, 1, false, TMC[68].str()));
    EXPECT_TRUE(CellShows(6, 5, 2, true, TMC[52].str() + TRAITE(10, 8)));
  });
}

TEST_F(Setup, ANewGraphOverHeldCurvesTakesItsOwnCodes) {
  // A simulated pH curve is held (with a name); the function entry starts a
  // new graph of E against pH, keeps one curve and abandons a second
  // (Escape on the formula line, a key for the refusal).
  HeldGraph(0, 20, 0, 14);
  HoldCurve(1, 2, {{0, 3}, {20, 12}});
  HoldCurve(2, 3, {{0, 0.1}, {20, 0.01}});
  NOMCOURBE[2] = "CH3COO-";
  Session("Right Right Enter Right Down Right Down Enter \"1\" Enter \"13\" Enter \"X/14\" Enter \"o\""
          " \"1\" Enter \"13\" Enter Esc \" \" \"n\"",
          [] {
            ASSERT_EQ(EXNCOURBE, 1);
            // The curve's code is in its own column and the axis title reads
            // it there; nothing of the replaced graph is left.
            EXPECT_EQ(TYPECOURBE[1], 8);
            EXPECT_EQ(TYPECOURBE[2], 0);
            EXPECT_EQ(NOMCOURBE[2].str(), std::string(20, ' '));
            // The abandoned curve gives back the codes of this graph.
            EXPECT_EQ(CHCOURBE[1], 8);
            EXPECT_EQ(CHCOURBE[3], 2);
          });
  // Superposing on it then follows its axes: the pH abscissa, and the
  // first ordinate, pH, not being the held E, goes to the free right axis.
  Session("Left Enter Down", [] {  // the main menu stays on entry 3
    EXPECT_EQ(CHCOURBE[3], 2);
    EXPECT_EQ(CHCOURBE[1], 22);
    EXPECT_TRUE(CellShows(6, 3, 2, false, " pH     "));
  });
  // Typed points (whose keeping sets no code of its own) over the held
  // pH curve: a new graph of E against v.
  Restart();
  StartUp();
  HeldGraph(0, 20, 0, 14);
  HoldCurve(1, 2, {{0, 3}, {20, 12}});
  Session("Right Enter Right Right Right Down Enter" + Point("1", "0.5") + kKeep, [] {
    ASSERT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(TYPECOURBE[1], 8);
    EXPECT_EQ(YEI[1][1], 8);
  });
}

TEST_F(Setup, AFullStoreTakesNoNewCurve) {
  HeldGraph(0, 20, 0, 14);
  for (int c = 1; c <= 20; ++c) HoldCurve(c, 2, {{0, 1.0 + c * 0.5}, {20, 2.0 + c * 0.5}});
  Session("Right Enter Down Enter", [] {
    EXPECT_EQ(EXNCOURBE, 20);
    EXPECT_TRUE(BarShows(TMM[32].str()));
  });
}

TEST_F(Setup, TheFileModeOpensTheFileMenuAndModeFourGoesToTheGraphMenu) {
  Session("Right Enter Down Enter", [] {
    EXPECT_EQ(IAIDE, 9);  // the file menu waits for a key
    EXPECT_EQ(EXNCOURBE, 0);
  });
  Restart();
  StartUp();
  Session("Right Enter Down Down Down Enter Enter", [] {
    // Mode 4 adds no curve (after the legend): straight to the graph menu.
    EXPECT_TRUE(BarShows(TMM[32].str()));
    EXPECT_EQ(EXNCOURBE, 0);
  });
}

}  // namespace
}  // namespace kx
