// Function curves: the interval bar, the formula line, COMPILE and the
// sampling loop that fills one column of the curve store per formula.
#include "experiment/function_curves.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace kx {
namespace {

constexpr int kFormulaChars = 80;
constexpr int kColumns = 20;
constexpr int kRows = 250;

bool FormulaChar(char c) {
  return c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/' || c == '^' ||
         (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// World units of a physical value on an axis lo..hi, held to the plot square.
integer WorldUnits(double v, double lo, double hi) {
  double w = (v - lo) * 20000 / (hi - lo);
  // An empty axis range gives no number: the point goes to the axis origin.
  if (std::isnan(w)) w = 0;
  return RoundInt(std::clamp(w, 0.0, 20000.0));
}

// TML[50] with two bells; the key that acknowledges it is returned.
char OutOfAxis() {
  MESGR(TML[50]);
  Write("\a\a");
  char key = CAR();
  MESGR(TML[49]);
  return key;
}

// The interval bar: xmin in XMIN..XMAX (below XMAX), then xmax above xmin up to XMAX.
void ReadInterval(double& xmin, double& xmax) {
  MESGR(TML[49]);
  ECROPTION(4, 1, 0, true, true, TMM[41]);
  ECROPTION(4, 3, 0, true, true, TMM[42]);
  ECROPTION(4, 4, 0, true, true, TMC[52]);
  char first = ' ';
  for (;;) {
    LIRERGR(4, 2, 0, TMC[51], xmin, first);
    first = ' ';
    if (xmin < XMIN || xmin > XMAX) {
      first = OutOfAxis();
      continue;
    }
    if (xmin < XMAX) break;
  }
  ECROPTION(4, 2, 0, true, true, TMC[51] + TRAITE(xmin, 7));
  for (;;) {
    LIRERGR(4, 4, 0, TMC[52], xmax, first);
    first = ' ';
    if (xmax < xmin || xmax > XMAX) {
      first = OutOfAxis();
      continue;
    }
    if (xmax > xmin) break;
  }
}

}  // namespace

STRING ReadFormulaLine(double xmin, double xmax, EvalContext& ctx) {
  const int h = TextHeight("M") + 5;
  const int w = TextWidth("M");
  MESGR(TML[47]);
  ECROPTION(1, 1, 0, true, true, TML[46] + std::string(18, ' '));
  ECROPTION(4, 4, 0, true, true, TRAITE(xmin, 5) + " < x < " + TRAITE(xmax, 5));
  ECROPTION(1, 1, 1, true, false, "    " + std::string(75, '.'));
  SetTextJustify(CENTER_TEXT, CENTER_TEXT);
  const int x0 = MAXX / 2 - 35 * w;
  const int y0 = 3 * h / 2;
  SetColor(COULEUR[5]);
  OutTextXY(x0 - 3 * w, y0, "y =");
  MoveTo(x0, y0);
  int x = x0;
  std::string text;
  for (;;) {
    CH = ReadKey();
    // KEPT: the 0 byte of an extended key is dropped and its scan code read
    // as a character, so the up arrow types an H.
    if (CH == 0) continue;
    if (CH == key::CR || CH == key::ESC) break;
    if (FormulaChar(CH)) {
      text.push_back(CH);
      SetFillStyle(SOLID_FILL, COULEUR[1]);
      Bar(x - 3, h, x + 2 * w, 2 * h);
      SetColor(COULEUR[5]);
      OutTextXY(x, y0, std::string_view(&CH, 1));
      x += w;
      if (static_cast<int>(text.size()) >= kFormulaChars) break;
    } else if (CH == key::BS && !text.empty()) {
      x -= w;
      SetFillStyle(SOLID_FILL, COULEUR[1]);
      Bar(x - 3, h, x + w, 2 * h);
      text.pop_back();
    }
  }
  SetColor(COULEUR[1]);
  if (CH == key::ESC) {
    ctx.abandoned = true;
    return STRING();
  }
  return STRING(text);
}

void COMPILE(std::string_view varlist, FONCTION& f, EvalContext& ctx, double xmin, double xmax) {
  std::string vars;
  if (!CheckVariableList(varlist, vars)) {
    MESGR(TMM[39]);
    ctx.retry = true;
    return;
  }
  for (;;) {
    const STRING text = ReadFormulaLine(xmin, xmax, ctx);
    ctx.error = 0;
    Compilation c = CompileFormula(text);
    // KEPT: Escape gives an empty text, refused like any other with TMM[40]
    // and a key before COMPILE returns.
    if (c.error != 0) {
      MESGR(TMM[40]);
      CAR();
    } else {
      const std::string used = UsedVariables(*c.root);
      if (used.find_first_not_of(vars) == std::string::npos) {
        f.RACINE = std::move(c.root);
        f.VARS = vars;
        f.TEXTE = text;
        return;
      }
      MESGR(TML[48]);
      CAR();
    }
    if (ctx.abandoned) return;
  }
}

double VALEURDE(const FONCTION& f, double x, EvalContext& ctx) {
  if (f.VARS.empty()) {
    MESGR(TMM[39]);
    ctx.retry = true;
    return 0;
  }
  return ValueAt(f, x, ctx);
}

void TRACEFONCTIONS(ETATEXP& S) {
  const int h = TextHeight("M") + 5;
  EvalContext ctx;
  Image strip;
  GetImage(0, 0, GetMaxX(), 2 * h, strip);
  for (;;) {
    // The store has 20 columns; a 21st curve has nowhere to go.
    if (EXNCOURBE >= kColumns) {
      MESGR(Cp437("Plus de place pour une nouvelle courbe : 20 courbes au plus (une touche)"));
      CAR();
      MESGR(LEGENDE);
      return;
    }
    const int n = EXNCOURBE + 1;
    const integer id = static_cast<integer>(n);
    double xmin = 0, xmax = 0;
    ReadInterval(xmin, xmax);

    // Each curve starts afresh: an Escape on the previous formula does not
    // abandon this one.
    ctx.abandoned = false;
    FONCTION f;
    do {
      ctx.retry = false;
      COMPILE("x", f, ctx, xmin, xmax);
    } while (ctx.retry && !ctx.abandoned);
    PutImage(0, 0, strip, COPY_PUT);
    MESGR(LEGENDE);

    bool kept = false;
    if (!ctx.abandoned && f.RACINE) {
      S.LIGNE = 2;
      // A key left from the dialogs must not read as an Escape here.
      CH = 0;
      const bool stopped = SampleFunction(
          f, xmin, xmax, ctx,
          [&](double x, double y) {
            if (S.LIGNE >= kRows) return;
            const int r = ++S.LIGNE;
            XE[r][n] = x;
            YE[r][n] = y;
            XEI[r][n] = WorldUnits(x, XMIN, XMAX);
            YEI[r][n] = WorldUnits(y, S.YMINA, S.YMAXA);
            // KEPT: no segment leaves a point of value exactly 0 (the store
            // marks missing values by 0), but one may end on it; and the
            // style is n mod 4 here while redraws of the graph use (n - 1) mod 4.
            if (r > 3 && YE[r - 1][n] != 0)
              DRAWLINE(XEI[r - 1][n], YEI[r - 1][n], XEI[r][n], YEI[r][n], id, static_cast<integer>(n % 4));
          },
          [&] {
            if (KeyPressed()) CH = CAR();
            return CH == key::ESC;
          });
      YEI[2][n] = static_cast<integer>(S.LIGNE - 2);
      kept = !stopped && S.LIGNE - 2 >= 2;
    }

    if (kept) {
      ++EXNCOURBE;
      NBCOURBE = 1;
      TYPECOURBE[n] = CHCOURBE[1];
      XEI[1][n] = 2;
      XEI[2][n] = CHCOURBE[3];
      YEI[1][n] = CHCOURBE[1];
      PutImage(0, 0, strip, COPY_PUT);
    } else {
      // Segments already drawn stay on the screen.
      TYPECOURBE[n] = 0;
      if (EXNCOURBE >= 1)
        for (int k = 1; k <= 3; ++k) CHCOURBE[k] = static_cast<byte>(S.CHSAUVE[k]);
      ClearCurveColumn(n);
    }

    MESGR(Cp437("Tracer un nouveau graphe dans le même système d'axes ? (O/N)"));
    CH = static_cast<char>(std::toupper(static_cast<unsigned char>(CAR())));
    MESGR(LEGENDE);
    if (CH != 'O') return;
  }
}

}  // namespace kx
