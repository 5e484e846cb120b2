// Species names (CHARGENOM) and the legend line (LEGENDER).
#include <gtest/gtest.h>

#include <string>

#include "chemistry/names.h"
#include "frame/textui.h"
#include "platform/machine.h"

namespace kx {
namespace {

// Checks the names built from the chemistry tables and the legend built from the product list.
// Each test fills global tables, calls CHARGENOM or LEGENDER, then compares the fixed-width
// result; StripCharge and CompactName are called directly. Slots 1 and 2 hold H+ and HO-,
// constituents start at 3, complexes at 33 and precipitates at 45.
std::string Slot(int s) { return CTNOM[s].str(); }
// The name must not exceed 20 characters: the subtraction is unsigned and would wrap.
std::string Padded(std::string s) { return s.append(20 - s.size(), ' '); }

class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    ResetMachine();
    for (int k = 1; k <= 6; ++k) PSNOM[k] = "           ";
  }
};

// Enclosing parentheses go only together with a charge: (SO4)2- gives SO4, while Fe(CN)6 is
// unchanged.
TEST_F(NamesTest, StripCharge) {
  const struct {
    const char* name;
    const char* stripped;
  } cases[] = {
      {"Fe3+", "Fe"},   {"(SO4)2-", "SO4"}, {"(NH4)+", "NH4"}, {"Cl-", "Cl"},     {"NH3", "NH3"},
      {"Fe(CN)6", "Fe(CN)6"}, {"CrO4 2-", "CrO4"}, {"Ag+        ", "Ag"}, {"+", ""}, {"", ""},
      {"Cu7+", "Cu7"},  // only the digits 1..6 are charges
  };
  for (const auto& c : cases) EXPECT_EQ(StripCharge(c.name), c.stripped) << c.name;
}

// The cut at 25 comes before blanks are dropped. In the first name the padded NH3 field runs past
// character 25, so its closing parenthesis and count are lost.
TEST_F(NamesTest, CompactNameKeepsTwentyOfTheFirst25) {
  EXPECT_EQ(CompactName("(HO-)Cu2+       (NH3        )2"), Padded("(HO-)Cu2+(NH3"));
  EXPECT_EQ(CompactName("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(CompactName(""), Padded(""));
}

TEST_F(NamesTest, ProtonatedFormsKeepTheirBlanks) {
  NCT = 1;
  PSNOM[1] = "CO3 2-     ";
  PNPK[1] = 2;
  PPKA[1][1] = 6.4;
  PPKA[1][2] = 10.3;
  CHARGENOM();
  EXPECT_EQ(Slot(1), Padded("H+"));
  EXPECT_EQ(Slot(2), Padded("HO-"));
  EXPECT_EQ(Slot(3), Padded("CO3 2-"));
  EXPECT_EQ(Slot(4), Padded("(H+)CO3 2-"));
  EXPECT_EQ(Slot(5), Padded("(H+)2CO3 2-"));
  EXPECT_EQ(Slot(6), Padded(""));
  EXPECT_EQ(Slot(7), Padded(""));
}

// The second acidity moves up into slot 4 and counts one proton, yet the next constituent still
// starts at slot 8, five after slot 3.
TEST_F(NamesTest, ZeroPkaTakesNoSlot) {
  NCT = 2;
  PSNOM[1] = "L";
  PNPK[1] = 2;
  PPKA[1][2] = 4.5;  // no first acidity
  PSNOM[2] = "M";
  CHARGENOM();
  EXPECT_EQ(Slot(4), Padded("(H+)L"));
  EXPECT_EQ(Slot(5), Padded(""));
  EXPECT_EQ(Slot(8), Padded("M"));
}

// Row 1 counts protons, negative meaning HO-, and row k + 1 counts constituent k; the column picks
// the slot, 32 + column.
TEST_F(NamesTest, ComplexNames) {
  NCT = 2;
  PSNOM[1] = "Cu2+       ";
  PSNOM[2] = "NH3        ";
  NCPLX = 4;
  PXST[1][1] = -2;
  PXST[2][1] = 1;
  PXST[1][2] = -1;
  PXST[2][2] = 1;
  PXST[3][2] = 2;
  PXST[2][3] = 1;
  PXST[3][3] = 14;  // from the conditions editor: counts above 6 in full
  PXST[1][4] = 1;
  PXST[3][4] = 1;
  CHARGENOM();
  EXPECT_EQ(Slot(33), Padded("(HO-)2Cu2+"));
  EXPECT_EQ(Slot(34), Padded("(HO-)Cu2+(NH3"));
  // KEPT: padded names reach the 25-character cut, which takes the last digit.
  EXPECT_EQ(Slot(35), Padded("Cu2+(NH3)1"));
  EXPECT_EQ(Slot(36), Padded("(H+)NH3"));
}

// Unpadded names keep the whole text at 18 characters, below both cuts, so the final 14 survives.
TEST_F(NamesTest, CountsAboveSixInFull) {
  NCT = 2;
  PSNOM[1] = "Cu2+";
  PSNOM[2] = "NH3";
  NCPLX = 1;
  PXST[1][1] = -12;
  PXST[2][1] = 1;
  PXST[3][1] = 14;
  CHARGENOM();
  EXPECT_EQ(Slot(33), Padded("(HO-)12Cu2+(NH3)14"));
}

// Charges are stripped here, and a constituent gets parentheses only when its count exceeds 1.
TEST_F(NamesTest, PrecipitateNames) {
  NCT = 3;
  PSNOM[1] = "Fe3+";
  PSNOM[2] = "Ag+";
  PSNOM[3] = "CrO4 2-";
  NPR = 4;
  PXPR[1][1] = -3;
  PXPR[2][1] = 1;
  PXPR[3][2] = 2;
  PXPR[4][2] = 1;
  PXPR[1][3] = -1;
  PXPR[3][3] = 1;
  PXPR[1][4] = 2;
  PXPR[4][4] = 1;
  CHARGENOM();
  EXPECT_EQ(Slot(45), Padded("((HO)3Fe)s"));
  EXPECT_EQ(Slot(46), Padded("((Ag)2CrO4)s"));
  EXPECT_EQ(Slot(47), Padded("(HOAg)s"));
  EXPECT_EQ(Slot(48), Padded("(H2CrO4)s"));
  EXPECT_EQ(Slot(49), Padded(""));
}

// CV of 0 puts a product in the burette, so NaCl, third in the table, is listed before NaOH.
// PRODUIT still ends on the third product.
TEST_F(NamesTest, LegendListsBeakerThenBurette) {
  TMC[7] = " ml";
  TMC[8] = " / burette :";
  VO = 20;
  NCTD = 3;
  SELPROD[1].CNOM = "CH3COOH    ";
  SELPROD[1].CC = 0.1;
  SELPROD[1].CV = 20;
  SELPROD[2].CNOM = "NaOH       ";
  SELPROD[2].CC = 0.1;
  SELPROD[2].CV = 0;
  SELPROD[3].CNOM = "Na Cl";
  SELPROD[3].CC = 0.05;
  SELPROD[3].CV = 20;
  LEGENDER();
  std::string legend = LEGENDE.str();
  std::string beaker = "CH3COOH(" + TRAITE(0.1, 7) + "M) ;NaCl(" + TRAITE(0.05, 7) + "M) ;";
  std::string burette = "NaOH(" + TRAITE(0.1, 7) + "M) ;";
  EXPECT_EQ(legend, TRAITE(20, 6) + " ml " + beaker + " / burette : " + burette);
  EXPECT_EQ(PRODUIT.CNOM, SELPROD[3].CNOM);
}

TEST_F(NamesTest, NoProductNoLegend) {
  LEGENDE = "old";
  LEGENDER();
  EXPECT_TRUE(LEGENDE.empty());
}

}  // namespace
}  // namespace kx
