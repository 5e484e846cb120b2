// The calculator's sweep mode: the curve choice read from JSON, the curve
// store written as CSV, refusals naming the field; and the command itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calc/sweep_csv.h"
#include "sweep_fixture.h"

namespace kx {
namespace {

// Runs the calculator's sweep in process: a JSON curve choice goes through ApplySweepChoice, then
// SweepCsv sweeps and returns text that the tests split into rows and cells and compare with the
// shared program tables. The fixture loads the copper and ammonia system first, because the
// choices name its species. Refused choices are recognised by the text their message must contain.
// The last test instead starts the built kemitrax-calc through a shell and checks its output and
// exit status.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  return lines;
}

// getline gives no final empty field when the text ends on a delimiter, so a comma is added to
// close the last cell. "1,2," becomes "1,2,," and yields three cells, the last one empty; without
// it the empty cell would be lost.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::stringstream ss(row + ",");
  for (std::string c; std::getline(ss, c, ',');) cells.push_back(c);
  return cells;
}

class SweepCsvTest : public SweepTest {
 protected:
  void SetUp() override {
    SweepTest::SetUp();
    Load(testsys::CopperAmmonia());
  }
  // A failure is recorded but does not stop the caller, which then gets whatever text there is,
  // possibly none.
  std::string Csv(const std::string& choice, int runs = 1) {
    std::string error, csv;
    EXPECT_TRUE(ApplySweepChoice(choice, runs, error)) << error;
    EXPECT_TRUE(SweepCsv(csv, error)) << error;
    return csv;
  }
};

TEST_F(SweepCsvTest, OneColumnPerCurveAfterItsAbscissa) {
  const auto lines = Lines(Csv(R"j({"y1": {"quantity": "pH"},
                                   "y2": {"quantity": "-log(c)", "species": ["Cu2+", "NH3"]}})j"));
  ASSERT_FALSE(lines.empty());
  // Curves in the program's order: the constituents' free forms as listed.
  EXPECT_EQ(lines[0], "v (ml),pH,-log(c) NH3,-log(c) Cu2+");
  EXPECT_EQ(CHCOURBE[2], 24);
  ASSERT_EQ(static_cast<int>(lines.size()), Points(1) + 1);
  // Points start at row 3 of the store, so point k is row k + 2; in the text it is lines[k], since
  // lines[0] is the header. Cell 3 is curve 3, because cell 0 is the shared abscissa.
  for (int k = 1; k <= Points(1); ++k) {
    const auto cells = Cells(lines[static_cast<std::size_t>(k)]);
    ASSERT_EQ(cells.size(), 4u) << lines[static_cast<std::size_t>(k)];
    EXPECT_NEAR(std::stod(cells[0]), XE[k + 2][1], 1e-9 * XE[k + 2][1]);
    EXPECT_NEAR(std::stod(cells[1]), YE[k + 2][1], 1e-8);
    EXPECT_NEAR(std::stod(cells[3]), YE[k + 2][3], 1e-8);
  }
}

TEST_F(SweepCsvTest, AFamilyGivesEachRunItsColumns) {
  // The quantity may be given by number: 2 is pH, as the header shows. Two increments of 5 ml
  // bring the third run to 30 ml from a first run of 20.
  const auto lines = Lines(Csv(R"({"y1": {"quantity": 2}, "increments": {"DCINI": {"Cu2+": 0.005}, "DVM": 5}})", 3));
  EXPECT_EQ(lines[0], "v (ml) #1,pH #1,v (ml) #2,pH #2,v (ml) #3,pH #3");
  // The increments are numbered differently from the species tables: Cu2+ is 3 here but 8 in COEFF
  // and CHESP.
  EXPECT_DOUBLE_EQ(DCINI[3], 0.005);
  ASSERT_EQ(EXNCOURBE, 3);
  EXPECT_EQ(XMAX, 30);  // rescaled to the last run's 30 ml
  // Runs of different lengths: the shorter ones leave their cells empty.
  const int longest = std::max({Points(1), Points(2), Points(3)});
  ASSERT_EQ(static_cast<int>(lines.size()), longest + 1);
  const auto last = Cells(lines.back());
  EXPECT_EQ(last.size(), 6u);
  // Comparing two conditions avoids assuming which run is longest: run 1's cell must be empty
  // exactly when it has fewer points.
  EXPECT_EQ(last[0].empty(), Points(1) < longest);
}

TEST_F(SweepCsvTest, TheSameQuantityTwiceStaysOnTheLeftAxis) {
  Csv(R"({"y1": {"quantity": "C", "species": ["Cu2+"]}, "y2": {"quantity": "C", "species": ["NH3"]}})");
  EXPECT_EQ(CHCOURBE[1], 3);
  EXPECT_EQ(CHCOURBE[2], 3);
}

TEST_F(SweepCsvTest, ConductanceWeightsAreComputedAndLinearCoefficientsRead) {
  // No weights or species are given here, so both the values in COEFF and the species marks in
  // CHESP come from the choice itself.
  Csv(R"({"y1": {"quantity": "G"}})");
  EXPECT_EQ(COEFF[1], 5);
  EXPECT_EQ(COEFF[8], 2);  // Cu2+
  EXPECT_TRUE(CHESP[8][1]);
  // The second choice follows the first without a reload, so COEFF[1] going from 5 to 0 shows that
  // earlier weights do not linger. The constant lands in COEFF[45].
  Csv(R"({"y1": {"quantity": "E"}, "coefficients": {"constant": 0.34, "Cu2+": 0.0295}})");
  EXPECT_EQ(COEFF[45], 0.34);
  EXPECT_EQ(COEFF[8], 0.0295);
  EXPECT_EQ(COEFF[1], 0);
  EXPECT_TRUE(CHESP[8][1]);
}

TEST_F(SweepCsvTest, BadChoicesNameTheirField) {
  struct Case {
    const char* json;
    int runs;
    // Text the message must contain, matched as a substring so the rest of the wording is free. It
    // is mostly the path of the faulty entry, with a zero-based index or a quoted key.
    const char* field;
  } cases[] = {
      {"[", 1, "JSON"},
      {R"({})", 1, "sweep.y1"},
      {R"({"y1": {"quantity": "pH"}, "z": 1})", 1, "sweep.z"},
      {R"({"y1": {"quantity": 12}})", 1, "sweep.y1.quantity"},
      {R"({"y1": {"quantity": "pOH"}})", 1, "sweep.y1.quantity"},
      {R"({"y1": {"quantity": "C"}})", 1, "sweep.y1.species"},
      {R"({"y1": {"quantity": "C", "species": ["Fe3+"]}})", 1, "sweep.y1.species[0]"},
      {R"({"y1": {"quantity": "S", "species": ["(H+)NH3"]}})", 1, "sweep.y1.species[0]"},
      {R"({"y1": {"quantity": "pH"}, "x": {"quantity": "%", "species": ["NH3"]}})", 1, "sweep.x"},
      {R"({"y1": {"quantity": "G"}, "y2": {"quantity": "E"}})", 1, "c.l.C, E et G"},
      {R"({"y1": {"quantity": "pH"}, "coefficients": {"NH3": 1}})", 1, "coefficients"},
      {R"({"y1": {"quantity": "E"}, "coefficients": {"NH3": 1e6}})", 1, "coefficients[\"NH3\"]"},
      {R"({"y1": {"quantity": "pH"}, "increments": {"DPKA": {"NH3": [1, 2]}}})", 1, "increments.DPKA[\"NH3\"]"},
      {R"({"y1": {"quantity": "pH"}, "increments": {"DCTIT": {"X": 1}}})", 1, "increments.DCTIT[\"X\"]"},
      {R"({"y1": {"quantity": "pH"}, "increments": {"DPKS": [1]}})", 1, "increments.DPKS"},
      {R"({"y1": {"quantity": "pH"}})", 20, "--runs"},
      {R"({"y1": {"quantity": "pH"}})", 0, "--runs"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ApplySweepChoice(c.json, c.runs, error)) << c.json;
    EXPECT_NE(error.find(c.field), std::string::npos) << c.json << " gave: " << error;
  }
}

TEST_F(SweepCsvTest, ASweepThatCannotStartSaysSo) {
  std::string error, csv;
  // The negative increment is accepted as a choice; the failure has to come from the sweep, when
  // the second run would start with 20 ml less.
  ASSERT_TRUE(ApplySweepChoice(R"({"y1": {"quantity": "pH"}, "increments": {"DVO": -20}})", 2, error)) << error;
  EXPECT_FALSE(SweepCsv(csv, error));
  EXPECT_FALSE(error.empty());
}

// The command: --sweep dispatches to the sweep, --runs makes a family.
TEST(SweepCommand, PrintsTheCurvesOfAFamily) {
  // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char dir[] = "/tmp/kx_sweep_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string input = std::string(dir) + "/system.json";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the command reads it.
  std::ofstream(input) << R"({"constituents": [{"name": "CH3COO-", "pKa": [4.76]}],
    "PCINI": {"H+": 0.1, "CH3COO-": 0.1}, "PCTIT": {"HO-": 0.1}, "V0": 10, "Vmax": 20,
    "sweep": {"y1": {"quantity": "pH"}, "increments": {"DPKA": {"CH3COO-": [1]}}}})";
  // Returns the exit status, or -1 when the command could not be started or did not exit normally.
  // Only standard output reaches out.
  auto run = [&](const std::string& args, std::string& out) {
    std::string cmd = std::string(KX_BUILD_DIR) + "/kemitrax-calc '" + input + "' " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    out.clear();
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string out;
  EXPECT_EQ(run("--sweep --runs 2", out), 0);
  const auto lines = Lines(out);
  ASSERT_GT(lines.size(), 100u);
  EXPECT_EQ(lines[0], "v (ml) #1,pH #1,v (ml) #2,pH #2");
  // A volume range cannot be combined with --sweep, nor --runs used without it: both end with
  // status 2.
  EXPECT_EQ(run("--sweep --runs 2 --v 0:10:1", out), 2);
  EXPECT_EQ(run("--runs 2", out), 2);
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

}  // namespace
}  // namespace kx
