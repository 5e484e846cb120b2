// A whole simulation entry from the main menu: two products created in the
// definition screen, the conditions accepted, the curves chosen.
#include <gtest/gtest.h>

#include "app/main_program.h"
#include "frame/state.h"
#include "support/program_test.h"

namespace kx {
namespace {

class SimulationEntryTest : public ProgramTest {};

// Burette: a product without acid-base property; beaker: an acid HA with
// one proton on its base form A- (pK 4.8). Both from the new-product entry
// of the catalogue (column 4, row 1).
constexpr const char* kDefineSystem =
    "Enter "                                          // main menu entry 1
    "Up Right Right Right Right Enter "               // VM line: pick the new-product entry
    "\"NaOH\" Enter Right Enter \"0.1\" Enter Right Enter "  // burette, not acid-base
    "Down Down Right Right Right Right Enter "         // VO line: into the beaker
    "\"HA\" Enter Enter \"0.1\" Enter Enter Right Enter \"A-\" Enter \"4.8\" Enter Enter "  // acid, 1 H+, one pK
    "Enter Enter ";                                   // header, accept

TEST_F(SimulationEntryTest, FromTheMainMenuToAConfirmedCurveChoice) {
  StartUp();
  Keys(std::string(kDefineSystem) +
       "Enter "         // conditions accepted
       "Enter Enter");  // curve choice: pH against v, confirmed from the mode row
  ASSERT_EQ(Run(MainProgram), 0);
  EXPECT_TRUE(IDS);
  EXPECT_TRUE(IMS);
  EXPECT_TRUE(ICHS);
  EXPECT_EQ(NCTD, 2);
  EXPECT_EQ(NRT, 1);
  EXPECT_EQ(CHCOURBE[1], 2);
  EXPECT_EQ(CHCOURBE[2], 0);
  EXPECT_EQ(CHCOURBE[3], 10);
  // The sweep followed: one pH curve drawn, the graph menu waiting.
  EXPECT_TRUE(IGR);
  EXPECT_TRUE(CALCULE);
  EXPECT_EQ(EXNCOURBE, 1);
  EXPECT_GT(YEI[2][1], 20);
  EXPECT_EQ(YEI[1][1], 2);
}

TEST_F(SimulationEntryTest, TheCurveChoiceShowsTheSpeciesOfTheDefinedSystem) {
  StartUp();
  Keys(std::string(kDefineSystem) + "Enter Up Up Up Right Right");
  Run(MainProgram);
  EXPECT_EQ(IAIDE, 4);
  // Species list from the first base form: NaOH, then A- and HA.
  EXPECT_NE(Row(6).find(" 3 : NaOH"), std::string::npos) << Row(6);
  EXPECT_NE(Row(7).find(" 4 : A-"), std::string::npos) << Row(7);
  EXPECT_NE(Row(8).find(" 5 : (H+)A-"), std::string::npos) << Row(8);
  EXPECT_NE(Row(4).find("Grandeurs à tracer"), std::string::npos) << Row(4);
}

TEST_F(SimulationEntryTest, CancellingTheCurveChoiceReturnsToTheMenu) {
  StartUp();
  Keys(std::string(kDefineSystem) + "Enter Esc");
  Run(MainProgram);
  EXPECT_TRUE(IMS);
  EXPECT_FALSE(ICHS);
  EXPECT_EQ(CHCOURBE[1], 2);
  EXPECT_EQ(Row(23).find("pas encore disponible"), std::string::npos) << Row(23);
}

}  // namespace
}  // namespace kx
