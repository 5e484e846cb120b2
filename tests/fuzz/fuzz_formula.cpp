// Formulas as typed at the keyboard: any text compiles or is refused with a
// code 1..7, and a compiled tree evaluates to a finite value (the guarded
// arithmetic never leaves about +-1E37: a sum just under the bound may round
// a few units of the last place above it) at a few abscissas.
#include <cmath>

#include "experiment/formula.h"
#include "fuzz_support.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Compilation c = CompileFormula(text);
  if (c.error > 7) fuzz::Broken("error code out of 1..7");
  if ((c.error == 0) != (c.root != nullptr)) fuzz::Broken("tree and error code disagree");
  std::string vars;
  CheckVariableList(text.substr(0, 16), vars);
  if (!c.root) return 0;
  std::string used = UsedVariables(*c.root);
  EvalContext ctx;
  for (double x : {-1e30, -2.5, 0.0, 1e-300, 3.0, 1e36}) {
    for (char v = 'A'; v <= 'Z'; ++v) ctx.values[v] = x;
    double y = Evaluate(*c.root, ctx);
    if (!std::isfinite(y) || std::fabs(y) > guarded::kBound * (1 + 1e-12)) fuzz::Broken("evaluation left the guarded range");
    ERREUREVAL(ctx);
  }
  return 0;
}
