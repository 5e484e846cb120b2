// Stand-in for the experimental graph's DESSINECOURBES and graph menu, which
// a loaded graph ends on: the same drawing and the same six-option bar over
// the graph tools. Replace the body of ShowLoadedGraph by the experimental
// graph's own routines once they exist.
#include <algorithm>

#include "files/file_menu.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "graphtools/curve_tools.h"
#include "graphtools/derivative.h"

namespace kx {
namespace {

const int kCells[7] = {0, 37, 38, 40, 41, 42, 43};

void Cell(int i, bool normal) { ECROPTION(6, i, 0, true, normal, TMC[kCells[i]]); }

void Row(int inverted) {
  for (int i = 1; i <= 6; ++i) Cell(i, i != inverted);
}

void DrawCurves() {
  CRPFLEC();
  for (int c = 1; c <= EXNCOURBE; ++c) {
    const int n = std::clamp<int>(YEI[2][c], 0, 248);
    if (XEI[1][c] == 1) {
      for (int j = 3; j <= n + 2; ++j) {
        integer px = 0, py = 0;
        PCE(XEI[j][c], YEI[j][c], px, py);
        DESPFLEC(px, py);
      }
    } else {
      for (int j = 4; j <= n + 2; ++j)
        if (YE[j - 1][c] != 0 && YE[j][c] != 0)
          DRAWLINE(XEI[j - 1][c], YEI[j - 1][c], XEI[j][c], YEI[j][c], static_cast<integer>(c),
                   static_cast<integer>((c - 1) % 4));
    }
  }
  SORTIE();
}

}  // namespace

void ShowLoadedGraph() {
  DrawCurves();
  Row(1);
  MESGR(TMM[32]);
  int o = 1;
  for (;;) {
    char k = CAR();
    if (k == '2' || k == 80) k = 13;
    if (k == '4' || k == 75 || k == '6' || k == 77) {
      Cell(o, true);
      o = (k == '4' || k == 75) ? (o == 1 ? 6 : o - 1) : (o == 6 ? 1 : o + 1);
      Cell(o, false);
    } else if (k == 13 || k == 84) {
      Cell(1, true);
      if (o == 1) break;
      if (EXNCOURBE > 0) {
        switch (o) {
          case 2:
            IDENTIFIE();
            Row(2);
            break;
          case 3: EFFACE(); break;
          case 4:
            RECADRE();
            Row(4);
            break;
          case 5:
            CREFLEC();
            REGLE();
            SORTIE();
            break;
          case 6: DERIVE(); break;
          default: break;
        }
      }
    }
  }
}

}  // namespace kx
