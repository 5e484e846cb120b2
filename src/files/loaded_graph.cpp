// A loaded graph ends on the experimental graph: its drawing and its menu.
// The export command draws a graph through the same routine.
#include "experiment/exper.h"
#include "files/file_menu.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "graphtools/graduation.h"

namespace kx {

void DrawLoadedGraph() {
  // Switching to text and back clears the screen under the dialog.
  GRTOTEXT();
  TEXTTOGR();
  DRAWSQUARE(0, 0, 20000, 20000);
  GRADUE(XMIN, XMAX, YMIN1, YMAX1, YMIN2, YMAX2);
  MESGR(LEGENDE);
  DESSINECOURBES();
}

void ShowLoadedGraph(std::string_view notice) {
  DrawLoadedGraph();
  if (!notice.empty()) {
    MESGR(notice);
    CAR();
    MESGR(LEGENDE);
  }
  ExperimentalGraphMenu();
}

}  // namespace kx
