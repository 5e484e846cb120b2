// Formulas y = f(x) typed by the user: the compiler from text to an
// expression tree, the guarded arithmetic that evaluates it without ever
// leaving about +-1E37, and the sampling of a compiled formula over an
// interval. No screen access: text in, a tree or an error code out; a tree
// and values in, a value and an error code out.
//
// Language: capitals and small letters alike, spaces ignored; + - * / and ^
// (left-associative, binding tighter than a sign: -X^2 is -(X^2)); a sign
// only at the start of an expression; no implicit multiplication; the
// functions ABS LOG EXP LN SQR SQRT, the constant E, one-letter variables;
// number literals digits[.digits][E[-]digits] below 1E37, with a point or a
// decimal comma.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "frame/types.h"

namespace kx {

// Kind of a tree node.
enum class NodeKind : byte { Binary = 0, Function = 1, Variable = 2, Constant = 3, Sign = 4 };

// Function numbers; the other slots of the table (up to 19) match no name.
enum : byte { kFnAbs = 1, kFnLog = 2, kFnExp = 10, kFnLn = 13, kFnSqr = 16, kFnSqrt = 17 };

// Syntax error codes of a compilation (0: none).
enum : byte {
  kErrNoParenAfterFunction = 1,  // "(" missing after a function name
  kErrNoClosingParen = 2,        // ")" missing
  kErrUnknownName = 3,
  kErrNoOperand = 4,             // no operand where one is required
  kErrTrailing = 5,              // unexpected characters after the formula
  kErrEmpty = 6,
  kErrLiteralRange = 7,          // number literal out of range
};

// One node of an expression tree; each node owns its operands.
struct NOEUD {
  NodeKind kind = NodeKind::Constant;
  char op = 0;         // Binary: + - * / ^; Sign: + or -; Variable: its letter A..Z
  byte function = 0;   // Function: its number
  double value = 0;    // Constant: its value
  std::unique_ptr<NOEUD> left;   // Binary: left operand; Function: argument; Sign: operand
  std::unique_ptr<NOEUD> right;  // Binary: right operand
};

// A compiled formula: the tree, the variable letters (upper case) and the
// text as typed. Movable, not copyable: the tree has one owner.
struct FONCTION {
  std::unique_ptr<NOEUD> RACINE;  // null before a formula is accepted
  Str<80> VARS;
  Str<80> TEXTE;
};

// Evaluation context of one function-curve entry.
struct EvalContext {
  integer error = 0;               // first arithmetic error since the last reset, 0 none
  Tab<double, 'A', 'Z'> values{};  // value of each variable letter
  bool retry = false;              // the caller should ask again (bad variable list)
  bool abandoned = false;          // the user left the formula line with Escape
};

// Result of compiling one text.
struct Compilation {
  std::unique_ptr<NOEUD> root;  // null when error != 0
  byte error = 0;               // syntax error code, 0 when the text compiled
  std::size_t position = 0;     // with an error: index in the typed text where it was found
};

// The text as the compiler reads it: at most its first 80 characters, a..z
// in capitals, spaces removed.
std::string NormaliseFormula(std::string_view text);
// Compiles a text; any text compiles or is refused with a code 1..7 and
// the position of the fault.
Compilation CompileFormula(std::string_view text);
// What a syntax error code means, in French (UTF-8, for the message bar
// through Cp437()).
std::string FormulaError(byte code);
// A variable list is valid when, repeated characters dropped (the last of
// each kept, capitals and small letters distinct) and in capitals, it holds
// at most four letters, none of them E. vars receives it in that form.
bool CheckVariableList(std::string_view list, std::string& vars);
// The variable letters the tree uses, each once, in order of first use.
std::string UsedVariables(const NOEUD& root);

// The value of a tree for the letters' values in ctx; an arithmetic error
// is recorded in ctx.error (the first one kept) and gives 0 at its place.
double Evaluate(const NOEUD& root, EvalContext& ctx);
// Sets the variable of the first letter of f.VARS to x and evaluates f
// (0 when f has no tree or no variable).
double ValueAt(const FONCTION& f, double x, EvalContext& ctx);
// Returns the context's error code and resets it to 0.
integer ERREUREVAL(EvalContext& ctx);

// Samples of a function curve: 150 abscissas from xmin + step/2 by step =
// (xmax - xmin)/150 while x <= xmax. point(x, y) receives every sample whose
// evaluation gave no error (the others are skipped); stop() is asked after
// every sample and ends the sampling when it answers true. Returns true when
// stop() ended it.
bool SampleFunction(const FONCTION& f, double xmin, double xmax, EvalContext& ctx,
                    const std::function<void(double x, double y)>& point, const std::function<bool()>& stop);

// Guarded arithmetic: each operation gives 0 in place of a result beyond
// +-1E37 or undefined, and records its error code in ctx unless one is
// recorded already.
namespace guarded {
constexpr double kBound = 1e37;
double ADD(double a, double b, EvalContext& ctx);   // error 1
double SUB(double a, double b, EvalContext& ctx);   // ADD(a, -b)
double MUL(double a, double b, EvalContext& ctx);   // error 2
double DIV(double a, double b, EvalContext& ctx);   // error 3, division by 0 included
double SQR(double a, EvalContext& ctx);             // error 4
double SQRT(double a, EvalContext& ctx);            // error 5 below 0
double LN(double a, EvalContext& ctx);              // error 6 at or below 1E-37
double LOG(double a, EvalContext& ctx);             // decimal, as LN
double EXP(double a, EvalContext& ctx);             // 0 without error below ln 1E-37; error 7 from ln 1E37
double IPOW(double x, int n, EvalContext& ctx);     // repeated MUL; error 15 for any error inside
double POW(double a, double b, EvalContext& ctx);   // IPOW for whole |b| <= 15, else EXP(b ln a); error 15
}  // namespace guarded

}  // namespace kx
