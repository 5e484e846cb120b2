// The calculator's sweep as pictures: --svg OUT and --png OUT [--scale N]
// beside --sweep write the computed titration as the export command writes
// a saved graph (an SVG drawing, or the graphics screen the program shows
// at the end of the sweep).
#pragma once

#include <string>

#include "calc/picture_request.h"

namespace kx {

// The whole --sweep with pictures, on the program's own start and tables:
// the system file loaded, the "sweep" section applied (runs in a family),
// the sweep drawn on the graphics screen, its CSV on the standard output,
// its failed points on the standard error. Returns the exit code: 0, 1 when
// the sweep or a picture failed, 2 on bad input or data files.
int RunSweepPictures(const char* argv0, const std::string& path, int runs, const SweepPictureRequest& request);

}  // namespace kx
