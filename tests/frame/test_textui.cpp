// Text-screen helpers, driven by scripted keys and read back from the cells.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/textui.h"
#include "platform/console.h"
#include "support/program_test.h"

namespace kx {
namespace {

class TextUiTest : public ProgramTest {
 protected:
  // The values go in after the base set-up, so it cannot overwrite them. They appear in the
  // attributes checked below: 0x31 is background 3 with text 1, and 0x1F has 15 as its text
  // colour.
  void SetUp() override {
    ProgramTest::SetUp();
    CHOICOUL[1] = 15;
    CHOICOUL[4] = 3;
    CHOICOUL[5] = 1;
  }
};

TEST_F(TextUiTest, MesCentresTheTextOnTheStatusLine) {
  // Ten characters on an 80-column line leave 70 free, so 35 would go on each side. The text takes
  // columns 35 to 44, and the read from column 34 shows one blank at either end.
  MES("0123456789");
  EXPECT_EQ(Text(34, 23, 12), " 0123456789 ");
  EXPECT_EQ(Text(35, 23, 1), "0");
  // The whole status line is painted in its colours, then normal colours return.
  EXPECT_EQ(Attr(1, 23), 0x31);
  EXPECT_EQ(Attr(78, 23), 0x31);
  // MES must put the current attribute back, or whatever is written next would come out in the
  // status colours.
  EXPECT_EQ(TextAttr(), 0x1F);
}

struct EntryCase {
  const char* keys;
  int expected;
};

class LirenTest : public TextUiTest, public ::testing::WithParamInterface<EntryCase> {};

// n starts at -1 so that an expected 0, as for a lone minus sign, proves that LIREN stored a
// result and did not just leave the variable alone.
TEST_P(LirenTest, ReadsTheTypedInteger) {
  Keys(GetParam().keys);
  integer n = -1;
  GotoXY(10, 5);
  // The space passed as first character adds nothing to the entry; a digit there would become its
  // first character, as the '4' does in a later test.
  ASSERT_EQ(Run([&] { LIREN(n, ' '); }), 0);
  EXPECT_EQ(n, GetParam().expected) << GetParam().keys;
}

// Worked case: 99999 - 65536 = 34463, which is above 32767, so another 65536 comes off and leaves
// -31073. After the bad key in "1A" the 1 is forgotten too, hence 34 and not 134. The Up key
// before any digit is passed over.
INSTANTIATE_TEST_SUITE_P(Keys, LirenTest,
                         ::testing::Values(EntryCase{"\"12\" Enter", 12}, EntryCase{"\"-\" Enter", 0},
                                           EntryCase{"\"1A\" \"34\" Enter", 34},   // a bad key restarts the entry
                                           EntryCase{"\"-32\" Enter", -32}, EntryCase{"Up \"7\" Enter", 7},
                                           EntryCase{"\"99999\" Enter", -31073}));  // low 16 bits

TEST_F(TextUiTest, LirenKeepsSixCharactersButShowsAll) {
  Keys("\"1234567\" Enter");
  integer n = 0;
  GotoXY(10, 5);
  Run([&] { LIREN(n, ' '); });
  // The seventh character is echoed but not kept: 123456 - 2 * 65536 = -7616.
  EXPECT_EQ(n, -7616);  // 123456 in 16 bits
  EXPECT_EQ(Text(10, 5, 7), "1234567");
}

TEST_F(TextUiTest, LirenFirstCharacterStartsTheEntryAndExtendedKeyStaysQueued) {
  // Down arrives as two characters, a zero and then its scan code 80, which is 'P'. The zero ends
  // the entry and the scan code stays in the queue for the caller to read.
  Keys("\"5\" Down");
  integer n = 0;
  GotoXY(10, 5);
  Run([&] { LIREN(n, '4'); });
  EXPECT_EQ(n, 45);
  ASSERT_EQ(M().keys.size(), 1u);
  EXPECT_EQ(M().keys[0], 'P');
}

class LirerTest : public TextUiTest, public ::testing::WithParamInterface<std::pair<const char*, double>> {};

// As for integers, x starts at a value no case expects, so the 0.0 results are known to have been
// stored.
TEST_P(LirerTest, ReadsTheTypedReal) {
  Keys(GetParam().first);
  double x = -1;
  GotoXY(10, 5);
  Run([&] { LIRER(x, ' '); });
  EXPECT_DOUBLE_EQ(x, GetParam().second) << GetParam().first;
}

// The bad key "x" drops the 12 typed before it, so only the 3 counts. An exponent too large for a
// double gives 0, not infinity.
INSTANTIATE_TEST_SUITE_P(Keys, LirerTest,
                         ::testing::Values(std::pair{"\".5\" Enter", 0.5}, std::pair{"\"1.5E-3\" Enter", 1.5e-3},
                                           std::pair{"\"12\" \"x\" \"3\" Enter", 3.0},
                                           std::pair{"\"1e999\" Enter", 0.0},  // overflow is not a number
                                           std::pair{"\"-\" Enter", 0.0}, std::pair{"\"2.\" Enter", 2.0}));

TEST_F(TextUiTest, LirerDotFirstShowsZeroPoint) {
  Keys("\"5\" Enter");
  double x = 0;
  GotoXY(10, 5);
  Run([&] {
    LIRER(x, '.');
  });
  // Only the 5 was typed: the leading zero is added by LIRER when the entry starts with a dot.
  EXPECT_EQ(Text(10, 5, 3), "0.5");
  EXPECT_DOUBLE_EQ(x, 0.5);
  EXPECT_EQ(WhereX(), 10);  // the cursor goes back to the field
}

// Escape is tried both as the character passed in and as a typed key. The count of key waits is
// checked between the two calls, because the second one does wait for keys.
TEST_F(TextUiTest, LirerEscapeKeepsTheValue) {
  double x = 7;
  Run([&] { LIRER(x, 27); });
  EXPECT_EQ(x, 7);
  EXPECT_EQ(presenter().key_waits(), 0);
  Keys("\"12\" Esc");
  Run([&] { LIRER(x, ' '); });
  EXPECT_EQ(x, 7);
}

TEST_F(TextUiTest, CadreDrawsCornersEdgesAndTitle) {
  // The frame is 28 - 12 + 1 = 17 cells wide, 15 of them between the corners. The 7-letter title
  // leaves 8, four on each side, so it starts at column 12 + 1 + 4 = 17.
  CADRE(12, 4, 28, 8, "Burette");
  EXPECT_EQ(Text(12, 4, 17), "╒════Burette════╕");
  EXPECT_EQ(Text(17, 4, 1), "B");
  EXPECT_EQ(Text(12, 6, 1), "│");
  EXPECT_EQ(Text(28, 6, 1), "│");
  EXPECT_EQ(Text(12, 8, 17), "└───────────────┘");
}

struct TraiteCase {
  double x;
  int n;
  const char* text;
};

// TRAITE works from its arguments alone, so this suite does without the program fixture.
class TraiteTest : public ::testing::TestWithParam<TraiteCase> {};

TEST_P(TraiteTest, FormatsForTheField) {
  EXPECT_EQ(TRAITE(GetParam().x, GetParam().n), GetParam().text) << GetParam().x << " in " << GetParam().n;
}

// Zero is written two characters shorter than the field, unlike the other fixed values, which fill
// it: 3.14159 in 8 gets six decimals, and a minus sign costs one of them. The smallest value
// overruns: its three-digit exponent makes nine characters in a field of 8.
INSTANTIATE_TEST_SUITE_P(Paths, TraiteTest,
                         ::testing::Values(TraiteCase{0, 8, "0.0000"}, TraiteCase{0, 6, "0.00"},
                                           TraiteCase{0.000012345, 8, " 1.23E-5"},   // small, last digit dropped
                                           TraiteCase{-0.000012345, 8, "-1.23E-5"},  // small negative keeps it
                                           TraiteCase{1.5e-12, 8, " 1.5E-12"},       // two-digit exponent
                                           TraiteCase{123456789.0, 8, " 1.235E8"},    // large
                                           TraiteCase{3.14159, 8, "3.141590"},       // fixed
                                           TraiteCase{-3.14159, 8, "-3.14159"},      // fixed, room for the sign
                                           TraiteCase{99.5, 7, "99.5000"}, TraiteCase{10, 7, "10.0000"}, TraiteCase{100, 7, "100.000"}, TraiteCase{0.1, 12, "0.1000000000"},
                                           // values without digits fill the field with a mark, in finite time
                                           TraiteCase{HUGE_VAL, 8, "********"}, TraiteCase{-HUGE_VAL, 6, "******"},
                                           TraiteCase{std::nan(""), 8, "********"},
                                           // the smallest finite value still ends
                                           TraiteCase{5e-324, 8, " 4.9E-324"}));

TEST_F(TextUiTest, TextOptionCellOfSixUnderlinesItself) {
  // Six cells across 80 columns are 13 wide and leave a margin, so cell 1 has its separator at
  // column 1 and cell 2 at column 14. The fifth argument is true for normal colours and false for
  // the selected look.
  ECROPTION(6, 1, 0, false, true, "X");
  EXPECT_EQ(Text(1, 1, 14), "│      X      ");
  EXPECT_EQ(Text(8, 1, 1), "X");
  EXPECT_EQ(Text(1, 2, 13), "╧════════════");
  EXPECT_EQ(Attr(2, 1), 0x1F);
  ECROPTION(6, 2, 0, false, false, "Y");
  EXPECT_EQ(Attr(15, 1), 0x71);  // selected: reverse colours
  EXPECT_EQ(Text(14, 1, 1), "│");
}

TEST_F(TextUiTest, TextOptionCellWithoutMarginDrawsNoSeparatorOffScreen) {
  // Four cells of 20 columns use up the whole line. The first separator would fall at column 0, so
  // only columns 1 to 19 are painted and column 20 is left for the next cell.
  ECROPTION(4, 1, 0, false, true, "Un");
  EXPECT_EQ(Text(1, 1, 19), "        Un         ");
  EXPECT_EQ(Text(1, 2, 19), "═══════════════════");
  EXPECT_EQ(Text(20, 1, 1), " ");
}

TEST_F(TextUiTest, VesselPicturesFollowTheProductCounts) {
  // The counts must be set before the drawing calls, which take their rows from them: the burette
  // box ends at row 2 * 1 + 6 = 8 and the beaker box starts at row 19 - 2 * (3 - 1) = 15.
  NRT = 1;
  NCTD = 3;
  BURETTE();
  BECHER();
  EXPECT_EQ(Text(7, 5, 1), "║");
  EXPECT_EQ(Text(7, 18, 1), "╬");
  EXPECT_EQ(Text(28, 8, 1), "┘");  // burette box ends at row 2 NRT + 6
  EXPECT_EQ(Text(12, 15, 1), "╒");  // beaker box starts at 19 - 2 (NCTD - NRT)
  EXPECT_EQ(Text(5, 20, 5), "├───┤");
}

TEST_F(TextUiTest, CarReturnsScanCodesOfExtendedKeys) {
  Keys("Up \"a\" F1 Esc");  // F1 opens the help, Escape closes it
  std::string got;
  // The loop has no exit of its own; Run ends it when the script has no key left. Up gives 'H'
  // (72) and F1 gives ';' (59), while the Escape is used up by the help screen and never reaches
  // the string.
  Run([&] {
    for (;;) got.push_back(CAR());
  });
  EXPECT_EQ(got, "Ha;");
}

}  // namespace
}  // namespace kx
