// The help window: its pages, what it says without aide.fic, and that it puts
// back the text screen and the graph, drawing settings included, on every
// kind of screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frame/help.h"
#include "app/main_program.h"
#include "frame/startup.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "support/program_test.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

class HelpTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartUp();
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
    ProgramTest::TearDown();
  }
  // A private installation with the seven data files and aide.fic as given
  // (none when empty); the program runs from it.
  void Install(const std::string& aide) {
    dir_ = fs::temp_directory_path() / ("kx-help-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const DataFile& f : DataFiles()) fs::copy_file(fs::path(KX_BUILD_DIR) / f.file, dir_ / f.file);
    if (!aide.empty()) std::ofstream(dir_ / "aide.fic", std::ios::binary) << aide;
    Restart();
    M().program_path = (dir_ / "kemitrax").string();
  }
  // Opens the help of context on the screen as it is, then Escape.
  void Help(int context, const std::string& close = "Esc") {
    IAIDE = static_cast<integer>(context);
    Keys(close);
    bool shown = false;
    WaitHook hook(presenter(), [&](Machine& m) {
      if (!shown) shown_text_ = m.text, shown_pixels_ = m.fb.pixels, shown_graphics_ = m.fb.active;
      shown = true;
    });
    M().SetPresenter(&hook);
    EXPECT_EQ(Run(AIDE), 0);
    M().SetPresenter(&presenter());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(presenter().script_exhausted()) << "the help did not close on " << close;
  }
  std::string ShownRow(int y) const {
    std::string s;
    for (const TextCell& c : shown_text_.cell[y - 1]) s.push_back(static_cast<char>(c.ch));
    return ToUtf8(s);
  }
  // A text screen with something in every corner, colours, a text window and the cursor in it.
  static void BusyTextScreen() {
    TextColor(YELLOW);
    TextBackground(BLUE);
    for (int y = 1; y <= 25; ++y) {
      GotoXY(1, y);
      Write(std::string(y == 25 ? 79 : 80, static_cast<char>('A' + y)));
    }
    Window(10, 5, 50, 20);
    GotoXY(7, 3);
    TextColor(LIGHTRED);
    CursorVisible(true);
  }

  fs::path dir_;
  TextScreen shown_text_;
  std::vector<std::uint8_t> shown_pixels_;
  bool shown_graphics_ = false;
};

bool SameText(const TextScreen& a, const TextScreen& b) {
  return a.cell == b.cell && a.win_x1 == b.win_x1 && a.win_y1 == b.win_y1 && a.win_x2 == b.win_x2 &&
         a.win_y2 == b.win_y2 && a.cur_x == b.cur_x && a.cur_y == b.cur_y && a.attr == b.attr &&
         a.cursor_visible == b.cursor_visible;
}

TEST_F(HelpTest, EveryScreenHasItsPageInTheWindow) {
  for (int context = 1; context <= 11; ++context) {
    SCOPED_TRACE(context);
    HelpPage page;
    ASSERT_TRUE(LoadHelpPage(context, page));
    EXPECT_FALSE(page.title.empty());
    ASSERT_FALSE(page.lines.empty());
    EXPECT_LE(static_cast<int>(page.lines.size()), kHelpLines);
    for (const std::string& l : page.lines) EXPECT_LE(static_cast<int>(l.size()), kHelpWidth);
  }
  HelpPage page;
  EXPECT_FALSE(LoadHelpPage(12, page));  // no such screen
}

TEST_F(HelpTest, TheTextScreenComesBackExactly) {
  // Escape and F1 both close; the screens of the file menu and of printing
  // get their page like the others.
  for (int context : {1, 9, 10}) {
    for (const char* close : {"Esc", "F1"}) {
      SCOPED_TRACE(testing::Message() << context << " " << close);
      BusyTextScreen();
      const TextScreen before = M().text;
      Help(context, close);
      HelpPage page;
      LoadHelpPage(context, page);
      EXPECT_NE(ShownRow(1).find(ToUtf8(page.title)), std::string::npos) << ShownRow(1);
      EXPECT_NE(ShownRow(2).find(ToUtf8(page.lines[0])), std::string::npos) << ShownRow(2);
      EXPECT_FALSE(shown_text_.cursor_visible);
      EXPECT_TRUE(SameText(M().text, before));
    }
  }
}

TEST_F(HelpTest, OtherKeysLeaveTheHelpOpen) {
  BusyTextScreen();
  const TextScreen before = M().text;
  Help(1, R"(Enter "a" Up ShiftF1 Esc)");
  EXPECT_TRUE(SameText(M().text, before));
}

TEST_F(HelpTest, WithoutAideFicTheProgramStartsAndTheHelpSaysSo) {
  Install("");
  StartUp();  // aide.fic is not one of the files the program needs
  BusyTextScreen();
  const TextScreen before = M().text;
  Help(1);
  EXPECT_NE(ShownRow(2).find("n'est pas installée"), std::string::npos) << ShownRow(2);
  EXPECT_NE(ShownRow(2).find("AIDE.FIC est absent"), std::string::npos) << ShownRow(2);
  EXPECT_TRUE(SameText(M().text, before));
}

TEST_F(HelpTest, ADamagedFileShowsWhatItHolds) {
  // Page 3 missing, page 2 too long and too wide, page 4 a title with no
  // text, page 5 with control bytes.
  std::string aide = "@1 Un\r\nligne un\r\n@2 Deux\r\n";
  for (int k = 1; k <= 30; ++k) aide += std::string(100, static_cast<char>('a' + k % 26)) + "\r\n";
  aide += "@4\r\n@5 Cinq\r\na\ab\rc\r\n@12 Loin\r\nx\r\n";
  Install(aide);
  StartUp();
  HelpPage page;
  EXPECT_TRUE(LoadHelpPage(1, page));
  EXPECT_EQ(page.title, "Un");
  ASSERT_EQ(page.lines.size(), 1u);
  EXPECT_TRUE(LoadHelpPage(2, page));
  EXPECT_EQ(static_cast<int>(page.lines.size()), kHelpLines);
  EXPECT_EQ(static_cast<int>(page.lines[0].size()), kHelpWidth);
  EXPECT_TRUE(LoadHelpPage(4, page));
  EXPECT_TRUE(page.lines.empty());
  EXPECT_TRUE(LoadHelpPage(5, page));  // control bytes are not sent to the console
  EXPECT_EQ(page.lines, std::vector<std::string>{"a b c"});
  EXPECT_FALSE(LoadHelpPage(3, page));
  EXPECT_NE(ToUtf8(page.lines[0]).find("incomplet"), std::string::npos);
  // "@12" is not page 1.
  EXPECT_TRUE(LoadHelpPage(1, page));
  EXPECT_EQ(page.lines, std::vector<std::string>{"ligne un"});

  BusyTextScreen();
  const TextScreen before = M().text;
  Help(2);
  Help(4);
  Help(5);
  EXPECT_TRUE(SameText(M().text, before));
}

TEST_F(HelpTest, ANumberBeingTypedGoesOnAfterTheHelp) {
  // Before the first digit and in the middle of the number; Shift-F1 in the
  // middle still ends the entry, its scan code left for the caller.
  struct Case {
    bool real;
    const char* keys;
    double value;
    const char* echoed;
    int left;  // key codes left queued
  } cases[] = {
      {false, R"("1" F1 Esc "2" Enter)", 12, "12", 0},  {false, R"(F1 Esc "-7" Enter)", -7, "-7", 0},
      {true, R"("0." F1 F1 "25" Enter)", 0.25, "0.25", 0}, {true, R"("3" F1 Esc "e2" Enter)", 300, "3e2", 0},
      {true, R"("4" ShiftF1)", 4, "4", 'T'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    BusyTextScreen();  // the entry starts at (16, 7)
    Keys(c.keys);
    double x = -1;
    integer n = -1;
    Run([&] {
      if (c.real)
        LIRER(x, ' ');
      else
        LIREN(n, ' ');
    });
    EXPECT_EQ(c.real ? x : n, c.value);
    const int len = static_cast<int>(std::string(c.echoed).size());
    std::string shown;
    for (int col = 16; col < 16 + len; ++col) shown.push_back(static_cast<char>(CellChar(col, 7)));
    EXPECT_EQ(shown, c.echoed);
    EXPECT_EQ(M().keys.empty() ? 0 : M().keys.front(), c.left);
    M().keys.clear();
  }
}

// The graph and every drawing setting come back, on a wide screen where the
// window is drawn over the graph and on a 320-pixel one where the page goes
// to the text screen.
TEST_F(HelpTest, TheGraphComesBackExactly) {
  struct Mode {
    int driver, mode;
  } modes[] = {{VGA, 2}, {EGA, 0}, {HERCMONO, 0}, {MCGA, 0}, {CGA, 1}};
  for (const Mode& md : modes) {
    SCOPED_TRACE(testing::Message() << "driver " << md.driver << " mode " << md.mode);
    Restart();
    StartUp();
    int d = md.driver, m = md.mode;
    InitGraph(d, m, "");
    ASSERT_GE(d, 0);
    IGR = true;
    // A busy picture and settings a tool would have left.
    for (int y = 0; y <= GetMaxY(); ++y)
      for (int x = 0; x <= GetMaxX(); ++x) PutPixel(x, y, (x * 7 + y * 3) % (GetMaxColor() + 1));
    SetBkColor(BLUE);
    SetViewPort(10, 20, GetMaxX() / 2, GetMaxY() / 2, false);
    SetColor(2);
    SetFillStyle(EMPTY_FILL, 1);
    SetLineStyle(USERBIT_LINE, 0x1234, THICK_WIDTH);
    SetTextStyle(DEFAULT_FONT, VERT_DIR, 2);
    SetTextJustify(RIGHT_TEXT, BOTTOM_TEXT);
    MoveTo(33, 44);
    const std::vector<std::uint8_t> pixels = M().fb.pixels;
    const TextScreen text = M().text;

    Help(6);
    if (GetMaxX() >= 639) {
      EXPECT_TRUE(shown_graphics_);
      EXPECT_FALSE(shown_pixels_ == pixels);
    } else {
      EXPECT_FALSE(shown_graphics_);
      EXPECT_NE(ShownRow(1).find("Graphe de la simulation"), std::string::npos) << ShownRow(1);
    }
    EXPECT_TRUE(M().fb.active);
    EXPECT_TRUE(M().fb.pixels == pixels);
    EXPECT_TRUE(SameText(M().text, text));
    EXPECT_EQ(GetBkColor(), BLUE);
    ViewPortType v;
    GetViewSettings(v);
    EXPECT_EQ(v.x1, 10);
    EXPECT_EQ(v.y1, 20);
    EXPECT_EQ(v.x2, GetMaxX() / 2);
    EXPECT_EQ(v.y2, GetMaxY() / 2);
    EXPECT_FALSE(v.clip);
    EXPECT_EQ(GetColor(), 2 % (GetMaxColor() + 1));
    FillSettingsType f;
    GetFillSettings(f);
    EXPECT_EQ(f.pattern, EMPTY_FILL);
    EXPECT_EQ(f.color, 1);
    LineSettingsType l;
    GetLineSettings(l);
    EXPECT_EQ(l.linestyle, USERBIT_LINE);
    EXPECT_EQ(l.upattern, 0x1234u);
    EXPECT_EQ(l.thickness, THICK_WIDTH);
    TextSettingsType t;
    GetTextSettings(t);
    EXPECT_EQ(t.direction, VERT_DIR);
    EXPECT_EQ(t.charsize, 2);
    EXPECT_EQ(t.horiz, RIGHT_TEXT);
    EXPECT_EQ(t.vert, BOTTOM_TEXT);
    EXPECT_EQ(GetX(), 33);
    EXPECT_EQ(GetY(), 44);
    CloseGraph();
    IGR = false;
  }
}

TEST_F(HelpTest, OnTheGraphTheWindowHoldsThePage) {
  OpenTestGraph();
  const std::vector<std::uint8_t> pixels = M().fb.pixels;
  Help(9);
  // The window spans the 640 columns; its rows fit the 480 lines.
  int changed_top = -1, changed_bottom = -1;
  for (int y = 0; y <= GetMaxY(); ++y)
    for (int x = 0; x <= GetMaxX(); ++x)
      if (const std::size_t i = static_cast<std::size_t>(y) * M().fb.width + x; shown_pixels_[i] != pixels[i]) {
        if (changed_top < 0) changed_top = y;
        changed_bottom = y;
      }
  HelpPage page;
  LoadHelpPage(9, page);
  EXPECT_GT(changed_top, 0);
  EXPECT_EQ(changed_bottom - changed_top + 1, (static_cast<int>(page.lines.size()) + 3) * 10);
  EXPECT_TRUE(M().fb.pixels == pixels);
}

}  // namespace
}  // namespace kx
