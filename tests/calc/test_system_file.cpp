// The calculator's system file read into the titration library's terms,
// without the program's tables.

#include <gtest/gtest.h>

#include <string>

#include "calc/system_file.h"

namespace kx {
namespace {

using titration::Catalogue;

// The catalogue beside the built program; counts how often it is asked.
struct Source {
  Catalogue catalogue;
  int asked = 0;
  CatalogueSource Get() {
    return [this](std::string& error) -> ProductLookup {
      ++asked;
      if (!catalogue.valid()) catalogue = Catalogue::FromDirectory(KX_BUILD_DIR, error);
      if (!catalogue.valid()) return {};
      return [this](const std::string& name) { return catalogue.HasProduct(name); };
    };
  }
};

TEST(SystemFile, ExplicitModelIsReadAndComputed) {
  Source source;
  titration::System system;
  std::string sweep, error;
  ASSERT_TRUE(ReadSystemText(R"({"constituents": [{"name": "CH3COO-", "pKa": [4.76]}],
      "PCINI": {"H+": 0.1, "CH3COO-": 0.1}, "PCTIT": {"HO-": 0.1}, "V0": 10, "Vmax": 20, "PKI": 13.8,
      "sweep": {"y1": {"quantity": "pH"}}})",
                             "s.json", system, sweep, error, source.Get()))
      << error;
  EXPECT_EQ(source.asked, 0);  // the explicit form needs no databases
  EXPECT_EQ(system.form, titration::Form::Explicit);
  EXPECT_EQ(system.V0, 10);
  EXPECT_EQ(system.Vmax, 20);
  EXPECT_EQ(system.pKi, 13.8);
  EXPECT_FALSE(system.buffer_pH);
  ASSERT_EQ(system.model.constituents.size(), 1u);
  EXPECT_EQ(system.model.constituents[0].pka, std::vector<double>{4.76});
  EXPECT_EQ(system.model.burette, (titration::Totals{{"HO-", 0.1}}));
  EXPECT_EQ(sweep, R"({"y1":{"quantity":"pH"}})");

  titration::Request request;
  request.volumes = titration::Volumes::List({5});
  const titration::Result result = titration::Compute(system, request);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_NEAR(result.runs[0].points[0].values[0], 4.76, 0.05);  // half-neutralised: the pKa
}

// The catalogue is asked for once the volumes are sound and before any
// product, and each product is looked up as it is read: the first fault
// of the file is the one named.
TEST(SystemFile, CatalogueProductsAreCheckedInTheirOrder) {
  struct Case {
    const char* what;
    const char* json;
    int asked;
    const char* error;  // empty: read
  };
  const Case cases[] = {
      {"read", R"({"beaker": [["nacl", 0.05]], "burette": [["Ag+", 0.1]], "PHTAMPON": 7})", 1, ""},
      {"volumes first", R"({"beaker": [["Unobtainium", 0.1]], "V0": 0})", 0, "V0 : le volume initial doit être positif"},
      {"unknown before a later fault", R"({"beaker": [["NaCl", 0.1], ["Unobtainium", 0.1]], "burette": [["NaCl"]]})",
       1, "beaker[1] : produit inconnu \"Unobtainium\" (voir kemitrax-calc --catalogue)"},
      {"seventh product over both vessels",
       R"({"beaker": [["NaCl", 0.1], ["NaCl", 0.1], ["NaCl", 0.1], ["NaCl", 0.1]],
           "burette": [["NaCl", 0.1], ["NaCl", 0.1], ["NaCl", 0.1]]})",
       1, "burette[2] : plus de 6 produits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Source source;
    titration::System system;
    std::string sweep, error;
    const bool read = ReadSystemText(c.json, "s.json", system, sweep, error, source.Get());
    EXPECT_EQ(read, *c.error == 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(source.asked, c.asked);
  }
  Source source;
  titration::System system;
  std::string sweep, error;
  ASSERT_TRUE(ReadSystemText(cases[0].json, "s.json", system, sweep, error, source.Get()));
  EXPECT_EQ(system.form, titration::Form::Catalogue);
  ASSERT_EQ(system.products.beaker.size(), 1u);
  EXPECT_EQ(system.products.beaker[0].name, "nacl");
  EXPECT_EQ(system.buffer_pH, 7);

  // A refusal of the databases is the file's.
  auto none = [](std::string& e) -> ProductLookup {
    e = "fichier pka.fic absent";
    return {};
  };
  EXPECT_FALSE(ReadSystemText(cases[0].json, "s.json", system, sweep, error, none));
  EXPECT_EQ(error, "fichier pka.fic absent");
}

}  // namespace
}  // namespace kx
