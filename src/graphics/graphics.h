// The graphics layer every graph is drawn through: opening graphics and
// switching screens, the world frame mapped onto the drawing window, the
// drawing primitives with a dash phase per drawing identity, the
// exclusive-or cursor cross, keyboard pointing, the message bar at the foot
// of the screen, and text and number entry on the graphics screen.
// Texts are CP437. Pixel coordinates are relative to the library's viewport.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "frame/state.h"
#include "platform/bgi.h"

namespace kx {

inline auto& OLDEXITPROC = g_state.graphics.OLDEXITPROC;

// --- Screens ----------------------------------------------------------------
// Opens graphics with driver PAR[19] and mode PAR[20] (0: detect; driver 1
// forces mode 4); sets GRAPHPILOTE, GRAPHMODE, ERRORCODE, MAXX, MAXY, chains
// the exit handler (OLDEXITPROC) and clears the screen to the background
// colour COULEUR[5]. On failure writes
// the three-line message on the text screen and ends the program (code 1).
void INITGRAPHIC();
// Back to the text screen (cleared, as a mode set does); normal text colours.
void GRTOTEXT();
// Back to the graphics mode in use, cleared; colour COULEUR[1], background COULEUR[5].
void TEXTTOGR();
// The graphics screen of every graph: opened on the first graph (PEG then
// cleared), switched back to otherwise; IGR set, the whole screen as the
// window and the world of the plot square (-2000, -3000)..(22000, 22000).
void OpenGraphScreen();
// Unchains the exit handler (OLDEXITPROC) and closes graphics.
void CLOGRAPH();
// Erase mode: EXCOUL := COULEUR, COULEUR[1..4] := COULEUR[5].
void INVERSECOL();
// COULEUR := EXCOUL.
void RETABLICOL();

// --- World frame ------------------------------------------------------------
// Window from fractions of the screen: sets XMI, XMA, YMI, YMA and the
// clipping viewport; clears it when clear is true.
void DEFINEWINDOW(double a, double b, double c, double d, bool clear);
// World x1..x2, y1..y2 onto the window: sets ALPHX, BETX, ALPHY, BETY
// (an empty range leaves the mapping unchanged).
void DEFINEWORLD(double x1, double y1, double x2, double y2);
// World point to pixel, rounded half to even.
void PCE(double x, double y, integer& px, integer& py);
// Pixel to world point, rounded (0 while no mapping is set).
void ECP(integer px, integer py, integer& x, integer& y);

// --- Primitives -------------------------------------------------------------
// One pixel of colour COL at a world point.
void DRAWPOINT(double x, double y);
// Segment in world units, style s mod 4, advancing ETAPOINT[e] per pixel;
// the end pixel is not painted; leaves COL = COULEUR[1].
void DRAWLINE(double x1, double y1, double x2, double y2, integer e, integer s);
// Outline of a world rectangle in COULEUR[2], solid line; colour back to COULEUR[1].
void DRAWSQUARE(double x1, double y1, double x2, double y2);
// Text in COULEUR[1] at a world point, vertical when dir > 0, size 3 for
// font 2; text style back to the default font, horizontal, size 1.
void DRAWTEXTW(double x, double y, integer dir, integer font, std::string_view text);

// --- Curves against the plot square ------------------------------------------
// World units on the store are held to 0..20000, so a value beyond an axis
// would sit on the frame; these work from the physical values instead.
// The world point of row r of curve c (x on XMIN..XMAX, y on the axis of
// its code), not held to the plot square; false when that axis has no range.
bool CurveWorldPoint(int c, int r, double& wx, double& wy);
// True when row r of curve c lies within the axes, bounds included.
bool PointInAxes(int c, int r);
// Cuts the segment to the plot square 0..20000 x 0..20000; false when no
// part of it lies inside.
bool ClipToPlotSquare(double& x1, double& y1, double& x2, double& y2);
// The segment of curve c from row r - 1 to row r as DRAWLINE(e, s) draws
// it, cut at the frame: its stored world units when both points are within
// the axes, else the part of it inside the plot square.
void DRAWCURVESEGMENT(int c, int r, integer e, integer s);

// --- Cursor cross -----------------------------------------------------------
// Makes the 11 x 7 cross image in FLECHE (size TAILFLEC); viewport back to the full screen.
void CREFLEC();
// Makes the 5 x 3 cross image (also the mark of measured points).
void CRPFLEC();
// Exclusive-or of the cross image centred at (x, y): draws it, or removes it.
void DESFLEC(int x, int y);
// The same with the small cross's centring.
void DESPFLEC(int x, int y);
// Releases the cross image.
void SORTIE();
// Moves the cross (drawn at x, y on entry) with the keys, accelerating while
// a key repeats, inside the plot square, until Enter or Escape (which gives
// (1, 1)); the cross is removed on return; keys are left in CH.
void POINTE(integer& x, integer& y);

// --- Message bar and graphics-mode input --------------------------------------
// Shows text on the message bar, one line up to 80 characters, else two
// broken as FitMessageBar breaks them; leaves the text justified centred
// and top-aligned.
void MESGR(std::string_view text);
// Characters of each line of a two-line bar.
constexpr std::size_t kBarLineChars = 79;
// text (CP437) as the bar shows it: unchanged up to 80 characters; longer,
// its first line ends at the last blank that fits, centred by blanks on
// both sides, and the second line is shortened with "..." when it does not
// fit either (a word longer than a line is cut where the bar cuts), so that
// words, numbers and paths are never split.
std::string FitMessageBar(std::string_view text);
// Reads a line of text on the message bar after the prompt: Enter gives the
// typed text, Escape an empty one; keys are left in CH.
void LITLEGENDE(std::string_view prompt, STRING& text);
// Reads a real number in graphics option cell i of n, row r, after label;
// first is the key that opened the entry (CHL). x changes only to a typed
// finite number (a comma reads as the point); a text that is not one is
// refused on the message bar and typed again; Enter on an empty cell and
// Escape keep x. An extended key ending a typed value leaves its scan code
// queued; after a refusal one also ends an empty entry. Keys are left in CH.
// True when x was set.
bool LIRERGR(integer n, integer i, integer r, std::string_view label, double& x, char first);

// A line of text typed on the graphics screen: its box (pixels), colours,
// length limit and which characters it takes (null: every printable one).
struct TextLine {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int ink = 0, paper = 0;
  std::size_t max_chars = 255;
  bool (*takes)(unsigned char c) = nullptr;
  std::string_view backdrop;  // shown in the places the text has not reached (a name's template)
  bool capitals = false;      // letters kept and shown as capitals, as a file name is written
};
// Printable CP437 characters: every byte from 32 but 127.
bool IsPrintableCp437(unsigned char c);
// Edits text in the line with a cursor (from `cursor`, at most the end): a
// character is inserted at the cursor, or refused with a bell beyond the
// limit or when the line does not take it; Left, Right, Home, End move the
// cursor, Backspace and Del delete; F1 shows the help; no other extended key
// types anything. Shows the part of a long line around the cursor, whole
// letters only. True on Enter, false on Escape (text holds what was typed
// either way); CH is that key; leaves the text centred both ways and the
// drawing colour COULEUR[1].
bool EditTextLine(const TextLine& line, std::string& text, std::size_t cursor = std::string::npos);

// A refusal said on the message bar, with a bell, over what the bar showed;
// Clear() puts the bar back as it was before the first Show().
class BarNotice {
 public:
  void Show(std::string_view text);
  void Clear();
  bool shown() const { return shown_; }

 private:
  Image under_;
  int top_ = 0;
  bool shown_ = false;
};

}  // namespace kx
