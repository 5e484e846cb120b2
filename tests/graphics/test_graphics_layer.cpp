// The graphics layer on framebuffer pixels: opening and switching screens,
// the world frame, broken lines with their phase per curve, the
// exclusive-or cross and keyboard pointing, the message bar and the two
// entries of the graphics screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/render.h"
#include "support/program_test.h"

namespace kx {
namespace {

class GraphicsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    const byte colours[] = {15, 14, 10, 11, 1};  // a blue background tells gaps from untouched pixels
    for (int k = 1; k <= 5; ++k) COULEUR[k] = colours[k - 1];
    const byte text[] = {15, 0, 0, 3, 1};
    for (int k = 1; k <= 5; ++k) CHOICOUL[k] = text[k - 1];
  }

  // Graphics as every graph opens it: the whole screen, the standard world
  // frame. The exit handler is unchained so that the screen outlives each
  // Run and can be looked at.
  void OpenStandard() {
    Open();
    DEFINEWORLD(-2000, -3000, 22000, 22000);
  }
  // World units equal to pixels (y downwards), for exact segment tests.
  void OpenPixelWorld() {
    Open();
    DEFINEWORLD(0, MAXY, MAXX, 0);
  }
  void Open() {
    INITGRAPHIC();
    OLDEXITPROC = false;
    DEFINEWINDOW(0, 0, 1, 1, false);
  }
  static int Px(int x, int y) { return M().fb.at(x, y); }
  static std::vector<std::uint8_t> Pixels() { return M().fb.pixels; }
};

// --- Opening and switching ---------------------------------------------------------

TEST_F(GraphicsTest, InitGraphicOpensTheConfiguredAdapter) {
  struct Case {
    int par19, par20, pilote, mode, maxx, maxy, colors;
  } cases[] = {{0, 0, VGA, 2, 639, 479, 16},
               {0, 1, VGA, 2, 639, 479, 16},   // detection ignores the mode
               {1, 0, CGA, 4, 639, 199, 2},    // the CGA driver always gets mode 4
               {1, 2, CGA, 4, 639, 199, 2},
               {3, 1, EGA, 1, 639, 349, 16},
               {7, 0, HERCMONO, 0, 719, 347, 2},
               {9, 0, VGA, 0, 639, 199, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "PAR[19] " << c.par19 << " PAR[20] " << c.par20);
    PAR[19] = static_cast<integer>(c.par19);
    PAR[20] = static_cast<integer>(c.par20);
    INITGRAPHIC();
    EXPECT_EQ(ERRORCODE, 0);
    EXPECT_EQ(GRAPHPILOTE, c.pilote);
    EXPECT_EQ(GRAPHMODE, c.mode);
    EXPECT_EQ(MAXX, c.maxx);
    EXPECT_EQ(MAXY, c.maxy);
    EXPECT_EQ(GetMaxColor(), c.colors - 1);
    EXPECT_TRUE(M().fb.active);
    EXPECT_TRUE(OLDEXITPROC);
    CLOGRAPH();
  }
}

TEST_F(GraphicsTest, InitGraphicFailureWritesThreeLinesAndExitsWithOne) {
  for (bool no_display : {false, true}) {
    SCOPED_TRACE(no_display ? "no display" : "unknown driver");
    PAR[19] = no_display ? 0 : 42;
    SetGraphicsHostAvailable(!no_display);
    GotoXY(1, 1);
    EXPECT_EQ(Run([] { INITGRAPHIC(); }), 1);
    SetGraphicsHostAvailable(true);
    EXPECT_NE(ERRORCODE, 0);
    EXPECT_FALSE(M().fb.active);
    EXPECT_EQ(Text(1, 1, 41), "Erreur lors du passage en mode graphique ");
    EXPECT_EQ(Text(1, 2, 60), "Problème matériel (équipement défectueux, manque de mémoire)");
    EXPECT_EQ(Text(1, 3, 45), "ou programme non installé ( Utiliser KEMCONF)");
    EXPECT_EQ(Text(1, 4, 5), "     ");
  }
}

TEST_F(GraphicsTest, AnyEndOfTheProgramClosesGraphics) {
  EXPECT_EQ(Run([] {
              INITGRAPHIC();
              Halt(3);
            }),
            3);
  EXPECT_FALSE(M().fb.active);
  EXPECT_FALSE(OLDEXITPROC);
  PutPixel(0, 0, 1);
  EXPECT_EQ(GraphResult(), grNoInitGraph);
}

TEST_F(GraphicsTest, CloseGraphUnchainsAndCloses) {
  INITGRAPHIC();
  CLOGRAPH();
  EXPECT_FALSE(OLDEXITPROC);
  EXPECT_FALSE(M().fb.active);
  EXPECT_EQ(Run([] { CLOGRAPH(); }), 0) << "closing twice is harmless";
}

TEST_F(GraphicsTest, SwitchingScreensKeepsTheModeAndClears) {
  PAR[19] = 3;
  PAR[20] = 1;
  INITGRAPHIC();
  PutPixel(5, 5, 4);
  GRTOTEXT();
  EXPECT_FALSE(M().fb.active);
  EXPECT_EQ(TextAttr(), 0x1F) << "normal text colours";
  TEXTTOGR();
  EXPECT_TRUE(M().fb.active);
  EXPECT_EQ(M().fb.height, 350);
  EXPECT_EQ(Px(5, 5), 0);
  EXPECT_EQ(GetColor(), COULEUR[1]);
  EXPECT_EQ(GetBkColor(), COULEUR[5]);
}

TEST_F(GraphicsTest, TheFirstGraphShowsTheConfiguredBackgroundSoThatErasingLeavesNoTrace) {
  // A curve drawn and drawn again in erase mode on the screen just opened
  // must leave it looking as it did: the background colour COULEUR[5] (blue
  // here) is what a cleared pixel shows from the start, not after the first
  // switch back from the text screen only.
  OpenStandard();
  EXPECT_EQ(GetBkColor(), COULEUR[5]);
  const RgbImage before = RenderScreen(M());
  DRAWLINE(0, 0, 20000, 15000, 1, 0);
  DRAWLINE(0, 5000, 20000, 5000, 2, 1);
  INVERSECOL();
  DRAWLINE(0, 0, 20000, 15000, 1, 0);
  DRAWLINE(0, 5000, 20000, 5000, 2, 1);
  RETABLICOL();
  EXPECT_TRUE(RenderScreen(M()).pixels == before.pixels);
}

TEST_F(GraphicsTest, InverseColAndRetabliCol) {
  INVERSECOL();
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(COULEUR[k], 1);
  EXPECT_EQ(EXCOUL[2], 14);
  RETABLICOL();
  EXPECT_EQ(COULEUR[1], 15);
  EXPECT_EQ(COULEUR[4], 11);
}

// --- World frame ------------------------------------------------------------------

TEST_F(GraphicsTest, StandardFrameAt640x480) {
  OpenStandard();
  EXPECT_EQ(XMA, 639);
  EXPECT_EQ(YMA, 479);
  integer px, py;
  PCE(0, 0, px, py);
  EXPECT_EQ(px, 53);
  EXPECT_EQ(py, 422);
  PCE(20000, 20000, px, py);
  EXPECT_EQ(px, 586);
  EXPECT_EQ(py, 38);
  PCE(-2000, 22000, px, py);
  EXPECT_EQ(px, 0);
  EXPECT_EQ(py, 0);
  PCE(22000, -3000, px, py);
  EXPECT_EQ(px, 639);
  EXPECT_EQ(py, 479);
}

TEST_F(GraphicsTest, EcpUndoesPceWithinHalfAPixel) {
  OpenStandard();
  for (int x = -2000; x <= 22000; x += 997)
    for (int y = -3000; y <= 22000; y += 1009) {
      integer px, py, wx, wy;
      PCE(x, y, px, py);
      ECP(px, py, wx, wy);
      EXPECT_LE(std::abs(wx - x), 19) << x << "," << y;
      EXPECT_LE(std::abs(wy - y), 26) << x << "," << y;
    }
}

TEST_F(GraphicsTest, WindowFromFractionsAndItsClearing) {
  OpenStandard();
  SetFillStyle(SOLID_FILL, 3);
  Bar(0, 0, MAXX, MAXY);
  DEFINEWINDOW(0.5, 0.25, 0.75, 0.5, true);
  EXPECT_EQ(XMI, 320);  // 319.5 rounds to even
  EXPECT_EQ(XMA, 479);
  EXPECT_EQ(YMI, 120);
  EXPECT_EQ(YMA, 240);  // 239.5 rounds to even
  EXPECT_EQ(Px(320, 120), 0);
  EXPECT_EQ(Px(479, 240), 0);
  EXPECT_EQ(Px(319, 120), 3);
  EXPECT_EQ(Px(480, 241), 3);
  DEFINEWORLD(0, 0, 100, 100);
  integer px, py;
  PCE(100, 0, px, py);
  EXPECT_EQ(px, 159);  // relative to the window
  EXPECT_EQ(py, 120);
}

TEST_F(GraphicsTest, EmptyWorldRangeKeepsTheMapping) {
  OpenStandard();
  double a = ALPHX, b = BETY;
  DEFINEWORLD(5, 0, 5, 10);
  DEFINEWORLD(0, 7, 10, 7);
  EXPECT_EQ(ALPHX, a);
  EXPECT_EQ(BETY, b);
  ResetState();
  integer x = 9, y = 9;
  ECP(10, 10, x, y);  // no mapping yet
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

// --- Primitives -----------------------------------------------------------------

// Colours of pixels x0..x0+n-1 on row y as letters: 0 untouched, 1..4 the
// drawing colours, b background.
std::string Colours(int x0, int y, int n) {
  std::string s;
  for (int x = x0; x < x0 + n; ++x) {
    int v = M().fb.at(x, y);
    char c = '?';
    if (v == 0) c = '0';
    for (int k = 1; k <= 4; ++k)
      if (v == COULEUR[k]) c = static_cast<char>('0' + k);
    if (v == COULEUR[5]) c = 'b';
    s += c;
  }
  return s;
}

TEST_F(GraphicsTest, LineStylesPaintTheirPatternFromThePhase) {
  struct Case {
    int s;
    const char* row;
  } cases[] = {{0, "11111111"}, {1, "b2b2b2b2"}, {2, "3bb33bb3"}, {3, "4b444b44"},
               {5, "b2b2b2b2"}, {-3, "b2b2b2b2"}, {4, "11111111"}};
  OpenPixelWorld();
  int y = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.s);
    ETAPOINT[3] = 0;
    DRAWLINE(100, y, 108, y, 3, static_cast<integer>(c.s));
    EXPECT_EQ(Colours(100, y, 9), std::string(c.row) + "0") << "the end pixel is not painted";
    EXPECT_EQ(ETAPOINT[3], 0) << "8 pixels bring the phase round";
    EXPECT_EQ(COL, COULEUR[1]);
    y += 2;
  }
}

TEST_F(GraphicsTest, DashPatternCarriesAcrossSegments) {
  OpenPixelWorld();
  DRAWLINE(100, 50, 110, 50, 7, 1);  // 10 pixels: off, on, off, on ...
  EXPECT_EQ(Colours(100, 50, 11), "b2b2b2b2b20");
  EXPECT_EQ(ETAPOINT[7], 2);
  DRAWLINE(110, 50, 113, 50, 7, 1);
  EXPECT_EQ(Colours(100, 50, 14), "b2b2b2b2b2b2b0");
  // Another identity has its own phase.
  DRAWLINE(100, 60, 103, 60, 8, 1);
  EXPECT_EQ(Colours(100, 60, 3), "b2b");
}

TEST_F(GraphicsTest, EmptySegmentPaintsNothingAndKeepsThePhase) {
  OpenStandard();
  std::vector<std::uint8_t> before = Pixels();
  ETAPOINT[4] = 3;
  COL = 7;
  DRAWLINE(5000, 5000, 5000, 5000, 4, 1);
  DRAWLINE(5000, 5000, 5004, 5004, 4, 1);  // both ends on one pixel
  EXPECT_EQ(Pixels(), before);
  EXPECT_EQ(ETAPOINT[4], 3);
  EXPECT_EQ(COL, 7);
}

TEST_F(GraphicsTest, SteepSegmentFollowsTheRoundedSlope) {
  OpenPixelWorld();
  DRAWLINE(200, 100, 203, 110, 1, 0);
  // px = round(i / q) with q = 10/3; 1.5 rounds to even.
  const int expected_dx[] = {0, 0, 1, 1, 1, 2, 2, 2, 2, 3};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Px(200 + expected_dx[i], 100 + i), COULEUR[1]);
  }
  EXPECT_EQ(Px(203, 110), 0);
  DRAWLINE(300, 100, 290, 97, 1, 0);  // x-major, leftwards and up
  EXPECT_EQ(Px(300, 100), COULEUR[1]);
  EXPECT_EQ(Px(295, 98), COULEUR[1]);  // round(5 * 0.3) = 2 (1.5 to even)
  EXPECT_EQ(Px(291, 97), COULEUR[1]);
}

TEST_F(GraphicsTest, IdentityOutsideTheTableStillDraws) {
  OpenPixelWorld();
  DRAWLINE(10, 10, 14, 10, 0, 1);
  DRAWLINE(10, 12, 14, 12, 27, 1);
  EXPECT_EQ(Colours(10, 10, 4), "b2b2");
  EXPECT_EQ(Colours(10, 12, 4), "b2b2");
}

TEST_F(GraphicsTest, DrawPointUsesCol) {
  OpenPixelWorld();
  COL = 7;
  DRAWPOINT(30, 40);
  EXPECT_EQ(Px(30, 40), 7);
}

TEST_F(GraphicsTest, DrawSquareOutlinesThePlotSquare) {
  OpenStandard();
  SetLineStyle(DOTTED_LINE, 0, THICK_WIDTH);
  DRAWSQUARE(0, 20000, 20000, 0);
  EXPECT_EQ(Px(53, 38), COULEUR[2]);
  EXPECT_EQ(Px(586, 422), COULEUR[2]);
  EXPECT_EQ(Px(300, 38), COULEUR[2]);
  EXPECT_EQ(Px(301, 38), COULEUR[2]) << "solid";
  EXPECT_EQ(Px(300, 37), 0) << "normal width";
  EXPECT_EQ(Px(300, 200), 0);
  EXPECT_EQ(GetColor(), COULEUR[1]);
}

TEST_F(GraphicsTest, DrawTextWAndItsStyleReset) {
  OpenPixelWorld();
  SetTextJustify(LEFT_TEXT, BOTTOM_TEXT);
  DRAWTEXTW(100, 200, 1, 0, "\xDB\xDB");  // vertical: 8 wide, 16 high, upwards
  EXPECT_EQ(Px(100, 199), COULEUR[1]);
  EXPECT_EQ(Px(107, 184), COULEUR[1]);
  EXPECT_EQ(Px(108, 199), 0);
  EXPECT_EQ(Px(100, 183), 0);
  EXPECT_EQ(TextHeight("M"), 8);
  SetTextJustify(LEFT_TEXT, TOP_TEXT);
  DRAWTEXTW(300, 300, 0, 2, "\xDB");  // font 2: size 3
  EXPECT_EQ(Px(323, 323), COULEUR[1]);
  EXPECT_EQ(Px(324, 300), 0);
  EXPECT_EQ(TextWidth("M"), 8);
}

// --- Cursor cross ----------------------------------------------------------------

// A picture with curves crossing where the cross will go.
void DrawScene() {
  DRAWSQUARE(0, 20000, 20000, 0);
  for (int c = 1; c <= 4; ++c)
    for (int k = 0; k < 20; ++k)
      DRAWLINE(k * 1000, c * 3000 + k * 400, (k + 1) * 1000, c * 3000 + (k + 1) * 400, static_cast<integer>(c),
               static_cast<integer>(c - 1));
}

TEST_F(GraphicsTest, CrossImagesAndTheCornerTheyAreMadeIn) {
  OpenStandard();
  SetFillStyle(SOLID_FILL, 3);
  Bar(0, 0, 20, 20);
  CREFLEC();
  EXPECT_EQ(TAILFLEC, ImageSize(0, 0, 10, 6));
  EXPECT_EQ(FLECHE.size(), TAILFLEC);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 11; ++x) EXPECT_EQ(Px(x, y), 0);
  EXPECT_EQ(Px(11, 0), 3);
  EXPECT_EQ(GetColor(), COULEUR[1]);
  PutPixel(639, 479, 2);  // the viewport is the full screen again
  EXPECT_EQ(Px(639, 479), 2);

  ClearDevice();
  DESFLEC(100, 100);
  int lit = 0;
  for (int y = 97; y <= 103; ++y)
    for (int x = 95; x <= 105; ++x) {
      bool stroke = x == 100 || y == 100;
      EXPECT_EQ(Px(x, y), stroke ? COULEUR[2] : 0) << x << "," << y;
      lit += Px(x, y) != 0;
    }
  EXPECT_EQ(lit, 17);

  ClearDevice();
  CRPFLEC();
  EXPECT_EQ(TAILFLEC, ImageSize(0, 0, 4, 2));
  DESPFLEC(50, 60);
  EXPECT_EQ(Px(50, 59), COULEUR[2]);
  EXPECT_EQ(Px(48, 60), COULEUR[2]);
  EXPECT_EQ(Px(52, 60), COULEUR[2]);
  EXPECT_EQ(Px(49, 59), 0);
  SORTIE();
  EXPECT_TRUE(FLECHE.empty());
  std::vector<std::uint8_t> before = Pixels();
  DESFLEC(50, 60);  // no image: nothing happens
  EXPECT_EQ(Pixels(), before);
}

TEST_F(GraphicsTest, CrossDrawnTwiceLeavesThePictureIntact) {
  OpenStandard();
  CREFLEC();
  DrawScene();
  std::vector<std::uint8_t> before = Pixels();
  const int places[][2] = {{300, 200}, {53, 422}, {586, 38}, {0, 0}, {639, 479}, {-4, 2}};
  for (const auto& p : places) {
    SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
    DESFLEC(p[0], p[1]);
    if (p[0] == 300) {
      EXPECT_NE(Pixels(), before);
    }
    DESFLEC(p[0], p[1]);
    EXPECT_EQ(Pixels(), before);
  }
}

// --- Pointing -------------------------------------------------------------------

class PointeTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    OpenStandard();
    CREFLEC();
    DrawScene();
    picture_ = Pixels();
  }
  // POINTE from (x, y) with the keys; checks the cross is gone afterwards.
  std::pair<int, int> Point(int x, int y, std::string_view keys) {
    Keys(keys);
    integer px = static_cast<integer>(x), py = static_cast<integer>(y);
    EXPECT_EQ(Run([&] {
                DESFLEC(px, py);
                POINTE(px, py);
              }),
              0);
    EXPECT_EQ(Pixels(), picture_) << "the cross is removed on return";
    return {px, py};
  }
  std::vector<std::uint8_t> picture_;
};

TEST_F(PointeTest, MovesByKeysAndAccelerates) {
  struct Case {
    const char* keys;
    int dx, dy;
  } cases[] = {
      {"Right Enter", 1, 0},
      {"Right Right Right Enter", 7, 0},                 // 1, 2, 4
      {"Right Right wait:300 Right Enter", 4, 0},        // a pause starts again at 1
      {"Right Right wait:190 Right Enter", 7, 0},        // under a fifth of a second
      {"Right Left Left Enter", -2, 0},                  // a change of key starts again
      {"Up Up Down Enter", 0, -2},
      {"Home PgUp End PgDn Enter", 0, 0},
      {"Home Enter", -1, -1},
      {"PgDn PgDn Enter", 3, 3},
      {"\"ab\" Right Del Enter", 1, 0},                  // plain keys are ignored; Del does not move
      {"Right Right Right Right Right Right Right Enter", 1 + 2 + 4 + 8 + 16 + 32 + 32, 0},
      {"wait:59950 Right wait:100 Right Enter", 3, 0},   // across the minute: still quick
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto [x, y] = Point(300, 200, c.keys);
    EXPECT_EQ(x, 300 + c.dx);
    EXPECT_EQ(y, 200 + c.dy);
    EXPECT_EQ(CH, 13);
  }
}

TEST_F(PointeTest, StaysInsideThePlotSquare) {
  EXPECT_EQ(Point(53, 300, "Left Enter"), (std::pair{53, 300}));
  EXPECT_EQ(Point(55, 300, "Left Left Left Enter"), (std::pair{53, 300}));
  EXPECT_EQ(Point(580, 40, "PgUp PgUp PgUp PgUp Enter"), (std::pair{586, 38}));
  EXPECT_EQ(Point(300, 420, "Down Down Down Enter"), (std::pair{300, 422}));
}

TEST_F(PointeTest, EscapeGivesOneOne) {
  EXPECT_EQ(Point(300, 200, "Right Esc"), (std::pair{1, 1}));
  EXPECT_EQ(CH, 27);
}

// --- Message bar ----------------------------------------------------------------

TEST_F(GraphicsTest, MessageBarOneAndTwoLines) {
  OpenStandard();
  const int maxy = 479;
  // Up to 80 characters: a bar of 12 rows, the text in rows 469..476.
  MESGR(std::string(80, '\xDB'));
  EXPECT_EQ(Px(320, maxy - 16), COULEUR[5]) << "above the bar";
  EXPECT_EQ(Px(320, maxy - 12), COULEUR[1]) << "outline";
  EXPECT_EQ(Px(320, maxy - 11), COULEUR[2]);
  EXPECT_EQ(Px(0, 470), COULEUR[5]);
  EXPECT_EQ(Px(638, 476), COULEUR[5]);
  EXPECT_EQ(Px(320, 477), COULEUR[2]);
  EXPECT_EQ(GetColor(), COULEUR[1]);

  // 81 characters: two lines, 1..79 above, 80..81 below.
  MESGR(std::string(79, 'a') + "\xDB\xDB");
  EXPECT_EQ(Px(320, maxy - 20), COULEUR[1]) << "outline of the taller bar";
  EXPECT_EQ(Px(320, maxy - 19), COULEUR[2]);
  for (int x = 300; x < 340; ++x) EXPECT_EQ(Px(x, 472), (x >= 311 && x <= 326) ? COULEUR[5] : COULEUR[2]) << x;
  bool upper_text = false;
  for (int x = 0; x < 640; ++x)
    for (int y = 461; y <= 468; ++y) upper_text |= Px(x, y) == COULEUR[5];
  EXPECT_TRUE(upper_text);

  // Back to one line: the taller bar is cleared first.
  MESGR("x");
  EXPECT_EQ(Px(320, maxy - 19), COULEUR[5]);

  // The justification stays centred and top-aligned.
  ClearDevice();
  OutTextXY(100, 100, "\xDB");
  EXPECT_EQ(Px(96, 100), COULEUR[1]);
  EXPECT_EQ(Px(95, 100), 0);
}

TEST_F(GraphicsTest, ATwoLineMessageBreaksAtABlank) {
  OpenStandard();
  // 79 characters would end inside "1200": broken at the blank before it,
  // the first line is shorter and, centred, leaves its left end bare.
  MESGR(Cp437("Vitesse de la tablette invalide : 1000 (conf.fic, ligne 11 : 150, 300, 600, 1200, 2400, 4800 ou "
              "9600) - une touche pour continuer"));
  const int th = TextHeight("M");
  int ink = 0;
  for (int y = MAXY - 2 * th - 2; y < MAXY - th - 2; ++y)
    for (int x = 2; x < 10; ++x) ink += GetPixel(x, y) == COULEUR[5];
  EXPECT_EQ(ink, 0);
}

TEST_F(GraphicsTest, MessageOf159CharactersIsNotShown) {
  OpenStandard();
  MESGR("old");
  std::vector<std::uint8_t> before = Pixels();
  MESGR(std::string(159, 'x'));
  MESGR(std::string(200, 'x'));
  EXPECT_EQ(Pixels(), before);
  MESGR(std::string(158, 'x'));
  EXPECT_NE(Pixels(), before);
}

// --- Option cells on the graphics screen -------------------------------------------

TEST_F(GraphicsTest, OptionCellOnTheGraphicsScreen) {
  for (bool normal : {false, true}) {
    SCOPED_TRACE(normal ? "normal" : "selected");
    OpenStandard();
    // Cell 2 of 6, row 0: h = 8 + 5, w = 639 div 6 = 106.
    ECROPTION(6, 2, 0, true, normal, "\xDB");
    int fill = normal ? COULEUR[5] : COULEUR[2];
    int text = normal ? COULEUR[1] : COULEUR[5];
    EXPECT_EQ(Px(106, 0), COULEUR[1]);
    EXPECT_EQ(Px(212, 13), COULEUR[1]);
    EXPECT_EQ(Px(105, 5), 0);
    EXPECT_EQ(Px(107, 1), fill);
    EXPECT_EQ(Px(211, 12), fill);
    // The text centred at (trunc(1.5 x 106 + 1), trunc(13 / 2 + 2)) = (160, 8).
    EXPECT_EQ(Px(156, 4), text);
    EXPECT_EQ(Px(163, 11), text);
    EXPECT_EQ(Px(155, 4), fill);
    EXPECT_EQ(Px(164, 11), fill);
    EXPECT_EQ(GetColor(), COULEUR[1]);
  }
}

// --- Curves against the plot square ------------------------------------------------

TEST(ClipToPlotSquare, KeepsThePartInside) {
  struct Case {
    double x1, y1, x2, y2;
    bool inside;
    double cx1, cy1, cx2, cy2;
  } cases[] = {
      {1000, 1000, 5000, 9000, true, 1000, 1000, 5000, 9000},       // inside: as it is
      {0, 10000, 20000, 30000, true, 0, 10000, 10000, 20000},       // out through the top
      {-10000, 5000, 30000, 5000, true, 0, 5000, 20000, 5000},      // across both sides
      {5000, -5000, 5000, -1000, false, 0, 0, 0, 0},                 // below
      {21000, 0, 40000, 20000, false, 0, 0, 0, 0},                   // right of it
      {-1000, 19000, 1000, 21000, true, 0, 20000, 0, 20000},         // touches a corner
      {0, 20000, 20000, 20000, true, 0, 20000, 20000, 20000},        // along the top edge
  };
  for (const Case& c : cases) {
    double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    ASSERT_EQ(ClipToPlotSquare(x1, y1, x2, y2), c.inside);
    if (!c.inside) continue;
    EXPECT_NEAR(x1, c.cx1, 1e-9);
    EXPECT_NEAR(y1, c.cy1, 1e-9);
    EXPECT_NEAR(x2, c.cx2, 1e-9);
    EXPECT_NEAR(y2, c.cy2, 1e-9);
  }
}

// --- Text entry on the message bar ------------------------------------------------

TEST_F(GraphicsTest, LitLegendeEntries) {
  struct Case {
    const char* keys;
    const char* text;  // UTF-8, stored as CP437
    char last;
  } cases[] = {
      {"\"abc\" Enter", "abc", 13},
      {"\"abc\" Esc", "", 27},  // Escape drops what was typed
      {"\"abc\" Backspace \"d\" Enter", "abd", 13},
      {"Backspace Backspace \"x\" Enter", "x", 13},
      // accented letters and the other printable characters are kept
      {"\"Acide éthanoïque à 25 °C\" Enter", "Acide éthanoïque à 25 °C", 13},
      {"\"çùôâêîûëüöä µ² ½ {|}~\" Tab Enter", "çùôâêîûëüöä µ² ½ {|}~", 13},
      // the cursor: extended keys edit, never type their scan code
      {"\"Acide éthanoïque\" Left \"B\" Enter", "Acide éthanoïquBe", 13},
      {"\"ab\" Home \"x\" End \"y\" Enter", "xaby", 13},
      {"\"abc\" Left Left Del Enter", "ac", 13},
      {"\"abc\" Home Del Right Backspace Enter", "c", 13},
      {"\"abc\" Left Left Left Left Right Backspace Enter", "bc", 13},  // Left stops at the start
      {"\"a\" Up Down PgUp PgDn Ins Enter", "a", 13},
      {"\"a\" F1 Esc \"b\" Enter", "ab", 13},  // F1 shows the help, Escape closes it
  };
  OpenStandard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Keys(c.keys);
    STRING text = "old";
    EXPECT_EQ(Run([&] { LITLEGENDE("Titre ?", text); }), 0);
    EXPECT_EQ(text.str(), Cp437(c.text));
    EXPECT_EQ(CH, c.last);
    EXPECT_EQ(GetColor(), COULEUR[1]);
  }
}

TEST_F(GraphicsTest, TheHelpOverATextLineLeavesTheLineAsItWas) {
  OpenStandard();
  // The screen at each key wait (a quoted text is one): before F1 (the
  // third), with the help open, after Escape.
  std::vector<std::vector<std::uint8_t>> shots;
  WaitHook hook(presenter(), [&](Machine& m) { shots.push_back(m.fb.pixels); });
  M().SetPresenter(&hook);
  Keys(R"k("Ac" Left F1 Esc "i" Enter)k");
  STRING text;
  Run([&] { LITLEGENDE("?", text); });
  M().SetPresenter(&presenter());
  ASSERT_GE(shots.size(), 5u);
  EXPECT_NE(shots[3], shots[2]) << "the help window is up";
  EXPECT_EQ(shots[4], shots[2]) << "the line and its cursor are back";
  EXPECT_EQ(text.str(), "Aic");
}

TEST_F(GraphicsTest, LitLegendeShowsWholeLettersAndItsCursor) {
  OpenStandard();
  // The line's letters start at x = 3, 8 pixels apart; the cursor is a
  // stroke in the column before the letter it stands at.
  auto ink = [](int x1, int x2) {
    bool any = false;
    for (int x = x1; x <= x2; ++x)
      for (int y = 472; y <= 478; ++y) any |= M().fb.at(x, y) == COULEUR[5];
    return any;
  };
  auto letter = [&](int k) { return ink(3 + 8 * k, 9 + 8 * k); };
  Keys("\"HH\"");
  STRING text;
  Run([&] { LITLEGENDE("?", text); });  // the keys run out while it waits
  EXPECT_FALSE(ink(0, 1)) << "nothing left of the first letter";
  EXPECT_TRUE(letter(0));
  EXPECT_TRUE(letter(1));
  EXPECT_FALSE(letter(2));
  EXPECT_TRUE(ink(18, 18)) << "the cursor after the second letter";
  EXPECT_EQ(Px(320, 475), COULEUR[1]) << "the typing line";
  EXPECT_EQ(Px(320, 460), COULEUR[5]) << "the prompt area";

  ClearDevice();
  Keys("\"HH\" Backspace");
  Run([&] { LITLEGENDE("?", text); });
  EXPECT_TRUE(letter(0));
  EXPECT_FALSE(letter(1));

  // Longer than the screen: the end in view while typing, the start after Home.
  ClearDevice();
  Keys("\"I\" \"" + std::string(99, 'W') + "\"");
  Run([&] { LITLEGENDE("?", text); });
  EXPECT_TRUE(letter(77)) << "the last letter, before the cursor";
  ClearDevice();
  Keys("\"I\" \"" + std::string(99, 'W') + "\" Home");
  Run([&] { LITLEGENDE("?", text); });
  EXPECT_TRUE(ink(2, 2)) << "the cursor before the first letter";
  EXPECT_FALSE(ink(0, 1));
  EXPECT_TRUE(ink(3, 9)) << "the I, whole";

  const int bells = presenter().bells();
  std::string many(300, 'w');
  Keys("\"" + many + "\" Enter");
  Run([&] { LITLEGENDE("?", text); });
  EXPECT_EQ(text.length(), 255);
  EXPECT_EQ(presenter().bells() - bells, 45) << "each letter beyond the limit";
}

// --- Number entry in a graphics cell -----------------------------------------------

TEST_F(GraphicsTest, LirerGrEntries) {
  struct Case {
    char first;
    const char* keys;
    double start, result;
  } cases[] = {
      {' ', "\"12.5\" Enter", 7, 12.5},
      {' ', "\"12,5\" Enter", 7, 12.5},  // the decimal comma
      {' ', "\"1,5\" Enter", 7, 1.5},
      {' ', "\"4,75\" Enter", 7, 4.75},
      {' ', "\"-0,5\" Enter", 7, -0.5},
      {'.', "Enter", 7, 0},  // "0." reads as 0
      {'.', "\"5\" Enter", 7, 0.5},
      {',', "\"5\" Enter", 7, 0.5},
      {' ', "\".5\" Enter", 7, 0.5},
      {'3', "\"4\" Enter", 7, 34},
      {'-', "\"2.5e-3\" Enter", 7, -0.0025},
      {' ', "\"12A7\" Enter", 7, 127},  // a key that is no part of a number is not typed
      {'4', "\"x\" Enter", 9, 4},
      {' ', "\"abc\" Enter", 7, 7},  // nothing typed: the value stays
      {' ', "Enter", 7, 7},
      {' ', "\"12\" Esc", 7, 7},
      {' ', "Esc", 9, 9},
      {' ', "\"12\" Backspace \"5\" Enter", 7, 15},
      {' ', "Left F1 Esc \"5\" Enter", 9, 5},  // extended keys are ignored (F1 opens the help)
      {' ', "\"12345678901\" Enter", 7, 1234567890},  // at most 10 characters
      // not a number: the value stays and the entry asks again (the keys run out)
      {' ', "\"e\" Enter", 7, 7},
      {' ', "\"1E\" Enter", 7, 7},
      {' ', "\"--\" Enter", 7, 7},
      {' ', "\"1,5,2\" Enter", 7, 7},
      {' ', "\"1e999\" Enter", 7, 7},
      {' ', "\"1e999\" Enter \"3\" Enter", 7, 3},
  };
  OpenStandard();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first '" << c.first << "' keys " << c.keys);
    Keys(c.keys);
    double x = c.start;
    bool ended = false;
    EXPECT_EQ(Run([&] {
                LIRERGR(4, 2, 0, "V=", x, c.first);
                ended = true;
              }),
              0);
    EXPECT_DOUBLE_EQ(x, c.result);
    if (ended) {
      EXPECT_EQ(GetColor(), COULEUR[1]);
    }
  }
}

TEST_F(GraphicsTest, LirerGrSaysWhyOnTheBarAndPutsTheBarBack) {
  OpenStandard();
  MESGR("Titrage du vinaigre");
  const auto bar = [] {
    std::vector<std::uint8_t> rows;
    for (int y = MAXY - 20; y <= MAXY; ++y)
      for (int x = 0; x <= MAXX; ++x) rows.push_back(M().fb.at(x, y));
    return rows;
  };
  const std::vector<std::uint8_t> before = bar();
  double x = 7;
  Keys("\"1,5,2\" Enter");
  Run([&] { LIRERGR(4, 2, 0, "V=", x, ' '); });
  EXPECT_NE(bar(), before) << "the reason is on the bar";
  EXPECT_EQ(presenter().bells(), 1);
  EXPECT_EQ(x, 7);
  SetColor(COULEUR[1]);  // the run above ended on the refusal, mid-entry
  MESGR("Titrage du vinaigre");
  Keys("\"1,5,2\" Enter \"1,5\" Enter");
  Run([&] { LIRERGR(4, 2, 0, "V=", x, ' '); });
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(bar(), before);
  // After a refusal an arrow leaves the entry with the value kept.
  Keys("\"-\" Enter Down");
  EXPECT_FALSE([&] {
    bool set = true;
    Run([&] { set = LIRERGR(4, 2, 0, "V=", x, ' '); });
    return set;
  }());
  EXPECT_EQ(x, 1.5);
  ASSERT_FALSE(M().keys.empty());
  EXPECT_EQ(M().keys.front(), 'P');
  EXPECT_EQ(bar(), before);
}

TEST_F(GraphicsTest, LirerGrLeavesTheScanCodeOfAnEndingExtendedKey) {
  OpenStandard();
  Keys("\"12\" Down");
  double x = 0;
  Run([&] { LIRERGR(4, 2, 0, "V=", x, ' '); });
  EXPECT_EQ(x, 12);
  ASSERT_FALSE(M().keys.empty());
  EXPECT_EQ(M().keys.front(), 'P');
}

TEST_F(GraphicsTest, LirerGrEchoesAfterTheLabelAndClearsOnReturn) {
  OpenStandard();
  // Cell 2 of 4 on row 0: the label at 8 + 159 = 167, its two letters end at
  // 182, echoes start one letter further, at 191; row centre at 8.
  auto echo_at = [](int x1) {
    bool any = false;
    for (int x = x1; x < x1 + 8; ++x)
      for (int y = 4; y <= 11; ++y) any |= M().fb.at(x, y) == COULEUR[5];
    return any;
  };
  double x = 0;
  Keys("\"8\"");
  Run([&] { LIRERGR(4, 2, 0, "V=", x, ' '); });  // the keys run out mid-entry
  EXPECT_TRUE(echo_at(167));
  EXPECT_TRUE(echo_at(191));
  EXPECT_FALSE(echo_at(199));
  EXPECT_EQ(Px(200, 1), COULEUR[2]) << "selected cell colours";

  ClearDevice();
  Keys("Enter");
  Run([&] { LIRERGR(4, 2, 0, "V=", x, ' '); });
  std::vector<std::uint8_t> blank = Pixels();
  ClearDevice();
  Keys("\"88\" Enter");
  Run([&] { LIRERGR(4, 2, 0, "V=", x, ' '); });
  EXPECT_EQ(x, 88);
  EXPECT_EQ(Pixels(), blank) << "the cell is redrawn blank with its label";

  ClearDevice();
  Keys("\"\"");
  Run([&] { LIRERGR(4, 2, 0, "V=", x, '.'); });
  EXPECT_TRUE(echo_at(191)) << "0";
  EXPECT_TRUE(echo_at(199)) << ".";
}

}  // namespace
}  // namespace kx
