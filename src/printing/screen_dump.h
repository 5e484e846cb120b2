// The screen dump: the graph on the screen printed in ESC/P bit-image mode,
// with numbered curve tags, the precipitates and a report when annotated.
#pragma once

#include "frame/state.h"

namespace kx {

// Numbers the curves of the first run where they stand apart from the
// others (tags, saved screen under each), builds the tag legend and shows
// the precipitates on the cleared menu strip.
void PlaceDumpTags();
// Puts the screen back under every tag and releases the saved images.
void RemoveDumpTags();
// The whole screen as graphics lines with the command of printer kind m:
// ESC L for 1, ESC * m otherwise (m modulo 8; 0 and 5 give 4). Every data
// byte is complemented when invert is set. Esc sets abort; the picture is
// still printed to its end.
void PrintBitImage(int m, bool invert);
// Rows 8b .. 8b + last_row of the screen as one graphics line (the mode m
// as PrintBitImage reduces it).
void PrintBand(int m, int b, int last_row, bool invert);
// Tags (when annotate is on), the printer test, the picture, the report;
// then the tags are removed and the menu strip put back as it was.
void ScreenDump();

}  // namespace kx
