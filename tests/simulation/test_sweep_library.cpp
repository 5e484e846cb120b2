// The library's titration and the program's sweep are one computation: the
// points of every run, their values and precipitates come out bit for bit
// as the program stores them after its sweep on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "calc/program_system.h"
#include "calc/sweep_csv.h"
#include "calc/sweep_request.h"
#include "frame/startup.h"
#include "sweep_fixture.h"
#include "titration/titration.h"

namespace kx {
namespace {

// Checks that titration::Compute and the program's sweep over global tables give identical
// results. The program's side runs first and leaves its points in XE, YE, STRES and ACPT; the
// library then computes the same system from its own structures, and SameBits compares the two.
// The sweep cases convert one SystemSpec for the library and also compare the CSV text and failure
// lines, while the catalogue cases start from product names. The tables are shared, so each test
// sets up its system before applying a choice and sweeping.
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

// Stricter than ==: 0.0 and -0.0 differ, while two NaNs with the same bits match. No rounding
// difference is tolerated.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One system with its sweep written twice, as JSON for the program and as a Request for the
// library. Both must say the same thing, or the comparison fails for a reason that has nothing to
// do with the computation.
struct SameSweepCase {
  const char* what;
  // A function, so that the program and the library each start from a freshly built system.
  SystemSpec (*system)();
  const char* choice;  // the calculator's sweep section
  // Also the source of the run count for both sides, since the JSON section has no entry for it.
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
  // The request is reset before each new case, so that axes, runs, increments or coefficients of
  // the previous one do not carry over.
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
  // Given by position, like DPKD in the JSON, whereas the beaker increments are keyed by species
  // name.
  r.increments.log_beta = {0.3};
  cases.push_back({"a family",
                   testsys::CopperAmmonia,
                   R"j({"y1": {"quantity": "%", "species": ["Cu2+"]},
                       "increments": {"DCINI": {"Cu2+": 0.005}, "DPKD": [0.3]}})j",
                   r});
  r = {};
  r.y1 = {Quantity::Potential, {"Ag+"}};
  // The constant comes first, then the factors by species, matching "constant": 0.8 and "Ag+":
  // 0.059 in the JSON.
  r.coefficients = {0.8, {{"Ag+", 0.059}}};
  cases.push_back({"potential with coefficients", testsys::ChlorideSilver,
                   R"j({"y1": {"quantity": "E", "species": ["Ag+"]}, "coefficients": {"constant": 0.8, "Ag+": 0.059}})j",
                   r});
  return cases;
}

class SweepLibraryTest : public SweepTest, public ::testing::WithParamInterface<SameSweepCase> {};

TEST_P(SweepLibraryTest, GivesThePointsOfTheProgramsSweep) {
  const SameSweepCase& c = GetParam();
  SCOPED_TRACE(c.what);
  Load(c.system());
  std::string error, csv;
  ASSERT_TRUE(ApplySweepChoice(c.choice, c.request.runs, error)) << error;
  // This call fills the tables read below; its CSV is kept for the byte comparison at the end.
  ASSERT_TRUE(SweepCsvOnScreen(csv, error)) << error;

  const titration::Result res = titration::Compute(AsSystem(c.system()), c.request);
  ASSERT_TRUE(res.ok) << res.error;
  ASSERT_EQ(static_cast<int>(res.runs.size()), sweep.runs_done);
  for (int r = 1; r <= sweep.runs_done; ++r) {
    const auto& run = res.runs[static_cast<std::size_t>(r - 1)];
    // A run's curves sit in consecutive columns from run_first. In the first case, pH and two
    // species make three curves, so columns 1 to 3 match values[0] to values[2].
    const int first = sweep.run_first[r], count = sweep.run_count[r];
    ASSERT_EQ(static_cast<int>(run.curves.size()), count);
    ASSERT_EQ(static_cast<int>(run.points.size()), Points(first)) << "run " << r;
    // Three numberings meet here: point k is row k + 2 of the tables and element k - 1 of the
    // library's vector, so the first point is row 3 against element 0.
    for (int k = 1; k <= Points(first); ++k) {
      const titration::Point& p = run.points[static_cast<std::size_t>(k - 1)];
      // STRES holds the volumes of the last run only.
      if (r == sweep.runs_done) {
        EXPECT_TRUE(SameBits(p.v, STRES[k + 2][1])) << "run " << r << " point " << k;
      }
      EXPECT_TRUE(SameBits(p.x, XE[k + 2][first])) << "run " << r << " point " << k;
      for (int i = 0; i < count; ++i)
        EXPECT_TRUE(SameBits(p.values[static_cast<std::size_t>(i)], YE[k + 2][first + i]))
            << "run " << r << " point " << k << " curve " << i;
      // Precipitates count from 1 in ACPT and from 0 in the library's point.
      for (int q = 1; q <= NPR; ++q) EXPECT_EQ(p.precipitates[static_cast<std::size_t>(q - 1)], ACPT[k + 2][q]);
    }
  }

  // The calculator's --sweep reads the same section into the library's
  // request: its CSV is the program's, byte for byte.
  titration::Request read;
  ASSERT_TRUE(ReadSweepRequest(c.choice, c.request.runs, read, error)) << error;
  // Computed from the request just read, not from c.request, so a misread JSON section shows up as
  // a different table.
  const titration::Result calc = titration::Compute(AsSystem(c.system()), read);
  ASSERT_TRUE(calc.ok) << calc.error;
  EXPECT_EQ(SweepTable(calc, c.request.runs), csv);
  EXPECT_EQ(SweepFailureLines(calc), SweepFailures());
}

INSTANTIATE_TEST_SUITE_P(Cases, SweepLibraryTest, ::testing::ValuesIn(Cases()));

// Catalogue products: the library builds the model from the catalogue's
// bytes as the program builds it from its files.
struct CatalogueCase {
  const char* what;
  // Must describe the same products, volumes and PKI as the library member, because each side
  // builds its model from its own description.
  const char* system;  // the calculator's system file
  titration::System library;
};

std::vector<CatalogueCase> CatalogueCases() {
  std::vector<CatalogueCase> cases;
  titration::System s;
  // Makes the library take its system from the named products instead of an explicit model.
  s.form = titration::Form::Catalogue;
  s.products.beaker = {{"H3PO4", 0.1}};
  s.products.burette = {{"naoh", 0.1}};  // names without regard to case
  s.V0 = 10;
  s.Vmax = 40;
  cases.push_back({"a triacid", R"j({"beaker": [["H3PO4", 0.1]], "burette": [["naoh", 0.1]], "V0": 10, "Vmax": 40})j", s});
  // Unlike in Cases(), s is carried from one case to the next: the form and V0 = 10 stay, and only
  // what differs is set again. The cases already stored are copies and do not change. A case added
  // after the last one would inherit its pKi of 13.8.
  s.products.beaker = {{"Cu2+", 0.01}, {"HCl", 0.05}};
  s.products.burette = {{"NH3", 0.5}};
  s.Vmax = 5;
  cases.push_back({"complexes of a cation with the ammonia added",
                   R"j({"beaker": [["Cu2+", 0.01], ["HCl", 0.05]], "burette": [["NH3", 0.5]], "V0": 10, "Vmax": 5})j",
                   s});
  s.products.beaker = {{"Zn2+", 0.01}, {"NaCl", 0.02}};
  s.products.burette = {{"NaOH", 1}};
  s.Vmax = 5;
  s.pKi = 13.8;
  cases.push_back({"a hydroxide precipitate",
                   R"j({"beaker": [["Zn2+", 0.01], ["NaCl", 0.02]], "burette": [["NaOH", 1]], "V0": 10, "Vmax": 5,
                        "PKI": 13.8})j",
                   s});
  return cases;
}

class CatalogueLibraryTest : public SweepTest, public ::testing::WithParamInterface<CatalogueCase> {};

TEST_P(CatalogueLibraryTest, BuildsTheProgramsModelFromTheCatalogue) {
  const CatalogueCase& c = GetParam();
  PP = false;
  // Takes the place of Load here, because the system comes from the JSON text that LoadSystemText
  // reads next.
  INITIALISE();
  std::string section, error, csv;
  ASSERT_TRUE(LoadSystemText(c.system, "system.json", section, error)) << error;
  ASSERT_TRUE(ApplySweepChoice(R"j({"y1": {"quantity": "pH"}})j", 1, error)) << error;
  ASSERT_TRUE(SweepCsvOnScreen(csv, error)) << error;

  const titration::Catalogue catalogue = titration::Catalogue::FromDirectory(KX_BUILD_DIR, error);
  ASSERT_TRUE(catalogue.valid()) << error;
  titration::Request request;
  request.y1 = {titration::Quantity::pH, {}};
  const titration::Result res = titration::Compute(c.library, request, &catalogue);
  ASSERT_TRUE(res.ok) << res.error;
  ASSERT_EQ(res.runs.size(), 1u);
  const auto& points = res.runs[0].points;
  // Equal sizes are required before the loop, which indexes the library's points by the program's
  // count.
  ASSERT_EQ(static_cast<int>(points.size()), Points(1));
  for (int k = 1; k <= Points(1); ++k) {
    // STRES can be compared at every point here because there is a single run, which is also the
    // last.
    EXPECT_TRUE(SameBits(points[static_cast<std::size_t>(k - 1)].v, STRES[k + 2][1])) << k;
    EXPECT_TRUE(SameBits(points[static_cast<std::size_t>(k - 1)].values[0], YE[k + 2][1])) << k;
  }
  const std::vector<std::string> species = titration::Species(c.library, &catalogue, error);
  ASSERT_FALSE(species.empty()) << error;
  // The list is two entries longer than NCT, NS and NPR together, so a model with a species too
  // many or too few is caught even if its pH curve agrees.
  EXPECT_EQ(static_cast<int>(species.size()), 2 + NCT + g_state.simulation.NS + NPR);
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogueLibraryTest, ::testing::ValuesIn(CatalogueCases()));

TEST(CatalogueLibrary, ListsTheProductsAsTheCalculatorDoes) {
  std::string error;
  const titration::Catalogue catalogue = titration::Catalogue::FromDirectory(KX_BUILD_DIR, error);
  ASSERT_TRUE(catalogue.valid()) << error;
  const std::vector<std::string> names = catalogue.ProductNames();
  // Stops the test on a short list, which also keeps front() below from being called on an empty
  // one.
  ASSERT_GT(names.size(), 100u);
  EXPECT_EQ(names.front(), "NaOH");
  EXPECT_NE(std::find(names.begin(), names.end(), "rouge-méth"), names.end());  // UTF-8 out
  titration::System s;
  s.form = titration::Form::Catalogue;
  // An unknown product must make Compute return ok as false with a message giving its zero-based
  // place, here beaker[0]. The burette is left empty, yet the expected message is the one about
  // the product.
  s.products.beaker = {{"eau de Javel", 0.1}};
  titration::Request request;
  request.y1 = {titration::Quantity::pH, {}};
  const titration::Result res = titration::Compute(s, request, &catalogue);
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.error, "beaker[0] : produit inconnu \"eau de Javel\" (voir kemitrax-calc --catalogue)");
}

}  // namespace
}  // namespace kx
