// Point consultation: the composition of the solution at a point of the
// last set of simulated curves, rebuilt from the solved logarithms that the
// sweep stored for that row.
#include "simulation/point_consultation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/keyboard.h"
#include "simulation/program_solver.h"

namespace kx {
namespace {

constexpr int kLastRow = 250;
constexpr int kCurves = 20;
// Rows from this one on are never consulted.
constexpr int kRowLimit = 240;

int Points(int q) { return std::clamp<int>(YEI[2][q], 0, kLastRow - 2); }

std::string Fix(double v, int w, int d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", w, d, v);
  return buf;
}

// The first row of curve c beyond world abscissa x in the curve's
// direction, or its last point's row.
int FindRow(int c, int x, bool asc) {
  const int n = Points(c);
  int r = 2;
  // KEPT: the search starts at row 2, which holds the abscissa code: left
  // of every point of a rising curve, and at once on a falling one, it
  // stops there, on no point; the arrows lead on to the points.
  while (r < n + 2 && !(asc ? XEI[r][c] > x : XEI[r][c] < x)) ++r;
  return r;
}

// The curve of the last set nearest in height to world y at row r; 0 when
// the set is empty (a sweep stopped by Esc). Beyond the rows that can be
// consulted the heights of the last of them decide, so that the arrows
// lead back to points of a known curve.
int NearestCurve(int r, int y) {
  r = std::min(r, kRowLimit - 1);
  const int last = std::min<int>(EXNCOURBE, kCurves);
  // Curves erased since the sweep can leave NBCOURBE above EXNCOURBE.
  const int first = std::max(1, last - NBCOURBE + 1);
  int best = 20000;
  int k = 0;
  for (int j = first; j <= last && NBCOURBE > 0; ++j) {
    int d = std::abs(y - YEI[r][j]);
    if (d < best) {
      best = d;
      k = j;
    }
  }
  return k;
}

// A point to show: a row of the last run's points, on the frame's inside
// in x, whose composition can be rebuilt from its stored logarithms.
bool Rebuilt(int r, int k) {
  if (k <= 0 || r <= 2 || r >= kRowLimit) return false;
  if (XEI[r][k] <= 0 || XEI[r][k] >= 20000) return false;
  Tab<double, 1, kMaxComponents> logs{};
  const int nc = std::clamp<int>(NC, 1, kMaxComponents);
  for (int j = 1; j <= nc; ++j) logs[j] = STRES[r][j + 1];
  return RebuildFromLogs(STRES[r][1], logs);
}

bool BaseFormSlot(int s) { return s == 8 || s == 13 || s == 18 || s == 23 || s == 28; }

bool ShownName(const ST20& name) { return !name.empty() && name[1] >= '!' && name[1] <= 'z'; }

// Writes the lines of the box for row r; o precipitates are present there.
void WriteBox(int r, int o, int bw, int g, int W) {
  SetColor(COULEUR[1]);
  const int mid = bw / 2;
  SetTextJustify(CENTER_TEXT, TOP_TEXT);
  OutTextXY(mid, g, "v=" + TRAITE(STRES[r][1], 8) + "ml  " + "pH=" + Fix(-STRES[r][2], 5, 3) + " ");

  SetTextJustify(LEFT_TEXT, CENTER_TEXT);
  const int npr = std::clamp<int>(NPR, 0, 6);
  int i = 0;
  for (int p = 1; p <= npr; ++p)
    if (ACPT[r][p]) OutTextXY(10, (2 + ++i) * g, "Pt : " + CTNOM[44 + p]);

  SetTextJustify(CENTER_TEXT, TOP_TEXT);
  OutTextXY(mid, (o + 3) * g, TMM[31]);

  SetTextJustify(LEFT_TEXT, CENTER_TEXT);
  const int nc = std::clamp<int>(NC, 1, kMaxComponents);
  const int nct = std::clamp<int>(NCT, 0, nc - 1);
  for (int j = 1; j <= nct; ++j) {
    int y = (o + 4 + j) * g;
    OutTextXY(3, y, CTNOM[5 * j - 2]);
    OutTextXY(19 * W, y, TRAITE(speciation[j + 1].conc, 8));
  }

  // The names of the protonated forms and complexes come in the order of the
  // solver's species list.
  const int ns = std::clamp<int>(NS, 0, kSpeciationEntries - nc);
  const int base = nct + o + 4;
  int m = base;
  for (int s = 4; s <= 44; ++s) {
    if (!ShownName(CTNOM[s]) || BaseFormSlot(s)) continue;
    ++m;
    int species = m - base;
    int name_x = 3, value_x = 19 * W, line = m;
    if (m >= 25) {
      name_x = 30 * W;
      value_x = 49 * W;
      line = m - 20 + o;
    }
    OutTextXY(name_x, line * g, CTNOM[s]);
    // A name the solver has no species for gets no value.
    if (species <= ns) OutTextXY(value_x, line * g, TRAITE(speciation[nc + species].conc, 8));
  }
}

// The box of row r, until a key (read raw into CH).
void ShowBox(int r) {
  const int g = TextHeight("M") + 1;
  const int W = TextWidth("M");
  int o = 0;
  for (int p = 1; p <= 6; ++p) o += ACPT[r][p] ? 1 : 0;
  const int lines = NCT + NS + o;
  int bw = TextWidth(std::string(30, ' '));
  int bh = (lines + 6) * g;
  if (lines > 20) {
    bw *= 2;
    bh = MAXY;
  }
  // Never wider or higher than the screen.
  bw = std::min<int>(bw, MAXX);
  bh = std::min<int>(bh, MAXY);
  MESGR(Cp437("Point suivant :->  Point précédent :<-   Sortie consultation : \"Esc\""));

  SetViewPort(0, 0, bw, bh, true);
  Image saved;
  GetImage(0, 0, bw, bh, saved);
  ClearViewPort();
  Rectangle(0, 0, bw, bh);
  WriteBox(r, o, bw, g, W);
  CH = ReadKey();
  // The area was cleared to colour 0: putting the saved image back in
  // exclusive-or restores it.
  ClearViewPort();
  PutImage(0, 0, saved, XOR_PUT);
  Image().swap(saved);
  SetViewPort(0, 0, MAXX, MAXY, true);
  SetTextJustify(CENTER_TEXT, CENTER_TEXT);
}

}  // namespace

void ConsultPoints() {
  MESGR(TML[30]);
  integer x = TruncInt(MAXX / 2.0);
  integer y = TruncInt(MAXY / 2.0);
  DESFLEC(x, y);
  POINTE(x, y);
  integer wx, wy;
  ECP(x, y, wx, wy);

  const int c = std::clamp<int>(EXNCOURBE, 0, kCurves);
  int r = 2, k = 0;
  bool asc = true;
  if (c > 0) {
    asc = XE[10][c] <= XE[11][c];
    r = FindRow(c, wx, asc);
    k = NearestCurve(r, wy);
  }

  do {
    bool drawn = false;
    if (Rebuilt(r, k)) {
      PCE(XEI[r][k], YEI[r][k], x, y);
      DESFLEC(x, y);
      drawn = true;
      ShowBox(r);
    } else {
      MESGR(TML[34]);
      CH = ReadKey();
    }
    if (CH != key::ESC) CH = CAR();
    if (CH == 'K')
      r += asc ? -1 : 1;
    else if (CH == 'M')
      r += asc ? 1 : -1;
    else
      CH = key::ESC;
    if (drawn) DESFLEC(x, y);
  } while (CH != key::ESC);
  MESGR(LEGENDE);
}

}  // namespace kx
