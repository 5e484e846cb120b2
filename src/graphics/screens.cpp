// Opening graphics and switching between the text and graphics screens.
#include <string>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace kx {
namespace {

void CloseOnExit() {
  if (!OLDEXITPROC) return;
  OLDEXITPROC = false;
  CloseGraph();
}

}  // namespace

void INITGRAPHIC() {
  // The driver search path: the program's directory without its final separator.
  std::string path = NOMPROG.str();
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();

  // Text written while graphics is on already goes through the teletype, so
  // there is no direct-video switch to turn off here.
  if (!OLDEXITPROC) {
    OLDEXITPROC = true;
    AddExitHandler(CloseOnExit);
  }

  if (PAR[19] != 0) {
    GRAPHPILOTE = PAR[19];
    GRAPHMODE = PAR[20];
  } else {
    GRAPHPILOTE = 0;
  }
  // The CGA driver always runs in its two-colour 640 x 200 mode.
  if (PAR[19] == 1) GRAPHMODE = 4;

  int driver = GRAPHPILOTE;
  int mode = GRAPHMODE;
  InitGraph(driver, mode, path);
  GRAPHPILOTE = static_cast<integer>(driver);
  GRAPHMODE = static_cast<integer>(mode);
  ERRORCODE = static_cast<integer>(GraphResult());
  if (ERRORCODE != grOk) {
    WriteLn(Cp437("Erreur lors du passage en mode graphique "));
    WriteLn(Cp437("Problème matériel (équipement défectueux, manque de mémoire)"));
    WriteLn(Cp437("ou programme non installé ( Utiliser KEMCONF)"));
    M().ending_message = true;
    Halt(1);
  }
  MAXX = static_cast<word>(GetMaxX());
  MAXY = static_cast<word>(GetMaxY());
  // Everything "in the background" (erasing, gaps, cells, the message bar)
  // is painted in COULEUR[5]: a cleared pixel must show that colour on the
  // first graph already, as it does after every switch back from text.
  SetBkColor(COULEUR[5]);
  ClearDevice();
}

void GRTOTEXT() {
  RestoreCrtMode();
  INVERSE(false);
}

void TEXTTOGR() {
  SetGraphMode(GetGraphMode());
  SetColor(COULEUR[1]);
  SetBkColor(COULEUR[5]);
  ClearDevice();
}

void OpenGraphScreen() {
  if (PEG) {
    INITGRAPHIC();
    PEG = false;
  } else {
    TEXTTOGR();
  }
  IGR = true;
  DEFINEWINDOW(0, 0, 1, 1, false);
  DEFINEWORLD(-2000, -3000, 22000, 22000);
}

void CLOGRAPH() {
  OLDEXITPROC = false;
  CloseGraph();
}

void INVERSECOL() {
  EXCOUL = COULEUR;
  for (int k = 1; k <= 4; ++k) COULEUR[k] = COULEUR[5];
}

void RETABLICOL() { COULEUR = EXCOUL; }

}  // namespace kx
