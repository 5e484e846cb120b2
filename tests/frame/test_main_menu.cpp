// The main menu bar: moves, wrap, digit and letter keys, entries, leaving.
#include <gtest/gtest.h>

#include "app/main_program.h"
#include "frame/state.h"
#include "support/program_test.h"

namespace kx {
namespace {

class MainMenuTest : public ProgramTest {
 protected:
  int Session(const char* keys) {
    Keys(keys);
    return Run(MainProgram);
  }
  // The highlighted cell is drawn in reverse colours (text CHOICOUL[5] on CHOICOUL[1]).
  int Highlighted() {
    for (int i = 1; i <= 6; ++i)
      if (Attr((i - 1) * 13 + 3, 1) == 0x71) return i;
    return 0;
  }
};

TEST_F(MainMenuTest, StartShowsTheBarAndTheStatusLine) {
  Session("");
  // The run ended at the first key wait: the menu is on the screen.
  EXPECT_EQ(Highlighted(), 1);
  EXPECT_NE(Row(23).find("Sélectionner (<- ->) l'option souhaitée et valider"), std::string::npos);
  EXPECT_EQ(Text(1, 2, 1), "╧");
  EXPECT_EQ(OMP, 1);
}

struct MoveCase {
  const char* keys;
  int entry;
};

class MenuMoves : public MainMenuTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MenuMoves, ArrowsDigitsAndLettersMove) {
  Session(GetParam().keys);
  EXPECT_EQ(OMP, GetParam().entry) << GetParam().keys;
  EXPECT_EQ(Highlighted(), GetParam().entry);
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuMoves,
                         ::testing::Values(MoveCase{"Right", 2}, MoveCase{"Left", 6},  // wrap from 1 to 6
                                           MoveCase{"Left Right", 1},                   // and from 6 to 1
                                           MoveCase{"\"6\" \"6\"", 3}, MoveCase{"\"4\"", 6},
                                           MoveCase{"\"M\" \"M\" \"K\"", 2},  // capitals act like the arrows
                                           MoveCase{"\"x\" Up", 1}));

TEST_F(MainMenuTest, PrintingWithoutAGraphSaysSoAndTheMenuReturns) {
  Session("Right Right Right Right Enter");
  EXPECT_NE(Row(23).find("tracez d'abord un graphe"), std::string::npos) << Row(23);
  EXPECT_EQ(Highlighted(), 5);
}

TEST_F(MainMenuTest, EntrySixLeavesWithTheScreenRestored) {
  for (const char* keys : {"Left Enter", "Left \"2\"", "Left Down"}) {
    Restart();
    EXPECT_EQ(Session(keys), 0);
    EXPECT_EQ(OMP, 7) << keys;
    EXPECT_EQ(Row(1), std::string(80, ' '));
    EXPECT_EQ(Attr(1, 1), 0x07);
  }
}

}  // namespace
}  // namespace kx
