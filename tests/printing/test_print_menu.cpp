// The print menu, its options dialog and the plot size menu; then a whole
// session from the main menu to the PDF pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_program.h"
#include "graphics/graphics.h"
#include "platform/cp437.h"
#include "platform/printer.h"
#include "printing/print_menu.h"
#include "printing/printer_output.h"
#include "printing_fixture.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

class PrintMenu : public PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    Graph();
    Curve(1, 2, "", 40, [](int r) { return 3000 + 200 * r; });
    DrawCurves();
    before_ = M().fb.pixels;
  }
  // The screen outside the message bar is as it was before the menu.
  bool ScreenKept() const {
    const std::size_t bar = static_cast<std::size_t>(MAXY - 2 * TextHeight("M") - 4) * M().fb.width;
    for (std::size_t i = 0; i < bar; ++i)
      if (before_[i] != M().fb.pixels[i]) {
        ADD_FAILURE() << "first difference at x " << i % M().fb.width << ", y " << i / M().fb.width;
        return false;
      }
    return true;
  }
  std::vector<std::uint8_t> before_;
};

TEST_F(PrintMenu, EscapeAnywhereInTheMenusPrintsNothing) {
  for (const char* keys : {"Esc", "Down Enter Esc", "Enter Esc", "Enter Enter Esc"}) {
    Keys(keys);
    Run(IMPRIMER);
    EXPECT_TRUE(LPT1().bytes().empty()) << keys;
    EXPECT_FALSE(print_state.dump_chosen) << keys;
    EXPECT_FALSE(print_state.plot_chosen) << keys;
    EXPECT_EQ(print_state.plot_width_cm, 20) << keys;
    EXPECT_TRUE(ScreenKept()) << keys;
    EXPECT_EQ(IAIDE, 10);
  }
}

TEST_F(PrintMenu, TheSizeMenuReadsSizesWithinTheirBounds) {
  // Width 25 is refused, then 15; height 12.
  Keys(R"(Enter Enter Down "25" Enter "15" Enter Down "12" Enter Enter)");
  Run(IMPRIMER);
  EXPECT_DOUBLE_EQ(print_state.plot_width_cm, 15);
  EXPECT_DOUBLE_EQ(print_state.width_ratio, 0.75);
  EXPECT_DOUBLE_EQ(print_state.plot_height_cm, 12);
  EXPECT_DOUBLE_EQ(print_state.height_ratio, 0.8);
  EXPECT_TRUE(print_state.plot_chosen);
  EXPECT_TRUE(print_state.annotate);
  EXPECT_TRUE(ScreenKept());
  // The plot went to the plotter on COM1.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "trace-001.svg"));
}

TEST_F(PrintMenu, HelpInTheSizeMenuKeepsTheSizeTyped) {
  // Width 15, then F1 on it (help, closed) and Enter: plotted at 15 cm.
  Keys(R"(Enter Enter Down "15" Enter F1 Esc Enter)");
  Run(IMPRIMER);
  EXPECT_DOUBLE_EQ(print_state.plot_width_cm, 15);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "trace-001.svg"));
}

TEST_F(PrintMenu, OptionsSetTheAnnotationsAndANewLegend) {
  // Dump without annotations, with a new legend typed.
  Keys(R"(Down Enter Down Right Down Enter "Essai" Enter)");
  Run(IMPRIMER);
  EXPECT_FALSE(print_state.annotate);
  EXPECT_EQ(LEGENDE, "Essai");
  EXPECT_TRUE(print_state.dump_chosen);
  EXPECT_FALSE(LPT1().bytes().empty());
  EXPECT_TRUE(ScreenKept());
}

TEST_F(PrintMenu, NoGraphOrNoCurveSaysWhy) {
  EXNCOURBE = 0;
  Run(IMPRIMER);
  EXPECT_TRUE(BarShows(Cp437("Imprimer : aucune courbe n'est tracée")));
  EXPECT_TRUE(LPT1().bytes().empty());
}

// From the main menu: a titration, then a dump with annotations and a
// table, each one PDF in the current folder.
TEST_F(PrintingTest, AScriptedSessionPlotsATitrationOnTheEmulatedPlotter) {
  Keys(EthanoicAcidPhCurve() +
       " Enter"                                           // graph menu: back to the main menu
       " Right Right Right Right Enter"                   // print
       R"( Enter Enter Down "10" Enter Down "15" Enter Enter)");  // plot, 10 x 15 cm
  EXPECT_EQ(Run(MainMenuLoop), 0);
  ASSERT_EQ(EXNCOURBE, 1);
  EXPECT_DOUBLE_EQ(print_state.plot_width_cm, 10);
  EXPECT_DOUBLE_EQ(print_state.plot_height_cm, 15);
  const fs::path plt = dir_ / "trace-001.plt", svg = dir_ / "trace-001.svg";
  ASSERT_TRUE(fs::exists(plt));
  ASSERT_TRUE(fs::exists(svg));
  EXPECT_FALSE(fs::exists(dir_ / "trace-002.plt"));
  std::ifstream pin(plt), sin(svg);
  std::stringstream pss, sss;
  pss << pin.rdbuf();
  sss << sin.rdbuf();
  EXPECT_EQ(pss.str().rfind("IN;", 0), 0u) << pss.str().substr(0, 40);
  EXPECT_NE(pss.str().find("PD"), std::string::npos);
  EXPECT_NE(sss.str().find("<svg"), std::string::npos);
  EXPECT_NE(sss.str().find("<polyline"), std::string::npos);
}

TEST_F(PrintingTest, AScriptedSessionPrintsADumpAndATable) {
  fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  LPT1().SetDestination({});
  Keys(EthanoicAcidPhCurve() +
       " Enter"                                           // graph menu: back to the main menu
       " Right Right Right Right Enter Down Enter Enter"  // print, dump, annotated
       " Enter Down Down Enter");                         // print, table
  // The screen at the main menu before printing, and at the end.
  std::vector<std::uint8_t> graph, last;
  WaitHook hook(presenter(), [&](Machine& m) {
    if (OMP == 5 && m.fb.active && graph.empty()) graph = m.fb.pixels;
    if (presenter().script_exhausted() && last.empty()) last = m.fb.pixels;
  });
  M().SetPresenter(&hook);
  EXPECT_EQ(Run(MainMenuLoop), 0);
  M().SetPresenter(&presenter());
  fs::current_path(cwd);
  ASSERT_EQ(EXNCOURBE, 1);
  fs::path dump = dir_ / "impression-001.pdf", table = dir_ / "impression-002.pdf";
  ASSERT_TRUE(fs::exists(dump));
  ASSERT_TRUE(fs::exists(table));
  EXPECT_FALSE(fs::exists(dir_ / "impression-003.pdf"));
  // The picture, then the report: the curve legend and the constants.
  EXPECT_EQ(PdfPages(dump), 1);
  std::string report = PdfText(dump);
  EXPECT_NE(report.find("Identification des courbes"), std::string::npos) << report;
  EXPECT_NE(report.find("1:pH"), std::string::npos) << report;
  EXPECT_NE(Packed(report).find("pKa1="), std::string::npos) << report;
  std::string text = PdfText(table);
  EXPECT_NE(text.find("Tableau des valeurs"), std::string::npos) << text;
  EXPECT_NE(Packed(text).find("N°│1│2│"), std::string::npos) << text;
  EXPECT_GE(PdfPages(table), 1);
  // The graph is on the screen as before the dump, the main menu bar over
  // it; the message bar names the last output.
  ASSERT_FALSE(graph.empty());
  ASSERT_EQ(last.size(), graph.size());
  const long bar = static_cast<long>(MAXY - 2 * TextHeight("M") - 4) * 640;
  EXPECT_TRUE(std::equal(graph.begin(), graph.begin() + bar, last.begin()));
}

}  // namespace
}  // namespace kx
