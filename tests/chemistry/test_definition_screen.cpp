// The system definition screen: entry, moves, the vessel panel and its line
// mapping, adding and editing products and volumes, the header commands.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "chemistry/database.h"
#include "chemistry/definition_screen.h"
#include "chemistry/new_product.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "support/program_test.h"

namespace kx {
namespace {

class DefsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartUp();  // PP is set: a first entry, as from the main menu
  }
  // A fresh program start within one test.
  void Restart() {
    ProgramTest::Restart();
    StartUp();
  }
  int Defs(const std::string& keys) {
    Keys(keys);
    return Run(DEFS);
  }
  bool StatusShows(std::string_view cp437) const { return Row(23).find(ToUtf8(cp437)) != std::string::npos; }
  static std::uint8_t StatusAttr() {
    SINVERSE();
    std::uint8_t a = TextAttr();
    INVERSE(false);
    return a;
  }
  static std::string No() { return std::string("\"") + TMC[94][1] + "\""; }
  static std::string Yes() { return std::string("\"") + TMC[93][1] + "\""; }
};

TEST_F(DefsTest, FirstEntryStartsOnTheBeakerVolume) {
  Defs("");
  EXPECT_EQ(defs_line, 2);  // no product: VM is line 1, VO line 2
  EXPECT_FALSE(BUR);
  EXPECT_FALSE(IDS);
  EXPECT_TRUE(StatusShows(TML[13])) << Row(23);
  EXPECT_EQ(Text(13, 5, 4 + 7), "vm =" + TRAITE(10, 7).substr(0, 7));
  EXPECT_EQ(Text(13, 20, 4 + 7), "vo =" + TRAITE(10, 7).substr(0, 7));
  EXPECT_EQ(Attr(13, 20), StatusAttr());
  EXPECT_NE(Attr(13, 5), StatusAttr());
  EXPECT_EQ(Text(8, 2, TMM[9].length()), ToUtf8(TMM[9]));
  EXPECT_NE(Row(4).find(ToUtf8(TMM[10])), std::string::npos) << Row(4);
}

TEST_F(DefsTest, LaterEntryStartsOnTheHeaderWithTheSystemKept) {
  PP = false;
  IDS = true;
  Defs("");
  EXPECT_EQ(defs_line, 0);
  EXPECT_EQ(defs_option, 1);
  EXPECT_TRUE(IDS);
  EXPECT_TRUE(StatusShows(TML[14]));
  EXPECT_EQ(Attr(8, 2), StatusAttr());  // the accept word, highlighted
}

TEST_F(DefsTest, AcceptingAnEmptySystemRefusesWithBothMessages) {
  Defs("Enter Enter");  // to the header, then accept
  EXPECT_EQ(presenter().bells(), 2);
  EXPECT_TRUE(StatusShows(TML[12]));
  EXPECT_FALSE(IDS);
  EXPECT_EQ(defs_line, 0);
}

TEST_F(DefsTest, AFreshProductWithConcentrationZeroIsTakenBack) {
  Defs("Right" + Pick("CH3COOH") + R"("0" Enter)");
  EXPECT_EQ(NCTD, 0);
  EXPECT_EQ(NCT, 0);
  EXPECT_EQ(NRT, 0);
  EXPECT_EQ(SELPROD[1].CIND, 0);
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(PCINI[k], 0) << k;
  EXPECT_EQ(defs_line, 1);
  EXPECT_TRUE(BUR);
  EXPECT_EQ(Text(13, 18, 15), std::string(15, ' '));  // no beaker line left
}

TEST_F(DefsTest, APickedProductGoesIntoTheBeakerWithItsConcentration) {
  Defs("Right" + Pick("CH3COOH") + R"("0.1" Enter)");
  ASSERT_EQ(NCTD, 1);
  EXPECT_EQ(NRT, 0);
  EXPECT_EQ(ShortName(SELPROD[1].CNOM), "CH3COOH");
  EXPECT_EQ(SELPROD[1].CV, VO);
  EXPECT_EQ(SELPROD[1].CTI, 0);
  EXPECT_DOUBLE_EQ(SELPROD[1].CC, 0.1);
  EXPECT_DOUBLE_EQ(PCINI[2], 0.1);
  EXPECT_DOUBLE_EQ(PCINI[1], 0.1);  // one proton on top of the base form
  EXPECT_EQ(defs_line, 3);           // the beaker product's concentration line
  EXPECT_EQ(Text(13, 19, 15), "c=0.10000 mol/l");
  EXPECT_EQ(Text(15, 18, 7), "CH3COOH");
  EXPECT_TRUE(StatusShows(TML[5]));
  EXPECT_NE(Row(4).find(ToUtf8(TMM[10])), std::string::npos);
}

TEST_F(DefsTest, TwoMolesPerLitreForANewProduct) {
  struct Case {
    std::string answer;
    int products;
  };
  for (const Case& c : {Case{No(), 0}, Case{Yes(), 1}, Case{R"("x")", 1}}) {
    Restart();
    Defs("Right" + Pick("CH3COOH") + R"("2" Enter )" + c.answer);
    EXPECT_EQ(NCTD, c.products) << c.answer;
    if (c.products == 1) {
      EXPECT_DOUBLE_EQ(SELPROD[1].CC, 2);
    }
  }
}

TEST_F(DefsTest, TwoMolesPerLitreForAnExistingProductAsksAgain) {
  Defs("Right" + Pick("CH3COOH") + R"("0.1" Enter "2" Enter )" + No() + R"( "0.5" Enter)");
  ASSERT_EQ(NCTD, 1);
  EXPECT_DOUBLE_EQ(SELPROD[1].CC, 0.5);
  EXPECT_DOUBLE_EQ(PCINI[2], 0.5);  // the old contribution taken away, the new one added
  EXPECT_DOUBLE_EQ(PCINI[1], 0.5);
  EXPECT_EQ(presenter().bells(), 1);
}

TEST_F(DefsTest, AConcentrationEditedToZeroDeletesTheProduct) {
  Defs("Right" + Pick("CH3COOH") + R"("0.1" Enter "0" Enter)");
  EXPECT_EQ(NCTD, 0);
  EXPECT_EQ(NCT, 0);
  EXPECT_EQ(PCINI[1], 0);
  EXPECT_EQ(PCINI[2], 0);
  EXPECT_EQ(defs_line, 1);
  EXPECT_TRUE(BUR);
}

TEST_F(DefsTest, CapitalMOpensThePickerOnAProductLine) {
  Defs("Right" + Pick("CH3COOH") + R"("0.1" Enter "M")");
  // The run ended inside the picker: its box has the picking title.
  EXPECT_NE(Row(4).find(ToUtf8(TMM[14])), std::string::npos) << Row(4);
  EXPECT_EQ(NCTD, 1);
}

TEST_F(DefsTest, CapitalSAndBackspaceDeleteTheProduct) {
  for (const char* key : {R"("S")", "Del", "Backspace"}) {
    Restart();
    Defs("Right" + Pick("CH3COOH") + R"("0.1" Enter Up )" + key);  // on the name line
    EXPECT_EQ(NCTD, 0) << key;
    EXPECT_EQ(defs_line, 1);
    EXPECT_TRUE(BUR);
    EXPECT_TRUE(PBNOUV);
  }
}

TEST_F(DefsTest, DownFromTheHeaderSelectsTheEmptyBurette) {
  PP = false;
  Defs("Down");
  EXPECT_TRUE(BUR);
  EXPECT_EQ(defs_line, 1);
  // Each run is a new entry: the header again.
  Defs("Down Right" + Pick("NaOH") + R"("0.1" Enter)");
  ASSERT_EQ(NRT, 1);
  EXPECT_EQ(SELPROD[1].CV, 0);
  EXPECT_DOUBLE_EQ(PCTIT[1], -0.1);  // a strong base takes hydrogen away
  EXPECT_EQ(defs_line, 2);
  EXPECT_EQ(Text(15, 5, 4), "NaOH");
  EXPECT_EQ(Text(13, 7, 4), "vm =");
}

struct OptionCase {
  const char* keys;
  int option;
  int filtre;
  int inverse_x;  // column where the filter level is shown in reverse video
};
std::ostream& operator<<(std::ostream& o, const OptionCase& c) { return o << c.keys; }

class HeaderOptions : public DefsTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(HeaderOptions, LeftAndRightSetTheOptionAndTheFilter) {
  PP = false;
  Defs(GetParam().keys);
  EXPECT_EQ(defs_option, GetParam().option) << GetParam().keys;
  EXPECT_EQ(FILTRE, GetParam().filtre);
  INVERSE(true);
  const std::uint8_t reverse = TextAttr();
  INVERSE(false);
  EXPECT_EQ(Attr(GetParam().inverse_x + 1, 2), reverse);
}

INSTANTIATE_TEST_SUITE_P(Keys, HeaderOptions,
                         ::testing::Values(OptionCase{"Right", 2, 0, 49}, OptionCase{"Left", 1, 0, 49},
                                           OptionCase{"Right Right Right", 4, 0, 49},
                                           OptionCase{"Right Right Right Right", 5, 2, 53},
                                           OptionCase{"Right Right Right Right Right", 6, 4, 57},
                                           OptionCase{"Right Right Right Right Right Right Right", 6, 4, 57},
                                           OptionCase{R"(Right Right Right Right Right "K" "K")", 4, 0, 49}));

TEST_F(DefsTest, EnterOnAFilterOptionKeepsItAndReturnsToOptionOne) {
  PP = false;
  Defs("Right Right Right Right Right Enter");
  EXPECT_EQ(FILTRE, 4);
  EXPECT_EQ(defs_option, 1);
  EXPECT_EQ(defs_line, 0);
}

TEST_F(DefsTest, LeavingClearsTheScreenAndTheAcceptance) {
  for (const char* keys : {"Esc", "Right Right Enter"}) {
    Restart();
    PP = false;
    IDS = true;
    LEGENDE = "old";
    EXPECT_EQ(Defs(keys), 0);
    EXPECT_FALSE(IDS) << keys;
    EXPECT_EQ(Row(1), std::string(80, ' '));
    EXPECT_TRUE(LEGENDE.empty());  // rebuilt on exit
  }
}

TEST_F(DefsTest, ResetEmptiesTheSystemAndKeepsTheCurves) {
  EXNCOURBE = 3;
  Defs("Right" + Pick("CH3COOH") + R"("0.1" Enter Enter Right Enter)");
  EXPECT_EQ(NCTD, 0);
  EXPECT_EQ(PCINI[2], 0);
  EXPECT_EQ(EXNCOURBE, 3);
  EXPECT_EQ(defs_line, 2);
  EXPECT_FALSE(BUR);
  EXPECT_TRUE(StatusShows(TML[9]));
}

TEST_F(DefsTest, AcceptingACompleteSystemEndsTheScreen) {
  Defs("Right" + Pick("CH3COOH") + R"("0.1" Enter Up Up Right)" + Pick("NaOH") + R"("0.1" Enter Enter Enter)");
  EXPECT_TRUE(IDS);
  EXPECT_EQ(CHL, 13);
  EXPECT_FALSE(LEGENDE.empty());
}

struct VolumeCase {
  const char* to_line;  // keys from the first entry (on VO) to the volume line
  std::string typed;
  double vm, vo;
  int bells;
};
std::ostream& operator<<(std::ostream& o, const VolumeCase& c) { return o << c.to_line << " " << c.typed; }

class Volumes : public DefsTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(Volumes, AreConfirmedAbove100AndAskedAgainWhenNotPositive) {
  const VolumeCase& c = GetParam();
  std::string typed = c.typed;
  for (std::size_t i; (i = typed.find("NO")) != std::string::npos;) typed.replace(i, 2, No());
  for (std::size_t i; (i = typed.find("YES")) != std::string::npos;) typed.replace(i, 3, Yes());
  Defs(std::string(c.to_line) + " " + typed);
  EXPECT_DOUBLE_EQ(VM, c.vm) << c.typed;
  EXPECT_DOUBLE_EQ(VO, c.vo) << c.typed;
  EXPECT_EQ(presenter().bells(), c.bells);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Volumes,
    ::testing::Values(VolumeCase{"Up", R"("25" Enter)", 25, 10, 0},
                      VolumeCase{"Up", R"("150" Enter NO "20" Enter)", 20, 10, 1},
                      VolumeCase{"Up", R"("150" Enter YES)", 150, 10, 1},
                      VolumeCase{"Up", R"("0" Enter "-3" Enter "5" Enter)", 5, 10, 0},
                      VolumeCase{"", R"("150" Enter NO "30" Enter)", 10, 30, 1},
                      VolumeCase{"", R"("150" Enter YES)", 10, 150, 1}));

TEST_F(DefsTest, TheBeakerVolumeQuestionStaysOnTheStatusLine) {
  Defs(R"("150" Enter ")" + std::string(1, TMC[93][1]) + "\"");
  EXPECT_TRUE(StatusShows(TML[10]));
  Defs(R"(Up "150" Enter ")" + std::string(1, TMC[93][1]) + "\"");
  EXPECT_TRUE(StatusShows(TML[9]));
}

TEST_F(DefsTest, ANameLineRenamesTheProductOnly) {
  Defs("Right" + Pick("CH3COOH") + R"("0.1" Enter Up "acide" Enter)");
  ASSERT_EQ(NCTD, 1);
  EXPECT_EQ(SELPROD[1].CNOM.str(), "acide      ");
  EXPECT_EQ(ShortName(PSNOM[1]), "CH3COO-");  // the constituent keeps its name
  EXPECT_EQ(Text(13, 18, 15), "  acide        ");
}

TEST_F(DefsTest, ANameIsCutAt11AndAnArrowEndsItAndMoves) {
  Defs("Right" + Pick("CH3COOH") + R"("0.1" Enter Up "abcdefghijklmn" Down)");
  EXPECT_EQ(SELPROD[1].CNOM.str(), "abcdefghijk");
  EXPECT_EQ(defs_line, 3);  // the Down that ended the name moved on
  EXPECT_EQ(Text(28, 18, 1), "│");  // the box edge is intact
}

TEST_F(DefsTest, EveryMoveKeySetsPbnouv) {
  for (const char* key : {"Up", "Down", "PgUp", "PgDn", R"("H")", R"("P")"}) {
    Restart();
    PBNOUV = false;
    Defs(key);
    EXPECT_TRUE(PBNOUV) << key;
  }
}

TEST_F(DefsTest, DeleteAndTextKeysOnTheHeaderTouchNoProduct) {
  PP = false;
  Defs("Down Right" + Pick("NaOH") + R"("0.1" Enter Esc)");
  ASSERT_EQ(NCTD, 1);
  Defs(R"(Del Backspace "x" "y" Enter)");
  EXPECT_EQ(NCTD, 1);
  EXPECT_EQ(ShortName(SELPROD[1].CNOM), "NaOH");
  EXPECT_DOUBLE_EQ(PCTIT[1], -0.1);
}

TEST_F(DefsTest, PgDnMovesTwoLinesAndStopsAtTheBeakerVolume) {
  PP = false;
  Defs("PgDn");
  EXPECT_EQ(defs_line, 2);
  EXPECT_FALSE(BUR);  // line 2 is the beaker's
  Defs("PgDn PgDn Down");
  EXPECT_EQ(defs_line, 2);
}

TEST_F(DefsTest, ASeventhProductIsRefused) {
  for (int a = 1; a <= 6; ++a) {
    SELPROD[a].CIND = static_cast<integer>(a);
    SELPROD[a].CNOM = "P" + std::to_string(a);
    SELPROD[a].CC = 0.1;
    SELPROD[a].CV = a <= 3 ? 0 : 10;
  }
  NCTD = 6;
  NRT = 3;
  const auto before = presenter().NowMs();
  Defs("Right");
  EXPECT_EQ(NCTD, 6);
  EXPECT_EQ(presenter().bells(), 1);
  EXPECT_GE(presenter().NowMs() - before, 1000u);
  EXPECT_TRUE(StatusShows(TMM[16]));
}

TEST_F(DefsTest, LinesMapToTheProductsOfTheirVessel) {
  // SELPROD order mixes the vessels: beaker A, burette B, burette C.
  const char* names[4] = {"", "A", "B", "C"};
  for (int a = 1; a <= 3; ++a) {
    SELPROD[a].CIND = static_cast<integer>(a);
    SELPROD[a].CNOM = std::string(names[a]) + "          ";
    SELPROD[a].CC = 0.1 * a;
    SELPROD[a].CV = a == 1 ? 10 : 0;
  }
  NCTD = 3;
  NRT = 2;
  PP = false;
  Defs(R"(Down Down Down Down "0.4" Enter)");  // line 4: concentration of C
  EXPECT_EQ(Text(15, 5, 1), "B");   // line 1, row 5
  EXPECT_EQ(Text(15, 7, 1), "C");   // line 3, row 7
  EXPECT_EQ(Text(13, 9, 4), "vm =");  // line 5
  EXPECT_EQ(Text(15, 18, 1), "A");  // line 6: 6 - 6 + 18
  EXPECT_EQ(Text(13, 19, 2), "c=");
  EXPECT_EQ(Text(13, 20, 4), "vo =");
  EXPECT_DOUBLE_EQ(SELPROD[3].CC, 0.4);
  EXPECT_DOUBLE_EQ(SELPROD[2].CC, 0.2);
  EXPECT_DOUBLE_EQ(SELPROD[1].CC, 0.1);
  EXPECT_EQ(PRODUITV.CIND, 3);
}

TEST_F(DefsTest, TheNewProductEntryRunsTheDialog) {
  Defs(R"(Right Right Right Right Enter "HX" Enter Enter "0.1" Enter Enter Right Enter "X-" Enter "4.5" Enter Enter)");
  ASSERT_EQ(NCTD, 1);
  EXPECT_EQ(SELPROD[1].CIND, 254);
  EXPECT_EQ(SELPROD[1].CNOM.str(), "HX         ");
  EXPECT_EQ(PSNOM[1].str(), "X-         ");
  EXPECT_EQ(PNPK[1], 1);
  EXPECT_DOUBLE_EQ(PPKA[1][1], 4.5);
  EXPECT_DOUBLE_EQ(PCINI[1], 0.1);
  EXPECT_DOUBLE_EQ(PCINI[2], 0.1);
  EXPECT_FALSE(BUR);
  EXPECT_EQ(defs_line, 3);
  EXPECT_TRUE(StatusShows(TML[5]));
}

TEST_F(DefsTest, ACancelledNewProductKeepsTheCursorInItsVessel) {
  Defs(R"(Right Right Right Right Enter Esc)");
  EXPECT_EQ(NCTD, 0);
  EXPECT_FALSE(BUR);
  EXPECT_EQ(defs_line, 2);  // the empty beaker's volume line
  PP = false;
  Defs(R"(Down Right Right Right Right Enter Esc)");
  EXPECT_TRUE(BUR);
  EXPECT_EQ(defs_line, 1);  // the empty burette's volume line
}


// Every key typed into an entry is echoed, so a long one runs past its field;
// what it covered (the vessel box, the catalogue) comes back when it ends.
TEST_F(DefsTest, ALongVolumeLeavesTheBoxesIntact) {
  Defs(R"("1234567890123456" Enter ")" + std::string(1, TMC[93][1]) + "\"");
  EXPECT_DOUBLE_EQ(VO, 1234567890);  // the ten characters kept
  EXPECT_EQ(Text(28, 20, 3), "│ │");  // vessel box, gap, catalogue box
  EXPECT_EQ(Text(31, 20, 12), "            ");
}

TEST_F(DefsTest, ALongConcentrationLeavesTheBoxesIntact) {
  // A new product: the entry keeps its first ten characters.
  Defs("Right" + Pick("CH3COOH") + R"("0.0123456789012345" Enter)");
  ASSERT_EQ(NCTD, 1);
  EXPECT_DOUBLE_EQ(SELPROD[1].CC, 0.01234567);
  EXPECT_EQ(Text(28, 19, 3), "│ │");
  // The same product edited in place (a new entry starts on the beaker volume).
  Defs(R"(Up "0.0234567890123456" Enter)");
  EXPECT_DOUBLE_EQ(SELPROD[1].CC, 0.02345678);
  EXPECT_EQ(Text(28, 19, 3), "│ │");
  EXPECT_EQ(Text(13, 19, 15), "c=" + TRAITE(0.02345678, 7) + " mol/l");
}

TEST_F(DefsTest, ANameRetypedAfterBackspaceLeavesTheBoxesIntact) {
  // Backspace empties the name without redrawing it: the new name is echoed
  // after the old one, past the box edge.
  Defs("Right" + Pick("CH3COOH") + R"("0.1" Enter Up "abcdefghijk" Backspace "lmnop" Enter)");
  EXPECT_EQ(SELPROD[1].CNOM.str(), "lmnop      ");
  EXPECT_EQ(Text(28, 18, 3), "│ │");
  EXPECT_EQ(Text(13, 18, 15), "  lmnop        ");
}

}  // namespace
}  // namespace kx
