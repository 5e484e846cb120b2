// The world frame mapped onto the drawing window, and the primitives that
// draw in world units.
#include <algorithm>
#include <cmath>

#include "graphics/graphics.h"
#include "platform/bgi.h"

namespace kx {
namespace {

// Colour of a pixel of a broken line of the given style at phase p.
word StyleColour(int style, int p) {
  // Gaps are painted in COULEUR[5] instead of being skipped, so once INVERSECOL has set colours 1
  // to 4 to COULEUR[5], every style erases.
  switch (style) {
    case 1: return (p == 1 || p == 3) ? COULEUR[5] : COULEUR[2];
    case 2: return (p == 2 || p == 3) ? COULEUR[5] : COULEUR[3];
    case 3: return p == 2 ? COULEUR[5] : COULEUR[4];
    default: return COULEUR[1];
  }
}

}  // namespace

// The corners are fractions of the screen: 0, 0, 1, 1 takes all of it. DEFINEWORLD reads the pixel
// bounds set here, so it has to be called afterwards for the scales to match.
void DEFINEWINDOW(double a, double b, double c, double d, bool clear) {
  XMI = RoundInt(MAXX * a);
  XMA = RoundInt(MAXX * c);
  YMI = RoundInt(MAXY * b);
  YMA = RoundInt(MAXY * d);
  SetViewPort(XMI, YMI, XMA, YMA, true);
  if (clear) ClearViewPort();
}

void DEFINEWORLD(double x1, double y1, double x2, double y2) {
  // An empty range would divide by zero: the previous mapping stays.
  if (x2 == x1 || y2 == y1) return;
  ALPHX = (XMA - XMI) / (x2 - x1);
  // Negative when y2 > y1, because pixel rows grow downwards. With 479 rows for -3000..22000,
  // ALPHY is -0.01916 and BETY 421.52, so 22000 lands on row 0 and -3000 on row 479.
  ALPHY = (YMI - YMA) / (y2 - y1);
  BETX = -x1 * ALPHX;
  BETY = -y2 * ALPHY;
}

void PCE(double x, double y, integer& px, integer& py) {
  px = RoundInt(ALPHX * x + BETX);
  py = RoundInt(ALPHY * y + BETY);
}

void ECP(integer px, integer py, integer& x, integer& y) {
  x = ALPHX != 0 ? RoundInt((px - BETX) / ALPHX) : 0;
  y = ALPHY != 0 ? RoundInt((py - BETY) / ALPHY) : 0;
}

void DRAWPOINT(double x, double y) {
  integer px, py;
  PCE(x, y, px, py);
  PutPixel(px, py, COL);
}

void DRAWLINE(double x1, double y1, double x2, double y2, integer e, integer s) {
  integer p1x, p1y, p2x, p2y;
  PCE(x1, y1, p1x, p1y);
  PCE(x2, y2, p2x, p2y);
  // Brings a negative s into 0..3 as well: -1 gives 3.
  int style = ((s % 4) + 4) % 4;
  int dx = p2x - p1x;
  int dy = p2y - p1y;
  if (dx == 0 && dy == 0) return;
  int sx = dx > 0 ? 1 : -1;
  int sy = dy > 0 ? 1 : -1;
  bool x_major = std::abs(dx) > std::abs(dy);
  int n = x_major ? std::abs(dx) : std::abs(dy);
  double q = (dx != 0 && dy != 0) ? std::fabs(static_cast<double>(dy) / dx) : 0;
  // An identity outside the table draws with a phase of its own.
  bool known = e >= ETAPOINT.lo && e <= ETAPOINT.hi;
  byte spare = 0;
  // Held by reference, so the dash pattern runs on from one segment of a curve to the next instead
  // of restarting at each point.
  byte& phase = known ? ETAPOINT[e] : spare;
  // The end pixel is left out: the next segment starts on it, and drawing it twice would advance
  // the phase twice.
  for (int i = 0; i < n; ++i) {
    phase = static_cast<byte>((phase + 1) % 4);
    COL = StyleColour(style, phase);
    int px, py;
    if (x_major) {
      px = p1x + i * sx;
      py = dy == 0 ? p1y : p1y + static_cast<int>(RoundHalfEven(i * q)) * sy;
    } else {
      py = p1y + i * sy;
      px = dx == 0 ? p1x : p1x + static_cast<int>(RoundHalfEven(i / q)) * sx;
    }
    PutPixel(px, py, COL);
  }
  COL = COULEUR[1];
}

void DRAWSQUARE(double x1, double y1, double x2, double y2) {
  SetLineStyle(SOLID_LINE, 0, NORM_WIDTH);
  SetColor(COULEUR[2]);
  integer p1x, p1y, p2x, p2y;
  PCE(x1, y1, p1x, p1y);
  PCE(x2, y2, p2x, p2y);
  Rectangle(p1x, p1y, p2x, p2y);
  SetColor(COULEUR[1]);
}

// Justification is left as the caller set it, while the text style goes back to the default.
void DRAWTEXTW(double x, double y, integer dir, integer font, std::string_view text) {
  SetColor(COULEUR[1]);
  SetTextStyle(font, dir > 0 ? VERT_DIR : HORIZ_DIR, font == 2 ? 3 : 1);
  integer px, py;
  PCE(x, y, px, py);
  OutTextXY(px, py, text);
  SetTextStyle(DEFAULT_FONT, HORIZ_DIR, 1);
}

// Works from the physical values, since World clamps the stored units to 0..20000 and hides how
// far a point lies outside.
bool CurveWorldPoint(int c, int r, double& wx, double& wy) {
  const bool right = TYPECOURBE[c] > 19;
  const double ylo = right ? YMIN2 : YMIN1, yhi = right ? YMAX2 : YMAX1;
  // Written as negations so that a NaN bound is refused too.
  if (!(XMAX - XMIN > 0) || !(yhi - ylo > 0)) return false;
  wx = (XE[r][c] - XMIN) * 20000 / (XMAX - XMIN);
  wy = (YE[r][c] - ylo) * 20000 / (yhi - ylo);
  return std::isfinite(wx) && std::isfinite(wy);
}

bool PointInAxes(int c, int r) {
  double wx = 0, wy = 0;
  if (!CurveWorldPoint(c, r, wx, wy)) return true;  // no range: the stored units stand
  return wx >= 0 && wx <= 20000 && wy >= 0 && wy <= 20000;
}

bool ClipToPlotSquare(double& x1, double& y1, double& x2, double& y2) {
  // Liang-Barsky: the part of p1 + t (p2 - p1), 0 <= t <= 1, inside the square.
  const double dx = x2 - x1, dy = y2 - y1;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1, 20000 - x1, y1, 20000 - y1};
  for (int k = 0; k < 4; ++k) {
    // Parallel to this edge: the segment is either wholly outside it or not limited by it.
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // From (-5000, 10000) to (15000, 10000), t0 is 0.25 and t1 stays 1, giving x from 0 to 15000.
  const double ox = x1, oy = y1;
  x1 = ox + t0 * dx;
  y1 = oy + t0 * dy;
  x2 = ox + t1 * dx;
  y2 = oy + t1 * dy;
  return true;
}

void DRAWCURVESEGMENT(int c, int r, integer e, integer s) {
  if (PointInAxes(c, r - 1) && PointInAxes(c, r)) {
    DRAWLINE(XEI[r - 1][c], YEI[r - 1][c], XEI[r][c], YEI[r][c], e, s);
    return;
  }
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Also drops a segment with one end outside and the other not finite, which PointInAxes lets
  // through.
  if (!CurveWorldPoint(c, r - 1, x1, y1) || !CurveWorldPoint(c, r, x2, y2)) return;
  if (ClipToPlotSquare(x1, y1, x2, y2)) DRAWLINE(x1, y1, x2, y2, e, s);
}

}  // namespace kx
