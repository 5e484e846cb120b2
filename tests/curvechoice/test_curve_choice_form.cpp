// The curve selection form driven by keys: layout, the three columns, the
// species marks, the curve mode and buffer rows, cancelling.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "curvechoice_fixture.h"
#include "platform/keyboard.h"

namespace kx {
namespace {

// Keys that bring column 2 up for a slot, from the start (row 4).
std::string ToQuantities(int slot) { return std::string(slot == 1 ? "Up Up Up " : slot == 2 ? "Up Up " : "Up ") + "Right "; }

std::set<int> Marked(int slot) {
  std::set<int> s;
  for (int i = 1; i <= 44; ++i)
    if (CHESP[i][slot]) s.insert(i);
  return s;
}

TEST_F(CurveChoiceTest, EntryDrawsTheFormWithItsStartingChoice) {
  // Given a system with complexes, when the form opens and waits,
  ThreeConstituents();
  IAIDE = 2;
  Form("");
  // then it starts from pH against the added volume, single curve, no buffer,
  EXPECT_EQ(IAIDE, 4);
  EXPECT_EQ(NIVEAU, 2);
  EXPECT_EQ(CHCOURBE[1], 1);
  EXPECT_EQ(CHCOURBE[2], 10);
  EXPECT_EQ(CHCOURBE[3], 9);
  EXPECT_EQ(NCR, 1);
  EXPECT_FALSE(ISUP);
  EXPECT_FALSE(TAMPON);
  EXPECT_EQ(PHTAMPON, 7);
  // and shows it: headings, row 0, the three slots with their titles,
  EXPECT_EQ(Text(5, 4, 4), "Axes");
  EXPECT_EQ(Text(37, 4, 9), "Grandeurs");
  EXPECT_EQ(Text(6, 2, 18), "Confirmer  Annuler");
  EXPECT_EQ(Text(14, 5, 6), "Axe Y1");
  EXPECT_EQ(Text(13, 6, 7), "  pH   ");
  EXPECT_EQ(Text(13, 11, 7), "Aucune ");
  EXPECT_EQ(Text(13, 16, 7), "v  (ml)");
  EXPECT_EQ(Text(5, 18, 1), "└");
  // the curve mode row current and highlighted, its choice in status colours,
  EXPECT_EQ(Attr(5, 19), kReverse);
  EXPECT_EQ(Text(6, 20, 6), "Simple");
  EXPECT_EQ(Attr(6, 20), kStatus);
  EXPECT_EQ(Attr(22, 20), kNormal);
  // no buffer row while an ordinate is the pH,
  EXPECT_EQ(Text(6, 22, 31), std::string(31, ' '));
  // the eleven quantities,
  EXPECT_EQ(Text(38, 6, 7), "  %    ");
  EXPECT_EQ(Text(38, 16, 7), "Aucune ");
  EXPECT_EQ(Text(37, 17, 1), "└");
  // and the species from the first base form, for the % of slot 1's start.
  EXPECT_EQ(Text(51, 6, 7), " 3 : A-");
  EXPECT_EQ(Text(51, 14, 5), "11 : ");
  EXPECT_EQ(Text(51, 15, 25), std::string(25, ' '));
}

TEST_F(CurveChoiceTest, AKeyTypedAheadIsDropped) {
  PushKey(27);  // an Esc waiting would cancel the form at once
  Form("");
  EXPECT_EQ(CHCOURBE[1], 1);  // still the raw code: the form is waiting
  EXPECT_EQ(Text(6, 2, 9), "Confirmer");
}

TEST_F(CurveChoiceTest, LevelOneOffersFiveQuantities) {
  PAR[13] = 0;
  Form("");
  EXPECT_EQ(NIVEAU, 1);
  const char* expected[5] = {"  %    ", "  pH   ", "G(v+vo)", "v  (ml)", "Aucune "};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(Text(38, 6 + k, 7), expected[k]);
  EXPECT_EQ(Text(37, 11, 1), "└");
  EXPECT_EQ(Text(38, 12, 7), std::string(7, ' '));
}

struct BrowseCase {
  int level_par;  // PAR[13]
  int slot;
  int downs;      // Down presses (negative: Up presses)
  int quantity;   // quantity index reached
};

class QuantityBrowsing : public CurveChoiceTest, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(QuantityBrowsing, UpAndDownWrapAndSkip) {
  const BrowseCase& c = GetParam();
  PAR[13] = c.level_par;
  Form(ToQuantities(c.slot) + Rep(c.downs > 0 ? "Down" : "Up", c.downs > 0 ? c.downs : -c.downs));
  EXPECT_EQ(choice_form.column, 2);
  EXPECT_EQ(choice_form.quantity, c.quantity);
  EXPECT_EQ(CHCOURBE[c.slot], c.quantity - 1);  // the raw code follows
  // The slot box and the highlighted list entry show it.
  int y = 6 + (c.quantity - 1) - (c.level_par == 0 && c.quantity > 2 ? 6 : 0);
  EXPECT_EQ(Text(38, y, 7), AXY[c.quantity].str());
  EXPECT_EQ(Attr(38, y), kStatus);
  EXPECT_EQ(Text(13, 5 * c.slot + 1, 7), AXY[c.quantity].str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuantityBrowsing,
    ::testing::Values(BrowseCase{1, 1, -1, 10},  // Up on % wraps to the added volume, not to none
                      BrowseCase{1, 1, 10, 11}, BrowseCase{1, 1, 11, 1},  // Down on none wraps to %
                      BrowseCase{1, 2, 3, 4},
                      BrowseCase{1, 3, -1, 10},  // the abscissa starts on pH; Up wraps to v
                      BrowseCase{1, 3, 9, 11}, BrowseCase{1, 3, 10, 2},  // and never offers %
                      BrowseCase{0, 1, 1, 2}, BrowseCase{0, 1, 2, 9},    // level 1 goes from pH to G
                      BrowseCase{0, 1, 5, 1}, BrowseCase{0, 1, -2, 9},
                      BrowseCase{0, 1, -3, 2},                       // and back from G to pH
                      BrowseCase{0, 3, 4, 2}, BrowseCase{0, 3, -1, 10}));

struct RowCase {
  const char* keys;
  int row;
};

class RowMoves : public CurveChoiceTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(RowMoves, UpWrapsFromRowZeroAndDownStopsAtTheLastRow) {
  ThreeConstituents();
  Form(GetParam().keys);
  EXPECT_EQ(choice_form.column, 1);
  EXPECT_EQ(choice_form.row, GetParam().row) << GetParam().keys;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RowMoves,
    ::testing::Values(RowCase{"Up Up Up Up", 0}, RowCase{"Up Up Up Up Up", 3},
                      RowCase{"Down", 4},  // buffer row unavailable while slot 1 is pH
                      RowCase{"Up Up Up Up Down Down", 2},
                      // slot 1 to v: the buffer row opens and ends the column
                      RowCase{"Up Up Up Right Up Enter Down Down Down Down", 5},
                      RowCase{"Up Up Up Right Up Enter Down Down Down Down Down", 5}));

TEST_F(CurveChoiceTest, TheHelpKeyDoesNotConfirm) {
  Form("Up Up Up Up F1");
  EXPECT_EQ(choice_form.row, 0);
  EXPECT_FALSE(choice_form.finished);
  EXPECT_FALSE(ICHS);
  EXPECT_EQ(CHCOURBE[1], 1);
}

TEST_F(CurveChoiceTest, RowZeroHighlightsItsOptionOnlyWhileCurrent) {
  Form("Up Up Up Up Right");
  EXPECT_EQ(choice_form.option, 2);
  EXPECT_EQ(Attr(17, 2), kStatus);
  EXPECT_EQ(Attr(6, 2), kNormal);
  EXPECT_EQ(Attr(5, 1), kReverse);  // its box too
}

struct ModeCase {
  const char* keys;
  int ncr;
  bool isup;
  int highlight_x;
};

#define kFamilyOfFive "Right Right Enter \"5\" Enter \"c\" Enter Up Up Up Up Down Down Down Down"

class CurveModes : public CurveChoiceTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CurveModes, RightAndLeftCycleSingleSuperposedFamily) {
  Form(GetParam().keys);
  EXPECT_EQ(NCR, GetParam().ncr) << GetParam().keys;
  EXPECT_EQ(ISUP, GetParam().isup) << GetParam().keys;
  EXPECT_EQ(Attr(GetParam().highlight_x, 20), kStatus);
}

INSTANTIATE_TEST_SUITE_P(Keys, CurveModes,
                         ::testing::Values(ModeCase{"Right", 1, true, 22}, ModeCase{"Right Right", 2, false, 36},
                                           ModeCase{"Right Right Right", 1, false, 6}, ModeCase{"Left", 2, false, 36},
                                           ModeCase{"Left Left", 1, true, 22},
                                           ModeCase{"Left Left Left", 1, false, 6},
                                           // a family of 5 curves from the dialog is not the NCR = 2 the
                                           // cycle tests: Right superposes with NCR kept, Left gives 2 curves
                                           ModeCase{kFamilyOfFive " Right", 5, true, 22},
                                           ModeCase{kFamilyOfFive " Left", 2, false, 36}));

struct MarkCase {
  const char* moves;  // in the species column, before Enter
  int position;
  std::set<int> marked;
};

class PercentMarks : public CurveChoiceTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(PercentMarks, ABaseFormDragsItsFormsAndItsComplexes) {
  ThreeConstituents();
  Form(ToQuantities(1) + "Right " + GetParam().moves + " Enter");
  EXPECT_EQ(choice_form.column, 3);
  EXPECT_EQ(choice_form.species_row, GetParam().position);
  EXPECT_EQ(Marked(1), GetParam().marked);
}

INSTANTIATE_TEST_SUITE_P(Cases, PercentMarks,
                         ::testing::Values(MarkCase{"", 3, {3, 4, 5, 33}},            // A-, HA, H2A, MA
                                           MarkCase{"Down", 6, {8, 33, 34, 35}},      // M2+ and its three complexes
                                           MarkCase{"Down Down", 7, {13, 14, 34}},    // L, HL, ML
                                           MarkCase{"Down Down Down", 3, {3, 4, 5, 33}},  // wraps past the last one
                                           MarkCase{"Down Down Up", 6, {8, 33, 34, 35}},
                                           MarkCase{"Down Up Up", 3, {3, 4, 5, 33}}));  // Up stops at the first

TEST_F(CurveChoiceTest, TheSpeciesGoingWithTheCursorAreHighlighted) {
  ThreeConstituents();
  Form(ToQuantities(1) + "Right");
  // Positions 3.. from row 6: the cursor on A-, its forms and MA with it.
  EXPECT_EQ(Attr(56, 6), kStatus);
  EXPECT_EQ(Attr(56, 7), kReverse);
  EXPECT_EQ(Attr(56, 8), kReverse);
  EXPECT_EQ(Attr(56, 9), kNormal);   // M2+
  EXPECT_EQ(Attr(56, 12), kReverse);  // MA
  EXPECT_EQ(Attr(56, 13), kNormal);   // ML
}

TEST_F(CurveChoiceTest, PercentWithoutConstituentsHasNoSpeciesToMark) {
  // Strong acid and base only: the species list holds H+ and HO-.
  Form(ToQuantities(1) + "Right Down Up Enter");
  EXPECT_EQ(choice_form.column, 3);
  EXPECT_EQ(choice_form.species_row, 3);
  EXPECT_TRUE(Marked(1).empty());
}

struct SingleCase {
  int slot;
  int quantity_downs;  // from the quantity the slot starts with
  std::set<int> marked;
};

class ConcentrationMarks : public CurveChoiceTest, public ::testing::WithParamInterface<SingleCase> {};

TEST_P(ConcentrationMarks, TheAbscissaTakesOneSpecies) {
  ThreeConstituents();
  const SingleCase& c = GetParam();
  Form(ToQuantities(c.slot) + Rep("Down", c.quantity_downs) + "Right Enter Down Enter");
  EXPECT_EQ(choice_form.column, 3);
  EXPECT_EQ(Marked(c.slot), c.marked);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConcentrationMarks,
                         ::testing::Values(SingleCase{3, 1, {2}}, SingleCase{3, 2, {2}},  // C, -log(c)
                                           SingleCase{1, 2, {1, 2}}, SingleCase{2, 3, {1, 2}}));

TEST_F(CurveChoiceTest, EnterOnAMarkedSpeciesLeavesTheColumnAndKeepsTheMarks) {
  ThreeConstituents();
  Form(ToQuantities(1) + "Down Down Right Enter Down Down Enter Enter");
  EXPECT_EQ(choice_form.column, 1);
  EXPECT_EQ(choice_form.row, 1);
  EXPECT_EQ(Marked(1), (std::set<int>{1, 3}));
  EXPECT_EQ(Text(7, 7, 8), "Esp. 1 3");
}

TEST_F(CurveChoiceTest, SlotBoxListsPositionsOnTwoLines) {
  // Ten species for slot 1: the list goes on from column 9 once past 27.
  ThreeConstituents();
  Form(ToQuantities(1) + "Down Down Right " + Rep("Enter Down", 10));
  EXPECT_EQ(Text(7, 7, 23), "Esp. 1 2 3 4 5 6 7 8   ");
  EXPECT_EQ(Text(9, 8, 5), "9 10 ");
}

TEST_F(CurveChoiceTest, SlotBoxListNeverCrossesTheBoxEdge) {
  // Slot 3 has one line for the positions: what does not fit is left out.
  ThreeConstituents();
  Form(ToQuantities(3) + "Down Down Down Right Enter Down Enter Down Enter");
  EXPECT_EQ(Marked(3).size(), 9u);
  EXPECT_EQ(Text(7, 17, 22), "Esp. 3 4 5 6 7 8 9 10 ");
  EXPECT_EQ(Text(5, 18, 3), "└──");
  EXPECT_EQ(Text(9, 18, 3), "───");
}

TEST_F(CurveChoiceTest, TheSpeciesListScrollsWithTheCursor) {
  // Six constituents with four pKa each: 32 species.
  NCT = 6;
  for (int k = 1; k <= 6; ++k) {
    PSNOM[k] = "X" + std::to_string(k) + "-        ";
    PNPK[k] = 4;
    for (int j = 1; j <= 4; ++j) PPKA[k][j] = 2.0 * j;
  }
  Form(ToQuantities(1) + "Down Down Right " + Rep("Down", 20));
  EXPECT_EQ(choice_form.species_row, 21);
  EXPECT_EQ(Text(51, 6, 2), " 6");  // first shown: 21 - 15
  EXPECT_EQ(Text(51, 21, 2), "21");
  EXPECT_EQ(Attr(56, 21), kStatus);
}

TEST_F(CurveChoiceTest, EscInTheQuantityColumnKeepsTheBrowsedQuantity) {
  ThreeConstituents();
  Form(ToQuantities(1) + "Down Down Down Esc");
  EXPECT_EQ(choice_form.column, 1);
  EXPECT_EQ(CHCOURBE[1], 3);  // -log(c), without species
  EXPECT_TRUE(Marked(1).empty());
}

TEST_F(CurveChoiceTest, LeavingASpeciesQuantityWithoutSpeciesSetsNone) {
  ThreeConstituents();
  Form(ToQuantities(2) + "Down Down Left");
  EXPECT_EQ(choice_form.column, 1);
  EXPECT_EQ(CHCOURBE[2], 10);
  EXPECT_EQ(Text(13, 11, 7), "Aucune ");
}

TEST_F(CurveChoiceTest, GIsRefusedBesideALinearCombinationWithCoefficients) {
  ThreeConstituents();
  // Slot 1: c.l.C = 0.5 + 2 (H+); slot 2: G.
  Form(ToQuantities(1) + Rep("Down", 6) + "Right \"0.5\" Enter Enter \"2\" Enter Left Down Right " + Rep("Down", 8) +
       "Enter");
  EXPECT_EQ(CHCOURBE[1], 6);
  EXPECT_EQ(COEFF[45], 0.5);
  EXPECT_EQ(COEFF[1], 2);
  EXPECT_EQ(choice_form.column, 2);
  EXPECT_EQ(CHCOURBE[2], 8);
  EXPECT_NE(Row(23).find("Coefficients deja pris : choix incompatible"), std::string::npos) << Row(23);
}

TEST_F(CurveChoiceTest, ALinearCombinationIsRefusedBesideG) {
  ThreeConstituents();
  // Slot 1: G (its weights fill the table); slot 2: c.l.C, then a key.
  Form(ToQuantities(1) + Rep("Down", 8) + "Enter Down Right " + Rep("Down", 6) + "Right Up");
  EXPECT_EQ(COEFF[1], 5);
  EXPECT_EQ(choice_form.column, 2);
  // The key after the refusal clears the status line and browses on.
  EXPECT_EQ(CHCOURBE[2], 5);
  EXPECT_EQ(Row(23).find("incompatible"), std::string::npos);
}

TEST_F(CurveChoiceTest, ClearingARefusalLeavesTheBottomBoxClosed) {
  ThreeConstituents();
  // The bottom box shares the status line: clearing the message must not
  // leave it open.
  Form(ToQuantities(1) + Rep("Down", 8) + "Enter Down Right " + Rep("Down", 6) + "Right Up");
  ASSERT_EQ(Row(23).find("incompatible"), std::string::npos);
  // Slot 1 is still pH here: no buffer row, the mode row's box is the last.
  ASSERT_FALSE(choice_form.buffer_available);
  EXPECT_EQ(Text(5, 21, 3), "└──");
  EXPECT_EQ(Text(45, 21, 1), "┘");
  EXPECT_EQ(Text(5, 23, 41), std::string(41, ' '));
}

TEST_F(CurveChoiceTest, TheConstantTermIsAskedUntilInRangeAndShownInTheFormula) {
  ThreeConstituents();
  Form(ToQuantities(1) + Rep("Down", 6) + "Right \"100000\" Enter \"-5\" Enter");
  EXPECT_EQ(COEFF[45], -5);
  EXPECT_EQ(choice_form.column, 3);
  EXPECT_NE(Row(23).find("C.L.=-5.000"), std::string::npos) << Row(23);
  EXPECT_EQ(Text(4, 24, 19), "Choisir les especes");
}

// Slot 1: E = 0.8 + ... ; then Enter on A-.
const char* const kPotentialOnA = "Up Up Up Right Down Down Down Down Down Down Down Right \"0.8\" Enter Down Down Enter";

TEST_F(CurveChoiceTest, ASpeciesCoefficientIsAskedWithTheSpeciesName) {
  ThreeConstituents();
  Form(kPotentialOnA);
  EXPECT_EQ(Text(20, 24, 17), "µ*log(A- )    µ =");
  EXPECT_EQ(Attr(20, 24), kReverse);
  // The whole six-column field is blank: no dot is left to read as a
  // decimal point after the digits typed.
  EXPECT_EQ(Text(37, 24, 6), "      ");
  EXPECT_EQ(Attr(37, 24), kStatus);
}

TEST_F(CurveChoiceTest, ASpeciesCoefficientEntersThePotentialFormula) {
  ThreeConstituents();
  Form(std::string(kPotentialOnA) + " \"0.03\" Enter");
  EXPECT_EQ(COEFF[3], 0.03);
  EXPECT_TRUE(CHESP[3][1]);
  EXPECT_NE(Row(23).find("E =0.8000+0.03000*log(A- )"), std::string::npos) << Row(23);
  EXPECT_EQ(Text(15, 24, 25), "Une touche pour continuer");
}

// Slot 1 to v opens the buffer row; buffer on; slot 1 back to pH closes it.
const char* const kBufferThenPh = "Up Up Up Right Up Enter Down Down Down Down Right Up Up Up Up Right Down Enter";

TEST_F(CurveChoiceTest, TheBufferRowClosesWhenAnOrdinateBecomesPh) {
  ThreeConstituents();
  Form(kBufferThenPh);
  EXPECT_TRUE(TAMPON);
  EXPECT_FALSE(choice_form.buffer_available);
  EXPECT_EQ(Text(5, 22, 41), std::string(41, ' '));  // the box that was there is gone
}

TEST_F(CurveChoiceTest, ABufferedChoiceOutlivesItsRow) {
  // Confirming still asks the pH, again until it is inside (0, 14).
  ThreeConstituents();
  Form(std::string(kBufferThenPh) + " Enter Enter \"14\" Enter \"9\" Enter");
  EXPECT_TRUE(ICHS);
  EXPECT_TRUE(TAMPON);
  EXPECT_EQ(PHTAMPON, 9);
  EXPECT_TRUE(PBNOUV);
  EXPECT_EQ(CHCOURBE[1], 2);
}

TEST_F(CurveChoiceTest, ThePhAskedOnTheBufferRowIsNotAskedAgain) {
  ThreeConstituents();
  Form("Up Up Up Right Up Enter Down Down Down Down Right Enter \"8\" Enter Enter Enter");
  EXPECT_TRUE(ICHS);
  EXPECT_EQ(PHTAMPON, 8);
  EXPECT_EQ(CHCOURBE[1], 10);  // final code of v: the form has returned
}

TEST_F(CurveChoiceTest, NoBufferRowWithoutComplexesOrPrecipitates) {
  OneAcid();
  Form("Up Up Up Right Up Enter Down Down Down Down");
  EXPECT_FALSE(choice_form.buffer_available);
  EXPECT_EQ(choice_form.row, 4);
  // No empty box under the mode row: its bottom edge closes the form.
  EXPECT_EQ(Text(5, 21, 1), "└");
  EXPECT_EQ(Text(5, 22, 41), std::string(41, ' '));
  EXPECT_EQ(Text(45, 22, 1), " ");
}

TEST_F(CurveChoiceTest, NoBufferRowWithAHydroxidePrecipitate) {
  ThreeConstituents();
  NPR = 1;
  PXPR[1][1] = -2;
  PXPR[3][1] = 1;
  PPKS[1] = 15;
  Form("Up Up Up Right Up Enter Down Down Down Down");
  EXPECT_FALSE(choice_form.buffer_available);
}

struct CancelCase {
  const char* keys;
  int codes[3];
};

class Cancelling : public CurveChoiceTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancelling, StillConvertsTheCodes) {
  ThreeConstituents();
  ICHS = true;
  Form(GetParam().keys);
  EXPECT_FALSE(ICHS);
  EXPECT_FALSE(PBNOUV);
  for (int s = 1; s <= 3; ++s) EXPECT_EQ(CHCOURBE[s], GetParam().codes[s - 1]) << GetParam().keys << " slot " << s;
  EXPECT_EQ(Text(6, 2, 9), std::string(9, ' '));  // the screen is cleared on leaving
}

INSTANTIATE_TEST_SUITE_P(Keys, Cancelling,
                         ::testing::Values(CancelCase{"Esc", {2, 0, 10}}, CancelCase{"Up Up Up Up Right Enter", {2, 0, 10}},
                                           CancelCase{"Up Up Right Esc Esc", {2, 1, 10}},  // the slot keeps %, without species
                                           // a second ordinate is not moved to the right axis
                                           CancelCase{"Up Up Right Down Down Right Enter Left Esc", {2, 3, 10}}));

TEST_F(CurveChoiceTest, ConfirmingAFamilyShowsItsDialogOnceAndAsksForNewSolving) {
  ThreeConstituents();
  Form("Right Right Up Up Up Up Enter \"3\" Enter \"c\" Enter");
  EXPECT_TRUE(ICHS);
  EXPECT_EQ(NCR, 3);
  EXPECT_TRUE(PBNOUV);
  EXPECT_EQ(CHCOURBE[1], 2);
}

TEST_F(CurveChoiceTest, ASecondOrdinateGoesToTheRightAxis) {
  ThreeConstituents();
  // Slot 2: G; confirmed.
  Form("Up Up Right " + Rep("Down", 8) + "Enter Enter Enter");
  EXPECT_TRUE(ICHS);
  EXPECT_EQ(CHCOURBE[1], 2);
  EXPECT_EQ(CHCOURBE[2], 29);
  EXPECT_EQ(CHCOURBE[3], 10);
  EXPECT_FALSE(PBNOUV);
  // G's weights were computed on leaving its column.
  EXPECT_EQ(COEFF[1], 5);
  EXPECT_EQ(COEFF[2], 3);
  EXPECT_TRUE(CHESP[3][2]);
}

}  // namespace
}  // namespace kx
