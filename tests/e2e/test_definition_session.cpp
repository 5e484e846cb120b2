// A titration defined from the main menu, by keys only: an acid in the
// beaker, a base in the burette, the volumes, the definition accepted, the
// conditions accepted; the curve choice comes next.
#include <gtest/gtest.h>

#include <string>

#include "chemistry/database.h"
#include "chemistry/new_product.h"
#include "app/main_program.h"
#include "frame/state.h"
#include "frame/textui.h"
#include "platform/cp437.h"
#include "support/program_test.h"

namespace kx {
namespace {

class DefinitionSession : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartUp();
  }
  int Session(const std::string& keys) {
    Keys(keys);
    return Run(MainMenuLoop);
  }
  // Up to the definition accepted: ethanoic acid 0.1 mol/l in 25 ml, sodium
  // hydroxide 0.1 mol/l in the burette up to 20 ml.
  static std::string Definition() {
    return "Enter"                                              // main menu: simulation
           " Right" + Pick("CH3COOH") + R"("0.1" Enter)"        // beaker (the cursor starts on vo)
           " Up Up Right" + Pick("NaOH") + R"("0.1" Enter)"     // up to vm: the burette
           R"( Down "20" Enter)"                                // vm
           R"( Down Down Down "25" Enter)"                      // vo
           " Enter Enter";                                      // header, accept
  }
};

TEST_F(DefinitionSession, AWeakAcidByAStrongBase) {
  EXPECT_EQ(Session(Definition() + " Enter"), 0);  // conditions accepted as shown
  ASSERT_TRUE(IDS);
  ASSERT_TRUE(IMS);
  EXPECT_FALSE(PP);
  EXPECT_EQ(NCTD, 2);
  EXPECT_EQ(NRT, 1);
  EXPECT_EQ(NCT, 1);  // the strong base has no constituent
  EXPECT_DOUBLE_EQ(VO, 25);
  EXPECT_DOUBLE_EQ(VM, 20);
  // Beaker: the acid carries one proton over its base form.
  EXPECT_DOUBLE_EQ(PCINI[1], 0.1);
  EXPECT_DOUBLE_EQ(PCINI[2], 0.1);
  // Burette: the strong base takes hydrogen away and feeds no constituent.
  EXPECT_DOUBLE_EQ(PCTIT[1], -0.1);
  EXPECT_EQ(PCTIT[2], 0);
  EXPECT_EQ(PNPK[1], 1);
  EXPECT_NEAR(PPKA[1][1], 4.76, 0.05);  // ethanoic acid
  const std::string legend = "25.000" + TMC[7] + " CH3COOH(0.10000M) ;" + TMC[8] + " NaOH(0.10000M) ;";
  EXPECT_EQ(LEGENDE.str(), legend) << ToUtf8(LEGENDE.str());
  EXPECT_EQ(IAIDE, 4);  // the run ended in the curve choice
}

TEST_F(DefinitionSession, LeavingTheDefinitionReturnsToTheMainMenu) {
  Session("Enter Esc");
  EXPECT_FALSE(IDS);
  EXPECT_FALSE(IMS);
  EXPECT_FALSE(PP);
  EXPECT_NE(Row(1).find(ToUtf8(TMC[1])), std::string::npos) << Row(1);
}

TEST_F(DefinitionSession, LeavingTheConditionsStopsBeforeTheCurveChoice) {
  Session(Definition() + " Right Enter");
  EXPECT_TRUE(IDS);
  EXPECT_FALSE(IMS);
  EXPECT_EQ(IAIDE, 1);  // back in the main menu, with its help
  EXPECT_NE(Row(1).find(ToUtf8(TMC[1])), std::string::npos) << Row(1);
}

TEST_F(DefinitionSession, ASecondEntryStartsOnTheHeaderWithTheSystem) {
  // Conditions left; simulation again: the header is current, Enter accepts
  // the system still defined, then the conditions are accepted.
  Session(Definition() + " Right Enter Enter Enter Enter");
  EXPECT_TRUE(IDS);
  EXPECT_TRUE(IMS);
  EXPECT_EQ(NCTD, 2);
  EXPECT_EQ(IAIDE, 4);
}

}  // namespace
// Every number field of the simulation road shows, while it is typed, only
// what is typed (not the previous value nor the keys a restart threw away),
// and after the entry the value as formatted. A script ending in the middle
// of an entry leaves the screen as the user sees it then.
TEST_F(DefinitionSession, EntryFieldsShowOnlyWhatIsTyped) {
  const std::string family = Definition() + " Enter" +   // conditions accepted
                             " Right Right Enter" +       // curve choice: family mode, its dialog
                             R"( "3" Enter "c")";          // three curves, the increments table
  struct Case {
    const char* what;
    std::string keys;
    int x, y;
    std::string shown;
  };
  const Case cases[] = {
      {"vo typed over its value", R"(Enter "5")", 18, 20, "5      "},
      // a letter is no part of a number: it is not typed at all
      {"vo with a letter among its digits", R"(Enter "12l" "5")", 18, 20, "125    "},
      {"vo with a letter after its first key", R"(Enter "1l")", 18, 20, "1      "},
      {"vo once entered", R"(Enter "5" Enter)", 13, 20, "vo =" + TRAITE(5, 7) + " ml "},
      {"vm after letters", R"(Enter Up "12ll" "7")", 18, 5, "127    "},
      {"vm with a decimal comma", R"(Enter Up "12,5")", 18, 5, "12,5   "},
      {"concentration typed over its value", "Enter Right" + Pick("CH3COOH") + R"("0.1" Enter "2")", 13, 19,
       "c=2       mol/l"},
      {"pK of the conditions typed over its value", Definition() + R"( Down Down Right "12l" "9")", 36, 10,
       "129   "},
      {"dvm typed over 0.000", family + R"( Down Down "5")", 56, 12, "5     "},
      {"dvm once entered", family + R"( Down Down "5" Enter)", 49, 12, "dvm =   5.000 ml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    StartUp();
    Session(c.keys);
    EXPECT_EQ(Text(c.x, c.y, static_cast<int>(ToUtf8(c.shown).size())), ToUtf8(c.shown)) << Row(c.y);
  }
}

// An acid and its salt, then a cation, picked on the definition screen: each
// complex and precipitate of the pair enters the model once, as with the
// base alone.
TEST_F(DefinitionSession, AnAcidAndItsSaltPairWithACationOnce) {
  auto beaker = [](std::initializer_list<const char*> products) {
    std::string keys = "Enter";
    for (const char* p : products) keys += " Right" + Pick(p) + R"("0.1" Enter)";
    return keys;
  };
  Session(beaker({"NH3", "Cu2+"}));
  ASSERT_EQ(NCTD, 2);
  const integer complexes = NCPLX, precipitates = NPR;
  ASSERT_GT(complexes, 4);
  Restart();
  StartUp();
  Session(beaker({"NH4Cl", "NH3", "Cu2+"}));
  ASSERT_EQ(NCTD, 3);
  EXPECT_EQ(NCT, 2);
  EXPECT_EQ(NCPLX, complexes);
  EXPECT_EQ(NPR, precipitates);
}

}  // namespace kx
