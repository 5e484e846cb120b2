// Fixture of the graph menu and point consultation tests: a VGA graphics
// screen in the standard frame, messages of our own, a chemical system
// prepared for its first run (the run constants the consultation rebuilds
// points with), and helpers that place curves and solved rows directly in
// the store and read the framebuffer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/state.h"
#include "simulation/program_solver.h"
#include "support/picture.h"
#include "support/program_test.h"

namespace kx {

class GraphMenuTest : public ProgramTest {
 protected:
  static constexpr int kMain = 15, kSecond = 14, kThird = 13, kFourth = 12, kBack = 0;

  void SetUp() override;

  // Loads spec and prepares its first run (species list, run constants).
  void Load(const SystemSpec& spec);
  // x 0..20 (1000 world units a unit), pH 0..14 on the first ordinate.
  void StandardAxes();
  // Curve c (code 2, pH) through (x, y) at rows 3.., world units from the axes.
  void PutCurve(int c, const std::vector<double>& xs, const std::vector<double>& ys);
  // Row r of the last run: volume, log10 of the free concentrations of the
  // components 1..NC, and the precipitates present.
  void PutRow(int r, double v, const std::vector<double>& logs, const std::vector<int>& present = {});

  // The graph as the menu shows it over the curves held: frame, curves, bar.
  void Scene();

  // World point to pixel.
  static std::pair<int, int> Pixel(double wx, double wy);
  static Pixels Area(int x1, int y1, int x2, int y2);
  static Pixels Whole();
  static int BarTop();
  // The message bar shows text (CP437) as MESGR draws it.
  ::testing::AssertionResult BarShows(const std::string& text, int outline = kMain) const;
  // Graphics option cell i of n, row r, shows text in the given state.
  ::testing::AssertionResult CellShows(int n, int i, int r, bool normal, const std::string& text) const;
  // The pixels of text (CP437) written in the main colour at (x, y) with the
  // given justification are on the screen, over a cleared background.
  ::testing::AssertionResult TextShown(int x, int y, int hjust, int vjust, const std::string& text) const;
  // The same rectangle with only draw on a blank screen; the screen is kept.
  static Pixels Alone(const std::function<void()>& draw, int x1, int y1, int x2, int y2);
  // Volume of the point whose composition was rebuilt last.
  static double RebuiltVolume();
};

}  // namespace kx
