// The dialogs of the curve selection: formula texts, conductance weights,
// the family of curves with its increments, the buffer pH.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "curvechoice/dialogs.h"
#include "curvechoice_fixture.h"
#include "frame/textui.h"
#include "platform/console.h"

namespace kx {
namespace {

class DialogTest : public CurveChoiceTest {
 protected:
  static void Name(int species, const char* name) {
    std::string s = name;
    s.resize(20, ' ');
    CTNOM[species] = s;
  }
};

struct FormulaCase {
  const char* name;
  int kind;
  std::vector<std::pair<int, double>> coefficients;
  const char* text;
};

class Formulas : public DialogTest, public ::testing::WithParamInterface<FormulaCase> {};

TEST_P(Formulas, ReadLeftToRightWithTheirSigns) {
  Name(1, "H+");
  Name(3, "A-");
  Name(8, "Fe2+");
  Name(33, "ABCDEFGHIJKLMNOPQRST");  // no blank at all
  for (auto [i, v] : GetParam().coefficients) COEFF[i] = v;
  EXPECT_EQ(FormulaText(GetParam().kind), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Formulas,
    ::testing::Values(
        // the potential: the constant without a sign, the proton term negated
        FormulaCase{"Potential", 2, {{45, 0.8}, {1, -0.5}, {8, 0.03}}, "0.8000+0.5000*pH +0.03000*log(Fe2+ )"},
        FormulaCase{"PotentialFallingWithPh", 2, {{45, 0.8}, {1, 0.5}, {8, 0.03}},
                    "0.8000-0.500*pH +0.03000*log(Fe2+ )"},
        // a first term still gets its "+"
        FormulaCase{"Combination", 1, {{1, 1}, {3, -2}}, "+1.0000*(H+) -2.0000*(A- ) "},
        FormulaCase{"NegativeConstant", 1, {{45, -3}, {8, 0.5}}, "-3.000+0.50000*(Fe2+ ) "},
        FormulaCase{"NameWithoutBlank", 1, {{33, 2}}, "+2.00000*(ABCDEFGHIJKLMNOPQRST) "},
        FormulaCase{"Empty", 1, {}, ""}),
    [](const ::testing::TestParamInfo<FormulaCase>& info) { return std::string(info.param.name); });

TEST_F(DialogTest, SmallProtonCoefficientsKeepTheirSignRule) {
  // 0.059 is written in the exponent form of a 6-character field.
  Name(8, "Fe2+");
  COEFF[45] = 0.8;
  COEFF[8] = 0.03;
  COEFF[1] = -0.059;
  EXPECT_EQ(FormulaText(2), "0.8000+" + TRAITE(0.059, 6) + "*pH +0.03000*log(Fe2+ )");
  COEFF[1] = 0.059;
  EXPECT_EQ(FormulaText(2), "0.8000" + TRAITE(-0.059, 6) + "*pH +0.03000*log(Fe2+ )");
}

TEST_F(DialogTest, ALongFormulaIsCutAt160Characters) {
  for (int i = 2; i <= 44; ++i) {
    Name(i, ("S" + std::to_string(i)).c_str());
    COEFF[i] = 1;
  }
  std::string t = FormulaText(1);
  ASSERT_EQ(t.size(), 160u);
  EXPECT_EQ(t.substr(0, 32), "+1.00000*(S2 ) +1.00000*(S3 ) +1");
}

TEST_F(DialogTest, ALongStatusTextTakesTwoRowsWithoutScrolling) {
  GotoXY(1, 1);
  Write("top");
  std::string text(200, 'x');
  text[0] = 'a';
  text[80] = 'b';
  ShowStatus(text);
  EXPECT_EQ(Text(1, 1, 3), "top");
  EXPECT_EQ(Text(1, 23, 1), "a");
  EXPECT_EQ(Text(1, 24, 1), "b");
  EXPECT_EQ(Text(80, 24, 1), "x");
  EXPECT_EQ(Text(1, 25, 1), " ");
  EXPECT_EQ(Attr(1, 24), kStatus);
}

struct ChargeCase {
  const char* name;
  int charge;
};

class Charges : public DialogTest, public ::testing::WithParamInterface<ChargeCase> {};

TEST_P(Charges, ComeFromTheEndOfTheFirstWord) {
  std::string s = GetParam().name;
  s.resize(20, ' ');
  EXPECT_EQ(ChargeFromName(s), GetParam().charge) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, Charges,
                         ::testing::Values(ChargeCase{"PO43-", -3}, ChargeCase{"SO4 2-", 0},  // the 4 before the blank
                                           ChargeCase{"Cu2+", 2}, ChargeCase{"Fe3+", 3}, ChargeCase{"Cl-", -1},
                                           ChargeCase{"NH3", 0}, ChargeCase{"", 0}, ChargeCase{"-", -1},
                                           ChargeCase{"ABCDEFGHIJKLMNOPQR2+", 2}));

struct WeightCase {
  const char* base;
  std::vector<double> pka;
  std::vector<double> weights;  // base form, then one more proton each
};

class ConductanceWeights : public DialogTest, public ::testing::WithParamInterface<WeightCase> {};

TEST_P(ConductanceWeights, AreTheChargesOfTheForms) {
  const WeightCase& c = GetParam();
  NCT = 1;
  Name(3, c.base);
  for (std::size_t j = 0; j < c.pka.size(); ++j) PPKA[1][static_cast<int>(j) + 1] = c.pka[j];
  ComputeConductanceWeights(2);
  for (std::size_t q = 0; q < c.weights.size(); ++q) {
    EXPECT_EQ(COEFF[3 + static_cast<int>(q)], c.weights[q]) << c.base << " form " << q;
    EXPECT_TRUE(CHESP[3 + static_cast<int>(q)][2]);
  }
  EXPECT_FALSE(CHESP[3 + static_cast<int>(c.weights.size())][2]);
  EXPECT_EQ(COEFF[1], 5);
  EXPECT_EQ(COEFF[2], 3);
  EXPECT_FALSE(CHESP[1][2]);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConductanceWeights,
                         ::testing::Values(WeightCase{"PO43-", {2.1, 7.2, 12.4}, {3, 2, 1, 0}},
                                           WeightCase{"SO4 2-", {1.9, 7}, {0, 1, 2}},
                                           WeightCase{"Na+", {}, {1}}));

TEST_F(DialogTest, ComplexWeightsAreTheirCharges) {
  NCT = 2;
  Name(3, "A-");
  Name(8, "M2+");
  NCPLX = 3;
  PXST[2][1] = 1;  // MA+
  PXST[3][1] = 1;
  PPKD[1] = 2;
  PXST[1][2] = -2;  // M(OH)2
  PXST[3][2] = 1;
  PPKD[2] = 6;
  PXST[2][3] = 2;  // MA2, no constant: left out
  PXST[3][3] = 1;
  COEFF[33] = 7;  // left from elsewhere
  ComputeConductanceWeights(1);
  EXPECT_EQ(COEFF[33], 1);
  EXPECT_EQ(COEFF[34], 0);
  EXPECT_TRUE(CHESP[33][1]);
  EXPECT_TRUE(CHESP[34][1]);
  EXPECT_FALSE(CHESP[35][1]);
  EXPECT_EQ(COEFF[3], 1);
  EXPECT_EQ(COEFF[8], 2);
}

// Beaker: an acid of constituent 1 carrying one proton, and a salt of
// constituent 2; burette: a strong base.
void FamilyProducts() {
  NCTD = 3;
  NRT = 1;
  NCT = 2;
  auto product = [](int i, const char* name, double cv, int ciab, int cjab, int constituent) {
    SELPROD[i].CNOM = name;
    SELPROD[i].CC = 0.1;
    SELPROD[i].CV = cv;
    SELPROD[i].CIAB = static_cast<byte>(ciab);
    SELPROD[i].CJAB = static_cast<byte>(cjab);
    PASSAGE[i][1] = static_cast<integer>(constituent);
    PASSAGE[i][2] = static_cast<integer>(cv > 0 ? 2 : 1);
  };
  product(1, "HA         ", 10, 3, 1, 1);
  product(2, "NaB        ", 10, 0, 0, 2);
  product(3, "NaOH       ", 0, 2, 0, 0);
}

TEST_F(DialogTest, FamilyIncrementsGoToTheConstituentsAndTheHydrogenBalance) {
  FamilyProducts();
  VM = 20;
  DPKA[1][1] = 1;  // increments of an earlier family are reset
  DPKD[3] = 2;
  DPKS[1] = 1;
  DCINI[3] = 4;
  Keys("\"5\" Enter \"c\" \"0.01\" Enter Down \"0.02\" Enter Down \"0.1\" Enter Down \"2\" Enter Down \"1\" Enter Enter");
  Run(FamilyDialog);
  EXPECT_EQ(NCR, 5);
  EXPECT_TRUE(choice_form.family_shown);
  EXPECT_EQ(choice_form.key, ' ');
  EXPECT_DOUBLE_EQ(DCINI[2], 0.01);
  EXPECT_DOUBLE_EQ(DCINI[1], 0.01);  // CJAB x dc
  EXPECT_DOUBLE_EQ(DCINI[3], 0.02);
  EXPECT_DOUBLE_EQ(DCTIT[1], -0.1);  // a strong base lowers the balance
  EXPECT_EQ(DVM, 2);
  EXPECT_EQ(DVO, 1);
  EXPECT_EQ(DPKA[1][1], 0);
  EXPECT_EQ(DPKD[3], 0);
  EXPECT_EQ(DPKS[1], 0);
  // The form is drawn again.
  EXPECT_EQ(Text(6, 2, 9), "Confirmer");
}

TEST_F(DialogTest, FamilyTableShowsProductsAndVolumes) {
  FamilyProducts();
  VM = 20;
  VO = 10;
  Keys("\"5\" Enter \"c\" Down Down Down Down Down Up");
  Run(FamilyDialog);
  EXPECT_EQ(Text(10, 10, 6), "Becher");
  EXPECT_EQ(Text(10, 12, 7), "Burette");
  EXPECT_EQ(Text(20, 10, 48), "HA           c =0.1000 mol/l  dc =  0.0000 mol/l");
  EXPECT_EQ(Text(20, 13, 45), "            vm =20.000 ml    dvm =   0.000 ml");
  EXPECT_EQ(Text(20, 14, 45), "            vo =10.000 ml    dvo =   0.000 ml");
  // Down stops at the last row (dvo), Up goes back to dvm.
  EXPECT_EQ(Attr(56, 13), kReverse);
  EXPECT_EQ(Attr(56, 14), kNormal);
  EXPECT_EQ(Attr(56, 10), kNormal);
  EXPECT_NE(Row(23).find("Fleches, nombre, Entree"), std::string::npos);
}

// Every key typed is echoed: an increment longer than its field runs over the
// units and the box, which are shown again when the entry ends.
TEST_F(DialogTest, ALongIncrementLeavesTheTableIntact) {
  FamilyProducts();
  Keys(R"("5" Enter "c" "0.000001" Enter "0.00000000012345" Enter)");
  Run(FamilyDialog);
  EXPECT_EQ(Text(20, 10, 48), "HA           c =0.1000 mol/l  dc =  0.0000 mol/l");
  EXPECT_EQ(Text(68, 10, 4), "   │");
}

TEST_F(DialogTest, FamilySizeIsAskedUntilInRange) {
  Keys("\"25\" Enter \"0\" Enter \"19\" Enter \"C\" Enter");
  Run(FamilyDialog);
  EXPECT_EQ(NCR, 19);
  EXPECT_TRUE(choice_form.family_shown);
}

TEST_F(DialogTest, FamilyAnsweredOtherwiseOpensTheIncrementsEditor) {
  OneAcid();
  Keys("\"2\" Enter \"k\"");
  Run(FamilyDialog);
  // The conditions editor in its increments mode is waiting for a key.
  EXPECT_EQ(IAIDE, 5);
  EXPECT_TRUE(choice_form.family_shown);
}

TEST_F(DialogTest, BufferPhIsAskedUntilInsideZeroToFourteen) {
  Keys("\"0\" Enter \"14\" Enter \"6.5\" Enter");
  Run(AskBufferPh);
  EXPECT_EQ(PHTAMPON, 6.5);
  EXPECT_TRUE(choice_form.buffer_asked);
  EXPECT_EQ(choice_form.key, ' ');
}

TEST_F(DialogTest, ALongBufferPhLeavesTheScreenIntact) {
  GotoXY(46, 22);
  Write("ABCDE");  // what the form shows beside the prompt
  Keys(R"("6.5000000000000000" Enter)");
  Run(AskBufferPh);
  EXPECT_EQ(PHTAMPON, 6.5);
  EXPECT_EQ(Text(46, 22, 5), "ABCDE");
}

TEST_F(DialogTest, BufferPromptShowsItsBox) {
  Keys("\"4\"");
  Run(AskBufferPh);
  EXPECT_EQ(Text(28, 22, 6), "pH = 4");
  EXPECT_EQ(Attr(28, 22), kReverse);
  EXPECT_EQ(Text(22, 21, 1), "╒");
}

}  // namespace
}  // namespace kx
