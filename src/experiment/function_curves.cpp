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

bool FormulaChar(unsigned char c) {
  return c == ' ' || c == ',' || c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/' ||
         c == '^' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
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
  char key = CARNOTF1();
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

STRING ReadFormulaLine(double xmin, double xmax, EvalContext& ctx, std::string_view start, std::size_t cursor) {
  const int h = TextHeight("M") + 5;
  const int w = TextWidth("M");
  // A fresh line says what to type; a line given back keeps its refusal.
  if (start.empty() && cursor == std::string_view::npos) MESGR(TML[47]);
  ECROPTION(1, 1, 0, true, true, TML[46] + std::string(18, ' '));
  ECROPTION(4, 4, 0, true, true, TRAITE(xmin, 5) + " < x < " + TRAITE(xmax, 5));
  ECROPTION(1, 1, 1, true, false, "");
  SetTextJustify(CENTER_TEXT, CENTER_TEXT);
  const int x0 = MAXX / 2 - 35 * w;
  const int y0 = 3 * h / 2;
  SetColor(COULEUR[5]);
  OutTextXY(x0 - 3 * w, y0, "y =");
  TextLine line;
  line.x1 = x0 - 4;
  line.y1 = h + 1;
  line.x2 = MAXX - 1;
  line.y2 = 2 * h - 1;
  line.ink = COULEUR[5];
  line.paper = COULEUR[1];
  line.max_chars = kFormulaChars;
  line.takes = FormulaChar;
  std::string text(start.substr(0, kFormulaChars));
  const bool entered = EditTextLine(line, text, cursor);
  SetColor(COULEUR[1]);
  if (!entered) {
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
  // A refused formula comes back for editing, the cursor at its fault and
  // the reason on the message bar.
  std::string text;
  std::size_t cursor = std::string::npos;
  for (;;) {
    const STRING typed = ReadFormulaLine(xmin, xmax, ctx, text, cursor);
    ctx.error = 0;
    if (ctx.abandoned) return;
    text = typed.str();
    Compilation c = CompileFormula(text);
    if (c.error != 0) {
      cursor = c.position;
      std::string where;
      if (c.position < text.size())
        where = " (caractère " + std::to_string(c.position + 1) + " : « " + ToUtf8(text.substr(c.position, 1)) +
                " »)";
      else if (c.error != kErrEmpty)
        where = " (en fin de formule)";
      MESGR(Cp437("Formule incorrecte : " + FormulaError(c.error) + where));
      Write("\a");
      continue;
    }
    const std::string used = UsedVariables(*c.root);
    const std::size_t bad = used.find_first_not_of(vars);
    if (bad == std::string::npos) {
      f.RACINE = std::move(c.root);
      f.VARS = vars;
      f.TEXTE = text;
      return;
    }
    // The cursor at the first use of a letter that is not a variable.
    cursor = text.size();
    for (std::size_t i = 0; i < text.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(text[i])) == used[bad] &&
          (i == 0 || !std::isalpha(static_cast<unsigned char>(text[i - 1]))) &&
          (i + 1 == text.size() || !std::isalpha(static_cast<unsigned char>(text[i + 1])))) {
        cursor = i;
        break;
      }
    MESGR(TML[48]);
    Write("\a");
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
  // The codes this setup chose hold for every curve of the call, also after
  // one is abandoned; only when none is kept do the graph's codes return.
  const Tab<byte, 1, 3> setup_codes = {CHCOURBE[1], CHCOURBE[2], CHCOURBE[3]};
  bool kept_any = false;
  auto leave = [&] {
    if (!kept_any && EXNCOURBE >= 1)
      for (int k = 1; k <= 3; ++k) CHCOURBE[k] = static_cast<byte>(S.CHSAUVE[k]);
  };
  for (;;) {
    // The store has 20 columns; a 21st curve has nowhere to go.
    if (EXNCOURBE >= kColumns) {
      MESGR(Cp437("Plus de place pour une nouvelle courbe : 20 courbes au plus (une touche)"));
      CARNOTF1();
      MESGR(LEGENDE);
      leave();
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
      TYPECOURBE[n] = CHCOURBE[1];  // the axis its segments are cut to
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
            if (r > 3 && YE[r - 1][n] != 0) DRAWCURVESEGMENT(n, r, id, static_cast<integer>(n % 4));
          },
          [&] {
            if (KeyPressed()) CH = CAR();
            return CH == key::ESC;
          });
      YEI[2][n] = static_cast<integer>(S.LIGNE - 2);
      kept = !stopped && S.LIGNE - 2 >= 2;
    }

    if (kept) {
      kept_any = true;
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
      CHCOURBE = setup_codes;
      ClearCurveColumn(n);
    }

    MESGR(Cp437("Tracer un nouveau graphe dans le même système d'axes ? (O/N)"));
    CH = static_cast<char>(std::toupper(static_cast<unsigned char>(CARNOTF1())));
    MESGR(LEGENDE);
    if (CH != 'O') {
      leave();
      return;
    }
  }
}

}  // namespace kx
