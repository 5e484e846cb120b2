// A loaded graph ends on the experimental graph: its drawing and its menu.
// The export command draws a graph through the same routine.
#include <algorithm>

#include "experiment/exper.h"
#include "files/file_menu.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "graphtools/graduation.h"

namespace kx {
namespace {

// The curves as they were drawn when they were made, which the records tell
// by the origin word: measured points carry the entry's cross, function
// curves the style their tracing gives column c (c mod 4), every other curve
// the style of a set drawn from column 1 ((c - 1) mod 4). As on the screen,
// marks beyond the axes are left out and segments cut at the frame.
void DrawCurvesAsMade() {
  const int held = std::clamp<int>(EXNCOURBE, 0, 20);
  CRPFLEC();
  for (int c = 1; c <= held; ++c) {
    const int n = std::clamp<int>(YEI[2][c], 0, 248);
    // The pattern starts as on a curve drawn first, whatever was drawn since.
    ETAPOINT[c] = 0;
    if (XEI[1][c] == 1) {
      DrawPointMarks(c, n + 2);
      continue;
    }
    const bool function = XEI[1][c] == 2, simulated = XEI[1][c] == 0;
    const auto style = static_cast<integer>(function ? c % 4 : (c - 1) % 4);
    for (int j = 4; j <= n + 2; ++j) {
      // The sweep joins every point; a tracing never leaves a point of value
      // 0 but may end on one; other curves touch none.
      const bool joined = simulated || (YE[j - 1][c] != 0 && (function || YE[j][c] != 0));
      if (joined) DRAWCURVESEGMENT(c, j, static_cast<integer>(c), style);
    }
  }
  SORTIE();
}

}  // namespace

void DrawLoadedGraph() {
  // Switching to text and back clears the screen under the dialog.
  GRTOTEXT();
  TEXTTOGR();
  DRAWSQUARE(0, 0, 20000, 20000);
  GRADUE(XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2);
  MESGR(LEGENDE);
  DrawCurvesAsMade();
}

void ShowLoadedGraph(const std::vector<std::string>& notices) {
  DrawLoadedGraph();
  for (const std::string& notice : notices) {
    MESGR(notice);
    CAR();
  }
  if (!notices.empty()) MESGR(LEGENDE);
  ExperimentalGraphMenu();
}

}  // namespace kx
