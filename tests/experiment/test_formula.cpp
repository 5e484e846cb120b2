// The formula compiler and evaluator without a screen: trees and syntax
// errors of typed texts, the variable list, the guarded arithmetic, the
// sampling of a function curve, and random texts that must never crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "experiment/formula.h"

namespace kx {
namespace {

// A tree in prefix form: (op left right), (neg x), LN(x), letters, %.6g.
std::string Tree(const NOEUD& n) {
  switch (n.kind) {
    case NodeKind::Binary: return std::string("(") + n.op + " " + Tree(*n.left) + " " + Tree(*n.right) + ")";
    case NodeKind::Sign: return std::string(n.op == '-' ? "(neg " : "(pos ") + Tree(*n.left) + ")";
    case NodeKind::Variable: return std::string(1, n.op);
    case NodeKind::Function: {
      const char* name = n.function == kFnAbs ? "ABS" : n.function == kFnLog ? "LOG" : n.function == kFnExp ? "EXP"
                         : n.function == kFnLn ? "LN" : n.function == kFnSqr ? "SQR" : n.function == kFnSqrt ? "SQRT"
                                                                                                     : "?";
      return std::string(name) + "(" + Tree(*n.left) + ")";
    }
    case NodeKind::Constant: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.6g", n.value);
      return buf;
    }
  }
  return "?";
}

// What a text compiles to: its tree, or "error N".
std::string Compiled(const std::string& text) {
  Compilation c = CompileFormula(text);
  if (c.error != 0) return "error " + std::to_string(c.error);
  return c.root ? Tree(*c.root) : "no tree";
}

struct FormulaCase {
  const char* text;
  const char* want;
};
void PrintTo(const FormulaCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class FormulaTest : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(FormulaTest, CompilesToItsTreeOrItsErrorCode) {
  EXPECT_EQ(Compiled(GetParam().text), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Accepted, FormulaTest, ::testing::Values(
    FormulaCase{"2*X+1", "(+ (* 2 X) 1)"},
    FormulaCase{"-X^2", "(neg (^ X 2))"},                 // ^ binds tighter than the sign
    FormulaCase{"-2*X+1", "(+ (neg (* 2 X)) 1)"},         // the sign takes the first term
    FormulaCase{"+X", "(pos X)"},
    FormulaCase{"A^B^C", "(^ (^ A B) C)"},                // left-associative
    FormulaCase{"A-B-C", "(- (- A B) C)"},
    FormulaCase{"A/B*C", "(* (/ A B) C)"},
    FormulaCase{"(X+1)/(X-1)", "(/ (+ X 1) (- X 1))"},
    FormulaCase{"LN(X)", "LN(X)"},
    FormulaCase{"SQRT(ABS(X))", "SQRT(ABS(X))"},
    FormulaCase{"LOG(-X)+EXP(X)+SQR(X)", "(+ (+ LOG((neg X)) EXP(X)) SQR(X))"},
    FormulaCase{"E^X", "(^ 2.71828 X)"},                  // E is the constant, never a variable
    FormulaCase{"1.5E-3*X", "(* 0.0015 X)"},
    FormulaCase{"X*(-2)", "(* X (neg 2))"},
    FormulaCase{"x^2", "(^ X 2)"},
    FormulaCase{" X ^ 2 ", "(^ X 2)"},                    // case and spaces normalised
    FormulaCase{"l n ( x )", "LN(X)"},
    FormulaCase{"((X))", "X"},
    FormulaCase{"9.9E36", "9.9e+36"},
    FormulaCase{"1E36", "1e+36"},
    FormulaCase{"1E-36", "1e-36"},
    FormulaCase{"007.250", "7.25"},
    FormulaCase{"99999999999999999999999999999999999", "1e+35"}));  // 35 digits

INSTANTIATE_TEST_SUITE_P(Refused, FormulaTest, ::testing::Values(
    FormulaCase{"LN 2", "error 1"},          // the name is followed by a digit
    FormulaCase{"ABS", "error 1"},
    FormulaCase{"(X+1", "error 2"},
    FormulaCase{"LN(X", "error 2"},
    FormulaCase{"SIN(X)", "error 3"},
    FormulaCase{"LN X", "error 3"},          // spaces go first: the name read is LNX
    FormulaCase{"EX", "error 3"},
    FormulaCase{"XY", "error 3"},            // no implicit multiplication
    FormulaCase{"X*-2", "error 4"},          // a sign only at the start of an expression
    FormulaCase{"X+", "error 4"},
    FormulaCase{"()", "error 4"},
    FormulaCase{"2X", "error 5"},
    FormulaCase{"X2", "error 5"},
    FormulaCase{"2EX", "error 5"},           // the E of an exponent needs a digit after it
    FormulaCase{"2.X", "error 5"},           // so does the point
    FormulaCase{"1E+3", "error 5"},
    FormulaCase{"X)", "error 5"},
    FormulaCase{"X$", "error 5"},            // a typed $ is no end mark
    FormulaCase{"", "error 6"},
    FormulaCase{"    ", "error 6"},
    FormulaCase{"1E40", "error 7"},
    FormulaCase{"1E37", "error 7"},
    FormulaCase{"1E-37", "error 7"},
    FormulaCase{"10E36", "error 7"},
    FormulaCase{"2*999999999999999999999999999999999999", "error 7"}));  // 36 digits

TEST(FormulaText, OnlyTheFirst80CharactersAreRead) {
  std::string text = "1";
  while (text.size() < 81) text += "+1";  // 81 characters: the last 1 falls off
  EXPECT_EQ(NormaliseFormula(text).size(), 80u);
  EXPECT_EQ(CompileFormula(text).error, kErrNoOperand);
  text.resize(79);
  text += "0";  // 80 characters exactly, ending in 10: complete without an end mark typed
  FONCTION f;
  f.RACINE = CompileFormula(text).root;
  f.VARS = "X";
  EvalContext ctx;
  ASSERT_TRUE(f.RACINE);
  EXPECT_EQ(ValueAt(f, 0, ctx), 49);
}

TEST(FormulaText, TheVariablesOfATreeAreListedOnce) {
  EXPECT_EQ(UsedVariables(*CompileFormula("A+B*A-LN(Y)^E").root), "ABY");
  EXPECT_EQ(UsedVariables(*CompileFormula("-(2+E)").root), "");
}

struct VarListCase {
  const char* list;
  bool valid;
  const char* vars;
};
void PrintTo(const VarListCase& c, std::ostream* os) { *os << '"' << c.list << '"'; }

class VariableListTest : public ::testing::TestWithParam<VarListCase> {};

TEST_P(VariableListTest, IsCheckedAfterRepeatsAreDropped) {
  std::string vars;
  EXPECT_EQ(CheckVariableList(GetParam().list, vars), GetParam().valid);
  EXPECT_EQ(vars, GetParam().vars);
}

INSTANTIATE_TEST_SUITE_P(Lists, VariableListTest, ::testing::Values(
    VarListCase{"x", true, "X"},
    VarListCase{"", true, ""},
    VarListCase{"xyzt", true, "XYZT"},
    VarListCase{"abcda", true, "BCDA"},   // the last occurrence of a repeat stays
    VarListCase{"xX", true, "XX"},        // repeats are told apart by case
    VarListCase{"abcde", false, "ABCDE"},
    VarListCase{"e", false, "E"},         // E is the constant
    VarListCase{"x1", false, "X1"},
    VarListCase{"x y", false, "X Y"}));

// --- Guarded arithmetic ----------------------------------------------------------

struct OpCase {
  const char* name;
  double (*op)(double, double, EvalContext&);
  double a, b;
  double want;
  integer error;
};
void PrintTo(const OpCase& c, std::ostream* os) { *os << c.name << "(" << c.a << ", " << c.b << ")"; }

double Add(double a, double b, EvalContext& c) { return guarded::ADD(a, b, c); }
double Sub(double a, double b, EvalContext& c) { return guarded::SUB(a, b, c); }
double Mul(double a, double b, EvalContext& c) { return guarded::MUL(a, b, c); }
double Div(double a, double b, EvalContext& c) { return guarded::DIV(a, b, c); }
double Sqr(double a, double, EvalContext& c) { return guarded::SQR(a, c); }
double Sqrt(double a, double, EvalContext& c) { return guarded::SQRT(a, c); }
double Ln(double a, double, EvalContext& c) { return guarded::LN(a, c); }
double Log(double a, double, EvalContext& c) { return guarded::LOG(a, c); }
double Exp(double a, double, EvalContext& c) { return guarded::EXP(a, c); }
double Ipow(double a, double b, EvalContext& c) { return guarded::IPOW(a, static_cast<int>(b), c); }
double Pow(double a, double b, EvalContext& c) { return guarded::POW(a, b, c); }

class GuardedTest : public ::testing::TestWithParam<OpCase> {};

TEST_P(GuardedTest, GivesItsResultOrZeroAndItsCode) {
  const OpCase& c = GetParam();
  EvalContext ctx;
  double r = c.op(c.a, c.b, ctx);
  EXPECT_NEAR(r, c.want, std::fabs(c.want) * 1e-12);
  EXPECT_EQ(ctx.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(Table, GuardedTest, ::testing::Values(
    OpCase{"ADD", Add, 2, 3, 5, 0},
    OpCase{"ADD", Add, 6e36, 5e36, 0, 1},
    OpCase{"ADD", Add, -6e36, -5e36, 0, 1},
    OpCase{"ADD", Add, -6e36, 9e36, 3e36, 0},
    OpCase{"SUB", Sub, -6e36, 5e36, 0, 1},
    OpCase{"MUL", Mul, 1e18, 1e18, 1e36, 0},
    OpCase{"MUL", Mul, -1e20, 1e18, 0, 2},
    OpCase{"MUL", Mul, 0.5, 4e37, 2e37, 0},     // a factor of at most 1 is not checked
    OpCase{"DIV", Div, 1, 0, 0, 3},
    OpCase{"DIV", Div, 0, 0, 0, 3},
    OpCase{"DIV", Div, 1e30, 1e-10, 0, 3},
    OpCase{"DIV", Div, 6, -3, -2, 0},
    OpCase{"DIV", Div, 1, 0.5, 2, 0},
    OpCase{"SQR", Sqr, -3, 0, 9, 0},
    OpCase{"SQR", Sqr, 1e19, 0, 0, 4},
    OpCase{"SQRT", Sqrt, 4, 0, 2, 0},
    OpCase{"SQRT", Sqrt, -1, 0, 0, 5},
    OpCase{"LN", Ln, std::exp(2.0), 0, 2, 0},
    OpCase{"LN", Ln, 0, 0, 0, 6},
    OpCase{"LN", Ln, 1e-37, 0, 0, 6},
    OpCase{"LOG", Log, 1000, 0, 3, 0},
    OpCase{"LOG", Log, -5, 0, 0, 6},
    OpCase{"EXP", Exp, 1, 0, std::exp(1.0), 0},
    OpCase{"EXP", Exp, -100, 0, 0, 0},          // underflow is 0 without an error
    OpCase{"EXP", Exp, 100, 0, 0, 7},
    OpCase{"IPOW", Ipow, 2, 10, 1024, 0},
    OpCase{"IPOW", Ipow, 2, -2, 0.25, 0},
    OpCase{"IPOW", Ipow, 7, 0, 1, 0},
    OpCase{"IPOW", Ipow, 0, -1, 0, 15},         // the division's error 3 becomes 15
    OpCase{"IPOW", Ipow, 10, 40, 0, 15},
    OpCase{"POW", Pow, -2, 3, -8, 0},           // whole exponent: the integer power
    OpCase{"POW", Pow, 2, 15, 32768, 0},
    OpCase{"POW", Pow, 2, 20, 1048576, 0},      // beyond 15: through EXP(20 ln 2)
    OpCase{"POW", Pow, 2, 0.5, std::sqrt(2.0), 0},
    OpCase{"POW", Pow, -8, 1.0 / 3, 0, 15},     // LN of a negative base
    OpCase{"POW", Pow, -2, 16, 0, 15},          // even so for a whole exponent beyond 15
    OpCase{"POW", Pow, 0, 2.5, 0, 0},
    OpCase{"POW", Pow, 0, -0.5, 0, 15},
    OpCase{"POW", Pow, 0, -2, 0, 15}));

TEST(Guarded, TheFirstErrorIsKept) {
  EvalContext ctx;
  guarded::DIV(1, 0, ctx);
  guarded::LN(-1, ctx);
  EXPECT_EQ(ctx.error, 3);
  guarded::IPOW(0, -1, ctx);  // an error before IPOW is not turned into 15
  EXPECT_EQ(ctx.error, 3);
  EXPECT_EQ(ERREUREVAL(ctx), 3);
  EXPECT_EQ(ctx.error, 0);
}

// --- Evaluation -------------------------------------------------------------------

struct ValueCase {
  const char* text;
  double x;
  double want;
  integer error;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << '"' << c.text << "\" at " << c.x; }

class ValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueTest, IsComputedWithTheGuardedOperations) {
  FONCTION f;
  Compilation c = CompileFormula(GetParam().text);
  ASSERT_EQ(c.error, 0);
  f.RACINE = std::move(c.root);
  f.VARS = "X";
  EvalContext ctx;
  double y = ValueAt(f, GetParam().x, ctx);
  EXPECT_NEAR(y, GetParam().want, std::fabs(GetParam().want) * 1e-12);
  EXPECT_EQ(ERREUREVAL(ctx), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Formulas, ValueTest, ::testing::Values(
    ValueCase{"2*X+1", 3, 7, 0},
    ValueCase{"-X^2", 3, -9, 0},
    ValueCase{"(X+1)/(X-1)", 3, 2, 0},
    ValueCase{"(X+1)/(X-1)", 1, 0, 3},
    ValueCase{"SQRT(ABS(X))", -16, 4, 0},
    ValueCase{"4.8+LOG(X/(10-X))", 5, 4.8, 0},
    ValueCase{"E^X", 2, std::exp(2.0), 0},
    ValueCase{"1.5E-3*X", 2, 0.003, 0},
    ValueCase{"LN(X)+1/0", 0, 0, 6},          // left operand first: LN's error is kept
    ValueCase{"X^(1/3)", -8, 0, 15},
    ValueCase{"EXP(-X)", 100, 0, 0},
    ValueCase{"SQR(X)*SQR(X)", 1e10, 0, 2}));

TEST(Value, WithoutATreeOrAVariableIsZero) {
  FONCTION f;
  EvalContext ctx;
  EXPECT_EQ(ValueAt(f, 2, ctx), 0);
  f.RACINE = CompileFormula("X+1").root;
  EXPECT_EQ(ValueAt(f, 2, ctx), 0);  // no variable letter
  f.VARS = "X";
  EXPECT_EQ(ValueAt(f, 2, ctx), 3);
  EXPECT_EQ(ctx.values['X'], 2);
}

// --- Sampling ---------------------------------------------------------------------

struct Sampled {
  std::vector<double> xs, ys;
  bool stopped = false;
};

Sampled Sample(const std::string& text, double xmin, double xmax, int stop_after = -1) {
  FONCTION f;
  f.RACINE = CompileFormula(text).root;
  f.VARS = "X";
  EvalContext ctx;
  Sampled s;
  int samples = 0;
  s.stopped = SampleFunction(
      f, xmin, xmax, ctx,
      [&](double x, double y) {
        s.xs.push_back(x);
        s.ys.push_back(y);
      },
      [&] { return ++samples == stop_after; });
  return s;
}

TEST(Sampling, TakesTheMiddlesOf150Steps) {
  Sampled s = Sample("X", -1, 1);
  ASSERT_EQ(s.xs.size(), 150u);
  EXPECT_FALSE(s.stopped);
  for (int k = 0; k < 150; ++k) EXPECT_NEAR(s.xs[k], -1 + k / 75.0 + 1 / 150.0, 1e-12) << k;
}

TEST(Sampling, SkipsTheSamplesWhoseEvaluationFails) {
  // Steps of 1 hit the pole at 10.5 exactly: that sample is left out and
  // its neighbours follow each other.
  Sampled pole = Sample("1/(X-10.5)", 0, 150);
  ASSERT_EQ(pole.xs.size(), 149u);
  EXPECT_EQ(pole.xs[9], 9.5);
  EXPECT_EQ(pole.xs[10], 11.5);
  EXPECT_EQ(pole.ys[10], 1);
  // Only the positive half of the interval has a logarithm.
  Sampled ln = Sample("LN(X)", -1, 1);
  ASSERT_EQ(ln.xs.size(), 75u);
  EXPECT_GT(ln.xs.front(), 0);
  EXPECT_TRUE(Sample("1/(X-X)", 0, 1).xs.empty());
}

TEST(Sampling, StopsWhenAsked) {
  Sampled s = Sample("X", 0, 10, 3);
  EXPECT_TRUE(s.stopped);
  EXPECT_EQ(s.xs.size(), 3u);
}

TEST(Sampling, EndsEvenWhereTheStepIsLostInRounding) {
  // x near 1E17 cannot move by a step of 1/150.
  EXPECT_LE(Sample("X", 1e17, 1e17 + 1, -1).xs.size(), 150u);
  EXPECT_LE(Sample("X", 1e15, 1e15 + 1, -1).xs.size(), 150u);
  EXPECT_TRUE(Sample("X", 1, 1).xs.empty());
}

// --- Any text ---------------------------------------------------------------------

// A random well-formed formula of at most about 80 characters.
std::string RandomFormula(std::mt19937& rng, int depth) {
  static const char* const leaves[] = {"X", "E", "0", "2", "1.5E-3", "9.9E36", "0.5", "37", "1E-36"};
  static const char* const functions[] = {"LN(", "SQRT(", "ABS(", "EXP(", "LOG(", "SQR("};
  static const char ops[] = "+-*/^";
  switch (depth <= 0 ? 0 : rng() % 5) {
    case 0: return leaves[rng() % 9];
    case 1: return functions[rng() % 6] + RandomFormula(rng, depth - 1) + ")";
    case 2: return "(" + std::string(rng() % 2 ? "-" : "") + RandomFormula(rng, depth - 1) + ")";
    default: return RandomFormula(rng, depth - 1) + ops[rng() % 5] + RandomFormula(rng, depth - 1);
  }
}

// Random texts of up to 80 bytes, some of formula characters and bytes at
// random, some formulas cut or altered at one place: each one compiles or
// is refused with a code 1..7, and a compiled tree's value is always a
// finite number within the bound.
TEST(AnyText, CompilesOrIsRefusedAndEvaluatesWithinTheBound) {
  const std::string alphabet = "()*+-./^0123456789EXxAlnsqrtbgpoe $  LNSQRTABSEXPLOG";
  std::mt19937 rng(20261225);
  int compiled = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    if (i % 2 == 0) {
      text.assign(rng() % 81, ' ');
      for (char& c : text) c = rng() % 16 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    } else {
      text = RandomFormula(rng, 5).substr(0, 80);
      if (i % 6 == 1 && !text.empty()) text[rng() % text.size()] = alphabet[rng() % alphabet.size()];
    }
    Compilation c = CompileFormula(text);
    ASSERT_LE(c.error, 7) << text;
    ASSERT_EQ(c.error == 0, c.root != nullptr) << text;
    if (!c.root) continue;
    ++compiled;
    EvalContext ctx;
    for (double& v : ctx.values) v = std::ldexp(static_cast<double>(rng() % 2001) - 1000, static_cast<int>(rng() % 40) - 20);
    double y = Evaluate(*c.root, ctx);
    ASSERT_TRUE(std::isfinite(y)) << text;
    ASSERT_LE(std::fabs(y), 1e37 * (1 + 1e-9)) << text;
  }
  EXPECT_GT(compiled, 3000);  // the texts reach the evaluator, not only the errors
  // The deepest nestings 80 characters allow.
  EXPECT_EQ(CompileFormula(std::string(79, '(') + "X").error, kErrNoClosingParen);
  EXPECT_EQ(CompileFormula(std::string(40, '(') + std::string(40, ')')).error, kErrNoOperand);
  EXPECT_EQ(Compiled(std::string(39, '-').insert(0, "X")), "error 4");
}

}  // namespace
}  // namespace kx
