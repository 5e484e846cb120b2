// The plot: the HPGL stream of a graph held in the store, over an in-memory
// line (checked against a golden stream, hp2xx and the emulated plotter),
// and the plot's refusals, stalls and Escape.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_program.h"
#include "frame/textui.h"
#include "graphtools_fixture.h"
#include "platform/hpgl_plotter.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/system.h"
#include "printing/plotter.h"
#include "printing/serial_device.h"
#include "support/golden.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
// HPGL ends the text of an LB label with this character, so expected labels carry it after their
// text.
const std::string kEtx = "\x03";

// Runs the plot against an in-memory line on COM1. SetUp gives a valid plotter configuration, the
// tests fill the curve store, and Plot returns what the line received.
class PlotterTest : public GraphToolsTest {
 protected:
  void SetUp() override {
    GraphToolsTest::SetUp();
    // These are the configuration values the plot checks: 4 pens, port COM1, 9600 baud, 8 data
    // bits, parity code 1 and stop bit code 0. ConfigurationRefusals breaks them one at a time.
    PAR[1] = 4;
    PAR[3] = 1;
    PAR[4] = 9600;
    PAR[5] = 8;
    PAR[6] = 1;
    PAR[7] = 0;
    BEX = 1;
    BEY = 1;
    auto line = std::make_unique<LoopbackLine>();
    // The port takes ownership of the line, so a plain pointer is kept to read it; it must not be
    // used once the ports are reset.
    loop = line.get();
    AttachSerialPort(1, std::move(line));
  }
  void TearDown() override {
    ResetSerialPorts();
    GraphToolsTest::TearDown();
  }

  // pH 0..14 against v 0..20: a simulated curve and measured points, one
  // acid in the system.
  void SmallGraph() {
    StandardAxes();
    YMAX1 = 14;
    // Stretches pH 0 to 14 over the 20000 units of the frame's height, about 1428.57 units per pH.
    FEY1 = 20000.0 / 14;
    PutCurve(1, 2, "", {{0, 2}, {5, 4}, {10, 7}, {15, 10}, {20, 12}});
    PutCurve(2, 2, "mesures", {{2, 3}, {8, 6}}, 1);
    EXNCOURBE = 2;
    CALCULE = true;
    LEGENDE = "CH3COOH 0.1 M + NaOH 0.1 M";
    PNPK[1] = 1;
    PPKA[1][1] = 4.75;
    CTNOM[4] = "CH3COOH";
    PKI = 14;
  }

  // Clears the line first, so that a test plotting several times gets the stream of the latest
  // plot alone.
  std::string Plot() {
    loop->sent.clear();
    Run([] { TRACEUR(); });
    return loop->sent;
  }

  // Advances by one character after each hit, so overlapping occurrences count too.
  static int Count(const std::string& s, const std::string& what) {
    int n = 0;
    for (std::size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
    return n;
  }

  LoopbackLine* loop = nullptr;
};

// Creates the folder on each call, so callers can write to the returned path at once; the file
// itself is not created or cleared.
fs::path BuildTemp(const std::string& name) {
  fs::path dir = fs::path(KX_BUILD_DIR) / "tests-output" / "plotter";
  fs::create_directories(dir);
  return dir / name;
}

TEST_F(PlotterTest, SmallGraphStream) {
  SmallGraph();
  std::string hpgl = Plot();
  EXPECT_TRUE(MatchesGolden("plotter/small_graph.plt", hpgl));
  // The line settings pack 9600 baud (111), no parity (00), one stop bit (0) and 8 data bits (11)
  // into 1110 0011.
  EXPECT_EQ(loop->settings(), 0xE3);
  // A volume range of 20 over 20000 units gives 1000 units per volume unit; without a second
  // ordinate its factor is 0.
  EXPECT_EQ(FEX, 1000);
  EXPECT_EQ(FEY2, 0);
  EXPECT_EQ(PAG[2], 1);
  EXPECT_TRUE(BarShows(Cp437("Tracé terminé (COM1)")));

  // The emulated plotter knows every command sent.
  HpglDrawing d = HpglToSvg(hpgl);
  EXPECT_EQ(d.ignored, 0);
  EXPECT_GT(d.labels, 20);

  // So does hp2xx, which draws it without complaint.
  fs::path plt = BuildTemp("small_graph.plt"), png = BuildTemp("small_graph.png"), err = BuildTemp("hp2xx.err");
  std::ofstream(plt, std::ios::binary) << hpgl;
  // A picture left by an earlier run would let the size check below pass even if hp2xx wrote
  // nothing.
  fs::remove(png);
  std::string cmd = "hp2xx -q -m png -c 12345671 -f " + png.string() + " " + plt.string() + " < /dev/null 2> " +
                    err.string();
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream e(err);
  std::stringstream es;
  es << e.rdbuf();
  EXPECT_EQ(es.str().find("ignored"), std::string::npos) << es.str();
  EXPECT_GT(fs::file_size(png), 1000u);
}

// The full size is 20 x 15 cm. A width of 10 halves x, so the frame's 20000 becomes 10000 and the
// sample's 21000 to 23000 becomes 10500 to 11500. A height of 10 scales y by 10/15, so 20000
// becomes 13333.33, while the sample keeps its y of 1000.
TEST_F(PlotterTest, SizesScaleTheDrawingOnly) {
  SmallGraph();
  struct Case {
    double w, h;
    std::string frame, sample;
  } cases[] = {
      {20, 15, "SP 1;PU 0,0;PD;PA 0,  20000.00   20000.00,  20000.00   20000.00,0 0,0;",
       "PU;PA   21000.00,1000;PD;PA   23000.00,1000;PU;"},
      {10, 15, "SP 1;PU 0,0;PD;PA 0,  20000.00   10000.00,  20000.00   10000.00,0 0,0;",
       "PU;PA   10500.00,1000;PD;PA   11500.00,1000;PU;"},
      {10, 10, "SP 1;PU 0,0;PD;PA 0,  13333.33   10000.00,  13333.33   10000.00,0 0,0;",
       "PU;PA   10500.00,1000;PD;PA   11500.00,1000;PU;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    g_state.printing.plot_width_cm = c.w;
    g_state.printing.plot_height_cm = c.h;
    std::string s = Plot();
    EXPECT_NE(s.find(c.frame), std::string::npos);
    EXPECT_NE(s.find(c.sample), std::string::npos);
    EXPECT_NE(s.find("PA -3000,1000;LB  4.8;" + kEtx), std::string::npos);  // constants stay unscaled
  }
}

// Numbers of one attribute of every element of a kind in an SVG text.
std::vector<double> SvgNumbers(const std::string& svg, const std::string& element, const std::string& attr) {
  std::vector<double> out;
  // The blank after the element name keeps "line" from matching a longer name that begins the same
  // way.
  for (std::size_t i = svg.find("<" + element + " "); i != std::string::npos; i = svg.find("<" + element + " ", i + 1)) {
    const std::size_t end = svg.find('>', i);
    const std::size_t a = svg.find(" " + attr + "=\"", i);
    // An attribute found beyond this element's closing bracket belongs to a later one. Elements
    // without the attribute are skipped, so the result can be shorter than the number of elements.
    if (a == std::string::npos || a > end) continue;
    out.push_back(std::stod(svg.substr(a + attr.size() + 3)));
  }
  return out;
}

// The points of every polyline, in order.
std::vector<std::vector<std::pair<double, double>>> Polylines(const std::string& svg) {
  std::vector<std::vector<std::pair<double, double>>> out;
  for (std::size_t i = svg.find("points=\""); i != std::string::npos; i = svg.find("points=\"", i + 1)) {
    // The 8 is the length of points=" and the text runs up to the closing quote; it is then read
    // as x,y pairs until one fails to parse.
    std::istringstream in(svg.substr(i + 8, svg.find('"', i + 8) - i - 8));
    std::vector<std::pair<double, double>> pts;
    double x = 0, y = 0;
    char comma = 0;
    while (in >> x >> comma >> y) pts.push_back({x, y});
    out.push_back(pts);
  }
  return out;
}

// The emulated plotter's picture is the whole A4 sheet in landscape: every
// stroke, tick and label lies on it (the curve samples and their labels to
// the right of the frame too), and the frame has the size chosen, in mm.
TEST_F(PlotterTest, TheSvgIsAnA4SheetHoldingTheWholePlot) {
  SmallGraph();
  PutCurve(3, 1, "(H+)CH3COO-", {{0, 90}, {20, 10}});
  YMAX1 = 14;
  EXNCOURBE = 3;
  struct Case {
    double w_cm, h_cm;
  } cases[] = {{20, 15}, {10, 10}, {15, 12.5}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.w_cm);
    g_state.printing.plot_width_cm = k.w_cm;
    g_state.printing.plot_height_cm = k.h_cm;
    const std::string svg = HpglToSvg(Plot()).svg;
    ASSERT_NE(svg.find("width=\"297mm\" height=\"210mm\" viewBox=\"0 0 11880.0 8400.0\""), std::string::npos);
    // The viewBox follows from 40 units per mm: 297 mm gives 11880 and 210 mm gives 8400.
    constexpr double kW = 11880, kH = 8400, kMm = 40;  // plotter units per mm
    auto inside = [&](double x, double y) { return x >= 0 && x <= kW && y >= 0 && y <= kH; };
    for (const auto& line : Polylines(svg))
      for (auto [x, y] : line) EXPECT_TRUE(inside(x, y)) << x << "," << y;
    const auto x1 = SvgNumbers(svg, "line", "x1"), y1 = SvgNumbers(svg, "line", "y1"), x2 = SvgNumbers(svg, "line", "x2"),
               y2 = SvgNumbers(svg, "line", "y2");
    for (std::size_t i = 0; i < x1.size(); ++i) {
      EXPECT_TRUE(inside(x1[i], y1[i]));
      EXPECT_TRUE(inside(x2[i], y2[i]));
    }
    const auto tx = SvgNumbers(svg, "text", "x"), ty = SvgNumbers(svg, "text", "y"), size = SvgNumbers(svg, "text", "font-size");
    ASSERT_EQ(tx.size(), size.size());
    // In SVG a text's y is its baseline, so subtracting the font size tests the upper edge of the
    // letters.
    for (std::size_t i = 0; i < tx.size(); ++i) EXPECT_TRUE(inside(tx[i], ty[i] - size[i])) << tx[i] << "," << ty[i];
    // Labels end on the sheet: their text length from their start.
    std::vector<double> lx, len;
    for (std::size_t i = svg.find("textLength=\""); i != std::string::npos; i = svg.find("textLength=\"", i + 1)) {
      // Goes back to the opening of the element holding this textLength, so that start and length
      // come from the same label.
      const std::size_t start = svg.rfind("<text ", i);
      len.push_back(std::stod(svg.substr(i + 12)));
      lx.push_back(std::stod(svg.substr(svg.find(" x=\"", start) + 4)));
    }
    ASSERT_FALSE(len.empty());
    for (std::size_t i = 0; i < len.size(); ++i) EXPECT_LE(lx[i] + len[i], kW) << lx[i];
    EXPECT_NE(svg.find("> %(H+)CH3COO-</text>"), std::string::npos);  // whole, beside its sample
    // The first stroke is the frame.
    const auto frame = Polylines(svg).front();
    // The bounds start inside out, so the first point of the frame replaces all four.
    double left = kW, right = 0, top = kH, bottom = 0;
    for (auto [x, y] : frame) {
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
    // A width of 20 cm is 200 mm, or 8000 units on the sheet.
    EXPECT_NEAR((right - left) / kMm, 10 * k.w_cm, 0.1);
    EXPECT_NEAR((bottom - top) / kMm, 10 * k.h_cm, 0.1);
  }
}

// hp2xx in true size draws the frame as the chosen centimetres say, at any
// paper size its default would take: the stream sets its scaling points.
TEST_F(PlotterTest, Hp2xxDrawsTheFrameAtTheChosenSize) {
  SmallGraph();
  struct Case {
    double w_cm, h_cm;
  } cases[] = {{20, 15}, {10, 10}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.w_cm);
    g_state.printing.plot_width_cm = k.w_cm;
    g_state.printing.plot_height_cm = k.h_cm;
    const std::string hpgl = Plot();
    // The scaling points span 10000 x 7200 units, or 250 x 180 mm. They hold a world of 25000 x
    // 24000 units, so the full frame of 20000 x 20000 comes out at 200 x 150 mm. Searching
    // backwards from position 0 accepts a match at the very start only.
    EXPECT_EQ(hpgl.rfind("IN;IP 603,521,10603,7721;LT;", 0), 0u);
    fs::path plt = BuildTemp("true_size.plt"), svg_file = BuildTemp("true_size.svg");
    std::ofstream(plt, std::ios::binary) << hpgl;
    fs::remove(svg_file);
    const std::string cmd = "hp2xx -q -t -m svg -f " + svg_file.string() + " " + plt.string() + " < /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(svg_file);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string svg = ss.str();
    // hp2xx writes points of 1/72 inch; its first path is the frame (pen 1's first stroke).
    const std::size_t d = svg.find("<path d=\"");
    ASSERT_NE(d, std::string::npos) << svg;
    std::string path = svg.substr(d + 9, svg.find('"', d + 9) - d - 9);
    // With the commas blanked, the path reads as a letter followed by two numbers; the loop below
    // ends at the first group that does not fit.
    std::replace(path.begin(), path.end(), ',', ' ');
    std::istringstream points(path);
    std::string op;
    double x = 0, y = 0, left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    while (points >> op >> x >> y) {
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
    // One point is 1/72 inch and an inch is 25.4 mm, so a 20 cm frame measures about 567 points.
    // The checks allow 2 percent, which is 4 mm on that width.
    const double w_mm = (right - left) * 25.4 / 72, h_mm = (bottom - top) * 25.4 / 72;
    EXPECT_NEAR(w_mm, 10 * k.w_cm, 0.02 * 10 * k.w_cm);
    EXPECT_NEAR(h_mm, 10 * k.h_cm, 0.02 * 10 * k.h_cm);
    EXPECT_NEAR(w_mm / h_mm, k.w_cm / k.h_cm, 0.02 * k.w_cm / k.h_cm);
  }
}

// Eight curves are enough to see both cycles wrap: with 4 pens curve 5 returns to pen 1, and with
// 7 line types curve 8 is solid again like curve 1.
TEST_F(PlotterTest, PensAndLineTypesOfCurves) {
  StandardAxes();
  for (int c = 1; c <= 8; ++c) PutCurve(c, 2, "", {{1, c}, {2, c + 1}});
  EXNCOURBE = 8;
  std::string s = Plot();
  std::vector<std::string> curves;  // each curve's text from its pen to its end
  // Starting at the title label passes over the pen choice made for the frame, and SP 0, which
  // puts the pen away, is not taken for a curve.
  for (std::size_t i = s.find("LB Kemitrax"); (i = s.find("SP ", i)) != std::string::npos;) {
    if (s[i + 3] == '0') {
      ++i;
      continue;
    }
    std::size_t end = s.find("PU;SP 0;", i);
    curves.push_back(s.substr(i, end - i));
    // Resumes at the end mark; the SP 0 inside it is then stepped over by the branch above.
    i = end;
  }
  ASSERT_EQ(curves.size(), 8u);
  const char* pens[] = {"SP 1;", "SP 2;", "SP 3;", "SP 4;", "SP 1;", "SP 2;", "SP 3;", "SP 4;"};
  const char* types[] = {"LT;SM;", "LT;LT6,6;", "LT;LT5,5;", "LT;LT4,4;",
                         "LT;LT3,3;", "LT;LT2,2;", "LT;LT1,.8;", "LT;SM;"};
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(curves[c].rfind(pens[c], 0), 0u) << c + 1 << ": " << curves[c];
    EXPECT_NE(curves[c].find(types[c]), std::string::npos) << c + 1;
  }
  // One LT comes from the opening of the stream, one from the reset before each of the 8 curves,
  // and one more from each of curves 2 to 7, which set a dashed type.
  EXPECT_EQ(Count(s, "LT"), 1 + 8 + 6);
}

// A stored value of 0 marks a gap: the third point sends no move of its own, the pen goes up after
// (2, 2), and (4, 4) is reached without a stroke.
TEST_F(PlotterTest, ZeroValueLiftsThePen) {
  StandardAxes();
  PutCurve(1, 2, "", {{1, 1}, {2, 2}, {3, 0}, {4, 4}});
  EXNCOURBE = 1;
  std::string s = Plot();
  EXPECT_NE(s.find("VS 5;PA   1000.00,   1000.00;PD;PA   2000.00,   2000.00;PD;PU;PA   4000.00,   4000.00;PD;PU;SP 0;"),
            std::string::npos)
      << s;
}

// Each point is approached with the pen up and then gets one PD, which under SM stamps the symbol
// without joining the points.
TEST_F(PlotterTest, MeasuredPointsAreSymbolsWithoutSample) {
  StandardAxes();
  PutCurve(1, 2, "m", {{1, 1}, {2, 2}}, 1);
  EXNCOURBE = 1;
  std::string s = Plot();
  EXPECT_NE(s.find("SM*;VS 5;PU;PA   1000.00,   1000.00;PD;PU;PA   2000.00,   2000.00;PD;PU;SP 0;"), std::string::npos)
      << s;
  // At full width a curve's sample stroke ends at x 23000, so the absence of that number shows
  // that no sample was drawn.
  EXPECT_EQ(s.find("23000"), std::string::npos);
  EXPECT_EQ(s.find("pKi"), std::string::npos);  // no simulated curve: no constants
}

TEST_F(PlotterTest, LegendOnOneOrTwoLines) {
  SmallGraph();
  // The first line takes 80 characters. A legend of exactly 80 must not open a second line, and
  // one of 100 puts its last 20 there.
  for (int len : {80, 100}) {
    std::string legend;
    for (int i = 0; i < len; ++i) legend += static_cast<char>('a' + i % 26);
    LEGENDE = legend;
    std::string s = Plot();
    EXPECT_NE(s.find("PA -1000,-1500;LB" + legend.substr(0, 80) + kEtx), std::string::npos);
    EXPECT_EQ(s.find("PA -1000,-2200;LB") != std::string::npos, len > 80);
    if (len > 80) {
      EXPECT_NE(s.find("PA -1000,-2200;LB" + legend.substr(80) + kEtx), std::string::npos);
    }
  }
}

TEST_F(PlotterTest, ConstantsBlock) {
  SmallGraph();
  PNPK[1] = 2;
  // A constant of 0 keeps its place in the block but its label is blank, as the entry at y 600
  // shows.
  PPKA[1][2] = 0;
  // With two constants the acid's name is expected from entry 5, although entry 4 still holds the
  // one set by SmallGraph.
  CTNOM[5] = "AH2";
  NCPLX = 1;
  PPKD[1] = 3.5;
  CTNOM[33] = "CuL";
  // Searched for as one unbroken run, so the order of the labels is checked as well, with nothing
  // allowed between them.
  std::string want = "SI .1,.15;PA -3000,0;LB pKi =  14.00" + kEtx + "PA -3000,1000;LB  4.8;" + kEtx +
                     "PA -3000,600;LB " + kEtx + "PA -3000,1400;LB AH2" + kEtx + "PA -3000,2000;LB   3.50" + kEtx +
                     "PA -3000,2400;LB CuL" + kEtx;
  std::string s = Plot();
  EXPECT_NE(s.find(want), std::string::npos) << s;
  g_state.printing.annotate = false;
  EXPECT_EQ(Plot().find("pKi"), std::string::npos);
}

TEST_F(PlotterTest, SecondOrdinate) {
  SmallGraph();
  // Equal limits mean that there is no second ordinate. The factor is preset to 7 to show that the
  // plot itself puts it back to 0.
  YMIN2 = 5;
  YMAX2 = 5;
  FEY2 = 7;
  std::string s = Plot();
  EXPECT_EQ(FEY2, 0);
  EXPECT_EQ(s.find("20100"), std::string::npos);
  // A range with no curve of the second ordinate: ticks, and a title naming nothing.
  YMIN2 = 0;
  YMAX2 = 10;
  s = Plot();
  // 20000 units over a range of 10 give 2000 per unit; the ticks reach x 20100, just outside the
  // frame's right edge at 20000.
  EXPECT_EQ(FEY2, 2000);
  EXPECT_EQ(Count(s, "PD;PA   20100.00,"), 9);
  EXPECT_NE(s.find("PA   19500.00,  20500.00;LB " + kEtx), std::string::npos);
}

// Takes the bytes, and presses Esc on the keyboard once it has seen `when`.
class EscLine final : public SerialLine {
 public:
  explicit EscLine(std::string when) : when_(std::move(when)) {}
  void Init(std::uint8_t) override {}
  bool TransmitterReady() override { return true; }
  void SetDtrRts(bool) override {}
  bool CtsDsr() override { return true; }
  void Send(std::uint8_t b) override {
    sent += static_cast<char>(b);
    // Tested after each byte, so the key is pushed as the last byte of the trigger arrives;
    // pressed_ limits it to one press even though the trigger text can recur.
    if (!pressed_ && sent.ends_with(when_)) {
      pressed_ = true;
      PushKey(27);
    }
  }
  bool DataReady() override { return false; }
  std::uint8_t Receive() override { return 0; }
  std::string Describe() const override { return "esc"; }
  std::string sent;

 private:
  std::string when_;
  bool pressed_ = false;
};

TEST_F(PlotterTest, EscapeDuringGraduationSendsOneMoreCommand) {
  SmallGraph();
  auto line = std::make_unique<EscLine>("XT;");
  EscLine* esc = line.get();
  // The new line takes the place of the loopback one on COM1. The plot is therefore run directly,
  // since Plot() would read the loopback line.
  AttachSerialPort(1, std::move(line));
  Run([] { TRACEUR(); });
  EXPECT_TRUE(g_state.printing.abort);
  // Esc is seen before the next command, which still goes out.
  std::string tail = esc->sent.substr(esc->sent.find("XT;"));
  // After the abort not even the closing pen commands follow: the stream stops with the one
  // command that was already on its way.
  EXPECT_EQ(tail, "XT;SI .1,.15;");
  EXPECT_TRUE(BarShows(Cp437("Tracé interrompu (COM1)")));
}

TEST_F(PlotterTest, AbortBeforeThePlotSendsNothing) {
  SmallGraph();
  g_state.printing.abort = true;
  EXPECT_EQ(Plot(), "");
  EXPECT_EQ(loop->inits(), 1);  // the port is still opened and closed
}

TEST_F(PlotterTest, ConfigurationRefusals) {
  SmallGraph();
  struct Case {
    int index, value;
    const char* message;
  } cases[] = {
      {3, 0, "Pas de traceur configuré (conf.fic, ligne 3 : port série 1 à 4)"},
      {3, 5, "Port série du traceur invalide : 5 (conf.fic, ligne 3 : 1 à 4)"},
      {1, 0, "Nombre de plumes invalide : 0 (conf.fic, ligne 1 : 1 ou plus)"},
      {4, 1000, "Vitesse du traceur invalide : 1000 (conf.fic, ligne 4 : 150, 300, 600, 1200, 2400, 4800 ou 9600)"},
      {5, 9, "Bits de données du traceur invalides : 9 (conf.fic, ligne 5 : 5 à 8)"},
      {6, 4, "Parité du traceur invalide : 4 (conf.fic, ligne 6 : 1, 2 ou 3)"},
      {7, 2, "Bits d'arrêt du traceur invalides : 2 (conf.fic, ligne 7 : 0 ou 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The valid value is put back after each case, so every refusal has a single cause.
    integer kept = PAR[c.index];
    PAR[c.index] = static_cast<integer>(c.value);
    EXPECT_EQ(Plot(), "");
    // A refused configuration is caught before the port is opened, unlike an abort set beforehand,
    // which still initializes it once.
    EXPECT_EQ(loop->inits(), 0);
    EXPECT_TRUE(BarShows(Cp437(c.message)));
    PAR[c.index] = kept;
  }
  PAR[6] = 3;
  PAR[7] = 1;
  PAR[5] = 7;
  PAR[4] = 1200;
  Plot();
  // 1200 baud (100), parity code 3 (11), stop bit code 1 (1) and 7 data bits (10) make 1001 1110.
  EXPECT_EQ(loop->settings(), 0x9E);
}

TEST_F(PlotterTest, StalledPlotterAsksAndEscapeAbandons) {
  SmallGraph();
  // The transmitter never becomes ready, so the first byte already stalls. The key x asks for
  // another full wait and Esc then gives up, which takes at least two stall periods in all.
  loop->tx_ready = false;
  Keys("\"x\" Esc");
  std::uint64_t t0 = ClockMs();
  EXPECT_EQ(Plot(), "");
  EXPECT_TRUE(g_state.printing.abort);
  EXPECT_GE(ClockMs() - t0, 2 * kAuxStallMs);  // a key other than Esc waited once more
  EXPECT_TRUE(BarShows(Cp437("Tracé interrompu (COM1)")));
}

TEST_F(PlotterTest, StallMessageNamesThePort) {
  SmallGraph();
  PAR[3] = 2;
  AttachSerialPort(2, std::make_unique<NoLine>());
  bool shown = false;
  // The message is on the bar while the plot waits for a key.
  WaitHook hook(presenter(), [&](Machine&) {
    // Once seen, the message stays noted, whatever the bar shows at a later wait. BarShows
    // restores the pixels, so looking from inside the hook leaves the picture unchanged.
    shown = shown || BarShows(Cp437("Le traceur ne répond pas (COM2) : une touche pour réessayer, Esc pour abandonner"));
  });
  M().SetPresenter(&hook);
  Keys("Esc");
  Run([] { TRACEUR(); });
  // The hook is a local object, so the machine must be given its usual presenter again before the
  // test returns.
  M().SetPresenter(&presenter());
  EXPECT_TRUE(shown);
}

TEST_F(PlotterTest, EmulatedPlotterOnDefaultPortWritesTheFiles) {
  SmallGraph();
  fs::path dir = BuildTemp("session");
  // An empty folder makes the numbering of the traces start at 001, the name expected below.
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path cwd = fs::current_path();
  // The default destination is a relative name, so the files land in the current folder. The old
  // folder is restored before the assertions, because a failed ASSERT leaves the test at once.
  fs::current_path(dir);
  ResetSerialPorts();  // COM1 back to plotter:trace-%03d
  g_state.printing.plot_width_cm = 10;
  Run([] { TRACEUR(); });
  fs::current_path(cwd);
  ASSERT_TRUE(fs::exists(dir / "trace-001.plt"));
  ASSERT_TRUE(fs::exists(dir / "trace-001.svg"));
  EXPECT_TRUE(BarShows(Cp437("Tracé terminé (COM1) - Tracé enregistré : trace-001.plt et trace-001.svg")));
  std::ifstream in(dir / "trace-001.svg");
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("</svg>"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// A titration simulated from the main menu by keys, then plotted 10 x 15 cm
// on the default COM1 (the emulated plotter) while the main menu waits with
// the graph on the screen.
class PlotSession : public ProgramTest {};

TEST_F(PlotSession, TitrationPlottedToFiles) {
  StartUp();
  ASSERT_EQ(PAR[3], 1);  // the installed conf.fic puts the plotter on COM1
  fs::path dir = BuildTemp("titration");
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path cwd = fs::current_path();
  fs::current_path(dir);
  ResetSerialPorts();
  bool graph_seen = false, plotted = false;
  // Called whenever the program waits for a key. The first wait with IAIDE at 6 only notes that
  // the graph has been reached; the plot is made at the following wait, and later ones do nothing.
  WaitHook hook(presenter(), [&](Machine&) {
    if (plotted) return;
    if (!graph_seen) {
      graph_seen = IAIDE == 6;
      return;
    }
    g_state.printing.plot_width_cm = 10;
    g_state.printing.plot_height_cm = 15;
    TRACEUR();
    plotted = true;
  });
  Keys(EthanoicAcidPhCurve() + " Enter");  // graph menu: leave
  M().SetPresenter(&hook);
  Run(MainMenuLoop);
  M().SetPresenter(&presenter());
  fs::current_path(cwd);
  ASSERT_TRUE(plotted);
  ASSERT_TRUE(fs::exists(dir / "trace-001.plt"));
  ASSERT_TRUE(fs::exists(dir / "trace-001.svg"));
  std::ifstream in(dir / "trace-001.plt", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string hpgl = ss.str();
  // The width of 10 cm halves the frame's x to 10000, while 15 cm is the full height and leaves y
  // at 20000. The scaling commands are the same for every size.
  EXPECT_EQ(hpgl.rfind("IN;IP 603,521,10603,7721;LT;VS 10;SC -3000,22000,-3000,21000;SP 1;PU 0,0;PD;PA 0,  20000.00   10000.00,",
                       0),
            0u);
  EXPECT_NE(hpgl.find("LB pH\x03"), std::string::npos);           // the curve's sample label
  EXPECT_NE(hpgl.find("LB  4.8;\x03"), std::string::npos);        // the acid's pKa
  EXPECT_NE(hpgl.find("PU;PA 0,0;SP 0;"), std::string::npos);     // closed
  // A rough lower bound on the number of commands, so that a stream cut short does not pass on its
  // first and last parts alone.
  EXPECT_GT(std::count(hpgl.begin(), hpgl.end(), ';'), 200);
  EXPECT_EQ(HpglToSvg(hpgl).ignored, 0);
  fs::remove_all(dir);
}

TEST(ProgramOptions, SerialDestinations) {
  std::string program = KX_PROGRAM;
  fs::path out = BuildTemp("options.txt");
  // Runs the real program through the shell and returns its exit code with standard output and
  // error merged. The code is -1 if the process did not exit normally.
  auto run = [&](const std::string& args) {
    int rc = std::system((program + " " + args + " > " + out.string() + " 2>&1 < /dev/null").c_str());
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    return std::make_pair(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ss.str());
  };
  auto [help_rc, help] = run("--help");
  EXPECT_EQ(help_rc, 0);
  EXPECT_NE(help.find("--com1 DEST"), std::string::npos);
  EXPECT_NE(help.find("plotter:trace-%03d"), std::string::npos);
  // The file name pattern must be one that takes a number, so %s is refused with exit code 2 and a
  // message naming the option.
  auto [bad_rc, bad] = run("--com2 plotter:%s");
  EXPECT_EQ(bad_rc, 2);
  EXPECT_NE(bad.find("--com2"), std::string::npos);
  EXPECT_NE(bad.find("invalide"), std::string::npos);
  auto [tty_rc, tty] = run("--com3 tty:/nonexistent/ttyS9");
  EXPECT_EQ(tty_rc, 2);
  EXPECT_NE(tty.find("/nonexistent/ttyS9 : fichier ou dossier introuvable"), std::string::npos) << tty;
  // A file the plot could not be written to stops the start, not the plot.
  auto [file_rc, file] = run("--com1 file:/nonexistent/x");
  EXPECT_EQ(file_rc, 2);
  EXPECT_NE(file.find("--com1 : impossible d'écrire /nonexistent/x : fichier ou dossier introuvable"), std::string::npos)
      << file;
}

}  // namespace
}  // namespace kx
