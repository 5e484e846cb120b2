// The experimental graph: setup bar, drawing, new curve and graph menu.
#include "experiment/exper.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "experiment/function_curves.h"
#include "experiment/point_entry.h"
#include "files/file_menu.h"
#include "experiment/tablet.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "graphtools/curve_tools.h"
#include "graphtools/derivative.h"
#include "graphtools/graduation.h"
#include "platform/bgi.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace kx {
namespace {

constexpr int kCurves = 20;
constexpr integer kGraphToolsHelp = 11;  // help page of the experimental graph menu

bool In(int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

int TopBarHeight() { return TextHeight("M") + 5; }

void ClearTopBar() {
  SetFillStyle(SOLID_FILL, COULEUR[5]);
  Bar(0, 0, MAXX, TopBarHeight());
}

double DefaultAbscissaMax(int code) { return code == 2 ? 14 : code == 8 ? 1 : 10; }
// Upper bound of a quantity put on the left axis of a new graph.
double DefaultLeftMax(int code) {
  if (code == 2) return 14;
  if (code == 4 || code == 6) return 10;
  return 1;
}
// Upper bound of a quantity sent to a free right axis.
double DefaultRightMax(int code) {
  if (code == 2) return 15;
  if (code == 4 || code == 6) return 10;
  return 1;
}

// The defaults of a new graph.
void Defaults(ETATEXP& S) {
  ISUP = false;
  S.MODESAISIE = 1;
  S.ABANDON = false;
  CALCULE = false;
  XMIN = 0;
  XMAX = 10;
  YMIN1 = 0;
  YMAX1 = 14;
  YMIN2 = 0;
  YMAX2 = 0;
  S.VALX = S.VALY = 0;
  CHCOURBE[1] = 2;
  CHCOURBE[2] = 0;
  CHCOURBE[3] = 10;
  S.LABELX = "v (ml)";
  S.LABELY = " pH";
  S.AVECLEGENDE = false;
}

// The setup bar: six columns of options over the graph.
class SetupBar {
 public:
  explicit SetupBar(ETATEXP& s) : s_(s) { optmax_[4] = s.MESURES ? 3 : 7; }

  void Run();
  bool NewGraphConfirmed() const;

 private:
  int Position(int k) const { return k <= 2 ? k : k - s_.DECALCOL; }
  bool Shown(int k) const { return k != 2 || s_.DECALCOL == 0; }
  std::string OptionText(int k, int o) const;
  void Heading(int k, bool normal) {
    if (Shown(k)) ECROPTION(s_.NBCOL, Position(k), 0, true, normal, TMC[70 + k].view());
  }
  void Option(int k, int o, bool normal) {
    if (Shown(k)) ECROPTION(s_.NBCOL, Position(k), o, true, normal, OptionText(k, o));
  }
  void Column(int k) {
    for (int o = 1; o <= optmax_[k]; ++o) Option(k, o, o != opt_[k]);
  }
  void DrawAll() {
    for (int k = 2; k <= s_.DERCOL; ++k) Heading(k, true);
    Heading(s_.PREMCOL, false);
    for (int k = s_.PREMCOL; k <= s_.DERCOL; ++k) Column(k);
  }
  // The four bound cells, the first one inverted.
  void Bounds() {
    opt_[5] = 1;
    for (int o = 1; o <= 4; ++o) Option(5, o, o != 1);
  }
  void Step(int k, int d) {
    const int old = opt_[k];
    opt_[k] = (opt_[k] - 1 + d + optmax_[k]) % optmax_[k] + 1;
    Option(k, old, true);
    Option(k, opt_[k], false);
  }
  void Adapt(int d);
  void Superpose();
  void NewGraph();
  void ReadBound(char first);
  void Act(int d);

  ETATEXP& s_;
  Tab<int, 1, 6> opt_{};
  Tab<int, 1, 6> optmax_{{2, 4, 3, 3, 4, 2}};
};

std::string SetupBar::OptionText(int k, int o) const {
  static const char* const abscissas[3] = {" V (ml) ", " pH     ", " E (V)  "};
  static const char* const ordinates[7] = {"pH      ", "E (V)   ", "G       ", "C mol/l ",
                                           "-log(C)  ", "s mol/l ", "pS      "};
  const bool right = CHCOURBE[1] >= 20;
  switch (k) {
    case 1:
      return (o == 1 ? TMC[68] : TMC[28]).str();
    case 2:
      return (o == 4 ? TMC[86] : TMC[76 + o]).str();
    case 3:
      return abscissas[o - 1];
    case 4:
      return ordinates[o - 1];
    case 5:
      if (o == 1) return TMC[51].str() + TRAITE(XMIN, 8);
      if (o == 2) return TMC[52].str() + TRAITE(XMAX, 8);
      if (o == 3) return TMC[80].str() + TRAITE(right ? YMIN2 : YMIN1, 8);
      return TMC[81].str() + TRAITE(right ? YMAX2 : YMAX1, 8);
    default:
      return (o == 1 ? TMC[69] : TMC[70]).str();
  }
}

// Steps the abscissa and ordinate options (direction d) onto the first that
// fit the held axes and takes the held bounds. The caller has made sure
// that some option of each column fits, so the stepping ends.
void SetupBar::Adapt(int d) {
  int code = 0;
  while (!AbscissaFits(s_, opt_[3])) Step(3, d);
  XMIN = s_.BORNESSAUVE[1];
  XMAX = s_.BORNESSAUVE[2];
  if (s_.COLCOUR == 1) CHCOURBE[3] = static_cast<byte>(AbscissaCode(opt_[3]));
  while (!OrdinateFits(s_, opt_[4], code)) Step(4, d);
  CHCOURBE[1] = static_cast<byte>(code);
  YMIN1 = s_.BORNESSAUVE[3];
  YMAX1 = s_.BORNESSAUVE[4];
  if (s_.CODESEXIST[2] > 0 || CHCOURBE[1] < 20) {
    // A left-axis curve leaves the right axis as it was on entry rather
    // than with the range of a quantity chosen before it.
    YMIN2 = s_.BORNESSAUVE[5];
    YMAX2 = s_.BORNESSAUVE[6];
  } else {
    YMIN2 = 0;
    YMAX2 = DefaultRightMax(CHCOURBE[1] - 20);
  }
  Bounds();
}

void SetupBar::Superpose() {
  ISUP = true;
  ScanHeldCurves(s_);
  if (s_.INCOMPATIBLE || !SomeOptionFits(s_)) {
    MESGR(TMM[34]);
    Option(1, 2, true);
    opt_[1] = 1;
    Option(1, 1, false);
    ISUP = false;
    return;
  }
  Adapt(+1);
}

// Back to a new graph: the state and the options shown go back to their
// defaults together (the legend choice stays).
void SetupBar::NewGraph() {
  Defaults(s_);
  for (int k = 2; k <= 5; ++k) opt_[k] = 1;
  s_.AVECLEGENDE = opt_[6] == 2;
  DrawAll();
  for (int k = 2; k <= 6; ++k) Heading(k, k != s_.COLCOUR);
  if (s_.COLCOUR == 1) Heading(1, false);
}

void SetupBar::Act(int d) {
  switch (s_.COLCOUR) {
    case 1:
      if (d < 0)
        NewGraph();
      else
        Superpose();
      break;
    case 2:
      s_.MODESAISIE = static_cast<integer>(s_.MODESAISIE + d);
      break;
    case 3:
      if (ISUP) Adapt(d);
      CHCOURBE[3] = static_cast<byte>(AbscissaCode(opt_[3]));
      if (!ISUP) {
        XMIN = 0;
        XMAX = DefaultAbscissaMax(CHCOURBE[3]);
        Bounds();
      }
      break;
    case 4:
      if (ISUP) {
        Adapt(d);
      } else {
        CHCOURBE[1] = static_cast<byte>(OrdinateCode(opt_[4]));
        YMIN1 = 0;
        YMAX1 = DefaultLeftMax(CHCOURBE[1]);
        Bounds();
      }
      break;
    case 6:
      s_.AVECLEGENDE = d > 0;
      break;
    default:
      break;
  }
}

// A bound typed in column 5. Each bound must leave its axis a positive
// range, the y bounds too: an empty or reversed y range would give the new
// curve an infinite or negative scale factor. The range must also be a
// number: bounds such as -1e308 and 1e308 would make it infinite, the
// scale factor 0 and every world unit 0, and a graph saved so would load
// back as values that are not numbers.
void SetupBar::ReadBound(char first) {
  const int row = opt_[5];
  const int cell = 5 - s_.DECALCOL;
  const bool right = ISUP && CHCOURBE[1] > 20;
  double& lo = row <= 2 ? XMIN : right ? YMIN2 : YMIN1;
  double& hi = row <= 2 ? XMAX : right ? YMAX2 : YMAX1;
  static const int labels[5] = {0, 51, 52, 80, 81};
  const bool lower = row == 1 || row == 3;
  // A refused bound keeps its old value and says why; the bar's keys work
  // again at once.
  double v = lower ? lo : hi;
  if (LIRERGR(static_cast<integer>(s_.NBCOL), static_cast<integer>(cell), static_cast<integer>(row),
              TMC[labels[row]].view(), v, first)) {
    if (lower ? v < hi && std::isfinite(hi - v) : v > lo && std::isfinite(v - lo)) {
      (lower ? lo : hi) = v;
      s_.VALX = v;
    } else {
      MESGR(Cp437(lower ? "Borne refusée : le minimum doit rester inférieur au maximum"
                        : "Borne refusée : le maximum doit rester supérieur au minimum"));
      Write("\a");
    }
  }
  Option(5, row, false);
  CH = ' ';
}

// A new graph discards the curves held: typed points and function curves
// cannot be computed again, so the user confirms their loss first.
bool SetupBar::NewGraphConfirmed() const {
  if (ISUP) return true;
  bool typed = false;
  for (int c = 1; c <= std::clamp<int>(EXNCOURBE, 0, kCurves); ++c) typed |= XEI[1][c] == 1 || XEI[1][c] == 2;
  if (!typed) return true;
  MESGR(Cp437("Les courbes affichées seront effacées. Continuer ? (O/N)"));
  for (;;) {
    const std::string answer(1, static_cast<char>(std::toupper(static_cast<unsigned char>(CARNOTF1()))));
    if (answer == TMC[93].str()) return true;
    if (answer == TMC[94].str() || answer[0] == key::ESC) return false;
  }
}

void SetupBar::Run() {
  const int h = TopBarHeight();
  Image saved;
  GetImage(0, h, GetMaxX(), 8 * h, saved);
  MESGR(TML[35]);
  const bool held = EXNCOURBE > 0;
  s_.PREMCOL = static_cast<integer>(held ? 1 : s_.MESURES ? 2 : 3);
  s_.DERCOL = static_cast<integer>(held ? 6 : 5);
  s_.COLCOUR = s_.PREMCOL;
  for (int k = 1; k <= 6; ++k) opt_[k] = 1;
  if (!held) opt_[6] = 2;
  DrawAll();

  for (;;) {
    CH = CAR();
    if (CH == key::ESC) break;
    if (CH == key::CR) {
      if (NewGraphConfirmed()) break;
      MESGR(TML[35]);
      continue;
    }
    if (CH == 'K' || CH == 'M') {
      s_.COLPREC = s_.COLCOUR;
      if (CH == 'K') {
        s_.COLCOUR = static_cast<integer>(s_.COLCOUR == s_.PREMCOL ? s_.DERCOL : s_.COLCOUR - 1);
        if (!s_.MESURES && s_.COLCOUR == 2) s_.COLCOUR = 1;
      } else {
        s_.COLCOUR = static_cast<integer>(s_.COLCOUR == s_.DERCOL ? s_.PREMCOL : s_.COLCOUR + 1);
        if (!s_.MESURES && s_.COLCOUR == 2) s_.COLCOUR = 3;
      }
      Heading(s_.COLPREC, true);
      Heading(s_.COLCOUR, false);
    } else if (CH == 'H' || CH == 'P') {
      const int k = s_.COLCOUR;
      const int d = CH == 'H' ? -1 : +1;
      const int o = opt_[k] + d;
      if (o < 1 || o > optmax_[k]) continue;
      Option(k, opt_[k], true);
      opt_[k] = o;
      Option(k, o, false);
      Act(d);
    } else if (s_.COLCOUR == 5 && CH != ';') {
      // F1 (';' from CAR, the help shown) starts no bound entry.
      ReadBound(CH);
    }
  }

  if (CH == key::ESC) {
    s_.ABANDON = true;
  } else if (EXNCOURBE < kCurves) {
    TYPECOURBE[EXNCOURBE + 1] = CHCOURBE[1];
  }
  const char key = CH;
  PutImage(0, h, saved, COPY_PUT);
  ClearTopBar();
  // A new graph does not carry the legend of the one it replaces.
  if (key == key::CR && !ISUP) LEGENDE = "";
  if (opt_[6] == 2 && key == key::CR && opt_[2] != 2) {
    LITLEGENDE(TMC[76].str() + " :", LEGENDE);
  }
  MESGR(LEGENDE);
}

// World units of the held curves after a bound changed; true when anything
// was recomputed.
bool Rescale(const ETATEXP& S) {
  const int held = std::clamp<int>(EXNCOURBE, 0, kCurves);
  auto points = [](int c) { return std::clamp<int>(YEI[2][c], 0, 248); };
  bool changed = false;
  if (XMIN != S.BORNESSAUVE[1] || XMAX != S.BORNESSAUVE[2]) {
    FEX = 20000 / (XMAX - XMIN);
    for (int c = 1; c <= held; ++c)
      for (int j = 3; j <= points(c) + 2; ++j) XEI[j][c] = World(XE[j][c], XMIN, FEX);
    changed = true;
  }
  if (YMIN1 != S.BORNESSAUVE[3] || YMAX1 != S.BORNESSAUVE[4]) {
    FEY1 = 20000 / (YMAX1 - YMIN1);
    for (int c = 1; c <= held; ++c)
      if (TYPECOURBE[c] < 20)
        for (int j = 3; j <= points(c) + 2; ++j) YEI[j][c] = World(YE[j][c], YMIN1, FEY1);
    changed = true;
  }
  if ((YMIN2 != S.BORNESSAUVE[5] || YMAX2 != S.BORNESSAUVE[6]) && YMAX2 - YMIN2 > 0) {
    FEY2 = 20000 / (YMAX2 - YMIN2);
    for (int c = 1; c <= held; ++c)
      if (TYPECOURBE[c] > 20)
        for (int j = 3; j <= points(c) + 2; ++j) YEI[j][c] = World(YE[j][c], YMIN2, FEY2);
    changed = true;
  }
  if (changed) {
    GRTOTEXT();
    TEXTTOGR();
    MESGR(LEGENDE);
    DRAWSQUARE(0, 0, 20000, 20000);
    GRADUE(XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2);
    DESSINECOURBES();
  }
  SetTextJustify(CENTER_TEXT, CENTER_TEXT);
  return changed;
}

// Cell i of the graph menu: leave, identify, erase, rescale, rule, derivative.
void GraphMenuCell(int i, bool normal) {
  static const int texts[7] = {0, 37, 38, 40, 41, 42, 43};
  ECROPTION(6, i, 0, true, normal, TMC[texts[i]].view());
}

void GraphMenuRow(int selected) {
  for (int i = 1; i <= 6; ++i) GraphMenuCell(i, i != selected);
}

}  // namespace

void ExperimentalGraphMenu() {
  IAIDE = kGraphToolsHelp;  // the menu and the tools it runs share the tools' page
  SetLineStyle(SOLID_LINE, 0, NORM_WIDTH);
  GraphMenuRow(1);
  MESGR(TMM[32]);
  int cur = 1;
  for (;;) {
    const int prev = cur;
    CH = CAR();
    switch (CH) {
      case '4':
      case 'K':
        cur = cur == 1 ? 6 : cur - 1;
        break;
      case '6':
      case 'M':
        cur = cur == 6 ? 1 : cur + 1;
        break;
      case '2':
      case 'P':
        CH = key::CR;
        break;
      default:
        break;
    }
    if (cur != prev) {
      GraphMenuCell(prev, true);
      GraphMenuCell(cur, false);
    }
    if (CH != key::CR && CH != 'T') continue;
    GraphMenuCell(1, true);
    if (cur == 1) return;
    if (EXNCOURBE <= 0) continue;
    switch (cur) {
      case 2:
        IDENTIFIE();
        break;
      case 3:
        EFFACE();
        break;
      case 4:
        RECADRE();
        break;
      case 5:
        CREFLEC();
        REGLE();
        SORTIE();
        break;
      default:
        DERIVE();
        break;
    }
    // The tools put back the simulation's bar of seven; this menu's row
    // takes its place again.
    GraphMenuRow(cur);
  }
}

int AbscissaCode(int option) { return option == 2 ? 2 : option == 3 ? 8 : 10; }

int OrdinateCode(int option) {
  static const int codes[8] = {0, 2, 8, 9, 3, 4, 5, 6};
  return option >= 1 && option <= 7 ? codes[option] : 0;
}

void ScanHeldCurves(ETATEXP& S) {
  S.CODESEXIST[1] = 0;
  S.CODESEXIST[2] = 0;
  S.CODESEXIST[3] = S.CHSAUVE[3];
  const int held = std::clamp<int>(EXNCOURBE, 0, kCurves);
  for (int c = 1; c <= held; ++c) S.CODESEXIST[TYPECOURBE[c] >= 20 ? 2 : 1] = TYPECOURBE[c];
  const int left = S.CODESEXIST[1], right = S.CODESEXIST[2];
  S.INCOMPATIBLE = In(S.CODESEXIST[3], {1, 3, 4, 5, 6, 7, 9});
  if (right > 0) {
    if (S.MESURES)
      S.INCOMPATIBLE = S.INCOMPATIBLE || (In(left, {1, 3, 4, 5, 6, 7, 10}) && In(right, {21, 23, 24, 25, 26, 27, 30}));
    else
      S.INCOMPATIBLE = S.INCOMPATIBLE || (In(left, {1, 7, 10}) && In(right, {21, 27, 30}));
  }
}

bool AbscissaFits(const ETATEXP& S, int option) { return AbscissaCode(option) == S.CODESEXIST[3]; }

bool OrdinateFits(const ETATEXP& S, int option, int& code) {
  const int e = OrdinateCode(option);
  if (S.CODESEXIST[1] == e) {
    code = e;
    return true;
  }
  if (S.CODESEXIST[2] == e + 20 || S.CODESEXIST[2] == 0) {
    code = e + 20;
    return true;
  }
  return false;
}

bool SomeOptionFits(const ETATEXP& S) {
  bool x = false, y = false;
  int code = 0;
  for (int o = 1; o <= 3; ++o) x = x || AbscissaFits(S, o);
  for (int o = 1; o <= (S.MESURES ? 3 : 7); ++o) y = y || OrdinateFits(S, o, code);
  return x && y;
}

void DrawPointMarks(int c, int last) {
  for (int j = 3; j <= last; ++j) {
    if (!PointInAxes(c, j)) continue;
    integer px = 0, py = 0;
    PCE(XEI[j][c], YEI[j][c], px, py);
    DESPFLEC(px, py);
  }
}

void DESSINECOURBES() {
  CRPFLEC();
  const int held = std::clamp<int>(EXNCOURBE, 0, kCurves);
  for (int c = 1; c <= held; ++c) {
    const int n = std::clamp<int>(YEI[2][c], 0, 248);
    // Marks beyond the axes are left out, segments cut at the frame.
    if (XEI[1][c] == 1) {
      DrawPointMarks(c, n + 2);
    } else {
      for (int j = 4; j <= n + 2; ++j)
        if (YE[j - 1][c] != 0 && YE[j][c] != 0)
          DRAWCURVESEGMENT(c, j, static_cast<integer>(c), static_cast<integer>((c - 1) % 4));
    }
  }
  SORTIE();
}

void EXPER(bool MESURES) {
  ETATEXP S;
  S.MESURES = MESURES;
  S.GRAPHEOUVERT = !IGR;
  if (S.GRAPHEOUVERT) OpenGraphScreen();
  S.LABELX = "     ";
  S.LABELY = "     ";
  for (int k = 1; k <= 3; ++k) S.CHSAUVE[k] = CHCOURBE[k];
  const double bounds[6] = {XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2};
  const bool calcule = CALCULE, isup = ISUP;
  for (int k = 1; k <= 6; ++k) S.BORNESSAUVE[k] = bounds[k - 1];
  ClearTopBar();
  if (EXNCOURBE > 0) ScanHeldCurves(S);
  Defaults(S);
  S.NBCOL = static_cast<integer>(MESURES ? 6 : 5);
  S.DECALCOL = static_cast<integer>(MESURES ? 0 : 1);

  IAIDE = static_cast<integer>(MESURES ? 7 : 8);  // the setup bar shares the help of its graph
  SetupBar(S).Run();
  ClearTopBar();
  if (S.ABANDON) {
    for (int k = 1; k <= 3; ++k) CHCOURBE[k] = static_cast<byte>(S.CHSAUVE[k]);
    XMIN = S.BORNESSAUVE[1];
    XMAX = S.BORNESSAUVE[2];
    YMIN1 = S.BORNESSAUVE[3];
    YMAX1 = S.BORNESSAUVE[4];
    YMIN2 = S.BORNESSAUVE[5];
    YMAX2 = S.BORNESSAUVE[6];
    // The setup's defaults cleared these before the bar: Escape keeps the
    // graph held as it was.
    CALCULE = calcule;
    ISUP = isup;
    return;
  }

  const int x = CHCOURBE[3], y = CHCOURBE[1] % 20;
  S.LABELX = x == 2 ? " pH =" : x == 10 ? " v (ml)=" : x == 8 ? " E (V)=" : "     ";
  S.LABELY = y == 2 ? " pH =" : y == 8 ? " E (V)=" : y == 9 ? " G = " : "     ";

  if (ISUP) {
    const bool redrawn = Rescale(S);
    if (S.GRAPHEOUVERT && !redrawn) {
      DRAWSQUARE(0, 0, 20000, 20000);
      MESGR(LEGENDE);
      GRADUE(XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2);
      DESSINECOURBES();
    }
  } else {
    YMIN2 = YMAX2 = 0;
    for (int c = 1; c <= kCurves; ++c) ClearCurveColumn(c);
    // The codes and names of the curves replaced go with them: the setup
    // gave the coming curve's code to the column after the old graph's
    // last one, while it is column 1 of the new graph (the axis titles and
    // every later superposition read it there). A curve abandoned later in
    // this call restores the codes of this graph, not of the one replaced.
    for (int c = 1; c <= kCurves; ++c) {
      TYPECOURBE[c] = 0;
      NOMCOURBE[c] = std::string(20, ' ');
    }
    TYPECOURBE[1] = CHCOURBE[1];
    for (int k = 1; k <= 3; ++k) S.CHSAUVE[k] = CHCOURBE[k];
    ClearDevice();
    DRAWSQUARE(0, 0, 20000, 20000);
    MESGR(LEGENDE);
    GRADUE(XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2);
    EXNCOURBE = 0;
  }

  if (CHCOURBE[1] > 19) {
    S.FEYA = FEY2;
    S.YMINA = YMIN2;
    S.YMAXA = YMAX2;
  } else {
    S.FEYA = FEY1;
    S.YMINA = YMIN1;
    S.YMAXA = YMAX1;
  }
  IAIDE = static_cast<integer>(MESURES ? 7 : 8);

  const bool adds = !MESURES || S.MODESAISIE == 1 || S.MODESAISIE == 3;
  if (adds && EXNCOURBE >= kCurves) {
    MESGR(Cp437("20 courbes au plus : effacer une courbe avant d'en ajouter une"));
  } else if (!MESURES) {
    TRACEFONCTIONS(S);
  } else if (S.MODESAISIE == 1) {
    SAISIEPOINTS(S);
  } else if (S.MODESAISIE == 2) {
    // The file menu draws the loaded curve and runs this graph's menu itself.
    FICHIERS(false, S.AVECLEGENDE);
    return;
  } else if (S.MODESAISIE == 3) {
    ACQUISITION(S);
  }
  ExperimentalGraphMenu();
}

}  // namespace kx
