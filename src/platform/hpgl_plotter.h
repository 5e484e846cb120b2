// The emulated pen plotter: reads an HPGL command stream and draws it as an
// SVG picture of the paper. It knows the commands the plot routine sends
// (IN SC SP PU PD PA LT VS SI LB XT YT TL SM); anything else is counted as
// ignored and otherwise skipped.
#pragma once

#include <string>
#include <string_view>

namespace kx {

struct HpglDrawing {
  std::string svg;
  int ignored = 0;  // commands the plotter does not know
  int labels = 0;   // LB commands drawn
  int strokes = 0;  // pen-down runs drawn
};

// Labels are CP437 text ended by ETX (code 3).
HpglDrawing HpglToSvg(std::string_view hpgl);

}  // namespace kx
