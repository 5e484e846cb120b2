// A whole simulation from the main menu, by keys only: ethanoic acid
// titrated by sodium hydroxide, drawn as pH against the added volume; a
// point consulted near the equivalence, the derivative drawn with the
// equivalence volume named, then back to the main menu with the graph on
// the screen. Each stage is compared with its golden picture, written as
// run-length rows of the framebuffer so that a difference names its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "chemistry/database.h"
#include "chemistry/new_product.h"
#include "app/main_program.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/cp437.h"
#include "platform/headless/headless_presenter.h"
#include "platform/machine.h"
#include "platform/render.h"
#include "support/golden.h"
#include "support/picture.h"
#include "support/program_test.h"

namespace kx {
namespace {

class GraphSession : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartUp();
  }
  // Runs the session from the start of the program on the keys given; the
  // checks run on the screen where the keys run out.
  void Session(const std::string& keys, const std::function<void()>& checks) {
    RunToTheEnd(keys, MainMenuLoop, checks);
  }
  // Up to the graph menu: ethanoic acid 0.1 mol/l, 10 ml, by sodium
  // hydroxide 0.1 mol/l up to 20 ml; conditions as shown; pH against v.
  static std::string ToTheGraph() { return EthanoicAcidPhCurve(); }
  static constexpr const char* kConsult = " Right Right Enter Enter";  // option 3, the cross's start
  static constexpr const char* kDerive = " Esc Right Right Right Right Enter";  // box closed, option 7
  static constexpr const char* kLeave = " Enter Right Enter";  // derivative erased, option 1
  // The message bar shows text (CP437) as MESGR draws it.
  static bool BarShows(const std::string& text) {
    const std::vector<std::uint8_t> now = M().fb.pixels;
    const long top = static_cast<long>(MAXY - 2 * TextHeight("M") - 4) * M().fb.width;
    SetViewPort(0, 0, MAXX, MAXY, true);
    SetColor(COULEUR[1]);
    MESGR(text);
    bool same = std::equal(now.begin() + top, now.end(), M().fb.pixels.begin() + top);
    M().fb.pixels = now;
    return same;
  }
};

TEST_F(GraphSession, TheSweepEndsInTheGraphMenu) {
  Session(ToTheGraph(), [] {
    EXPECT_TRUE(IGR);
    EXPECT_EQ(IAIDE, 6);
    ASSERT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(NBCOURBE, 1);
    EXPECT_GT(YEI[2][1], 20);
    EXPECT_TRUE(BarShows(TMM[32].str()));
    EXPECT_TRUE(MatchesPicture("graph_menu/session_1_menu", M().fb));
  });
}

TEST_F(GraphSession, APointIsConsultedNearTheEquivalence) {
  Session(ToTheGraph() + kConsult, [] {
    // The cross starts at the centre, v = 10 ml on this axis; the first
    // point beyond it is rebuilt from its stored logarithms.
    const double v = g_state.simulation.v;
    EXPECT_GT(v, 9.9);
    EXPECT_LT(v, 10.5);
    EXPECT_TRUE(BarShows(Cp437("Point suivant :->  Point précédent :<-   Sortie consultation : \"Esc\"")));
    EXPECT_TRUE(MatchesPicture("graph_menu/session_2_point", M().fb));
  });
}

TEST_F(GraphSession, TheDerivativeNamesTheEquivalenceVolume) {
  Session(ToTheGraph() + kConsult + kDerive, [] {
    // One point of the jump, within a few rows of 10 ml, is named.
    int named = 0;
    for (int r = 3; r <= YEI[2][1] + 2; ++r)
      if (std::fabs(XE[r][1] - 10) < 0.3 && BarShows(TMM[29] + "v=" + TRAITE(XE[r][1], 6) + " ")) ++named;
    EXPECT_EQ(named, 1);
    EXPECT_TRUE(MatchesPicture("graph_menu/session_3_derivative", M().fb));
  });
}

TEST_F(GraphSession, LeavingReturnsToTheMainMenuWithTheGraph) {
  Session(ToTheGraph() + kConsult + kDerive + kLeave, [] {
    EXPECT_TRUE(IGR);
    EXPECT_TRUE(M().fb.active);
    EXPECT_EQ(EXNCOURBE, 1);
    EXPECT_TRUE(CALCULE);
    EXPECT_TRUE(FLECHE.empty());
    EXPECT_TRUE(MatchesPicture("graph_menu/session_4_main_menu", M().fb));
  });
}

}  // namespace
}  // namespace kx
