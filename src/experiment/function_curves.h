// Curves of typed functions y = f(x) on the experimental graph: the formula
// line on the graphics screen, the compilation with its messages and
// retries, and the loop that samples, draws and keeps each function curve.
#pragma once

#include <string_view>

#include "experiment/etatexp.h"
#include "experiment/formula.h"
#include "frame/state.h"

namespace kx {

// Reads a formula on the two top rows of the graphics screen (the interval
// xmin < x < xmax shown beside its heading), edited from `start` with the
// cursor at `cursor`, at most 80 characters, until Enter or Escape; Escape
// gives an empty text and sets ctx.abandoned. CH is left at the last key read.
STRING ReadFormulaLine(double xmin, double xmax, EvalContext& ctx, std::string_view start = {},
                       std::size_t cursor = std::string_view::npos);

// Checks the variable list (TMM[39] and ctx.retry when it is invalid), then
// reads formulas until one compiles with only those variables or the user
// leaves with Escape (quietly). A refused formula is given back for editing
// with the cursor at its fault and the reason on the message bar: the
// syntax error and its position, or TML[48] for other variables. On success
// f holds the tree, the list in capitals and the text typed; otherwise f is
// left as it was.
void COMPILE(std::string_view varlist, FONCTION& f, EvalContext& ctx, double xmin, double xmax);

// The value of f at x (see ValueAt); with no variable in f, TMM[39] on the
// message bar and ctx.retry set instead.
double VALEURDE(const FONCTION& f, double x, EvalContext& ctx);

// The function-curve step of the experimental graph, on the graph EXPER has
// drawn (bounds XMIN, XMAX and S.YMINA, S.YMAXA, codes in CHCOURBE): asks
// the interval within the x axis, a formula, samples it 150 times into the
// next free column of the store and draws it; repeats while the user asks
// for another curve. A kept curve is a function curve (XEI[1,n] = 2) of
// code CHCOURBE[1] and counts in EXNCOURBE; a curve left with Escape or of
// fewer than two points is cleared from the store. With all 20 columns held
// it says so and adds nothing.
void TRACEFONCTIONS(ETATEXP& S);

}  // namespace kx
