// Keyboard entry of measured points.
#include "experiment/point_entry.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "frame/state.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "graphtools/curve_tools.h"
#include "platform/bgi.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace kx {
namespace {

constexpr int kLastRow = 250;

int NewColumn() { return EXNCOURBE + 1; }

bool Empty(int row, int n) { return XE[row][n] == 0.0 && YE[row][n] == 0.0; }

void MoveRow(int from, int to, int n) {
  XE[to][n] = XE[from][n];
  YE[to][n] = YE[from][n];
  XEI[to][n] = XEI[from][n];
  YEI[to][n] = YEI[from][n];
}

// The panel drawn over the graph while the points are typed.
class Panel {
 public:
  explicit Panel(ETATEXP& s) : s_(s), n_(NewColumn()) {
    // Which rows have their mark on the screen: a second exclusive-or at
    // the stored place erases it only where one was drawn. The rows already
    // filled on entry (digitised points handed over) have theirs drawn.
    for (int r = 3; r <= kLastRow; ++r) shown_[r] = false;
    for (int r = 3; r <= kLastRow && !Empty(r, n_); ++r) shown_[r] = true;
  }

  void Run();

 private:
  void Cell(int field, bool normal) {
    std::string text;
    if (field == 1) text = s_.LABELX.str() + TRAITE(s_.VALX, 8);
    if (field == 2) text = s_.LABELY.str() + TRAITE(s_.VALY, 8);
    if (field == 3) text = TMC[6].str();
    ECROPTION(5, 3, field, true, normal, text);
  }
  void Redraw() {
    ECROPTION(5, 3, 0, true, true, TMC[82].str() + std::to_string(s_.LIGNE - 2));
    Cell(1, false);
    Cell(2, true);
    Cell(3, true);
  }
  void Toggle(int row) {
    integer px = 0, py = 0;
    PCE(XEI[row][n_], YEI[row][n_], px, py);
    DESPFLEC(px, py);
    shown_[row] = !shown_[row];
  }
  void Erase(int row) {
    if (shown_[row]) Toggle(row);
  }
  void Edit(char first);
  static std::string Full() {
    return Cp437("Courbe pleine : " + std::to_string(kMaxPoints) + " points au plus ; le dernier reste tel quel");
  }
  void Delete();
  bool AskKeep();
  void Discard();
  void Keep();

  ETATEXP& s_;
  const int n_;
  int field_ = 1;
  bool full_ = false;  // Right was refused on the last point: typing would overwrite it
  BarNotice notice_;
  Tab<bool, 1, kLastRow> shown_{};
};

// The reason a typed coordinate is refused: the bounds of its axis.
std::string OutOfAxis(char axis, double lo, double hi) {
  return Cp437(std::string("Valeur hors des bornes de l'axe ") + axis + " : de " + ShortNumber(lo) + " à " +
               ShortNumber(hi));
}

void Panel::Edit(char first) {
  const int row = s_.LIGNE;
  // A refused value leaves the point, its mark and the field as they were,
  // and the panel's keys work again at once.
  if (field_ == 1) {
    double v = s_.VALX;
    if (!LIRERGR(5, 3, 1, s_.LABELX.view(), v, first)) {
      Cell(1, false);
      return;
    }
    if (!(XMIN <= v && v <= XMAX)) {
      Cell(1, false);
      notice_.Show(OutOfAxis('x', XMIN, XMAX));
      return;
    }
    Erase(row);
    s_.VALX = v;
    Cell(1, true);
    Cell(2, false);
    field_ = 2;
    PLACEPOINT(s_);
    return;
  }
  double v = s_.VALY;
  if (!LIRERGR(5, 3, 2, s_.LABELY.view(), v, first)) {
    Cell(2, false);
    return;
  }
  if (!(s_.YMINA <= v && v <= s_.YMAXA)) {
    Cell(2, false);
    notice_.Show(OutOfAxis('y', s_.YMINA, s_.YMAXA));
    return;
  }
  Erase(row);
  s_.VALY = v;
  Cell(2, false);
  PLACEPOINT(s_);
  // A point typed at (0, 0) reads as the end of the curve and gets no mark.
  if (!Empty(row, n_)) Toggle(row);
}

void Panel::Delete() {
  const int row = s_.LIGNE;
  if (Empty(row, n_)) return;
  Erase(row);
  for (int r = row; r < kLastRow; ++r) {
    MoveRow(r + 1, r, n_);
    shown_[r] = shown_[r + 1];
  }
  // The last row is cleared rather than left as it was: with all rows
  // filled it would otherwise come back as a copy of the point above it.
  XE[kLastRow][n_] = YE[kLastRow][n_] = 0.0;
  XEI[kLastRow][n_] = YEI[kLastRow][n_] = 0;
  shown_[kLastRow] = false;
  LITPOINT(s_);
  field_ = 1;
  Redraw();
}

bool Panel::AskKeep() {
  MESGR(TML[43]);
  for (;;) {
    const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(CAR())));
    const std::string answer(1, key);
    if (answer == TMC[93].str()) return true;
    if (answer == TMC[94].str()) return false;
  }
}

void Panel::Discard() {
  for (int r = 3; r <= kLastRow; ++r) Erase(r);
  DropNewCurve(s_);
}

void Panel::Keep() { KeepNewCurve(s_); }

void Panel::Run() {
  const int h = TextHeight("M") + 5;
  const int left = static_cast<int>(std::trunc(GetMaxX() / 5.0));
  const int right = static_cast<int>(std::trunc(4.0 * GetMaxX() / 5));
  // The mark of a point is the small cross everywhere (the graph's redraws
  // and erasures draw that one), so that erasing it leaves nothing.
  CRPFLEC();
  SetFillStyle(SOLID_FILL, COULEUR[5]);
  Bar(0, 0, MAXX, h);
  Image saved;
  GetImage(left - 1, h, right + 1, 4 * h, saved);

  s_.LIGNE = 3;
  LITPOINT(s_);
  field_ = 1;
  ECROPTION(5, 2, 1, true, true, TMC[83].view());
  ECROPTION(5, 2, 2, true, true, TMC[84].view());
  ECROPTION(5, 4, 1, true, true, TMC[83].view());
  ECROPTION(5, 4, 2, true, true, TMC[85].view());
  SetColor(COULEUR[5]);
  SetLineStyle(SOLID_LINE, 0, NORM_WIDTH);
  Line(left + 1, 2 * h, right - 1, 2 * h);
  SetColor(COULEUR[1]);
  Redraw();

  char key = 0;
  for (;;) {
    key = CAR();
    // A refusal on the bar stays until the next key.
    if (key != ';') notice_.Clear();
    if (key == key::ESC || (key == key::CR && field_ == 3)) break;
    const int old = field_;
    switch (key) {
      case 'K':
        full_ = false;
        if (s_.LIGNE > 3) {
          --s_.LIGNE;
          LITPOINT(s_);
          field_ = 1;
          Redraw();
        }
        break;
      case 'M':
        if (!Empty(s_.LIGNE, n_) && s_.LIGNE < kLastRow) {
          ++s_.LIGNE;
          LITPOINT(s_);
          field_ = 1;
          Redraw();
        } else if (!Empty(s_.LIGNE, n_)) {
          // The last row has no row after it: the values typed next would
          // overwrite the last point, so they are refused until a field or
          // a point is chosen again.
          full_ = true;
          notice_.Show(Full());
        } else {
          Write("\a");
        }
        break;
      case 'P':
      case 'H':
        full_ = false;
        field_ = key == 'P' ? field_ % 3 + 1 : (field_ + 1) % 3 + 1;
        Cell(old, true);
        Cell(field_, false);
        break;
      case key::CR:
        break;
      case ';':
        break;  // F1: CAR has shown the help; it starts no entry
      case key::BS:
      case 'S':
        full_ = false;
        Delete();
        break;
      default:
        if (full_) {
          notice_.Show(Full());
          break;
        }
        Edit(key);
        break;
    }
  }
  notice_.Clear();

  if (key == key::ESC && !AskKeep())
    Discard();
  else
    Keep();
  PutImage(left - 1, h, saved, COPY_PUT);
  SORTIE();
}

}  // namespace

void LITPOINT(ETATEXP& S) {
  const int n = NewColumn();
  S.VALX = XE[S.LIGNE][n];
  S.VALY = YE[S.LIGNE][n];
}

void PLACEPOINT(ETATEXP& S) {
  const int n = NewColumn();
  XE[S.LIGNE][n] = S.VALX;
  YE[S.LIGNE][n] = S.VALY;
  XEI[S.LIGNE][n] = World(S.VALX, XMIN, FEX);
  YEI[S.LIGNE][n] = World(S.VALY, S.YMINA, S.FEYA);
}

void RANGEPOINTS(ETATEXP&) {
  const int n = NewColumn();
  int r = 3;
  while (r <= kLastRow && !Empty(r, n)) ++r;
  YEI[2][n] = static_cast<integer>(r - 3);
  for (int i = 4; i <= r - 1; ++i) {
    const double c = XE[i][n];
    int k = 3;
    while (k < i && !(XE[k][n] > c)) ++k;
    if (k == i) continue;
    const double kx = XE[i][n], ky = YE[i][n];
    const integer kxi = XEI[i][n], kyi = YEI[i][n];
    for (int j = i; j > k; --j) MoveRow(j - 1, j, n);
    XE[k][n] = kx;
    YE[k][n] = ky;
    XEI[k][n] = kxi;
    YEI[k][n] = kyi;
  }
}

void SAISIEPOINTS(ETATEXP& S) {
  Panel panel(S);
  panel.Run();
}

void KeepNewCurve(ETATEXP& S) {
  const int n = NewColumn();
  RANGEPOINTS(S);
  EXNCOURBE = static_cast<integer>(EXNCOURBE + 1);
  NBCOURBE = 1;
  TYPECOURBE[n] = CHCOURBE[1];
  XEI[1][n] = 1;  // measured points
  XEI[2][n] = CHCOURBE[3];
  YEI[1][n] = CHCOURBE[1];
}

void DropNewCurve(const ETATEXP& S) {
  const int n = NewColumn();
  TYPECOURBE[n] = 0;
  if (EXNCOURBE > 0)
    for (int k = 1; k <= 3; ++k) CHCOURBE[k] = static_cast<byte>(S.CHSAUVE[k]);
  ClearCurveColumn(n);
}

}  // namespace kx
