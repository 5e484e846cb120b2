// The export command's input: a saved graph placed in the curve store
// exactly as the file menu places it, and drawn as the file menu shows it.
#pragma once

#include <string>
#include <string_view>

#include "files/curve_files.h"
#include "platform/render.h"

namespace kx {

// Places graph k (1-based, as the load listing numbers them) of the archive
// in dir, with its system when it has one, replacing the curves held.
// False with err (CP437) naming the file and the record on a fault.
bool ExportLoadArchive(std::string_view dir, long k, std::string& err);

// Places an ".ASF" curve file; codex / codey are used when the file has no
// codes of its own (its legend is then empty). False with err naming the
// file and the line.
bool ExportLoadAsf(std::string_view name, integer codex, integer codey, std::string& err);

// Draws the held graph on the graphics screen and takes the screen as the
// program shows it with its graph menu, at its first key wait (the presenter
// is replaced for the time of it and graphics is left closed). False when
// graphics could not be opened.
bool GraphScreen(RgbImage& image);

}  // namespace kx
