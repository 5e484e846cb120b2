// Text sent to the printer on the first parallel port: the printer-tested
// line feed, the block of equilibrium constants and the printed table of the
// curve values. Texts are CP437.
#pragma once

#include <string>
#include <string_view>

#include "frame/state.h"

namespace kx {

inline auto& print_state = g_state.printing;

// Sends bytes to the printer unchanged. A destination that fails shows its
// message on the message bar once and sets abort.
void PrinterWrite(std::string_view bytes);
// Text, then the line end (CR LF).
void PrinterLine(std::string_view text = {});
// Asked by the printer when it has taken nothing for a while: TML[6] and a
// key; Esc sets abort and gives the request up (false), another key waits
// again (LEGENDE shown back).
bool PrinterNotReady();
// Ends the printer line until it succeeds: while the output fails or PAR[2]
// is 0 (no printer configured) TML[6] is shown and a key read (Esc sets
// abort, and the bar says the printing was abandoned; any other retries,
// LEGENDE shown again). Sets line_feed_failure.
void PrinterLineFeed();
// The equilibrium constants of the system: pKa of each constituent, log(ß)
// of the complexes, pKs of the precipitates, under a starred title.
void ConstantsBlock();
// The table of the last eight curves held at most, one row per point, after
// the legend and the constants when simulated curves are held. Esc stops it
// after the current row.
void PrintTable();

// x written right-aligned in width characters with decimals digits.
std::string Fixed(double x, int width, int decimals);

}  // namespace kx
