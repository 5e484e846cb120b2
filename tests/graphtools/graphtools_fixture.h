// Fixture of the graph tool tests: a VGA graphics screen in the standard
// world frame, message texts of our own, and helpers that place small
// curves directly in the store and compare areas of the framebuffer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/graphics.h"
#include "platform/machine.h"
#include "support/picture.h"
#include "support/program_test.h"

namespace kx {

using XY = std::pair<double, double>;

constexpr int kMain = 15, kSecond = 14, kThird = 13, kFourth = 12, kBack = 0;

class GraphToolsTest : public ProgramTest {
 protected:
  void SetUp() override;

  // The standard graph: x 0..20 and first ordinate 0..20 (1000 world units
  // per unit), no second ordinate; pH against volume.
  void StandardAxes();
  // Curve c of the given code and name through pts (physical values), world
  // units from the current bounds; origin 1 makes a curve of point marks.
  void PutCurve(int c, int code, const std::string& name, const std::vector<XY>& pts, int origin = 0);

  // Pixel of a world point and its colour.
  std::pair<int, int> Pixel(double wx, double wy) const;
  int ColourAt(double wx, double wy) const;

  // The pixels of a rectangle (corners included).
  static Pixels Area(int x1, int y1, int x2, int y2);
  // The same rectangle as it looks when only draw has drawn on a blank screen;
  // the screen is left as it was.
  static Pixels Alone(const std::function<void()>& draw, int x1, int y1, int x2, int y2);
  static Pixels Whole() { return M().fb.pixels; }
  // The screen as making a cross image leaves it: its w x h top-left corner
  // in the background.
  static Pixels Notched(Pixels p, int w, int h);
  // Rows of the message bar (two lines high).
  static int BarTop();
  // The message bar shows text, exactly as MESGR draws it with the bar's
  // outline in the given drawing colour.
  ::testing::AssertionResult BarShows(const std::string& text, int outline = kMain) const;
  // The graphics option cell i of n, row r, shows text in the given state.
  ::testing::AssertionResult CellShows(int n, int i, int r, bool normal, const std::string& text) const;
  // Number of pixels of a rectangle in colour c.
  static int Count(int x1, int y1, int x2, int y2, int c);
  // True when no tag image is held and no tag is placed.
  static bool NoTagsHeld();
};

}  // namespace kx
