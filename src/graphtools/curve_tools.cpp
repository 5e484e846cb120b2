// Identify, rule, erase, rescale and recall, and the tags they share.
#include "graphtools/curve_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "graphtools/graduation.h"
#include "graphtools/menu_bar.h"
#include "platform/bgi.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace kx {
namespace {

constexpr int kCurves = 20;
constexpr int kCols = 25;   // tag cell grid across the plot square
constexpr int kRows = 15;   // and up it
constexpr int kLastRow = 250;

// Number of points of curve q, kept within what the store can hold.
int Points(int q) { return std::clamp<int>(YEI[2][q], 0, kLastRow - 2); }

bool IsMarks(int q) { return XEI[1][q] == 1; }

void ReleaseImage(Image& image) { Image().swap(image); }

void MarkAt(int row, int q) {
  integer px, py;
  PCE(XEI[row][q], YEI[row][q], px, py);
  DESPFLEC(px, py);
}

// Quantities whose curves share a tag number whatever the species name.
bool GroupedAlways(int quantity) { return quantity == 2 || (quantity >= 7 && quantity <= 9); }

}  // namespace

integer World(double v, double min, double fe) {
  return RoundInt(std::clamp((v - min) * fe, 0.0, 20000.0));
}

bool GroupedByName(int quantity) { return quantity == 1 || (quantity >= 3 && quantity <= 6); }

bool SameGroup(int a, int b) {
  int qa = TYPECOURBE[a] % 20;
  if (qa != TYPECOURBE[b] % 20) return false;
  if (GroupedAlways(qa)) return true;
  return GroupedByName(qa) && NOMCOURBE[a] == NOMCOURBE[b];
}

namespace {

std::string LegendEntry(int number, int q) {
  std::string name = NOMCOURBE[q].str();
  std::string e = std::to_string(number) + ":";
  switch (TYPECOURBE[q] % 20) {
    case 1: e += "%" + name; break;
    case 2: e += "pH"; break;
    case 3: e += "(" + name + ")"; break;
    case 4: e += "-log(" + name + ")"; break;
    case 5: e += "S(" + name + ")"; break;
    case 6: e += "pS(" + name + ")"; break;
    case 7: e += "c.l.c."; break;
    case 8: e += " E (V)"; break;
    case 9: e += "G*(vo+v)"; break;
    case 10: e += "v (ml)"; break;
    default: break;
  }
  std::erase(e, ' ');
  return e + "  ";
}

// Precipitate name as the top bar shows it: cut after the first blank from
// the fourth character on.
std::string ShortPrecipitateName(const ST20& name) {
  std::string s = name.str();
  for (std::size_t i = 3; i < s.size(); ++i)
    if (s[i] == ' ') return s.substr(0, i + 1);
  return s;
}


std::string Fix94(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%9.4f", v);
  return buf;
}

double& BoundRef(int entry) {
  switch (entry) {
    case 2: return XMIN;
    case 3: return XMAX;
    case 4: return YMIN1;
    case 5: return YMAX1;
    case 6: return YMIN2;
    default: return YMAX2;
  }
}

// A typed bound is kept once its axis runs from a finite minimum up to a
// finite maximum.
bool AxisSound(int entry) {
  double lo = entry <= 3 ? XMIN : entry <= 5 ? YMIN1 : YMIN2;
  double hi = entry <= 3 ? XMAX : entry <= 5 ? YMAX1 : YMAX2;
  return std::isfinite(lo) && std::isfinite(hi) && lo < hi;
}

// Draws curve q in its own style: marks by exclusive-or at the rows marks
// selects, segments where segment selects (rows j-1 and j). Marks beyond
// the axes are left out and segments cut at the frame.
template <class MarkTest, class SegmentTest>
void DrawCurve(int q, MarkTest marks, SegmentTest segment) {
  int n = Points(q);
  if (IsMarks(q)) {
    for (int r = 3; r <= n + 2; ++r)
      if (marks(r) && PointInAxes(q, r)) MarkAt(r, q);
  } else {
    for (int j = 4; j <= n + 2; ++j)
      if (segment(j)) DRAWCURVESEGMENT(q, j, static_cast<integer>(q), static_cast<integer>((q - 1) % 4));
  }
}

// Saves the screen under curve q's tag and draws the tag there.
void DrawTag(int q) {
  const int w = TextWidth("M") + 4, h = TextHeight("M") + 4;
  const int bx = tag_pos[q].x - 4, by = tag_pos[q].y - 4;
  GetImage(bx, by, bx + 2 * w, by + h, tag_background[q]);
  SetFillStyle(SOLID_FILL, COULEUR[2]);
  SetColor(COULEUR[5]);
  SetTextJustify(LEFT_TEXT, TOP_TEXT);
  const int bw = tag_number[q] > 9 ? 2 * w : w;
  Bar(bx, by, bx + bw, by + h);
  Rectangle(bx, by, bx + bw, by + h);
  OutTextXY(bx + 3, by + 2, std::to_string(tag_number[q]));
}

bool Tagged(int q) { return tag_pos[q].x > 0 && !tag_background[q].empty(); }

// Erases curve n from the screen by drawing it again in the background.
// The tags are lifted meanwhile: a curve passing under another curve's tag
// is erased there too, instead of coming back with that tag's saved
// background when the tags are removed.
void EraseCurve(int n) {
  // Drawing an erased curve again would bring its exclusive-or marks back.
  if (tag_erased[n]) return;
  tag_erased[n] = true;
  for (int q = kCurves; q >= 1; --q)
    if (Tagged(q)) PutImage(tag_pos[q].x - 4, tag_pos[q].y - 4, tag_background[q], COPY_PUT);
  CRPFLEC();
  INVERSECOL();
  int points = Points(n);
  // Exactly what the drawing of the curve painted: the marks within the
  // axes, the segments cut at the frame.
  if (IsMarks(n)) {
    for (int r = 3; r <= points + 2; ++r)
      if (PointInAxes(n, r)) MarkAt(r, n);
  } else {
    for (int j = 4; j <= points + 2; ++j)
      if (YE[j - 1][n] != 0 && YE[j][n] != 0) DRAWCURVESEGMENT(n, j, 1, 0);
  }
  RETABLICOL();
  SORTIE();
  // In the order of their placement, so that each saves what it covers.
  for (int q = 1; q <= kCurves; ++q)
    if (Tagged(q)) DrawTag(q);
  SetColor(COULEUR[1]);
}

void MoveColumn(int from, int to) {
  for (int r = 1; r <= kLastRow; ++r) {
    XEI[r][to] = XEI[r][from];
    YEI[r][to] = YEI[r][from];
    XE[r][to] = XE[r][from];
    YE[r][to] = YE[r][from];
  }
  NOMCOURBE[to] = NOMCOURBE[from];
  TYPECOURBE[to] = TYPECOURBE[from];
  tag_erased[to] = tag_erased[from];
}

void ClearColumn(int c) {
  ClearCurveColumn(c);
  NOMCOURBE[c] = "";
  TYPECOURBE[c] = 0;
  tag_erased[c] = false;
}

void CompactStore() {
  int i = 1;
  while (i <= EXNCOURBE) {
    if (!tag_erased[i]) {
      ++i;
      continue;
    }
    for (int k = i + 1; k <= EXNCOURBE; ++k) MoveColumn(k, k - 1);
    ClearColumn(EXNCOURBE);
    --EXNCOURBE;
  }
}

// With no curve left on the first ordinate, the second becomes the first.
void MoveSecondToFirst() {
  for (int c = 1; c <= EXNCOURBE; ++c)
    if (TYPECOURBE[c] < 20) return;
  for (int c = 1; c <= EXNCOURBE; ++c) TYPECOURBE[c] = static_cast<byte>(TYPECOURBE[c] - 20);
  YMIN1 = YMIN2;
  YMAX1 = YMAX2;
  YMIN2 = 0;
  YMAX2 = 0;
  // The moved curves' world heights were made with the second scale factor:
  // it goes with their bounds, so the rule reads them right.
  if (FEY2 > 0) FEY1 = FEY2;
  FEY2 = 0;
}

}  // namespace

void MARQUECOURBES(int first, int last, bool full) {
  first = std::max(first, 1);
  last = std::min(last, kCurves);
  int th = TextHeight("M");
  if (full) {
    SetFillStyle(SOLID_FILL, COULEUR[5]);
    Bar(0, 0, MAXX, th + 5);
  }
  SetFillStyle(SOLID_FILL, COULEUR[2]);
  SetColor(COULEUR[5]);
  SetTextJustify(LEFT_TEXT, TOP_TEXT);
  int w = TextWidth("M") + 4;
  int h = th + 4;
  tag_image_size = ImageSize(0, 0, 2 * w, h);

  // T2: the cells each curve passes through, every fourth point.
  static_assert(kLastRow <= 255, "grid entries are rows held in a byte");
  Tab<Tab<Tab<byte, 1, kRows>, 1, kCols>, 1, kCurves> grid{};
  tag_erased.fill(false);
  for (int q = 1; q <= kCurves; ++q) {
    ReleaseImage(tag_background[q]);
    tag_pos[q] = TagPos{};
    tag_number[q] = 0;
  }
  for (int q = first; q <= last; ++q) {
    int n = Points(q);
    for (int r = 6; r < n + 2; r += 4) {
      int y = YEI[r][q];
      if (y > 50 && y < 19950 && YE[r][q] != 0) {
        // A world x outside the plot square (from a file) still lands in a cell.
        int k = std::clamp(static_cast<int>(std::trunc(XEI[r][q] * 25.0 / 20000)) + 1, 1, kCols);
        int l = static_cast<int>(std::trunc(y * 15.0 / 20000)) + 1;
        grid[q][k][l] = static_cast<byte>(r);
      }
    }
  }

  // T3: tag numbers, shared within a group when identifying.
  Tab<int, 1, kCurves> tag{};
  Tab<bool, 1, kCurves> repeat{}, placed{};
  for (int q = 1; q <= kCurves; ++q) tag[q] = q;
  int held = std::clamp<int>(EXNCOURBE, 0, kCurves);
  if (full) {
    for (int a = 1; a <= held - 1; ++a)
      for (int i = a + 1; i <= held; ++i) {
        if (repeat[i] || !SameGroup(a, i)) continue;
        tag[i] = tag[a];
        repeat[i] = true;
        for (int k = i + 1; k <= kCurves; ++k)
          if (!repeat[k]) --tag[k];
      }
  }

  // T4, T5: the first free cell of each curve, column by column.
  STRING legend;
  for (int j = first; j <= last; ++j) {
    for (int k = 1; k <= kCols && !placed[j]; ++k)
      for (int l = 1; l <= kRows && !placed[j]; ++l) {
        if (grid[j][k][l] == 0) continue;
        bool shared = false;
        for (int m = first; m <= last && !shared; ++m)
          shared = NOMCOURBE[m] != NOMCOURBE[j] && grid[m][k][l] > 0;
        if (shared) continue;
        int row = grid[j][k][l];
        integer x, y;
        PCE(XEI[row][j], YEI[row][j], x, y);
        tag_pos[j] = TagPos{x, y};
        tag_number[j] = tag[j];
        DrawTag(j);
        if (!repeat[j]) legend += LegendEntry(tag[j], j);
        placed[j] = true;
      }
    if (!placed[j]) {
      // KEPT: the legend duty passes on even when j itself was a repeat, so
      // a group can list its number twice.
      for (int i = j + 1; i <= last; ++i)
        if (repeat[i] && SameGroup(j, i)) {
          repeat[i] = false;
          break;
        }
    }
  }

  if (full) {
    if (NPR > 0 && CALCULE) ShowPrecipitates();
    MESGR(legend);
    CH = CARNOTF1();
    SetColor(COULEUR[1]);
  }
}

void DEMARQUECOURBES([[maybe_unused]] bool identification, bool menu) {
  for (int q = kCurves; q >= 1; --q) {
    if (tag_pos[q].x <= 0 && tag_background[q].empty()) continue;
    int bx = tag_pos[q].x - 4, by = tag_pos[q].y - 4;
    // The background under an erased curve's tag was saved again once the
    // curve was erased: what it covers of the other curves comes back whole.
    PutImage(bx, by, tag_background[q], COPY_PUT);
    ReleaseImage(tag_background[q]);
    tag_pos[q] = TagPos{};
  }
  if (menu) {
    MENUCOMPLET();
    MENUSIM(1, 2, true);
  }
  int th = TextHeight("M");
  SetFillStyle(SOLID_FILL, COULEUR[5]);
  Bar(0, GetMaxY() - 3 * th, GetMaxX(), GetMaxY());
  SetTextJustify(CENTER_TEXT, CENTER_TEXT);
  DRAWTEXTW(10000, -1200, 0, 0, MGX);
  MESGR(LEGENDE);
}

void IDENTIFIE() {
  MARQUECOURBES(1, EXNCOURBE, true);
  DEMARQUECOURBES(true, true);
}

void REGLE() {
  MESGR(TML[30]);
  integer x = static_cast<integer>(MAXX / 2);
  integer y = static_cast<integer>(MAXY / 2);
  DESFLEC(x, y);
  for (;;) {
    POINTE(x, y);
    if (x == 1 && y == 1) break;
    integer wx, wy;
    ECP(x, y, wx, wy);
    // POINTE takes the cross as drawn on entry: it is put back at once, also
    // where nothing is read out, so that no stray cross is left behind.
    DESFLEC(x, y);
    if (!POSSIBLE(wx, wy)) continue;
    std::string line = AxisName(CHCOURBE[3]);
    if (FEX > 0) line += Fix94(wx / FEX + XMIN);
    line += "   " + AxisName(TYPECOURBE[1]);
    if (FEY1 > 0) line += Fix94(wy / FEY1 + YMIN1);
    line += "   " + SecondAxisName();
    if (FEY2 > 0) line += Fix94(wy / FEY2 + YMIN2);
    MESGR(line);
    CH = CARNOTF1();
    if (CH == key::ESC) break;
  }
  MESGR(LEGENDE);
  if (!(x == 1 && y == 1)) DESFLEC(x, y);
}

void EFFACE() {
  if (EXNCOURBE <= 0) return;  // nothing to erase: the callers offer the tool only with curves
  bool several = EXNCOURBE >= 2;
  tag_erased.fill(false);
  Image saved;
  int sx = 0;
  if (several) {
    MESGR(TML[31]);
    MARQUECOURBES(1, EXNCOURBE, false);
    int th = TextHeight("M");
    sx = static_cast<int>(std::trunc(3.0 * GetMaxX() / 7)) - 2;
    GetImage(sx, 0, static_cast<int>(std::trunc(4.0 * GetMaxX() / 7)) + 1, 3 * th + 2, saved);
    ECROPTION(7, 4, 1, true, false, "N =    ");
  }
  for (;;) {
    int n = 1;
    if (several) {
      BarNotice notice;
      do {
        char key = CAR();
        notice.Clear();
        n = -1;
        if (key == key::ESC) {
          n = 0;
        } else {
          double v = -1;
          if (!LIRERGR(7, 4, 1, "N = ", v, key)) continue;
          if (v >= 0 && v <= EXNCOURBE && v == std::trunc(v)) n = RoundInt(v);
          if (n < 0)
            notice.Show(
                Cp437("Numéro de courbe refusé : de 1 à " + std::to_string(EXNCOURBE) + ", ou 0 pour finir"));
        }
      } while (n < 0);
    }
    if (n == 0) break;
    EraseCurve(n);
    if (!several) break;
  }
  if (several) {
    PutImage(sx, 0, saved, COPY_PUT);
    ReleaseImage(saved);
    DEMARQUECOURBES(false, false);
  }
  SetColor(COULEUR[1]);
  DRAWSQUARE(0, 20000, 20000, 0);
  CALCULE = false;  // KEPT: also when nothing was erased
  MESGR(LEGENDE);
  CompactStore();
  MoveSecondToFirst();
}

void RECADRE() {
  const double oxmin = XMIN, oxmax = XMAX, oymin1 = YMIN1, oymax1 = YMAX1, oymin2 = YMIN2, oymax2 = YMAX2;
  auto restore = [&] {
    XMIN = oxmin;
    XMAX = oxmax;
    YMIN1 = oymin1;
    YMAX1 = oymax1;
    YMIN2 = oymin2;
    YMAX2 = oymax2;
  };
  int th = TextHeight("M");
  int ax = GetMaxX() / 2 - 2;
  Image saved;
  GetImage(ax, 1, 3 * (GetMaxX() / 4), 8 * (th + 5), saved);
  OUVREMENVERT();
  MESGR(TML[32]);

  int s = 1;
  for (;;) {
    CHL = CAR();
    if (CHL == 'H') {
      if (s > 1) {
        AFVERT(s, s - 1);
        --s;
      }
    } else if (CHL == 'P') {
      // Entries 6 and 7 exist only with a second ordinate.
      if (s < 5 || (s < 7 && YMAX2 - YMIN2 > 0)) {
        AFVERT(s, s + 1);
        ++s;
      } else {
        AFVERT(s, 1);
        s = 1;
      }
    } else if (CHL == key::CR || CHL == key::ESC) {
      AFVERT(s, 1);
      s = 1;
    } else if (s >= 2) {
      // A refused bound keeps its old value and says why; the menu's keys
      // work again at once.
      const double before = BoundRef(s);
      LIRERGR(4, 3, static_cast<integer>(s), TMC[49 + s], BoundRef(s), CHL);
      if (!AxisSound(s)) {
        BoundRef(s) = before;
        MESGR(Cp437(s % 2 == 0 ? "Borne refusée : le minimum doit rester inférieur au maximum"
                               : "Borne refusée : le maximum doit rester supérieur au minimum"));
        Write("\a");
      }
      DrawBoundsEntry(s, false);
    }
    if ((oxmax - oxmin) / 10 > XMAX - XMIN || (oymax1 - oymin1) / 10 > YMAX1 - YMIN1 ||
        (oymax2 - oymin2) / 10 > YMAX2 - YMIN2) {
      restore();
      MESGR(TML[33]);
      CHL = ' ';
      DrawBoundsEntry(s, false);
    }
    if (CHL == key::CR || CHL == key::ESC) break;
  }
  EFFMENVERT();

  if (CHL == key::ESC) {
    restore();
    PutImage(ax, 1, saved, COPY_PUT);
  } else {
    bool changed = false;
    int held = std::clamp<int>(EXNCOURBE, 0, kCurves);
    if (XMIN != oxmin || XMAX != oxmax) {
      FEX = 20000 / (XMAX - XMIN);
      for (int c = 1; c <= held; ++c)
        for (int r = 3; r <= Points(c) + 2; ++r) XEI[r][c] = World(XE[r][c], XMIN, FEX);
      changed = true;
    }
    if (YMIN1 != oymin1 || YMAX1 != oymax1) {
      FEY1 = 20000 / (YMAX1 - YMIN1);
      for (int c = 1; c <= held; ++c)
        if (TYPECOURBE[c] < 20)
          for (int r = 3; r <= Points(c) + 2; ++r)
            if (YE[r][c] != 0) YEI[r][c] = World(YE[r][c], YMIN1, FEY1);
      changed = true;
    }
    if ((YMIN2 != oymin2 || YMAX2 != oymax2) && YMAX2 - YMIN2 > 0) {
      FEY2 = 20000 / (YMAX2 - YMIN2);
      for (int c = 1; c <= held; ++c)
        if (TYPECOURBE[c] > 20)
          for (int r = 3; r <= Points(c) + 2; ++r)
            if (YE[r][c] != 0) YEI[r][c] = World(YE[r][c], YMIN2, FEY2);
      changed = true;
    }
    if (changed) {
      CRPFLEC();
      GRTOTEXT();
      TEXTTOGR();
      MESGR(LEGENDE);
      DRAWSQUARE(0, 20000, 20000, 0);
      GRADUE(XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2);
      for (int q = 1; q <= held; ++q)
        DrawCurve(
            q, [&](int r) { return YE[r][q] != 0; }, [&](int j) { return YE[j - 1][q] != 0 && YE[j][q] != 0; });
      SORTIE();
    } else {
      PutImage(ax, 1, saved, COPY_PUT);
    }
    MENUCOMPLET();
    MENUSIM(5, 5, true);
  }
  ReleaseImage(saved);
}

void RAPPELER() {
  CRPFLEC();
  int held = std::clamp<int>(EXNCOURBE, 0, kCurves);
  for (int q = 1; q <= held; ++q) {
    if (Points(q) < 2) continue;
    DrawCurve(
        q, [&](int r) { return YE[r][q] != 0; }, [&](int j) { return YE[j - 1][q] != 0 && YE[j][q] != 0; });
  }
  SORTIE();
}

void ShowPrecipitates() {
  int npr = std::clamp<int>(NPR, 0, ORDPR.hi);
  int m = 0;
  for (int p = 1; p <= npr; ++p)
    if (ORDPR[p] > 0) ++m;
  for (int p = 1; p <= npr; ++p) {
    if (ORDPR[p] <= 0) continue;
    std::string text = "Pt" + std::to_string(ORDPR[p]) + ":" + ShortPrecipitateName(CTNOM[44 + p]);
    ECROPTION(m, ORDPR[p], 0, true, true, text);
  }
}

}  // namespace kx
