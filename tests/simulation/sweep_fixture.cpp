/*
 * Puts the program's globals in the state a sweep test starts from, and reads curves and pixels
 * back from it. SetUp opens the screen and sets the frame, Load then swaps in a chemical system,
 * and Plot selects what the three curve slots show.
 */
#include "sweep_fixture.h"

#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/machine.h"

namespace kx {

void SweepTest::SetUp() {
  ProgramTest::SetUp();
  const byte colours[] = {kMain, kSecond, kThird, kFourth, kBack};
  for (int k = 1; k <= 5; ++k) COULEUR[k] = colours[k - 1];
  const char* titles[] = {"  %    ", "  pH   ", "C mol/l", "-log(c)", "S mol/l", "-log(S)",
                          " c.l.C ", " E (V) ", "G(v+vo)", "v  (ml)", "Aucune "};
  for (int q = 1; q <= 11; ++q) AXY[q] = titles[q - 1];
  TMM[45] = "vo nul";
  TMM[46] = "vm nul";
  LEGENDE = "legende";
  PAR[19] = 0;  // detect: VGA 640 x 480
  INITGRAPHIC();
  // The screen outlives each sweep of a test: no handler closes graphics.
  ClearExitHandlers();
  OLDEXITPROC = false;
  IGR = true;
  DEFINEWINDOW(0, 0, 1, 1, false);
  DEFINEWORLD(-2000, -3000, 22000, 22000);
  PEG = false;
  NCR = 1;
}

void SweepTest::Load(const SystemSpec& spec) {
  std::string error;
  // A refused spec ends Load here, with NCR and PBNOUV untouched, but the calling test runs on.
  ASSERT_TRUE(LoadSystem(spec, error)) << error;
  NCR = 1;
  PBNOUV = true;
}

void SweepTest::Plot(int left, int right, int x, std::initializer_list<int> left_species,
                     std::initializer_list<int> right_species, std::initializer_list<int> x_species) {
  CHCOURBE[1] = static_cast<byte>(left);
  CHCOURBE[2] = static_cast<byte>(right);
  CHCOURBE[3] = static_cast<byte>(x);
  // Wipes choices left by an earlier Plot, so an empty list means no species in that slot.
  for (int s = 1; s <= 44; ++s) CHESP[s].fill(false);
  for (int s : left_species) CHESP[s][1] = true;
  for (int s : right_species) CHESP[s][2] = true;
  for (int s : x_species) CHESP[s][3] = true;
}

std::vector<double> SweepTest::Xs(int c) {
  std::vector<double> v;
  // Values start at row 3: 4 points occupy rows 3 to 6, and 0 points give an empty vector.
  for (int r = 3; r <= Points(c) + 2; ++r) v.push_back(XE[r][c]);
  return v;
}

std::vector<double> SweepTest::Ys(int c) {
  std::vector<double> v;
  for (int r = 3; r <= Points(c) + 2; ++r) v.push_back(YE[r][c]);
  return v;
}

int SweepTest::ColourAt(double wx, double wy) {
  integer px, py;
  PCE(wx, wy, px, py);
  return GetPixel(px, py);
}

}  // namespace kx
