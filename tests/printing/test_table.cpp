// The printed table of values and the printer-tested line feed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/system.h"
#include "printing/print_menu.h"
#include "printing/printer_output.h"
#include "printing_fixture.h"
#include "support/golden.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Tests write curves straight into the store, print through Request and compare the result as
// decoded lines or raw bytes; the last two go through the print menu instead.
class Table : public PrintingTest {
 protected:
  // The rows of points of a table: lines that start with a point number.
  static std::vector<std::string> Rows(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    // A point number is right-aligned in three bytes, so its last digit is at index 2 and the
    // first bar at byte 3. The header " N°│" fails because ° takes two bytes in UTF-8, and a
    // separator fails because index 2 is a blank. The size test comes first so that l[2] exists.
    for (const auto& l : lines)
      if (l.size() > 4 && l[2] >= '0' && l[2] <= '9' && l.find("│") == 3) rows.push_back(l);
    return rows;
  }
};

TEST_F(Table, TenCurvesHeldPrintTheLastEight) {
  for (int c = 1; c <= 10; ++c) Curve(c, 3, ("M" + std::to_string(c)).c_str(), 4, [c](int) { return 1000 * c; });
  auto lines = Lines(Request(PrintTable));
  // The key names the abscissa, then curves 3..10 as columns 2..9 with
  // their names, on lines of the printer's 80 characters broken between
  // entries.
  std::string key = "  1 : v  (ml)", key2;
  for (int c = 3; c <= 6; ++c) key += "  " + std::to_string(c - 1) + " : C mol/lM" + std::to_string(c);
  for (int c = 7; c <= 10; ++c) key2 += "  " + std::to_string(c - 1) + " : C mol/lM" + std::to_string(c);
  const auto at = std::find(lines.begin(), lines.end(), key);
  ASSERT_NE(at, lines.end());
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ(*(at + 1), key2);
  std::string header = " N°│   1    │";
  for (int col = 2; col <= 9; ++col) header += "    " + std::to_string(col) + "   │";
  EXPECT_NE(std::find(lines.begin(), lines.end(), header), lines.end());
  auto rows = Rows(lines);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "  1│  0.4000│  3.0000│  4.0000│  5.0000│  6.0000│  7.0000│  8.0000│  9.0000│ 10.0000│");
}

// Long names: no key line is longer than the printer's, and each entry is
// whole on its line.
TEST_F(Table, TheKeyIsBrokenBetweenEntries) {
  const char* names[] = {"(H+)CH3COO-", "CH3COOH", "(H+)CH3COO-", "Cu(NH3)4 2+"};
  for (int c = 1; c <= 4; ++c) Curve(c, c == 3 ? 3 : 1, names[c - 1], 3, [](int) { return 1000; });
  auto lines = Lines(Request(PrintTable));
  const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("  1 : ", 0) == 0; });
  ASSERT_NE(first, lines.end());
  std::string joined;
  int column = 1;
  for (auto l = first; l != lines.end() && !l->empty(); ++l) {
    EXPECT_LE(Cp437(*l).size(), 80u) << *l;
    // Every line starts with an entry: its blanks, its column number, " : ".
    EXPECT_EQ(l->rfind("  " + std::to_string(column) + " : ", 0), 0u) << *l;
    for (int n = column; n <= 5; ++n)
      if (l->find("  " + std::to_string(n) + " : ") != std::string::npos) column = n + 1;
    joined += *l;
  }
  EXPECT_EQ(column, 6) << joined;
  EXPECT_NE(joined.find("  2 :   %    (H+)CH3COO-"), std::string::npos) << joined;
  EXPECT_NE(joined.find("  4 : C mol/l(H+)CH3COO-  5 :   %    Cu(NH3)4 2+"), std::string::npos) << joined;
}

TEST_F(Table, SmallValuesGoThroughTraiteAndOthersGetFourDecimals) {
  Curve(1, 2, "", 1, [](int) { return 0; });
  // Points start at row 3 of the store, so [3][1] is the first point of curve 1; it replaces the 0
  // given above.
  YE[3][1] = 0.005;
  XE[3][1] = 12.5;
  auto rows = Rows(Lines(Request(PrintTable)));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "  1│ 12.5000│" + ToUtf8(TRAITE(0.005, 8)) + "│");
}

TEST_F(Table, RowsStopAtTheFirstZeroVolumeWithASeparatorEveryTwentyRows) {
  struct Case {
    int points;
    bool experimental;
    int rows;
    int separators;
  } cases[] = {{5, false, 5, 0}, {19, false, 19, 1}, {45, false, 45, 2}, {260, false, 247, 12}, {6, true, 1, 0}};
  for (const Case& k : cases) {
    // Each case starts over, so the volumes and the experimental mark of one case do not reach the
    // next.
    Restart();
    StartUp();
    PAR[2] = 4;
    Curve(1, 2, "", std::min(k.points, 248), [](int r) { return 50 * r; });
    // Rows 3 to 250 all get a nonzero volume, so no zero ends the table and its own row limit is
    // what stops it.
    if (k.points > 248)
      for (int r = 3; r <= 250; ++r) STRES[r][1] = 1;
    // With every stored volume at 0, one row is still expected: the first point prints before a
    // zero can stop the table.
    if (k.experimental) {
      XEI[1][1] = 1;
      for (int r = 1; r <= 250; ++r) STRES[r][1] = 0;
    }
    auto lines = Lines(Request(PrintTable));
    EXPECT_EQ(Rows(lines).size(), static_cast<std::size_t>(k.rows)) << k.points;
    int separators = 0;
    // Each comparison adds 0 or 1. The line must match exactly: blanks for the number, the volume
    // and the single curve.
    for (const auto& l : lines) separators += l == "   │        │        │";
    EXPECT_EQ(separators, k.separators) << k.points;
  }
}

TEST_F(Table, PrecipitatesPresentAreNumberedAtTheEndOfTheRow) {
  Curve(1, 2, "", 2, [](int) { return 5000; });
  NPR = 2;
  // ACPT is indexed by store row, then precipitate: row 3 holds only number 2 and row 4 holds 1
  // and 2, printed together as "12".
  ACPT[3][2] = true;
  ACPT[4][1] = true;
  ACPT[4][2] = true;
  auto lines = Lines(Request(PrintTable));
  auto rows = Rows(lines);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].ends_with("│2")) << rows[0];
  EXPECT_TRUE(rows[1].ends_with("│12")) << rows[1];
  EXPECT_NE(std::find(lines.begin(), lines.end(), " N°│   1    │    2   │Prts"), lines.end());
}

// The whole stream of a simulated table with its constants, byte for byte.
TEST_F(Table, SimulatedTableStreamMatchesItsGolden) {
  NCT = 2;
  // Names share one array: constituents 1 and 2 are at 3 and 8, the first complex at 33 and the
  // first precipitate at 45.
  CTNOM[3] = "CH3COO-";
  PPKA[1][1] = 4.75;
  CTNOM[8] = "NH3";
  PPKA[2][1] = 9.25;
  PPKA[2][2] = 0;  // a first pKa only
  NCPLX = 1;
  CTNOM[33] = "Cu(NH3)4";
  PPKD[1] = 13.32;
  NPR = 1;
  CTNOM[45] = "Cu(OH)2";
  PPKS[1] = 19.66;
  CALCULE = true;
  Curve(1, 2, "", 3, [](int r) { return 3000 * r; });
  Curve(2, 3, "Cu2+", 3, [](int r) { return 100 * r; });
  // Row 5 is the last of the three points, so only that row lists the precipitate.
  ACPT[5][1] = true;
  auto bytes = Request(PrintTable);
  EXPECT_TRUE(MatchesGolden("printing/table.escp", std::string(bytes.begin(), bytes.end())));
}

TEST_F(Table, EscapeStopsTheTableAfterTheCurrentRow) {
  Curve(1, 2, "", 30, [](int r) { return 100 * r; });
  // The key is already waiting when printing starts, yet one row comes out: Escape is acted on
  // after a row, not before it.
  PushKey(27);
  EXPECT_EQ(Rows(Lines(Request(PrintTable))).size(), 1u);
  EXPECT_TRUE(print_state.abort);
}

TEST_F(Table, WithoutAConfiguredPrinterTheLineFeedFailsUntilEscape) {
  Curve(1, 2, "", 3, [](int) { return 5000; });
  PAR[2] = 0;
  // The first try fails, Enter and x each cause another, and Esc gives up, which makes three line
  // feeds.
  Keys("Enter \"x\" Esc");
  auto bytes = Request(PrintTable);
  // Three tries, nothing else.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\r\n\r\n\r\n");
  EXPECT_TRUE(print_state.abort);
  EXPECT_TRUE(print_state.line_feed_failure);
}

// Print menu, entry 3: one PDF whose text is the table.
TEST_F(Table, ThePrintMenuTableGivesAPdfPage) {
  Graph();
  // The first point is at r = 3, so its value is 2000 * 3 = 6000, printed as 6.0000.
  Curve(1, 2, "", 5, [](int r) { return 2000 * r; });
  XE[3][1] = 12.5;
  LPT1().SetDestination({PrinterDestination::Kind::Pdf, (dir_ / "impression-%03d.pdf").string()});
  // Two steps down from the first entry reach the third, the table.
  Keys("Down Down Enter");
  Run(IMPRIMER);
  fs::path pdf = dir_ / "impression-001.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(PdfPages(pdf), 1);
  std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Tableau des valeurs"), std::string::npos) << text;
  // pdftotext lays the columns out again: compared without blanks.
  std::string packed = Packed(text);
  EXPECT_NE(packed.find("N°│1│2│"), std::string::npos) << text;
  EXPECT_NE(packed.find("1│12.5000│6.0000│"), std::string::npos) << text;
  // A long path is shown by its end.
  std::string shown = pdf.string();
  // Three dots and the last 57 characters make exactly 60.
  if (shown.size() > 60) shown = "..." + shown.substr(shown.size() - 57);
  EXPECT_TRUE(BarShows(Cp437("Impression : " + shown)));
  // The next request takes the next number.
  Keys("Down Down Enter");
  Run(IMPRIMER);
  EXPECT_TRUE(fs::exists(dir_ / "impression-002.pdf"));
}

TEST_F(Table, ADestinationThatCannotBeWrittenIsNamedAndNothingIsLost) {
  Graph();
  Curve(1, 2, "", 5, [](int r) { return 2000 * r; });
  struct Case {
    PrinterDestination dest;
    const char* keys;
    std::string message;
  } cases[] = {
      {{PrinterDestination::Kind::Pdf, "/nonexistent/dir/p-%d.pdf"}, "", "Imprimante : impossible d'ouvrir /nonexistent/dir/p-1.pdf"},
      {{PrinterDestination::Kind::Raw, "/"}, "", "Imprimante : impossible d'ouvrir / (c'est un dossier)"},
      // The failed line feed asks for a retry first; Esc gives up.
      {{PrinterDestination::Kind::Raw, "/dev/full"}, " Esc",
       "Imprimante : erreur d'écriture sur /dev/full (plus de place sur le disque)"},
  };
  for (const Case& k : cases) {
    LPT1().SetDestination(k.dest);
    Keys(std::string("Down Down Enter") + k.keys);
    Run(IMPRIMER);
    EXPECT_TRUE(BarShows(Cp437(k.message))) << k.message;
    EXPECT_EQ(EXNCOURBE, 1);
    EXPECT_FALSE(LPT1().IsOpen());
  }
}

// A raw destination that takes nothing (a FIFO nobody opened, or whose
// reader stopped reading) never blocks the program: after 5 s of the clock
// the bar says the printer is not ready, a key tries again, Esc abandons.
TEST_F(Table, ARawPrinterThatTakesNothingIsNotReadyWithinTheBound) {
  Graph();
  Curve(1, 2, "", 240, [](int r) { return 80 * r; });
  Curve(2, 3, "CH3COOH", 240, [](int r) { return 70 * r; });  // some 8 KB of table
  struct Case {
    const char* what;
    bool reader;          // a reader holds the FIFO open and never reads
    const char* keys;     // after the print menu's table entry
    int asked;            // times the bar said "not ready"
  } cases[] = {
      {"nobody opened it, Esc", false, " Esc", 1},
      {"nobody opened it, a retry, Esc", false, " \"x\" Esc", 2},
      {"its reader reads nothing, Esc", true, " Esc", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const fs::path fifo = dir_ / "lp";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int reader = -1;
    if (k.reader) {
      reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
      ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);  // the table is longer than that
    }
    LPT1().SetDestination({PrinterDestination::Kind::Raw, fifo.string()});
    print_state.abort = false;
    Keys(std::string("Down Down Enter") + k.keys);
    int asked = 0;
    WaitHook hook(presenter(), [&](Machine&) {
      if (BarShows(TML[6].str())) ++asked;
    });
    M().SetPresenter(&hook);
    const std::uint64_t start = ClockMs();
    Run(IMPRIMER);
    M().SetPresenter(&presenter());
    const std::uint64_t took = ClockMs() - start;
    EXPECT_EQ(asked, k.asked);
    EXPECT_GE(took, k.asked * std::uint64_t{kPrinterStallMs});
    EXPECT_LT(took, k.asked * std::uint64_t{kPrinterStallMs} + 1000);
    std::string shown = fifo.string();
    if (shown.size() > 60) shown = "..." + shown.substr(shown.size() - 57);
    EXPECT_TRUE(BarShows(Cp437("Impression abandonnée : l'imprimante ne répond pas (" + shown + ")")));
    EXPECT_FALSE(LPT1().IsOpen());
    EXPECT_EQ(EXNCOURBE, 2);
    if (reader >= 0) ::close(reader);
  }
}

// Esc at the question of a missing printer says that nothing is printed.
TEST_F(Table, EscapeWithoutAPrinterSaysThePrintingIsAbandoned) {
  Graph();
  Curve(1, 2, "", 3, [](int) { return 5000; });
  PAR[2] = 0;
  Keys("Down Down Enter Esc");
  Run(IMPRIMER);
  EXPECT_TRUE(BarShows(Cp437("Impression abandonnée")));
}

}  // namespace
}  // namespace kx
