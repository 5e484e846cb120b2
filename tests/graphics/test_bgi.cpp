// The graphics library on framebuffer pixels: modes, clipping, lines, fills,
// text, images and the teletype that writes console text on the graphics screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/bgi.h"
#include "platform/console.h"
#include "platform/fonts.h"
#include "platform/headless/headless_presenter.h"
#include "platform/machine.h"
#include "platform/render.h"

namespace kx {
namespace {

using Points = std::vector<std::pair<int, int>>;

// Every lit (non-zero) pixel of the screen, row by row.
Points Lit() {
  // The scan gives points sorted by y, then x. Tests compare whole lists, so expected points must
  // be in that same order.
  Points out;
  const Framebuffer& fb = M().fb;
  for (int y = 0; y < fb.height; ++y)
    for (int x = 0; x < fb.width; ++x)
      if (fb.at(x, y)) out.emplace_back(x, y);
  return out;
}

// The limits start inside out, so the first point sets all four; with no points x1 stays greater
// than x2.
struct Box {
  int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
};
Box Bounds(const Points& pts) {
  Box b;
  for (auto [x, y] : pts) {
    b.x1 = std::min(b.x1, x);
    b.y1 = std::min(b.y1, y);
    b.x2 = std::max(b.x2, x);
    b.y2 = std::max(b.y2, y);
  }
  return b;
}

// InitGraph writes back into its driver and mode arguments, hence the parameters taken by value. A
// failed ASSERT here leaves only this helper, not the test that called it.
void Open(int driver = DETECT, int mode = 0) {
  InitGraph(driver, mode, "");
  ASSERT_EQ(GraphResult(), grOk);
}

// A fresh machine with a headless presenter (for the bell), graphics closed.
class BgiTest : public ::testing::Test {
 protected:
  // The presenter is attached after the reset, so that it belongs to the fresh machine.
  void SetUp() override {
    ResetMachine();
    M().SetPresenter(&presenter_);
  }
  // The host flag is put back because one test turns it off. The presenter is detached before the
  // fixture destroys it, or the machine would keep a dangling pointer.
  void TearDown() override {
    SetGraphicsHostAvailable(true);
    M().SetPresenter(nullptr);
    ResetMachine();
  }
  HeadlessPresenter presenter_{{}, ""};
};

// --- Drivers and modes ---------------------------------------------------------

struct ModeCase {
  // The display size is 4:3 in every case, whatever the pixel grid: 720 by 348 is shown as 720 by
  // 540, and 320 by 200 as 640 by 480.
  int driver, mode, width, height, colors, display_w, display_h;
};

class BgiModeTest : public BgiTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(BgiModeTest, OpensWithTheAdaptersResolutionAndColours) {
  const ModeCase& c = GetParam();
  int driver = c.driver, mode = c.mode;
  InitGraph(driver, mode, "");
  ASSERT_EQ(GraphResult(), grOk);
  EXPECT_EQ(driver, c.driver);
  EXPECT_EQ(GetGraphMode(), c.mode);
  EXPECT_EQ(GetMaxX(), c.width - 1);
  EXPECT_EQ(GetMaxY(), c.height - 1);
  EXPECT_EQ(GetMaxColor(), c.colors - 1);
  const Framebuffer& fb = M().fb;
  EXPECT_TRUE(fb.active);
  EXPECT_EQ(fb.pixels.size(), static_cast<std::size_t>(c.width) * c.height);
  EXPECT_EQ(fb.display_w, c.display_w);
  EXPECT_EQ(fb.display_h, c.display_h);
  // The far corner is drawable and nothing beyond it is.
  PutPixel(c.width - 1, c.height - 1, 1);
  // Colour 1 is used because the two-colour modes have it as well. The list below must hold a
  // single point, which also shows that the screen started blank.
  PutPixel(c.width, c.height, 1);
  EXPECT_EQ(Lit(), (Points{{c.width - 1, c.height - 1}}));
}

// A mode number has meaning only with its driver: mode 0 is 320 by 200 on CGA, 640 by 480 on
// IBM8514 and 720 by 348 on HERCMONO.
INSTANTIATE_TEST_SUITE_P(
    AllModes, BgiModeTest,
    ::testing::Values(ModeCase{CGA, 0, 320, 200, 4, 640, 480}, ModeCase{CGA, 3, 320, 200, 4, 640, 480},
                      ModeCase{CGA, 4, 640, 200, 2, 640, 480}, ModeCase{MCGA, 0, 320, 200, 4, 640, 480},
                      ModeCase{MCGA, 4, 640, 200, 2, 640, 480}, ModeCase{MCGA, 5, 640, 480, 2, 640, 480},
                      ModeCase{EGA, 0, 640, 200, 16, 640, 480}, ModeCase{EGA, 1, 640, 350, 16, 640, 480},
                      ModeCase{EGA64, 0, 640, 200, 16, 640, 480}, ModeCase{EGA64, 1, 640, 350, 4, 640, 480},
                      ModeCase{EGAMONO, 3, 640, 350, 2, 640, 480}, ModeCase{IBM8514, 0, 640, 480, 256, 640, 480},
                      ModeCase{IBM8514, 1, 1024, 768, 256, 1024, 768}, ModeCase{HERCMONO, 0, 720, 348, 2, 720, 540},
                      ModeCase{ATT400, 0, 320, 200, 4, 640, 480}, ModeCase{ATT400, 5, 640, 400, 2, 640, 480},
                      ModeCase{VGA, 0, 640, 200, 16, 640, 480}, ModeCase{VGA, 1, 640, 350, 16, 640, 480},
                      ModeCase{VGA, 2, 640, 480, 16, 640, 480}, ModeCase{PC3270, 0, 720, 350, 2, 720, 540}));

// Colours 1..3 of the four-colour modes are those of palettes C0..C3; the
// 16-colour modes keep the standard colours.
TEST_F(BgiTest, FourColourModesShowTheirPalette) {
  struct Case {
    int driver, mode;
    int colours[3];  // standard colours shown by pixel values 1, 2, 3
  } cases[] = {
      {CGA, 0, {10, 12, 14}},    {CGA, 1, {11, 13, 15}},    {CGA, 2, {2, 4, 6}},    {CGA, 3, {3, 5, 7}},
      {MCGA, 0, {10, 12, 14}},   {MCGA, 1, {11, 13, 15}},   {MCGA, 2, {2, 4, 6}},   {MCGA, 3, {3, 5, 7}},
      {ATT400, 0, {10, 12, 14}}, {ATT400, 1, {11, 13, 15}}, {ATT400, 2, {2, 4, 6}}, {ATT400, 3, {3, 5, 7}},
      {VGA, 2, {1, 2, 3}},       {EGA, 1, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "driver " << c.driver << " mode " << c.mode);
    int driver = c.driver, mode = c.mode;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), grOk);
    // Values 1, 2 and 3 go to columns 0, 1 and 2 of the top row; column 3 is left at 0 to check
    // the background.
    for (int v = 1; v <= 3; ++v) PutPixel(v - 1, 0, v);
    RgbImage img = RenderScreen(M());
    // Column x of the framebuffer starts at display column x * display_w / width.
    const int sx = img.width / (GetMaxX() + 1);
    // A 320-wide mode shown 640 wide has sx = 2, so the values are read at display columns 0, 2
    // and 4 and the background at 6. At 640 wide sx is 1.
    for (int v = 1; v <= 3; ++v)
      EXPECT_EQ(img.pixels[static_cast<std::size_t>((v - 1) * sx)], PaletteColour(c.colours[v - 1])) << "value " << v;
    EXPECT_EQ(img.pixels[static_cast<std::size_t>(3 * sx)], PaletteColour(0));
    CloseGraph();
  }
}

TEST_F(BgiTest, DetectChoosesVgaHighResolution) {
  // With DETECT the mode passed in does not count: 7 is replaced by 2. The driver path does not
  // have to exist either.
  int driver = DETECT, mode = 7;
  InitGraph(driver, mode, "/nowhere");
  EXPECT_EQ(GraphResult(), grOk);
  EXPECT_EQ(driver, VGA);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(GetMaxX(), 639);
  EXPECT_EQ(GetMaxY(), 479);
  EXPECT_EQ(GetMaxColor(), 15);
}

TEST_F(BgiTest, UnknownDriverOrModeIsAnErrorCode) {
  struct Case {
    int driver, mode, code;
  } cases[] = {{11, 0, grInvalidDriver}, {-3, 0, grInvalidDriver}, {1000, 2, grInvalidDriver},
               {VGA, 3, grInvalidMode},  {VGA, -1, grInvalidMode}, {CGA, 5, grInvalidMode},
               {EGA, 2, grInvalidMode},  {EGAMONO, 0, grInvalidMode}, {HERCMONO, 1, grInvalidMode}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "driver " << c.driver << " mode " << c.mode);
    int driver = c.driver, mode = c.mode;
    InitGraph(driver, mode, "");
    // Reading the result also clears it, so it can be compared only once; the second read must
    // give grOk. The same error code is written into the driver variable.
    EXPECT_EQ(GraphResult(), c.code);
    EXPECT_EQ(GraphResult(), grOk) << "the result is reset once read";
    EXPECT_EQ(driver, c.code);
    EXPECT_FALSE(M().fb.active);
    Line(0, 0, 10, 10);  // harmless without graphics
    EXPECT_EQ(GraphResult(), grNoInitGraph);
  }
}

TEST_F(BgiTest, NoDisplayMeansGraphicsNotDetected) {
  // The flag must change before InitGraph, which consults it; TearDown restores it for the tests
  // that follow.
  SetGraphicsHostAvailable(false);
  int driver = DETECT, mode = 0;
  InitGraph(driver, mode, "");
  EXPECT_EQ(GraphResult(), grNotDetected);
  EXPECT_FALSE(M().fb.active);
}

TEST_F(BgiTest, RestoreTextModeThenBackToGraphics) {
  // Mode 1 is 350 lines high, which is how the later GetMaxY of 349 shows that this mode came back
  // and not the default one.
  Open(VGA, 1);
  WriteLn("x");  // goes to the graphics screen
  // Written straight into the text cells, since console output goes to the graphics screen at this
  // point.
  M().text.cell[5][5] = {'Q', 0x1E};
  PutPixel(3, 3, 9);
  RestoreCrtMode();
  EXPECT_FALSE(M().fb.active);
  // A mode set clears the text screen.
  EXPECT_EQ(M().text.cell[5][5], (TextCell{' ', 0x07}));
  EXPECT_EQ(M().text.cur_x, 1);
  EXPECT_EQ(M().text.cur_y, 1);
  SetColor(4);
  // GetGraphMode still knows the mode after the return to text. The colour 4 set just before must
  // not survive the switch.
  SetGraphMode(GetGraphMode());
  EXPECT_TRUE(M().fb.active);
  EXPECT_EQ(GetMaxY(), 349);
  EXPECT_TRUE(Lit().empty());
  EXPECT_EQ(GetColor(), 15) << "settings back to their defaults";
  // A refused mode reports an error but leaves the current graphics mode running.
  SetGraphMode(9);
  EXPECT_EQ(GraphResult(), grInvalidMode);
  EXPECT_TRUE(M().fb.active);
}

TEST_F(BgiTest, CloseEndsGraphics) {
  Open();
  CloseGraph();
  EXPECT_FALSE(M().fb.active);
  EXPECT_FALSE(M().graphics_teletype);
  PutPixel(1, 1, 1);
  EXPECT_EQ(GraphResult(), grNoInitGraph);
  // With graphics closed, console output must land in the text cells again.
  WriteChar('Z');
  EXPECT_EQ(CellChar(1, 1), 'Z');
}

TEST_F(BgiTest, AFreshMachineHasGraphicsClosed) {
  Open();
  // The library's own open state has to go with the machine, or it would go on accepting drawing
  // calls. The presenter is attached again after the reset, as in SetUp.
  ResetMachine();
  M().SetPresenter(&presenter_);
  PutPixel(1, 1, 1);
  EXPECT_EQ(GraphResult(), grNoInitGraph);
  EXPECT_EQ(GetMaxX(), 0);
}

// --- Pixels, viewport and clipping ----------------------------------------------

TEST_F(BgiTest, ViewportCoordinatesAndClipping) {
  Open();
  // Both corners belong to the viewport, so it is 100 by 100 and its last point (99, 99) is screen
  // pixel (199, 149).
  SetViewPort(100, 50, 199, 149, true);
  EXPECT_EQ(GraphResult(), grOk);
  PutPixel(0, 0, 3);
  PutPixel(99, 99, 4);
  PutPixel(100, 0, 5);   // right of the viewport: clipped
  PutPixel(-1, 10, 5);   // left of it
  EXPECT_EQ(Lit(), (Points{{100, 50}, {199, 149}}));
  // GetPixel takes viewport coordinates like PutPixel, while fb.at and Lit use screen coordinates.
  EXPECT_EQ(GetPixel(0, 0), 3);
  EXPECT_EQ(GetPixel(99, 99), 4);

  SetViewPort(100, 50, 199, 149, false);
  PutPixel(100, 0, 5);      // drawn: clipping is off
  // Without viewport clipping the screen edges still hold: this point maps to (-1, -1) and the
  // next to (640, 380), one column too far right.
  PutPixel(-101, -51, 6);   // off the screen all the same
  PutPixel(540, 330, 6);
  EXPECT_EQ(M().fb.at(200, 50), 5);
  EXPECT_EQ(Lit().size(), 3u);
}

TEST_F(BgiTest, InvalidViewportIsRefused) {
  Open();
  SetViewPort(10, 10, 20, 20, true);
  // In turn: left edge below 0, right edge at 640, bottom edge at 480, and left greater than
  // right.
  const int bad[][4] = {{-1, 0, 10, 10}, {0, 0, 640, 10}, {0, 0, 10, 480}, {20, 0, 10, 10}};
  for (const auto& v : bad) {
    SetViewPort(v[0], v[1], v[2], v[3], true);
    EXPECT_EQ(GraphResult(), grError);
  }
  // A refused viewport leaves the earlier one in force, so the origin still maps to (10, 10).
  PutPixel(0, 0, 1);
  EXPECT_EQ(Lit(), (Points{{10, 10}}));
}

TEST_F(BgiTest, ClearViewPortClearsOnlyTheViewport) {
  Open();
  SetFillStyle(SOLID_FILL, 2);
  Bar(0, 0, 639, 479);
  SetViewPort(10, 20, 19, 29, true);
  ClearViewPort();
  int cleared = 0;
  const Framebuffer& fb = M().fb;
  for (int y = 0; y < fb.height; ++y)
    for (int x = 0; x < fb.width; ++x) {
      bool inside = x >= 10 && x <= 19 && y >= 20 && y <= 29;
      EXPECT_EQ(fb.at(x, y), inside ? 0 : 2);
      cleared += fb.at(x, y) == 0;
    }
  EXPECT_EQ(cleared, 100);
  // Unlike ClearViewPort, this clears the whole screen although the small viewport is still set.
  ClearDevice();
  EXPECT_TRUE(Lit().empty());
}

TEST_F(BgiTest, ColoursAreMaskedToTheModesColourCount) {
  // This mode has two colours, so only the lowest bit of a colour is kept: 15 and 3 become 1, and
  // 14 becomes 0. The background colour is not cut down that way.
  Open(CGA, 4);
  PutPixel(0, 0, 15);
  SetColor(14);
  EXPECT_EQ(GetColor(), 0);
  PutPixel(1, 0, 3);
  EXPECT_EQ(M().fb.at(0, 0), 1);
  EXPECT_EQ(M().fb.at(1, 0), 1);
  SetBkColor(3);
  EXPECT_EQ(GetBkColor(), 3);
}

// --- Lines ------------------------------------------------------------------------

TEST_F(BgiTest, LinesPaintBothEndsAndOnePixelPerStep) {
  struct Case {
    int x1, y1, x2, y2;
  } cases[] = {{10, 10, 20, 10}, {20, 10, 10, 10}, {5, 5, 5, 30}, {0, 0, 9, 9},   {30, 2, 3, 9},
               {7, 40, 9, 3},    {100, 100, 100, 100}, {0, 479, 639, 0}, {12, 3, 40, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    // Opening again for each case gives a blank screen, so the pixel count belongs to one line.
    Open();
    Line(c.x1, c.y1, c.x2, c.y2);
    Points lit = Lit();
    // One pixel per step along the longer axis, plus the starting one: from (30, 2) to (3, 9) that
    // is 27 + 1 = 28. A line with equal ends paints one pixel.
    EXPECT_EQ(static_cast<int>(lit.size()), std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1);
    EXPECT_EQ(M().fb.at(c.x1, c.y1), 15);
    EXPECT_EQ(M().fb.at(c.x2, c.y2), 15);
    Box b = Bounds(lit);
    EXPECT_EQ(b.x1, std::min(c.x1, c.x2));
    EXPECT_EQ(b.x2, std::max(c.x1, c.x2));
    EXPECT_EQ(b.y1, std::min(c.y1, c.y2));
    EXPECT_EQ(b.y2, std::max(c.y1, c.y2));
  }
}

TEST_F(BgiTest, BresenhamStaysWithinHalfAPixelOfTheTrueLine) {
  Open();
  Line(3, 2, 40, 17);
  // The line goes 37 across and 15 down, so the expression is the vertical distance to the exact
  // line. At x = 4 the exact line is 15/37 = 0.41 below row 2, within the half pixel allowed.
  for (auto [x, y] : Lit()) EXPECT_LE(std::abs((y - 2) * 37.0 - (x - 3) * 15.0) / 37.0, 0.5) << x << "," << y;
}

TEST_F(BgiTest, LinesFarOffTheScreenAreClipped) {
  Open();
  SetViewPort(10, 10, 29, 29, true);
  // The coordinates are relative to the viewport, so this diagonal runs through its corners, and
  // the level line at 5 falls on screen row 15.
  Line(-30000, -30000, 30000, 30000);
  Line(-5000, 5, 5000, 5);
  Box b = Bounds(Lit());
  EXPECT_GE(b.x1, 10);
  EXPECT_GE(b.y1, 10);
  EXPECT_LE(b.x2, 29);
  EXPECT_LE(b.y2, 29);
  EXPECT_EQ(M().fb.at(10, 15), 15);
  EXPECT_EQ(M().fb.at(29, 15), 15);
}

TEST_F(BgiTest, LineStylesAndThickness) {
  Open();
  SetLineStyle(DOTTED_LINE, 0, NORM_WIDTH);
  Line(0, 0, 15, 0);
  // The pattern has just its first and last bits set, which puts one pixel at each end of the 16.
  // Being symmetrical, it does not tell in which direction the bits are read.
  SetLineStyle(USERBIT_LINE, 0x8001, NORM_WIDTH);
  Line(0, 2, 15, 2);
  SetLineStyle(SOLID_LINE, 0, THICK_WIDTH);
  // Extra thickness goes across the main direction, one pixel on each side: rows 9 to 11 here,
  // columns 19 to 21 for the upright line.
  Line(0, 10, 5, 10);   // x-major: three rows
  Line(20, 10, 20, 12); // y-major: three columns
  std::string row0, row2;
  for (int x = 0; x < 16; ++x) {
    row0 += M().fb.at(x, 0) ? '#' : '.';
    row2 += M().fb.at(x, 2) ? '#' : '.';
  }
  EXPECT_EQ(row0, "##..##..##..##..");
  EXPECT_EQ(row2, "#..............#");
  for (int y = 9; y <= 11; ++y) EXPECT_EQ(M().fb.at(3, y), 15);
  for (int x = 19; x <= 21; ++x) EXPECT_EQ(M().fb.at(x, 11), 15);
  SetLineStyle(7, 0, NORM_WIDTH);
  EXPECT_EQ(GraphResult(), grError);
  // Only the two named widths are accepted; a width between them is an error.
  SetLineStyle(SOLID_LINE, 0, 2);
  EXPECT_EQ(GraphResult(), grError);
}

TEST_F(BgiTest, MoveToAndLineToFollowTheCurrentPoint) {
  Open();
  MoveTo(5, 5);
  LineTo(10, 5);
  LineTo(10, 8);
  EXPECT_EQ(GetX(), 10);
  EXPECT_EQ(GetY(), 8);
  // Six pixels across and four down share the corner, so 6 + 4 - 1 = 9.
  EXPECT_EQ(Lit().size(), 9u);
}

// --- Rectangles and bars ---------------------------------------------------------

TEST_F(BgiTest, RectangleIsAnOutline) {
  Open();
  SetColor(6);
  Rectangle(30, 20, 10, 5);  // corners in any order
  Points lit = Lit();
  // The outline spans 21 columns and 16 rows. The horizontal sides count in full, and the vertical
  // ones lose their two corner pixels, leaving 14 each.
  EXPECT_EQ(lit.size(), static_cast<std::size_t>(2 * 21 + 2 * 14));
  for (auto [x, y] : lit) EXPECT_TRUE(x == 10 || x == 30 || y == 5 || y == 20);
  EXPECT_EQ(M().fb.at(10, 5), 6);
  EXPECT_EQ(M().fb.at(30, 20), 6);
}

TEST_F(BgiTest, BarFillsInclusiveAndEmptyFillClears) {
  Open();
  SetFillStyle(SOLID_FILL, 5);
  // Corners may come in any order: columns 3 to 12 and rows 2 to 8 make 10 by 7 pixels.
  Bar(12, 8, 3, 2);
  EXPECT_EQ(Bounds(Lit()).x1, 3);
  EXPECT_EQ(Lit().size(), static_cast<std::size_t>(10 * 7));
  // An empty fill paints with the background and ignores the colour 5, so the inner 8 by 5 pixels
  // go dark.
  SetFillStyle(EMPTY_FILL, 5);
  Bar(4, 3, 11, 7);
  EXPECT_EQ(Lit().size(), static_cast<std::size_t>(10 * 7 - 8 * 5));
  SetFillStyle(4, 1);
  EXPECT_EQ(GraphResult(), grError);
  SetViewPort(600, 400, 639, 479, true);
  SetFillStyle(SOLID_FILL, 1);
  Bar(-1000, -1000, 1000, 1000);  // clipped to the viewport
  // The clipped bar covers the 40 by 80 viewport and does not touch what is left of the first bar,
  // so the counts add up.
  EXPECT_EQ(Lit().size(), static_cast<std::size_t>(10 * 7 - 8 * 5 + 40 * 80));
}

// --- Text -------------------------------------------------------------------------

// The glyph of c as lit points with its top-left corner at (x, y).
Points Glyph(std::uint8_t c, int x, int y, bool vertical = false) {
  // For vertical text, font point (gx, gy) moves to (gy, 7 - gx), a quarter turn to the left: the
  // left edge of the letter ends up at the bottom.
  Points out;
  const BitmapFont& f = Font8x8();
  for (int gy = 0; gy < 8; ++gy)
    for (int gx = 0; gx < 8; ++gx)
      if (f.Pixel(c, gx, gy)) out.emplace_back(vertical ? x + gy : x + gx, vertical ? y + 7 - gx : y + gy);
  // Turning a glyph breaks the row order, so the points are sorted into the order that Lit uses.
  std::sort(out.begin(), out.end(), [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
  return out;
}

TEST_F(BgiTest, TextIsTheEightByEightFont) {
  Open();
  EXPECT_EQ(TextHeight("M"), 8);
  EXPECT_EQ(TextWidth("abc"), 24);
  SetColor(2);
  OutTextXY(100, 60, "A");
  EXPECT_EQ(Lit(), Glyph('A', 100, 60));
  EXPECT_EQ(M().fb.at(Glyph('A', 100, 60)[0].first, Glyph('A', 100, 60)[0].second), 2);
}

TEST_F(BgiTest, CharacterSizeScalesTheGlyphs) {
  Open();
  SetTextStyle(DEFAULT_FONT, HORIZ_DIR, 3);
  EXPECT_EQ(TextHeight("M"), 24);
  EXPECT_EQ(TextWidth("ab"), 48);
  // All 64 pixels of this character are lit, so at size 3 the count is exactly 24 by 24. A gap
  // between scaled pixels would show.
  OutTextXY(0, 0, "\xDB");  // the full block fills its scaled cell
  EXPECT_EQ(Lit().size(), static_cast<std::size_t>(24 * 24));
}

TEST_F(BgiTest, JustificationPlacesTheTextBox) {
  struct Case {
    int h, v, left, top;
  } cases[] = {{LEFT_TEXT, TOP_TEXT, 200, 100},     {CENTER_TEXT, TOP_TEXT, 188, 100},
               {RIGHT_TEXT, TOP_TEXT, 176, 100},    {LEFT_TEXT, CENTER_TEXT, 200, 96},
               {LEFT_TEXT, BOTTOM_TEXT, 200, 92},   {CENTER_TEXT, CENTER_TEXT, 188, 96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "justify " << c.h << "," << c.v);
    Open();
    SetTextJustify(c.h, c.v);
    // Three full blocks make a box of 24 by 8 pixels with visible edges. Centring moves it left by
    // 12 or up by 4, right and bottom alignment by 24 or 8.
    OutTextXY(200, 100, "\xDB\xDB\xDB");
    Box b = Bounds(Lit());
    EXPECT_EQ(b.x1, c.left);
    EXPECT_EQ(b.y1, c.top);
    EXPECT_EQ(b.x2, c.left + 23);
    EXPECT_EQ(b.y2, c.top + 7);
  }
}

TEST_F(BgiTest, VerticalTextReadsBottomToTop) {
  Open();
  SetTextStyle(DEFAULT_FONT, VERT_DIR, 1);
  SetTextJustify(LEFT_TEXT, BOTTOM_TEXT);
  // Bottom alignment at 200 ends the text on row 199, so the A takes rows 192 to 199 and the L the
  // eight rows above.
  OutTextXY(50, 200, "AL");
  // The first letter is lowest, each turned a quarter left.
  Points expected = Glyph('A', 50, 192, true);
  Points l = Glyph('L', 50, 184, true);
  expected.insert(expected.end(), l.begin(), l.end());
  // The L lies above the A but was added after it, so the joined list needs sorting before it can
  // be compared.
  std::sort(expected.begin(), expected.end(), [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
  EXPECT_EQ(Lit(), expected);

  ClearDevice();
  SetTextJustify(CENTER_TEXT, CENTER_TEXT);
  // The turned box is 8 wide and 24 high, so centring takes 4 off x and 12 off y.
  OutTextXY(50, 200, "\xDB\xDB\xDB");
  Box b = Bounds(Lit());
  EXPECT_EQ(b.x1, 46);
  EXPECT_EQ(b.x2, 53);
  EXPECT_EQ(b.y1, 188);
  EXPECT_EQ(b.y2, 211);
}

TEST_F(BgiTest, OutTextAdvancesTheCurrentPointForLeftText) {
  Open();
  MoveTo(10, 10);
  OutText("ab");
  // Two characters of 8 pixels move the point from 10 to 26. With centred text it stays put.
  EXPECT_EQ(GetX(), 26);
  SetTextJustify(CENTER_TEXT, TOP_TEXT);
  OutText("ab");
  EXPECT_EQ(GetX(), 26);
}

TEST_F(BgiTest, TextIsClippedToTheViewport) {
  Open();
  SetViewPort(0, 0, 3, 479, true);
  OutTextXY(0, 0, "\xDB\xDB");
  EXPECT_EQ(Bounds(Lit()).x2, 3);
  SetViewPort(0, 0, 639, 479, true);
  OutTextXY(636, 476, "\xDB");
  OutTextXY(-4, 100, "\xDB");
  // The narrow viewport keeps 4 columns of 8 rows, the bottom right corner of the screen 4 by 4,
  // and the left edge 4 by 8: 80 pixels.
  EXPECT_EQ(Lit().size(), static_cast<std::size_t>(4 * 8 + 4 * 4 + 4 * 8));
}

// --- Images ---------------------------------------------------------------------

void Scribble() {
  // The remainders scatter the line ends over the top left 97 by 61 pixels, the same way on every
  // run, and the colours cycle through all sixteen.
  for (int i = 0; i < 40; ++i) {
    SetColor(i % 16);
    Line(i * 7 % 97, i * 13 % 61, i * 31 % 89, i * 11 % 53);
  }
}

TEST_F(BgiTest, ImageCopyRestoresAnArea) {
  Open();
  Scribble();
  std::vector<std::uint8_t> before = M().fb.pixels;
  Image img;
  GetImage(10, 5, 60, 40, img);
  EXPECT_EQ(img.size(), ImageSize(10, 5, 60, 40));
  EXPECT_EQ(ImageSize(60, 40, 10, 5), ImageSize(10, 5, 60, 40));
  SetFillStyle(SOLID_FILL, 3);
  // The area is wiped first, so a PutImage that did nothing would fail the comparison.
  Bar(10, 5, 60, 40);
  PutImage(10, 5, img, COPY_PUT);
  EXPECT_EQ(M().fb.pixels, before);
}

TEST_F(BgiTest, ExclusiveOrTwiceLeavesThePictureIntact) {
  Open();
  Scribble();
  SetColor(14);
  // This diagonal makes sure that the captured image has lit pixels; a blank one would change
  // nothing under exclusive or.
  Line(0, 0, 6, 6);
  Image img;
  GetImage(0, 0, 6, 6, img);
  std::vector<std::uint8_t> before = M().fb.pixels;
  // One place fully on the screen, two cut by opposite corners and one wholly outside. The pixels
  // cut off must not wrap round to another row.
  const std::pair<int, int> places[] = {{30, 30}, {-3, -3}, {636, 476}, {-100, 900}};
  for (auto [x, y] : places) {
    PutImage(x, y, img, XOR_PUT);
    // A change is required only where the whole image is visible, since the last place draws
    // nothing at all.
    if (x == 30) {
      EXPECT_NE(M().fb.pixels, before);
    }
    PutImage(x, y, img, XOR_PUT);
    EXPECT_EQ(M().fb.pixels, before) << x << "," << y;
  }
}

TEST_F(BgiTest, PutImageModesAndBadImages) {
  Open();
  PutPixel(0, 0, 0b0101);
  PutPixel(1, 0, 0b0101);
  PutPixel(2, 0, 0b0101);
  PutPixel(3, 0, 0b0101);
  // An image is its width and height, two bytes each with the low byte first, then one byte per
  // pixel. This one needs eight bytes and is passed with five.
  Image img = {4, 0, 1, 0, 0b0011, 0b0011, 0b0011, 0b0011};
  PutImage(0, 0, Image(img.begin(), img.begin() + 5), COPY_PUT);  // short: ignored
  PutImage(0, 0, Image{}, XOR_PUT);
  EXPECT_EQ(M().fb.at(0, 0), 0b0101);
  Image one = {1, 0, 1, 0, 0b0011};
  PutImage(0, 0, one, COPY_PUT);
  PutImage(1, 0, one, XOR_PUT);
  PutImage(2, 0, one, OR_PUT);
  PutImage(3, 0, one, AND_PUT);
  // NOT_PUT writes the inverted source without regard to what was there, kept to the four colour
  // bits: 0011 becomes 1100.
  PutImage(4, 0, one, NOT_PUT);
  EXPECT_EQ(M().fb.at(0, 0), 0b0011);
  EXPECT_EQ(M().fb.at(1, 0), 0b0110);
  EXPECT_EQ(M().fb.at(2, 0), 0b0111);
  EXPECT_EQ(M().fb.at(3, 0), 0b0001);
  EXPECT_EQ(M().fb.at(4, 0), 0b1100);
}

// --- Console text on the graphics screen ------------------------------------------

TEST_F(BgiTest, ConsoleTextGoesToTheGraphicsScreen) {
  Open();
  TextColor(LIGHTRED);
  // The bell goes to the presenter, draws nothing and does not move the cursor, which is at column
  // 2 because of the A alone.
  Write("A\a");
  EXPECT_EQ(presenter_.bells(), 1);
  // Rows of 480 / 25 = 19 pixels; the glyph sits in the middle of its cell.
  EXPECT_EQ(Lit(), Glyph('A', 0, 5));
  EXPECT_EQ(M().fb.at(Glyph('A', 0, 5)[0].first, Glyph('A', 0, 5)[0].second), LIGHTRED);
  EXPECT_EQ(M().text.cur_x, 2);
  Write("\r\nB");
  EXPECT_EQ(M().text.cur_x, 2);
  EXPECT_EQ(M().text.cur_y, 2);
  // The first backspace reaches column 1 and the second stays there; it does not climb to the line
  // above.
  Write("\b\b");
  EXPECT_EQ(M().text.cur_x, 1);
  Write("\xDB");  // overwrites the B's cell
  Box b = Bounds(Lit());
  // The second text row starts at pixel 19 and its glyph 5 lower, so the last glyph line is 19 + 5
  // + 7 = 31.
  EXPECT_EQ(b.y2, 19 + 5 + 7);
  EXPECT_EQ(CellChar(1, 1), ' ') << "the text screen is not written";
}

TEST_F(BgiTest, TeletypeWrapsAndScrolls) {
  Open(CGA, 4);  // rows of 8 pixels
  GotoXY(80, 25);
  Write("\xDB");
  // Writing the last cell scrolled the screen up one row.
  EXPECT_EQ(M().text.cur_x, 1);
  EXPECT_EQ(M().text.cur_y, 25);
  Box b = Bounds(Lit());
  EXPECT_EQ(b.y1, 184);
  EXPECT_EQ(b.y2, 191);
  EXPECT_EQ(b.x1, 632);
}

}  // namespace
}  // namespace kx
