// Typed measured points: a new graph from the main menu, the keys of the
// entry panel, keep or discard, the sort and the limits of a column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "experiment/etatexp.h"
#include "experiment/point_entry.h"
#include "experiment_fixture.h"
#include "frame/state.h"
#include "graphics/graphics.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "support/picture.h"

namespace kx {
namespace {

class PointEntry : public ExperimentTest {
 protected:
  // Column 1 holding all 248 points (x of each row, one y) on an x axis 0..300.
  template <typename X>
  void FullColumn(ETATEXP& S, X x_of_row, double y) {
    OpenTestGraph();
    XMIN = 0;
    XMAX = 300;
    FEX = 20000.0 / 300;
    for (int r = 3; r <= 250; ++r) {
      XE[r][1] = x_of_row(r);
      YE[r][1] = y;
    }
    S.FEYA = 20000.0 / 14;
    S.YMAXA = 14;
  }
};

TEST_F(PointEntry, SixTypedPointsMakeANewGraph) {
  // x 4, 1, 3 typed out of order; the second ordinate retyped; a point
  // deleted; an abscissa beyond Xmax (10) asked again.
  const std::string keys = ToTheEntry() + Point("4", "5") + Point("1", "2") + Point("3", "3") +
                           " Left Down \"4\" Enter Right"     // retype the ordinate of x = 3
                           + Point("9", "9") + " Left Del"      // typed and deleted
                           + " \"12\" Enter \"6\" Enter \"7\" Enter Right"  // 12 asked again, 6
                           + Point("2", "8") + Point("8", "13") + kKeep;
  Session(keys, [&] {
    ASSERT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(NBCOURBE, 1);
    EXPECT_EQ(Points(1), (std::vector<XY>{{1, 2}, {2, 8}, {3, 4}, {4, 5}, {6, 7}, {8, 13}}));
    EXPECT_EQ(XEI[1][1], 1);
    EXPECT_EQ(XEI[2][1], 10);
    EXPECT_EQ(YEI[1][1], 2);
    EXPECT_EQ(TYPECOURBE[1], 2);
    EXPECT_TRUE(MatchesPicture("experiment/new_graph_6_points", M().fb));
  });
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

struct EndCase {
  const char* name;
  const char* answer;  // after Escape: "O" keeps, "N" discards; none: Enter on the end field
  bool kept;
};

class EndOfEntry : public ExperimentTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfEntry, KeepsOrDiscardsTheCurve) {
  const EndCase& c = GetParam();
  const std::string end = c.answer ? std::string(" Esc \"x\" \"") + c.answer + "\"" : std::string(kKeep);
  Session(ToTheEntry() + Point("3", "7") + Point("1", "9") + end, [&] {
    if (c.kept) {
      ASSERT_EQ(EXNCOURBE, 1);
      EXPECT_EQ(Points(1), (std::vector<XY>{{1, 9}, {3, 7}}));
      EXPECT_EQ(TYPECOURBE[1], 2);
    } else {
      EXPECT_EQ(EXNCOURBE, 0);
      EXPECT_EQ(TYPECOURBE[1], 0);
      for (int r = 1; r <= 250; ++r) {
        EXPECT_EQ(XE[r][1], 0.0);
        EXPECT_EQ(YE[r][1], 0.0);
        EXPECT_EQ(XEI[r][1], 0);
        EXPECT_EQ(YEI[r][1], 0);
      }
      // The marks are gone: only the graph's own colours are left in the square.
      EXPECT_TRUE(MatchesPicture("experiment/discarded", M().fb));
    }
    EXPECT_TRUE(BarShows(TMM[32].str()));
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, EndOfEntry,
                         ::testing::Values(EndCase{"EnterOnTheEndField", nullptr, true},
                                           EndCase{"EscapeThenYes", "o", true},  // taken in capitals
                                           EndCase{"EscapeThenNo", "N", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PointEntry, APointAtTheOriginEndsTheCurve) {
  // The second point is retyped as (0, 0): the third one is cut off.
  Session(ToTheEntry() + Point("1", "1") + Point("2", "2") + Point("3", "3") +
              " Left Left \"0\" Enter \"0\" Enter Right Down Enter",
          [this] {
            ASSERT_EQ(EXNCOURBE, 1);
            EXPECT_EQ(Points(1), (std::vector<XY>{{1, 1}}));
            EXPECT_EQ(presenter().bells(), 1);  // the move past (0, 0) is refused
          });
}

TEST_F(PointEntry, NoPointGivesACurveOfNoPoints) {
  Session(ToTheEntry() + Point("4", "4") + " Left Del" + kKeep, [] {
    ASSERT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(YEI[2][1], 0);
    EXPECT_EQ(XE[3][1], 0.0);
  });
}

// A full column, typed straight into the store; the entry walks to its end.
TEST_F(PointEntry, AColumnHoldsAtMost248Points) {
  ETATEXP S;
  FullColumn(S, [](int r) { return 251.0 - r; }, 1);  // descending: kept sorted
  std::string keys;
  for (int k = 0; k < 248; ++k) keys += " Right";
  // From row 250 the move right is refused.
  Keys(keys + " Up Enter");
  Run([&] { SAISIEPOINTS(S); });
  EXPECT_EQ(presenter().bells(), 1);
  EXPECT_EQ(S.LIGNE, 250);
  EXPECT_EQ(EXNCOURBE, 1);
  EXPECT_EQ(YEI[2][1], 248);
  EXPECT_EQ(XE[3][1], 1);
  EXPECT_EQ(XE[250][1], 248);
}

TEST_F(PointEntry, AFullCurveSaysSoAndKeepsItsLastPoint) {
  ETATEXP S;
  FullColumn(S, [](int r) { return double(r); }, 10.645);
  std::string walk;
  for (int k = 0; k < 248; ++k) walk += " Right";
  // The values typed after the refused move would overwrite point 248.
  const std::string typed = walk + R"k( "16,302" Enter "12,465")k";
  Keys(typed);
  Run([&] { SAISIEPOINTS(S); });
  EXPECT_TRUE(BarShows(Cp437("Courbe pleine : 248 points au plus ; le dernier reste tel quel")));
  EXPECT_EQ(S.LIGNE, 250);
  EXPECT_EQ(XE[250][1], 250);
  EXPECT_EQ(YE[250][1], 10.645);

  // Choosing a field again lets the last point be retyped on purpose.
  ClearCurveColumn(1);
  for (int r = 3; r <= 250; ++r) {
    XE[r][1] = r;
    YE[r][1] = 10.645;
  }
  Keys(typed + R"k( Enter Down "12,465" Enter Down Enter)k");
  Run([&] { SAISIEPOINTS(S); });
  ASSERT_EQ(EXNCOURBE, 1);
  EXPECT_EQ(YEI[2][1], 248);
  EXPECT_EQ(XE[250][1], 250);
  EXPECT_EQ(YE[250][1], 12.465);
}

TEST_F(PointEntry, ARefusedValueSaysWhyAndTheArrowsWorkAtOnce) {
  // 12 is beyond Xmax (10): refused with its reason, the point kept, and
  // the next keys act on the panel (Right after the first point).
  Session(ToTheEntry() + Point("4", "5") + R"k( "12" Enter)k", [&] {
    EXPECT_TRUE(BarShows(Cp437("Valeur hors des bornes de l'axe x : de 0 à 10")));
  });
  Restart();
  StartUp();
  Session(ToTheEntry() + Point("4", "5") + R"k( "12" Enter Left "4,5" Enter Down Enter)k", [&] {
    ASSERT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(Points(1), (std::vector<XY>{{4.5, 5}}));
  });
}

// The inside of the plot square, where the marks are drawn.
std::vector<std::uint8_t> PlotInside() {
  integer x1, y1, x2, y2;
  PCE(100, 19900, x1, y1);
  PCE(19900, 100, x2, y2);
  std::vector<std::uint8_t> out;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) out.push_back(M().fb.at(x, y));
  return out;
}

TEST_F(PointEntry, ErasingATypedCurveLeavesNoTraceOfItsMarks) {
  // Typed, kept, then erased with the graph menu's Effacer: the plot is as
  // it is for a curve of no point.
  std::vector<std::uint8_t> erased;
  Session(ToTheEntry() + Point("2", "4") + Point("5", "7") + Point("8", "3") + kKeep + " Right Right Enter",
          [&] {
            EXPECT_EQ(EXNCOURBE, 0);
            erased = PlotInside();
          });
  Restart();
  StartUp();
  Session(ToTheEntry() + kKeep + " Right Right Enter", [&] { EXPECT_TRUE(PlotInside() == erased); });
}

TEST_F(PointEntry, DeletingWithAFullColumnLeavesNoCopyOfTheLastPoint) {
  ETATEXP S;
  FullColumn(S, [](int r) { return double(r); }, 1);
  Keys("Del Up Enter");
  Run([&] { SAISIEPOINTS(S); });
  EXPECT_EQ(YEI[2][1], 247);
  EXPECT_EQ(XE[3][1], 4);
  EXPECT_EQ(XE[249][1], 250);
  EXPECT_EQ(XE[250][1], 0.0);
}

struct SortCase {
  std::vector<XY> typed;
  std::vector<XY> sorted;
};

class Sort : public ::testing::TestWithParam<SortCase> {};

TEST_P(Sort, OrdersByAbscissaKeepingEqualOnesInTypingOrder) {
  ResetState();
  const SortCase& c = GetParam();
  EXNCOURBE = 2;  // the new curve is column 3
  for (std::size_t k = 0; k < c.typed.size(); ++k) {
    const int r = static_cast<int>(k) + 3;
    XE[r][3] = c.typed[k].first;
    YE[r][3] = c.typed[k].second;
    XEI[r][3] = static_cast<integer>(c.typed[k].first * 100);  // moves with its point
    YEI[r][3] = static_cast<integer>(c.typed[k].second * 100);
  }
  ETATEXP S;
  RANGEPOINTS(S);
  EXPECT_EQ(YEI[2][3], static_cast<integer>(c.sorted.size()));
  for (std::size_t k = 0; k < c.sorted.size(); ++k) {
    const int r = static_cast<int>(k) + 3;
    EXPECT_EQ(XY(XE[r][3], YE[r][3]), c.sorted[k]) << "row " << r;
    EXPECT_EQ(XEI[r][3], static_cast<integer>(c.sorted[k].first * 100));
    EXPECT_EQ(YEI[r][3], static_cast<integer>(c.sorted[k].second * 100));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sort,
    ::testing::Values(SortCase{{}, {}}, SortCase{{{5, 1}}, {{5, 1}}},
                      SortCase{{{3, 1}, {1, 2}, {2, 3}}, {{1, 2}, {2, 3}, {3, 1}}},
                      SortCase{{{2, 1}, {1, 5}, {2, 2}, {1, 6}}, {{1, 5}, {1, 6}, {2, 1}, {2, 2}}},
                      SortCase{{{0, 4}, {-1, 3}}, {{-1, 3}, {0, 4}}},
                      // a point at (0, 0) ends the curve; what follows is not counted
                      SortCase{{{4, 1}, {2, 1}, {0, 0}, {1, 1}}, {{2, 1}, {4, 1}}}));

}  // namespace
}  // namespace kx
