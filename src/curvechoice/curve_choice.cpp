#include "curvechoice/curve_choice.h"

#include <cstdio>
#include <string>

#include "chemistry/names.h"
#include "curvechoice/dialogs.h"
#include "frame/textui.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace kx {
namespace {

// Keys as CAR delivers them (scan codes of the arrows).
constexpr char kUp = 'H', kDown = 'P', kLeft = 'K', kRight = 'M', kHelp = ';';
// Raw codes (quantity index - 1) used by the rules of the form.
constexpr int kRawPh = 1, kRawLinear = 6, kRawPotential = 7, kRawConductance = 8, kRawNone = 10;

CurveChoiceState& F() { return choice_form; }

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }

// Writes at (x, y), cut at the right edge so that nothing wraps or scrolls.
void Put(int x, int y, std::string_view s) {
  int room = 80 - x + 1;
  if (room <= 0) return;
  GotoXY(x, y);
  Write(s.substr(0, static_cast<std::size_t>(room)));
}

int Raw(int slot) { return CHCOURBE[slot] % 20; }

bool OnBaseForms(int quantity) { return quantity == 1 || quantity == 5 || quantity == 6; }

bool UsesCoefficients(int raw) { return raw == kRawLinear || raw == kRawPotential || raw == kRawConductance; }

bool OtherSlotUsesCoefficients(int slot) {
  for (int t = 1; t <= 3; ++t)
    if (t != slot && UsesCoefficients(Raw(t))) return true;
  return false;
}

int Slot() { return F().row >= 1 && F().row <= 3 ? F().row : 0; }

int SpeciesAt(int pos) { return pos >= 1 && pos <= F().count ? F().candidates[pos] : 0; }

unsigned char NameChar(const ST20& name, int i) {
  return i <= name.length() ? static_cast<unsigned char>(name[i]) : ' ';
}

void BuildCandidates() {
  F().count = 0;
  for (int i = 1; i <= 44; ++i)
    if (NameChar(CTNOM[i], 1) > ' ' || NameChar(CTNOM[i], 2) > ' ') F().candidates[++F().count] = static_cast<integer>(i);
}

void ClearMarks(int slot) {
  for (int i = 1; i <= 44; ++i) CHESP[i][slot] = false;
}

// Entry e goes with the base form at position b: a later form of the same
// constituent, or a complex that contains the constituent.
bool GoesWith(int b, int e) {
  int nb = SpeciesAt(b), m = SpeciesAt(e);
  if (nb == 0 || m == 0 || nb % 5 != 3 || nb > 32) return false;
  int k = nb / 5 + 2;  // row of the constituent in PXST (row 1 is the proton)
  if (m < 33) return m < nb + 5 && e > b;
  return PXST[k][m - 32] != 0;
}

bool BufferAvailable() {
  for (int s = 1; s <= 3; ++s)
    if (Raw(s) == kRawPh || Raw(s) == kRawConductance) return false;
  if (NCPLX == 0 && NPR == 0) return false;
  for (int p = 1; p <= NPR && p <= 6; ++p)
    if (PXPR[1][p] != 0) return false;
  return true;
}

// --- Drawing -----------------------------------------------------------------

void DrawRow0() {
  INVERSE(F().row == 0);
  CADRE(5, 1, 30, 3, "");
  INVERSE(false);
  Put(6, 2, TMC[32] + "  " + TMC[33]);
  if (F().row == 0) {
    if (F().column == 1)
      SINVERSE();
    else
      INVERSE(true);
    if (F().option == 1)
      Put(6, 2, TMC[32]);
    else
      Put(17, 2, TMC[33]);
    INVERSE(false);
  }
}

constexpr int kSlotTop[4] = {0, 5, 10, 15};
constexpr int kSlotBottom[4] = {0, 9, 14, 18};

void DrawSlot(int s) {
  int top = kSlotTop[s], bottom = kSlotBottom[s];
  if (F().row == s) {
    INVERSE(true);
    SINVERSE();
  } else {
    INVERSE(false);
  }
  CADRE(5, top, 30, bottom, TMC[23 + s]);
  INVERSE(false);
  for (int y = top + 1; y < bottom; ++y) Put(6, y, Blanks(24));
  int q = Raw(s) + 1;
  if (q < 1 || q > 11) return;
  Put(13, top + 1, AXY[q]);
  if (!RefersToSpecies(q)) return;
  Put(7, top + 2, TMC[91] + " ");
  for (int pos = 1; pos <= F().count; ++pos) {
    if (!CHESP[F().candidates[pos]][s]) continue;
    if (WhereX() > 27) {
      // The positions go on below, but never over the box's bottom edge.
      if (WhereY() + 1 >= bottom) break;
      GotoXY(9, WhereY() + 1);
    }
    Write(std::to_string(pos) + " ");
  }
}

// Current choice of rows 4 and 5: status colours while its row is current.
void ChoiceColours(int row) {
  if (F().row == row)
    SINVERSE();
  else
    INVERSE(true);
}

void DrawModeRow() {
  INVERSE(F().row == 4);
  CADRE(5, 19, 45, 21, TMM[20]);
  INVERSE(false);
  Put(6, 20, TMC[27]);
  Put(22, 20, TMC[28]);
  Put(36, 20, TMC[29]);
  ChoiceColours(4);
  if (ISUP)
    Put(22, 20, TMC[28]);
  else if (NCR < 2)
    Put(6, 20, TMC[27]);
  else
    Put(36, 20, TMC[29]);
  INVERSE(false);
}

void DrawBufferRow() {
  if (!F().buffer_available) {
    // No box at all: the edges of one drawn while the row was available go
    // too. Its bottom edge lies on the status line, which is blanked only
    // where that edge still shows, so that a message there is kept.
    INVERSE(false);
    Put(5, 22, Blanks(41));
    if (CellChar(5, 23) == 0xC0) {  // └
      SINVERSE();
      Put(5, 23, Blanks(41));
      INVERSE(false);
    }
    return;
  }
  INVERSE(F().row == 5);
  CADRE(5, 21, 45, 23, "");
  INVERSE(false);
  Put(10, 22, TMC[30]);
  Put(25, 22, TMC[31]);
  ChoiceColours(5);
  if (TAMPON)
    Put(10, 22, TMC[30]);
  else
    Put(25, 22, TMC[31]);
  INVERSE(false);
}

// The two boxes share row 21: the current one is drawn last so that its
// highlighted edge shows.
void DrawRows45() {
  if (F().row == 5) {
    DrawModeRow();
    DrawBufferRow();
  } else {
    DrawBufferRow();
    DrawModeRow();
  }
}

void DrawRow(int r) {
  if (r == 0)
    DrawRow0();
  else if (r <= 3)
    DrawSlot(r);
  else
    DrawRows45();
}

void ParkCursor() {
  int r = F().row;
  if (r >= 1 && r <= 3)
    GotoXY(30, 5 * r);
  else if (r == 4)
    GotoXY(45, 20);
  else if (r == 5)
    GotoXY(45, 21);
}

void DrawQuantityList() {
  bool level1 = NIVEAU == 1;
  int bottom = level1 ? 11 : 17;
  INVERSE(false);
  CADRE(37, 5, 45, bottom, "");
  static constexpr int kLevel1[5] = {1, 2, 9, 10, 11};
  int n = level1 ? 5 : 11;
  for (int k = 0; k < n; ++k) Put(38, 6 + k, AXY[level1 ? kLevel1[k] : k + 1]);
  int s = Slot();
  if ((F().column == 2 || F().column == 3) && s != 0) {
    int raw = Raw(s);
    int y = 6 + raw - (level1 && raw > 1 ? 6 : 0);
    if (raw <= 10 && y >= 6 && y < bottom) {
      if (F().column == 2)
        SINVERSE();
      else
        INVERSE(true);
      Put(38, y, AXY[raw + 1]);
      INVERSE(false);
    }
  }
}

void MoveRow(int to) {
  int from = F().row;
  F().row = to;
  DrawRow(from);
  DrawRow(to);
  ParkCursor();
}

// --- Acceptance and validation ------------------------------------------------

// Leaving the quantity column: the slot starts without species, and the
// shared coefficient table may serve only one slot; a % abscissa is refused.
bool AcceptQuantity() {
  int s = Slot(), q = F().quantity;
  ClearMarks(s);
  bool refused = false;
  if (q == 7 || q == 8 || q == 9) {
    double sum = 0;
    for (int i = 1; i <= 45; ++i) sum += COEFF[i];
    // KEPT: the test is on the sum of the coefficients, not on each one.
    if (sum != 0) {
      if (OtherSlotUsesCoefficients(s))
        refused = true;
      else
        COEFF.fill(0);
    }
  }
  if (s == 3 && q == 1) refused = true;
  if (refused) {
    ShowStatus(TML[20].str() + TMM[21].str());
    WaitForKeyPress();
    ClearStatus();
    DrawRows45();  // their boxes end on the status line
    DrawSlot(s);
  }
  return !refused;
}

int LastHeldType(bool right_axis) {
  int t = 0;
  for (int j = 1; j <= EXNCOURBE && j <= 20; ++j) {
    int ty = TYPECOURBE[j];
    if ((ty >= 20) == right_axis) t = ty;
  }
  return t;
}

// Checks a confirmed choice; puts a second quantity on the right axis and
// fits superposed curves to the axes of the drawn ones.
bool Validate() {
  if (!ICHS) return true;
  if (NCR > 1 || TAMPON) PBNOUV = true;
  int before[4] = {0, CHCOURBE[1], CHCOURBE[2], CHCOURBE[3]};
  bool refused = false;
  auto refuse = [&](std::string_view message) {
    ShowStatus(message);
    refused = true;
  };
  if (ISUP && EXNCOURBE == 0) refuse(TML[25]);
  if (CHCOURBE[1] == kRawNone || CHCOURBE[3] == kRawNone) refuse(TML[26]);
  // The superposition rules need the axis assignment just made, so they run
  // only on a choice that passed the first checks.
  if (!refused) {
    if (CHCOURBE[2] != kRawNone && CHCOURBE[2] != CHCOURBE[1]) CHCOURBE[2] = static_cast<byte>(CHCOURBE[2] + 20);
    if (ISUP && NCR == 1) {
      int saved_x = F().saved_codes[3];
      if (saved_x != CHCOURBE[3] + 1) {
        int q = saved_x % 20;
        refuse(TML[27].str() + (q >= 1 && q <= 11 ? AXY[q].str() : std::string()));
        WaitForKeyPress();
      }
      int t1 = LastHeldType(false), t2 = LastHeldType(true);
      int c1 = CHCOURBE[1], c2 = CHCOURBE[2];
      auto set = [](int s, int v) { CHCOURBE[s] = static_cast<byte>(v); };
      if (t2 == 0 && c2 == kRawNone) {
        if (c1 != t1 - 1) set(1, c1 + 20);  // the new quantity opens the right axis
      } else if (t2 == 0) {
        // Accepted as it stands when the first quantity is the drawn one;
        // the axes are swapped when the second one is.
        if (c1 != t1 - 1) {
          if (c2 - 20 == t1 - 1) {
            set(1, c1 + 20);
            set(2, c2 - 20);
          } else {
            refuse(TML[28]);
          }
        }
      } else if (c2 == kRawNone) {
        if (c1 == t2 - 21)
          set(1, c1 + 20);
        else if (c1 != t1 - 1)
          refuse(TML[28]);
      } else {
        if (c1 == t2 - 21) set(1, c1 + 20);
        if (CHCOURBE[2] == t2 - 21) set(2, CHCOURBE[2] + 20);
        if (CHCOURBE[2] == t1 + 19) set(2, CHCOURBE[2] - 20);
        for (int s = 1; s <= 2; ++s)
          if (CHCOURBE[s] != t1 - 1 && CHCOURBE[s] != t2 - 1) {
            refuse(TML[28]);
            break;
          }
      }
    }
  }
  if (refused) {
    ICHS = false;
    CHCOURBE[1] = static_cast<byte>(before[1]);
    CHCOURBE[2] = static_cast<byte>(before[2]);
  }
  return !refused;
}

void FinalCoding() {
  for (int s = 1; s <= 3; ++s) {
    int c = CHCOURBE[s];
    CHCOURBE[s] = static_cast<byte>(c == 10 || c == 30 ? 0 : c + 1);
  }
}

// --- Keys ----------------------------------------------------------------------

// KEPT: the cycle tests for NCR = 2, the value the row itself sets; a family
// of more curves, set by the dialog, goes on to superposed with NCR kept.
void ModeRight() {
  if (NCR == 2) {
    NCR = 1;
  } else if (ISUP) {
    ISUP = false;
    NCR = 2;
  } else {
    ISUP = true;
  }
}

void ModeLeft() {
  if (NCR == 2) {
    NCR = 1;
    ISUP = true;
  } else if (ISUP) {
    ISUP = false;
  } else {
    NCR = 2;
  }
}

void EnterQuantityColumn(int raw, int quantity) {
  CHCOURBE[F().row] = static_cast<byte>(raw);
  F().quantity = quantity;
  F().column = 2;
  DrawSlot(F().row);
  DrawQuantityList();
}

void Right() {
  auto& f = F();
  switch (f.column) {
    case 1:
      switch (f.row) {
        case 0:
          f.option = 3 - f.option;
          DrawRow0();
          break;
        case 1:
        case 2:
          EnterQuantityColumn(0, 1);
          break;
        case 3:
          EnterQuantityColumn(kRawPh, 2);
          break;
        case 4:
          ModeRight();
          DrawRows45();
          break;
        case 5:
          TAMPON = !TAMPON;
          DrawRows45();
          break;
      }
      break;
    case 2: {
      if (!AcceptQuantity()) return;
      int q = f.quantity;
      if (!RefersToSpecies(q)) return;
      if (OnBaseForms(q)) {
        f.species_row = 3;
      } else {
        f.species_row = 1;
        if (q == 7 || q == 8) AskConstantTerm(q);
      }
      f.column = 3;
      DrawSlot(f.row);
      DrawQuantityList();
      DrawSpeciesList();
      break;
    }
    default:
      break;
  }
}

void BackToRows() {
  F().column = 1;
  DrawQuantityList();
  DrawSpeciesList();
  DrawChoiceRows();
}

void Left() {
  auto& f = F();
  switch (f.column) {
    case 1:
      switch (f.row) {
        case 0:
          f.option = 3 - f.option;
          DrawRow0();
          break;
        case 4:
          ModeLeft();
          DrawRows45();
          break;
        case 5:
          TAMPON = !TAMPON;
          DrawRows45();
          break;
        default:
          break;
      }
      break;
    case 2: {
      if (!AcceptQuantity()) return;
      int s = f.row, q = f.quantity;
      if (RefersToSpecies(q)) {
        // Leaving this way chose no species: the slot becomes none.
        CHCOURBE[s] = kRawNone;
        ClearMarks(s);
        if (q == 7 || q == 8)
          for (int i = 1; i <= 44; ++i) COEFF[i] = 0;
      } else if (q == 11) {
        if (!OtherSlotUsesCoefficients(s))
          for (int i = 1; i <= 44; ++i) COEFF[i] = 0;
        CHCOURBE[s] = kRawNone;
        ClearMarks(s);
      } else if (q == 9) {
        ComputeConductanceWeights(s);
      }
      BackToRows();
      GotoXY(5, 5 * s);
      break;
    }
    default:
      BackToRows();
      break;
  }
}

void UpDown(bool down) {
  auto& f = F();
  switch (f.column) {
    case 1:
      if (down) {
        int last = f.buffer_available ? 5 : 4;
        if (f.row < last) MoveRow(f.row + 1);
      } else {
        MoveRow(f.row == 0 ? 3 : f.row - 1);
      }
      break;
    case 2: {
      int s = f.row, q = f.quantity;
      bool level1 = NIVEAU == 1;
      if (down) {
        if (q == 11)
          q = s == 3 ? 2 : 1;  // the abscissa never offers %
        else if (level1 && q == 2)
          q = 9;
        else
          ++q;
      } else {
        if (q == 1 || (s == 3 && q == 2))
          q = 10;
        else
          --q;
        if (level1 && q == 8) q = 2;
      }
      f.quantity = q;
      CHCOURBE[s] = static_cast<byte>(q - 1);
      DrawSlot(s);
      DrawQuantityList();
      break;
    }
    default: {
      int& r = f.species_row;
      if (OnBaseForms(f.quantity)) {
        // Only the base forms of the constituents hold the cursor.
        if (down) {
          if (r < f.count) {
            r = SpeciesAt(r + 1) > 5 * NCT - 2 ? 3 : r + 1;
            while (r < f.count && SpeciesAt(r) % 5 != 3) ++r;
          }
        } else if (r > 3) {
          --r;
          while (r > 3 && SpeciesAt(r) % 5 != 3) --r;
        }
      } else if (down) {
        if (r < f.count) ++r;
      } else if (r > 1) {
        --r;
      }
      DrawSpeciesList();
      break;
    }
  }
}

void Enter() {
  auto& f = F();
  switch (f.column) {
    case 1:
      switch (f.row) {
        case 1:
        case 2:
        case 3:
          MoveRow(0);
          break;
        case 4:
          if (NCR > 1) FamilyDialog();
          MoveRow(0);
          break;
        case 5:
          if (TAMPON) AskBufferPh();
          MoveRow(4);
          break;
        default:
          if (f.option == 1) {
            ICHS = true;
            if (NCR > 1 && !f.family_shown) FamilyDialog();
            if (TAMPON && !f.buffer_asked) AskBufferPh();
          } else {
            ICHS = false;
          }
          f.finished = true;
          break;
      }
      break;
    case 2:
      if (RefersToSpecies(f.quantity))
        Right();
      else
        Left();
      break;
    default: {
      int s = f.row, q = f.quantity, pos = f.species_row;
      int i = SpeciesAt(pos);
      if (i == 0 || s < 1 || s > 3) return;  // no species under the cursor
      if (CHESP[i][s]) {
        if (q == 7 || q == 8) {
          INVERSE(false);
          GotoXY(1, 23);
          ClrEol();
        }
        Left();
        return;
      }
      if (q == 3 || q == 4) {
        if (s == 3) ClearMarks(3);  // the abscissa takes a single species
        CHESP[i][s] = true;
      } else if (OnBaseForms(q)) {
        CHESP[i][s] = true;
        for (int e = 1; e <= f.count; ++e)
          if (GoesWith(pos, e)) CHESP[f.candidates[e]][s] = true;
      } else if (q == 7 || q == 8) {
        CHESP[i][s] = true;
        AskSpeciesCoefficient(q, i);
      }
      DrawSlot(s);
      DrawSpeciesList();
      break;
    }
  }
}

}  // namespace

bool RefersToSpecies(int quantity) { return quantity == 1 || (quantity >= 3 && quantity <= 8); }

void DrawChoiceRows() {
  F().buffer_available = BufferAvailable();
  for (int r = 0; r <= 3; ++r) DrawRow(r);
  DrawRows45();
  ParkCursor();
}

void DrawSpeciesList() {
  auto& f = F();
  int q = f.quantity;
  INVERSE(false);
  if (!RefersToSpecies(q)) {
    for (int y = 5; y <= 22; ++y) Put(50, y, Blanks(28));
    return;
  }
  CADRE(50, 5, 77, 22, "");
  int first = f.species_row - 15 > 1 ? f.species_row - 15 : (OnBaseForms(q) ? 3 : 1);
  int s = Slot();
  for (int r = 0; r < 16; ++r) {
    int pos = first + r, y = 6 + r;
    if (pos > f.count) {
      Put(51, y, Blanks(25));
      continue;
    }
    int sp = f.candidates[pos];
    if (f.column == 3 && pos == f.species_row)
      SINVERSE();
    else if (f.column == 3 && ((s != 0 && CHESP[sp][s]) || (OnBaseForms(q) && GoesWith(f.species_row, pos))))
      INVERSE(true);
    else
      INVERSE(false);
    char num[8];
    std::snprintf(num, sizeof num, "%2d : ", pos);
    std::string name = CTNOM[sp].str();
    name.resize(20, ' ');
    Put(51, y, num + name);
    INVERSE(false);
  }
}

void DrawCurveChoiceForm() {
  INVERSE(false);
  Put(5, 4, TMM[28]);
  Put(37, 4, TML[24]);
  DrawQuantityList();
  DrawSpeciesList();
  DrawChoiceRows();
}

void ShowStatus(std::string_view text) {
  if (text.size() <= 76) {
    MES(text);
    return;
  }
  GotoXY(1, 23);
  SINVERSE();
  Write(Blanks(78));
  GotoXY(1, 23);
  // 160 cells end at the last column of row 24: the cursor moves to row 25
  // and nothing scrolls.
  Write(text.substr(0, 160));
  INVERSE(false);
}

void ClearStatus() {
  INVERSE(false);
  GotoXY(1, 23);
  ClrEol();
  GotoXY(1, 24);
  ClrEol();
}

void WaitForKeyPress() {
  Machine& m = M();
  while (!KeyPressed()) m.presenter().WaitForKey(m);
}

void CHCOUR() {
  auto& f = F();
  IAIDE = 4;
  NIVEAU = static_cast<integer>(PAR[13] + 1);
  NCR = 1;
  ISUP = false;
  for (int i = 1; i <= 44; ++i) CHESP[i].fill(false);
  COEFF.fill(0);
  INVERSE(false);
  ClrScr();
  CHARGENOM();
  BuildCandidates();
  for (int s = 1; s <= 3; ++s) f.saved_codes[s] = CHCOURBE[s];
  if (KeyPressed()) CAR();  // a key typed ahead is dropped
  f.column = 1;
  f.row = 4;
  f.option = 1;
  f.quantity = 1;
  f.species_row = 1;
  ISUP = false;
  NCR = 1;
  TAMPON = false;
  PHTAMPON = 7;
  CHCOURBE[1] = kRawPh;
  CHCOURBE[2] = kRawNone;
  CHCOURBE[3] = 9;  // added volume
  f.finished = f.accepted = f.family_shown = f.buffer_asked = false;
  f.key = 0;
  DrawCurveChoiceForm();

  while (!f.accepted) {
    f.key = CAR();
    switch (f.key) {
      case kRight:
        Right();
        break;
      case kLeft:
        Left();
        break;
      case kDown:
        UpDown(true);
        break;
      case kUp:
        UpDown(false);
        break;
      case kHelp:
        break;  // CAR has called the help routine; the key does nothing more
      case key::ESC:
        if (f.column == 1) {
          f.option = 2;
          MoveRow(0);
          Enter();  // cancels
        } else {
          // KEPT: the slot keeps the quantity browsed to, without species;
          // pH here only spares it the species processing of leaving.
          f.quantity = 2;
          Left();
        }
        break;
      default:
        Enter();
        break;
    }
    if (f.finished) {
      f.accepted = Validate();
      if (!f.accepted) f.finished = false;
    }
  }
  FinalCoding();
  INVERSE(false);
  ClrScr();
}

}  // namespace kx
