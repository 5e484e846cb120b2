#include "curvechoice/dialogs.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "chemistry/conditions_editor.h"
#include "curvechoice/curve_choice.h"
#include "frame/textui.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace kx {
namespace {

constexpr double kCoefficientLimit = 100000;

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }

void Put(int x, int y, std::string_view s) {
  int room = 80 - x + 1;
  if (room <= 0) return;
  GotoXY(x, y);
  Write(s.substr(0, static_cast<std::size_t>(room)));
}

void ClearLine(int y) {
  GotoXY(1, y);
  ClrEol();
}

// x with d decimals, right-aligned in w characters.
std::string Fixed(double x, int w, int d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", w, d, x);
  return buf;
}

// A species name up to and including its first blank (all of it without one).
std::string NameToBlank(const ST20& name) {
  std::string_view v = name.view();
  std::size_t blank = v.find(' ');
  return std::string(blank == std::string_view::npos ? v : v.substr(0, blank + 1));
}

std::string FormulaPrefix(int quantity, bool spaced) {
  if (quantity == 7) return "C.L.=";
  // KEPT: the constant-term prompt writes "E = ", the species prompt "E =".
  return spaced ? "E = " : "E =";
}

// Reads a coefficient at the cursor column x of row 24 until it is in range.
void ReadCoefficient(double& value, int x) {
  StatusNotice notice;
  for (;;) {
    SINVERSE();
    // Blanks rather than a template of six dots: the entry blanks five as it
    // starts, and the sixth would read as a decimal point after the digits.
    Put(x, 24, Blanks(6));
    GotoXY(x, 24);
    const double old = value;
    LIRER(value, ' ');
    if (std::fabs(value) < kCoefficientLimit) break;
    value = old;
    notice.Show(RangeRefusal(-kCoefficientLimit, kCoefficientLimit, true));
  }
  notice.Clear();
  INVERSE(false);
}

// The concentration and volume increments table of a family. Rows 1..NCTD
// are the products' dc, then dvm and dvo.
void ConcentrationIncrements() {
  double dc[7] = {0, 0, 0, 0, 0, 0, 0};
  int products = NCTD < 0 ? 0 : (NCTD > 6 ? 6 : NCTD);
  INVERSE(false);
  for (int y = 3; y <= 22; ++y) ClearLine(y);
  CADRE(9, 8, 71, products + 13, TMM[27]);
  ShowStatus(TML[18]);
  for (int i = 1; i <= products; ++i) {
    const INPROD& p = SELPROD[i];
    Put(10, i + 9, p.CV > 0 ? TMC[35] : TMC[36]);
    std::string name = p.CNOM.str();
    name.resize(11, ' ');  // keeps the columns aligned on a short name
    Put(20, i + 9, name + "  c =" + Fixed(p.CC, 6, 4) + " mol/l  dc =         mol/l");
  }
  Put(20, products + 10, "            vm =" + Fixed(VM, 6, 3) + " ml    dvm =         ml");
  Put(20, products + 11, "            vo =" + Fixed(VO, 6, 3) + " ml    dvo =         ml");

  auto value = [&](int row) -> double& {
    if (row <= products) return dc[row];
    return row == products + 1 ? DVM : DVO;
  };
  auto show = [&](int row, bool current) {
    INVERSE(current);
    Put(56, row + 9, Fixed(value(row), 6, row <= products ? 4 : 3));
    INVERSE(false);
  };
  int last = products + 2;
  int cur = 1;
  for (int row = 1; row <= last; ++row) show(row, row == cur);
  for (;;) {
    char k = CAR();
    if (k == key::CR) break;
    if (k == 'H' || k == 'P') {
      int to = k == 'H' ? cur - 1 : cur + 1;
      if (to < 1 || to > last) continue;
      show(cur, false);
      cur = to;
      show(cur, true);
    } else if (k >= '+' && k <= '9') {
      INVERSE(true);
      // The whole six-column field goes: the entry itself blanks five.
      Put(56, cur + 9, Blanks(6));
      GotoXY(56, cur + 9);
      // The field is six columns wide: what a longer entry runs over (the
      // units, the box) is put back.
      const SavedTail tail(62, cur + 9);
      LIRER(value(cur), k);
      tail.Restore();
      show(cur, true);
    }
  }

  // Each product's increment goes to its constituent and, through the
  // protons it carries, to the hydrogen balance of its vessel.
  for (int i = 1; i <= products; ++i) {
    const INPROD& p = SELPROD[i];
    int k = PASSAGE[i][1];
    if (k < 0 || k > 6) continue;
    auto& totals = p.CV > 0 ? DCINI : DCTIT;
    totals[k + 1] += p.CIAB == 2 ? -dc[i] : dc[i];
    if (k > 0) totals[1] += p.CJAB * dc[i];
  }
}

}  // namespace

void AskConstantTerm(int quantity) {
  COEFF.fill(0);
  ShowStatus(quantity == 7 ? TML[21] : TML[23]);
  INVERSE(true);
  Put(32, 24, Cp437("  α =         "));
  ReadCoefficient(COEFF[45], 38);
  ShowStatus(FormulaPrefix(quantity, true) + FormulaText(quantity - 6));
  INVERSE(false);
  ClearLine(24);
  Put(4, 24, TML[22]);
  choice_form.column = 3;
  DrawSpeciesList();
  WaitForKeyPress();
  INVERSE(false);
  ClearLine(24);
}

void AskSpeciesCoefficient(int quantity, int species) {
  INVERSE(true);
  ClearLine(24);
  std::string label = Cp437(quantity == 7 ? "µ*(" : "µ*log(") + NameToBlank(CTNOM[species]) + Cp437(")    µ =");
  Put(20, 24, label);
  ReadCoefficient(COEFF[species], WhereX());
  ShowStatus(FormulaPrefix(quantity, false) + FormulaText(quantity - 6));
  SINVERSE();
  Put(15, 24, TML[29]);
  WaitForKeyPress();
  INVERSE(false);
  ClearLine(24);
}

void ComputeConductanceWeights(int slot) { ConductanceWeights(g_state.frame.model, CTNOM, g_state.frame.choice, slot); }

std::string FormulaText(int kind) {
  std::string t;
  if (COEFF[45] != 0) t += TRAITE(COEFF[45], 6);
  if (COEFF[1] != 0) {
    double v = kind == 1 ? COEFF[1] : -COEFF[1];  // E falls by the coefficient per pH unit
    if (v > 0) t += '+';
    t += TRAITE(v, 6) + (kind == 1 ? "*(H+) " : "*pH ");
  }
  for (int i = 2; i <= 44; ++i) {
    double v = COEFF[i];
    if (v == 0) continue;
    if (v > 0) t += '+';
    t += TRAITE(v, 7) + "*" + (kind == 1 ? "(" : "log(") + NameToBlank(CTNOM[i]) + (kind == 1 ? ") " : ")");
  }
  if (t.size() > 160) t.resize(160);
  return t;
}

void FamilyDialog() {
  DVO = 0;
  DVM = 0;
  DCINI.fill(0);
  DCTIT.fill(0);
  for (int k = 1; k <= 6; ++k) DPKA[k].fill(0);
  DPKD.fill(0);
  DPKS.fill(0);

  INVERSE(false);
  ClrScr();
  CADRE(20, 8, 60, 18, TMM[22]);
  Put(22, 10, TMM[23]);
  StatusNotice notice;
  for (;;) {
    INVERSE(true);
    GotoXY(42, 10);
    const integer old = NCR;
    LIREN(NCR, ' ');
    if (NCR >= 1 && NCR <= 19) break;
    NCR = old;
    notice.Show(RangeRefusal(1, 19, false));
  }
  notice.Clear();
  INVERSE(false);
  Put(22, 12, TMM[24]);
  Put(22, 13, TMM[25]);
  Put(22, 14, TMM[26]);
  char k = CAR();
  choice_form.family_shown = true;
  if (k == 'c' || k == 'C')
    ConcentrationIncrements();
  else
    MODIFIE(true);
  IAIDE = 4;  // back in the curve choice, with its help
  INVERSE(false);
  ClrScr();
  DrawCurveChoiceForm();
  choice_form.key = ' ';
}

void AskBufferPh() {
  INVERSE(true);
  CADRE(22, 21, 45, 23, TMC[34]);
  Put(23, 22, Blanks(22));
  Put(28, 22, "pH = ");
  // Ten characters are kept; what a longer entry runs over is put back.
  const SavedTail tail(43, 22);
  StatusNotice notice;
  for (;;) {
    GotoXY(33, 22);
    const double old = PHTAMPON;
    LIRER(PHTAMPON, ' ');
    tail.Restore();
    if (PHTAMPON > 0 && PHTAMPON < 14) break;
    PHTAMPON = old;
    notice.Show(RangeRefusal(0, 14, true));
  }
  notice.Clear();
  choice_form.buffer_asked = true;
  choice_form.key = ' ';
  INVERSE(false);
  Put(22, 22, Blanks(24));
  // The prompt covered the mode and buffer rows.
  DrawChoiceRows();
}

}  // namespace kx
