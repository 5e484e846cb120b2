// The calculator's sweep as pictures: --svg OUT and --png OUT [--scale N]
// beside --sweep write the computed titration as the export command writes
// a saved graph (an SVG drawing, or the graphics screen the program shows
// at the end of the sweep).
#pragma once

#include <string>

namespace kx {

struct SweepPictureRequest {
  std::string svg;  // paths, empty when not asked
  std::string png;
  int scale = 1;    // PNG pixel size, 1..8
  bool Any() const { return !svg.empty() || !png.empty(); }
};

// Takes --svg PATH, --png PATH or --scale N at argv[i] (i moves past its
// value): true when the option is one of these. A bad value leaves a French
// message in error.
bool ParseSweepPictureOption(int argc, char** argv, int& i, SweepPictureRequest& request, std::string& error);

// The options together: empty when sound, else the French message.
std::string CheckSweepPictureRequest(const SweepPictureRequest& request, bool sweep);

// The whole --sweep with pictures, on the program's own start and tables:
// the system file loaded, the "sweep" section applied (runs in a family),
// the sweep drawn on the graphics screen, its CSV on the standard output,
// its failed points on the standard error. Returns the exit code: 0, 1 when
// the sweep or a picture failed, 2 on bad input or data files.
int RunSweepPictures(const char* argv0, const std::string& path, int runs, const SweepPictureRequest& request);

// Runs the sweep as SweepCsvOnScreen does (the CSV is left in csv) with the
// program's configuration and messages, then writes the pictures asked.
// False with a message when the sweep failed or a picture was not written.
bool SweepPictures(const SweepPictureRequest& request, std::string& csv, std::string& error);

}  // namespace kx
