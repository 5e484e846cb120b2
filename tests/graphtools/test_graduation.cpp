// Axis graduation on framebuffer pixels: tick positions, labels, titles and
// the scale factors, for the abscissa and both ordinates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "graphtools/graduation.h"
#include "graphtools_fixture.h"
#include "platform/bgi.h"

namespace kx {
namespace {

struct Label {
  double value;
  const char* text;
};

struct AxisCase {
  const char* name;
  double min, max;
  double step;
  int per, fm;
  std::vector<double> ticks;   // values that get a tick
  std::vector<Label> labels;   // the labelled ones
  const char* multiplier;
};

std::vector<double> Range(double from, double to, double step) {
  std::vector<double> v;
  for (int k = 0; from + k * step <= to + 1e-9; ++k) v.push_back(from + k * step);
  return v;
}

const std::vector<AxisCase>& Cases() {
  static const std::vector<AxisCase> cases = {
      // pH: no tick at either end of the range.
      {"ZeroToFourteen", 0, 14, 1, 1, 0, Range(1, 13, 1),
       {{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {6, "6"}, {7, "7"}, {8, "8"}, {9, "9"}, {10, "10"},
        {11, "11"}, {12, "12"}, {13, "13"}},
       ""},
      {"ZeroToOneTenth", 0, 0.1, 0.01, 1, -2, Range(0.01, 0.09, 0.01),
       {{0.01, "1"}, {0.02, "2"}, {0.03, "3"}, {0.04, "4"}, {0.05, "5"}, {0.06, "6"}, {0.07, "7"}, {0.08, "8"},
        {0.09, "9"}},
       "*0.01"},
      // Ticks every 5, labels every second tick, in tens.
      {"ZeroToForty", 0, 40, 5, 2, 1, Range(5, 35, 5), {{10, "10"}, {20, "20"}, {30, "30"}}, ""},
      // A negative origin carries its tick; the label of zero reads "00".
      {"MinusTwentyToTwenty", -20, 20, 5, 2, 1, Range(-20, 15, 5),
       {{-20, "-20"}, {-10, "-10"}, {0, "00"}, {10, "10"}},
       ""},
      {"MinusThreeToThree", -3, 3, 1, 1, 0, Range(-3, 2, 1),
       {{-3, "-3"}, {-2, "-2"}, {-1, "-1"}, {0, "0"}, {1, "1"}, {2, "2"}},
       ""},
      // A range just under 10^0.28 in its decade: tenths.
      {"ZeroToOneAndAHalf", 0, 1.5, 0.1, 1, -1, Range(0.1, 1.4, 0.1),
       {{0.1, "1"}, {0.2, "2"}, {0.3, "3"}, {0.4, "4"}, {0.5, "5"}, {0.6, "6"}, {0.7, "7"}, {0.8, "8"},
        {0.9, "9"}, {1.0, "10"}, {1.1, "11"}, {1.2, "12"}, {1.3, "13"}, {1.4, "14"}},
       "*0.1"},
      {"ZeroToTwoThousand", 0, 2000, 500, 2, 3, Range(500, 1500, 500), {{1000, "1"}}, "*1000"},
      {"ZeroToThreeHundred", 0, 300, 50, 2, 2, Range(50, 250, 50), {{100, "1"}, {200, "2"}}, "*100"},
      // A positive origin off the step: the first tick is the next multiple.
      {"TwoAndAQuarterToNine", 2.25, 9, 1, 1, 0, Range(3, 8, 1),
       {{3, "3"}, {4, "4"}, {5, "5"}, {6, "6"}, {7, "7"}, {8, "8"}},
       ""},
      // An origin on a multiple of the step that binary fractions miss.
      {"ThreeTenthsToOne", 0.3, 1, 0.1, 1, -1, Range(0.4, 0.9, 0.1),
       {{0.4, "4"}, {0.5, "5"}, {0.6, "6"}, {0.7, "7"}, {0.8, "8"}, {0.9, "9"}},
       "*0.1"},
      {"MinusSixTenthsToMinusThreeTenths", -0.6, -0.3, 0.05, 2, -1, Range(-0.6, -0.35, 0.05),
       {{-0.6, "-6"}, {-0.5, "-5"}, {-0.4, "-4"}},
       "*0.1"},
      {"ZeroToOneThousandth", 0, 0.001, 0.0001, 1, -4, Range(0.0001, 0.0009, 0.0001),
       {{0.0001, "1"}, {0.0002, "2"}, {0.0003, "3"}, {0.0004, "4"}, {0.0005, "5"}, {0.0006, "6"},
        {0.0007, "7"}, {0.0008, "8"}, {0.0009, "9"}},
       "*(10)-4"},
  };
  return cases;
}

class GraduationTest : public GraphToolsTest {
 protected:
  void SetUp() override {
    GraphToolsTest::SetUp();
    CHCOURBE[3] = 10;
    TYPECOURBE[1] = 2;
  }
  // Columns painted in one pixel row.
  static std::set<int> PaintedColumns(int py, int x1, int x2) {
    std::set<int> out;
    for (int x = x1; x <= x2; ++x)
      if (M().fb.at(x, py) != kBack) out.insert(x);
    return out;
  }
  // The same positions to within a pixel (a tick on a half pixel may round
  // either way after the sum of the steps).
  static ::testing::AssertionResult NearlySame(const std::set<int>& now, const std::set<int>& want) {
    bool same = now.size() == want.size();
    for (auto a = now.begin(), b = want.begin(); same && a != now.end(); ++a, ++b) same = std::abs(*a - *b) <= 1;
    if (same) return ::testing::AssertionSuccess();
    auto out = ::testing::AssertionFailure() << "painted at";
    for (int v : now) out << " " << v;
    out << ", expected at";
    for (int v : want) out << " " << v;
    return out;
  }
  static std::set<int> PaintedRows(int px, int y1, int y2) {
    std::set<int> out;
    for (int y = y1; y <= y2; ++y)
      if (M().fb.at(px, y) != kBack) out.insert(y);
    return out;
  }
  static void Texts(const std::vector<std::pair<std::pair<double, double>, std::string>>& texts, int dir) {
    SetTextJustify(CENTER_TEXT, CENTER_TEXT);
    for (auto& [at, text] : texts) DRAWTEXTW(at.first, at.second, dir, 0, text);
  }
};

class AbscissaTest : public GraduationTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(AbscissaTest, TicksLabelsAndTitle) {
  const AxisCase& c = GetParam();
  GRADUE(c.min, c.max, 0, 0, 0, 0);
  double fe = 20000 / (c.max - c.min);
  EXPECT_DOUBLE_EQ(FEX, fe);
  EXPECT_DOUBLE_EQ(PAG[1], c.step);
  EXPECT_EQ(PER[1], c.per);
  EXPECT_EQ(FM[1], c.fm);
  std::string title = std::string(c.multiplier) + " v  (ml)";
  EXPECT_EQ(MGX.str(), title);

  // Ticks: the short strokes on the axis, read one pixel row above it.
  std::set<int> want;
  for (double v : c.ticks) want.insert(Pixel((v - c.min) * fe, 0).first);
  EXPECT_TRUE(NearlySame(PaintedColumns(Pixel(0, 150).second, 0, MAXX), want));

  // The same ticks at the top edge, and a grid dot above each of them.
  EXPECT_TRUE(NearlySame(PaintedColumns(Pixel(0, 19850).second, 0, MAXX), want));
  EXPECT_TRUE(NearlySame(PaintedColumns(Pixel(0, 10000).second, 0, MAXX), want));

  // Labels: exactly the expected texts under the labelled ticks, and nothing else.
  std::vector<std::pair<std::pair<double, double>, std::string>> labels;
  for (const Label& l : c.labels) labels.push_back({{(l.value - c.min) * fe, -500}, l.text});
  int top = Pixel(0, -500).second - 6, bottom = Pixel(0, -500).second + 6;
  EXPECT_EQ(Area(0, top, MAXX, bottom), Alone([&] { Texts(labels, 0); }, 0, top, MAXX, bottom));

  int ty = Pixel(0, -1200).second;
  EXPECT_EQ(Area(0, ty - 6, MAXX, ty + 6), Alone([&] { Texts({{{10000, -1200}, title}}, 0); }, 0, ty - 6, MAXX, ty + 6));
}

INSTANTIATE_TEST_SUITE_P(Ranges, AbscissaTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

class FirstOrdinateTest : public GraduationTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(FirstOrdinateTest, TicksLabelsAndTitle) {
  const AxisCase& c = GetParam();
  GRADUE(0, 0, c.min, c.max, 0, 0);
  double fe = 20000 / (c.max - c.min);
  EXPECT_DOUBLE_EQ(FEY1, fe);
  EXPECT_DOUBLE_EQ(PAG[2], c.step);
  EXPECT_EQ(PER[2], c.per);
  EXPECT_EQ(FM[2], c.fm);

  std::set<int> want;
  for (double v : c.ticks) want.insert(Pixel(0, (v - c.min) * fe).second);
  EXPECT_TRUE(NearlySame(PaintedRows(Pixel(75, 0).first, 0, MAXY), want));
  // Grid dots across the square at each tick's height.
  EXPECT_TRUE(NearlySame(PaintedRows(Pixel(9900, 0).first, 0, MAXY), want));

  // Left margin: the labels and the vertical title, nothing else.
  std::vector<std::pair<std::pair<double, double>, std::string>> labels;
  for (const Label& l : c.labels) labels.push_back({{-600, (l.value - c.min) * fe}, l.text});
  int right = Pixel(0, 0).first - 2;
  EXPECT_EQ(Area(0, 0, right, MAXY), Alone(
                                          [&] {
                                            Texts(labels, 0);
                                            Texts({{{-1200, 10000}, std::string(c.multiplier) + "   pH   "}}, 1);
                                          },
                                          0, 0, right, MAXY));
}

INSTANTIATE_TEST_SUITE_P(Ranges, FirstOrdinateTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraduationTest, SecondOrdinateIsNamedByTheFirstCurveAboveTwentyFromColumnTwo) {
  TYPECOURBE[2] = 20;  // quantity 0 of the right axis: not a curve of it
  TYPECOURBE[3] = 28;
  TYPECOURBE[4] = 22;
  GRADUE(0, 0, 0, 0, -3, 3);
  EXPECT_DOUBLE_EQ(FEY2, 20000.0 / 6);
  EXPECT_EQ(FM[3], 0);
  std::vector<std::pair<std::pair<double, double>, std::string>> labels;
  for (int v = -3; v <= 2; ++v) labels.push_back({{20500, (v + 3) * FEY2}, std::to_string(v)});
  int left = Pixel(20000, 0).first + 2;
  EXPECT_EQ(Area(left, 0, MAXX, MAXY), Alone(
                                             [&] {
                                               Texts(labels, 0);
                                               Texts({{{21000, 10000}, "  E (V) "}}, 1);
                                             },
                                             left, 0, MAXX, MAXY));
  // The short ticks on the right edge.
  std::set<int> want;
  for (int v = -3; v <= 2; ++v) want.insert(Pixel(0, (v + 3) * FEY2).second);
  EXPECT_TRUE(NearlySame(PaintedRows(Pixel(19925, 0).first, 0, MAXY), want));
}

TEST_F(GraduationTest, SecondOrdinateWithoutItsCurveShowsNoQuantityName) {
  // Curve 1 is on the right axis, but the search starts at column 2; codes
  // beyond the table of names name nothing either.
  TYPECOURBE[1] = 22;
  TYPECOURBE[2] = 2;
  TYPECOURBE[5] = 45;
  GRADUE(0, 0, 0, 0, 0, 10);
  EXPECT_DOUBLE_EQ(FEY2, 2000);
  std::vector<std::pair<std::pair<double, double>, std::string>> labels;
  for (int v = 1; v <= 9; ++v) labels.push_back({{20500, v * 2000.0}, std::to_string(v)});
  int left = Pixel(20000, 0).first + 2;
  EXPECT_EQ(Area(left, 0, MAXX, MAXY), Alone([&] { Texts(labels, 0); }, left, 0, MAXX, MAXY));
  EXPECT_EQ(SecondAxisName(), "");
}

TEST_F(GraduationTest, EmptyAxesDrawNothingAndOnlyTheSecondFactorIsCleared) {
  FEX = 12;
  FEY1 = 34;
  FEY2 = 56;
  PAG[1] = 7;
  GRADUE(5, 5, 3, 1, 2, 2);
  EXPECT_EQ(FEX, 12);
  EXPECT_EQ(FEY1, 34);
  EXPECT_EQ(FEY2, 0);
  EXPECT_EQ(PAG[1], 7);
  EXPECT_EQ(Count(0, 0, MAXX, MAXY, kBack), (MAXX + 1) * (MAXY + 1));
}

TEST_F(GraduationTest, NamesOutsideTheTableAreEmpty) {
  CHCOURBE[3] = 0;
  TYPECOURBE[1] = 0;
  GRADUE(0, 14, 0, 14, 0, 0);
  EXPECT_EQ(MGX.str(), " ");
  TYPECOURBE[1] = 35;
  CHCOURBE[3] = 12;
  GRADUE(0, 14, 0, 14, 0, 0);
  EXPECT_EQ(MGX.str(), " ");
}

TEST_F(GraduationTest, AnInfiniteRangeIsNotGraduated) {
  FEX = 3;
  GRADUE(0, HUGE_VAL, 0, 0, 0, 0);
  EXPECT_EQ(FEX, 3);
  EXPECT_EQ(Count(0, 0, MAXX, MAXY, kBack), (MAXX + 1) * (MAXY + 1));
}

TEST_F(GraduationTest, LeavesTextCentred) {
  SetTextJustify(LEFT_TEXT, TOP_TEXT);
  GRADUE(0, 0, 0, 0, 0, 0);
  // Centred text is drawn around its point: a glyph at the point starts left of it.
  std::fill(M().fb.pixels.begin(), M().fb.pixels.end(), 0);
  SetColor(kMain);
  OutTextXY(100, 100, "M");
  EXPECT_GT(Count(92, 92, 99, 108, kMain), 0);
}

struct MultiplierCase {
  int fm;
  const char* text;
};

class MultiplierTest : public ::testing::TestWithParam<MultiplierCase> {};

TEST_P(MultiplierTest, Text) { EXPECT_EQ(MultiplierText(GetParam().fm), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Exponents, MultiplierTest,
                         ::testing::Values(MultiplierCase{0, ""}, MultiplierCase{1, ""}, MultiplierCase{2, "*100"},
                                           MultiplierCase{3, "*1000"}, MultiplierCase{-1, "*0.1"},
                                           MultiplierCase{-2, "*0.01"}, MultiplierCase{-3, "*(10)-3"},
                                           MultiplierCase{4, "*(10)4"}, MultiplierCase{-300, "*(10)-30"}));

}  // namespace
}  // namespace kx
