// The help key on every screen, in whole sessions from the main menu: F1
// opens the page of the screen in use, Escape closes it, and the screen is
// then exactly as it was before F1 (characters, colours, cursor, text window,
// graph pixels). Inside a number entry the entry goes on with what was typed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/help.h"
#include "app/main_program.h"
#include "frame/state.h"
#include "graphics/graphics.h"
#include "platform/bgi.h"
#include "platform/cp437.h"
#include "platform/headless/headless_presenter.h"
#include "platform/machine.h"
#include "support/program_test.h"

namespace kx {
namespace {

// What the user sees at one key wait.
struct Shot {
  TextScreen text;
  std::vector<std::uint8_t> pixels;
  bool graphics = false;
  integer context = 0;
};

bool SameText(const TextScreen& a, const TextScreen& b) {
  return a.cell == b.cell && a.win_x1 == b.win_x1 && a.win_y1 == b.win_y1 && a.win_x2 == b.win_x2 &&
         a.win_y2 == b.win_y2 && a.cur_x == b.cur_x && a.cur_y == b.cur_y && a.attr == b.attr &&
         a.cursor_visible == b.cursor_visible;
}

// The first row that differs, for the failure message.
int FirstDifferentRow(const TextScreen& a, const TextScreen& b) {
  for (int y = 0; y < kTextRows; ++y)
    if (a.cell[y] != b.cell[y]) return y + 1;
  return 0;
}

long FirstDifferentPixel(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return -1;
}

std::string RowText(const TextScreen& t, int y) {
  std::string s;
  for (const TextCell& c : t.cell[y - 1]) s.push_back(static_cast<char>(c.ch));
  return ToUtf8(s);
}

class HelpSession : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartUp();
  }

  // Runs the main menu on prefix, then F1, Escape and rest. Leaves the
  // screens seen just before F1, with the help open and just after Escape;
  // at_end runs where the keys run out.
  void Session(const std::string& prefix, const std::string& rest = "",
               const std::function<void()>& at_end = [] {}) {
    std::vector<ScriptItem> items;
    std::string error;
    ASSERT_TRUE(ParseScript(prefix, items, error)) << error;
    const std::size_t n = items.size();  // one item is delivered at each key wait
    Keys(prefix + " F1 Esc " + rest);
    std::vector<Shot> shots;
    bool ended = false;
    WaitHook hook(presenter(), [&](Machine& m) {
      shots.push_back({m.text, m.fb.pixels, m.fb.active, IAIDE});
      if (presenter().script_exhausted() && !ended) {
        ended = true;
        at_end();
      }
    });
    M().SetPresenter(&hook);
    EXPECT_EQ(Run(MainMenuLoop), 0);
    M().SetPresenter(&presenter());
    EXPECT_TRUE(ended) << "the keys did not run out at a key wait";
    ASSERT_GE(shots.size(), n + 3) << "the session ended before the help was closed";
    before_ = shots[n];
    during_ = shots[n + 1];
    after_ = shots[n + 2];
  }

  // The help of context was shown over the screen and the screen came back.
  void ExpectHelpAndReturn(int context) {
    EXPECT_EQ(during_.context, context);
    HelpPage page;
    ASSERT_TRUE(LoadHelpPage(context, page));
    if (before_.graphics) {
      EXPECT_TRUE(during_.graphics);
      EXPECT_NE(during_.pixels, before_.pixels) << "no window over the graph";
      EXPECT_EQ(FirstDifferentPixel(after_.pixels, before_.pixels), -1) << "the graph is not put back exactly";
    } else {
      EXPECT_NE(RowText(during_.text, 1).find(ToUtf8(page.title)), std::string::npos) << RowText(during_.text, 1);
      EXPECT_NE(RowText(during_.text, 2).find(ToUtf8(page.lines[0])), std::string::npos) << RowText(during_.text, 2);
    }
    EXPECT_EQ(after_.graphics, before_.graphics);
    EXPECT_TRUE(SameText(after_.text, before_.text))
        << "text screen not restored, first different row " << FirstDifferentRow(after_.text, before_.text);
  }

  static std::string ToConditions() { return EthanoicAcidByNaOH(); }
  static std::string ToCurveChoice() { return ToConditions() + " Enter"; }
  static std::string ToTheGraph() { return ToCurveChoice() + " Enter Enter"; }

  Shot before_, during_, after_;
};

TEST_F(HelpSession, MainMenu) {
  Session("");
  ExpectHelpAndReturn(1);
}

TEST_F(HelpSession, MainMenuBackFromASubsystem) {
  Session("Enter Esc");  // the definition screen left at once
  ExpectHelpAndReturn(1);
}

TEST_F(HelpSession, DefinitionScreen) {
  Session("Enter");
  ExpectHelpAndReturn(2);
}

TEST_F(HelpSession, CataloguePicker) {
  Session("Enter Right");
  ExpectHelpAndReturn(2);
}

TEST_F(HelpSession, InsideANumberTheEntryGoesOn) {
  // vo typed as "1", help, then "5": the volume is 15 ml.
  Session(R"(Enter "1")", R"("5" Enter)", [] { EXPECT_EQ(VO, 15); });
  ExpectHelpAndReturn(2);
}

TEST_F(HelpSession, ConditionsEditor) {
  Session(ToConditions());
  ExpectHelpAndReturn(3);
}

TEST_F(HelpSession, CurveChoice) {
  Session(ToCurveChoice());
  ExpectHelpAndReturn(4);
}

TEST_F(HelpSession, IncrementsOfAFamily) {
  // Row 4 to the family mode, Enter: two curves, increments of the constants.
  Session(ToCurveChoice() + R"( Right Right Enter "2" Enter "k")");
  ExpectHelpAndReturn(5);
}

TEST_F(HelpSession, CurveChoiceBackFromTheIncrements) {
  Session(ToCurveChoice() + R"( Right Right Enter "2" Enter "k" Esc)");
  ExpectHelpAndReturn(4);
}

TEST_F(HelpSession, SimulationGraphMenu) {
  Session(ToTheGraph());
  ExpectHelpAndReturn(6);
}

TEST_F(HelpSession, InsideABoundOfTheRescaleMenu) {
  // Rescale, Xmin typed as "1", help, then "2".
  Session(ToTheGraph() + R"( Right Right Right Right Enter Down "1")", R"("2" Enter)");
  ExpectHelpAndReturn(6);
}

TEST_F(HelpSession, SetupOfTheMeasuredCurves) {
  Session("Right Enter");
  ExpectHelpAndReturn(7);
}

TEST_F(HelpSession, SetupOfTheFunctionCurves) {
  Session("Right Right Enter");
  ExpectHelpAndReturn(8);
}

TEST_F(HelpSession, MeasuredPointsEntry) {
  Session("Right Enter Enter Enter");
  ExpectHelpAndReturn(7);
}

TEST_F(HelpSession, InsideAMeasuredAbscissa) {
  // x typed as "1", help, then ".5" Enter: the point's abscissa is 1.5.
  Session(R"(Right Enter Enter Enter "1")", R"(".5" Enter)", [] { EXPECT_EQ(XE[3][1], 1.5); });
  ExpectHelpAndReturn(7);
}

TEST_F(HelpSession, FunctionGraph) {
  Session(R"(Right Right Enter Enter Enter "x")");
  ExpectHelpAndReturn(8);
}

// Four measured points kept: the experimental graph menu is up.
const char* const kMeasuredGraph =
    R"(Right Enter Enter Enter "1" Enter "2" Enter Right "2" Enter "3" Enter Right)"
    R"( "3" Enter "5" Enter Right "4" Enter "6" Enter Right Up Enter)";

TEST_F(HelpSession, ExperimentalGraphMenuShowsTheToolsPage) {
  Session(kMeasuredGraph);
  ExpectHelpAndReturn(11);
}

TEST_F(HelpSession, RuleTool) {
  // Rule: the cross moved once, then the help over it.
  Session(std::string(kMeasuredGraph) + " Right Right Right Right Enter Left");
  ExpectHelpAndReturn(11);
}

TEST_F(HelpSession, DerivativeViewStaysAfterTheHelp) {
  // The one curve is derived at once; the view waits for a key.
  Session(std::string(kMeasuredGraph) + " Right Right Right Right Right Enter");
  ExpectHelpAndReturn(11);
  EXPECT_EQ(FirstDifferentPixel(after_.pixels, before_.pixels), -1) << "the derivative is still drawn";
}

TEST_F(HelpSession, FormulaLine) {
  // The setup accepted, no legend, the interval 1 < x < 9, "x+" typed.
  Session(R"(Right Right Enter Enter Enter "1" Enter "9" Enter "x+")", R"("1" Enter "n")",
          [] { EXPECT_EQ(EXNCOURBE, 1); });
  ExpectHelpAndReturn(8);
}

TEST_F(HelpSession, LegendPrompt) {
  Session(R"(Right Enter Enter "Acide")", R"(" acétique" Enter)",
          [] { EXPECT_EQ(LEGENDE.str(), Cp437("Acide acétique")); });
  ExpectHelpAndReturn(7);
}

TEST_F(HelpSession, FileMenu) {
  Session("Right Right Right Enter");
  ExpectHelpAndReturn(9);
}

TEST_F(HelpSession, PrintMenu) {
  // The graph left for the main menu, then entry 5.
  Session(ToTheGraph() + " Enter Right Right Right Right Enter");
  ExpectHelpAndReturn(10);
}

}  // namespace
}  // namespace kx
