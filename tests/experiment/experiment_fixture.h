// Fixture of the experimental graph tests: sessions from the main menu on
// scripted keys, with checks run on the screen where the keys run out.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/program_test.h"

namespace kx {

using XY = std::pair<double, double>;

class ExperimentTest : public ProgramTest {
 protected:
  void SetUp() override;

  // Runs the main menu on keys; checks run at the key wait where the keys
  // run out, on the screen as it is then.
  void Session(const std::string& keys, const std::function<void()>& checks);
  // The message bar shows text (CP437) exactly as MESGR draws it.
  static bool BarShows(const std::string& text);
  // Graphics cell i of n, row r shows text, normal or inverted.
  static bool CellShows(int n, int i, int r, bool normal, const std::string& text);
  // A held graph drawn as a sweep leaves it: graphics on, bounds and scale
  // factors set, and curves put in the store with HoldCurve.
  void HeldGraph(double xmin, double xmax, double ymin1, double ymax1, double ymin2 = 0, double ymax2 = 0);
  // Curve c of the given code through pts, as the sweep stores it (origin 0).
  static void HoldCurve(int c, int code, const std::vector<XY>& pts);
  // The points of curve c as stored (rows 3 .. YEI[2,c] + 2).
  static std::vector<XY> Points(int c);

  // Main menu entry 2, setup accepted as it stands (new graph, keyboard,
  // v against pH), no legend typed: the entry panel is up.
  static std::string ToTheEntry() { return "Right Enter Enter Enter"; }
  // A point typed on the entry panel from its abscissa field, then the next row.
  static std::string Point(const std::string& x, const std::string& y) {
    return " \"" + x + "\" Enter \"" + y + "\" Enter Right";
  }
  // From the abscissa field: the end field, Enter (keep).
  static constexpr const char* kKeep = " Up Enter";
};

}  // namespace kx
