// The graph menu at the end of a simulation, on curves placed directly in
// the store: the bar and its selection, the keys that activate an option,
// the tool each option runs, the point count, and leaving.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "graph_menu_fixture.h"
#include "graphics/graphics.h"
#include "graphtools/menu_bar.h"
#include "platform/cp437.h"
#include "platform/bgi.h"
#include "simulation/graph_menu.h"
#include "systems.h"

namespace kx {
namespace {

class MenuTest : public GraphMenuTest {
 protected:
  void SetUp() override {
    GraphMenuTest::SetUp();
    StandardAxes();
    Load(testsys::EthanoicAcidNaOH());
  }
  // A pH curve of 19 points (v = 1..19) as the last set, a straight line
  // whose steps are exact (its derivative has no extremum).
  void OneCurve() {
    std::vector<double> xs, ys;
    for (int k = 1; k <= 19; ++k) {
      xs.push_back(k);
      ys.push_back(3 + 0.5 * k);
      PutRow(k + 2, k, {-(3 + 0.5 * k), -2});
    }
    PutCurve(1, xs, ys);
    EXNCOURBE = 1;
    NBCOURBE = 1;
  }
  // Runs the menu on the keys; true when it returned (option 1), false when
  // the keys ran out while it or a tool waited.
  bool Menu(const std::string& keys) {
    Keys(keys);
    bool left = false;
    Run([&] {
      MENUGRAPHSIM();
      left = true;
    });
    return left;
  }
  ::testing::AssertionResult Selected(int option) const {
    for (int i = 1; i <= 7; ++i) {
      auto shown = CellShows(7, i, 0, i != option, TMC[36 + i].str());
      if (!shown) return shown;
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(MenuTest, OpensWithTheFirstOptionSelectedAndItsHelp) {
  OneCurve();
  Scene();
  EXPECT_FALSE(Menu(""));
  EXPECT_TRUE(Selected(1));
  EXPECT_TRUE(BarShows(TMM[32].str()));
  EXPECT_EQ(IAIDE, 6);
}

struct Move {
  const char* keys;
  int selected;
};
void PrintTo(const Move& m, std::ostream* os) { *os << m.keys; }

class MenuMoveTest : public MenuTest, public ::testing::WithParamInterface<Move> {};

TEST_P(MenuMoveTest, LeftAndRightWrapAround) {
  OneCurve();
  Scene();
  EXPECT_FALSE(Menu(GetParam().keys));
  EXPECT_TRUE(Selected(GetParam().selected)) << GetParam().keys;
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuMoveTest,
                         ::testing::Values(Move{"Right", 2}, Move{"Left", 7}, Move{"Left Left", 6},
                                           Move{"\"6\" \"6\"", 3}, Move{"\"4\"", 7},
                                           Move{"Right Right Right Right Right Right Right", 1},
                                           Move{"Right \"x\" Up F1 \"t\"", 2}));

// Keys that activate the current option (here Identify, which waits with
// its legend on the message bar) and keys that do not.
struct Activation {
  const char* key;
  bool activates;
};
void PrintTo(const Activation& a, std::ostream* os) { *os << a.key; }

class MenuActivationTest : public MenuTest, public ::testing::WithParamInterface<Activation> {};

TEST_P(MenuActivationTest, ActivatesTheCurrentOption) {
  OneCurve();
  Scene();
  Menu(std::string("Right ") + GetParam().key);
  if (GetParam().activates)
    EXPECT_TRUE(BarShows("1:pH  ", kBack)) << GetParam().key;
  else
    EXPECT_TRUE(BarShows(TMM[32].str())) << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuActivationTest,
                         ::testing::Values(Activation{"Enter", true}, Activation{"Down", true},
                                           Activation{"\"2\"", true}, Activation{"\"T\"", true},
                                           Activation{"ShiftF1", true}, Activation{"\"t\"", false},
                                           Activation{"Up", false}, Activation{"Esc", false}));

TEST_F(MenuTest, ActivatingRedrawsTheFirstOptionNormal) {
  OneCurve();
  Scene();
  Menu("Left Enter");  // the derivative of a line, shown until a key
  EXPECT_TRUE(Selected(7));
}

// What each option leaves on the screen while its tool waits for a key.
struct Tool {
  const char* keys;
  const char* bar;  // message bar text
  bool cross;       // the large cross image is held
};
void PrintTo(const Tool& t, std::ostream* os) { *os << t.keys; }

class MenuToolTest : public MenuTest, public ::testing::WithParamInterface<Tool> {};

TEST_P(MenuToolTest, EachOptionRunsItsTool) {
  const Tool& t = GetParam();
  OneCurve();
  Scene();
  EXPECT_FALSE(Menu(t.keys));
  EXPECT_TRUE(BarShows(t.bar)) << t.keys;
  EXPECT_EQ(!FLECHE.empty(), t.cross) << t.keys;
}

INSTANTIATE_TEST_SUITE_P(Options, MenuToolTest,
                         ::testing::Values(Tool{"Right Right Enter", "Deplacer la croix", true},   // consultation
                                           Tool{"Right Right Right Right Enter", "Choisir une borne", false},
                                           Tool{"Left Left Enter", "Deplacer la croix", true},     // rule
                                           Tool{"Left Enter", "aide du menu", false}));            // derivative

TEST_F(MenuTest, TheConsultationAndTheRuleReadTheirPointsDifferently) {
  OneCurve();
  Scene();
  EXPECT_FALSE(Menu("Right Right Enter Enter"));
  EXPECT_TRUE(BarShows(Cp437("Point suivant :->  Point précédent :<-   Sortie consultation : \"Esc\"")));
}

TEST_F(MenuTest, EraseOnTheOnlyCurveEmptiesTheStoreAndTheMenuGoesOn) {
  OneCurve();
  Scene();
  EXPECT_FALSE(Menu("Right Right Right Enter Right Right Right Enter"));
  EXPECT_EQ(EXNCOURBE, 0);
  // The derivative option has nothing to work on now.
  EXPECT_TRUE(Selected(7));
  EXPECT_TRUE(BarShows("legende"));
}

TEST_F(MenuTest, TheConsultationOptionReleasesTheCross) {
  OneCurve();
  Scene();
  EXPECT_FALSE(Menu("Right Right Enter Esc Esc"));
  EXPECT_TRUE(FLECHE.empty());
  EXPECT_TRUE(BarShows("legende"));
  // KEPT by the cross: its image was made in the top-left corner of the
  // screen, which it leaves in the background.
  for (int i = 2; i <= 7; ++i) EXPECT_TRUE(CellShows(7, i, 0, i != 3, TMC[36 + i].str()));
}

class NoCurveOptionTest : public MenuTest, public ::testing::WithParamInterface<int> {};

TEST_P(NoCurveOptionTest, WithoutCurvesTheOptionDoesNothingButTheCross) {
  const int option = GetParam();
  Scene();
  EXNCOURBE = 0;
  NBCOURBE = 0;
  // The screen as the menu shows it with the option selected.
  const Pixels kept = Whole();
  MENUCOMPLET();
  MENUSIM(1, option, true);
  MESGR(TMM[32]);
  Pixels want = Whole();
  M().fb.pixels = kept;
  // KEPT by the cross options: the image is made in the top-left corner of
  // the screen, which is left in the background.
  if (option == 3 || option == 6)
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 11; ++x) want[static_cast<std::size_t>(y) * (MAXX + 1) + x] = kBack;
  std::string keys;
  for (int i = 1; i < option; ++i) keys += "Right ";
  EXPECT_FALSE(Menu(keys + "Enter"));
  EXPECT_TRUE(SameArea(Whole(), want, 0, 0, MAXX)) << "option " << option;
  EXPECT_TRUE(FLECHE.empty());
  EXPECT_EQ(presenter().key_waits(), option + 1);  // no tool waited for a key
}

INSTANTIATE_TEST_SUITE_P(Options, NoCurveOptionTest, ::testing::Values(2, 3, 4, 5, 6, 7));

// --- Point count --------------------------------------------------------------------

TEST_F(MenuTest, NShowsThePointCountOfTheLastCurve) {
  OneCurve();
  Scene();
  EXPECT_FALSE(Menu("\"N\""));
  EXPECT_TRUE(BarShows("19"));
}

TEST_F(MenuTest, TheKeyClosingThePointCountIsAMenuKey) {
  OneCurve();
  Scene();
  // Enter there activates the current option: here the first, which leaves.
  EXPECT_TRUE(Menu("\"N\" Enter"));
  EXPECT_TRUE(BarShows("legende"));
}

TEST_F(MenuTest, AnArrowClosingThePointCountMovesTheSelection) {
  OneCurve();
  Scene();
  // Read raw, the arrow's scan code waits and is the next menu key.
  EXPECT_FALSE(Menu("\"N\" Right"));
  EXPECT_TRUE(Selected(2));
  EXPECT_TRUE(BarShows("legende"));
}

TEST_F(MenuTest, ACapitalTClosingThePointCountActivates) {
  OneCurve();
  Scene();
  EXPECT_FALSE(Menu("Right \"N\" \"T\""));
  EXPECT_TRUE(BarShows("1:pH  ", kBack));
}

TEST_F(MenuTest, ThePointCountWithoutCurvesIsZero) {
  StandardAxes();
  Scene();
  EXPECT_FALSE(Menu("\"N\""));
  EXPECT_TRUE(BarShows("0"));
}

// --- Leaving --------------------------------------------------------------------------

TEST_F(MenuTest, TheFirstOptionLeavesWithTheGraphAndCurves) {
  OneCurve();
  Scene();
  EXPECT_TRUE(Menu("Right Left Enter"));
  EXPECT_TRUE(IGR);
  EXPECT_TRUE(M().fb.active);
  EXPECT_EQ(EXNCOURBE, 1);
  EXPECT_EQ(YEI[2][1], 19);
  EXPECT_TRUE(Selected(0));  // every option normal
  EXPECT_TRUE(presenter().script_exhausted());
}

}  // namespace
}  // namespace kx
