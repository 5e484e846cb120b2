// A loaded graph ends on the experimental graph: its drawing and its menu.
#include "experiment/exper.h"
#include "files/file_menu.h"

namespace kx {

void ShowLoadedGraph() {
  DESSINECOURBES();
  ExperimentalGraphMenu();
}

}  // namespace kx
