// The tools offered on a graph that is on the screen: numbered tags and a
// legend that identify the curves, a rule that reads the coordinates of any
// point, erasing curves, rescaling the axes and drawing all curves again.
// All of them work on the curve store as it stands.
#pragma once

#include "frame/state.h"
#include "graphtools/graphtools_state.h"

namespace kx {

inline auto& tag_pos = g_state.graphtools.tag_pos;
inline auto& tag_background = g_state.graphtools.tag_background;
inline auto& tag_erased = g_state.graphtools.tag_erased;
inline auto& tag_number = g_state.graphtools.tag_number;
inline auto& tag_image_size = g_state.graphtools.tag_image_size;

// Places a numbered tag on each of the curves first..last, where it does not
// sit on a curve of another name, saving the screen under each tag
// (tag_pos, tag_background; tag_erased cleared). With full (identification)
// curves of one quantity (and name) share a number, the precipitates of the
// last simulation are shown on the top bar, the legend of the numbers on
// the message bar, and one key is read into CH.
void MARQUECOURBES(int first, int last, bool full);
// Removes the tags, putting back the screen under them (under an erased
// curve's tag, as it is without that curve) and releasing the saved images;
// identification is kept for the callers and changes nothing. With menu the
// graph menu bar is redrawn (option 2 selected). The abscissa title and
// LEGENDE are shown again.
void DEMARQUECOURBES(bool identification, bool menu);

// Tags every curve with its legend until a key, then removes the tags.
void IDENTIFIE();
// Lets the user point in the plot area (the large cross must exist) and
// reads out the abscissa and both ordinates there, until Esc.
void REGLE();
// Erases curves chosen by number (the only curve without asking) from the
// screen and the store, compacting it; CALCULE is cleared. When no curve of
// the first ordinate remains, those of the second move to the first with
// their bounds.
void EFFACE();
// Edits the six axis bounds in the bounds menu: Enter applies them (world
// coordinates recomputed, graph rebuilt), Esc restores them. A bound that
// leaves its axis empty is asked again; a zoom beyond ten is refused.
void RECADRE();
// Draws every stored curve again.
void RAPPELER();
// The precipitates of the last simulation, in their order of appearance, as
// cells of the top bar: "Pt", the order, ":" and the name cut after its
// first blank from the fourth character on.
void ShowPrecipitates();

// Quantities whose curves are told apart by their species name (%, C,
// -log c, S, pS), and whether curves a and b share a tag: the same quantity,
// and for those the same species.
bool GroupedByName(int quantity);

// A physical value in world units of its axis (min, scale factor fe),
// clamped to the plot square 0..20000.
integer World(double v, double min, double fe);
bool SameGroup(int a, int b);

}  // namespace kx
