// The conditions editor: the cell table and its moves, the compact display,
// the complex filter, entries, renaming, deletions and the accept rules, in
// both modes.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>

#include "chemistry/conditions_editor.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "support/program_test.h"

namespace kx {
namespace {

class EditorTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartUp();
    PAR[13] = 1;  // full display unless a test asks for the compact one
  }
  // A fresh program start within one test.
  void Restart() {
    ProgramTest::Restart();
    StartUp();
  }
  int Edit(const std::string& keys, bool increments = false) {
    Keys(keys);
    return Run([increments] { MODIFIE(increments); });
  }
  bool StatusShows(std::string_view cp437) const { return Row(23).find(ToUtf8(cp437)) != std::string::npos; }
  bool ScreenShows(std::string_view cp437) const { return Screen().find(ToUtf8(cp437)) != std::string::npos; }

  // Constituent k with its pK values, and one catalogue product of it.
  static void Constituent(int k, const char* name, std::initializer_list<double> pks, int protons = 0,
                          bool cation = false) {
    PSNOM[k] = std::string(name) + "           ";
    int j = 0;
    for (double v : pks) PPKA[k][++j] = v;
    PNPK[k] = static_cast<integer>(j);
    NCT = static_cast<integer>(std::max<int>(NCT, k));
    AddProduct(k, name, protons, cation);
  }
  static void AddProduct(int k, const char* name, int protons, bool cation = false) {
    const int a = ++NCTD;
    SELPROD[a].CIND = static_cast<integer>(10 + a);
    SELPROD[a].CNOM = std::string(name) + "           ";
    SELPROD[a].CJAB = static_cast<byte>(protons);
    SELPROD[a].CJPR = static_cast<byte>(cation ? 1 : 0);
    SELPROD[a].CC = 0.1;
    SELPROD[a].CV = 10;
    PASSAGE[a][1] = static_cast<integer>(k);
    PASSAGE[a][2] = 2;
    PCINI[k + 1] += 0.1;
    PCINI[1] += protons * 0.1;
  }
  static void Complex(double logb, std::initializer_list<int> coefficients) {
    const int c = ++NCPLX;
    PPKD[c] = logb;
    int r = 0;
    for (int n : coefficients) PXST[++r][c] = static_cast<integer>(n);
  }
};

// --- Cells and moves ----------------------------------------------------------

TEST_F(EditorTest, EntryShowsTheMenuAndTheThreeTables) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Edit("");
  EXPECT_EQ(editor_cell, 1);
  EXPECT_EQ(IAIDE, 3);
  EXPECT_TRUE(StatusShows(TML[19]));
  EXPECT_TRUE(ScreenShows(TMM[44]));
  EXPECT_TRUE(ScreenShows(TMC[89]));
  EXPECT_TRUE(ScreenShows(TMC[90]));
  EXPECT_FALSE(editor_compact);
  // Side by side layout (no precipitate, no complex): the acid-base table
  // moved 21 columns right; H2O on row 10 - NCT, pKe in the first column.
  EXPECT_EQ(Text(24, 9, 3), "H2O");
  EXPECT_EQ(Text(36, 9, 4), "14.0");
  EXPECT_EQ(Text(24, 10, 7), "CH3COO-");
  EXPECT_EQ(Text(36, 10, 4), " 4.8");
  EXPECT_EQ(Text(41, 10, 4), "  - ");
}

TEST_F(EditorTest, AnAcidBaseSystemIsCompactAtLevelZero) {
  PAR[13] = 0;
  Constituent(1, "CH3COO-", {4.8}, 1);
  Constituent(2, "NH3", {9.2}, 1);
  Edit("");
  EXPECT_TRUE(PABSEUL);
  EXPECT_TRUE(editor_compact);
  EXPECT_TRUE(ScreenShows(TMM[44]));
  EXPECT_FALSE(ScreenShows(TMC[89]));
  EXPECT_FALSE(ScreenShows(TMC[90]));
  EXPECT_EQ(Text(24, 11, 3), "H2O");  // three rows lower
}

TEST_F(EditorTest, ACationMakesTheDisplayFull) {
  PAR[13] = 0;
  Constituent(1, "Ag+", {}, 0, true);
  Edit("");
  EXPECT_FALSE(PABSEUL);
  EXPECT_FALSE(editor_compact);
}

struct MoveCase {
  const char* keys;
  int cell;
};
std::ostream& operator<<(std::ostream& o, const MoveCase& c) { return o << c.keys << " -> " << c.cell; }

class CompactMoves : public EditorTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(CompactMoves, StayInTheAcidBaseTable) {
  PAR[13] = 0;
  Constituent(1, "CH3COO-", {4.8}, 1);
  Constituent(2, "NH3", {9.2}, 1);
  Edit(GetParam().keys);
  EXPECT_EQ(editor_cell, GetParam().cell) << GetParam().keys;
}

// With two constituents the table ends at cell 20; a move beyond lands on 19.
INSTANTIATE_TEST_SUITE_P(Keys, CompactMoves,
                         ::testing::Values(MoveCase{"Down", 6}, MoveCase{"Down Down Down", 16},
                                           MoveCase{"Down Down Down Down", 19}, MoveCase{"Down PgDn", 19},
                                           MoveCase{"Down Right Right Right Right Right", 19},
                                           MoveCase{"Down Down Down Right Right PgUp", 1}));

class FullMoves : public EditorTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(FullMoves, FollowTheOffsetsAndTheCorrection) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Constituent(2, "NH3", {9.2}, 1);
  Edit(GetParam().keys);
  EXPECT_EQ(editor_cell, GetParam().cell) << GetParam().keys;
  EXPECT_TRUE(PBNOUV);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FullMoves,
    ::testing::Values(MoveCase{"Right Right Right", 4}, MoveCase{"Left", 1},
                      MoveCase{"Down Down Down Down", 41},   // no cell 21..40: forward to the next table
                      MoveCase{"Down PgDn", 41},
                      MoveCase{"Down Right Right Right Right Right", 48},  // from pK4 of H2O to HO-
                      MoveCase{"Down PgDn Left", 10},
                      MoveCase{"Down PgDn Up", 20},          // 34 does not exist: back to 20
                      MoveCase{"Down PgDn Right Right", 104},  // last column to the complexes
                      MoveCase{"Down PgDn Right Right Left", 42},
                      MoveCase{"Down PgDn Down Down Down Down", 97},  // last constituent to pKs
                      MoveCase{"Down PgDn Down Down Down Down Down", 104},
                      MoveCase{"Down PgDn Right Right Down Down Down Down Down", 208},
                      MoveCase{"Down PgDn Right Right Down Down Down PgUp", 98},
                      MoveCase{"Down Down Down Right Right PgUp", 1}));

TEST_F(EditorTest, IncrementsModeHasTwoMenuCells) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Edit("Right Right", true);
  EXPECT_EQ(editor_cell, 6);  // Right from cell 2 jumps to the H2O row
  EXPECT_FALSE(editor_cells[3].exists);
  EXPECT_FALSE(editor_cells[4].exists);
  EXPECT_EQ(IAIDE, 5);
  EXPECT_TRUE(StatusShows(TML[18]));
}

TEST_F(EditorTest, EnterOnATableCellReturnsToTheMenu) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Edit("Down Down Right Enter");
  EXPECT_EQ(editor_cell, 1);
  EXPECT_DOUBLE_EQ(PPKA[1][1], 4.8);
  EXPECT_FALSE(IMS);
}

// --- Complex filter -------------------------------------------------------------

struct FilterCase {
  int filtre;
  double logb;
  std::initializer_list<int> coefficients;  // rows H+, constituent 1, constituent 2
  int complexes_left;
};

TEST_F(EditorTest, TheFilterRemovesWeakComplexesOnEntry) {
  const FilterCase cases[] = {
      {4, 7, {0, 1, 1}, 1},    // 3.5 per particle, below 4: removed
      {4, 12, {0, 1, 1}, 2},   // 6 per particle
      {0, 7, {0, 1, 1}, 2},    // at level 0 the limit is -5
      {0, -12, {0, 1, 1}, 1},  // -6 per particle
      {2, 3, {-1, 1, 0}, 1},   // hydroxide counts by its absolute value: 1.5
      {0, 9, {0, 0, 0}, 2},    // no coefficient: no ratio, never divided by
  };
  for (const FilterCase& c : cases) {
    Restart();
    PAR[13] = 1;
    Constituent(1, "Cu2+", {}, 0, true);
    Constituent(2, "NH3", {9.2}, 1);
    FILTRE = static_cast<integer>(c.filtre);
    Complex(c.logb, c.coefficients);
    Complex(20, {0, 1, 1});  // 10 per particle: always kept, moves down when the first goes
    Edit("");
    EXPECT_EQ(NCPLX, c.complexes_left) << c.filtre << " " << c.logb;
    EXPECT_DOUBLE_EQ(PPKD[NCPLX], 20);
    EXPECT_EQ(PPKD[3], 0);
    EXPECT_EQ(FILTRE, c.filtre);
  }
}

// --- Entries ---------------------------------------------------------------------

TEST_F(EditorTest, PkeAndPkEntries) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Edit(R"(Down Right "13.8" Enter Down "4.75" Enter)");
  EXPECT_DOUBLE_EQ(PKI, 13.8);
  EXPECT_DOUBLE_EQ(PPKA[1][1], 4.75);
  EXPECT_EQ(PNPK[1], 1);
  EXPECT_EQ(editor_cell, 12);
  EXPECT_EQ(Text(36, 10, 5), " 4.8│");  // written back with one decimal
}

// Every key typed is echoed, so an entry longer than its cell runs over the
// cells after it; they are shown as they were when the entry ends.
TEST_F(EditorTest, ALongPkEntryLeavesTheNextCellsIntact) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Edit(R"(Down Down Right "4.756789012345" Enter)");
  EXPECT_DOUBLE_EQ(PPKA[1][1], 4.75678901);  // the ten characters kept
  EXPECT_EQ(PNPK[1], 1);
  EXPECT_EQ(Text(36, 10, 21), " 4.8│  - │  - │  - ││");
}

TEST_F(EditorTest, ALongCoefficientEntryLeavesTheTableIntact) {
  Constituent(1, "Ag+", {}, 0, true);
  Constituent(2, "Cl-", {}, 0);
  // HO- row of the empty precipitate column: the seven digits make a number
  // out of range, asked again.
  Edit(R"(Down PgDn Right Down "1234567" Enter "3" Enter)");
  EXPECT_EQ(PXPR[1][1], -3);
  const int x = editor_cells[49].x + editor_dx[3], y = editor_cells[49].y + editor_dy[3];
  EXPECT_EQ(Text(x, y, 7), "  3 ││ ");
}

TEST_F(EditorTest, APkOutOfRangeSaysWhyAndIsTypedAgain) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Edit(R"(Down Down Right "25" Enter)");
  EXPECT_DOUBLE_EQ(PPKA[1][1], 4.8);
  EXPECT_TRUE(StatusShows(Cp437("Valeur refusée : de -2 à 20, bornes exclues"))) << Row(23);
  Edit(R"(Down Down Right "25" Enter "2,5" Enter)");
  EXPECT_DOUBLE_EQ(PPKA[1][1], 2.5);
  EXPECT_FALSE(StatusShows(Cp437("Valeur refusée"))) << "the status line is put back";
}

TEST_F(EditorTest, ANewPkInTheNextCellCountsAndOpensTheFollowingOne) {
  Constituent(1, "CO3 2-", {6.4}, 2);
  Edit(R"(Down Down Right Right "10.3" Enter)");
  EXPECT_DOUBLE_EQ(PPKA[1][2], 10.3);
  EXPECT_EQ(PNPK[1], 2);
  EXPECT_TRUE(editor_cells[13].has_value);
  EXPECT_TRUE(editor_cells[14].editable);
  EXPECT_FALSE(editor_cells[15].editable);
}

TEST_F(EditorTest, AZeroTypedInAnEmptyPkCellAddsNoPk) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Edit(R"(Down Down Right Right "0" Enter)");
  EXPECT_EQ(PNPK[1], 1);
  EXPECT_FALSE(editor_cells[13].has_value);
  EXPECT_FALSE(editor_cells[14].editable);
}

TEST_F(EditorTest, APkCellThatIsNotEditableIgnoresKeys) {
  Constituent(1, "Ag+", {}, 0, true);
  Edit(R"(Down Down Right "5" Enter)");
  EXPECT_EQ(PPKA[1][1], 0);
  EXPECT_EQ(PNPK[1], 0);
}

TEST_F(EditorTest, IncrementsGoToTheIncrementTablesAndShowAStar) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Edit(R"(Down Down Right "0.5" Enter)", true);
  EXPECT_DOUBLE_EQ(DPKA[1][1], 0.5);
  EXPECT_DOUBLE_EQ(PPKA[1][1], 4.8);
  EXPECT_TRUE(editor_cells[12].shows_increment);
  EXPECT_EQ(Text(35, 10, 5), "* 0.5");  // one column further left
}

TEST_F(EditorTest, ThePkeCellDoesNothingInTheIncrementsMode) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Edit(R"(Down Right "5")", true);
  EXPECT_DOUBLE_EQ(PKI, 14);
  EXPECT_EQ(editor_cell, 7);
  EXPECT_EQ(Text(36, 9, 4), "14.0");
}

TEST_F(EditorTest, EscInTheIncrementsModeEndsTheFamily) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  NCR = 5;
  ISUP = true;
  EXPECT_EQ(Edit("Esc", true), 0);
  EXPECT_EQ(NCR, 1);
  EXPECT_FALSE(ISUP);
  EXPECT_FALSE(IMS);
  EXPECT_EQ(Row(10), std::string(80, ' '));
}

// The leave cell undoes nothing: the increments just typed and the family stay
// (only Esc ends the family).
TEST_F(EditorTest, LeaveCellInTheIncrementsModeKeepsTheFamily) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  NCR = 5;
  EXPECT_EQ(Edit(R"(Down Down Right "0.5" Enter Enter Right Enter)", true), 0);
  EXPECT_DOUBLE_EQ(DPKA[1][1], 0.5);
  EXPECT_EQ(NCR, 5);
  EXPECT_FALSE(IMS);
  EXPECT_EQ(Row(10), std::string(80, ' '));
}

// Two constituents, Ag+ and Cl-: the pKs cell of the empty column is reached
// by Down PgDn Down Down Down Down Right (cell 98).
const char* const kToPks = "Down PgDn Down Down Down Down Right";

TEST_F(EditorTest, APrecipitateTypedInTheEmptyColumnNeedsItsCoefficients) {
  Constituent(1, "Ag+", {}, 0, true);
  Constituent(2, "Cl-", {}, 0);
  Edit(std::string(kToPks) + R"( "9.7" Enter Enter Enter)");
  EXPECT_EQ(NPR, 1);
  EXPECT_DOUBLE_EQ(PPKS[1], 9.7);
  EXPECT_FALSE(IMS);
  EXPECT_TRUE(StatusShows(TML[17]));
}

TEST_F(EditorTest, APrecipitateWithTwoCoefficientsIsAccepted) {
  Constituent(1, "Ag+", {}, 0, true);
  Constituent(2, "Cl-", {}, 0);
  Edit(std::string(kToPks) +
       R"( "9.7" Enter Enter Enter Down PgDn Right Down Down "1" Enter Down "1" Enter Enter Enter)");
  EXPECT_EQ(PXPR[2][1], 1);
  EXPECT_EQ(PXPR[3][1], 1);
  EXPECT_EQ(PXPR[1][1], 0);
  EXPECT_TRUE(IMS);
}

TEST_F(EditorTest, ACoefficientWithoutConstantIsRefused) {
  Constituent(1, "Ag+", {}, 0, true);
  Constituent(2, "Cl-", {}, 0);
  Edit(R"(Down PgDn Right Down Down "1" Enter Enter Enter)");
  EXPECT_EQ(PXPR[2][1], 1);
  EXPECT_EQ(NPR, 0);
  EXPECT_FALSE(IMS);
  EXPECT_TRUE(StatusShows(TML[17]));
}

TEST_F(EditorTest, CoefficientsOutOfRangeAreAskedAgain) {
  Constituent(1, "Ag+", {}, 0, true);
  Constituent(2, "Cl-", {}, 0);
  // HO- row of the empty precipitate column: 7 is refused, 3 stored as -3.
  Edit(R"(Down PgDn Right Down "7" Enter "3" Enter)");
  EXPECT_EQ(PXPR[1][1], -3);
  EXPECT_EQ(Text(editor_cells[49].x + editor_dx[3], editor_cells[49].y + editor_dy[3], 4), "  3 ");
  EXPECT_EQ(Text(editor_cells[42].x + editor_dx[3], editor_cells[42].y + editor_dy[3], 4), "  - ");
}

TEST_F(EditorTest, AComplexTakesCoefficientsUpTo19) {
  Constituent(1, "Cu2+", {}, 0, true);
  Constituent(2, "NH3", {9.2}, 1);
  // H+ row of the empty complex column (cell 105).
  Edit(R"(Down PgDn Right Right Right "20" Enter "19" Enter)");
  EXPECT_EQ(PXST[1][1], 19);
  EXPECT_EQ(NCPLX, 0);
}

TEST_F(EditorTest, ExistingCoefficientsCannotBeChanged) {
  Constituent(1, "Ag+", {}, 0, true);
  Constituent(2, "Cl-", {}, 0);
  NPR = 1;
  PPKS[1] = 9.7;
  PXPR[2][1] = 1;
  PXPR[3][1] = 1;
  Edit(R"(Down PgDn Right Down Down "2" Enter)");
  EXPECT_EQ(PXPR[2][1], 1);
}

TEST_F(EditorTest, AThirteenthComplexCannotBeTyped) {
  Constituent(1, "Cu2+", {}, 0, true);
  Constituent(2, "NH3", {9.2}, 1);
  for (int c = 1; c <= 12; ++c) Complex(10, {0, 1, c % 4 + 1});
  // To the log beta row, then twelve columns and one more Right.
  std::string keys = "Down PgDn Right Right Down Down Down Down";
  for (int i = 0; i < 13; ++i) keys += " Right";
  Edit(keys + R"( "5" Enter)");
  EXPECT_EQ(editor_cell, 220);
  EXPECT_EQ(NCPLX, 12);
  EXPECT_DOUBLE_EQ(PPKD[12], 5);
}

TEST_F(EditorTest, ASeventhPrecipitateCannotBeTyped) {
  Constituent(1, "Ag+", {}, 0, true);
  Constituent(2, "Cl-", {}, 0);
  NPR = 6;
  for (int p = 1; p <= 6; ++p) {
    PPKS[p] = p;
    PXPR[2][p] = 1;
    PXPR[3][p] = 1;
  }
  // To the pKs of column 6, then Right: there is no empty column, the
  // cursor goes on to the complexes.
  Edit(std::string(kToPks) + R"( Right Right Right Right Right "8" Enter Right)");
  EXPECT_EQ(NPR, 6);
  EXPECT_DOUBLE_EQ(PPKS[6], 8);
  EXPECT_EQ(editor_cell, 208);
}

// --- Renaming and deleting ---------------------------------------------------------

TEST_F(EditorTest, RenamingAConstituentRenamesItsProducts) {
  Constituent(1, "CO3 2-", {6.4, 10.3}, 2);
  AddProduct(1, "Na2CO3", 0);
  Constituent(2, "NH3", {9.2}, 1);
  Edit(R"(Down Down "Carbonate" Enter)");
  EXPECT_EQ(PSNOM[1].str(), "Carbonate  ");
  EXPECT_EQ(SELPROD[1].CNOM.str(), "(H+)2Carbon");
  EXPECT_EQ(SELPROD[1].CIND, 254);
  EXPECT_EQ(SELPROD[2].CNOM.str(), "Carbonate  ");
  EXPECT_EQ(SELPROD[2].CIND, 254);
  EXPECT_EQ(SELPROD[3].CNOM.str(), "NH3        ");
  EXPECT_EQ(SELPROD[3].CIND, 13);
  EXPECT_NE(LEGENDE.view().find("(H+)2Carbon"), std::string_view::npos) << LEGENDE.str();
}

TEST_F(EditorTest, ANameMayBeginWithTheLetterOfAnArrowOrOfDel) {
  // H, P, K, M and S are the scan codes of Up, Down, Left, Right and Del:
  // typed, they are letters.
  struct Case {
    const char* typed;
    const char* name;
  } cases[] = {{"HCOO-", "HCOO-      "}, {"Phosphate", "Phosphate  "}, {"Sulfate", "Sulfate    "},
               {"Malonate", "Malonate   "}, {"K+", "K+         "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Restart();
    StartUp();
    Constituent(1, "CH3COO-", {4.8}, 1);
    Edit(std::string("Down Down \"") + c.typed + "\" Enter");
    EXPECT_EQ(PSNOM[1].str(), c.name);
  }
}

TEST_F(EditorTest, RenamingFromThePrecipitateTableAndRestartingTheName) {
  Constituent(1, "Ag+", {}, 0, true);
  // Row head of constituent 1 in the precipitate table (cell 55); a blank
  // starts the name again, an arrow restarts it without typing its letter.
  Edit(R"(Down PgDn Down Down "xy" " " "Ar" Up "Argent" Enter)");
  EXPECT_EQ(PSNOM[1].str(), "Argent     ");
  EXPECT_EQ(SELPROD[1].CNOM.str(), "Argent     ");
}

TEST_F(EditorTest, DeletingPk2BeforePk3IsRefused) {
  Constituent(1, "PO4 3-", {2.1, 7.2, 12.4}, 3);
  Edit("Down Down Right Right Del");
  EXPECT_TRUE(StatusShows(TMM[19]));
  EXPECT_DOUBLE_EQ(PPKA[1][2], 7.2);
  EXPECT_EQ(PNPK[1], 3);
}

TEST_F(EditorTest, DeletingPk3ThenPk2IsAllowed) {
  Constituent(1, "PO4 3-", {2.1, 7.2, 12.4}, 3);
  Edit("Down Down Right Right Right Del Left Del");
  EXPECT_DOUBLE_EQ(PPKA[1][1], 2.1);
  EXPECT_EQ(PPKA[1][2], 0);
  EXPECT_EQ(PPKA[1][3], 0);
  EXPECT_EQ(PNPK[1], 1);
}

TEST_F(EditorTest, DeletingOnAnEmptyPkCellChangesNothing) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Edit("Down Down Right Right Del");
  EXPECT_EQ(PNPK[1], 1);
  EXPECT_DOUBLE_EQ(PPKA[1][1], 4.8);
}

TEST_F(EditorTest, DeletingAConstituentOfOneProduct) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Constituent(2, "NH3", {9.2}, 1);
  Edit("Down Down Del");
  EXPECT_EQ(NCT, 1);
  EXPECT_EQ(NCTD, 1);
  EXPECT_EQ(PSNOM[1].str(), "NH3        ");
  EXPECT_EQ(editor_cell, 1);
}

TEST_F(EditorTest, DeletingASharedConstituentRemovesItsFirstProductOnly) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  AddProduct(1, "CH3COONa", 0);
  Edit("Down Down Del");
  EXPECT_EQ(NCT, 1);
  EXPECT_EQ(NCTD, 1);
  EXPECT_EQ(SELPROD[1].CNOM.str(), "CH3COONa   ");
  EXPECT_TRUE(StatusShows(TML[16]));
}

TEST_F(EditorTest, DeletingAPrecipitateOrAComplexColumn) {
  Constituent(1, "Cu2+", {}, 0, true);
  Constituent(2, "NH3", {9.2}, 1);
  Complex(4.0, {0, 1, 1});
  Complex(7.5, {0, 1, 2});
  NPR = 1;
  PPKS[1] = 19.3;
  PXPR[1][1] = -2;
  PXPR[2][1] = 1;
  // Column 1 of the complexes (cell 105), then column 1 of the precipitates.
  // Two columns of precipitates (one empty): four Rights reach cell 105;
  // after the deletion, Up falls back to the empty precipitate column (64).
  Edit("Down PgDn Right Right Right Right Del Up Left Del");
  EXPECT_EQ(NCPLX, 1);
  EXPECT_DOUBLE_EQ(PPKD[1], 7.5);
  EXPECT_EQ(PXST[3][1], 2);
  EXPECT_EQ(PXST[3][2], 0);
  EXPECT_EQ(NPR, 0);
  EXPECT_EQ(PPKS[1], 0);
  EXPECT_EQ(PXPR[1][1], 0);
}

TEST_F(EditorTest, TheDeleteCellOnlySaysHowToDelete) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Edit("Right Right Right Enter");
  EXPECT_TRUE(StatusShows(TML[15]));
  EXPECT_EQ(NCT, 1);
}

// --- Menu commands ----------------------------------------------------------------

TEST_F(EditorTest, AcceptAndLeave) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Edit("Enter");
  EXPECT_TRUE(IMS);
  IMS = false;
  Edit("Right Enter");
  EXPECT_FALSE(IMS);
  EXPECT_EQ(Row(10), std::string(80, ' '));
}

TEST_F(EditorTest, AComplexWithoutConstituentsIsRefused) {
  Complex(5, {1});
  Edit("Enter");
  EXPECT_FALSE(IMS);
  EXPECT_TRUE(StatusShows(TML[17]));
}

TEST_F(EditorTest, AddingASeventhProductIsRefused) {
  for (int k = 1; k <= 6; ++k) Constituent(k, ("B" + std::to_string(k)).c_str(), {9}, 1);
  const auto before = presenter().NowMs();
  Edit("Right Right Enter");
  EXPECT_EQ(NCTD, 6);
  EXPECT_EQ(presenter().bells(), 1);
  EXPECT_GE(presenter().NowMs() - before, 1000u);
  EXPECT_TRUE(StatusShows(TMM[16]));
}

TEST_F(EditorTest, AddingAProductThroughTheDialog) {
  Constituent(1, "CH3COO-", {4.8}, 1);
  Edit(R"(Right Right Enter "HX" Enter Enter "0.1" Enter Enter Right Enter "X-" Enter "3.5" Enter Enter)");
  EXPECT_EQ(NCTD, 2);
  EXPECT_EQ(NCT, 2);
  EXPECT_EQ(SELPROD[2].CIND, 254);
  EXPECT_EQ(PSNOM[2].str(), "X-         ");
  EXPECT_DOUBLE_EQ(PPKA[2][1], 3.5);
  EXPECT_EQ(editor_cell, 1);
  EXPECT_EQ(Text(24, 10, 2), "X-");  // the new row, at the bottom of the table
}

}  // namespace
}  // namespace kx
