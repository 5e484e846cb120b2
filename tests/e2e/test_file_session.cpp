// A class's week, by keys only: ethanoic acid titrated by sodium hydroxide
// is simulated and saved to the archive on drive A:, the program is left;
// a new run loads the graph, reads a point with the rule, and simulates
// again with the restored system, which gives the same curve point by point.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/curve_files.h"
#include "app/main_program.h"
#include "frame/state.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "support/program_test.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

class FileSession : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir_ = fs::path(KX_BUILD_DIR) / "tests-files-tmp" / ("session-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    StartUp();  // the catalogue for Pick
    simulation_ = Simulation();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ProgramTest::TearDown();
  }
  // A run of the program from its start on the keys given, drive A: in the
  // test's directory; checks run where the keys run out.
  void Session(const std::string& keys, const std::function<void()>& checks) {
    Restart();
    SetDriveDir('A', dir_.string());
    RunToTheEnd(keys, MainProgram, checks);
  }
  static std::string Simulation() { return EthanoicAcidPhCurve(); }
  fs::path dir_;
  std::string simulation_;
};

TEST_F(FileSession, SavedSimulationIsLoadedNextWeekAndResumedWithItsSystem) {
  std::vector<double> xs, ys;
  int points = 0;
  // Week 1: simulate, leave the graph menu, files entry: save to the
  // archive of A: (created on the question), title typed; leave.
  const std::string save = " Enter Right Right Right Enter Enter Enter Enter \"acide ethanoique\" Enter \"o\"";
  Session(simulation_ + save, [] { EXPECT_EQ(OMP, 4); });
  ASSERT_EQ(ArchiveSize("A:"), 1) << "the archive was not written";
  Session(simulation_, [&] {
    points = YEI[2][1];
    for (int j = 3; j <= points + 2; ++j) xs.push_back(XE[j][1]), ys.push_back(YE[j][1]);
  });
  ASSERT_GT(points, 20);

  // Week 2: files entry, load (chosen already: nothing is held), archive,
  // drive A:, first title; on the graph menu the rule reads a point.
  const std::string load = "Right Right Right Enter Enter Enter Enter";
  Session(load + " Right Right Right Right Enter Enter", [&] {
    EXPECT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(YEI[2][1], points);
    for (int j = 3; j <= points + 2; ++j) {
      ASSERT_NEAR(XE[j][1], xs[static_cast<std::size_t>(j - 3)], 20.0 / 20000 + 1e-9) << j;
      ASSERT_NEAR(YE[j][1], ys[static_cast<std::size_t>(j - 3)], (YMAX1 - YMIN1) / 20000 + 1e-9) << j;
    }
    EXPECT_EQ(SELPROD[1].CNOM.str().substr(0, 7), "CH3COOH");
    EXPECT_EQ(SELPROD[2].CNOM.str().substr(0, 4), "NaOH");
    EXPECT_EQ(VM, 20);
    EXPECT_TRUE(PBNOUV);
    EXPECT_FALSE(CALCULE);
  });

  // Then back to the main menu and a simulation with the restored system:
  // the definition, conditions and curve choice accepted as they come.
  Session(load + " Enter Left Left Left Enter Enter Enter Enter Enter Enter", [&] {
    ASSERT_TRUE(CALCULE) << "no sweep ran " << IAIDE << IDS << IMS << ICHS << "\n" << Screen().substr(0, 2100);
    ASSERT_EQ(YEI[2][EXNCOURBE], points);
    for (int j = 3; j <= points + 2; ++j) {
      ASSERT_DOUBLE_EQ(XE[j][EXNCOURBE], xs[static_cast<std::size_t>(j - 3)]) << j;
      ASSERT_DOUBLE_EQ(YE[j][EXNCOURBE], ys[static_cast<std::size_t>(j - 3)]) << j;
    }
  });
}

// Measured points typed in and a function curve laid over them, saved, then
// loaded back: the loaded graph is the screen that was saved, pixel for
// pixel (the entry's crosses, the tracing's colour and dots).
TEST_F(FileSession, AMeasuredAndAFunctionCurveComeBackAsTheyWereOnTheScreen) {
  auto point = [](const char* x, const char* y) { return std::string(" \"") + x + "\" Enter \"" + y + "\" Enter Right"; };
  // Main menu entry 2: new graph, keyboard, pH against v; five points kept.
  const std::string measured = "Right Enter Enter Enter" + point("1", "3.5") + point("3", "4.4") + point("5", "4.9") +
                               point("7", "5.5") + point("9", "6.8") + " Up Enter";
  // Leave that graph's menu; entry 3 superposed: the law from 1 to 9 ml.
  const std::string function = " Enter Right Enter Down Enter \"1\" Enter \"9\" Enter \"3.6+X/4\" Enter \"n\"";
  std::vector<std::uint8_t> saved_screen;
  Session(measured + function, [&] {
    ASSERT_EQ(EXNCOURBE, 2);
    ASSERT_EQ(XEI[1][1], 1);
    ASSERT_EQ(XEI[1][2], 2);
    saved_screen = M().fb.pixels;
  });
  // Leave, entry 4: save to a new archive of A:; entry 4 again: load it as
  // a new graph; the graph menu waits.
  const std::string save = " Enter Right Enter Enter Enter Enter \"lundi\" Enter \"o\"";
  const std::string load = " Enter Down Enter Enter Enter Enter Enter";
  Session(measured + function + save + load, [&] {
    ASSERT_EQ(ArchiveSize("A:"), 1);
    ASSERT_EQ(EXNCOURBE, 2);
    ASSERT_EQ(M().fb.pixels.size(), saved_screen.size());
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < saved_screen.size(); ++i)
      if (saved_screen[i] != M().fb.pixels[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first difference at x=" << first % M().fb.width << " y=" << first / M().fb.width;
  });
}

}  // namespace
}  // namespace kx
