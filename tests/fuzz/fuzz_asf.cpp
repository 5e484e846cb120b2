// An ".ASF" curve file from another machine: read, turned into a header and
// a curve record with its own codes (or the default ones when it has none),
// and placed on the graph as the file menu does.
#include <cmath>

#include "files/curve_files.h"
#include "files/file_menu.h"
#include "frame/state.h"
#include "fuzz_support.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = (fuzz::FreshProgram(), true);
  (void)installed;
  fuzz::PutFile("COURBE.ASF", data, size);
  const std::string name = fuzz::ScratchDir() + "COURBE.ASF";
  ASFLU f;
  std::string err;
  if (!LITASF(name, f, err)) {
    if (err.empty()) fuzz::Broken("refusal without a message");
    return 0;
  }
  if (f.N < 0 || f.N > 248) fuzz::Broken("point count out of 0..248");
  for (int k = 1; k <= f.N; ++k)
    if (!std::isfinite(f.X[k]) || !std::isfinite(f.Y[k])) fuzz::Broken("non-finite value read");
  GRAPHELU g;
  const integer codex = f.CODES ? f.CODEX : integer{10};
  const integer codey = f.CODES ? f.CODEY : integer{2};
  if (!ASFVERSREC(f, name, codex, codey, g.H, g.R[1], err)) {
    if (err.empty()) fuzz::Broken("refusal without a message");
    return 0;
  }
  ISUP = false;
  EXNCOURBE = 0;
  PLACEGRAPHE(g.H, g.R, 1, true);
  for (int j = 3; j <= g.R[1].COLY[2] + 2; ++j)
    if (!std::isfinite(XE[j][1]) || !std::isfinite(YE[j][1])) fuzz::Broken("non-finite point placed");
  return 0;
}
