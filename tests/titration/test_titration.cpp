// The titration library through its public interface: systems in, runs of
// points out, refusals as messages naming the field. Links the library
// alone (and GoogleTest): a screen or platform symbol would not link.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "titration/titration.h"

namespace kx::titration {
namespace {

System AmmoniaByAcid() {
  System s;
  s.model.constituents = {{"NH3", {9.25}}};
  s.model.beaker = {{"NH3", 0.1}};
  s.model.burette = {{"H+", 0.1}};
  s.V0 = 10;
  s.Vmax = 20;
  return s;
}

// Copper(II) and ammonia: complexes, no precipitate.
System CopperAmmonia() {
  System s;
  s.model.constituents = {{"NH3", {9.25}}, {"Cu2+", {}}};
  s.model.complexes = {{4.1, {{"Cu2+", 1}, {"NH3", 1}}}, {7.6, {{"Cu2+", 1}, {"NH3", 2}}},
                       {10.5, {{"Cu2+", 1}, {"NH3", 3}}}, {12.6, {{"Cu2+", 1}, {"NH3", 4}}}};
  s.model.beaker = {{"Cu2+", 0.01}, {"H+", 0.05}};
  s.model.burette = {{"NH3", 0.5}};
  s.V0 = 10;
  s.Vmax = 5;
  return s;
}

// Zinc and hydroxide: a precipitate that appears and dissolves again.
System ZincHydroxide() {
  System s;
  s.model.constituents = {{"Zn2+", {}}};
  s.model.complexes = {{5.0, {{"Zn2+", 1}, {"HO-", 1}}}, {10.2, {{"Zn2+", 1}, {"HO-", 2}}},
                       {13.9, {{"Zn2+", 1}, {"HO-", 3}}}, {15.5, {{"Zn2+", 1}, {"HO-", 4}}}};
  s.model.precipitates = {{15.8, {{"Zn2+", 1}, {"HO-", 2}}}};
  s.model.beaker = {{"Zn2+", 0.01}};
  s.model.burette = {{"HO-", 1}};
  s.V0 = 10;
  s.Vmax = 5;
  return s;
}

Request PhCurve() {
  Request r;
  r.y1 = {Quantity::pH, {}};
  return r;
}

TEST(Titration, AdaptiveStepsGiveTheTitrationCurve) {
  Result res = Compute(AmmoniaByAcid(), PhCurve());
  ASSERT_TRUE(res.ok) << res.error;
  ASSERT_EQ(res.runs.size(), 1u);
  const auto& run = res.runs[0];
  EXPECT_EQ(run.x_name, "v (ml)");
  ASSERT_EQ(run.curves.size(), 1u);
  EXPECT_EQ(run.curves[0].name, "pH");
  ASSERT_GT(run.points.size(), 20u);
  // Acid-base only: after the first point, solved, the pH is stepped and
  // the volume computed from it.
  EXPECT_EQ(run.points[0].method, Method::Stepwise);
  for (std::size_t k = 1; k < run.points.size(); ++k) EXPECT_EQ(run.points[k].method, Method::ClosedForm);
  for (std::size_t k = 1; k < run.points.size(); ++k) {
    EXPECT_GT(run.points[k].v, run.points[k - 1].v);
    EXPECT_LT(run.points[k].values[0], run.points[k - 1].values[0]);  // the acid lowers the pH
  }
  EXPECT_NEAR(run.points.front().values[0], 11.1, 0.1);  // 0.1 M ammonia
  EXPECT_NEAR(run.points[0].x, run.points[0].v, 0);
}

TEST(Titration, PrecipitateRunsRecordThePresenceOfEachPoint) {
  Request r = PhCurve();
  r.composition = true;
  Result res = Compute(ZincHydroxide(), r);
  ASSERT_TRUE(res.ok) << res.error;
  const auto& run = res.runs[0];
  int present = 0, stepwise = 0;
  for (const Point& p : run.points) {
    ASSERT_EQ(p.precipitates.size(), 1u);
    ASSERT_EQ(p.composition.size(), 7u);  // H+, Zn2+, HO-, four complexes
    EXPECT_NEAR(-std::log10(p.composition[0]), p.values[0], 1e-9);
    present += p.precipitates[0];
    stepwise += p.method == Method::Stepwise;
    EXPECT_TRUE(p.converged);
  }
  EXPECT_GT(present, 0);
  EXPECT_LT(present, static_cast<int>(run.points.size()));  // it dissolves again at the end
  EXPECT_GT(stepwise, 0);
  EXPECT_FALSE(run.points.back().precipitates[0]);
}

TEST(Titration, FixedVolumesGiveOnePointEachWithTheComposition) {
  Request r;
  r.y1 = {Quantity::Concentration, {"Cu2+", "NH3"}};
  r.y2 = Axis{Quantity::pH, {}};
  r.volumes = Volumes::List({0, 1, 2.5, 5});
  r.composition = true;
  Result res = Compute(CopperAmmonia(), r);
  ASSERT_TRUE(res.ok) << res.error;
  const auto& run = res.runs[0];
  ASSERT_EQ(run.points.size(), 4u);
  ASSERT_EQ(run.curves.size(), 3u);
  EXPECT_EQ(run.curves[2].name, "pH");
  EXPECT_TRUE(run.curves[2].right);
  std::string error;
  const std::vector<std::string> species = Species(CopperAmmonia(), nullptr, error);
  ASSERT_EQ(species.size(), 9u) << error;  // H+, NH3, Cu2+, HO-, (H+)NH3, four complexes
  for (const Point& p : run.points) {
    EXPECT_TRUE(p.converged);
    ASSERT_EQ(p.composition.size(), species.size());
    EXPECT_DOUBLE_EQ(p.values[2], -std::log10(p.composition[0]));  // pH from [H+]
    EXPECT_EQ(p.x, p.v);
  }
  EXPECT_EQ(run.points[0].v, 0);
  EXPECT_EQ(run.points[3].v, 5);
}

TEST(Titration, PhListGivesTheVolumesOfEachPh) {
  Request r = PhCurve();
  r.volumes = Volumes::PhList({11.5, 9.25, 7, 5, 1});
  Result res = Compute(AmmoniaByAcid(), r);
  ASSERT_TRUE(res.ok) << res.error;
  const auto& run = res.runs[0];
  // pH 11.5 lies before the first drop (0.1 M ammonia has 11.1), pH 1
  // beyond Vmax (1.5 there): no volume gives them.
  ASSERT_EQ(run.points.size(), 3u);
  EXPECT_NEAR(run.points[0].v, 5, 0.05);  // half-neutralised at the pKa
  for (const Point& p : run.points) EXPECT_EQ(p.method, Method::ClosedForm);
  EXPECT_NEAR(run.points[1].values[0], 7, 1e-9);
}

// A caller checking its own request needs the prepared system even when the
// request is refused: a pH list for a system with complexes, or volumes
// beyond Vmax.
TEST(Titration, OutlineIsKeptWhenTheVolumesAreRefused) {
  struct Case {
    const char* what;
    System system;
    Volumes volumes;
    bool acid_base_only;
  };
  const Case cases[] = {
      {"pH list with complexes", CopperAmmonia(), Volumes::PhList({7}), false},
      {"volume beyond Vmax", AmmoniaByAcid(), Volumes::List({0, 1e3}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Request r = PhCurve();
    r.volumes = c.volumes;
    const Result res = Compute(c.system, r);
    EXPECT_FALSE(res.ok);
    ASSERT_TRUE(res.outline.prepared);
    std::string error;
    EXPECT_EQ(res.outline.species, Species(c.system, nullptr, error));
    EXPECT_EQ(res.outline.acid_base_only, c.acid_base_only);
    EXPECT_EQ(res.outline.Vmax, c.system.Vmax);
  }
  System bad = AmmoniaByAcid();
  bad.model.beaker = {{"Unknown", 0.1}};
  EXPECT_FALSE(Compute(bad, PhCurve()).outline.prepared);
}

TEST(Titration, FamilyRunsUseTheIncrements) {
  Request r = PhCurve();
  r.runs = 3;
  r.increments.beaker = {{"NH3", 0.05}};
  Result res = Compute(AmmoniaByAcid(), r);
  ASSERT_TRUE(res.ok) << res.error;
  ASSERT_EQ(res.runs.size(), 3u);
  // More base each run: the first drop finds a higher pH.
  EXPECT_LT(res.runs[0].points[0].values[0], res.runs[1].points[0].values[0]);
  EXPECT_LT(res.runs[1].points[0].values[0], res.runs[2].points[0].values[0]);
}

struct RefusalCase {
  const char* what;
  System system;
  Request request;
  const char* message_start;
};

std::vector<RefusalCase> Refusals() {
  std::vector<RefusalCase> cases;
  auto add = [&cases](const char* what, System s, Request r, const char* start) {
    cases.push_back({what, std::move(s), std::move(r), start});
  };
  Request ph = PhCurve();
  {
    System s = AmmoniaByAcid();
    s.V0 = 0;
    add("no beaker volume", s, ph, "V0 :");
  }
  {
    System s = AmmoniaByAcid();
    s.Vmax = 2000;
    add("volume beyond the screens' range", s, ph, "Vmax : 2000 hors de 0..1000 ml");
  }
  {
    System s = AmmoniaByAcid();
    s.buffer_pH = 14;
    add("buffer out of range", s, ph, "PHTAMPON :");
  }
  {
    System s = AmmoniaByAcid();
    s.form = Form::Catalogue;
    add("catalogue form", s, ph, "beaker :");
  }
  Request r = ph;
  r.y1 = {Quantity::Concentration, {"NH4+"}};
  add("unknown species", AmmoniaByAcid(), r, "sweep.y1.species[0] : espèce inconnue");
  r.y1 = {Quantity::Total, {"(H+)NH3"}};
  add("S of a protonated form", AmmoniaByAcid(), r, "sweep.y1.species[0] : S se rapporte");
  r.y1 = {Quantity::Concentration, {}};
  add("C without species", AmmoniaByAcid(), r, "sweep.y1.species :");
  r = ph;
  r.x = {Quantity::Percent, {"NH3"}};
  add("percent as abscissa", AmmoniaByAcid(), r, "sweep.x :");
  r = ph;
  r.runs = 20;
  add("too many runs", AmmoniaByAcid(), r, "runs :");
  r = ph;
  r.coefficients.constant = 1;
  add("coefficients without c.l.C or E", AmmoniaByAcid(), r, "coefficients :");
  r = ph;
  r.increments.pks = {1};
  add("pKs increment without precipitate", AmmoniaByAcid(), r, "increments.DPKS :");
  r = ph;
  r.increments.log_beta = {};
  r.increments.pka = {{"NH3", {11}}};
  add("pKa increment beyond 10", AmmoniaByAcid(), r, "increments.DPKA[\"NH3\"][0] : 11 hors de -10..10");
  r = ph;
  r.volumes = Volumes::List({1, 21});
  add("volume beyond Vmax", AmmoniaByAcid(), r, "volumes[1] :");
  r = ph;
  r.volumes = Volumes::PhList({7});
  add("pH list with complexes", CopperAmmonia(), r, "volumes :");
  return cases;
}

TEST(Titration, RefusalsNameTheirField) {
  for (const RefusalCase& c : Refusals()) {
    Result res = Compute(c.system, c.request);
    EXPECT_FALSE(res.ok) << c.what;
    EXPECT_TRUE(res.runs.empty()) << c.what;
    EXPECT_EQ(res.error.rfind(c.message_start, 0), 0u) << c.what << ": " << res.error;
  }
}

TEST(Titration, QuantitiesByTheirNames) {
  EXPECT_EQ(QuantityNamed("-log(S)"), Quantity::MinusLogTotal);
  EXPECT_EQ(QuantityNamed("G"), Quantity::Conductance);
  EXPECT_EQ(QuantityNamed("v"), Quantity::Volume);
  EXPECT_FALSE(QuantityNamed("ph").has_value());
}

TEST(Titration, CatalogueFromBytesChecksTheFilesAndListsTheProducts) {
  // Two records of 22 bytes: CIND, name (length byte + 11), grid column and row.
  auto record = [](int cind, const std::string& name, int column, int row) {
    std::string r(22, '\0');
    r[0] = static_cast<char>(cind);
    r[2] = static_cast<char>(name.size());
    r.replace(3, name.size(), name);
    r[14] = static_cast<char>(column);
    r[15] = static_cast<char>(row);
    return r;
  };
  const std::string pks(1600 * 10, '\0');
  std::string error;
  Catalogue cat = Catalogue::FromBytes(record(3, "HCl", 2, 1) + record(5, "NaOH", 1, 1), "", pks, error);
  ASSERT_TRUE(cat.valid()) << error;
  EXPECT_EQ(cat.ProductNames(), (std::vector<std::string>{"NaOH", "HCl"}));  // grid order

  Catalogue cut = Catalogue::FromBytes(record(3, "HCl", 2, 1) + "x", "", pks, error);
  EXPECT_FALSE(cut.valid());
  EXPECT_EQ(error.rfind("fic1.fic :", 0), 0u) << error;
  Catalogue outside = Catalogue::FromBytes(record(3, "HCl", 5, 1), "", pks, error);
  EXPECT_FALSE(outside.valid());
  EXPECT_NE(error.find("hors de la grille"), std::string::npos) << error;
  Catalogue short_pairs = Catalogue::FromBytes("", "", std::string(10, '\0'), error);
  EXPECT_FALSE(short_pairs.valid());
  EXPECT_EQ(error.rfind("pks.fic :", 0), 0u) << error;
}

}  // namespace
}  // namespace kx::titration
