// Confirming a choice: the second axis, and the superposition onto the
// curves already drawn with its refusals.
#include <gtest/gtest.h>

#include "curvechoice_fixture.h"

namespace kx {
namespace {

// Keys from the start (row 4). "Right" first selects the superposed mode.
const std::string kSuperpose = "Right ";
const std::string kConfirmFromRow4 = "Enter Enter";
std::string Slot1(int downs) { return "Up Up Up Right " + Rep("Down", downs) + "Enter "; }
std::string Slot2(int downs) { return "Down Right " + Rep("Down", downs) + "Enter "; }
// Slot 1 to G and back on row 1 (8 Downs from %), slot 2 from row 1.
const std::string kG1 = Slot1(8);
const std::string kConfirmFromSlot = "Enter Enter";

struct SuperCase {
  const char* name;
  int held;          // EXNCOURBE
  int types[2];      // TYPECOURBE of the held curves
  int saved_x;       // final abscissa code left by the previous choice
  std::string keys;
  bool accepted;
  int codes[3];      // final codes when accepted, raw codes otherwise
  const char* message;  // shown on the status line when refused
};

class Superposition : public CurveChoiceTest, public ::testing::WithParamInterface<SuperCase> {};

TEST_P(Superposition, FitsTheNewCurvesToTheDrawnAxes) {
  const SuperCase& c = GetParam();
  ThreeConstituents();
  EXNCOURBE = static_cast<integer>(c.held);
  for (int j = 0; j < c.held; ++j) TYPECOURBE[j + 1] = static_cast<byte>(c.types[j]);
  CHCOURBE[1] = 2;
  CHCOURBE[2] = 0;
  CHCOURBE[3] = static_cast<byte>(c.saved_x);
  // A key after a refusal lets the form go on (a refusal may wait for one).
  Form(c.keys + (c.accepted ? "" : " Up"));
  EXPECT_EQ(ICHS, c.accepted);
  for (int s = 1; s <= 3; ++s) EXPECT_EQ(CHCOURBE[s], c.codes[s - 1]) << "slot " << s;
  if (c.message) {
    EXPECT_NE(Row(23).find(c.message), std::string::npos) << Row(23);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Superposition,
    ::testing::Values(
        SuperCase{"SameQuantity", 1, {2, 0}, 10, kSuperpose + kConfirmFromRow4, true, {2, 0, 10}, nullptr},
        // a new quantity alone opens the right axis
        SuperCase{"NewQuantityToTheRight", 1, {2, 0}, 10, kSuperpose + kG1 + kConfirmFromSlot, true, {29, 0, 10},
                  nullptr},
        SuperCase{"OtherAbscissa", 1, {2, 0}, 4, kSuperpose + kConfirmFromRow4, false, {1, 10, 9},
                  "Abscisse des courbes tracees : -log(c)"},
        SuperCase{"NothingDrawn", 0, {0, 0}, 0, kSuperpose + kConfirmFromRow4, false, {1, 10, 9},
                  "Aucune courbe a superposer"},
        SuperCase{"TwoNewQuantities", 1, {2, 0}, 10, kSuperpose + kG1 + Slot2(9) + kConfirmFromSlot, false,
                  {8, 9, 9}, "Grandeurs non superposables"},
        // the drawn quantity given as the second one: the axes are swapped
        SuperCase{"Swapped", 1, {2, 0}, 10, kSuperpose + kG1 + Slot2(1) + kConfirmFromSlot, true, {29, 2, 10},
                  nullptr},
        SuperCase{"OntoTheRightAxis", 2, {2, 29}, 10, kSuperpose + kG1 + kConfirmFromSlot, true, {29, 0, 10},
                  nullptr},
        SuperCase{"BothAxes", 2, {2, 29}, 10, kSuperpose + kG1 + Slot2(1) + kConfirmFromSlot, true, {29, 2, 10},
                  nullptr},
        SuperCase{"NeitherDrawnAxis", 2, {2, 29}, 10, kSuperpose + Slot1(9) + kConfirmFromSlot, false, {9, 10, 9},
                  "Grandeurs non superposables"}),
    [](const ::testing::TestParamInfo<SuperCase>& info) { return std::string(info.param.name); });

TEST_F(CurveChoiceTest, NoFirstOrdinateIsRefused) {
  ThreeConstituents();
  ICHS = true;
  // Slot 1: Up to v, Down to none, leave it; confirm.
  Form("Up Up Up Right Up Down Enter Enter Enter");
  EXPECT_FALSE(ICHS);
  EXPECT_EQ(CHCOURBE[1], 10);
  EXPECT_EQ(choice_form.row, 0);
  EXPECT_FALSE(choice_form.finished);
  EXPECT_NE(Row(23).find("Ordonnee ou abscisse manquante"), std::string::npos) << Row(23);
}

TEST_F(CurveChoiceTest, ARefusedChoiceCanBeConfirmedAgain) {
  ThreeConstituents();
  // None on slot 1 is refused; then slot 1 to pH, confirmed.
  Form("Up Up Up Right Up Down Enter Enter Enter Down Right Down Enter Enter Enter");
  EXPECT_TRUE(ICHS);
  EXPECT_EQ(CHCOURBE[1], 2);
  EXPECT_EQ(CHCOURBE[2], 0);
  EXPECT_EQ(CHCOURBE[3], 10);
}

TEST_F(CurveChoiceTest, TheSameQuantityTwiceStaysOnTheLeftAxis) {
  ThreeConstituents();
  Form("Up Up Right Down Enter Enter Enter");  // slot 2: pH, as slot 1
  EXPECT_TRUE(ICHS);
  EXPECT_EQ(CHCOURBE[1], 2);
  EXPECT_EQ(CHCOURBE[2], 2);
}

}  // namespace
}  // namespace kx
