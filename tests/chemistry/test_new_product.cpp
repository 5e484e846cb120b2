// The new-product dialog: a complete definition, the pK check, the proton
// count, and every way of cancelling it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "chemistry/new_product.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "support/program_test.h"

namespace kx {
namespace {

// Plays key scripts through the dialog and checks the globals it leaves behind. A run ends when
// the dialog wants a key and the script has none left, so a short script lets a test look at a
// question still open.
class NewProductTest : public ProgramTest {
 protected:
  void SetUp() override {
    // googletest calls only the overriding SetUp, so the base version has to be called here by
    // hand.
    ProgramTest::SetUp();
    StartUp();
  }
  // Queues the script, then runs AJOUTE on it. A second call in the same test starts again from
  // the name, so its script must repeat the earlier answers.
  int Dialog(const std::string& keys) {
    Keys(keys);
    return Run(AJOUTE);
  }
  // Whichever question the dialog was left at, both names must be eleven blanks again and the
  // counts zero. The keys only label a failure of the first check.
  void ExpectCancelled(const std::string& keys) {
    EXPECT_EQ(PRODUIT.CIND, 0) << keys;
    EXPECT_EQ(PRODUIT.CIAB, 0);
    EXPECT_EQ(PRODUIT.CC, 0);
    EXPECT_EQ(NOM1.str(), "           ");
    EXPECT_EQ(NOM2.str(), "           ");
    EXPECT_EQ(NPK, 0);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(PK[i], 0);
    EXPECT_EQ(NCT, 0);
    EXPECT_EQ(NCTD, 0);
    EXPECT_EQ(NRT, 0);
    EXPECT_EQ(Row(23).find_first_not_of(' '), std::string::npos) << Row(23);  // status line cleared
  }
  // Reads the attribute off the console while reverse video is on, then switches it off again, so
  // the expected value follows the current colours instead of a fixed number.
  static std::uint8_t ReverseAttr() {
    INVERSE(true);
    std::uint8_t a = TextAttr();
    INVERSE(false);
    return a;
  }
};

// Name "HA", beaker, 0.1 mol/l, an acid with one proton, base form "A-".
const char* const kToThePks = R"("HA" Enter Enter "0.1" Enter Enter Right Enter "A-" Enter )";

// The last Enter, on an empty value, ends the pK list after one entry. A beaker product takes its
// volume from VO and raises NCT and NCTD, while NRT stays 0.
TEST_F(NewProductTest, AnAcidInTheBeaker) {
  VO = 25;
  Dialog(std::string(kToThePks) + R"("4.7" Enter Enter)");
  EXPECT_EQ(PRODUIT.CIND, 254);
  EXPECT_EQ(PRODUIT.CNOM.str(), "HA         ");
  EXPECT_EQ(PRODUIT.CIAB, 250);
  EXPECT_EQ(PRODUIT.CJAB, 1);
  EXPECT_DOUBLE_EQ(PRODUIT.CC, 0.1);
  EXPECT_EQ(PRODUIT.CV, 25);
  EXPECT_EQ(PRODUIT.CIPR, 0);
  EXPECT_EQ(PRODUIT.CJPR, 0);
  EXPECT_EQ(NOM1.str(), "HA         ");
  EXPECT_EQ(NOM2.str(), "A-         ");
  EXPECT_EQ(NPK, 1);
  EXPECT_DOUBLE_EQ(PK[1], 4.7);
  EXPECT_EQ(NCT, 1);
  EXPECT_EQ(NCTD, 1);
  EXPECT_EQ(NRT, 0);
  EXPECT_FALSE(BUR);
}

// The second 9.2 is dropped, so three entries leave NPK at 2.
TEST_F(NewProductTest, PkValuesAreKeptDecreasingWithoutRepetition) {
  Dialog(std::string(kToThePks) + R"("9.2" Enter "4.7" Enter "9.2" Enter Enter)");
  EXPECT_EQ(NPK, 2);
  EXPECT_DOUBLE_EQ(PK[1], 9.2);
  EXPECT_DOUBLE_EQ(PK[2], 4.7);
  EXPECT_EQ(PK[3], 0);
  EXPECT_EQ(PK[4], 0);
  EXPECT_EQ(PRODUIT.CIND, 254);
}

// The script has no closing empty Enter: the fourth value alone must finish the dialog, and 2, 12,
// 7, 4 must be stored as 12, 7, 4, 2.
TEST_F(NewProductTest, FourPkValuesEndTheListByThemselves) {
  Dialog(std::string(kToThePks) + R"("2" Enter "12" Enter "7" Enter "4" Enter)");
  EXPECT_EQ(NPK, 4);
  EXPECT_DOUBLE_EQ(PK[1], 12);
  EXPECT_DOUBLE_EQ(PK[2], 7);
  EXPECT_DOUBLE_EQ(PK[3], 4);
  EXPECT_DOUBLE_EQ(PK[4], 2);
  EXPECT_EQ(PRODUIT.CIND, 254);
  // Each value is shown after its label, no digit hidden.
  EXPECT_EQ(Text(21, 12, 10), "pK1=2.0000");
  // The screen keeps the typing order, so 12 is labelled pK2 here although it ends up in PK[1].
  EXPECT_EQ(Text(31, 12, 10), "pK2=12.000");
}

TEST_F(NewProductTest, APkOutOfRangeIsAskedAgain) {
  Dialog(std::string(kToThePks) + R"("25" Enter ".5" Enter Enter)");
  // The key that started the value is passed again: "2" then ".5".
  EXPECT_EQ(NPK, 1);
  EXPECT_DOUBLE_EQ(PK[1], 2.5);
}

TEST_F(NewProductTest, APkOfZeroIsDroppedAndCancelsWithOneProton) {
  Dialog(std::string(kToThePks) + R"("0" Enter Enter)");
  // The refusal waits for a key; the run ended there.
  EXPECT_NE(Row(23).find(ToUtf8(TML[3])), std::string::npos) << Row(23);
  // The same answers again, now with a key that acknowledges the refusal and lets the dialog
  // finish cancelling.
  Dialog(std::string(kToThePks) + R"("0" Enter Enter "x")");
  ExpectCancelled("pK 0");
}

// Right twice selects two protons, but only the pK 4 is given; the "x" answers the refusal.
TEST_F(NewProductTest, FewerPkThanProtonsCancels) {
  Dialog(R"("H2A" Enter Enter "0.1" Enter Enter Right Right Enter "A2-" Enter "4" Enter Enter "x")");
  ExpectCancelled("one pK, two protons");
}

// The first Right selects the burette and the second declines the acid-base property, after which
// no proton count, base form or pK is asked.
TEST_F(NewProductTest, NoAcidBasePropertySkipsToTheEnd) {
  Dialog(R"("Xy+" Enter Right Enter "0.2" Enter Right Enter)");
  EXPECT_EQ(PRODUIT.CIND, 254);
  EXPECT_EQ(PRODUIT.CIAB, 0);
  EXPECT_EQ(PRODUIT.CJAB, 0);
  EXPECT_EQ(NOM2, NOM1);
  EXPECT_EQ(NOM1.str(), "Xy+        ");
  EXPECT_EQ(NPK, 0);
  // The burette.
  EXPECT_TRUE(BUR);
  EXPECT_EQ(NRT, 1);
  EXPECT_EQ(PRODUIT.CV, 0);
}

// With zero protons no base-form name is asked, so the script goes straight from the proton choice
// to the pK, and NOM2 repeats the product's name.
TEST_F(NewProductTest, AnAcidBaseProductWithoutProtonKeepsItsOwnName) {
  Dialog(R"("B" Enter Enter "0.1" Enter Enter Enter "9.2" Enter Enter)");
  EXPECT_EQ(PRODUIT.CJAB, 0);
  EXPECT_EQ(NOM2.str(), "B          ");
  EXPECT_EQ(NPK, 1);
  EXPECT_EQ(PRODUIT.CIND, 254);
}

// Keys pressed on the proton choice, which starts at 0, and the count they must reach.
struct ProtonCase {
  const char* keys;
  int protons;
};
// googletest uses this to show the keys of a failing case instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& o, const ProtonCase& c) { return o << c.keys << " -> " << c.protons; }

class Protons : public NewProductTest, public ::testing::WithParamInterface<ProtonCase> {};

// The choice runs over 0 to 4, so Left from 0 gives 4 and five Rights come back to 0. For 4
// protons the digit is at column 48 - 9 + 8 = 47.
TEST_P(Protons, WrapAroundBothWays) {
  Dialog(std::string(R"("HA" Enter Enter "0.1" Enter Enter )") + GetParam().keys);
  // Before Enter the run ended on the choice: the digit is in reverse video
  // at column 48 - d + 2p, with d = 11 - 2 for the name "HA".
  EXPECT_EQ(Attr(48 - 9 + 2 * GetParam().protons, 10), ReverseAttr()) << GetParam().keys;
  EXPECT_EQ(Text(48 - 9 + 2 * GetParam().protons, 10, 1), std::to_string(GetParam().protons));
  // The first run stopped with the choice still open, so the whole script is replayed with an
  // Enter to store the count.
  Dialog(std::string(R"("HA" Enter Enter "0.1" Enter Enter )") + GetParam().keys + " Enter");
  EXPECT_EQ(PRODUIT.CJAB, GetParam().protons);
}

INSTANTIATE_TEST_SUITE_P(Keys, Protons,
                         ::testing::Values(ProtonCase{"", 0}, ProtonCase{"Left", 4}, ProtonCase{"Left Left", 3},
                                           ProtonCase{"Right", 1},
                                           ProtonCase{"Right Right Right Right Right", 0},
                                           ProtonCase{"Left Right", 0}));

class Cancel : public NewProductTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Cancel, LeavesTheSystemUnchanged) {
  VO = 25;
  Dialog(GetParam());
  ExpectCancelled(GetParam());
}

// The scripts leave at successively later questions, so answers already given must be undone too,
// down to the base-form name "A" in the last one. The two zero concentrations cancel without Esc.
INSTANTIATE_TEST_SUITE_P(
    Paths, Cancel,
    ::testing::Values(R"("HA" Esc)",                                            // name
                      R"("HA" Enter Esc)",                                      // vessel
                      R"("HA" Enter Enter "0" Enter)",                          // concentration 0
                      R"("HA" Enter Enter Enter)",                              // nothing typed: 0
                      R"("HA" Enter Enter "0.1" Enter Esc)",                    // acid-base choice
                      R"("HA" Enter Enter "0.1" Enter Enter Esc)",              // protons
                      R"("HA" Enter Enter "0.1" Enter Enter Right Enter Esc)",  // base-form name
                      R"("HA" Enter Enter "0.1" Enter Enter Right Enter "A" Enter Esc)"));  // pK list

TEST_F(NewProductTest, AConcentrationAboveOneIsConfirmed) {
  // The key for no is taken from the message table, so the test does not depend on the language of
  // the texts.
  const std::string no = std::string("\"") + TMC[94][1] + "\"";
  // Declining 2 mol/l asks for the concentration again, and 0.5 then passes without a question.
  Dialog(R"("HA" Enter Enter "2" Enter )" + no + R"( "0.5" Enter Right Enter)");
  EXPECT_DOUBLE_EQ(PRODUIT.CC, 0.5);
  Dialog(R"("HA" Enter Enter "2" Enter "x" Right Enter)");
  EXPECT_DOUBLE_EQ(PRODUIT.CC, 2);
}

// The script holds no Enter: the eleventh character ends the entry by itself, and "mnop" stays out
// of the name.
TEST_F(NewProductTest, NameEntryEditsAndStopsAtElevenCharacters) {
  Dialog(R"("abc" Backspace "d" Up "efghijklmnop")");
  // "abd" then eight more fill the name; the arrow typed nothing.
  EXPECT_EQ(NOM1.str(), "abdefghijkl");
  EXPECT_EQ(PRODUIT.CNOM.str(), "abdefghijkl");
}

// The counts are set directly instead of defining six products. The script is empty, so the bell
// must ring before any key is read.
TEST_F(NewProductTest, ASeventhProductIsRefusedAtOnce) {
  NCTD = 6;
  NCT = 6;
  Dialog("");
  EXPECT_EQ(presenter().bells(), 1);
  EXPECT_EQ(PRODUIT.CIND, 0);
  EXPECT_EQ(NCTD, 6);
}

}  // namespace
}  // namespace kx
