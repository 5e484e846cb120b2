// The screen dump: tags, bands and their commands, the report, and the
// emulated printer reading the picture back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_program.h"
#include "graphics/graphics.h"
#include "platform/cp437.h"
#include "platform/escp.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "printing/print_menu.h"
#include "printing/printer_output.h"
#include "printing/screen_dump.h"
#include "printing_fixture.h"
#include "support/golden.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// One graphics line as the stream carries it.
struct Band {
  std::string command;  // "L" or "*" followed by the mode byte
  int columns = 0;
  std::vector<std::uint8_t> data;
  bool line_end = false;
};

// Splits a dump stream: ESC 3 24, the bands, ESC 2; what follows is text.
std::vector<Band> Bands(const std::vector<std::uint8_t>& b, std::size_t& after) {
  std::vector<Band> bands;
  std::size_t i = 0;
  while (i + 2 < b.size() && !(b[i] == 27 && b[i + 1] == '3')) ++i;
  EXPECT_EQ(b.at(i + 2), 24);
  i += 3;
  while (i + 1 < b.size() && b[i] == 27 && (b[i + 1] == 'L' || b[i + 1] == '*')) {
    Band band;
    band.command = std::string(1, static_cast<char>(b[i + 1]));
    i += 2;
    if (band.command == "*") band.command += static_cast<char>(b[i++]);
    band.columns = b[i] + 256 * b[i + 1];
    i += 2;
    band.data.assign(b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(i + band.columns));
    i += band.columns;
    if (i + 1 < b.size() && b[i] == '\r' && b[i + 1] == '\n') {
      band.line_end = true;
      i += 2;
    }
    bands.push_back(std::move(band));
  }
  EXPECT_EQ(b.at(i), 27);
  EXPECT_EQ(b.at(i + 1), '2');
  after = i + 2;
  return bands;
}

class Dump : public PrintingTest {
 protected:
  // A small graph: two concentration curves apart from each other.
  void SmallGraph(int driver = 0, int mode = 0) {
    Graph(driver, mode);
    NCR = 1;
    Curve(1, 3, "Cu2+", 60, [](int r) { return 2000 + 150 * r; });
    Curve(2, 3, "Zn2+", 60, [](int r) { return 16000 - 120 * r; });
    DrawCurves();
  }
};

TEST_F(Dump, BandCountsFollowTheScreenHeightAndThePrinterKind) {
  struct Case {
    int driver, mode, kind;
    std::string command;
    std::size_t bands;
    bool line_ends;
    int kind_after;
  } cases[] = {
      {0, 0, 4, std::string("*\x04"), 60, false, 4},  // 640 x 480
      {3, 1, 4, std::string("*\x04"), 44, false, 4},  // 640 x 350: a last band of 6 rows
      {0, 0, 1, "L", 60, true, 1},
      {0, 0, 5, std::string("*\x06"), 60, true, 6},
      {0, 0, 3, std::string("*\x03"), 60, true, 3},
      {0, 0, 8, std::string("*\x04"), 60, false, 8},
      {0, 0, 15, std::string("*\x07"), 60, true, 15},
      {0, 0, 13, std::string("*\x04"), 60, false, 13},
  };
  for (const Case& k : cases) {
    Restart();
    StartUp();
    Graph(k.driver, k.mode);
    SetFillStyle(SOLID_FILL, 15);
    Bar(0, 0, GetMaxX(), GetMaxY());
    EXNCOURBE = 1;
    PAR[2] = static_cast<integer>(k.kind);
    print_state.annotate = false;
    std::size_t after = 0;
    auto bands = Bands(Request(ScreenDump), after);
    ASSERT_EQ(bands.size(), k.bands) << k.kind;
    for (const Band& b : bands) {
      EXPECT_EQ(b.command, k.command) << k.kind;
      EXPECT_EQ(b.columns, 640) << k.kind;
      EXPECT_EQ(b.line_end, k.line_ends) << k.kind;
    }
    EXPECT_EQ(bands.back().data[0], k.driver == 3 ? 0xFC : 0xFF) << k.kind;
    EXPECT_EQ(PAR[2], k.kind_after);
  }
}

TEST_F(Dump, ThreeRunsOfOnePhCurveGetOneTag) {
  Graph();
  NCR = 3;
  for (int c = 1; c <= 3; ++c) Curve(c, 2, "", 40, [c](int r) { return 1000 * c + 200 * r; });
  Run(PlaceDumpTags);
  EXPECT_TRUE(print_state.tags[1].tagged);
  EXPECT_FALSE(print_state.tags[2].tagged);
  EXPECT_FALSE(print_state.tags[3].tagged);
  EXPECT_EQ(print_state.tag_legend, "1:pH  ");
  RemoveDumpTags();
}

TEST_F(Dump, ConcentrationCurvesAreTaggedOnlyWhereApart) {
  Graph();
  NCR = 1;
  // Within 400 of each other up to row 22, apart from row 23 on: the search
  // passes row 25 and takes row 30, which passes too.
  Curve(1, 3, "Cu2+", 60, [](int r) { return r <= 22 ? 5000 : 5000 + 100 * r; });
  Curve(2, 3, "Zn 2+", 60, [](int) { return 5100; });
  auto tagged_at_row_30 = [](int c) {
    integer px = 0, py = 0;
    PCE(XEI[30][c], YEI[30][c], px, py);
    const DumpTag& t = print_state.tags[c];
    return t.tagged && t.px == px && t.py == py;
  };
  Run(PlaceDumpTags);
  EXPECT_TRUE(tagged_at_row_30(1));
  EXPECT_TRUE(tagged_at_row_30(2));
  RemoveDumpTags();
  // A curve out of the tested range, and one within 400 of curve 2 at every
  // point: neither is tagged, nor is curve 2 any more.
  Curve(3, 3, "Ag+", 60, [](int) { return 100; });
  Curve(4, 4, "Cu2+", 60, [](int) { return 5300; });
  Run(PlaceDumpTags);
  EXPECT_TRUE(tagged_at_row_30(1));
  for (int c : {2, 3, 4}) EXPECT_FALSE(print_state.tags[c].tagged) << c;
  EXPECT_EQ(print_state.tag_legend, "1:(Cu2+)  2:(Zn2+)  3:(Ag+)  4:-log(Cu2+)  ");
  RemoveDumpTags();
}

TEST_F(Dump, OverlappingTagsLeaveTheScreenAsItWas) {
  Graph();
  NCR = 1;
  // 450 world units apart: both tagged at the same point index, their boxes
  // (taller than 450 units) overlapping.
  Curve(1, 3, "Cu2+", 40, [](int) { return 5000; });
  Curve(2, 3, "Zn2+", 40, [](int) { return 5450; });
  DrawCurves();
  const std::vector<std::uint8_t> before = M().fb.pixels;
  Run(PlaceDumpTags);
  ASSERT_TRUE(print_state.tags[1].tagged);
  ASSERT_TRUE(print_state.tags[2].tagged);
  ASSERT_LT(std::abs(print_state.tags[1].py - print_state.tags[2].py), TextHeight("M") + 4);
  RemoveDumpTags();
  // Below the menu strip (which the dump puts back itself).
  const std::size_t strip = static_cast<std::size_t>(TextHeight("M") + 6) * 640;
  EXPECT_TRUE(std::equal(before.begin() + static_cast<long>(strip), before.end(),
                         M().fb.pixels.begin() + static_cast<long>(strip)));
}

TEST_F(Dump, ATagOfTenOrMoreHasAWideBox) {
  Graph();
  NCR = 1;
  for (int c = 1; c <= 10; ++c)
    Curve(c, 3, ("S" + std::to_string(c)).c_str(), 40, [c](int) { return 1000 + 1800 * (c - 1); });
  std::vector<std::uint8_t> before = M().fb.pixels;
  Run(PlaceDumpTags);
  int w = TextWidth("M") + 4;
  for (int c : {9, 10}) {
    const DumpTag& t = print_state.tags[c];
    ASSERT_TRUE(t.tagged) << c;
    int right = c < 10 ? t.px - 4 + w : t.px - 4 + 2 * w - 2;
    EXPECT_EQ(GetPixel(right, t.py), GetColor()) << c;
    EXPECT_EQ(GetPixel(right + 1, t.py), before[static_cast<std::size_t>(t.py) * 640 + right + 1]) << c;
  }
  RemoveDumpTags();
}

TEST_F(Dump, TheEmulatedPrinterGivesBackTheScreen) {
  for (int kind : {4, 6, 1}) {
    Restart();
    StartUp();
    SmallGraph();
    PAR[2] = static_cast<integer>(kind);
    std::vector<std::uint8_t> screen;
    auto bytes = Request([&] {
      PlaceDumpTags();
      screen = M().fb.pixels;  // what the dump copies: the tagged screen
      print_state.annotate = false;
      ScreenDump();
    });
    EscpDocument doc = InterpretEscp(bytes);
    std::vector<const EscpBitImage*> images;
    for (const auto& p : doc.pages)
      for (const auto& im : p.images) images.push_back(&im);
    ASSERT_EQ(images.size(), 60u) << kind;
    int mismatches = 0;
    for (std::size_t b = 0; b < images.size(); ++b) {
      EXPECT_EQ(images[b]->x, 0);
      if (b > 0) {
        EXPECT_EQ(images[b]->y, images[b - 1]->y + 24) << kind << " band " << b;
      }
      ASSERT_EQ(images[b]->columns.size(), 640u);
      for (int x = 0; x < 640; ++x)
        for (int j = 0; j < 8; ++j) {
          bool dot = images[b]->columns[x] & (0x80 >> j);
          bool lit = screen[(8 * b + j) * 640 + x] != 0;
          mismatches += dot != lit;
        }
    }
    EXPECT_EQ(mismatches, 0) << kind;
    RemoveDumpTags();
  }
}

TEST_F(Dump, TheReportFollowsAnAnnotatedDumpOfSimulatedCurves) {
  SmallGraph(3, 0);  // 640 x 200: a stream small enough to keep
  NCT = 1;
  CTNOM[3] = "NH3";
  PPKA[1][1] = 9.25;
  CALCULE = true;
  std::vector<std::uint8_t> before = M().fb.pixels;
  auto bytes = Request(ScreenDump);
  EXPECT_TRUE(MatchesGolden("printing/dump_640x200.escp", std::string(bytes.begin(), bytes.end())));
  std::size_t after = 0;
  EXPECT_EQ(Bands(bytes, after).size(), 25u);
  auto lines = Lines(std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(after), bytes.end()));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "1:(Cu2+)  2:(Zn2+)  "), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "         Identification des courbes"), lines.end());
  // Tags gone, menu strip back: the graph as it was.
  EXPECT_EQ(M().fb.pixels, before);
}

TEST_F(Dump, NoReportWithoutSimulatedCurvesOrAfterEscape) {
  for (int k = 0; k < 2; ++k) {
    Restart();
    StartUp();
    SmallGraph();
    if (k == 0) {
      XEI[1][1] = 1;
      XEI[1][2] = 1;
    } else {
      PushKey(27);  // read during the picture, which still ends
    }
    std::size_t after = 0;
    auto bytes = Request(ScreenDump);
    EXPECT_EQ(Bands(bytes, after).size(), 60u) << k;
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(after), bytes.end()), "\r\n\r\n") << k;
    EXPECT_EQ(print_state.abort, k == 1);
  }
}

TEST_F(Dump, EscapeAtTheFailedLineFeedPrintsNothing) {
  SmallGraph();
  PAR[2] = 0;
  std::vector<std::uint8_t> before = M().fb.pixels;
  Keys("Esc");
  bool told = false;
  WaitHook hook(presenter(), [&](Machine&) {
    told = BarShows(Cp437("Aucune imprimante n'est déclarée dans conf.fic : Esc pour abandonner"));
  });
  M().SetPresenter(&hook);
  auto bytes = Request(ScreenDump);
  M().SetPresenter(&presenter());
  EXPECT_TRUE(told);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\r\n");
  EXPECT_EQ(M().fb.pixels.size(), before.size());
  // The no-printer message was replaced by the news that nothing is printed.
  EXPECT_TRUE(BarShows(Cp437("Impression abandonnée")));
}

}  // namespace
}  // namespace kx
