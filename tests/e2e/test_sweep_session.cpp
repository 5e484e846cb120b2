// Whole simulations from the main menu, by keys only: a titration defined,
// its conditions accepted, its curves chosen, then drawn by the sweep; the
// graph, as the graph menu first shows it, is compared with its golden
// picture (tests/golden/sweep/, KX_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chemistry/database.h"
#include "chemistry/new_product.h"
#include "app/main_program.h"
#include "frame/state.h"
#include "platform/machine.h"
#include "platform/render.h"
#include "support/golden.h"
#include "support/picture.h"
#include "support/program_test.h"

namespace kx {
namespace {

// Keeps a copy of the graphics screen when the graph menu first waits for a
// key after a sweep (the run closes graphics when it ends).
struct GraphSnapshots {
  std::vector<Framebuffer> graphs;
  int last_screen = 0;
  void Look(const Machine& m) {
    if (m.fb.active && IAIDE == 6 && last_screen != 6) graphs.push_back(m.fb);
    last_screen = IAIDE;
  }
};

class SweepSession : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartUp();
    snapshots_ = std::make_unique<GraphSnapshots>();
    hook_ = std::make_unique<WaitHook>(presenter(), [this](Machine& m) { snapshots_->Look(m); });
  }
  int Session(const std::string& keys) {
    Keys(keys);
    M().SetPresenter(hook_.get());
    return Run(MainMenuLoop);
  }
  // Main menu to the curves chosen: ethanoic acid 0.1 mol/l in 10 ml by
  // sodium hydroxide 0.1 mol/l up to 20 ml, pH against the added volume.
  static std::string PhCurve() { return EthanoicAcidPhCurve(); }
  // Main menu to a drawn curve of chloride 0.05 mol/l in 10 ml by silver
  // ions 0.1 mol/l up to 10 ml, pH against the added volume: silver
  // chloride precipitates from the first drop.
  static std::string ChlorideBySilver() {
    return "Enter"
           " Right" + Pick("NaCl") + R"("0.05" Enter)"
           " Up Up Right" + Pick("Ag+") + R"("0.1" Enter)"
           " Enter Enter"
           " Enter"
           " Enter Enter";
  }
  // Back in the main menu after a simulation: the same system, conditions
  // and curves accepted as they stand.
  static std::string SameAgain() {
    return " Enter"   // graph menu: leave
           " Enter"   // main menu: simulation
           " Enter"   // definition kept: accept
           " Enter"   // conditions
           " Enter Enter";
  }

  std::unique_ptr<GraphSnapshots> snapshots_;
  std::unique_ptr<WaitHook> hook_;
};

TEST_F(SweepSession, FromTheMainMenuToADrawnPhCurve) {
  EXPECT_EQ(Session(PhCurve()), 0);
  ASSERT_EQ(snapshots_->graphs.size(), 1u);
  EXPECT_TRUE(CALCULE);
  EXPECT_FALSE(PBNOUV);  // the next sweep of this system replays
  ASSERT_EQ(EXNCOURBE, 1);
  EXPECT_EQ(TYPECOURBE[1], 2);
  EXPECT_GE(YEI[2][1], 150);  // acid-base only: 150 pH steps
  EXPECT_LE(YEI[2][1], 151);
  EXPECT_EQ(XMAX, 20);
  EXPECT_TRUE(IGR);
  EXPECT_EQ(IAIDE, 6);
  EXPECT_TRUE(MatchesPicture("sweep/ethanoic_acid_ph", snapshots_->graphs[0]));
}

TEST_F(SweepSession, APrecipitateBarOverTheWholeTitration) {
  EXPECT_EQ(Session(ChlorideBySilver()), 0);
  ASSERT_EQ(snapshots_->graphs.size(), 1u);
  ASSERT_GE(NPR, 1);
  EXPECT_EQ(ORDPR[1], 1);
  EXPECT_TRUE(ACPT[3][1]);
  EXPECT_TRUE(ACPT[YEI[2][1] + 2][1]);
  EXPECT_TRUE(MatchesPicture("sweep/chloride_by_silver", snapshots_->graphs[0]));
}

TEST_F(SweepSession, TheSameCurvesAgainAreReplayedToTheSamePicture) {
  EXPECT_EQ(Session(PhCurve() + SameAgain()), 0);
  ASSERT_EQ(snapshots_->graphs.size(), 2u);
  EXPECT_FALSE(PBNOUV);
  EXPECT_EQ(EXNCOURBE, 1);
  EXPECT_TRUE(snapshots_->graphs[0].pixels == snapshots_->graphs[1].pixels);
}

}  // namespace
}  // namespace kx
