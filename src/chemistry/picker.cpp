/*
 * Lets the user move a highlighted cell over a scrolling window of the product catalogue and
 * choose a product, or open a screen with its constants. PickFromCatalogue repeats page title,
 * highlight and one key; Picker holds the position, and its moves keep the current row inside the
 * 13 visible ones. The information screen builds its text first, scrolls through it in a key loop
 * of its own, and redraws the grid before handing control back.
 */
#include "chemistry/picker.h"

#include <cstdio>

#include "frame/textui.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace kx {
namespace {

constexpr int kVisibleRows = 13;
constexpr int kLastRow = 62;       // reachable row; 63 and 64 are never shown
constexpr int kLastShownRow = 61;  // the grid itself never draws row 62
constexpr int kInfoWidth = 47;
constexpr int kInfoLines = 42;
constexpr int kMaxPartners = 40;


std::string Blanks(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

void WriteAt(int x, int y, std::string_view s) {
  GotoXY(x, y);
  Write(s);
}

std::string Fit(std::string s, int width) {
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

// Four characters up to 99.9, the same width as the blanks PartnerLine puts for a missing value,
// so the columns stay aligned.
std::string Num41(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%4.1f", v);
  return buf;
}

void WriteCell(const CatalogueGrid& grid, int column, int row, int first) {
  WriteAt(CellX(column), CellY(row, first), grid[GridEntry(column, row)].CNOM.view());
}

// pKs and log beta 1..6 of a pair, 0 where there is none.
std::vector<double> PairValues(const PksRecord& r) {
  std::vector<double> v{PksValue(r.pks_tenths)};
  for (int n = 1; n <= 6; ++n) v.push_back(LogBetaValue(r.logb_fifths[n]));
  return v;
}

double Sum(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s;
}

// The name takes 11 characters and each of the seven values 5, separator included: 11 + 35 = 46,
// padded to 47.
std::string PartnerLine(std::string name, const std::vector<double>& values) {
  std::string line = Fit(std::move(name), 11);
  for (double x : values) line += Cp437("│") + (x != 0 ? Num41(x) : "    ");
  return Fit(line, kInfoWidth);
}

std::string TableHeader(const ST12& heading) {
  return "  " + heading + Cp437("  │pKs │ ß1 │ ß2 │ ß3 │ ß4 │ ß5 │ ß6 ");
}

struct Picker {
  const CatalogueGrid& grid;
  int column = 1, row = 1, first = 1;
  // Starts on a neighbour of the first cell, so the first Highlight repaints a cell that is
  // already plain.
  int prev_column = 2, prev_row = 1;

  void Highlight() {
    // The previous cell goes back to normal first, so that a refused move
    // (previous = current) leaves the cell highlighted.
    INVERSE(false);
    // After a scroll the previous cell can lie outside the window, where writing it would spoil
    // the screen around the box.
    if (prev_row >= first && prev_row <= first + kVisibleRows - 1) WriteCell(grid, prev_column, prev_row, first);
    SINVERSE();
    WriteCell(grid, column, row, first);
    INVERSE(false);
    GotoXY(CellX(column), CellY(row, first));
  }

  void ShowPage() {
    INVERSE(false);
    // The page follows from the top row alone: 1 gives page 1, 14 page 2 and 53 page 5; a
    // row-by-row scroll already reaches page 2 with row 13 on top.
    int page = first / kVisibleRows + 1;
    std::string title = page <= 2 ? TMM[12].str() : page <= 4 ? TMM[13].str() : TMC[22].str() + Blanks(19);
    WriteAt(33, 5, TMC[88].str() + std::to_string(page) + "/5 : " + title);
  }

  void Bell() { Write("\a"); }

  void Down() {
    // KEPT: scrolling row by row stops with row 49 on top, while PgDn brings
    // row 53 there; row 62 is then reached only by moving down within the page.
    if (row >= kLastRow) return Bell();
    if (row < first + kVisibleRows - 1) {
      ++row;
    } else if (first <= 48) {
      ++row;
      ++first;
      ShowCatalogueRows(grid, first);
    } else {
      Bell();
    }
  }
  void Up() {
    if (first < row) {
      --row;
    } else if (first >= 2) {
      --row;
      --first;
      ShowCatalogueRows(grid, first);
    } else {
      Bell();
    }
  }
  void PageDown() {
    // Row 48 is the last from which a jump of 13 still lands on a drawn row, 61.
    if (row > 48) return Bell();
    row += kVisibleRows;
    first += kVisibleRows;
    ShowCatalogueRows(grid, first);
  }
  void PageUp() {
    if (first < 14) return Bell();
    row -= kVisibleRows;
    first -= kVisibleRows;
    ShowCatalogueRows(grid, first);
  }

  // Returns true when the picker ends; `chosen` tells how.
  bool Key(char c, bool& chosen) {
    if (c == key::CR) {
      chosen = true;
      return true;
    }
    // Returns before the previous cell is updated; the grid comes back plain, and the next
    // Highlight marks the same cell again.
    if (c == 'C' || c == 'c') {
      ShowProductInfo(grid, GridEntry(column, row), first);
      return false;
    }
    // An extended key arrives as zero followed by its scan code, which replaces it for the switch.
    if (c == 0 && KeyPressed()) c = ReadKey();
    prev_column = column;
    prev_row = row;
    switch (static_cast<unsigned char>(c)) {
      case key::ESC:
      case '7':
      case scan::HOME:  // KEPT: Home leaves the picker, as Esc does
        return true;
      case '2':
      case scan::DOWN:
        Down();
        break;
      case '3':
      case scan::PGDN:
        PageDown();
        break;
      case '4':
      case scan::LEFT:
        if (column == 1) return true;
        --column;
        break;
      case '6':
      case scan::RIGHT:
        if (column == 4)
          Bell();
        else
          ++column;
        break;
      case '8':
      case scan::UP:
        Up();
        break;
      case '9':
      case scan::PGUP:
        PageUp();
        break;
      case scan::F1:
        AIDE();
        break;
      default:
        break;
    }
    return false;
  }
};

}  // namespace

void ShowCatalogueRows(const CatalogueGrid& grid, int first) {
  INVERSE(false);
  for (int y = 7; y <= 19; ++y) WriteAt(31, y, Blanks(kInfoWidth));
  for (int e = GridEntry(1, first); e <= CatalogueGrid::hi; ++e) {
    int r = (e - 1) / kGridCols + 1;
    if (r >= first + kVisibleRows || r > kLastShownRow) break;
    WriteCell(grid, (e - 1) % kGridCols + 1, r, first);
  }
}

bool PickFromCatalogue(const CatalogueGrid& grid, int& column, int& row) {
  Picker p{grid};
  ShowCatalogueRows(grid, p.first);
  MES(TML[9]);
  bool chosen = false;
  for (;;) {
    // The title is drawn before Highlight because that call leaves the cursor on the cell, and at
    // each turn because the information screen writes over it.
    p.ShowPage();
    p.Highlight();
    if (p.Key(ReadKey(), chosen)) break;
  }
  INVERSE(false);
  GotoXY(1, 24);
  ClrEol();
  p.prev_column = p.column;
  p.prev_row = p.row;
  if (p.row >= p.first && p.row <= p.first + kVisibleRows - 1) WriteCell(grid, p.column, p.row, p.first);
  column = p.column;
  row = p.row;
  return chosen;
}

std::vector<std::string> ProductInfoLines(const CatalogueGrid& grid, int entry) {
  std::vector<std::string> text(kInfoLines + 1, Blanks(kInfoWidth));  // [1..42]
  const INPROD& e = grid[entry];
  int a = e.CIAB, l = e.CIPR, m = e.CJPR;
  if (a != 0) {
    PkaRecord r = ReadPka(a);
    std::string line;
    for (int j = 1; j <= 4; ++j) {
      if (r.pk_tenths[j] == 0) continue;
      // Four values need 9 + 3 x 11 = 42 characters, within the 47 of the line.
      line += (j == 1 ? " pK1=" : ";  pK" + std::to_string(j) + "=") + Num41(PkValue(r.pk_tenths[j]));
    }
    text[1] = Fit(line, kInfoWidth);
  }
  int next = 3;
  auto add = [&](std::string name, const std::vector<double>& values) {
    // More than 40 partners cannot happen with 40 cation columns and 40
    // ligand rows, except through duplicate cation products: those are dropped.
    if (next <= kInfoLines) text[static_cast<std::size_t>(next++)] = PartnerLine(std::move(name), values);
  };
  if (l > 0) {
    text[2] = Fit(TableHeader(TMC[22]), kInfoWidth);
    for (int f = 100; f <= 255; ++f) {
      const INPROD& partner = grid[f];
      if (partner.CJPR == 0) continue;
      std::vector<double> v = PairValues(ReadPks(l, partner.CJPR));
      if (Sum(v) > 0) add(partner.CNOM.str(), v);
    }
  }
  if (m > 0) {
    // KEPT: a product that is both ligand and cation has its cation list
    // written over the ligand list from line 3 on.
    text[2] = Fit(TableHeader(TMC[23]), kInfoWidth);
    next = 3;
    // Row 1 is hydroxide and gets its name here; the loop over the other rows therefore starts at
    // 2.
    std::vector<double> v = PairValues(ReadPks(1, m));
    if (Sum(v) > 0) add("HO-", v);
    for (int i = 2; i <= kPksRows; ++i) {
      v = PairValues(ReadPks(i, m));
      if (Sum(v) <= 0) continue;
      std::string name = LigandRowName(grid, i);
      if (!name.empty()) add(name, v);
    }
  }
  return text;
}

void ShowProductInfo(const CatalogueGrid& grid, int entry, int first) {
  const INPROD& e = grid[entry];
  MES(TML[7]);
  INVERSE(false);
  for (int y = 5; y <= 7; ++y) WriteAt(31, y, Blanks(kInfoWidth));
  WriteAt(50, 5, entry == 1 ? std::string("HO-") : e.CNOM.str());
  // Without acid-base data the table moves up two rows: its header lands on row 7 and the list
  // starts on row 8. Two lines are written there first, so the header and the list must come after
  // them to cover them.
  int offset = -2;
  if (e.CIAB != 0) {
    offset = 0;
    WriteAt(31, 6, Fit(Blanks(10) + TMM[44].str() + Blanks(17), kInfoWidth));
    WriteAt(50, 5, ReadPka(e.CIAB).name.str() + Blanks(5));
  }
  std::vector<std::string> text = ProductInfoLines(grid, entry);
  WriteAt(31, 7, text[1]);
  WriteAt(31, 8, Fit(Blanks(10) + TMM[43].str() + Blanks(14), kInfoWidth));
  WriteAt(31, 9 + offset, text[2]);
  // KEPT: the list scrolls over its 40 slots, not over the partners found,
  // so it can show blank lines past the last one.
  int s = 1;
  for (;;) {
    for (int k = 0; k < 10; ++k) {
      int partner = s + k;
      WriteAt(31, 10 + offset + k, partner <= kMaxPartners ? text[static_cast<std::size_t>(partner + 2)] : Blanks(kInfoWidth));
    }
    char c = CAR();  // F1 is handled by CAR itself
    if (c == key::CR || c == key::ESC) break;
    switch (c) {
      case 'P':
      case '2':
        if (s <= 30) ++s;
        break;
      case 'Q':
      case '3':
        // Paging from the top goes 1, 11, 21, 31 and back to 1; from 30 it reaches 40, with nine
        // blank lines below.
        s = s > 30 ? 1 : s + 10;
        break;
      case 'H':
      case '8':
        if (s > 1) --s;
        break;
      case 'I':
      case '9':
        s = s <= 10 ? 1 : s - 10;
        break;
      default:
        break;
    }
  }
  WriteAt(50, 5, Blanks(11));
  WriteAt(31, 20, Blanks(46));
  // ShowCatalogueRows clears rows 7 to 19 only, so row 6 is blanked here.
  WriteAt(31, 6, Blanks(kInfoWidth));
  ShowCatalogueRows(grid, first);
  MES(TML[9]);
}

}  // namespace kx
