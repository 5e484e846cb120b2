// Shared variables of the printing, plotter, serial device; part of the one state object.
#pragma once

#include "frame/types.h"
#include "platform/bgi.h"

namespace kx {

// A numbered tag put on a curve for a screen dump.
struct DumpTag {
  bool skip = false;    // the curve repeats an earlier one (same quantity and name)
  bool tagged = false;  // a tag is on the screen
  integer px = 0, py = 0;  // pixel of the tagged point
  Image under;          // the screen under the tag, from (px - 4, py - 4)
};

// Print state of IMPRIMER, reset at each call.
struct PrintingState {
  bool annotate = true;        // plot: constants labels; dump: tags, legend and report
  bool abort = false;          // Esc during printing: further output is skipped
  bool plot_chosen = false;
  bool dump_chosen = false;
  bool table_chosen = false;
  double plot_width_cm = 20;   // size menu: 10..20
  double plot_height_cm = 15;  // size menu: 10..15
  double width_ratio = 1;      // plot_width_cm / 20
  double height_ratio = 1;     // plot_height_cm / 15
  bool line_feed_failure = false;  // the last printer-tested line feed failed

  // Screen dump.
  Tab<DumpTag, 1, 20> tags;
  STRING tag_legend;           // "1:pH  2:(Cu2+)  ..." printed in the report
};

}  // namespace kx
