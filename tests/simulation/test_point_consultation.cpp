// The point consultation on curves and solved rows placed directly in the
// store: the row found from the cross, the nearest curve of the last set,
// moving from point to point, the places where there is no point, and the
// box with its lines, its sizes and the screen it covers.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "frame/textui.h"
#include "graph_menu_fixture.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/cp437.h"
#include "simulation/point_consultation.h"
#include "simulation/program_solver.h"
#include "systems.h"

namespace kx {
namespace {

std::string Trim(const ST20& name) {
  std::string s = name.str();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Keyed(const std::string& keys, const char* key, int times) {
  std::string s = keys;
  for (int i = 0; i < times; ++i) s += std::string(" ") + key;
  return s;
}

const std::string kBoxHelp = Cp437("Point suivant :->  Point précédent :<-   Sortie consultation : \"Esc\"");

class ConsultationTest : public GraphMenuTest {
 protected:
  void SetUp() override {
    GraphMenuTest::SetUp();
    StandardAxes();
    Load(testsys::EthanoicAcidNaOH());
  }
  // One pH curve of 19 points at v = 1..19 (rows 3..21), falling when
  // asked; each row solved as the sweep would leave it in STRES.
  void OneCurve(bool rising = true) {
    std::vector<double> xs, ys;
    for (int k = 1; k <= 19; ++k) {
      double v = rising ? k : 20 - k;
      xs.push_back(v);
      ys.push_back(3 + 0.4 * v);
      PutRow(k + 2, v, {-(3 + 0.4 * v), std::log10(0.05)});
    }
    PutCurve(1, xs, ys);
    EXNCOURBE = 1;
    NBCOURBE = 1;
  }
  // The consultation as the menu runs it, on the keys given.
  void Consult(const std::string& keys) {
    CREFLEC();
    g_state.simulation.v = -1;  // no point rebuilt yet
    Keys(keys);
    Run([] {
      ConsultPoints();
      SORTIE();
    });
  }
  // World point under the cross where the consultation starts.
  static std::pair<integer, integer> Centre() {
    integer wx, wy;
    ECP(static_cast<integer>(MAXX / 2), static_cast<integer>(MAXY / 2), wx, wy);
    return {wx, wy};
  }
};

// --- Rows -----------------------------------------------------------------------------

struct Walk {
  const char* keys;
  bool rising;
  int row;  // row shown when the keys run out; 0: no point (TML[34])
};
void PrintTo(const Walk& w, std::ostream* os) { *os << "\"" << w.keys << "\" on a " << (w.rising ? "rising" : "falling") << " curve"; }

class ConsultationWalkTest : public ConsultationTest, public ::testing::WithParamInterface<Walk> {};

TEST_P(ConsultationWalkTest, ShowsTheRowReachedOrNoPoint) {
  const Walk& w = GetParam();
  OneCurve(w.rising);
  Consult(w.keys);
  if (w.row == 0) {
    EXPECT_TRUE(BarShows(TML[34].str())) << w.keys;
  } else {
    EXPECT_TRUE(BarShows(kBoxHelp)) << w.keys;
    EXPECT_EQ(RebuiltVolume(), STRES[w.row][1]) << w.keys;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rising, ConsultationWalkTest,
    ::testing::Values(
        // The cross at the centre, world x 9981: the first point beyond is v = 10.
        Walk{"Enter", true, 12}, Walk{"Enter Right", true, 13}, Walk{"Enter Left Left", true, 10},
        // Any key closes the box; the key after it decides.
        Walk{"Enter \"a\" Right", true, 13}, Walk{"Enter Enter Left", true, 11},
        // Left from the first point, and back.
        Walk{"Enter Left Left Left Left Left Left Left Left Left", true, 3},
        Walk{"Enter Left Left Left Left Left Left Left Left Left Left", true, 0},
        Walk{"Enter Left Left Left Left Left Left Left Left Left Left Right", true, 3},
        // Past the last point and back.
        Walk{"Enter Right Right Right Right Right Right Right Right Right Right", true, 0},
        Walk{"Enter Right Right Right Right Right Right Right Right Right Right Left", true, 21},
        // Esc at the pointing gives the pixel (1, 1): left of every point, and
        // too far above them for any curve to be the nearest.
        Walk{"Esc", true, 0}, Walk{"Esc Right", true, 0}, Walk{"Esc Right Right Left", true, 0}));

INSTANTIATE_TEST_SUITE_P(
    Falling, ConsultationWalkTest,
    ::testing::Values(
        // The search stops at once on the header row, then left leads to the
        // first point (the largest x) and on to smaller x.
        Walk{"Enter", false, 0}, Walk{"Enter Left", false, 3}, Walk{"Enter Left Left", false, 4},
        Walk{"Enter Left Left Right", false, 3}, Walk{"Enter Left Right", false, 0}));

TEST_F(ConsultationTest, OtherKeysEndTheConsultationWithTheLegend) {
  OneCurve();
  Consult("Enter \"a\" \"b\"");
  EXPECT_TRUE(BarShows("legende"));
  EXPECT_TRUE(presenter().script_exhausted());
}

TEST_F(ConsultationTest, APointClampedOntoTheFrameIsNoPoint) {
  OneCurve();
  XEI[11][1] = 0;  // stored on the left edge of the square
  Consult("Enter Left");
  EXPECT_TRUE(BarShows(TML[34].str()));
}

TEST_F(ConsultationTest, AClampedPointStopsTheSearchAndTheArrowsLeadPastIt) {
  OneCurve();
  XEI[11][1] = 20000;  // stored on the right edge of the square: beyond the cross
  Consult("Enter");
  EXPECT_TRUE(BarShows(TML[34].str()));
  EXPECT_EQ(RebuiltVolume(), -1);
}

TEST_F(ConsultationTest, TheArrowsLeadPastAClampedPoint) {
  OneCurve();
  XEI[11][1] = 20000;
  Consult("Enter Left");
  EXPECT_EQ(RebuiltVolume(), STRES[10][1]);
}

class LongCurveTest : public ConsultationTest, public ::testing::WithParamInterface<int> {};

TEST_P(LongCurveTest, RowsFrom240OnAreNoPointsAndTheCurveIsKnownBelow) {
  // 248 points from x = 0.08 to 19.84; the cross pushed to the right edge
  // stops the search on row 250.
  std::vector<double> xs, ys;
  for (int k = 1; k <= 248; ++k) {
    xs.push_back(0.08 * k);
    ys.push_back(7);
    PutRow(k + 2, 0.08 * k, {-7, -2});
  }
  PutCurve(1, xs, ys);
  EXNCOURBE = 1;
  NBCOURBE = 1;
  const int row = GetParam();
  Consult(Keyed(Keyed("", "Right", 15) + " Enter", "Left", 250 - row));
  if (row >= 240) {
    EXPECT_TRUE(BarShows(TML[34].str()));
  } else {
    EXPECT_EQ(RebuiltVolume(), STRES[row][1]);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, LongCurveTest, ::testing::Values(250, 240, 239));

// --- Nearest curve --------------------------------------------------------------------

struct Nearest {
  const char* what;
  int held, set;               // EXNCOURBE, NBCOURBE
  std::vector<int> offsets;    // height of each curve at the row, from the cross's
  int chosen;
};
void PrintTo(const Nearest& n, std::ostream* os) { *os << n.what; }

class NearestCurveTest : public ConsultationTest, public ::testing::WithParamInterface<Nearest> {};

TEST_P(NearestCurveTest, TheCrossMovesToTheNearestCurveOfTheLastSet) {
  const Nearest& n = GetParam();
  auto [wx, wy] = Centre();
  std::vector<double> xs, ys;
  for (int k = 1; k <= 19; ++k) {
    xs.push_back(k);
    ys.push_back(7);
    PutRow(k + 2, k, {-7, -2});
  }
  for (int c = 1; c <= n.held; ++c) {
    PutCurve(c, xs, ys);
    for (int r = 3; r <= 21; ++r) YEI[r][c] = static_cast<integer>(wy + n.offsets[c - 1]);
  }
  EXNCOURBE = static_cast<integer>(n.held);
  NBCOURBE = static_cast<integer>(n.set);
  Consult("Enter");
  // The cross (exclusive-or over the blank screen) is centred on the
  // chosen curve's point of row 12: its vertical stroke shows above it.
  auto [px, py] = Pixel(XEI[12][n.chosen], YEI[12][n.chosen]);
  EXPECT_EQ(M().fb.at(px, py - 3), kSecond) << n.what;
  EXPECT_EQ(M().fb.at(px, py + 3), kSecond) << n.what;
}

INSTANTIATE_TEST_SUITE_P(Heights, NearestCurveTest,
                         ::testing::Values(Nearest{"lower is nearer", 2, 2, {-1500, 4000}, 1},
                                           Nearest{"upper is nearer", 2, 2, {-4000, 1500}, 2},
                                           Nearest{"a tie keeps the lower column", 2, 2, {-2500, 2500}, 1},
                                           Nearest{"only the last set counts", 3, 2, {0, 3000, -3500}, 2}));

TEST_F(ConsultationTest, AnAbortedSweepLeavesNoCurveToConsult) {
  // A curve held from before; the set that was being drawn was dropped.
  OneCurve();
  NBCOURBE = 0;
  for (const char* keys : {"Enter", "Enter Right", "Enter Left Left", "Enter Left Right Right"}) {
    Consult(keys);
    EXPECT_TRUE(BarShows(TML[34].str())) << keys;
    EXPECT_EQ(RebuiltVolume(), -1) << keys;
  }
}

TEST_F(ConsultationTest, CurvesErasedSinceTheSweepAreNotRead) {
  OneCurve();
  NBCOURBE = 3;  // the set had three curves; two were erased
  Consult("Enter");
  EXPECT_EQ(RebuiltVolume(), STRES[12][1]);
}

// --- The box ----------------------------------------------------------------------------

TEST_F(ConsultationTest, TheBoxShowsTheVolumePhAndConcentrations) {
  OneCurve();
  PutRow(12, 7.5, {-5.25, std::log10(0.0125)});
  Consult("Enter");
  const int g = TextHeight("M") + 1, W = TextWidth("M");
  const int bw = TextWidth(std::string(30, ' '));
  EXPECT_TRUE(TextShown(bw / 2, g, CENTER_TEXT, TOP_TEXT, "v=7.500000ml  pH=5.250 "));
  EXPECT_TRUE(TextShown(bw / 2, 3 * g, CENTER_TEXT, TOP_TEXT, TMM[31].str()));
  EXPECT_TRUE(TextShown(3, 5 * g, LEFT_TEXT, CENTER_TEXT, Trim(CTNOM[3])));
  EXPECT_TRUE(TextShown(19 * W, 5 * g, LEFT_TEXT, CENTER_TEXT, "0.012500"));
  // The acid: 10^(4.76 - 5.25) x 0.0125 mol/l.
  EXPECT_TRUE(TextShown(3, 6 * g, LEFT_TEXT, CENTER_TEXT, Trim(CTNOM[4])));
  EXPECT_TRUE(TextShown(19 * W, 6 * g, LEFT_TEXT, CENTER_TEXT, TRAITE(std::pow(10.0, 4.76 - 5.25) * 0.0125, 8)));
  EXPECT_TRUE(BarShows(kBoxHelp));
}

TEST_F(ConsultationTest, ClosingTheBoxGivesBackTheScreen) {
  OneCurve();
  Scene();
  CREFLEC();
  Pixels before = Area(0, 0, MAXX, BarTop() - 1);
  Keys("Enter Esc");
  Run(ConsultPoints);
  SORTIE();
  EXPECT_TRUE(SameArea(Area(0, 0, MAXX, BarTop() - 1), before, 0, 0, MAXX));
  EXPECT_TRUE(BarShows("legende"));
  EXPECT_TRUE(presenter().script_exhausted());
}

// Silver with phosphate and ammonia: 3 constituents, 4 protonated forms,
// the given number of complexes of silver, two precipitates.
SystemSpec SilverPhosphateAmmonia(int complexes) {
  SystemSpec s;
  s.constituents = {{"PO4 3-", {2.1, 7.2, 12.4}}, {"NH3", {9.2}}, {"Ag+", {}}};
  const std::vector<ReactionSpec> all = {
      {3.3, {{"Ag+", 1}, {"NH3", 1}}}, {7.2, {{"Ag+", 1}, {"NH3", 2}}}, {2.0, {{"Ag+", 1}, {"HO-", 1}}},
      {4.0, {{"Ag+", 1}, {"HO-", 2}}}, {5.2, {{"Ag+", 1}, {"HO-", 3}}}, {6.0, {{"Ag+", 1}, {"PO4 3-", 1}}},
      {6.8, {{"Ag+", 2}, {"PO4 3-", 1}}}, {8.0, {{"Ag+", 2}, {"NH3", 1}}}, {9.0, {{"Ag+", 2}, {"HO-", 1}}},
      {9.6, {{"Ag+", 2}, {"NH3", 2}}}, {10.0, {{"Ag+", 2}, {"NH3", 3}}}, {11.0, {{"Ag+", 3}, {"NH3", 1}}}};
  s.complexes.assign(all.begin(), all.begin() + complexes);
  s.precipitates = {{17.6, {{"Ag+", 3}, {"PO4 3-", 1}}}, {7.7, {{"Ag+", 1}, {"HO-", 1}}}};
  s.beaker = {{"PO4 3-", 0.01}, {"NH3", 0.01}};
  s.burette = {{"Ag+", 0.1}};
  return s;
}

struct BoxCase {
  int complexes;
  std::vector<int> present;
  int width_letters;
  int height_lines;  // 0: the screen's height
};
void PrintTo(const BoxCase& b, std::ostream* os) { *os << b.complexes << " complexes, " << b.present.size() << " precipitates"; }

class BoxSizeTest : public ConsultationTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxSizeTest, GrowsWithTheLinesItHolds) {
  const BoxCase& b = GetParam();
  Load(SilverPhosphateAmmonia(b.complexes));
  OneCurve();
  PutRow(12, 10, {-7, -2, -3, -4}, b.present);
  Consult("Enter");
  const int g = TextHeight("M") + 1;
  const int bw = b.width_letters * TextWidth("M");
  const int bh = b.height_lines ? b.height_lines * g : MAXY;
  EXPECT_EQ(M().fb.at(bw, 40), kMain);
  EXPECT_EQ(M().fb.at(bw + 1, 40), kBack);
  EXPECT_EQ(M().fb.at(bw - 1, 40), kBack);
  EXPECT_EQ(M().fb.at(bw / 2 + 7, bh), kMain);
  if (bh < MAXY) {
    EXPECT_EQ(M().fb.at(bw / 2 + 7, bh + 1), kBack);
  }
  // The precipitates present, in their order, below the first line.
  int line = 3;
  for (int p : b.present) EXPECT_TRUE(TextShown(10, line++ * g, LEFT_TEXT, CENTER_TEXT, "Pt : " + Trim(CTNOM[44 + p])));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BoxSizeTest,
                         ::testing::Values(BoxCase{6, {1, 2}, 30, 21},    // 3 + 10 + 2 = 15
                                           BoxCase{6, {2}, 30, 20},       // one precipitate less
                                           BoxCase{11, {1, 2}, 30, 26},   // 20: still one column
                                           BoxCase{12, {2}, 30, 26},      // 20
                                           BoxCase{12, {1, 2}, 60, 0}));  // 21: two columns

TEST_F(ConsultationTest, SpeciesFromLine25GoToTheSecondColumn) {
  // 3 constituents and 2 precipitates: the species lines start after line
  // 9; the 15th (complex 11) is on line 24, the 16th (complex 12) in the
  // second column, on line 25 - 20 + 2.
  Load(SilverPhosphateAmmonia(12));
  OneCurve();
  PutRow(12, 10, {-7, -2, -3, -4}, {1, 2});
  Consult("Enter");
  const int g = TextHeight("M") + 1, W = TextWidth("M");
  EXPECT_TRUE(TextShown(3, 24 * g, LEFT_TEXT, CENTER_TEXT, Trim(CTNOM[43])));
  EXPECT_TRUE(TextShown(30 * W, 7 * g, LEFT_TEXT, CENTER_TEXT, Trim(CTNOM[44])));
  EXPECT_TRUE(TextShown(49 * W, 7 * g, LEFT_TEXT, CENTER_TEXT, TRAITE(speciation[NC + NS].conc, 8)));
  // The first species, the first protonated phosphate, heads the list.
  EXPECT_TRUE(TextShown(3, 10 * g, LEFT_TEXT, CENTER_TEXT, Trim(CTNOM[4])));
  EXPECT_TRUE(TextShown(19 * W, 10 * g, LEFT_TEXT, CENTER_TEXT, TRAITE(speciation[NC + 1].conc, 8)));
}

}  // namespace
}  // namespace kx
