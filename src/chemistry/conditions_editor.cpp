#include "chemistry/conditions_editor.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chemistry/model.h"
#include "chemistry/names.h"
#include "chemistry/new_product.h"
#include "frame/textui.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace kx {
namespace {

constexpr int kCells = 220;

void At(int x, int y, std::string_view s) {
  GotoXY(x, y);
  Write(s);
}

// A constant: width 4, one decimal.
std::string Num(double v) {
  // The width is a minimum: 9.3 gives " 9.3", but 105.5 takes five characters and runs over the
  // separator on its right.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%4.1f", v);
  return buf;
}

// KEPT: a two-digit coefficient (complexes allow 19) covers the separator.
std::string Coef(int n) { return "  " + std::to_string(n) + " "; }

// Four columns wide like Num, so it fully covers a four-column constant drawn there before.
const char* const kEmpty = "  - ";

EditorCell& Cell(int c) { return editor_cells[c]; }

bool Exists(int c) { return c >= 1 && c <= kCells && Cell(c).exists; }

// Columns shown in zone 3: those held plus one empty column for a new entry, up to the capacity.
// NPR = 2 gives 3; NPR = 6 gives 6, with no empty column left. C4 does the same for the complexes.
int C3() { return std::min(NPR + 1, 6); }
int C4() { return std::min(NCPLX + 1, 12); }

// Table rows of zones 3 and 4: H+, HO-, the constituents, and row 9.
template <class F>
void ForEachRow(F f) {
  // Row 9 keeps its number whatever NCT is. With NCT = 2 the rows visited are 1, 2, 3, 4 and 9,
  // and Build needs longer vertical moves to cross the unused rows.
  for (int i = 1; i <= NCT + 2; ++i) f(i);
  f(9);
}

// --- Cell classes -------------------------------------------------------------
// Zone 2: cell 5r + 1 + j (r = 1..7 table row, j = 0 row head, 1..4 pK).
// Zone 3: cell 7i + 34 + j (i = 1..9, j = 0 row head, 1..6 column).
// Zone 4: cell 13i + 91 + j (i = 1..9, j = 0 row head, 1..12 column).

struct Place {
  int zone = 0;
  int row = 0;  // r in zone 2, i in zones 3 and 4
  int col = 0;  // j
};

// Inverts the cell formulas above. Cell 58 is in zone 3: 58 - 34 = 24, which is row 3, column 3.
// Menu cells return row 0 and column 0, so callers must test the zone as well as the column.
Place PlaceOf(int c) {
  Place p;
  p.zone = EditorZone(c);
  switch (p.zone) {
    case 2:
      p.row = (c - 1) / 5;
      p.col = (c - 1) % 5;
      break;
    case 3:
      p.row = (c - 34) / 7;
      p.col = (c - 34) % 7;
      break;
    case 4:
      p.row = (c - 91) / 13;
      p.col = (c - 91) % 13;
      break;
    default:
      break;
  }
  return p;
}

// Constituent whose row head this is (0 for H2O, H+, HO-, pKs, log beta and other cells).
int ConstituentOfHead(int c) {
  // Zone 2 has one fixed row above the constituents and zones 3 and 4 have two, hence the
  // different subtractions. Cells 16 and 62 are both heads of constituent 2: row 3 - 1 and row 4 -
  // 2.
  Place p = PlaceOf(c);
  if (p.col != 0) return 0;
  if (p.zone == 2 && p.row >= 2) return p.row - 1;
  if ((p.zone == 3 || p.zone == 4) && p.row >= 3 && p.row <= 8) return p.row - 2;
  return 0;
}

// Row 1 is left out because it belongs to H2O; its one constant, in cell 7, is handled separately.
bool IsPkCell(int c) {
  Place p = PlaceOf(c);
  return p.zone == 2 && p.row >= 2 && p.col >= 1;
}

// Row 9 is left out because it holds the constants, which have their own entry routine and limits.
bool IsCoefficientCell(int c, int zone) {
  Place p = PlaceOf(c);
  return p.zone == zone && p.row >= 1 && p.row <= 8 && p.col >= 1;
}

// --- Model edits ---------------------------------------------------------------

void RemoveComplex(int c) {
  // The later columns slide left so that the complexes held stay contiguous in 1..NCPLX. The shift
  // runs to column 12 rather than NCPLX so that coefficients already typed in the empty column
  // follow them.
  for (int k = c; k < 12; ++k) {
    PPKD[k] = PPKD[k + 1];
    for (int r = 1; r <= 7; ++r) PXST[r][k] = PXST[r][k + 1];
  }
  PPKD[12] = 0;
  for (int r = 1; r <= 7; ++r) PXST[r][12] = 0;
  --NCPLX;
}

// The same shift over six columns. The caller must pass p in 1..NPR, because NPR is lowered
// whatever p is.
void RemovePrecipitate(int p) {
  for (int k = p; k < 6; ++k) {
    PPKS[k] = PPKS[k + 1];
    for (int r = 1; r <= 7; ++r) PXPR[r][k] = PXPR[r][k + 1];
  }
  PPKS[6] = 0;
  for (int r = 1; r <= 7; ++r) PXPR[r][6] = 0;
  --NPR;
}

// Row 1 is negative when it counts HO-, so absolute values are needed: coefficients -2, 1 and 1
// give 4 and do not cancel out.
int AbsCoefficientSum(int c) {
  int sum = 0;
  for (int r = 1; r <= NCT + 1; ++r) sum += std::abs(PXST[r][c]);
  return sum;
}

// Removes the complexes whose log beta per particle is below the filter
// level (FILTRE, or -5 when it is 0).
void FilterComplexes() {
  // With FILTRE = 2, a log beta of 5 over a sum of 4 gives 1.25 and is removed, while 8 over 4
  // gives exactly 2 and stays.
  const double f = FILTRE == 0 ? -5.0 : FILTRE;
  // The index does not advance after a removal, since the next complex has just moved into the
  // same column.
  for (int c = 1; c <= NCPLX;) {
    const int sum = AbsCoefficientSum(c);
    // A complex without coefficients has no ratio: it stays, and accepting
    // refuses it until it is deleted.
    if (sum > 0 && f > PPKD[c] / sum)
      RemoveComplex(c);
    else
      ++c;
  }
}

// Number of acidities: the last pK that is set. Kept from the table itself so
// that it can never count beyond the four places.
void RecountPk(int k) {
  // This is the position of the last non-zero pK, not a count of them: 4.5, 0, 9.0, 0 gives 3.
  PNPK[k] = 0;
  for (int j = 1; j <= 4; ++j)
    if (PPKA[k][j] != 0) PNPK[k] = static_cast<integer>(j);
}

// Counts the species taking part in one column. H+ and HO- share row 1, so together they count for
// one at most.
template <int Rows, int Cols>
int NonZeroIn(const Tab<Tab<integer, 1, Cols>, 1, Rows>& table, int col) {
  int n = 0;
  for (int r = 1; r <= NCT + 1; ++r)
    if (table[r][col] != 0) ++n;
  return n;
}

// Every column held needs a non-zero constant and two or three species. Without constituents, no
// precipitate or complex may remain.
bool ModelValid() {
  if (NCT <= 0 && (NCPLX > 0 || NPR > 0)) return false;
  for (int c = 1; c <= NCPLX; ++c) {
    const int n = NonZeroIn(PXST, c);
    if (PPKD[c] == 0 || n < 2 || n > 3) return false;
  }
  // Coefficients typed in the empty column before its constant block acceptance, since that column
  // is not yet counted in NCPLX. The test is skipped at 12, where there is no next column.
  if (NCPLX < 12 && NonZeroIn(PXST, NCPLX + 1) != 0) return false;
  for (int p = 1; p <= NPR; ++p) {
    const int n = NonZeroIn(PXPR, p);
    if (PPKS[p] == 0 || n < 2 || n > 3) return false;
  }
  if (NPR < 6 && NonZeroIn(PXPR, NPR + 1) != 0) return false;
  return true;
}

// Waits for a key and leaves it for the next read.
void WaitForKeyKept() {
  Machine& m = M();
  while (!KeyPressed()) m.presenter().WaitForKey(m);
}

// --- The editor -------------------------------------------------------------

class ConditionsEditor {
 public:
  explicit ConditionsEditor(bool increments) : inc_(increments) {}
  void Run();

 private:
  void Build();
  void SetOffsets();
  std::string Text(int c) const;
  // The leading "*" of an increment goes on the separator column to the left, so its digits still
  // begin at EntryX, where values are typed.
  int ScreenX(int c) const { return Cell(c).x + editor_dx[EditorZone(c)] - (Cell(c).shows_increment ? 1 : 0); }
  int EntryX(int c) const { return Cell(c).x + editor_dx[EditorZone(c)]; }
  int ScreenY(int c) const { return Cell(c).y + editor_dy[EditorZone(c)]; }
  // Build gives zones 3 and 4 their cells even in the compact layout; this test is what keeps them
  // off the screen.
  bool Drawn(int c) const { return Exists(c) && !(editor_compact && EditorZone(c) > 2); }
  void DrawCell(int c, bool current) const;
  void DrawBox(int zone, bool current) const;
  void DrawZone(int zone) const;
  void DrawAll() const;
  void Rebuild() {
    Build();
    DrawAll();
  }
  void Move(EditorMove m);
  void GoTo(int target);
  void Key(char k);
  void Accept();
  void AddProduct();
  void Delete();
  void PkEntry(int c, char key);
  void ConstantEntry(int c, char key, bool pks);
  void CoefficientEntry(int c, char key, bool precipitate);
  void Rename(int c, char key);
  // Reads a real at the cell until lo < value < hi; the start key is passed
  // again at each attempt.
  double ReadConstant(int c, char key, double start, double lo, double hi) const;

  bool inc_;
  // Ends the loop of Run once the current key has been handled; set on accept, on the leave
  // command and on Esc.
  bool stop_ = false;
};

// Every cell is reset first, so flags set while typing, such as shows_increment, are lost and the
// rest is derived again from the model and the mode.
void ConditionsEditor::Build() {
  // One selected product with CIND 254 or a non-zero CJPR is enough to clear this. Rename sets
  // CIND to 254, so after a product is renamed the next Build leaves the compact layout.
  PABSEUL = true;
  for (int a = 1; a <= NCTD; ++a)
    if (SELPROD[a].CIND == 254 || SELPROD[a].CJPR != 0) PABSEUL = false;
  editor_compact = PABSEUL && PAR[13] == 0;
  for (int c = 1; c <= kCells; ++c) Cell(c) = EditorCell{};

  // Zone 1, the menu.
  static constexpr int kMenuX[5] = {0, 10, 20, 31, 51};
  for (int c = 1; c <= 4; ++c) {
    EditorCell& e = Cell(c);
    // In the increments mode cells 3 and 4 do not exist, but DrawBox still takes the right edge of
    // the menu frame from cell 4, so they need a position.
    e.x = static_cast<integer>(inc_ && c >= 3 ? 11 : kMenuX[c]);
    // With five or six constituents the acid-base frame starts at row 3 or 2 in the full layout.
    // The menu then moves up to row 1, and DrawBox leaves out its frame, which would take rows 1
    // to 3.
    e.y = static_cast<integer>(NCT > 4 ? 1 : 2);
    e.exists = e.editable = c <= 2 || !inc_;
    if (c >= 2) e.move[kMoveLeft] = -1;
    if (c <= 3) e.move[kMoveRight] = 1;
    // Steps over the two absent menu cells: 2 + 4 = 6, the head of the first acid-base row.
    if (inc_ && c == 2) e.move[kMoveRight] = 4;
    e.move[kMoveDown] = 5;
    e.move[kMovePgDn] = 5;
  }

  // Zone 2, the acid-base table: H2O then the constituents.
  for (int r = 1; r <= NCT + 1; ++r) {
    const int h = 5 * r + 1;
    // The table is aligned at the bottom: its last row, r = NCT + 1, is at y = 10 for any NCT, and
    // more constituents extend it upwards.
    const integer y = static_cast<integer>(r - NCT + 9);
    EditorCell& head = Cell(h);
    head.x = 3;
    head.y = y;
    head.exists = true;
    head.editable = !inc_;
    head.move[kMoveRight] = 1;
    head.move[kMoveUp] = -5;
    head.move[kMoveDown] = 5;
    head.move[kMovePgUp] = static_cast<integer>(-5 * r);
    head.move[kMovePgDn] = 35;
    for (int j = 1; j <= 4; ++j) {
      EditorCell& e = Cell(h + j);
      e.x = static_cast<integer>(5 * j + 10);
      e.y = y;
      e.exists = true;
      e.move[kMoveLeft] = -1;
      // From the fourth pK the cursor passes to the head of the precipitate row on the same screen
      // line. For r = 2, cell 15 + 40 = 55, which is row 3 of zone 3, the same constituent.
      e.move[kMoveRight] = static_cast<integer>(j < 4 ? 1 : 2 * r + 36);
      e.move[kMoveUp] = -5;
      e.move[kMoveDown] = 5;
      e.move[kMovePgUp] = static_cast<integer>(-5 * r - j);
      e.move[kMovePgDn] = 35;
    }
  }

  // Zone 3, the precipitates.
  const int c3 = C3();
  // The extra distance over the unused rows. With NCT = 2 it is 28, so Down from row 4 adds 35
  // cells, five rows of 7, and reaches row 9. Up from row 9 makes the same jump back.
  const int cp = 42 - 7 * NCT;
  ForEachRow([&](int i) {
    const int h = 7 * i + 34;
    const integer y = static_cast<integer>(i == 9 ? 11 : i - NCT + 8);
    const integer up = static_cast<integer>(i == 9 ? -cp - 7 : -7);
    const integer down = static_cast<integer>(i == NCT + 2 ? cp + 7 : 7);
    EditorCell& head = Cell(h);
    head.x = 37;
    head.y = y;
    head.exists = head.editable = true;
    // Leads to the fourth pK on the same line: row 3 is cell 55, and 55 - 40 = 15. Row 1 goes to
    // cell 10. Row 9 aims at cell 40, and if that does not exist Move walks back to the last pK
    // cell that does.
    head.move[kMoveLeft] = static_cast<integer>(i == 1 ? -31 : i == 9 ? -57 : -2 * i - 34);
    head.move[kMoveRight] = 1;
    head.move[kMoveUp] = up;
    head.move[kMoveDown] = down;
    head.move[kMovePgUp] = static_cast<integer>(6 - h);
    head.move[kMovePgDn] = 63;
    for (int j = 1; j <= c3; ++j) {
      EditorCell& e = Cell(h + j);
      e.x = static_cast<integer>(5 * j + 44);
      e.y = y;
      e.exists = true;
      e.move[kMoveLeft] = -1;
      // From the last column shown to the head of the same row in zone 4. For i = 3 and c3 = 2,
      // cell 57 + 73 = 130 = 13 * 3 + 91.
      e.move[kMoveRight] = static_cast<integer>(j < c3 ? 1 : 6 * i - c3 + 57);
      e.move[kMoveUp] = up;
      e.move[kMoveDown] = down;
      e.move[kMovePgUp] = static_cast<integer>(6 - h - j);
      e.move[kMovePgDn] = 63;
    }
  });

  // Zone 4, the complexes.
  const int c4 = C4();
  // The same crossing of unused rows as in zone 3, with rows of 13 cells.
  const int cc = 78 - 13 * NCT;
  ForEachRow([&](int i) {
    const int h = 13 * i + 91;
    // This table is aligned at the top: the constituents go down from y = 16, and the log beta row
    // comes just below the last one, at y = NCT + 16.
    const integer y = static_cast<integer>(i == 9 ? NCT + 16 : i + 13);
    const integer up = static_cast<integer>(i == 9 ? -cc - 13 : -13);
    const integer down = static_cast<integer>(i == 9 ? 0 : i == NCT + 2 ? cc + 13 : 13);
    EditorCell& head = Cell(h);
    head.x = 3;
    head.y = y;
    head.exists = head.editable = true;
    head.move[kMoveLeft] = static_cast<integer>(NPR - 6 * i - 55);
    head.move[kMoveRight] = 1;
    head.move[kMoveUp] = up;
    head.move[kMoveDown] = down;
    head.move[kMovePgUp] = static_cast<integer>(98 - h);
    for (int j = 1; j <= c4; ++j) {
      EditorCell& e = Cell(h + j);
      e.x = static_cast<integer>(5 * j + 10);
      e.y = y;
      e.exists = true;
      e.move[kMoveLeft] = -1;
      e.move[kMoveRight] = static_cast<integer>(j < c4 ? 1 : 0);
      e.move[kMoveUp] = up;
      e.move[kMoveDown] = down;
      e.move[kMovePgUp] = static_cast<integer>(98 - h - j);
    }
  });

  // Editable flags.
  Cell(7).editable = true;
  // A pK can be edited where one is set and in the place just after it, so the places fill from
  // left to right. With 4.8 alone, places 1 and 2 are open and 3 and 4 are closed.
  for (int k = 1; k <= NCT; ++k)
    for (int j = 1; j <= 4; ++j)
      if (PPKA[k][j] != 0) {
        const int c = 5 * (k + 1) + 1 + j;
        Cell(c).editable = Cell(c).has_value = true;
        if (j < 4) Cell(c + 1).editable = true;
      }
  for (int p = 1; p <= NPR; ++p) Cell(97 + p).editable = Cell(97 + p).has_value = true;
  for (int c = 1; c <= NCPLX; ++c) Cell(208 + c).editable = Cell(208 + c).has_value = true;
  // The whole first empty column is opened, coefficients and constant. Coefficients of the columns
  // already held stay closed; ConstantEntry reopens those of a column it has just made.
  if (NPR < 6) ForEachRow([&](int i) { Cell(7 * i + 34 + NPR + 1).editable = true; });
  if (NCPLX <= 11) ForEachRow([&](int i) { Cell(13 * i + 91 + NCPLX + 1).exists = Cell(13 * i + 91 + NCPLX + 1).editable = true; });

  // The increments mode edits constants only: no coefficient, no row head of
  // the precipitate and complex tables (applied last, over the flags above).
  if (inc_) {
    for (int c = 41; c <= 97; ++c) Cell(c).editable = false;
    for (int c = 104; c <= 208; ++c) Cell(c).editable = false;
  }
  SetOffsets();
}

void ConditionsEditor::SetOffsets() {
  const int s = NPR + NCPLX;
  editor_dx[1] = static_cast<integer>(inc_ ? 20 : 0);
  editor_dy[1] = 0;
  editor_dy[2] = static_cast<integer>(editor_compact ? 3 : 0);
  editor_dx[2] = static_cast<integer>(s <= 5 ? 21 : 0);
  // Up to five equilibria in total, zones 3 and 4 stand side by side below the acid-base table.
  // The shift NCT + 5 puts row 1 of zone 3 at y = 14 and its row 9 at NCT + 16, the same lines as
  // in zone 4. Above five, zone 3 goes to the right of zone 2 and zone 4 has the lower part to
  // itself.
  if (s <= 5) {
    editor_dx[3] = static_cast<integer>(-RoundInt((s + 2) * 2.5) - 11);
    editor_dy[3] = static_cast<integer>(NCT + 5);
    editor_dx[4] = static_cast<integer>(RoundInt((NPR - NCPLX) * 2.5) + 42);
  } else {
    editor_dx[3] = static_cast<integer>(NPR < 5 ? 12 - 2 * NPR : 0);
    editor_dy[3] = 0;
    editor_dx[4] = static_cast<integer>(NCPLX <= 10 ? 24 - 2 * NCPLX : 0);
  }
  editor_dy[4] = 0;
}

// Nothing is cached: the text is read from the model at each call, so drawing a cell after a write
// is enough to show the new value.
std::string ConditionsEditor::Text(int c) const {
  const EditorCell& e = Cell(c);
  const Place p = PlaceOf(c);
  switch (p.zone) {
    case 1: {
      static constexpr int kMenu[5] = {0, 19, 21, 17, 18};
      return c <= 2 ? TMC[kMenu[c]].str() : TMM[kMenu[c]].str();
    }
    case 2: {
      if (p.col == 0) return p.row == 1 ? std::string("H2O        ") : PSNOM[p.row - 1].str();
      if (p.row == 1) return p.col == 1 ? Num(PKI) : kEmpty;
      const int k = p.row - 1;
      if (e.shows_increment) return "*" + Num(DPKA[k][p.col]);
      return PPKA[k][p.col] != 0 ? Num(PPKA[k][p.col]) : kEmpty;
    }
    case 3:
    case 4: {
      const bool prec = p.zone == 3;
      const int j = p.col;
      if (j == 0) {
        switch (p.row) {
          case 1:
            return prec ? "H+         " : "H+";
          case 2:
            return prec ? "HO-        " : "HO-";
          case 9:
            return prec ? "pKs        " : Cp437("log(ß)     ");
          default:
            return PSNOM[p.row - 2].str();
        }
      }
      if (p.row == 9) {
        if (e.shows_increment) return "*" + Num(prec ? DPKS[j] : DPKD[j]);
        const int held = prec ? NPR : NCPLX;
        return j <= held ? Num(prec ? PPKS[j] : PPKD[j]) : kEmpty;
      }
      // The sign tells the two rows apart: +2 shows 2 under H+ and a dash under HO-, and -2 shows
      // the reverse.
      const int n1 = prec ? PXPR[1][j] : PXST[1][j];
      if (p.row == 1) return n1 >= 1 ? Coef(n1) : kEmpty;
      if (p.row == 2) return n1 < 0 ? Coef(-n1) : kEmpty;
      // Screen rows 1 and 2 share one table row, so every later row is one lower in the table:
      // screen row 3, constituent 1, is table row 2.
      const int n = prec ? PXPR[p.row - 1][j] : PXST[p.row - 1][j];
      return n != 0 ? Coef(n) : kEmpty;
    }
    default:
      return "";
  }
}

// Cells that are absent or hidden are skipped here, so callers can loop over whole ranges such as
// 6..40 without testing each cell.
void ConditionsEditor::DrawCell(int c, bool current) const {
  if (!Drawn(c)) return;
  if (current)
    SINVERSE();
  else
    INVERSE(false);
  At(ScreenX(c), ScreenY(c), Text(c));
  INVERSE(false);
}

void ConditionsEditor::DrawBox(int zone, bool current) const {
  INVERSE(current);
  const int dx = editor_dx[zone], dy = editor_dy[zone];
  switch (zone) {
    case 1:
      if (Cell(1).y == 2) CADRE(Cell(1).x + dx - 1, 1, Cell(4).x + dx + 21, 3, "");
      break;
    case 2:
      CADRE(dx + 2, dy + Cell(6).y - 2, dx + 35, dy + 12, TMM[44]);
      break;
    case 3:
    case 4: {
      const bool prec = zone == 3;
      const int first = prec ? 41 : 104;
      const int last = prec ? 97 : 208;
      const int cols = prec ? C3() : C4();
      const int bottom = Cell(last).y + dy + 1;
      const int x_last = Cell(first + cols).x + dx;
      CADRE(Cell(first).x + dx - 1, Cell(first).y + dy - 1, x_last + 5, bottom, prec ? TMC[89] : TMC[90]);
      // The numbers of the precipitates or complexes under their column.
      const int held = prec ? NPR : NCPLX;
      // The numbers are right-aligned on the third column of the cell, under the dash: "9" starts
      // two columns in and "10" one column in.
      for (int j = 1; j <= held; ++j) {
        std::string n = std::to_string(j);
        At(Cell(first + j).x + dx + 3 - static_cast<int>(n.size()), bottom, n);
      }
      break;
    }
    default:
      break;
  }
  INVERSE(false);
}

// The order matters: the frame, then the rows of separators and dashes, then the cells over them,
// since a "*" or a wide number covers a separator. Every cell is drawn as not current, so the
// caller must highlight the cursor afterwards.
void ConditionsEditor::DrawZone(int zone) const {
  const bool current = EditorZone(editor_cell) == zone;
  DrawBox(zone, current);
  const int dx = editor_dx[zone], dy = editor_dy[zone];
  INVERSE(false);
  if (zone == 2) {
    std::string row = "";
    for (int j = 1; j <= 4; ++j) row += "\xB3  - ";
    row += "\xB3";
    for (int y = Cell(6).y - 1; y <= Cell(6).y + NCT; ++y) At(dx + 14, dy + y, row);
    for (int j = 1; j <= 4; ++j) At(dx + 5 * j + 10, dy + Cell(6).y - 1, "pK" + std::to_string(j));
    for (int c = 6; c <= 40; ++c) DrawCell(c, false);
  } else if (zone == 3 || zone == 4) {
    const bool prec = zone == 3;
    const int cols = prec ? C3() : C4();
    std::string row = "";
    for (int j = 1; j <= cols; ++j) row += "\xB3  - ";
    row += "\xB3";
    const int first = prec ? 41 : 104;
    const int step = prec ? 7 : 13;
    ForEachRow([&](int i) {
      const int h = first + step * (i - 1);
      At(Cell(h + 1).x + dx - 1, Cell(h).y + dy, row);
      for (int j = 0; j <= cols; ++j) DrawCell(h + j, false);
    });
  } else {
    for (int c = 1; c <= 4; ++c) DrawCell(c, false);
  }
}

void ConditionsEditor::DrawAll() const {
  INVERSE(false);
  ClrScr();
  const int zones = editor_compact ? 2 : 4;
  for (int z = 1; z <= zones; ++z) DrawZone(z);
  DrawCell(editor_cell, true);
  MES(inc_ ? TML[18] : TML[19]);
}

// Redraws the two cells concerned and, when the zone changes, the two frames. The target is taken
// as given, so callers must pass a cell that exists.
void ConditionsEditor::GoTo(int target) {
  const int old = editor_cell;
  DrawCell(old, false);
  editor_cell = static_cast<integer>(target);
  if (EditorZone(old) != EditorZone(target)) {
    if (!(editor_compact && EditorZone(old) > 2)) DrawBox(EditorZone(old), false);
    if (!(editor_compact && EditorZone(target) > 2)) DrawBox(EditorZone(target), true);
  }
  DrawCell(target, true);
}

void ConditionsEditor::Move(EditorMove m) {
  PBNOUV = true;
  const int offset = Cell(editor_cell).move[m];
  if (offset == 0) return;
  int target = editor_cell + offset;
  // The last cell a move may reach: the fourth pK of the last row in the compact layout (20 for
  // NCT = 2), otherwise the log beta of the first empty column. With 12 complexes this gives 221,
  // hence the limits to kCells below.
  const int b = editor_compact ? 5 * NCT + 10 : NCPLX + 209;
  if (target > b) target = b - 1;
  // Never beyond the table's cells, whatever the offsets give.
  target = std::clamp(target, 1, kCells);
  // An absent target is replaced by the nearest existing cell in the direction of the move, and a
  // forward search that finds none turns back. Cell 1 always exists, so the backward walks end.
  if (!Exists(target)) {
    if (offset < 0) {
      while (target > 1 && !Exists(target)) --target;
    } else {
      const int last = std::min(b, kCells);
      while (target < last && !Exists(target)) ++target;
      while (target > 1 && !Exists(target)) --target;
    }
  }
  GoTo(target);
}

void ConditionsEditor::Run() {
  INVERSE(false);
  ClrScr();
  editor_increments = inc_;
  editor_cell = 1;
  if (NCPLX > 0) FilterComplexes();
  Build();
  IAIDE = static_cast<integer>(inc_ ? 5 : 3);
  DrawAll();
  while (!stop_) {
    // The arrows and Del are extended keys only: a typed capital H, K, M,
    // P, I, Q or S begins a name like any other letter.
    const KeyRead kr = CARX();
    if (!kr.extended) {
      Key(kr.code);
      continue;
    }
    switch (static_cast<std::uint8_t>(kr.code)) {
      case scan::LEFT:
        Move(kMoveLeft);
        break;
      case scan::RIGHT:
        Move(kMoveRight);
        break;
      case scan::UP:
        Move(kMoveUp);
        break;
      case scan::DOWN:
        Move(kMoveDown);
        break;
      case scan::PGUP:
        Move(kMovePgUp);
        break;
      case scan::PGDN:
        Move(kMovePgDn);
        break;
      case scan::DEL:
        Delete();
        break;
      default:
        break;  // F1 has shown the help; no other extended key acts here
    }
  }
}

void ConditionsEditor::Key(char k) {
  const int c = editor_cell;
  if (k == key::CR && c > 5) {
    GoTo(1);
    return;
  }
  if (k == key::ESC) {
    if (inc_) {
      NCR = 1;
      ISUP = false;
    }
    INVERSE(false);
    ClrScr();
    stop_ = true;
    return;
  }
  // Not a character of a name or a number: it starts no entry.
  if (k == ';') return;
  switch (c) {
    case 1:
      if (k == key::CR) Accept();
      return;
    case 2:
      // KEPT: leaving by this cell undoes nothing, in either mode: the
      // increments typed stay for the family; Esc is what ends the family.
      if (k == key::CR) {
        INVERSE(false);
        ClrScr();
        stop_ = true;
      }
      return;
    case 3:
      if (k == key::CR) AddProduct();
      return;
    case 4:
      if (k == key::CR) MES(TML[15]);
      return;
    default:
      break;
  }
  if (c == 7 || IsPkCell(c))
    PkEntry(c, k);
  else if (ConstituentOfHead(c) > 0)
    Rename(c, k);
  else if (c >= 98 && c <= 103)
    ConstantEntry(c, k, true);
  else if (c >= 209 && c <= 220)
    ConstantEntry(c, k, false);
  else if (IsCoefficientCell(c, 3))
    CoefficientEntry(c, k, true);
  else if (IsCoefficientCell(c, 4))
    CoefficientEntry(c, k, false);
}

// IMS is set only for a valid model. Otherwise the editor goes on, and the key that ends the wait
// is still handled as a command by Run.
void ConditionsEditor::Accept() {
  if (ModelValid()) {
    IMS = true;
    stop_ = true;
    return;
  }
  MES(TML[17]);
  WaitForKeyKept();
}

void ConditionsEditor::AddProduct() {
  if (NCTD >= 6) {
    // The product table has six slots: refused as on the definition screen.
    RefuseSeventhProduct();
    return;
  }
  AJOUTE();
  if (PRODUIT.CIND > 0) {
    SELPROD[NCTD] = PRODUIT;
    TRANSF(true);
  }
  // The number of rows may have changed, and the old cell number could then mean something else,
  // so the cursor goes back to the menu before the cells are rebuilt.
  editor_cell = 1;
  Rebuild();
}

// What is deleted depends on the cell: a product from a constituent's head, the last pK of a row,
// or a whole precipitate or complex from any row of its column, coefficient or constant.
void ConditionsEditor::Delete() {
  const int c = editor_cell;
  if (c == 4) {
    MES(TML[15]);
    return;
  }
  const Place p = PlaceOf(c);
  if (const int k = ConstituentOfHead(c); k > 0) {
    if (!Cell(c).editable) return;
    for (int a = 1; a <= NCTD; ++a) {
      if (PASSAGE[a][1] != k) continue;
      // SUPPRESS is judged by its effect: if NCT has not fallen, the constituent is still there,
      // so a message is shown and one key is consumed.
      const integer before = NCT;
      SUPPRESS(a);
      if (NCT < before) {
        editor_cell = 1;
        Rebuild();
      } else {
        MES(TML[16]);
        CAR();
      }
      return;
    }
    return;
  }
  if (IsPkCell(c)) {
    const int k = p.row - 1, j = p.col;
    // Only a pK that is there can be deleted.
    if (!Cell(c).editable || PPKA[k][j] == 0) return;
    // Removal goes from the right so that no empty place is left between two pK: with 2.1, 7.2 and
    // 12.3, only 12.3 can be deleted.
    if (j == 4 || PPKA[k][j + 1] == 0) {
      PPKA[k][j] = 0;
      RecountPk(k);
      Build();
      // The layout depends on the products and the numbers of rows and columns, not on the pK, so
      // redrawing zone 2 is enough.
      DrawZone(2);
      DrawCell(editor_cell, true);
    } else {
      MES(TMM[19]);
    }
    return;
  }
  if (p.zone == 3 && p.col >= 1 && p.col <= NPR)
    RemovePrecipitate(p.col);
  else if (p.zone == 4 && p.col >= 1 && p.col <= NCPLX)
    RemoveComplex(p.col);
  else
    return;
  // The table lost a column (and the layout may change): the cursor stays,
  // or goes back to the nearest cell that is left.
  Build();
  while (editor_cell > 1 && !Exists(editor_cell)) --editor_cell;
  DrawAll();
}

double ConditionsEditor::ReadConstant(int c, char key, double start, double lo, double hi) const {
  double v = start;
  SINVERSE();
  // A cell is four columns wide: what a longer entry runs over is put back.
  const SavedTail tail(EntryX(c) + 4, ScreenY(c));
  StatusNotice notice;
  for (;;) {
    GotoXY(EntryX(c), ScreenY(c));
    const bool typed = LIRER(v, key);
    tail.Restore();
    if (lo < v && v < hi) break;
    // Asked again from an empty field, the old value kept.
    v = start;
    notice.Show(RangeRefusal(lo, hi, true));
    if (!typed) break;
    key = ' ';
  }
  notice.Clear();
  INVERSE(false);
  return v;
}

void ConditionsEditor::PkEntry(int c, char key) {
  EditorCell& e = Cell(c);
  if (!e.editable) return;
  if (c == 7) {
    // pKe has no increment: its cell does nothing in the increments mode.
    if (inc_) return;
    PKI = ReadConstant(c, key, PKI, -2, 20);
    // Writes the separator again after the value, in normal video, before the cell itself is
    // highlighted.
    At(EntryX(c), ScreenY(c), Num(PKI) + "\xB3");
    DrawCell(c, true);
    return;
  }
  const Place p = PlaceOf(c);
  const int k = p.row - 1, j = p.col;
  // Both ends are excluded: with the limits -2 and 20, 19.9 is taken and 20 is asked again.
  const double lo = inc_ ? -10 : -2, hi = inc_ ? 10 : 20;
  if (inc_ && e.has_value) {
    DPKA[k][j] = ReadConstant(c, key, DPKA[k][j], lo, hi);
    At(EntryX(c), ScreenY(c), Num(DPKA[k][j]) + "\xB3");
  } else {
    PPKA[k][j] = ReadConstant(c, key, PPKA[k][j], lo, hi);
    At(EntryX(c), ScreenY(c), Num(PPKA[k][j]) + "\xB3");
    RecountPk(k);
    // A value of 0 marks an empty place: such a cell holds no pK.
    e.has_value = PPKA[k][j] != 0;
    // Opens the next place at once, without a Build, so that the pK can be typed one after the
    // other.
    if (e.has_value && j < 4) Cell(c + 1).editable = true;
  }
  if (inc_) e.shows_increment = true;
  DrawCell(c, true);
}

void ConditionsEditor::ConstantEntry(int c, char key, bool pks) {
  EditorCell& e = Cell(c);
  // Build opens constants up to column held + 1 at most, so this test also keeps j within the
  // table.
  if (!e.editable) return;
  const int j = pks ? c - 97 : c - 208;
  const int held = pks ? NPR : NCPLX;
  // References into the model arrays: assigning to either one changes the model itself.
  double& value = pks ? PPKS[j] : PPKD[j];
  double& increment = pks ? DPKS[j] : DPKD[j];
  if (inc_) {
    increment = ReadConstant(c, key, increment, -10, 10);
    if (j <= held) At(EntryX(c), ScreenY(c), Num(increment) + "\xB3");
    e.shows_increment = true;
    DrawCell(c, true);
    return;
  }
  value = ReadConstant(c, key, value, -5, pks ? 60 : 120);
  if (j <= held) At(EntryX(c), ScreenY(c), Num(value) + "\xB3");
  // With NPR = 2, a constant typed in cell 100 is column 3: NPR becomes 3, and Build then opens
  // column 4 as the empty one. The cursor keeps its cell number and is now on a column that is
  // held.
  if (j == held + 1) {
    // A constant in the empty column makes a new precipitate or complex.
    if (pks)
      ++NPR;
    else
      ++NCPLX;
    Build();
    const int first = pks ? 41 : 104, step = pks ? 7 : 13;
    // Build has just closed the coefficients of this column, which is now held. They are opened
    // again so that they can be typed, until the next Build.
    for (int i = 1; i <= 8; ++i) Cell(first + step * (i - 1) + j).editable = true;
    DrawAll();
    return;
  }
  DrawCell(c, true);
}

void ConditionsEditor::CoefficientEntry(int c, char key, bool precipitate) {
  if (!Cell(c).editable) return;
  const Place p = PlaceOf(c);
  const int most = precipitate ? 6 : 19;
  integer n = 0;
  char first = key;
  SINVERSE();
  const SavedTail tail(EntryX(c) + 4, ScreenY(c));
  StatusNotice notice;
  bool set = false;
  for (;;) {
    GotoXY(EntryX(c), ScreenY(c));
    if (!LIREN(n, first)) break;  // Escape or nothing typed: the coefficient stays
    tail.Restore();
    first = ' ';
    if (n >= 0 && n <= most) {
      set = true;
      break;
    }
    notice.Show(RangeRefusal(0, most, false));
  }
  tail.Restore();
  notice.Clear();
  INVERSE(false);
  if (!set) {
    DrawCell(c, true);
    return;
  }
  const int r = p.row <= 2 ? 1 : p.row - 1;
  const integer v = p.row == 2 ? static_cast<integer>(-n) : n;
  if (precipitate)
    PXPR[r][p.col] = v;
  else
    PXST[r][p.col] = v;
  // H+ and HO- share row 1 of the table: the other row's cell changes too.
  if (p.row <= 2) {
    const int step = precipitate ? 7 : 13;
    DrawCell(p.row == 1 ? c + step : c - step, false);
  }
  DrawCell(c, true);
}

void ConditionsEditor::Rename(int c, char key) {
  const int k = ConstituentOfHead(c);
  const int x = EntryX(c), y = ScreenY(c);
  std::string name;
  SINVERSE();
  auto blank_field = [&] {
    At(x, y, "           ");
    GotoXY(x, y);
  };
  blank_field();
  // One key of the name; true when the name is complete.
  auto take = [&](char ch) {
    const auto u = static_cast<unsigned char>(ch);
    // Enter, or any character from code 123 up, ends the name, which is then padded with spaces to
    // 11 characters. An eleventh character ends it without Enter.
    if (ch == key::CR || u >= 123) {
      while (name.size() < 11) {
        name.push_back(' ');
        WriteChar(' ');
      }
      return true;
    }
    if (u <= 32) {
      // An extended key restarts the name like any control key; its scan
      // code is not typed as a letter.
      if (ch == 0 && KeyPressed()) ReadKey();
      name.clear();
      blank_field();
      return false;
    }
    name.push_back(ch);
    WriteChar(ch);
    return name.size() >= 11;
  };
  bool done = take(key);
  while (!done) done = take(ReadKey());
  INVERSE(false);
  PSNOM[k] = name;
  // Several products may share one constituent and differ by their protons, so each one gets the
  // new name. CJAB = 0 gives the bare name, 1 gives "(H+)" before it and 2 gives "(H+)2".
  for (int a = 1; a <= NCTD; ++a) {
    if (PASSAGE[a][1] != k) continue;
    const int h = SELPROD[a].CJAB;
    const std::string prefix = h == 0 ? "" : h == 1 ? "(H+)" : "(H+)" + std::to_string(h);
    SELPROD[a].CIND = 254;
    SELPROD[a].CNOM = prefix + name;
  }
  LEGENDER();
  // The name heads a row in each of the three tables, so the whole screen is drawn again.
  DrawAll();
}

}  // namespace

// Cell 5 falls in zone 2 although Build never makes it exist. The number is not checked: anything
// above 103 counts as zone 4.
int EditorZone(int cell) {
  if (cell <= 4) return 1;
  if (cell <= 40) return 2;
  if (cell <= 103) return 3;
  return 4;
}

void MODIFIE(bool increments) {
  ConditionsEditor editor(increments);
  editor.Run();
}

}  // namespace kx
