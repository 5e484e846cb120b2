// The calculator's picture options beside --sweep: --svg OUT and --png OUT
// [--scale N], read and checked without the screens that draw them.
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

}  // namespace kx
