#include "app/main_program.h"

#include <cstring>
#include <type_traits>

#include "frame/startup.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "files/file_menu.h"
#include "graphics/graphics.h"
#include "experiment/exper.h"
#include "platform/console.h"
#include "printing/print_menu.h"
#include "simulation/simul.h"

namespace kx {
namespace {

void PerformEntry(int entry) {
  switch (entry) {
    case 1:
      SIMUL();
      break;
    case 2:
      EXPER(true);
      break;
    case 3:
      EXPER(false);
      break;
    case 4:
      FICHIERS(true, true);
      break;
    case 5:
      IMPRIMER();
      break;
    default:
      break;
  }
}

}  // namespace

void MENUPRINC(int a, int b, bool all) {
  ECROPTION(6, a, 0, IGR, true, TMC[a]);
  if (!all) ECROPTION(6, b, 0, IGR, false, TMC[b]);
}

void MENUPRINCIPAL() {
  for (int i = 1; i <= 6; ++i) MENUPRINC(i, i, true);
}

void SetAxisTitles() {
  static const char* const titles[11] = {"  %    ", "  pH   ", "C mol/l", "-log(c)", "S mol/l", "-log(S)",
                                         " c.l.C ", " E (V) ", "G(v+vo)", "v  (ml)", "Aucune "};
  for (int q = 1; q <= 11; ++q) AXY[q] = titles[q - 1];
}

namespace {

// Every entry to zero, writing only rows that are not all zero bytes
// already: at the program's start the store is all zero, and writing the
// zeros anyway would fault in each of its pages (a quarter of the start).
template <class Table>
void ClearStore(Table& table) {
  using Row = std::remove_reference_t<decltype(table[1])>;
  static const Row zero{};
  for (auto& row : table.v)
    if (std::memcmp(&row, &zero, sizeof row) != 0) row = zero;
}

}  // namespace

void StartProgram() {
  PP = true;
  PEG = true;
  IGR = false;
  PBNOUV = true;
  FILTRE = 0;
  SetAxisTitles();
  ClearStore(XE);
  ClearStore(YE);
  ClearStore(XEI);
  ClearStore(YEI);
  INITIALISE();
  INVERSE(false);
  ClrScr();
  EXOMP = 1;
  OMP = 1;
  MENUPRINCIPAL();
  MES(Cp437("Sélectionner (<- ->) l'option souhaitée et valider"));
}

void MainMenuLoop() {
  while (OMP != 7) {
    MENUPRINC(EXOMP, OMP, false);
    CH = CAR();
    switch (CH) {
      case 13:
      case '2':
      case 'P':
        if (OMP == 6) {
          OMP = 7;
        } else {
          PerformEntry(OMP);
          IAIDE = 1;  // the menu has the keyboard again, with its own help
          MENUPRINCIPAL();
        }
        break;
      case 'M':
      case '6':
        EXOMP = OMP;
        OMP = OMP == 6 ? 1 : OMP + 1;
        break;
      case 'K':
      case '4':
        EXOMP = OMP;
        OMP = OMP == 1 ? 6 : OMP - 1;
        break;
      default:
        break;
    }
  }
}

void LeaveProgram() {
  if (IGR) CLOGRAPH();
  TextColor(LIGHTGRAY);
  TextBackground(BLACK);
  ClrScr();
}

void MainProgram() {
  StartProgram();
  MainMenuLoop();
  LeaveProgram();
}

}  // namespace kx
