// Explicit system descriptions: what they put into the model, and the
// refusals, each naming the field at fault.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/machine.h"
#include "simulation/program_solver.h"
#include "systems.h"

namespace kx {
namespace {

// LoadSystem and the two Prepare calls work on globals such as NCT and PCINI, so both resets run
// before each test; otherwise values loaded by one test could satisfy or upset the checks of the
// next.
class SystemSpecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    ResetMachine();
  }
};

// The first checks read the model straight after LoadSystem; the marker and the CTNOM names are
// read only once PrepareSimulation and then PrepareRun(1) have run. The ASSERT stops the test on a
// refused system, since the later checks would then read an empty model.
TEST_F(SystemSpecTest, FillsTheModel) {
  std::string error;
  ASSERT_TRUE(LoadSystem(testsys::ZincNaOH(), error)) << error;
  EXPECT_EQ(NCT, 1);
  EXPECT_EQ(PSNOM[1], std::string_view("Zn2+"));
  EXPECT_EQ(NCPLX, 4);
  // The first index is the component (1 the proton, 2 zinc), the second the complex, both from 1.
  // The third complex holds three hydroxides and one zinc, hence -3 here and 1 below.
  EXPECT_EQ(PXST[1][3], -3);  // hydroxide as a negative proton
  EXPECT_EQ(PXST[2][3], 1);
  EXPECT_DOUBLE_EQ(PPKD[4], 15.5);
  EXPECT_EQ(NPR, 1);
  // Same sign rule for the precipitate: two hydroxides per zinc give -2 protons.
  EXPECT_EQ(PXPR[1][1], -2);
  EXPECT_DOUBLE_EQ(PCINI[2], 0.01);
  EXPECT_DOUBLE_EQ(PCTIT[1], -1.0);  // the strong base lowers the proton balance
  EXPECT_DOUBLE_EQ(VO, 10);
  EXPECT_DOUBLE_EQ(VM, 5);
  EXPECT_DOUBLE_EQ(PKI, 14);
  PrepareSimulation();
  PrepareRun(1);
  EXPECT_FALSE(PABSEUL) << "complexes and a precipitate";
  // The names are padded with blanks, and the comparison includes those blanks.
  EXPECT_EQ(CTNOM[3], std::string_view("Zn2+                "));
  EXPECT_EQ(CTNOM[36], std::string_view("(HO-)4Zn2+          "));
  EXPECT_EQ(CTNOM[45], std::string_view("((HO)2Zn)s          "));
  // A positive result is the component's index, -1 stands for hydroxide, counted as the proton
  // with its sign reversed, and 0 means the system has no such component.
  EXPECT_EQ(ComponentOf("Zn2+"), 2);
  EXPECT_EQ(ComponentOf("OH-"), -1);
  EXPECT_EQ(ComponentOf("Cu2+"), 0);
}

// With neither complexes nor precipitates the marker must come out true, the opposite of the zinc
// system. PPKA is indexed by constituent, then by pKa, so [1][3] is the last of the acid's three.
TEST_F(SystemSpecTest, AcidBaseOnlyIsMarked) {
  std::string error;
  ASSERT_TRUE(LoadSystem(testsys::PhosphoricAcidNaOH(), error)) << error;
  PrepareSimulation();
  PrepareRun(1);
  EXPECT_TRUE(PABSEUL);
  EXPECT_EQ(PNPK[1], 3);
  EXPECT_DOUBLE_EQ(PPKA[1][3], 12.38);
}

struct Refusal {
  const char* what;
  std::function<void(SystemSpec&)> change;
  // Searched for as a substring, so the rest of the wording is free to change. List positions
  // count from 0 here, unlike the model's arrays: complexes[1] is the second complex.
  const char* field;  // text the message must contain
};

// Each case spoils one thing in the zinc system, which loads when unchanged, so the refusal can be
// put down to that change.
TEST_F(SystemSpecTest, RefusesBadSpecsNamingTheField) {
  const Refusal cases[] = {
      {"7 constituents",
       [](SystemSpec& s) {
         // The names X0 to X6 all differ, so a repeated name cannot be what causes the refusal.
         for (int k = 0; k < 7; ++k) s.constituents.push_back({std::string("X").append(std::to_string(k)), {}});
       },
       "constituents"},
      {"13 complexes",
       [](SystemSpec& s) {
         // Each added complex uses known components and small coefficients, which leaves the
         // number of complexes as the fault: 13 on top of the system's 4 make 17.
         for (int k = 0; k < 13; ++k) s.complexes.push_back({1, {{"Zn2+", 1}, {"HO-", 1}}});
       },
       "complexes"},
      {"7 precipitates",
       [](SystemSpec& s) {
         for (int k = 0; k < 7; ++k) s.precipitates.push_back({1, {{"Zn2+", 1}}});
       },
       "precipitates"},
      {"unknown component", [](SystemSpec& s) { s.complexes[1].stoichiometry[0].first = "Cu2+"; }, "complexes[1]"},
      {"complex coefficient 20", [](SystemSpec& s) { s.complexes[0].stoichiometry[1].second = 20; }, "complexes[0]"},
      {"precipitate coefficient 7", [](SystemSpec& s) { s.precipitates[0].stoichiometry[0].second = 7; }, "precipitates[0]"},
      {"negative constituent coefficient", [](SystemSpec& s) { s.complexes[2].stoichiometry[0].second = -1; }, "complexes[2]"},
      {"component twice", [](SystemSpec& s) { s.complexes[0].stoichiometry.push_back({"H+", 1}); }, "complexes[0]"},
      {"no constituent", [](SystemSpec& s) { s.complexes[0].stoichiometry = {{"HO-", 1}}; }, "complexes[0]"},
      {"name too long", [](SystemSpec& s) { s.constituents[0].name = "Zinc(II)ion+"; }, "constituents[0].name"},
      {"name of the hydrogen ion", [](SystemSpec& s) { s.constituents[0].name = "H+"; }, "constituents[0].name"},
      {"five pKa", [](SystemSpec& s) { s.constituents[0].pka = {1, 2, 3, 4, 5}; }, "constituents[0].pKa"},
      {"pKa not increasing", [](SystemSpec& s) { s.constituents[0].pka = {5, 3}; }, "constituents[0].pKa"},
      {"pKa zero", [](SystemSpec& s) { s.constituents[0].pka = {0}; }, "constituents[0].pKa[0]"},
      {"unknown total", [](SystemSpec& s) { s.beaker.push_back({"Fe3+", 0.1}); }, "PCINI[\"Fe3+\"]"},
      {"negative total", [](SystemSpec& s) { s.burette.push_back({"Zn2+", -0.1}); }, "PCTIT[\"Zn2+\"]"},
      {"V0 zero", [](SystemSpec& s) { s.V0 = 0; }, "V0"},
      {"Vmax negative", [](SystemSpec& s) { s.Vmax = -1; }, "Vmax"},
      {"log beta not finite", [](SystemSpec& s) { s.complexes[0].constant = NAN; }, "complexes[0].log_beta"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps one case's damage out of the next.
    SystemSpec s = testsys::ZincNaOH();
    c.change(s);
    std::string error;
    EXPECT_FALSE(LoadSystem(s, error));
    EXPECT_NE(error.find(c.field), std::string::npos) << error;
    // No load succeeds in this test, so a count other than 0 would mean that a refused system had
    // been partly written into the model.
    EXPECT_EQ(NCT, 0) << "the model is left empty";
    EXPECT_EQ(NCPLX, 0);
  }
}

}  // namespace
}  // namespace kx
