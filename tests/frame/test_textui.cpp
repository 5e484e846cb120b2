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

// What an entry leaves: the value (the old one, 7, when nothing was taken),
// the field as shown, and the status line's reason when the text was refused
// (the entry then asks again until the keys run out).
struct EntryCase {
  const char* keys;
  double value;
  const char* field;   // the first cells of the field when the keys run out or the entry ends
  const char* reason;  // part of the status line, "" when nothing was refused
};

std::ostream& operator<<(std::ostream& os, const EntryCase& c) { return os << c.keys; }

const char* const kNotANumber = "Ce n'est pas un nombre";
const char* const kTooLarge = "Nombre trop grand ou trop petit";

class LirerTest : public TextUiTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(LirerTest, StoresOnlyWhatReadsAsANumber) {
  const EntryCase& c = GetParam();
  MES("F1 aide");
  const std::string status = Row(23);
  Keys(c.keys);
  double x = 7;
  GotoXY(10, 5);
  EXPECT_EQ(Run([&] { LIRER(x, ' '); }), 0);
  EXPECT_DOUBLE_EQ(x, c.value);
  EXPECT_EQ(Text(10, 5, static_cast<int>(std::string_view(c.field).size())), c.field);
  if (*c.reason)
    EXPECT_NE(Row(23).find(c.reason), std::string::npos) << Row(23);
  else
    EXPECT_EQ(Row(23), status) << "the status line is as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LirerTest,
    ::testing::Values(EntryCase{"\"1,5\" Enter", 1.5, "1,5  ", ""},  // the decimal comma, shown as typed
                      EntryCase{"\"12,5\" Enter", 12.5, "12,5 ", ""}, EntryCase{"\"4,75\" Enter", 4.75, "4,75 ", ""},
                      EntryCase{"\"-0,5\" Enter", -0.5, "-0,5 ", ""}, EntryCase{"\",5\" Enter", 0.5, "0,5 ", ""},
                      EntryCase{"\".5\" Enter", 0.5, "0.5 ", ""}, EntryCase{"\"1.5E-3\" Enter", 1.5e-3, "", ""},
                      EntryCase{"\"2.\" Enter", 2.0, "", ""},
                      // letters that cannot be part of a number are not typed at all
                      EntryCase{"\"abc\" Enter", 7, "     ", ""}, EntryCase{"\"12x3\" Enter", 123, "123", ""},
                      EntryCase{"\"12\" Backspace \"5\" Enter", 15, "15 ", ""},
                      EntryCase{"Enter", 7, "     ", ""},  // nothing typed: the value stays
                      EntryCase{"\"12\" Esc", 7, "     ", ""},
                      // refused: the value stays, the reason is said, the field is typed again
                      EntryCase{"\"e\" Enter", 7, "     ", kNotANumber},
                      EntryCase{"\"-\" Enter", 7, "     ", kNotANumber},
                      EntryCase{"\"1,5,2\" Enter", 7, "     ", kNotANumber},
                      EntryCase{"\"1E\" Enter", 7, "     ", kNotANumber},
                      EntryCase{"\"1e999\" Enter", 7, "     ", kTooLarge},
                      EntryCase{"\"1e-999\" Enter", 7, "     ", kTooLarge},
                      // typed again after a refusal, the reason goes and the status line comes back
                      EntryCase{"\"e\" Enter \"3\" Enter", 3, "3 ", ""}));

TEST_F(TextUiTest, LirerRefusesKeysBeyondTenCharactersWithABell) {
  Keys("\"12345678901\" Enter");
  double x = 0;
  GotoXY(10, 5);
  Run([&] { LIRER(x, ' '); });
  EXPECT_EQ(x, 1234567890);
  EXPECT_EQ(Text(10, 5, 11), "1234567890 ");
  EXPECT_EQ(presenter().bells(), 1);
}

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

TEST_F(TextUiTest, LirerEscapeFirstReturnsAtOnce) {
  double x = 7;
  Run([&] { LIRER(x, 27); });
  EXPECT_EQ(x, 7);
  EXPECT_EQ(presenter().key_waits(), 0);
}

TEST_F(TextUiTest, LirerEndsAtAnExtendedKeyAfterAValueOrARefusal) {
  // A typed value ends at Down, left queued for the form.
  Keys("\"2,5\" Down");
  double x = 0;
  GotoXY(10, 5);
  Run([&] { LIRER(x, ' '); });
  EXPECT_EQ(x, 2.5);
  ASSERT_EQ(M().keys.size(), 1u);
  EXPECT_EQ(M().keys[0], 'P');
  M().keys.clear();
  // On an empty field an arrow is ignored, but once a text was refused it
  // leaves the entry: the form's keys work again.
  Keys("Down \"-\" Enter Up");
  Run([&] { LIRER(x, ' '); });
  EXPECT_EQ(x, 2.5);
  ASSERT_EQ(M().keys.size(), 1u);
  EXPECT_EQ(M().keys[0], 'H');
}

struct IntCase {
  const char* keys;
  int value;
  const char* reason;
};

class LirenTest : public TextUiTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(LirenTest, StoresOnlyA16BitInteger) {
  MES("F1 aide");
  const std::string status = Row(23);
  Keys(GetParam().keys);
  integer n = -1;
  GotoXY(10, 5);
  ASSERT_EQ(Run([&] { LIREN(n, ' '); }), 0);
  EXPECT_EQ(n, GetParam().value) << GetParam().keys;
  if (*GetParam().reason)
    EXPECT_NE(Row(23).find(GetParam().reason), std::string::npos) << Row(23);
  else
    EXPECT_EQ(Row(23), status);
}

INSTANTIATE_TEST_SUITE_P(Keys, LirenTest,
                         ::testing::Values(IntCase{"\"12\" Enter", 12, ""}, IntCase{"\"-32\" Enter", -32, ""},
                                           IntCase{"\"1A34\" Enter", 134, ""},  // a letter is not typed
                                           IntCase{"\"1,5\" Enter", 15, ""},     // nor a decimal separator
                                           IntCase{"Up \"7\" Enter", 7, ""}, IntCase{"Enter", -1, ""},
                                           IntCase{"\"-\" Enter", -1, kNotANumber},
                                           IntCase{"\"32767\" Enter", 32767, ""},
                                           IntCase{"\"99999\" Enter", -1, kTooLarge},  // never its low 16 bits
                                           IntCase{"\"-32769\" Enter", -1, kTooLarge}));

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

TEST_F(TextUiTest, ARefusalOnTheStatusLineLeavesAFieldBelowItAsTyped) {
  // A coefficient typed on row 24, under the status line.
  MES("aide");
  const std::string status = Row(23);
  Keys(R"k("e" Enter "2,5" Enter)k");
  double x = 0;
  GotoXY(10, 24);
  Run([&] { LIRER(x, ' '); });
  EXPECT_EQ(x, 2.5);
  EXPECT_EQ(Text(10, 24, 3), "2,5");
  EXPECT_EQ(Row(23), status);
}

TEST_F(TextUiTest, AStatusNoticePutsTheLineBackAndKeepsTheCursorAndColours) {
  MES("aide");
  const std::string before = Row(23);
  INVERSE(true);
  const std::uint8_t reverse = TextAttr();
  GotoXY(5, 6);
  StatusNotice notice;
  notice.Show(RangeRefusal(-2, 20, true));
  EXPECT_NE(Row(23).find("Valeur refusée : de -2 à 20, bornes exclues"), std::string::npos);
  EXPECT_EQ(WhereX(), 5);
  EXPECT_EQ(TextAttr(), reverse);
  notice.Clear();
  EXPECT_EQ(Row(23), before);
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
