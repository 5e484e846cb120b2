// Function curves on the graphics screen, driven by keys: the interval bar
// and its refusals, the formula line and COMPILE's retries, the curves
// sampled into the store and drawn over the axes the experimental graph
// leaves (v 0..10 ml against pH 0..14), Escape at each step, and pictures
// of a whole session compared with golden files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "experiment/function_curves.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "graphtools/graduation.h"
#include "platform/bgi.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "support/picture.h"
#include "support/program_test.h"

namespace kx {
namespace {

const char* const kAnother = "Tracer un nouveau graphe dans le même système d'axes ? (O/N)";
const char* const kBufferLaw = "4.8+LOG(X/(10-X))";  // ethanoic acid's buffer zone, v in ml

class FunctionCurvesTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartUp();  // messages and colours of the installation
    OpenTestGraph();
    Axes(0, 14);
  }

  // The graph as the experimental graph hands it over for a new function
  // curve: frame, legend, graduations, pH (code 2) against v (code 10).
  void Axes(double ymin, double ymax) {
    XMIN = 0;
    XMAX = 10;
    YMIN1 = ymin;
    YMAX1 = ymax;
    YMIN2 = YMAX2 = 0;
    CHCOURBE[1] = 2;
    CHCOURBE[2] = 0;
    CHCOURBE[3] = 10;
    LEGENDE = "Lois du tampon";
    ClearDevice();
    DRAWSQUARE(0, 0, 20000, 20000);
    MESGR(LEGENDE);
    GRADUE(XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2);
    S = ETATEXP{};
    S.MESURES = false;
    S.CHSAUVE[1] = 2;
    S.CHSAUVE[3] = 10;
    S.FEYA = FEY1;
    S.YMINA = YMIN1;
    S.YMAXA = YMAX1;
    scene_ = M().fb.pixels;
  }

  // Runs body on the keys; at_end runs at the key wait where they run out.
  // True when body returned.
  bool Drive(const std::function<void()>& body, const std::function<void()>& at_end = {}) {
    bool checked = false;
    WaitHook hook(presenter(), [&](Machine&) {
      if (presenter().script_exhausted() && !checked) {
        checked = true;
        if (at_end) at_end();
      }
    });
    M().SetPresenter(&hook);
    bool returned = false;
    Run([&] {
      body();
      returned = true;
    });
    M().SetPresenter(&presenter());
    if (at_end) {
      EXPECT_TRUE(checked) << "the keys did not run out at a key wait";
    }
    return returned;
  }
  bool Trace(const std::string& keys, const std::function<void()>& at_end = {}) {
    Keys(keys);
    return Drive([&] { TRACEFONCTIONS(S); }, at_end);
  }

  // Pixels of a rectangle in world units that differ from the scene.
  int Changed(double wx1, double wy1, double wx2, double wy2) const {
    integer x1, y1, x2, y2;
    PCE(wx1, wy2, x1, y1);
    PCE(wx2, wy1, x2, y2);
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += M().fb.at(x, y) != scene_[static_cast<std::size_t>(y) * M().fb.width + x];
    return n;
  }
  // The top strip (interval bar and formula line) is back as it was.
  bool StripRestored() const {
    const std::size_t end = static_cast<std::size_t>(2 * (TextHeight("M") + 5) + 1) * M().fb.width;
    return std::equal(scene_.begin(), scene_.begin() + end, M().fb.pixels.begin());
  }
  // Pixels of a rectangle, and the same rectangle drawn alone by draw.
  static Pixels Area(int x1, int y1, int x2, int y2) {
    Pixels out;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) out.push_back(M().fb.at(x, y));
    return out;
  }
  static Pixels Alone(const std::function<void()>& draw, int x1, int y1, int x2, int y2) {
    Pixels kept = M().fb.pixels;
    draw();
    Pixels out = Area(x1, y1, x2, y2);
    M().fb.pixels = kept;
    return out;
  }
  static ::testing::AssertionResult BarShows(const std::string& text) {
    const int top = MAXY - 2 * TextHeight("M") - 4;
    return SameArea(Area(0, top, MAXX, MAXY), Alone([&] {
                      SetColor(COULEUR[1]);
                      MESGR(text);
                    }, 0, top, MAXX, MAXY),
                    0, top, MAXX)
           << " (message bar, \"" << ToUtf8(text) << "\")";
  }
  static ::testing::AssertionResult CellShows(int n, int i, int r, bool normal, const std::string& text) {
    const int h = TextHeight("M") + 5, w = MAXX / n;
    const int x1 = (i - 1) * w, y1 = r * h, x2 = i * w, y2 = (r + 1) * h;
    return SameArea(Area(x1, y1, x2, y2), Alone([&] { ECROPTION(n, i, r, true, normal, text); }, x1, y1, x2, y2), x1,
                    y1, x2)
           << " (cell " << i << " of " << n << ", \"" << text << "\")";
  }

  ETATEXP S;
  Pixels scene_;
};

TEST_F(FunctionCurvesTest, TheIntervalMustLieOnTheAxisWithTwoBellsForEachRefusal) {
  // xmin = XMAX is asked again silently; -1 and 20 are refused, and the key
  // that acknowledges the message starts the next entry.
  Trace(R"k("10" Enter "-1" Enter "2" Enter "20" Enter "8" Enter)k", [&] {
    EXPECT_EQ(presenter().bells(), 4);
    EXPECT_TRUE(BarShows(TML[47].str()));
    EXPECT_TRUE(CellShows(4, 4, 0, true, TRAITE(2, 5) + " < x < " + TRAITE(8, 5)));
  });
}

TEST_F(FunctionCurvesTest, TheRefusalOfABoundIsShown) {
  Trace(R"k("11" Enter)k", [&] {
    EXPECT_EQ(presenter().bells(), 2);
    EXPECT_TRUE(BarShows(TML[50].str()));
  });
}

// The session of the pictures: a formula refused, then the buffer law
// accepted and drawn; another curve in the same axes; no third.
const std::string kFirst = R"k("0.5" Enter "9.5" Enter "2X" Enter Home Del Del ")k" + std::string(kBufferLaw) + "\" Enter";
const std::string kSecond = R"k( "o" "0" Enter "10" Enter "14*EXP(-X/2)" Enter)k";

TEST_F(FunctionCurvesTest, AnAcceptedFormulaIsSampledIntoTheStoreAndDrawn) {
  Trace(kFirst, [&] {
    EXPECT_TRUE(BarShows(Cp437(kAnother)));
    ASSERT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(NBCOURBE, 1);
    EXPECT_EQ(TYPECOURBE[1], 2);
    EXPECT_EQ(XEI[1][1], 2);  // a function curve, redrawn as segments
    EXPECT_EQ(XEI[2][1], 10);
    EXPECT_EQ(YEI[1][1], 2);
    ASSERT_EQ(YEI[2][1], 150);
    for (int r : {3, 77, 152}) {
      const double x = 0.5 + (r - 3 + 0.5) * 9 / 150;
      EXPECT_NEAR(XE[r][1], x, 1e-9);
      EXPECT_NEAR(YE[r][1], 4.8 + std::log10(x / (10 - x)), 1e-9);
      EXPECT_EQ(XEI[r][1], RoundInt(XE[r][1] * 2000));
      EXPECT_EQ(YEI[r][1], RoundInt(YE[r][1] * 20000 / 14));
    }
    EXPECT_TRUE(StripRestored());
    EXPECT_GT(Changed(1000, 0, 19000, 20000), 100);
    EXPECT_TRUE(MatchesPicture("function_curves/buffer_law", M().fb));
  });
}

TEST_F(FunctionCurvesTest, ASecondCurveGoesInTheNextColumn) {
  EXPECT_TRUE(Trace(kFirst + kSecond + R"k( "n")k"));
  ASSERT_EQ(EXNCOURBE, 2);
  EXPECT_EQ(YEI[2][1], 150);
  EXPECT_EQ(YEI[2][2], 150);
  EXPECT_EQ(XEI[1][2], 2);
  EXPECT_NEAR(YE[3][2], 14 * std::exp(-1.0 / 30 / 2), 1e-9);
  EXPECT_TRUE(StripRestored());
  EXPECT_TRUE(BarShows(LEGENDE.str()));
  EXPECT_TRUE(MatchesPicture("function_curves/two_curves", M().fb));
}

TEST_F(FunctionCurvesTest, EscapeOnTheFormulaLineLeavesNoCurve) {
  // Escape abandons quietly: the next thing on the bar is the question.
  Trace(R"k("1" Enter "9" Enter "X+" Esc)k", [&] { EXPECT_TRUE(BarShows(Cp437(kAnother))); });
  EXPECT_TRUE(Trace(R"k("1" Enter "9" Enter "X+" Esc "N")k"));
  EXPECT_EQ(EXNCOURBE, 0);
  EXPECT_EQ(TYPECOURBE[1], 0);
  EXPECT_EQ(YEI[2][1], 0);
  EXPECT_TRUE(M().fb.pixels == scene_);
}

TEST_F(FunctionCurvesTest, TheQuestionStaysAskedWhileTheHelpIsShown) {
  // F1 on the question shows the help; "o" then answers it: a new interval.
  Trace(R"k("1" Enter "9" Enter "X" Enter F1 Esc "o")k", [&] {
    EXPECT_EQ(EXNCOURBE, 1);
    EXPECT_TRUE(BarShows(TML[49].str()));
  });
}

TEST_F(FunctionCurvesTest, AfterAnAbandonedFormulaTheNextOneIsDrawn) {
  EXPECT_TRUE(Trace(R"k("1" Enter "9" Enter Esc "O" "1" Enter "9" Enter "X" Enter "N")k"));
  EXPECT_EQ(EXNCOURBE, 1);
  EXPECT_EQ(YEI[2][1], 150);
}

TEST_F(FunctionCurvesTest, EscapeDuringSamplingClearsTheColumnAndTheCurveCodes) {
  // A curve is held; the new one was set up as an E curve on the right axis.
  EXNCOURBE = 1;
  XEI[1][1] = 2;
  YEI[2][1] = 1;
  XE[3][1] = 7;
  CHCOURBE[1] = 28;
  Keys(R"k("0" Enter "10" Enter "X")k");
  presenter().AddKeys({13, 27});  // Enter and Escape at once: Escape waits during the sampling
  Keys(R"k("N")k");
  EXPECT_TRUE(Drive([&] { TRACEFONCTIONS(S); }));
  EXPECT_EQ(EXNCOURBE, 1);
  EXPECT_EQ(CHCOURBE[1], 2);  // back to the codes the setup started from
  EXPECT_EQ(CHCOURBE[3], 10);
  EXPECT_EQ(TYPECOURBE[2], 0);
  EXPECT_EQ(YEI[2][2], 0);
  EXPECT_EQ(XE[3][2], 0);
  EXPECT_EQ(XE[3][1], 7);
}

TEST_F(FunctionCurvesTest, AfterAnAbandonTheNextCurveKeepsTheCodesOfThisSetup) {
  // A pH curve is held; this setup chose E on the free right axis, 0..1.
  EXNCOURBE = 1;
  XEI[1][1] = 2;
  YEI[2][1] = 1;
  XE[3][1] = 7;
  CHCOURBE[1] = 28;
  YMIN2 = 0;
  YMAX2 = 1;
  S.FEYA = 20000;
  S.YMINA = 0;
  S.YMAXA = 1;
  EXPECT_TRUE(Trace(R"k("1" Enter "9" Enter Esc "o" "1" Enter "9" Enter "0,5" Enter "n")k"));
  ASSERT_EQ(EXNCOURBE, 2);
  EXPECT_EQ(TYPECOURBE[2], 28);
  EXPECT_EQ(YEI[1][2], 28);
  EXPECT_EQ(CHCOURBE[1], 28);
  EXPECT_EQ(YE[3][2], 0.5);
  EXPECT_EQ(YEI[3][2], 10000);
}

TEST_F(FunctionCurvesTest, ValuesBeyondTheAxisAreCutAtTheFrame) {
  // 20 - x on 1..9 against pH 0..14: above the frame until x = 6.
  EXPECT_TRUE(Trace(R"k("1" Enter "9" Enter "20-X" Enter "n")k"));
  ASSERT_EQ(YEI[2][1], 150);
  EXPECT_EQ(Changed(2000, 18000, 11800, 20000), 0) << "nothing along the top edge";
  EXPECT_GT(Changed(12200, 15000, 18000, 19800), 20) << "the part within the axis is drawn";
}

TEST_F(FunctionCurvesTest, NoSegmentLeavesAPointOfValueZero) {
  Axes(-2, 14);
  // Exactly 0 for x < 5, 2(x - 5) beyond.
  EXPECT_TRUE(Trace(R"k("0" Enter "10" Enter "ABS(X-5)-(5-X)" Enter "N")k"));
  ASSERT_EQ(YEI[2][1], 150);
  for (int r = 3; r <= 77; ++r) ASSERT_EQ(YE[r][1], 0) << r;
  const double zero = 2 * 20000 / 16.0;  // world height of y = 0
  EXPECT_EQ(Changed(500, zero - 500, 9500, zero + 500), 0);
  EXPECT_GT(Changed(12000, zero + 2000, 18000, zero + 10000), 20);
}

TEST_F(FunctionCurvesTest, SkippedSamplesAreBridgedByOneSegment) {
  // No value for 3 < x < 7: the last sample before and the first after are
  // neighbours in the store, joined across the gap at y = 5.18.
  EXPECT_TRUE(Trace(R"k("0" Enter "10" Enter "SQRT(ABS(X-5)-2)+5" Enter "N")k"));
  const int n = YEI[2][1];
  EXPECT_EQ(n, 90);
  int jump = 0;
  for (int r = 4; r <= n + 2; ++r)
    if (XE[r][1] - XE[r - 1][1] > 4) ++jump;
  EXPECT_EQ(jump, 1);
  const double bridge = 5.18 * 20000 / 14;
  EXPECT_GT(Changed(9000, bridge - 300, 11000, bridge + 300), 10);
  EXPECT_EQ(Changed(9000, bridge + 1000, 11000, 19000), 0);
}

TEST_F(FunctionCurvesTest, AFullStoreTakesNoFurtherCurve) {
  EXNCOURBE = 20;
  Trace("", [&] { EXPECT_TRUE(BarShows(Cp437("Plus de place pour une nouvelle courbe : 20 courbes au plus (une touche)"))); });
}

TEST_F(FunctionCurvesTest, AFullStoreLeavesTheGraphAsItWas) {
  EXNCOURBE = 20;
  EXPECT_TRUE(Trace(R"k(" ")k"));
  EXPECT_EQ(EXNCOURBE, 20);
  EXPECT_TRUE(M().fb.pixels == scene_);
}

// --- COMPILE on its own ---------------------------------------------------------

class CompileTest : public FunctionCurvesTest {
 protected:
  bool Compile(const std::string& keys, const std::string& list = "x",
               const std::function<void()>& at_end = {}) {
    Keys(keys);
    return Drive([&] { COMPILE(list, f, ctx, 0, 10); }, at_end);
  }
  FONCTION f;
  EvalContext ctx;
};

TEST_F(CompileTest, BackspaceTakesBackTheLastCharacter) {
  EXPECT_TRUE(Compile(R"k("x+1" Backspace Backspace "*2" Enter)k"));
  EXPECT_EQ(f.TEXTE, "x*2");
  EXPECT_EQ(f.VARS, "X");
  ASSERT_TRUE(f.RACINE);
  EXPECT_EQ(VALEURDE(f, 3, ctx), 6);
  EXPECT_FALSE(ctx.abandoned);
}

TEST_F(CompileTest, ExtendedKeysEditTheLineAndTypeNothing) {
  EXPECT_TRUE(Compile(R"k("x1" Left "+" Up Down PgUp PgDn Ins End "*2" Home "(" End Left Left ")" Enter)k"));
  EXPECT_EQ(f.TEXTE, "(x+1)*2");
  EXPECT_EQ(VALEURDE(f, 3, ctx), 8);
}

TEST_F(CompileTest, TheDecimalCommaAndBlanksAreTaken) {
  EXPECT_TRUE(Compile(R"k("0,5 * x" Enter)k"));
  EXPECT_EQ(VALEURDE(f, 3, ctx), 1.5);
}

TEST_F(CompileTest, EightyCharactersAtMostTheNextRefusedWithABell) {
  std::string text = "X";
  for (int k = 0; k < 39; ++k) text += "+1";
  text += "0";  // the 80th character: X + 38 + 10
  EXPECT_TRUE(Compile("\"" + text + "5555\" Enter"));
  EXPECT_EQ(f.TEXTE.length(), 80);
  EXPECT_EQ(VALEURDE(f, 0, ctx), 48);
  EXPECT_EQ(presenter().bells(), 4);
}

struct Refusal {
  const char* formula;
  const char* message;  // on the message bar, UTF-8
  const char* fix;      // keys typed into the line given back
  const char* fixed;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.formula; }

class RefusedFormulaTest : public CompileTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedFormulaTest, SaysWhatAndWhereAndGivesTheFormulaBack) {
  const Refusal& r = GetParam();
  const std::string typed = std::string("\"") + r.formula + "\" Enter";
  EXPECT_FALSE(Compile(typed, "x", [&] {
    EXPECT_TRUE(BarShows(r.message[0] ? Cp437(r.message) : TML[48].str()));
    EXPECT_EQ(presenter().bells(), 1);
  }));
  EXPECT_FALSE(f.RACINE);
  // The cursor stands at the fault: the fix is typed there.
  EXPECT_TRUE(Compile(typed + " " + r.fix));
  EXPECT_EQ(f.TEXTE, r.fixed);
}

INSTANTIATE_TEST_SUITE_P(
    Formulas, RefusedFormulaTest,
    ::testing::Values(
        Refusal{"2X", "Formule incorrecte : opérateur ou fin de formule attendu (caractère 2 : « X »)",
                R"k("*" Enter)k", "2*X"},
        Refusal{"(X+1", "Formule incorrecte : parenthèse ) manquante (en fin de formule)", R"k(")" Enter)k", "(X+1)"},
        Refusal{"SIN(X)", "Formule incorrecte : fonction ou nom inconnu (caractère 1 : « S »)",
                R"k(Del "A" Del "B" Del "S" Enter)k", "ABS(X)"},
        Refusal{"X * (1 +)", "Formule incorrecte : nombre, variable ou ( attendu (caractère 9 : « ) »)",
                R"k("2" Enter)k", "X * (1 +2)"},
        Refusal{"LOG 2",
                "Formule incorrecte : parenthèse ( attendue après le nom de la fonction (caractère 5 : « 2 »)",
                R"k("(" End ")" Enter)k", "LOG (2)"},
        Refusal{"X+1E40", "Formule incorrecte : nombre trop grand (1E37 au plus) (caractère 3 : « 1 »)",
                R"k(Del Del Del Del Del "2" Enter)k", "X+2"},
        Refusal{"", "Formule incorrecte : formule vide", R"k("X" Enter)k", "X"},
        Refusal{"Y+1", "", R"k(Del "X" Enter)k", "X+1"}));  // another variable: TML[48]

TEST_F(CompileTest, EscapeLeavesTheFormulaAsItWas) {
  f.TEXTE = "old";
  EXPECT_TRUE(Compile(R"k("X" Esc " ")k"));
  EXPECT_TRUE(ctx.abandoned);
  EXPECT_EQ(f.TEXTE, "old");
  EXPECT_FALSE(f.RACINE);
}

TEST_F(CompileTest, AnInvalidVariableListIsRefusedAtOnce) {
  EXPECT_TRUE(Compile("", "abcde"));
  EXPECT_TRUE(ctx.retry);
  EXPECT_FALSE(f.RACINE);
  EXPECT_TRUE(BarShows(TMM[39].str()));
}

TEST_F(CompileTest, AFormulaWithoutAVariableListCannotBeEvaluated) {
  EXPECT_TRUE(Compile(R"k("2+E" Enter)k", ""));
  ASSERT_TRUE(f.RACINE);
  EXPECT_EQ(VALEURDE(f, 1, ctx), 0);
  EXPECT_TRUE(ctx.retry);
  EXPECT_TRUE(BarShows(TMM[39].str()));
}

}  // namespace
}  // namespace kx
