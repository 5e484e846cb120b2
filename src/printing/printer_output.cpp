/*
 * Formats the equilibrium constants and the curve values as CP437 text for LPT1, which the caller
 * must have opened. PrintTable first tests the printer with PrinterLineFeed, adds the legend and
 * ConstantsBlock when CALCULE is set, then prints the column key, the header and the rows. Text
 * goes through PrinterLine to PrinterWrite. A failed write and Esc both end in print_state.abort,
 * which the row loop tests after each row.
 */
#include "printing/printer_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/textui.h"
#include "graphtools/curve_tools.h"
#include "graphics/graphics.h"
#include "platform/keyboard.h"
#include "platform/printer.h"

namespace kx {
namespace {

const char* const kStarLine = "         ************************** ";
constexpr std::size_t kPrinterColumns = 80;  // characters of a printed line

std::string Box(int n) { return std::string(static_cast<std::size_t>(n), '\xC4'); }  // ─
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Pads on the left, so 7 in width 3 becomes two blanks and the digit; a longer number is kept
// whole.
std::string Padded(long v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

// Axis title of a quantity; blank for a code no axis has.
std::string_view Quantity(int q) { return q >= AXY.lo && q <= AXY.hi ? AXY[q].view() : std::string_view(); }

// Four decimals would leave too few digits of a small value, so up to 0.01 in magnitude TRAITE
// writes it; 0.0101 already takes the fixed form.
std::string Value(double v) { return std::fabs(v) <= 0.01 ? TRAITE(v, 8) : Fixed(v, 8, 4); }

}  // namespace

// width is a minimum: 12345.678 in width 8 with 4 decimals takes 10 characters and shifts the
// columns after it.
std::string Fixed(double x, int width, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, x);
  return buf;
}

void PrinterWrite(std::string_view bytes) {
  PrinterPort& port = LPT1();
  // After a failure later writes return here, which keeps the message from being shown again for
  // each line.
  if (port.Failed()) return;
  if (!port.Write(bytes)) {
    print_state.abort = true;
    MESGR(port.error());
  }
}

void PrinterLine(std::string_view text) {
  PrinterWrite(text);
  PrinterWrite("\r\n");
}

bool PrinterNotReady() {
  MESGR(TML[6]);
  if (ReadKey() == key::ESC) {
    print_state.abort = true;
    return false;
  }
  MESGR(LEGENDE);
  return true;
}

void PrinterLineFeed() {
  do {
    print_state.line_feed_failure = false;
    LPT1().Retry();
    LPT1().Write("\r\n");
    if (print_state.abort) {
      // Given up while the printer's own wait asked (PrinterNotReady).
      print_state.line_feed_failure = true;
      MESGR(LPT1().error());
      break;
    }
    // Without a declared printer the line feed counts as failed even if the write succeeded.
    // Nothing in this loop changes PAR[2], so only Esc leaves it then.
    if (LPT1().Failed() || PAR[2] == 0) {
      print_state.line_feed_failure = true;
      MESGR(PAR[2] == 0 ? std::string_view(Cp437("Aucune imprimante n'est déclarée dans conf.fic : Esc pour abandonner"))
                        : TML[6].view());
      if (ReadKey() == key::ESC) print_state.abort = true;
      if (print_state.abort) MESGR(Cp437("Impression abandonnée"));
      else MESGR(LEGENDE);
    }
  } while (!print_state.abort && print_state.line_feed_failure);
}

void ConstantsBlock() {
  PrinterLine(kStarLine);
  PrinterLine(Blanks(11) + TMM[49]);
  PrinterLine(kStarLine);
  PrinterLine();
  PrinterLine(Blanks(12) + TMM[44]);
  PrinterLine(Blanks(12) + Box(22));
  int nct = std::clamp<int>(NCT, 0, PPKA.hi);
  for (int p = 1; p <= nct; ++p) {
    // A constituent is listed only if its first or second pKa is set; 0 stands for no constant, as
    // in the loop below.
    if (PPKA[p][1] == 0 && PPKA[p][2] == 0) continue;
    // The names of constituents are five apart, at 3, 8, 13 and so on; those of complexes start at
    // 33 and those of precipitates at 45.
    std::string line = CTNOM[5 * p - 2] + ": ";
    for (int q = 1; q <= 4; ++q)
      if (PPKA[p][q] != 0) line += "pKa" + std::to_string(q) + " =" + Fixed(PPKA[p][q], 5, 2) + "  ";
    PrinterLine(line);
  }
  PrinterLine();
  if (NCPLX > 0) {
    std::string rule = Blanks(10) + Box(27);
    PrinterLine(rule);
    PrinterLine(Blanks(10) + TMM[50]);
    PrinterLine(rule);
    for (int p = 1; p <= std::min<int>(NCPLX, PPKD.hi); ++p)
      PrinterLine(CTNOM[32 + p] + Cp437("    log(ß) = ") + Fixed(PPKD[p], 6, 3));
  }
  if (NPR > 0) {
    PrinterLine();
    std::string rule = Blanks(11) + Box(24);
    PrinterLine(rule);
    PrinterLine(Blanks(11) + TMM[51]);
    PrinterLine(rule);
    for (int p = 1; p <= std::min<int>(NPR, PPKS.hi); ++p)
      PrinterLine(CTNOM[44 + p] + "     pKs = " + Fixed(PPKS[p], 6, 3));
  }
}

void PrintTable() {
  // Tested before any text is sent, so giving up here prints nothing of the table.
  PrinterLineFeed();
  if (print_state.abort) return;
  if (CALCULE) {
    PrinterWrite(LEGENDE);
    PrinterWrite("\r\n\r\n\r\n");
    ConstantsBlock();
  }
  int last = std::clamp<int>(EXNCOURBE, 1, XE[1].hi);
  // Eight curves at most: with 10 held, curves 3 to 10 are printed.
  int first = std::max(last - 7, 1);
  PrinterLine();
  PrinterLine();
  PrinterLine(kStarLine);
  PrinterLine(Blanks(11) + TMM[52]);
  PrinterLine(kStarLine);
  PrinterLine();

  // A loaded graph has no titration of its own behind it: STRES and ACPT
  // are the last sweep's, so its rows are the points its last curve holds.
  const bool loaded = g_state.files.CHARGE && !CALCULE;
  const int held_rows = std::clamp<int>(YEI[2][last], 1, 248);
  // The column key, broken between its entries where the printer's line
  // would wrap in the middle of a name.
  std::string key = "  1 : " + std::string(Quantity(CHCOURBE[3]));
  for (int i = first; i <= last; ++i) {
    int q = TYPECOURBE[i] % 20;
    // Column 1 is the abscissa, so the first curve printed is column 2: when first is 3, curve 10
    // is column 9.
    std::string entry = "  " + std::to_string(i - first + 2) + " : " + std::string(Quantity(q));
    if (GroupedByName(q)) entry += NOMCOURBE[i].view();
    if (key.size() + entry.size() > kPrinterColumns) {
      PrinterLine(key);
      key.clear();
    }
    key += entry;
  }
  PrinterLine(key);
  PrinterLine();
  PrinterLine();
  std::string header = Cp437(" N°│   1    │");
  for (int i = first; i <= last; ++i) header += "    " + std::to_string(i - first + 2) + Cp437("   │");
  if (NPR > 0 && !loaded) header += "Prts";
  PrinterLine(header);

  bool simulated_last = XEI[1][last] == 0;
  int npr = loaded ? 0 : std::clamp<int>(NPR, 0, ACPT[1].hi);
  // Points start at index 3, hence the row number r - 2.
  int r = 3;
  do {
    // The row being built is still printed after Esc; the loop condition then ends the table.
    if (KeyPressed() && ReadKey() == key::ESC) print_state.abort = true;
    // One abscissa serves the whole row, that of the last curve.
    std::string row = Padded(r - 2, 3) + Cp437("│") + Value(XE[r][last]) + Cp437("│");
    for (int j = first; j <= last; ++j) row += Value(YE[r][j]) + Cp437("│");
    // Appends the number of each precipitate flagged in ACPT at this point, so 1 and 3 together
    // print as 13.
    if (npr > 0 && simulated_last)
      for (int p = 1; p <= npr; ++p)
        if (ACPT[r][p]) row += std::to_string(p);
    PrinterLine(row);
    // An empty ruled line follows rows 19, 39 and so on.
    if ((r - 1) % 20 == 0) {
      std::string separator = Cp437("   │");
      for (int j = first - 1; j <= last; ++j) separator += Cp437("        │");
      PrinterLine(separator);
    }
    ++r;
  } while (!print_state.abort && (loaded ? r - 2 <= held_rows : STRES[r][1] != 0) && r != 250);
}

}  // namespace kx
