// The digitising tablet: the record filter, the calibration, the command
// band, whole acquisitions on an in-memory line, a silent tablet, and one
// acquisition through a pseudo-terminal pair fed by the tablet simulator.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "experiment/tablet.h"
#include "experiment_fixture.h"
#include "app/main_program.h"
#include "frame/state.h"
#include "graphics/graphics.h"
#include "platform/cp437.h"
#include "platform/headless/headless_presenter.h"
#include "platform/keyboard.h"
#include "platform/mouse_tablet.h"
#include "platform/serial.h"
#include "platform/system.h"
#include "tablet_script.h"

namespace kx {
namespace {

// A record as the simulator sends it: status and fields, the body padded to
// 50 characters, after a line end.
std::string Rec(std::string status_and_fields) {
  status_and_fields.resize(1 + kTabletBody, ' ');
  return "\r\n" + status_and_fields;
}

std::vector<TabletRecord> ReadAll(const std::string& text) {
  TabletRecordReader reader;
  std::vector<TabletRecord> out;
  for (char c : text)
    if (reader.Feed(c)) out.push_back(reader.record());
  return out;
}

struct RecordCase {
  const char* what;
  std::string text;
  bool valid;
  int x, y;
  bool pressed;
};

TEST(TabletRecords, FilterTable) {
  const std::string pad40(40, ' ');
  const std::vector<RecordCase> cases = {
      {"plain, button up", Rec("U+01234+05678"), true, 1234, 5678, false},
      {"status 4", Rec("4+00001-00002"), true, 1, -2, true},
      {"status D", Rec("D-12345+00000"), true, -12345, 0, true},
      {"status d", Rec("d+00010+00020"), true, 10, 20, true},
      {"status T", Rec("T+00010+00020"), true, 10, 20, true},
      {"status t is not pressed", Rec("t+00010+00020"), true, 10, 20, false},
      {"a comma between the fields", Rec("U+01234,-00567"), true, 1234, -567, false},
      {"letters and blanks are dropped", Rec("UX:+01 234 Y:+05 678"), true, 1234, 5678, false},
      {"blanks and * before the status", "\r\n \t*" + Rec("D+00001+00002").substr(2), true, 1, 2, true},
      {"a leading + is taken as the status", Rec("+01234+05678"), false, 0, 0, false},
      {"no sign first", Rec("U01234+05678"), false, 0, 0, false},
      {"four digits leave a blank", Rec("U+1234+05678"), false, 0, 0, false},
      {"a point in x", Rec("U+012.4+05678"), false, 0, 0, false},
      {"a slash in y", Rec("U+01234+056/8"), false, 0, 0, false},
      {"no second field", Rec("U+01234"), false, 0, 0, false},
      {"six digits: x keeps the first five", Rec("U+012345+05678"), true, 1234, 5678, false},
      {"beyond 16 bits", Rec("U+40000+00001"), false, 0, 0, false},
      {"only 49 characters are looked at", Rec("U" + pad40 + "+0123+05678"), false, 0, 0, false},
      {"at most 19 kept", Rec("U+0123456789012345678+00001"), false, 0, 0, false},
  };
  for (const RecordCase& c : cases) {
    auto got = ReadAll(c.text);
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(got[0].valid, c.valid) << c.what;
    if (!c.valid) continue;
    EXPECT_EQ(got[0].x, c.x) << c.what;
    EXPECT_EQ(got[0].y, c.y) << c.what;
    EXPECT_EQ(got[0].pressed, c.pressed) << c.what;
  }
  // Nothing counts before the first carriage return.
  EXPECT_TRUE(ReadAll("U+01234+05678" + std::string(50, ' ')).empty());
}

TEST(TabletCalibration, ZeroAndNinetyDegrees) {
  struct Case {
    const char* what;
    integer p[6];   // P0, P1, P2
    integer pen[2];
  };
  // Paper graph x 0..10, y 0..14; the pen on the paper point (5, 7).
  const Case cases[] = {
      {"square on the tablet", {1000, 1000, 21000, 1000, 1000, 15000}, {11000, 8000}},
      {"turned 90 degrees, x axis upwards", {5000, 5000, 5000, 25000, -9000, 5000}, {-2000, 15000}},
      {"turned 90 degrees, x axis downwards", {5000, 25000, 5000, 5000, 19000, 25000}, {12000, 15000}},
  };
  for (const Case& k : cases) {
    TabletCalibration cal;
    ASSERT_TRUE(cal.SetXAxis(k.p[0], k.p[1], k.p[2], k.p[3], 10)) << k.what;
    ASSERT_TRUE(cal.SetYAxis(k.p[4], k.p[5], 14)) << k.what;
    double x = 0, y = 0;
    cal.Map(k.pen[0], k.pen[1], x, y);
    EXPECT_NEAR(x, 5, 1e-12) << k.what;
    EXPECT_NEAR(y, 7, 1e-12) << k.what;
    cal.Map(k.p[0], k.p[1], x, y);
    EXPECT_EQ(x, 0) << k.what;
    EXPECT_EQ(y, 0) << k.what;
  }
}

// Reference points too close for an axis: a second point near the first, a
// third near their line (a slip of the puck), at the tolerance's edge.
TEST(TabletCalibration, NearlyDegenerateReferencePointsAreRefused) {
  struct XCase {
    const char* what;
    integer x1, y1;
    bool taken;
  };
  const XCase x_cases[] = {
      {"on the origin", 1000, 1000, false},
      {"5 units off (a slip)", 1005, 1003, false},
      {"199 units off", 1199, 1000, false},
      {"120, 160: 200 units off", 1120, 1160, true},
      {"a paper graph's length off", 21000, 1000, true},
  };
  for (const XCase& k : x_cases) {
    TabletCalibration cal;
    EXPECT_EQ(cal.SetXAxis(1000, 1000, k.x1, k.y1, 10), k.taken) << k.what;
  }
  struct YCase {
    const char* what;
    integer x2, y2;
    bool taken;
  };
  // x axis from (0, 0) towards (3000, 4000): unit normal (-0.8, 0.6).
  const YCase y_cases[] = {
      {"beyond P1 on its line", 6000, 8000, false},
      {"behind P0", -3000, -4000, false},
      {"next to P0", 30, 0, false},
      {"199.4 units off the line", 2840, 4119, false},  // |3000 * 4119 - 4000 * 2840| / 5000
      {"200 units off the line", 2840, 4120, true},     // P1 + 200 * (-0.8, 0.6)
      {"square", -4000, 3000, true},
  };
  for (const YCase& k : y_cases) {
    TabletCalibration cal;
    ASSERT_TRUE(cal.SetXAxis(0, 0, 3000, 4000, 10));
    EXPECT_EQ(cal.SetYAxis(k.x2, k.y2, 14), k.taken) << k.what;
  }
}

TEST(TabletCommandBand, ZonesAndTheirBorders) {
  struct Case {
    double wx, wy;
    TabletZone zone;
  };
  const Case cases[] = {
      {6699.9, 21000, TabletZone::kFinish},   {0, 20000.5, TabletZone::kFinish},
      {6700, 21000, TabletZone::kBorder},     {6700.1, 21000, TabletZone::kRemove},
      {13299.9, 22000, TabletZone::kRemove},  {13300, 21000, TabletZone::kBorder},
      {13300.1, 21000, TabletZone::kAbandon}, {20000, 22000, TabletZone::kAbandon},
      {3000, 20000, TabletZone::kPlot},       {10000, 0, TabletZone::kPlot},
  };
  for (const Case& c : cases) EXPECT_EQ(TabletZoneAt(c.wx, c.wy), c.zone) << c.wx << " " << c.wy;
  double wx = 0, wy = 0;
  TabletWorld(11, 16, 0, 10, 0, 14, wx, wy);  // beyond the band: held at its top
  EXPECT_EQ(wx, 20000);
  EXPECT_EQ(wy, 22000);
  TabletWorld(-1, -1, 0, 10, 0, 14, wx, wy);
  EXPECT_EQ(wx, 0);
  EXPECT_EQ(wy, 0);
  TabletWorld(5, 1, 0, 10, 1, 1, wx, wy);  // an empty y range
  EXPECT_EQ(wx, 10000);
  EXPECT_EQ(wy, 0);
}

// --- Acquisitions on the experimental graph --------------------------------------

// Paper graph v 0..10 ml, pH 0..14 laid square on the tablet: x = (X - 10000)
// / 2000, y = (Y - 10000) / 1000.
constexpr integer kX0 = 10000, kY0 = 10000;
integer TX(double x) { return static_cast<integer>(kX0 + x * 2000); }
integer TY(double y) { return static_cast<integer>(kY0 + y * 1000); }

// The pen's records: a move settles (the first reading after a jump is
// refused as unstable, the next two stand still), a press is one record.
class Pen {
 public:
  Pen& Move(double x, double y, int n = 3) {
    for (int i = 0; i < n; ++i) Add('U', TX(x), TY(y));
    script_ += "move " + std::to_string(TX(x)) + " " + std::to_string(TY(y)) + " " + std::to_string(n) + "\n";
    return *this;
  }
  Pen& Press(double x, double y) {
    Add('D', TX(x), TY(y));
    script_ += "press " + std::to_string(TX(x)) + " " + std::to_string(TY(y)) + "\n";
    return *this;
  }
  // A point of the curve: settle, press.
  Pen& Point(double x, double y) { return Move(x, y).Press(x, y); }
  Pen& Calibrate() { return Point(0, 0).Point(10, 0).Point(0, 14); }
  // The command band above the plot square (y = 15): finish, remove, abandon.
  Pen& Finish() { return Point(1, 15); }
  Pen& Remove() { return Point(5, 15); }
  Pen& Abandon() { return Point(9, 15); }
  const std::string& text() const { return text_; }
  // The same as a script of the tablet simulator.
  const std::string& script() const { return script_; }

 private:
  void Add(char status, int x, int y) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%+06d%+06d", status, x, y);
    text_ += Rec(buf);
  }
  std::string text_, script_;
};

class Tablet : public ExperimentTest {
 protected:
  void SetUp() override {
    ExperimentTest::SetUp();
    PAR[8] = 2;
    auto line = std::make_unique<LoopbackLine>();
    loop = line.get();
    AttachSerialPort(2, std::move(line));
  }
  void TearDown() override {
    ResetSerialPorts();
    ExperimentTest::TearDown();
  }
  void Feed(const Pen& pen) {
    for (char c : pen.text()) loop->input.push_back(static_cast<std::uint8_t>(c));
  }
  // Main menu entry 2, entry mode 3, setup accepted, no legend.
  static constexpr const char* kToTheTablet = "Right Enter Down Down Enter Enter";

  LoopbackLine* loop = nullptr;
};

// Passes everything on, and looks at the screen each time the program waits
// for the line.
class WatchWaits final : public Presenter {
 public:
  WatchWaits(Presenter& inner, std::function<void()> look) : inner_(inner), look_(std::move(look)) {}
  void WaitForKey(Machine& m) override { inner_.WaitForKey(m); }
  void PollInput(Machine& m) override { inner_.PollInput(m); }
  void WaitForInput(Machine& m, int fd, std::uint32_t ms) override {
    look_();
    inner_.WaitForInput(m, fd, ms);
  }
  std::uint64_t NowMs() override { return inner_.NowMs(); }
  void Delay(std::uint32_t ms) override { inner_.Delay(ms); }
  void Sound(unsigned hz) override { inner_.Sound(hz); }
  void NoSound() override { inner_.NoSound(); }
  void Bell() override { inner_.Bell(); }
  void ProgramEnds(Machine& m, int code) override { inner_.ProgramEnds(m, code); }

 private:
  Presenter& inner_;
  std::function<void()> look_;
};

TEST_F(Tablet, ReadingsInOrderAcrossReadingsAndTheStabilityTest) {
  Pen pen;
  pen.Move(0, 0, 1).Move(0.0145, 0.029, 1);  // 29 units from the first: accepted
  pen.Move(0.03, 0.029, 2);                   // 30 in x: refused once, then accepted
  Feed(pen);
  TabletLink link;
  ASSIGNAUX(link.file, 1, 7, 0, 1, 8);
  integer X = kX0, Y = kY0, b = 1;
  const std::uint64_t t0 = ClockMs();
  ASSERT_TRUE(LITTABLETTE(link, X, Y, b));
  EXPECT_EQ(X, kX0);
  EXPECT_EQ(b, 0);
  ASSERT_TRUE(LITTABLETTE(link, X, Y, b));
  EXPECT_EQ(X, kX0 + 29);
  EXPECT_EQ(Y, kY0 + 29);
  ASSERT_TRUE(LITTABLETTE(link, X, Y, b));
  EXPECT_EQ(X, kX0 + 60);
  EXPECT_TRUE(loop->input.empty());
  EXPECT_EQ(link.file.position, link.file.end);
  EXPECT_GE(ClockMs() - t0, 4u * 2);  // 2 ms after each of the four records
}

TEST_F(Tablet, FivePointsRemoveOneFinishAndKeep) {
  Pen pen;
  pen.Calibrate();
  pen.Point(4, 5.5).Remove();  // one point: nothing to remove
  pen.Point(1, 3).Point(3, 7).Point(2, 9).Point(5, 11);
  pen.Remove();
  pen.Finish();
  Feed(pen);
  Session(std::string(kToTheTablet) + " \"n\"", [&] {
    EXPECT_EQ(presenter().bells(), 6);  // each reference point, the Ymax prompt, twice at the end
    EXPECT_TRUE(BarShows(TMM[32].str()));
    ASSERT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(TYPECOURBE[1], 2);
    EXPECT_EQ(XEI[1][1], 1);
    EXPECT_EQ(XEI[2][1], 10);
    EXPECT_EQ(YEI[1][1], 2);
    EXPECT_EQ(Points(1), (std::vector<XY>{{1, 3}, {2, 9}, {3, 7}, {4, 5.5}}));
    EXPECT_EQ(XEI[3][1], 2000);
    EXPECT_EQ(YEI[3][1], 4286);  // 3 x 20000 / 14
    EXPECT_EQ(XE[7][1], 0.0);
    EXPECT_EQ(YEI[7][1], 0);
  });
  EXPECT_TRUE(loop->input.empty());
}

TEST_F(Tablet, TheRemovedRowTakesTheNextPointAndARepeatedPressIsIgnored) {
  Pen pen;
  pen.Calibrate();
  pen.Point(1, 2).Point(2, 3).Point(3, 4).Press(3, 4);  // pressed twice in place
  pen.Remove().Point(0, 1);                            // first point at x = 0 (wx 0)
  pen.Point(2.5, 1).Finish();                          // same y as the point before
  Feed(pen);
  Session(std::string(kToTheTablet) + " \"N\"", [] {
    ASSERT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(Points(1), (std::vector<XY>{{0, 1}, {1, 2}, {2, 3}}));
  });
}

// The line queues every record a held button repeats: one press in the
// remove zone removes one point, whatever its length.
TEST_F(Tablet, OneRemovalPerPress) {
  struct Case {
    const char* what;
    std::function<void(Pen&)> presses;
    std::vector<XY> left;
  };
  const Case cases[] = {
      {"one short press", [](Pen& p) { p.Remove(); }, {{1, 3}, {2, 9}}},
      {"one press held for five records",
       [](Pen& p) { p.Move(5, 15).Press(5, 15).Press(5, 15).Press(5, 15).Press(5, 15).Press(5, 15); },
       {{1, 3}, {2, 9}}},
      {"two presses", [](Pen& p) { p.Remove().Remove(); }, {{1, 3}}},
      {"pressed, released in place, pressed", [](Pen& p) { p.Remove().Move(5, 15, 1).Press(5, 15); }, {{1, 3}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Restart();
    StartUp();
    PAR[8] = 2;
    loop->input.clear();
    Pen pen;
    pen.Calibrate().Point(1, 3).Point(2, 9).Point(3, 7);
    k.presses(pen);
    pen.Finish();
    Feed(pen);
    Session(std::string(kToTheTablet) + " \"N\"", [&] {
      ASSERT_EQ(EXNCOURBE, 1);
      EXPECT_EQ(Points(1), k.left);
    });
  }
}

// The pen resting on the point it has just stored: the point keeps its mark.
TEST_F(Tablet, ThePenOnTheLastPointLeavesItsMarkShown) {
  Pen pen;
  pen.Calibrate().Point(2, 4).Move(2, 4, 5);
  Feed(pen);
  Keys(std::string(kToTheTablet) + " wait:100 Esc \"N\"");
  int looks = 0;
  bool marked = false;
  WatchWaits watch(presenter(), [&] {
    if (looks++ > 0) return;
    integer px = 0, py = 0;
    PCE(4000, 5714, px, py);
    marked = M().fb.at(px, py) != 0 && M().fb.at(px + 5, py) != 0;
  });
  M().SetPresenter(&watch);
  EXPECT_EQ(Run(MainMenuLoop), 0);
  M().SetPresenter(&presenter());
  EXPECT_GT(looks, 0);
  EXPECT_TRUE(marked);
  EXPECT_EQ(Points(1), (std::vector<XY>{{2, 4}}));
}

TEST_F(Tablet, TheCommandCellsMarksAndTheFinishQuestion) {
  Pen pen;
  pen.Calibrate().Point(2, 4).Point(1, 5).Move(6.5, 6.3).Finish();
  Feed(pen);
  Session(kToTheTablet, [] {
    EXPECT_TRUE(CellShows(3, 1, 0, true, TMC[37].str()));
    EXPECT_TRUE(CellShows(3, 2, 0, true, TMC[40].str()));
    EXPECT_TRUE(CellShows(3, 3, 0, true, TMC[21].str()));
    EXPECT_TRUE(BarShows(TML[45].str()));
    // Each stored point keeps the small cross of measured points, as the
    // keyboard's entry draws it; nothing where the pen only passed.
    for (auto [wx, wy] : {std::pair{4000, 5714}, std::pair{2000, 7143}, std::pair{13000, 9000}}) {
      integer px = 0, py = 0;
      PCE(wx, wy, px, py);
      EXPECT_EQ(M().fb.at(px, py) != 0, wx != 13000) << wx;
      EXPECT_EQ(M().fb.at(px + 2, py) != 0, wx != 13000) << wx;
      EXPECT_EQ(M().fb.at(px + 4, py), 0) << wx;  // where only the large cross reaches
    }
    EXPECT_EQ(XEI[3][1], 4000);
    EXPECT_EQ(YEI[4][1], 7143);
  });
}

TEST_F(Tablet, FinishThenCorrectAtTheKeyboard) {
  Pen pen;
  pen.Calibrate().Point(2, 4).Point(1, 5).Finish();
  Feed(pen);
  // Yes: the keyboard entry of the same column opens on the first point;
  // its end field keeps the curve.
  Session(std::string(kToTheTablet) + " \"o\"" + kKeep, [] {
    ASSERT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(Points(1), (std::vector<XY>{{1, 5}, {2, 4}}));
  });
}

// The plot square as it is on the screen.
std::vector<std::uint8_t> PlotArea() {
  const Framebuffer& fb = M().fb;
  return std::vector<std::uint8_t>(fb.pixels.begin() + 14 * fb.width, fb.pixels.begin() + 420 * fb.width);
}

TEST_F(Tablet, AbandonLeavesTheColumnEmptyAndNoMark) {
  std::vector<std::uint8_t> empty_graph, after;
  // The same graph with no new curve (entry mode 4).
  Session("Right Enter Down Down Down Enter Enter", [&] { empty_graph = PlotArea(); });
  Restart();
  StartUp();
  PAR[8] = 2;
  Pen pen;
  pen.Calibrate().Point(2, 4).Point(1, 5).Press(1, 5).Move(3, 3).Abandon();
  Feed(pen);
  Session(kToTheTablet, [&] {
    EXPECT_EQ(EXNCOURBE, 0);
    EXPECT_EQ(TYPECOURBE[1], 0);
    for (int r = 1; r <= 250; ++r) {
      EXPECT_EQ(XE[r][1], 0.0);
      EXPECT_EQ(YEI[r][1], 0);
    }
    after = PlotArea();
  });
  EXPECT_TRUE(after == empty_graph);
}

TEST_F(Tablet, DegenerateCalibrationIsAskedAgain) {
  Pen pen;
  pen.Point(0, 0).Press(0, 0);  // Xmax pressed on the origin: refused
  pen.Point(10, 0);
  pen.Point(20, 0);             // Ymax on the x axis: refused
  pen.Point(0, 14).Point(3, 3).Finish();
  Feed(pen);
  Session(std::string(kToTheTablet) + " \"N\"", [] {
    ASSERT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(Points(1), (std::vector<XY>{{3, 3}}));
  });
}

TEST_F(Tablet, NoTabletConfiguredSaysWhichLine) {
  PAR[8] = 0;
  Session(kToTheTablet, [] {
    EXPECT_TRUE(BarShows(Cp437(
        "Pas de tablette configurée (conf.fic, ligne 10 : port série de la tablette, 1 = COM1)" +
        std::string(kTabletAnyKey))));
  });
  EXPECT_EQ(EXNCOURBE, 0);
  PAR[8] = 2;
  PAR[9] = 1000;
  integer baud = 0, parity = 0;
  EXPECT_EQ(TabletConfiguration(baud, parity),
            "Vitesse de la tablette invalide : 1000 (conf.fic, ligne 11 : 150, 300, 600, 1200, 2400, 4800 ou 9600)");
}

// Passes everything on, and at the first poll at or after each given time
// runs what was asked for then.
class Timed final : public Presenter {
 public:
  explicit Timed(Presenter& inner) : inner_(inner) {}
  void At(std::uint64_t ms, std::function<void(Machine&)> f) { events_.emplace_back(ms, std::move(f)); }
  void WaitForKey(Machine& m) override { inner_.WaitForKey(m); }
  void PollInput(Machine& m) override {
    while (next_ < events_.size() && NowMs() >= events_[next_].first) events_[next_++].second(m);
  }
  std::uint64_t NowMs() override { return inner_.NowMs(); }
  void Delay(std::uint32_t ms) override { inner_.Delay(ms); }
  void Sound(unsigned hz) override { inner_.Sound(hz); }
  void NoSound() override { inner_.NoSound(); }
  void Bell() override { inner_.Bell(); }
  void ProgramEnds(Machine& m, int code) override { inner_.ProgramEnds(m, code); }

 private:
  Presenter& inner_;
  std::vector<std::pair<std::uint64_t, std::function<void(Machine&)>>> events_;
  std::size_t next_ = 0;
};

TEST_F(Tablet, ASilentTabletIsReportedAndEscapeLeaves) {
  Keys(kToTheTablet);
  const std::uint64_t start = ClockMs();
  bool asking = false, reported = false;
  Timed timed(presenter());
  // The setup and the legend take no time on this clock: the waiting starts
  // at once, and after 4 s the bar still asks for the origin.
  timed.At(start + 4000, [&](Machine&) { asking = BarShows(TMM[36].str()); });
  timed.At(start + 6000, [&](Machine& m) {
    reported = BarShows(Cp437("La tablette ne répond pas (COM2) : une touche interrompt l'attente"));
    m.keys.push_back(27);
  });
  M().SetPresenter(&timed);
  EXPECT_EQ(Run(MainMenuLoop), 0);
  M().SetPresenter(&presenter());
  EXPECT_TRUE(asking);
  EXPECT_TRUE(reported);
  EXPECT_EQ(EXNCOURBE, 0);
  EXPECT_EQ(TYPECOURBE[1], 0);
  EXPECT_TRUE(M().keys.empty());  // the Escape was taken by the acquisition
}

// --- The mouse as a tablet -------------------------------------------------------------

TEST(MouseTablet, WindowPointsToPicturePixels) {
  // A 640 x 480 picture at scale 2 centred in a 1400 x 1000 window, on a
  // screen of two output pixels per point.
  PicturePlace p{700, 500, 1400, 1000, 60, 20, 1280, 960, 640, 480};
  int ix = -1, iy = -1;
  ASSERT_TRUE(WindowToPicture(p, 30, 10, ix, iy));  // output (61, 21): the first pixel
  EXPECT_EQ(ix, 0);
  EXPECT_EQ(iy, 0);
  ASSERT_TRUE(WindowToPicture(p, 351, 250, ix, iy));  // output (703, 501)
  EXPECT_EQ(ix, 321);
  EXPECT_EQ(iy, 240);
  ASSERT_TRUE(WindowToPicture(p, 0, 499, ix, iy));  // outside: held at the edge
  EXPECT_EQ(ix, 0);
  EXPECT_EQ(iy, 479);
  EXPECT_FALSE(WindowToPicture(PicturePlace{}, 0, 0, ix, iy));
}

TEST_F(Tablet, TheMouseGivesTabletRecords) {
  MouseSample now{100, 50, 480, true};
  AttachSerialPort(2, std::make_unique<MouseTabletLine>([&](MouseSample& s) {
    s = now;
    return true;
  }));
  EXPECT_EQ(MouseTabletLine::Record(now), Rec("D+01000+04290"));
  // The mouse is sampled every few milliseconds of the clock, which runs
  // while the program waits for the next record.
  ScriptItem idle;
  idle.kind = ScriptItem::Kind::Wait;
  idle.wait_ms = 1000;
  presenter().AddScript({idle});
  TabletLink link;
  ASSIGNAUX(link.file, 1, 7, 0, 1, 8);
  integer X = 0, Y = 0, b = 0;
  ASSERT_TRUE(LITTABLETTE(link, X, Y, b));  // the first record settles, the second is taken
  EXPECT_EQ(X, 1000);
  EXPECT_EQ(Y, 4290);
  EXPECT_EQ(b, 1);
  now = MouseSample{101, 50, 480, false};
  ASSERT_TRUE(LITTABLETTE(link, X, Y, b));
  EXPECT_EQ(X, 1010);
  EXPECT_EQ(b, 0);
}

// --- Through the real device path ---------------------------------------------------

namespace fs = std::filesystem;

// A program run beside the test, stopped when the test ends.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

TEST_F(Tablet, AWholeAcquisitionFromTheSimulatorThroughAPseudoTerminalPair) {
  const fs::path dir = fs::temp_directory_path() / ("kx-tablet-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path a = dir / "ttyA", b = dir / "ttyB", script = dir / "pen.txt";
  {
    Child socat({"socat", "pty,raw,echo=0,link=" + a.string(), "pty,raw,echo=0,link=" + b.string()});
    ASSERT_TRUE(socat.started());
    for (int i = 0; i < 500 && !(fs::exists(a) && fs::exists(b)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(a) && fs::exists(b)) << "socat";
    std::string error;
    auto line = MakeSerialLine("tty:" + b.string(), error);
    ASSERT_TRUE(line) << error;
    AttachSerialPort(2, std::move(line));

    Pen pen;
    pen.Calibrate();
    pen.Point(4, 5.5).Point(1, 3).Point(3, 7).Point(2, 9).Point(5, 11);
    pen.Remove().Finish();
    std::ofstream(script) << "# calibration, five points, remove the last, finish\n" << pen.script();
    Child sim({std::string(KX_BUILD_DIR) + "/kemitrax-tablet-sim", "--interval", "1", "--stay", script.string(),
               "tty:" + a.string()});
    Session(std::string(kToTheTablet) + " \"N\"", [] {
      ASSERT_EQ(EXNCOURBE, 1);
      EXPECT_EQ(TYPECOURBE[1], 2);
      EXPECT_EQ(Points(1), (std::vector<XY>{{1, 3}, {2, 9}, {3, 7}, {4, 5.5}}));
    });
    ResetSerialPorts();
  }
  fs::remove_all(dir);
}

TEST_F(Tablet, TheSimulatorWritesAFileTheProgramReadsInOrder) {
  const fs::path dir = fs::temp_directory_path() / ("kx-tablet-file-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path records = dir / "pen.rec", script = dir / "pen.txt";
  Pen pen;
  pen.Calibrate().Point(2, 4).Point(1, 5).Finish();
  std::ofstream(script) << pen.script();
  const std::string cmd = std::string(KX_BUILD_DIR) + "/kemitrax-tablet-sim '" + script.string() + "' 'file:" +
                          records.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::string error;
  AttachSerialPort(2, MakeSerialLine("file:" + records.string(), error));
  Session(std::string(kToTheTablet) + " \"N\"", [] {
    ASSERT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(Points(1), (std::vector<XY>{{1, 5}, {2, 4}}));
  });
  ResetSerialPorts();
  fs::remove_all(dir);
}

// A scripted run whose tablet goes silent (nothing attached, a recording
// that ends, a simulator that stops sending) waits on the virtual clock and
// takes the script's keys: the bar reports the silence after 5 s, the
// Escape 6 s in ends the calibration and the run ends with the script.
TEST_F(Tablet, ASilentTabletInAScriptedRunEndsOnTheScriptsClock) {
  const fs::path dir = fs::temp_directory_path() / ("kx-tablet-silent-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path records = dir / "pen.rec", script = dir / "pen.txt";
  Pen pen;
  pen.Move(0, 0);  // the pen over the origin, never pressed
  std::ofstream(script) << pen.script();
  const std::string sim = std::string(KX_BUILD_DIR) + "/kemitrax-tablet-sim";
  ASSERT_EQ(std::system(("'" + sim + "' --interval 0 '" + script.string() + "' 'file:" + records.string() + "'").c_str()),
            0);

  for (const char* destination : {"none", "file", "pty"}) {
    SCOPED_TRACE(destination);
    Restart();
    StartUp();
    PAR[8] = 2;
    std::string error;
    std::unique_ptr<Child> simulator;
    if (std::string(destination) == "file") {
      AttachSerialPort(2, MakeSerialLine("file:" + records.string(), error));
    } else if (std::string(destination) == "pty") {
      auto line = MakeSerialLine("pty", error);
      ASSERT_TRUE(line) << error;
      const std::string slave = line->Describe().substr(4);
      AttachSerialPort(2, std::move(line));
      simulator = std::make_unique<Child>(
          std::vector<std::string>{sim, "--interval", "1", "--stay", script.string(), "tty:" + slave});
    } else {
      AttachSerialPort(2, MakeSerialLine(destination, error));
    }
    Keys(std::string(kToTheTablet) + " wait:6000 Esc Esc");
    const std::uint64_t start = ClockMs();
    std::uint64_t reported_at = 0;
    const std::string silence = Cp437("La tablette ne répond pas (COM2) : une touche interrompt l'attente");
    WatchWaits watch(presenter(), [&] {
      if (reported_at == 0 && BarShows(silence)) reported_at = ClockMs();
    });
    M().SetPresenter(&watch);
    EXPECT_EQ(Run(MainMenuLoop), 0);
    M().SetPresenter(&presenter());
    EXPECT_TRUE(presenter().script_exhausted());
    ASSERT_NE(reported_at, 0u);
    EXPECT_GE(reported_at - start, kTabletSilenceMs);
    EXPECT_LT(reported_at - start, 6000u);
    EXPECT_EQ(EXNCOURBE, 0);
    simulator.reset();
    ResetSerialPorts();
  }
  fs::remove_all(dir);
}

TEST(TabletSimulatorScript, StepsAndMistakes) {
  std::vector<tablet::Step> steps;
  std::string error;
  ASSERT_TRUE(tablet::ParseScript("# origin\nmove 100 -200 2\n\npress 100 -200\nwait 50\nsend +1+2\n", steps, error))
      << error;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].bytes, Rec("U+00100-00200") + Rec("U+00100-00200"));
  EXPECT_EQ(steps[1].bytes, Rec("D+00100-00200"));
  EXPECT_EQ(steps[2].wait_ms, 50u);
  EXPECT_EQ(steps[3].bytes, "+1+2\r\n");
  const std::pair<const char*, const char*> bad[] = {
      {"move 1\n", "ligne 1 : « move X Y [N] » attendu, X et Y de -32768 à 32767"},
      {"\npress 1 40000\n", "ligne 2 : « press X Y [N] » attendu, X et Y de -32768 à 32767"},
      {"move 1 2 0\n", "ligne 1 : nombre de relevés invalide : 0"},
      {"wait x\n", "ligne 1 : « wait MS » attendu, MS de 0 à 600000"},
      {"jump 1 2\n", "ligne 1 : commande inconnue « jump » (move, press, wait, send)"},
  };
  for (const auto& [text, message] : bad) {
    EXPECT_FALSE(tablet::ParseScript(text, steps, error)) << text;
    EXPECT_EQ(error, message);
  }
}

}  // namespace
}  // namespace kx
