// Graphs out of the program: the graph held in the curve store as CSV
// (physical values), as an SVG drawing laid out like the graphics screen,
// and as the graphics screen itself (PNG), for the export command and the
// calculator (files/export_load.h places a saved graph first).
#pragma once

#include <string>
#include <string_view>

#include "frame/state.h"
#include "platform/render.h"

namespace kx {

// The held curves as CSV: a comment header ("# " lines: source, legend, the
// three ranges, one line per curve), then per curve an abscissa and an
// ordinate column named "c:QUANTITY" after the label the plot gives it,
// one point per line. UTF-8.
std::string GraphCsv(std::string_view source_utf8);

// The held graph as an SVG picture in the screen's layout: frame, graduation
// of the three axes by the program's rule, multiplier texts and titles, one
// path per curve (a vertex per point; measured points marked by crosses),
// the legend line, and a sample and quantity text for each curve. UTF-8.
std::string GraphSvg();

// Runs a graph menu with keys of its own: the screen is taken at its first
// key wait, then Enter leaves it from its first option. False when no screen
// was taken or graphics is off.
bool TakeMenuScreen(void (*menu)(), RgbImage& image);

// Each pixel made an n x n block (n >= 1).
RgbImage ScaledImage(const RgbImage& image, int n);

}  // namespace kx
