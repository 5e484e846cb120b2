// DESSINECOURBES: measured points as small crosses, other curves as
// segments with a gap on both sides of a point of y exactly 0.
#include <gtest/gtest.h>

#include <vector>

#include "experiment/exper.h"
#include "experiment_fixture.h"
#include "frame/state.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/machine.h"

namespace kx {
namespace {

class Drawing : public ExperimentTest {
 protected:
  void SetUp() override {
    ExperimentTest::SetUp();
    HeldGraph(0, 20, -10, 10);
  }
  // The screen after draw on a cleared screen.
  static std::vector<std::uint8_t> After(const std::function<void()>& draw) {
    ClearDevice();
    draw();
    return M().fb.pixels;
  }
};

TEST_F(Drawing, MeasuredPointsAreSmallCrosses) {
  HoldCurve(1, 2, {{5, 2}, {10, 0}, {15, 5}});
  XEI[1][1] = 1;
  const auto drawn = After(DESSINECOURBES);
  const auto want = After([] {
    CRPFLEC();
    for (int r = 3; r <= 5; ++r) {
      integer px = 0, py = 0;
      PCE(XEI[r][1], YEI[r][1], px, py);
      DESPFLEC(px, py);
    }
    SORTIE();
  });
  EXPECT_TRUE(drawn == want);
  EXPECT_TRUE(FLECHE.empty());
}

TEST_F(Drawing, APointAtZeroLeavesAGapOnBothSides) {
  HoldCurve(1, 2, {{0, 5}, {5, 5}, {10, 0}, {15, 5}, {20, 5}});
  const auto drawn = After(DESSINECOURBES);
  const auto want = After([] {
    DRAWLINE(XEI[3][1], YEI[3][1], XEI[4][1], YEI[4][1], 1, 0);
    DRAWLINE(XEI[6][1], YEI[6][1], XEI[7][1], YEI[7][1], 1, 0);
  });
  ETAPOINT.fill(0);
  EXPECT_TRUE(drawn == want);
  const auto none = After([] {});
  EXPECT_FALSE(drawn == none);
}

}  // namespace
}  // namespace kx
