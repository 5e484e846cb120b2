// The exclusive-or cursor cross and keyboard pointing with it.
#include <algorithm>

#include "frame/help.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/keyboard.h"
#include "platform/system.h"

namespace kx {
namespace {


int Clamp(int v, int a, int b) { return std::max(std::min(a, b), std::min(v, std::max(a, b))); }

// Draws a cross of the given strokes in the top-left corner, keeps its image
// and leaves the corner in the background again.
void MakeCross(int w, int h) {
  SetViewPort(0, 0, w - 1, h - 1, true);
  ClearViewPort();
  SetColor(COULEUR[2]);
  Line(w / 2, 0, w / 2, h - 1);
  Line(0, h / 2, w - 1, h / 2);
  TAILFLEC = static_cast<word>(ImageSize(0, 0, w - 1, h - 1));
  GetImage(0, 0, w - 1, h - 1, FLECHE);
  ClearViewPort();
  SetColor(COULEUR[1]);
  SetViewPort(0, 0, MAXX, MAXY, true);
}

}  // namespace

void CREFLEC() { MakeCross(11, 7); }
void CRPFLEC() { MakeCross(5, 3); }

void DESFLEC(int x, int y) { PutImage(x - 5, y - 3, FLECHE, XOR_PUT); }
void DESPFLEC(int x, int y) { PutImage(x - 2, y - 1, FLECHE, XOR_PUT); }

void SORTIE() { FLECHE.clear(); }

void POINTE(integer& x, integer& y) {
  integer left, bottom, right, top;
  PCE(0, 0, left, bottom);
  PCE(20000, 20000, right, top);
  int step = 1;
  int last = -1;  // no extended key yet
  int t0 = 0;
  for (;;) {
    CH = ReadKey();
    int hour, minute, second, hundredths;
    GetTime(hour, minute, second, hundredths);
    int t = second * 100 + hundredths;
    if (CH == key::CR || CH == key::ESC) {
      DESFLEC(x, y);
      if (CH == key::ESC) x = y = 1;
      return;
    }
    if (CH != 0) continue;
    DESFLEC(x, y);
    CH = ReadKey();
    // F1: the help of the screen over the graph (the cross is off meanwhile).
    if (CH == static_cast<char>(scan::F1) || CH == static_cast<char>(scan::SHIFT_F1)) AIDE();
    // KEPT: the time counts seconds within the minute only; a negative
    // difference at the turn of a minute counts as a quick repeat.
    if (CH == last && t - t0 < 20)
      step = std::min(2 * step, 32);
    else
      step = 1;
    last = CH;
    t0 = t;
    int nx = x, ny = y;
    switch (CH) {
      case 'H': ny -= step; break;
      case 'P': ny += step; break;
      case 'K': nx -= step; break;
      case 'M': nx += step; break;
      case 'G': nx -= step; ny -= step; break;
      case 'I': nx += step; ny -= step; break;
      case 'O': nx -= step; ny += step; break;
      case 'Q': nx += step; ny += step; break;
      default: break;
    }
    x = static_cast<integer>(Clamp(nx, left, right));
    y = static_cast<integer>(Clamp(ny, top, bottom));
    DESFLEC(x, y);
  }
}

}  // namespace kx
