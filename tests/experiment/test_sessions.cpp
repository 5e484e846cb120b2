// Whole sessions from the main menu: measured points over a simulated
// ethanoic-acid curve, a simulation superposed on measured points, the
// entry panel as it looks while typing, and the graph menu's tools.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "experiment/exper.h"
#include "experiment_fixture.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "platform/machine.h"
#include "support/picture.h"

namespace kx {
namespace {

class Sessions : public ExperimentTest {
 protected:
  // Ethanoic acid 0.1 mol/l, 10 ml, by sodium hydroxide 0.1 mol/l up to
  // 20 ml, up to the curve choice; then the keys of the choice.
  static std::string Simulation(const std::string& choice) {
    return EthanoicAcidByNaOH() + " Enter " + choice;  // conditions, curve choice
  }
  static constexpr const char* kLeaveSim = " Enter";   // simulation graph menu: option 1
  static constexpr const char* kLeaveExp = " Enter";   // experimental graph menu: option 1
};

TEST_F(Sessions, MeasuredPointsOverASimulatedEthanoicAcidCurve) {
  // Superpose on the held curve, keyboard, pH against v as held, no legend.
  const std::string keys = Simulation("Enter Enter") + kLeaveSim + " Right Enter Down Enter" + Point("2", "4.2") +
                           Point("5", "4.8") + Point("9.5", "6.1") + Point("10.5", "11.2") + Point("15", "12.2") +
                           kKeep;
  Session(keys, [] {
    ASSERT_EQ(EXNCOURBE, 2);
    EXPECT_EQ(XEI[1][1], 0);
    EXPECT_EQ(XEI[1][2], 1);
    EXPECT_EQ(TYPECOURBE[2], 2);
    EXPECT_EQ(Points(2).size(), 5u);
    EXPECT_EQ(XMAX, 20);
    EXPECT_TRUE(MatchesPicture("experiment/points_over_ethanoic_acid", M().fb));
  });
}

TEST_F(Sessions, ASimulationSuperposedOnMeasuredPoints) {
  // A new graph of points from 0 to 10 ml, then the simulation superposed
  // (curve choice: superposed mode, pH against v); the axes merge to 20 ml.
  const std::string keys = ToTheEntry() + Point("2", "4.2") + Point("5", "4.8") + Point("9.5", "6.1") + kKeep +
                           kLeaveExp + " Left " + Simulation("Right Enter Enter");
  Session(keys, [] {
    ASSERT_EQ(EXNCOURBE, 2);
    EXPECT_EQ(XEI[1][1], 1);
    EXPECT_EQ(XEI[1][2], 0);
    EXPECT_EQ(TYPECOURBE[2], 2);
    EXPECT_GE(XMAX, 20);
    // The points follow the merged axis.
    EXPECT_EQ(XEI[3][1], RoundInt(2 * FEX));
    EXPECT_TRUE(MatchesPicture("experiment/simulation_over_points", M().fb));
  });
}

TEST_F(Sessions, ABufferLawLaidOverASimulatedEthanoicAcidCurve) {
  // Main menu entry 3 on the simulated curve: superpose (column 1), pH
  // against v as held; the law of the buffer zone from 1 to 9 ml.
  const std::string keys = Simulation("Enter Enter") + kLeaveSim + " Right Right Enter Down Enter" +
                           R"k( "1" Enter "9" Enter "4.8+LOG(X/(10-X))" Enter "n")k";
  Session(keys, [] {
    ASSERT_EQ(EXNCOURBE, 2);
    EXPECT_EQ(XEI[1][2], 2);  // a function curve
    EXPECT_EQ(TYPECOURBE[2], 2);
    EXPECT_EQ(YEI[2][2], 150);
    // Half-way through the buffer zone the law and the simulation agree.
    const auto law = Points(2);
    const auto sim = Points(1);
    double y_law = 0, y_sim = 0;
    for (const auto& [x, y] : law)
      if (std::abs(x - 5.0) < 0.04) y_law = y;
    for (std::size_t k = 1; k < sim.size(); ++k)
      if (sim[k - 1].first <= 5.0 && sim[k].first >= 5.0) y_sim = sim[k].second;
    EXPECT_NEAR(y_law, 4.8, 0.01);
    EXPECT_NEAR(y_sim, 4.8, 0.05);
    EXPECT_TRUE(BarShows(TMM[32].str()));
    EXPECT_TRUE(MatchesPicture("experiment/buffer_law_over_ethanoic_acid", M().fb));
  });
}

TEST_F(Sessions, IdentifyingTheHeldCurvesReturnsToThisMenu) {
  Session(ToTheEntry() + Point("2", "4") + Point("4", "6") + kKeep + " Right Enter", [] {
    EXPECT_EQ(EXNCOURBE, 1);
  });
  // The key that ends the identification: the row is this menu's again.
  Restart();
  StartUp();
  Session(ToTheEntry() + Point("2", "4") + Point("4", "6") + kKeep + " Right Enter Esc", [] {
    EXPECT_TRUE(CellShows(6, 2, 0, false, TMC[38].str()));
    EXPECT_TRUE(CellShows(6, 3, 0, true, TMC[40].str()));
  });
}

TEST_F(Sessions, ThePanelWhileTyping) {
  Session(ToTheEntry() + Point("2", "4") + Point("5", "6") + " \"7\" Enter", [] {
    EXPECT_TRUE(CellShows(5, 3, 0, true, TMC[82].str() + "3"));
    EXPECT_TRUE(CellShows(5, 3, 2, false, std::string(" pH =") + TRAITE(0, 8)));
    EXPECT_TRUE(MatchesPicture("experiment/panel_while_typing", M().fb));
  });
}

TEST_F(Sessions, TheGraphMenuRescalesAndRedrawsTheHeldPointsAsSmallCrosses) {
  // Recadrer (option 4): Xmax 10 -> 5 (entry 3 of the bounds menu), Enter.
  Session(ToTheEntry() + Point("2", "4") + Point("4", "6") + kKeep + " Right Right Right Enter Down Down \"5\" Enter Enter",
          [] {
            EXPECT_EQ(XMAX, 5);
            EXPECT_EQ(XEI[4][1], 16000);
            EXPECT_TRUE(CellShows(6, 4, 0, false, TMC[41].str()));
            EXPECT_TRUE(MatchesPicture("experiment/rescaled_small_crosses", M().fb));
          });
}

TEST_F(Sessions, TheToolsDoNothingWithoutACurve) {
  // No new curve (mode 4, legend left empty), then Effacer: nothing to ask.
  Session("Right Enter Down Down Down Enter Enter Right Right Enter", [] {
    EXPECT_EQ(EXNCOURBE, 0);
    EXPECT_TRUE(BarShows(TMM[32].str()));
    EXPECT_TRUE(CellShows(6, 3, 0, false, TMC[40].str()));
  });
}

}  // namespace
}  // namespace kx
