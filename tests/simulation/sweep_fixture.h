// Fixture of the sweep tests: a VGA graphics screen already open (as after a
// first graph), colours, axis titles and messages of our own, a titration
// system loaded from its model, and the curves to draw set as the curve
// choice leaves them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "graphics/graphics.h"
#include "simulation/program_solver.h"
#include "simulation/sweep.h"
#include "support/program_test.h"
#include "systems.h"

namespace kx {

constexpr int kMain = 15, kSecond = 14, kThird = 13, kFourth = 12, kBack = 0;

class SweepTest : public ProgramTest {
 protected:
  void SetUp() override;

  // Replaces the chemical system (one run, no increments, solving needed).
  void Load(const SystemSpec& spec);
  // Curve choice: codes as CHCOUR leaves them (quantity index, +20 on the
  // right axis) and the CTNOM numbers of the species chosen per slot.
  void Plot(int left, int right, int x, std::initializer_list<int> left_species = {},
            std::initializer_list<int> right_species = {}, std::initializer_list<int> x_species = {});

  // Points of curve c, and its values of row 3 on.
  static int Points(int c) { return YEI[2][c]; }
  static std::vector<double> Xs(int c);
  static std::vector<double> Ys(int c);
  // Pixel colour at a world point of the standard frame.
  static int ColourAt(double wx, double wy);
};

}  // namespace kx
