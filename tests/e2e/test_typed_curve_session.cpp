// A curve typed as a French user types it, in whole sessions from the main
// menu: decimal commas, stray letters, an accented legend edited at its
// cursor, a full curve of 248 points, an abandoned formula; each curve is
// saved as ".ASF" on drive A: and read back, by the file reader and by the
// program's own file menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "files/curve_files.h"
#include "app/main_program.h"
#include "frame/state.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "support/program_test.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

class TypedCurveSession : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir_ = fs::path(KX_BUILD_DIR) / "tests-files-tmp" / ("typed-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ProgramTest::TearDown();
  }
  // A run of the program from its start, drive A: in the test's directory.
  void Session(const std::string& keys, const std::function<void()>& checks) {
    Restart();
    SetDriveDir('A', dir_.string());
    RunToTheEnd(keys, MainProgram, checks);
  }
  // The file read back by the curve file reader.
  ASFLU ReadBack(const std::string& name) {
    ASFLU f;
    std::string err;
    EXPECT_TRUE(LITASF("A:" + name, f, err)) << err;
    return f;
  }

  // Main menu entry 2, the setup accepted, the legend typed: the panel.
  static std::string Measured(const std::string& legend) { return "Right Enter Enter " + legend + " Enter"; }
  static std::string Point(const std::string& x, const std::string& y) {
    return " \"" + x + "\" Enter \"" + y + "\" Enter Right";
  }
  // From the abscissa field: keep the curve, leave its graph menu.
  static constexpr const char* kKeepAndLeave = " Up Enter Enter";
  // From the main menu on entry `from`: the file menu, save as .ASF on A:.
  static std::string SaveAsf(int from, const std::string& name) {
    std::string keys;
    for (int k = from; k < 4; ++k) keys += " Right";
    return keys + " Enter Enter Down Enter Enter \"" + name + "\" Enter";
  }

  fs::path dir_;
};

TEST_F(TypedCurveSession, CommasLettersAndAnAccentedLegendAreSavedAsTyped) {
  const std::string keys = Measured(R"k("Acide éthanoïque" Left "B")k") + Point("1,5", "4,75") +
                           // letters are not typed; "e" is refused and the abscissa asked again
                           R"k( "abc" "e" Enter "2,5" Enter "5,5" Enter Right)k" + Point("9,5", "12,5") +
                           kKeepAndLeave + SaveAsf(2, "ESSAI");
  Session(keys, [] { EXPECT_EQ(LEGENDE.str(), Cp437("Acide éthanoïquBe")); });
  ASSERT_TRUE(fs::exists(dir_ / "ESSAI.ASF"));
  const ASFLU f = ReadBack("ESSAI.ASF");
  ASSERT_EQ(f.N, 3);
  EXPECT_EQ(f.X[1], 1.5);
  EXPECT_EQ(f.Y[1], 4.75);
  EXPECT_EQ(f.X[2], 2.5);
  EXPECT_EQ(f.Y[2], 5.5);
  EXPECT_EQ(f.X[3], 9.5);
  EXPECT_EQ(f.Y[3], 12.5);
  EXPECT_EQ(f.LEG.str(), Cp437("Acide éthanoïquBe"));

  // Read back through the file menu (nothing held: load, .ASF, A:, first file).
  Session("Right Right Right Enter Down Enter Enter Enter Enter Enter Enter", [] {
    ASSERT_EQ(EXNCOURBE, 1);
    EXPECT_EQ(YEI[2][1], 3);
    // Loaded values come back from world units: within a step of the axis.
    EXPECT_NEAR(XE[4][1], 2.5, (XMAX - XMIN) / 20000);
    EXPECT_NEAR(YE[5][1], 12.5, (YMAX1 - YMIN1) / 20000);
  });
}

TEST_F(TypedCurveSession, The249thPointIsRefusedAndThe248thKept) {
  std::string keys = Measured("\"pleine\"");
  for (int k = 1; k <= 248; ++k) {
    // x = 0,04 k, typed with its two decimals
    const std::string x =
        std::to_string(k / 25) + "," + std::to_string(k % 25 * 4 / 10) + std::to_string(k % 25 * 4 % 10);
    keys += Point(x, k == 248 ? "10,645" : "7");
  }
  // Right on the last point was refused: the next values would overwrite it.
  keys += R"k( "16,302" Enter "12,465" Enter)k";
  // Still on the ordinate field of point 248: Down to the end field, keep, leave.
  Session(keys + " Down Enter Enter" + SaveAsf(2, "PLEINE"), [] { EXPECT_EQ(EXNCOURBE, 1); });
  const ASFLU f = ReadBack("PLEINE.ASF");
  ASSERT_EQ(f.N, 248);
  EXPECT_NEAR(f.X[248], 9.92, 1e-9);
  EXPECT_NEAR(f.Y[248], 10.645, 1e-9);
  EXPECT_NEAR(f.X[1], 0.04, 1e-9);
}

TEST_F(TypedCurveSession, AFormulaAfterAnAbandonedOneIsSaved) {
  // Functions, no legend; "x+" abandoned with Escape, another curve asked
  // for, then 0,5*x drawn on 1..9.
  const std::string keys = R"k(Right Right Enter Enter Enter "1" Enter "9" Enter "x+" Esc "o")k"
                           R"k( "1" Enter "9" Enter "0,5*x" Enter "n" Enter)k" +
                           SaveAsf(3, "DROITE");
  Session(keys, [] { EXPECT_EQ(EXNCOURBE, 1); });
  const ASFLU f = ReadBack("DROITE.ASF");
  ASSERT_EQ(f.N, 150);
  EXPECT_NEAR(f.Y[1], 0.5 * f.X[1], 1e-6);
  EXPECT_NEAR(f.Y[150], 0.5 * f.X[150], 1e-6);
}

}  // namespace
}  // namespace kx
