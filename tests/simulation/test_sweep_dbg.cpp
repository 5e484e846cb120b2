/*
 * Sweeps the pH of three systems that form precipitates and prints, without asserting anything,
 * the stored points within four rows of each precipitate change or backward step, with volume
 * steps in units of dvmin.
 */
#include "sweep_fixture.h"
#include <cstdio>
namespace kx { namespace {
TEST_F(SweepTest, Dbg) {
  for (auto f : {testsys::ZincNaOH, testsys::ChlorideSilver, testsys::MohrTitration}) {
  Load(f());
  Plot(2, 0, 10);
  SweepCurves();
  int n = Points(1);
  double dvmin = VM/64/256;
  std::printf("n=%d dvmin=%g\n", n, dvmin);
  for (int r = 3; r <= n + 2; ++r) {
    bool ch = false; for (int p=1;p<=NPR;++p) ch |= ACPT[r][p] != ACPT[r-1][p];
    if (ch || XE[r][1] < XE[r-1][1]) {
      for (int q = std::max(3, r-4); q <= std::min(n+2, r+4); ++q) std::printf("  r%d v=%.6g (%.1f) p=%d%d", q, XE[q][1], (XE[q][1]-XE[q-1][1])/dvmin, ACPT[q][1], ACPT[q][2]);
      std::printf("\n");
    }
  }
  }
}
}}
