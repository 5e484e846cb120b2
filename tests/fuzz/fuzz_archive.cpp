// A graph archive from another machine: the input's parts (see SplitParts)
// are fm1.sim, fm2.sim and fm3.sim. Every header is listed and read with its
// curves and system, and what is accepted is placed on the graph and put
// back into the chemical model as the file menu does.
#include <cmath>

#include "files/curve_files.h"
#include "files/file_menu.h"
#include "frame/state.h"
#include "fuzz_support.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = (fuzz::FreshProgram(), true);
  (void)installed;
  std::vector<std::string_view> parts =
      fuzz::SplitParts(std::string_view(reinterpret_cast<const char*>(data), size));
  const char* names[] = {"fm1.sim", "fm2.sim", "fm3.sim"};
  for (std::size_t i = 0; i < 3; ++i) {
    if (i < parts.size())
      fuzz::PutFile(names[i], parts[i]);
    else
      fuzz::RemoveFile(names[i]);
  }
  const std::string& dir = fuzz::ScratchDir();
  long n = ArchiveSize(dir);
  if (n < 0) fuzz::Broken("fm1.sim present but not opened");
  for (long k = 0; k < n && k < 8; ++k) {
    std::string err;
    ST40 title;
    if (!ArchiveTitle(dir, k, title, err)) fuzz::Broken("listed header unreadable: " + err);
    GRAPHELU g;
    if (!LITARCHIVE(dir, k, true, g, err)) {
      if (err.empty()) fuzz::Broken("refusal without a message");
      continue;
    }
    ISUP = false;
    EXNCOURBE = 0;
    PLACEGRAPHE(g.H, g.R, g.H.NBCOURBES, true);
    for (int c = 1; c <= g.H.NBCOURBES; ++c)
      for (int j = 3; j <= g.R[c].COLY[2] + 2; ++j)
        if (!std::isfinite(XE[j][c]) || !std::isfinite(YE[j][c]))
          fuzz::Broken("non-finite point placed from header " + std::to_string(k));
    if (g.AVECSYSTEME) RESTORESYSTEME(g.S);
  }
  // Past the end: refused, never read.
  GRAPHELU g;
  std::string err;
  if (LITARCHIVE(dir, n, true, g, err)) fuzz::Broken("header beyond the end read");
  return 0;
}
