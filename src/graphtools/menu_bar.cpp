// The graph menu bar, the bounds menu and the stop of a running sweep.
#include "graphtools/menu_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"

namespace kx {
namespace {

constexpr int kBarCells = 7;
constexpr int kMenuCells = 4;
constexpr int kMenuCell = 3;

double Bound(int i) {
  switch (i) {
    case 2: return XMIN;
    case 3: return XMAX;
    case 4: return YMIN1;
    case 5: return YMAX1;
    case 6: return YMIN2;
    default: return YMAX2;
  }
}

}  // namespace

void MENUSIM(int prev, int cur, bool both) {
  ECROPTION(kBarCells, prev, 0, true, true, TMC[36 + prev]);
  if (both) ECROPTION(kBarCells, cur, 0, true, false, TMC[36 + cur]);
}

void MENUCOMPLET() {
  for (int i = 1; i <= kBarCells; ++i) ECROPTION(kBarCells, i, 0, true, true, TMC[36 + i]);
}

bool POSSIBLE(int x, int y) { return x > 0 && x <= 19900 && y > 0 && y <= 19900; }

std::string BoundText(double x) {
  if (!std::isfinite(x)) return x > 0 ? " INF" : x < 0 ? "-INF" : " NAN";
  if (x == 0) x = 0;  // no sign on a negative zero
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1E", x);  // "-1.4E+01"
  std::string s = buf;
  std::size_t e = s.find('E');
  if (e == std::string::npos || e + 2 > s.size()) return s;
  std::string mantissa = s.substr(0, e);
  char sign = s[e + 1];
  int exponent = std::abs(std::atoi(s.c_str() + e + 2));
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", exponent);
  if (mantissa[0] != '-') mantissa.insert(mantissa.begin(), ' ');
  return mantissa + "E" + sign + digits;
}

void DrawBoundsEntry(int i, bool normal) {
  std::string text = i == 1 ? TMC[44].str() : TMC[43 + i].str() + BoundText(Bound(i));
  ECROPTION(kMenuCells, kMenuCell, i, true, normal, text);
}

void OUVREMENVERT() {
  for (int i = 1; i <= 7; ++i) DrawBoundsEntry(i, true);
  DrawBoundsEntry(1, false);
}

void AFVERT(int prev, int cur) {
  DrawBoundsEntry(prev, true);
  DrawBoundsEntry(cur, false);
}

void EFFMENVERT() {
  int h = TextHeight("M") + 5;
  SetFillStyle(SOLID_FILL, COULEUR[5]);
  Bar(MAXX / 2, h, 3 * (MAXX / 4), 8 * h);
}

void ARRET() {
  // A count larger than the curves held would reach below column 1.
  int first = std::max(1, EXNCOURBE - NBCOURBE + 1);
  int last = std::min<int>(EXNCOURBE, XEI[1].hi);
  INVERSECOL();
  for (int i = first; i <= last; ++i) {
    for (int j = 4; j <= 250; ++j) {
      if (YE[j][i] != 0 && YE[j - 1][i] != 0)
        DRAWLINE(XEI[j - 1][i], YEI[j - 1][i], XEI[j][i], YEI[j][i], static_cast<integer>(i),
                 static_cast<integer>((i - 1) % 4));
      // KEPT: the rows behind the erasing are cleared as it goes, the
      // header included; the whole column is cleared below anyway.
      XEI[j - 2][i] = 0;
      YEI[j - 2][i] = 0;
    }
  }
  RETABLICOL();
  EXNCOURBE = static_cast<integer>(std::max(0, EXNCOURBE - NBCOURBE));
  CALCULE = false;
  PBNOUV = true;
  for (int j = first; j <= last; ++j) {
    for (int k = 1; k <= 250; ++k) {
      XEI[k][j] = 0;
      YEI[k][j] = 0;
      XE[k][j] = 0;
      YE[k][j] = 0;
    }
    TYPECOURBE[j] = 0;
  }
}

}  // namespace kx
