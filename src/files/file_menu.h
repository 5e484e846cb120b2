// The file menu: saves the graph held to the archive or to a curve text
// file, loads a saved graph (replacing or superposed on the curves held),
// then draws it and offers the graph menu of the experimental graph.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/curve_files.h"
#include "platform/bgi.h"

namespace kx {

// State of one call of the file menu.
struct ETATFICH {
  Tab<integer, 1, 12> OPT{};  // option of each group (see the menu's dialog)
  bool LECTURE = true;        // load, or save
  bool ARCHIVE = true;        // graph archive, or ".ASF" file
  bool ABANDON = false;       // left with Escape somewhere
  Tab<ST40, 1, 3> REPERTOIRE{};  // directory typed for each drive option
  ST40 CHEMIN;                // drive, ":" and the directory typed
  STRING NOMF;                // title or file name typed when saving
  Tab<ST40, 1, 256> LISTE{};  // titles or names of the load listing
  std::vector<std::string> NOMS;  // whole host names of the listed ".ASF" files (LISTE shows 40 characters)
  integer NBLISTE = 0;
  long PREMIERLISTE = 0;      // archive record of LISTE[1] (the 256 most recent are listed)
  long NONLISTES = 0;         // older entries left out of the listing
  GRAPHELU G;                 // buffers of the graph being loaded
  ASFLU F;
  Image RANGEES;              // the top six rows under the dialog
  int H = 0, W = 0;           // row height and character width
};

// MENU: called from the main menu (else from the experimental setup, to
// load an ".ASF" curve); LEG: the experimental setup asked for a legend.
void FICHIERS(bool MENU, bool LEG);

// Places a loaded graph (header h, curves r[1..n]) as the menu does: replaces
// the curves held, or superposes them when ISUP (axis unions, world units
// recomputed); takes the legend from h when not superposing or take_legend.
// NCR := 1: the curves placed are one set, whatever the last simulation ran.
// A superposition cut short or refused is told on the message bar (with the
// bell) and its text left in notice.
void PLACEGRAPHE(const ENTETE& h, const Tab<COURBEREC, 1, 20>& r, int n, bool take_legend,
                 std::string* notice = nullptr);

// Draws the graph just placed on a cleared graphics screen: the frame, the
// graduation, LEGENDE on the message bar and the curves as they looked when
// they were made (measured points as the entry's crosses, function curves in
// the style they were traced with), each dash pattern started afresh.
// Defined in loaded_graph.cpp, as the next one.
void DrawLoadedGraph();

// Draws the loaded graph and runs the experimental graph's menu until its
// first option. Notices from the reading and the placing are shown again over
// the drawn graph, each until a key is pressed: the drawing would hide them
// at once.
void ShowLoadedGraph(const std::vector<std::string>& notices = {});

}  // namespace kx
