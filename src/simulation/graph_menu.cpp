// The graph menu at the end of a simulation and its point count key.
#include "simulation/graph_menu.h"

#include <algorithm>
#include <string>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "graphtools/curve_tools.h"
#include "graphtools/derivative.h"
#include "graphtools/menu_bar.h"
#include "platform/bgi.h"
#include "platform/keyboard.h"
#include "simulation/point_consultation.h"

namespace kx {
namespace {

constexpr int kOptions = 7;

// The tool of option cur (2..7); the cross options make and release the
// large cross even when there is nothing to use it on.
void Activate(int cur) {
  const bool curves = EXNCOURBE > 0;
  switch (cur) {
    case 2:
      if (curves) IDENTIFIE();
      break;
    case 3:
      CREFLEC();
      if (curves) ConsultPoints();
      SORTIE();
      break;
    case 4:
      if (curves) EFFACE();
      break;
    case 5:
      if (curves) RECADRE();
      break;
    case 6:
      CREFLEC();
      if (curves) REGLE();
      SORTIE();
      break;
    case 7:
      if (curves) DERIVE();
      break;
    default:
      break;
  }
}

}  // namespace

void ShowPointCount() {
  // With no curve held there is no last curve: its count is 0.
  const int points = EXNCOURBE >= 1 && EXNCOURBE <= 20 ? YEI[2][EXNCOURBE] : 0;
  MESGR(std::to_string(points));
  CH = ReadKey();
  MESGR(LEGENDE);
}

void MENUGRAPHSIM() {
  SetLineStyle(SOLID_LINE, 0, NORM_WIDTH);
  MENUCOMPLET();
  int cur = 1, prev = 1;
  IAIDE = 6;
  MENUSIM(prev, cur, true);
  MESGR(TMM[32]);
  for (;;) {
    prev = cur;
    CH = CAR();
    switch (CH) {
      case 'K':
      case '4':
        cur = cur == 1 ? kOptions : cur - 1;
        break;
      case 'M':
      case '6':
        cur = cur == kOptions ? 1 : cur + 1;
        break;
      case 'P':
      case '2':
        CH = key::CR;
        break;
      case 'N':
        ShowPointCount();  // its closing key is then taken as a menu key
        break;
      default:
        break;
    }
    MENUSIM(prev, cur, true);
    if (CH == key::CR || CH == 'T') {
      MENUSIM(1, 1, false);
      if (cur == 1) break;
      Activate(cur);
    }
  }
  // The speciation table is part of the state object and lives on; nothing
  // is released here.
}

}  // namespace kx
