// The library's titration and the program's sweep are one computation: the
// points of every run, their values and precipitates come out bit for bit
// as the program stores them after its sweep on the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calc/sweep_csv.h"
#include "sweep_fixture.h"
#include "titration/titration.h"

namespace kx {
namespace {

titration::System AsSystem(const SystemSpec& spec) {
  titration::System s;
  for (const ConstituentSpec& c : spec.constituents) s.model.constituents.push_back({c.name, c.pka});
  for (const ReactionSpec& r : spec.complexes) s.model.complexes.push_back({r.constant, r.stoichiometry});
  for (const ReactionSpec& r : spec.precipitates) s.model.precipitates.push_back({r.constant, r.stoichiometry});
  s.model.beaker = spec.beaker;
  s.model.burette = spec.burette;
  s.V0 = spec.V0;
  s.Vmax = spec.Vmax;
  s.pKi = spec.PKI;
  if (spec.buffer) s.buffer_pH = spec.buffer_pH;
  return s;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct SameSweepCase {
  const char* what;
  SystemSpec (*system)();
  const char* choice;  // the calculator's sweep section
  titration::Request request;
};

std::vector<SameSweepCase> Cases() {
  using titration::Axis;
  using titration::Quantity;
  std::vector<SameSweepCase> cases;
  titration::Request r;
  r.y1 = {Quantity::pH, {}};
  r.y2 = Axis{Quantity::MinusLogC, {"Cu2+", "NH3"}};
  cases.push_back({"complexes, two axes", testsys::CopperAmmonia,
                   R"j({"y1": {"quantity": "pH"}, "y2": {"quantity": "-log(c)", "species": ["Cu2+", "NH3"]}})j", r});
  r = {};
  r.y1 = {Quantity::pH, {}};
  cases.push_back({"a precipitate that appears and dissolves", testsys::ZincNaOH, R"j({"y1": {"quantity": "pH"}})j", r});
  r = {};
  r.y1 = {Quantity::Conductance, {}};
  r.x = {Quantity::pH, {}};
  cases.push_back({"closed form, conductance against pH", testsys::EthanoicAcidNaOH,
                   R"j({"y1": {"quantity": "G"}, "x": {"quantity": "pH"}})j", r});
  r = {};
  r.y1 = {Quantity::Percent, {"Cu2+"}};
  r.runs = 3;
  r.increments.beaker = {{"Cu2+", 0.005}};
  r.increments.log_beta = {0.3};
  cases.push_back({"a family",
                   testsys::CopperAmmonia,
                   R"j({"y1": {"quantity": "%", "species": ["Cu2+"]},
                       "increments": {"DCINI": {"Cu2+": 0.005}, "DPKD": [0.3]}})j",
                   r});
  r = {};
  r.y1 = {Quantity::Potential, {"Ag+"}};
  r.coefficients = {0.8, {{"Ag+", 0.059}}};
  cases.push_back({"potential with coefficients", testsys::ChlorideSilver,
                   R"j({"y1": {"quantity": "E", "species": ["Ag+"]}, "coefficients": {"constant": 0.8, "Ag+": 0.059}})j",
                   r});
  return cases;
}

class SweepLibraryTest : public SweepTest, public ::testing::WithParamInterface<SameSweepCase> {};

TEST_P(SweepLibraryTest, GivesThePointsOfTheProgramsSweep) {
  {
    const SameSweepCase& c = GetParam();
    SCOPED_TRACE(c.what);
    Load(c.system());
    std::string error, csv;
    ASSERT_TRUE(ApplySweepChoice(c.choice, c.request.runs, error)) << error;
    ASSERT_TRUE(SweepCsv(csv, error)) << error;

    const titration::Result res = titration::Compute(AsSystem(c.system()), c.request);
    ASSERT_TRUE(res.ok) << res.error;
    ASSERT_EQ(static_cast<int>(res.runs.size()), sweep.runs_done);
    for (int r = 1; r <= sweep.runs_done; ++r) {
      const auto& run = res.runs[static_cast<std::size_t>(r - 1)];
      const int first = sweep.run_first[r], count = sweep.run_count[r];
      ASSERT_EQ(static_cast<int>(run.curves.size()), count);
      ASSERT_EQ(static_cast<int>(run.points.size()), Points(first)) << "run " << r;
      for (int k = 1; k <= Points(first); ++k) {
        const titration::Point& p = run.points[static_cast<std::size_t>(k - 1)];
        EXPECT_TRUE(SameBits(p.v, STRES[k + 2][1])) << "run " << r << " point " << k;
        EXPECT_TRUE(SameBits(p.x, XE[k + 2][first])) << "run " << r << " point " << k;
        for (int i = 0; i < count; ++i)
          EXPECT_TRUE(SameBits(p.values[static_cast<std::size_t>(i)], YE[k + 2][first + i]))
              << "run " << r << " point " << k << " curve " << i;
        for (int q = 1; q <= NPR; ++q) EXPECT_EQ(p.precipitates[static_cast<std::size_t>(q - 1)], ACPT[k + 2][q]);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SweepLibraryTest, ::testing::ValuesIn(Cases()));

}  // namespace
}  // namespace kx
