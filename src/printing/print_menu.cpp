/*
 * Runs the print menu over the graph. The menus only record choices in the shared print_state;
 * output starts once they are closed and the screen under them is restored. A plot goes through
 * the options dialog and the size menu to TRACEUR, a dump through the dialog alone, and a table
 * straight to the printer. Esc in the dialog or the size menu clears the plot and dump flags, so
 * the tests at the end of IMPRIMER find nothing to start.
 */
#include "printing/print_menu.h"

#include "printing/plotter.h"

#include <string>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "printing/printer_output.h"
#include "printing/screen_dump.h"

namespace kx {
namespace {


void Cell5(int row, bool selected, std::string_view text) { ECROPTION(6, 5, row, true, !selected, text); }
void Cell6(int row, bool selected, std::string_view text) { ECROPTION(6, 6, row, true, !selected, text); }

std::string SizeText(int entry) {
  if (entry == 2) return TMC[102] + Fixed(print_state.plot_width_cm, 4, 1) + "cm";
  return TMC[103] + Fixed(print_state.plot_height_cm, 4, 1) + "cm";
}

void DrawSizeEntry(int entry, bool selected) {
  if (entry == 1) {
    Cell5(1, selected, TMC[101]);
  } else {
    Cell5(entry, selected, SizeText(entry));
  }
}

// Clearing the flags is the whole cancellation, since IMPRIMER looks at them only after the menus.
// Both are cleared because the options dialog serves either output.
void CancelPlotAndDump() {
  print_state.plot_chosen = false;
  print_state.dump_chosen = false;
}

// Reads one plot dimension until it lies inside its bounds.
void ReadSize(int entry, char first) {
  bool width = entry == 2;
  double& value = width ? print_state.plot_width_cm : print_state.plot_height_cm;
  double& ratio = width ? print_state.width_ratio : print_state.height_ratio;
  // Entry starts again from the full size, whatever was typed before.
  value = width ? 20 : 15;
  ratio = 1;
  // The key that opened the entry is handed to the first reading only; 0 replaces it when an
  // out-of-range value is asked for again.
  char key = first;
  do {
    LIRERGR(6, 5, entry, width ? TMC[102] : TMC[103], value, key);
    // The limits lie just outside the round figures so that 10, 20 and 15 themselves are accepted
    // despite rounding.
    key = 0;
  } while (!(width ? value > 9.99 && value < 20.1 : value > 9.99 && value < 15.01));
  // A width of 10 gives 0.5, a height of 12 gives 0.8.
  ratio = width ? value / 20 : value / 15;
}

// The print request of the dump and the table on LPT1.
void PrintOnPrinter() {
  std::string error;
  // Set before Open, so the question is in place before anything is sent to the port.
  LPT1().on_stall = PrinterNotReady;
  if (!LPT1().Open(error)) {
    MESGR(error);
    return;
  }
  if (print_state.dump_chosen) ScreenDump();
  if (print_state.table_chosen) PrintTable();
  std::string where;
  // Closed after an abort too, as where then names the destination for the closing message. A
  // failed close takes precedence over the other messages.
  if (!LPT1().Close(where)) {
    MESGR(LPT1().error());
  } else if (print_state.abort && print_state.line_feed_failure) {
    MESGR(Cp437("Impression abandonnée"));  // given up before anything was printed
  } else if (!where.empty()) {
    MESGR((print_state.abort ? Cp437("Impression interrompue : ") : "Impression : ") + where);
  }
}

}  // namespace


// Enter keeps the sizes as they stand. Entry 1 leaves them alone, so a typed key opens an entry
// only on the width or the height.
void PlotSizeMenu() {
  int sel = 1;
  for (int e = 1; e <= 3; ++e) DrawSizeEntry(e, e == sel);
  MESGR(TML[8]);
  for (;;) {
    char c = CAR();
    if (c == key::CR) break;
    if (c == key::ESC) {
      print_state.plot_width_cm = 20;
      print_state.plot_height_cm = 15;
      print_state.width_ratio = 1;
      print_state.height_ratio = 1;
      CancelPlotAndDump();
      break;
    }
    if (c == scan::UP || c == scan::DOWN) {
      DrawSizeEntry(sel, false);
      sel = sel == 3 ? 1 : sel + 1;
      DrawSizeEntry(sel, true);
    } else if (sel != 1 && c != ';') {
      // F1 (';' from CAR, the help shown) starts no size entry.
      ReadSize(sel, c);
      DrawSizeEntry(sel, true);
    }
  }
}

void PrintOptionsDialog() {
  int sel5 = 1, sel6 = 2, column = 5;
  auto draw5 = [&] {
    Cell5(1, sel5 == 1, TMC[98]);
    Cell5(2, sel5 == 2, TMC[99]);
    // The second choice takes two rows, which are highlighted together.
    Cell5(3, sel5 == 2, "  " + TMC[100]);
  };
  auto draw6 = [&] {
    // Row 1 is a heading and is not selectable, so sel6 moves between 2 and 3.
    Cell6(1, false, TMC[76]);
    Cell6(2, sel6 == 2, TMC[69]);
    Cell6(3, sel6 == 3, TMC[70]);
  };
  draw5();
  draw6();
  for (;;) {
    char c = CAR();
    if (c == key::ESC) {
      CancelPlotAndDump();
      return;
    }
    if (c == key::CR) break;
    if (c == scan::LEFT || c == scan::RIGHT) {
      column = column == 5 ? 6 : 5;
    } else if (c == scan::UP || c == scan::DOWN) {
      if (column == 5) {
        sel5 = sel5 == 1 ? 2 : 1;
        draw5();
      } else {
        sel6 = sel6 == 2 ? 3 : 2;
        draw6();
      }
    }
  }
  // Reached only through Enter; Esc has returned above with annotate and the legend untouched.
  print_state.annotate = sel5 == 1;
  if (sel6 == 3) {
    LITLEGENDE(TMC[76] + " " + TMM[48], LEGENDE);
    MESGR(LEGENDE);
  }
  if (print_state.plot_chosen) PlotSizeMenu();
  MESGR(LEGENDE);
}

void IMPRIMER() {
  if (!IGR) {
    MES(Cp437("Imprimer : tracez d'abord un graphe"));
    return;
  }
  if (EXNCOURBE <= 0) {
    MESGR(Cp437("Imprimer : aucune courbe n'est tracée"));
    return;
  }
  // Drops the flags, sizes and abort of the previous request, any of which would otherwise carry
  // over into this one.
  print_state = PrintingState{};
  BEX = 1;
  BEY = 1;
  IAIDE = 10;

  int th = TextHeight("M");
  int left = 4 * (GetMaxX() / 6);
  Image saved;
  // Must be taken before the first cell is drawn, as it is what removes the menu later. With
  // GetMaxX() at 639 the saved area starts at column 424.
  GetImage(left, 1, GetMaxX(), 5 * th + 25, saved);

  constexpr int kEntries = 3;
  int sel = 1;
  for (int e = 1; e <= kEntries; ++e) Cell5(e, e == sel, TMC[94 + e]);
  MESGR(TML[51]);
  bool escaped = false;
  for (;;) {
    char c = CAR();
    if (c == scan::UP) {
      if (sel > 1) {
        Cell5(sel, false, TMC[94 + sel]);
        --sel;
        Cell5(sel, true, TMC[94 + sel]);
      }
    } else if (c == scan::DOWN) {
      Cell5(sel, false, TMC[94 + sel]);
      sel = sel == kEntries ? 1 : sel + 1;
      Cell5(sel, true, TMC[94 + sel]);
    } else if (c == key::CR) {
      if (sel == 1) {
        print_state.plot_chosen = true;
        PrintOptionsDialog();
      } else if (sel == 2) {
        print_state.dump_chosen = true;
        PrintOptionsDialog();
      } else {
        print_state.table_chosen = true;
      }
      break;
    } else if (c == key::ESC) {
      escaped = true;
      break;
    }
  }

  // The menu is removed before the Esc test, so every way out restores the graph, and before any
  // output, so a screen dump does not contain the menu.
  SetFillStyle(SOLID_FILL, COULEUR[5]);
  Bar(4 * (MAXX / 6), th + 7, 5 * (MAXX / 6), 4 * th + 20);
  SetTextJustify(CENTER_TEXT, CENTER_TEXT);
  PutImage(left, 1, saved, COPY_PUT);
  saved.clear();
  if (escaped) return;

  // The flags decide here, not sel, because a submenu may have withdrawn the choice.
  if (print_state.plot_chosen) TRACEUR();
  if (print_state.dump_chosen || print_state.table_chosen) PrintOnPrinter();
}

}  // namespace kx
