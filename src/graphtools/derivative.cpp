// The derivative curve: the mean of the two difference quotients at every
// inner point of one curve, scaled to the plot square, with its marked
// extrema named on the message bar.
#include "graphtools/derivative.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "graphtools/curve_tools.h"
#include "platform/bgi.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace kx {
namespace {

constexpr int kLastRow = 250;

using Derivative = Tab<double, 1, kLastRow>;

int Points(int q) { return std::clamp<int>(YEI[2][q], 0, kLastRow - 2); }

// The curve to derive: tags and a number cell when two or more curves are
// held. False on Esc.
bool ChooseCurve(int& n) {
  n = 1;
  if (EXNCOURBE < 2) return true;
  MESGR(TMM[30]);
  MARQUECOURBES(1, EXNCOURBE, false);
  int th = TextHeight("M");
  int sx = static_cast<int>(std::trunc(6.0 * GetMaxX() / 7)) - 4;
  Image saved;
  GetImage(sx, 0, GetMaxX(), 3 * th + 2, saved);
  ECROPTION(7, 7, 1, true, false, "N =    ");
  bool chosen = false;
  BarNotice notice;
  for (;;) {
    char key = CAR();
    notice.Clear();
    if (key == key::ESC) break;
    double v = 0;
    if (!LIRERGR(7, 7, 1, "N = ", v, key)) continue;
    if (v >= 1 && v <= EXNCOURBE && v == std::trunc(v)) {
      n = RoundInt(v);
      chosen = true;
      break;
    }
    notice.Show(Cp437("Numéro de courbe refusé : de 1 à " + std::to_string(EXNCOURBE)));
  }
  DEMARQUECOURBES(true, false);
  PutImage(sx, 0, saved, COPY_PUT);
  return chosen;
}

// Label of the abscissa quantity in front of each named extremum.
std::string AbscissaLabel(int code) {
  switch (code) {
    case 2: return "pH=";
    case 3: return "c=";
    case 4: return "pC=";
    case 5: return "S=";
    case 6: return "pS=";
    case 7: return "c.l.c.=";
    case 8: return "E =";
    case 9: return "G=";
    case 10: return "v=";
    default: return "";
  }
}

bool StrictExtremum(double before, double at, double after) {
  return (before > at && at < after) || (before < at && at > after);
}

}  // namespace

void DERIVE() {
  if (EXNCOURBE <= 0) return;
  int c = 1;
  if (!ChooseCurve(c)) return;
  const integer id = static_cast<integer>(c);
  const int n = Points(c);

  // Rows where a quotient is undefined keep 0, which breaks the curve there.
  Derivative D{};
  double dmax = 0, dmin = 0;
  for (int k = 4; k <= n + 1; ++k) {
    if (YE[k - 1][c] == 0 || YE[k][c] == 0 || YE[k + 1][c] == 0) continue;
    double forward = XE[k + 1][c] - XE[k][c];
    double backward = XE[k][c] - XE[k - 1][c];
    if (forward == 0 || backward == 0) continue;
    double d = ((YE[k + 1][c] - YE[k][c]) / forward + (YE[k][c] - YE[k - 1][c]) / backward) / 2;
    // A quotient beyond the doubles (a vanishing step) cannot be scaled.
    if (!std::isfinite(d)) continue;
    D[k] = d;
    dmax = std::max(dmax, d);
    dmin = std::min(dmin, d);
  }

  if (dmax - dmin != 0) {
    dmax *= dmax > 0 ? 1.1 : 0.9;
    dmin *= dmin > 0 ? 0.9 : 1.1;
  }
  const double scale = 20000 / (dmax - dmin);
  if (dmax - dmin == 0 || !std::isfinite(scale) || scale <= 0) {
    MESGR(LEGENDE);
    return;
  }
  auto height = [&](double d) { return std::trunc((d - dmin) * scale); };
  const bool zero_line = dmax > 0 && dmin < 0;
  const double h0 = std::trunc(-scale * dmin);
  auto draw = [&] {
    for (int k = 2; k <= kLastRow; ++k)
      if (D[k] != 0 && D[k - 1] != 0) DRAWLINE(XEI[k - 1][c], height(D[k - 1]), XEI[k][c], height(D[k]), id, 0);
    if (zero_line) DRAWLINE(0, h0, 20000, h0, 1, 0);
  };
  draw();

  // Extrema from row 11 on, at least ten rows apart, large against the
  // scaled range, and strict against both neighbours and the rows two away.
  std::string text = TMM[29].str();
  const std::string label = AbscissaLabel(XEI[2][c]);
  bool named = false;
  int k = 10;
  do {
    ++k;
    if (D[k - 1] != 0 && D[k] != 0 && D[k + 1] != 0 && StrictExtremum(D[k - 1], D[k], D[k + 1]) &&
        StrictExtremum(D[k - 2], D[k], D[k + 2])) {
      if (std::fabs(D[k]) >= (dmax - dmin) / 5) {
        text += label + TRAITE(XE[k][c], 6) + " ";
        named = true;
      }
      k += 10;
    }
  } while (k <= n - 5);
  if (named) MESGR(text);

  CARNOTF1();  // the help over the view leaves it up
  INVERSECOL();
  draw();
  RETABLICOL();
  DRAWSQUARE(0, 0, 20000, 20000);
  // KEPT: the erased derivative leaves gaps in whatever it crossed; only the
  // frame and the derived curve itself are drawn again.
  if (XEI[1][c] != 1)
    for (int j = 4; j <= n + 2; ++j)
      if (YE[j - 1][c] != 0 && YE[j][c] != 0)
        DRAWLINE(XEI[j - 1][c], YEI[j - 1][c], XEI[j][c], YEI[j][c], id, static_cast<integer>((c - 1) % 4));
  MESGR(LEGENDE);
}

}  // namespace kx
