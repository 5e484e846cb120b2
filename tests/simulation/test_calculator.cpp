// The kemitrax-calc command, run as a user would: JSON in, CSV out, and the
// refusals of bad input with exit code 2 and the field named.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  int code = -1;
  std::vector<std::string> rows;  // stdout lines
  std::string err;
};

class CalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kx_calc_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  Outcome Run(const std::string& json, const std::string& args = "") {
    std::string input = dir_ + "/system.json";
    std::ofstream(input) << json;
    std::string err = dir_ + "/stderr.txt";
    std::string cmd = std::string(KX_BUILD_DIR) + "/kemitrax-calc '" + input + "' " + args + " 2>'" + err + "'";
    Outcome o;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return o;
    std::string out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = pclose(p);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream ss(out);
    for (std::string line; std::getline(ss, line);) o.rows.push_back(line);
    std::ifstream e(err);
    o.err.assign(std::istreambuf_iterator<char>(e), {});
    return o;
  }

  static std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::stringstream ss(row);
    for (std::string c; std::getline(ss, c, ',');) cells.push_back(c);
    return cells;
  }

  std::string dir_;
};

const char* kEthanoic = R"({
  "constituents": [{"name": "CH3COO-", "pKa": [4.76]}],
  "PCINI": {"H+": 0.1, "CH3COO-": 0.1},
  "PCTIT": {"HO-": 0.1},
  "V0": 10, "Vmax": 20
})";

const char* kZinc = R"({
  "constituents": [{"name": "Zn2+"}],
  "complexes": [
    {"log_beta": 5.0, "stoichiometry": {"Zn2+": 1, "HO-": 1}},
    {"log_beta": 10.2, "stoichiometry": {"Zn2+": 1, "HO-": 2}},
    {"log_beta": 13.9, "stoichiometry": {"Zn2+": 1, "HO-": 3}},
    {"log_beta": 15.5, "stoichiometry": {"Zn2+": 1, "HO-": 4}}
  ],
  "precipitates": [{"pKs": 15.8, "stoichiometry": {"Zn2+": 1, "HO-": 2}}],
  "PCINI": {"Zn2+": 0.01},
  "PCTIT": {"HO-": 1},
  "V0": 10, "Vmax": 5
})";

TEST_F(CalculatorTest, ExplicitModelByVolume) {
  Outcome o = Run(kEthanoic, "--v 0:20:5");
  ASSERT_EQ(o.code, 0) << o.err;
  ASSERT_EQ(o.rows.size(), 6u);
  EXPECT_EQ(o.rows[0], "v_ml,pH,log10[H+],log10[CH3COO-],[HO-],[(H+)CH3COO-]");
  auto first = Cells(o.rows[1]);
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(first[0], "0");
  EXPECT_NEAR(std::stod(first[1]), 2.88, 0.005);
  EXPECT_NEAR(std::stod(Cells(o.rows[2])[1]), 4.76, 0.01);  // half-equivalence
  EXPECT_NEAR(std::stod(Cells(o.rows[5])[0]), 20, 1e-12);
}

TEST_F(CalculatorTest, AcidBaseSystemByPh) {
  Outcome o = Run(kEthanoic, "--ph 3:12:1");
  ASSERT_EQ(o.code, 0) << o.err;
  ASSERT_EQ(o.rows.size(), 11u);
  double last_v = -1;
  for (std::size_t k = 1; k < o.rows.size(); ++k) {
    auto c = Cells(o.rows[k]);
    EXPECT_NEAR(std::stod(c[1]), 2.0 + static_cast<double>(k), 1e-9);
    double v = std::stod(c[0]);
    EXPECT_GT(v, last_v);
    last_v = v;
  }
  // By default an acid-base-only system is stepped in pH, as the sweep does.
  Outcome d = Run(kEthanoic);
  ASSERT_EQ(d.code, 0) << d.err;
  EXPECT_EQ(d.rows.size(), 152u);
}

TEST_F(CalculatorTest, BufferedTitrationHoldsThePh) {
  Outcome o = Run(R"({"constituents": [{"name": "A-", "pKa": [4.8]}], "PCINI": {"A-": 0.1},
                     "PCTIT": {"A-": 0.1}, "PHTAMPON": 4.8})");
  ASSERT_EQ(o.code, 0) << o.err;
  ASSERT_EQ(o.rows.size(), 66u);  // by volume: 0..Vmax by Vmax / 64
  for (std::size_t k = 1; k < o.rows.size(); ++k) {
    auto c = Cells(o.rows[k]);
    EXPECT_NEAR(std::stod(c[1]), 4.8, 1e-12);
    EXPECT_NEAR(std::stod(c[3]), std::log10(0.05), 1e-9);  // half the acid as its base
  }
}

TEST_F(CalculatorTest, PrecipitateColumns) {
  Outcome o = Run(kZinc, "--v 0:5:0.5");
  ASSERT_EQ(o.code, 0) << o.err;
  ASSERT_EQ(o.rows.size(), 12u);
  auto head = Cells(o.rows[0]);
  EXPECT_EQ(head.back(), "((HO)2Zn)s");
  EXPECT_EQ(Cells(o.rows[1]).back(), "0");   // v = 0
  EXPECT_EQ(Cells(o.rows[3]).back(), "1");   // v = 1
  EXPECT_EQ(Cells(o.rows[11]).back(), "0");  // v = 5: dissolved as zincate
}

// A long curve goes out in several large writes: every row once, whole and
// in order, across the seams.
TEST_F(CalculatorTest, ALongCurveKeepsEveryRowInOrder) {
  Outcome o = Run(kZinc, "--v 0:5:0.001");
  ASSERT_EQ(o.code, 0) << o.err;
  ASSERT_EQ(o.rows.size(), 5002u);  // some 800 KB
  const std::size_t columns = Cells(o.rows[0]).size();
  for (std::size_t k = 1; k < o.rows.size(); ++k) {
    auto c = Cells(o.rows[k]);
    ASSERT_EQ(c.size(), columns) << "row " << k << ": " << o.rows[k];
    ASSERT_NEAR(std::stod(c[0]), 0.001 * static_cast<double>(k - 1), 1e-12) << "row " << k;
  }
}

TEST_F(CalculatorTest, AnOutputThatCannotBeWrittenIsAFailure) {
  // A short curve (one buffer at the end) and a long one (buffers written
  // along the way), both to a device that takes no bytes.
  for (const char* range : {"--v 0:5:1", "--v 0:5:0.001"}) {
    SCOPED_TRACE(range);
    Outcome o = Run(kZinc, std::string(range) + " >/dev/full");
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find("la sortie n'a pas pu être écrite"), std::string::npos) << o.err;
  }
}

TEST_F(CalculatorTest, CatalogueProducts) {
  Outcome o = Run(R"({"beaker": [["CH3COOH", 0.1]], "burette": [["NaOH", 0.1]], "V0": 10, "Vmax": 20})",
                  "--v 0:10:10");
  ASSERT_EQ(o.code, 0) << o.err;
  ASSERT_EQ(o.rows.size(), 3u);
  EXPECT_NEAR(std::stod(Cells(o.rows[1])[1]), 2.90, 0.02);  // catalogue pKa 4.8
  EXPECT_GT(std::stod(Cells(o.rows[2])[1]), 8);             // equivalence: ethanoate is basic

  Outcome agcl = Run(R"({"beaker": [["NaCl", 0.05]], "burette": [["Ag+", 0.1]], "V0": 10, "Vmax": 10})",
                     "--v 0.01:0.01:1");
  ASSERT_EQ(agcl.code, 0) << agcl.err;
  ASSERT_EQ(agcl.rows.size(), 2u);
  // Chloride is constituent 1, silver 2: the precipitates are (ClAg)s and (HOAg)s.
  auto head = Cells(agcl.rows[0]);
  auto row = Cells(agcl.rows[1]);
  ASSERT_EQ(head.size(), row.size());
  ASSERT_GE(head.size(), 2u);
  EXPECT_EQ(head[head.size() - 2], "(ClAg)s");
  EXPECT_EQ(row[row.size() - 2], "1");
  EXPECT_EQ(head.back(), "(HOAg)s");
  EXPECT_EQ(row.back(), "0");
}

// A drop of phenolphthalein (1e-5 mol/l in the beaker) does not change the
// titration of ethanoic acid by sodium hydroxide. At the same volume the two
// curves differ by less than 0.01 pH, except in the jump, where no volume
// could be read so finely: there the curve is shifted by the titrant the
// indicator takes, 1e-5 x 10 / 0.1 = 0.001 ml. So every point of the curve
// with the indicator lies within 0.01 pH of the curve without it, somewhere
// within 0.001 ml of its volume.
TEST_F(CalculatorTest, ADropOfPhenolphthaleinLeavesTheCurveAsItIs) {
  const char* plain = R"({"beaker": [["CH3COOH", 0.1]], "burette": [["NaOH", 0.1]], "V0": 10, "Vmax": 20})";
  const char* with_drop = R"({"beaker": [["CH3COOH", 0.1], ["phénolphtal", 1e-5]],
                             "burette": [["NaOH", 0.1]], "V0": 10, "Vmax": 20})";
  // Fine pH steps put points all along the jump.
  Outcome a = Run(plain, "--ph 2.8:12.6:0.001");
  Outcome b = Run(with_drop, "--ph 2.8:12.6:0.001");
  ASSERT_EQ(a.code, 0) << a.err;
  ASSERT_EQ(b.code, 0) << b.err;
  ASSERT_GT(a.rows.size(), 9000u);
  ASSERT_GT(b.rows.size(), 9000u);

  auto head = Cells(b.rows[0]);
  auto column = [&](const std::string& name) {
    for (std::size_t k = 0; k < head.size(); ++k)
      if (head[k] == name) return k;
    ADD_FAILURE() << name << " not in " << b.rows[0];
    return std::size_t{0};
  };
  const std::size_t acid_form = column("[(H+)Phph-]");
  const std::size_t base_form = column("log10[Phph-]");

  std::vector<double> va, pha;
  for (std::size_t r = 1; r < a.rows.size(); ++r) {
    auto c = Cells(a.rows[r]);
    va.push_back(std::stod(c[0]));
    pha.push_back(std::stod(c[1]));
  }
  // pH of the plain curve at volume v, between its points (it rises with v).
  auto ph_plain = [&](double v) {
    auto at = std::lower_bound(va.begin() + 1, va.end() - 1, v);
    auto i = static_cast<std::size_t>(at - va.begin());
    double t = (v - va[i - 1]) / (va[i] - va[i - 1]);
    return pha[i - 1] + std::clamp(t, 0.0, 1.0) * (pha[i] - pha[i - 1]);
  };
  const double dv = 0.001;
  double worst = 0, worst_v = 0;
  bool acid_seen = false, base_seen = false;
  for (std::size_t r = 1; r < b.rows.size(); ++r) {
    auto c = Cells(b.rows[r]);
    double v = std::stod(c[0]), ph = std::stod(c[1]);
    if (v - dv < va.front() || v + dv > va.back()) continue;
    double lo = ph_plain(v - dv), hi = ph_plain(v + dv);
    double off = ph < lo ? lo - ph : ph > hi ? ph - hi : 0;
    if (off > worst) worst = off, worst_v = v;
    // The indicator is there and turns: acid form before the jump, base form after.
    double hin = std::stod(c[acid_form]), in = std::pow(10.0, std::stod(c[base_form]));
    if (v > 4 && v < 6) acid_seen = acid_seen || hin > 0.99 * 1e-5 * 10 / (10 + v);
    if (v > 14) base_seen = base_seen || in > 0.99 * 1e-5 * 10 / (10 + v);
  }
  EXPECT_LT(worst, 0.01) << "at v = " << worst_v;
  EXPECT_TRUE(acid_seen);
  EXPECT_TRUE(base_seen);
}

// An acid with its salt, then a cation: the pair's complexes and precipitates
// enter once, so the system equals the same totals made from one product of
// the constituent and a strong acid.
TEST_F(CalculatorTest, AcidAndSaltPairWithACationOnce) {
  struct Case {
    const char* what;
    const char* two_products;
    const char* one_product;
  };
  const Case cases[] = {
      {"NH4Cl + NH3, Cu2+",
       R"({"beaker": [["NH4Cl", 0.1], ["NH3", 0.1], ["Cu2+", 0.01]], "burette": [["HCl", 0.1]], "Vmax": 10})",
       R"({"beaker": [["NH3", 0.2], ["HCl", 0.1], ["Cu2+", 0.01]], "burette": [["HCl", 0.1]], "Vmax": 10})"},
      {"H2C2O4 + Na2C2O4, Ca2+",
       R"({"beaker": [["H2C2O4", 0.05], ["Na2C2O4", 0.05], ["Ca2+", 0.01]], "burette": [["NaOH", 0.1]], "Vmax": 10})",
       R"({"beaker": [["Na2C2O4", 0.1], ["HCl", 0.1], ["Ca2+", 0.01]], "burette": [["NaOH", 0.1]], "Vmax": 10})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome two = Run(c.two_products, "--v 0:10:2.5");
    Outcome one = Run(c.one_product, "--v 0:10:2.5");
    ASSERT_EQ(two.code, 0) << two.err;
    ASSERT_EQ(one.code, 0) << one.err;
    ASSERT_EQ(two.rows.size(), 6u);
    ASSERT_EQ(two.rows.size(), one.rows.size());
    EXPECT_EQ(two.rows[0], one.rows[0]);  // the same species, each once
    for (std::size_t r = 1; r < two.rows.size(); ++r) {
      auto a = Cells(two.rows[r]), b = Cells(one.rows[r]);
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] == b[k]) continue;
        double x = std::stod(a[k]), y = std::stod(b[k]);
        EXPECT_NEAR(x, y, 1e-7 * std::max(1.0, std::fabs(y))) << "row " << r << " column " << k;
      }
    }
  }
}

struct Bad {
  const char* what;
  std::string json;
  std::string args;
  const char* field;
};

TEST_F(CalculatorTest, BadInputExitsWithTwoNamingTheField) {
  std::string seven;
  for (int k = 0; k < 7; ++k) seven += std::string(k ? "," : "") + "{\"name\": \"X" + std::to_string(k) + "\"}";
  std::string thirteen;
  for (int k = 0; k < 13; ++k)
    thirteen += std::string(k ? "," : "") + R"({"log_beta": 1, "stoichiometry": {"Zn2+": 1, "HO-": 1}})";
  const Bad cases[] = {
      {"malformed JSON", "{\"constituents\": [", "", "JSON"},
      {"unknown field", R"({"constituents": [], "PCINl": {}})", "", "PCINl"},
      {"coefficient outside the tables",
       R"({"constituents": [{"name": "Zn2+"}], "complexes": [{"log_beta": 5, "stoichiometry": {"Zn2+": 25}}]})", "",
       "complexes[0]"},
      {"coefficient not an integer",
       R"({"constituents": [{"name": "Zn2+"}], "precipitates": [{"pKs": 5, "stoichiometry": {"Zn2+": 1.5}}]})", "",
       "precipitates[0].stoichiometry"},
      {"more than 6 constituents", "{\"constituents\": [" + seven + "]}", "", "constituents"},
      {"more than 12 complexes", "{\"constituents\": [{\"name\": \"Zn2+\"}], \"complexes\": [" + thirteen + "]}", "",
       "complexes"},
      {"unknown product", R"({"beaker": [["Unobtainium", 0.1]]})", "", "beaker[0]"},
      {"product without concentration", R"({"beaker": [["NaCl"]]})", "", "beaker[0]"},
      {"unknown product named before a later fault",
       R"({"beaker": [["NaCl", 0.1], ["Unobtainium", 0.1]], "burette": [["NaCl"]]})", "",
       "beaker[1] : produit inconnu"},
      {"pH steps with complexes", kZinc, "--ph 2:12:1", "--ph"},
      {"pH steps with a buffer",
       R"({"constituents": [{"name": "A-", "pKa": [4.8]}], "PCINI": {"A-": 0.1}, "PHTAMPON": 5})", "--ph 2:12:1",
       "--ph"},
      {"bad range", kEthanoic, "--v 0:10", "--v"},
      {"negative volume", kEthanoic, "--v -1:10:1", "--v"},
      {"V0 zero", R"({"constituents": [], "V0": 0})", "", "V0"},
      {"number too large for a double", R"({"constituents": [{"name": "A-", "pKa": [4.8, 1e999]}]})", "",
       "constituents[0].pKa[1] : nombre trop grand"},
      {"volume too large for a double", R"({"constituents": [], "V0": 1e999})", "", "V0 : nombre trop grand"},
      {"volumes beyond Vmax", kEthanoic, "--v 0:30:10", "Vmax"},
      {"buffer pH above 14",
       R"({"constituents": [{"name": "A-", "pKa": [4.8]}], "PCINI": {"A-": 0.1}, "PHTAMPON": 15})", "", "PHTAMPON"},
      {"buffer pH of 0", R"({"constituents": [{"name": "A-", "pKa": [4.8]}], "PCINI": {"A-": 0.1}, "PHTAMPON": 0})",
       "", "PHTAMPON"},
      {"malformed JSON said in French", "{\"V0\": 1,\n \"Vmax\": [1, 2}", "",
       "JSON mal formé, ligne 2, colonne 15 : trouvé '}' ; attendu : ']'"},
      {"cut JSON", "{\"constituents\": [", "", "ligne 1, colonne 19 : trouvé la fin du texte ; attendu : une valeur"},
      {"seventh constituent refused as it is read", "{\"constituents\": [" + seven + "]}", "",
       "constituents : plus de 6 constituants"},
      {"seventh product", R"({"beaker": [["NaCl", 0.1], ["NaCl", 0.1], ["NaCl", 0.1], ["NaCl", 0.1], ["NaCl", 0.1],
                                             ["NaCl", 0.1], ["NaCl", 0.1]]})",
       "", "beaker : plus de 6 produits"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = Run(c.json, c.args);
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find(c.field), std::string::npos) << o.err;
    EXPECT_TRUE(o.rows.empty());
  }
}

// Values outside what the model accepts (the ranges of the program's
// screens and databases) are refused, naming the field, rather than solved
// into a pH of -300 or a "pas de convergence".
TEST_F(CalculatorTest, AbsurdValuesAreRefusedNamingTheField) {
  auto explicit_with = [](const std::string& members) {
    return R"({"constituents": [{"name": "A-", "pKa": [4.8]}, {"name": "M2+"}], )" + members + "}";
  };
  const Bad cases[] = {
      {"concentration 1e300", explicit_with(R"("PCINI": {"A-": 1e300})"), "", "PCINI[\"A-\"] : concentration 1e+300 hors de 0..20 mol/l"},
      {"strong acid 1e300", explicit_with(R"("PCINI": {"H+": 1e300})"), "", "PCINI[\"H+\"] : bilan de protons"},
      {"strong base 1e300", explicit_with(R"("PCTIT": {"HO-": 1e300})"), "", "PCTIT[\"HO-\"]"},
      {"V0 1e300", explicit_with(R"("V0": 1e300)"), "", "V0 : 1e+300 hors de 0..1000 ml"},
      {"Vmax 1e300", explicit_with(R"("Vmax": 1e300)"), "", "Vmax : 1e+300 hors de 0..1000 ml"},
      {"pKa 1e308", R"({"constituents": [{"name": "A-", "pKa": [1e308]}]})", "", "constituents[0].pKa[0] : 1e+308 hors de 0..26"},
      {"PKI 1e308", explicit_with(R"("PKI": 1e308)"), "", "PKI : 1e+308 hors de 0..20"},
      {"log beta 1e308",
       explicit_with(R"("complexes": [{"log_beta": 1e308, "stoichiometry": {"M2+": 1, "A-": 1}}])"), "",
       "complexes[0].log_beta : 1e+308 hors de -5..120"},
      {"log beta -6", explicit_with(R"("complexes": [{"log_beta": -6, "stoichiometry": {"M2+": 1, "A-": 1}}])"), "",
       "complexes[0].log_beta"},
      {"pKs 1e308", explicit_with(R"("precipitates": [{"pKs": 1e308, "stoichiometry": {"M2+": 1, "A-": 2}}])"), "",
       "precipitates[0].pKs : 1e+308 hors de -5..60"},
      {"product concentration 1e300", R"({"beaker": [["NaCl", 1e300]]})", "", "beaker[0][1] : concentration"},
      {"catalogue V0 1e300", R"({"beaker": [["NaCl", 0.1]], "V0": 1e300})", "", "V0 : 1e+300"},
      {"catalogue PKI 1e308", R"({"beaker": [["NaCl", 0.1]], "PKI": 1e308})", "", "PKI : 1e+308"},
      {"sweep increment of a pKa",
       explicit_with(R"("PCINI": {"A-": 0.1}, "sweep": {"y1": {"quantity": "pH"}, "increments": {"DPKA": {"A-": [1e308]}}})"),
       "--sweep --runs 2", "increments.DPKA[\"A-\"][0] : 1e+308 hors de -10..10"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = Run(c.json, c.args);
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find(c.field), std::string::npos) << o.err;
    EXPECT_TRUE(o.rows.empty());
  }
  // At the edges of the ranges the system is solved.
  Outcome edge = Run(explicit_with(R"("PCINI": {"A-": 20, "H+": 20}, "V0": 1000, "Vmax": 1000, "PKI": 19.9,
      "complexes": [{"log_beta": 119, "stoichiometry": {"M2+": 1, "A-": 1}}])"), "--v 0:1000:500");
  EXPECT_EQ(edge.code, 0) << edge.err;
}

// What cannot be a system file is refused before it is read whole: a
// directory, a file above a megabyte, and lists longer than anything the
// model holds (200,000 objects took seconds through the library's
// callback parser).
TEST_F(CalculatorTest, FilesThatCannotBeSystemsAreRefusedAtOnce) {
  auto run_path = [](const std::string& path) {
    const std::string cmd = std::string(KX_BUILD_DIR) + "/kemitrax-calc '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = pclose(p);
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, out);
  };
  auto [dir_code, dir_says] = run_path(dir_);
  EXPECT_EQ(dir_code, 2);
  EXPECT_NE(dir_says.find("fichier illisible (c'est un dossier)"), std::string::npos) << dir_says;

  std::string objects = "[";
  for (int k = 0; k < 200000; ++k) objects += k ? ",{}" : "{}";
  objects += "]";
  Outcome many = Run(objects);
  EXPECT_EQ(many.code, 2);
  EXPECT_NE(many.err.find("plus de 64 éléments"), std::string::npos) << many.err;
  Outcome many_constituents = Run(R"({"constituents": )" + objects + "}");
  EXPECT_NE(many_constituents.err.find("constituents : plus de 6 constituants"), std::string::npos)
      << many_constituents.err;

  Outcome big = Run(R"({"constituents": [], "V0": 10)" + std::string(1 << 20, ' ') + "}");
  EXPECT_EQ(big.code, 2);
  EXPECT_NE(big.err.find("fichier trop grand"), std::string::npos) << big.err;
}

// The calculator finds the databases beside itself and checks them as the
// program's start does: installed in a directory of its own, with one file
// missing or damaged at a time. An explicit model needs none of them, nor
// the configuration and messages, which only the pictures read.
TEST_F(CalculatorTest, TheDatabasesBesideTheCalculatorAreCheckedAsAtTheProgramsStart) {
  const std::string inst = dir_ + "/inst/";
  ASSERT_EQ(std::system(("mkdir -p '" + inst + "' && cp '" + std::string(KX_BUILD_DIR) + "/kemitrax-calc' '" +
                         std::string(KX_BUILD_DIR) + "/fic1.fic' '" + std::string(KX_BUILD_DIR) + "/pka.fic' '" +
                         std::string(KX_BUILD_DIR) + "/pks.fic' '" + inst + "'")
                            .c_str()),
            0);
  std::ofstream(dir_ + "/catalogue.json") << R"({"beaker": [["CH3COOH", 0.1]], "burette": [["NaOH", 0.1]], "Vmax": 20})";
  std::ofstream(dir_ + "/explicit.json") << kEthanoic;
  auto run = [&](const std::string& args) {
    const std::string err = dir_ + "/err.txt";
    const std::string cmd = "'" + inst + "kemitrax-calc' " + args + " 2>'" + err + "'";
    Outcome o;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = pclose(p);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream ss(out);
    for (std::string line; std::getline(ss, line);) o.rows.push_back(line);
    std::ifstream e(err);
    o.err.assign(std::istreambuf_iterator<char>(e), {});
    return o;
  };
  const std::string catalogue = "'" + dir_ + "/catalogue.json'", explicit_model = "'" + dir_ + "/explicit.json'";

  Outcome listed = run("--catalogue");
  ASSERT_EQ(listed.code, 0) << listed.err;
  ASSERT_GT(listed.rows.size(), 100u);
  EXPECT_EQ(listed.rows[0], "NaOH");
  EXPECT_EQ(run(explicit_model + " --sweep").code, 0);  // no conf.fic, no messages beside it
  // The pictures are drawn by the program beside the calculator: absent
  // here, which is said.
  const Outcome pictures = run(explicit_model + " --sweep --svg '" + dir_ + "/x.svg'");
  EXPECT_EQ(pictures.code, 2);
  EXPECT_EQ(pictures.err.rfind("kemitrax-calc : les images demandent " + inst + "kemitrax-calc-pictures", 0), 0u)
      << pictures.err;

  struct Case {
    const char* what;
    const char* shell;  // run in the installation's directory
    std::string says;   // the whole of standard error
  } cases[] = {
      {"pks.fic missing", "mv pks.fic pks.old",
       "kemitrax-calc : fichier pks.fic absent du dossier du programme (" + inst + ")\n"},
      {"pka.fic cut", "mv pka.fic pka.old && head -c 1000 pka.old > pka.fic",
       "Fichier PKA.FIC : taille de 1000 octets, qui n'est pas un multiple de 38 (fichier abîmé)\n"},
      {"pks.fic cut", "mv pks.fic pks.old && head -c 1000 pks.old > pks.fic",
       "Fichier PKS.FIC : 100 enregistrements au lieu de 1600 (table de 40 ligands sur 40 cations incomplète)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(std::system(("cd '" + inst + "' && " + c.shell).c_str()), 0);
    for (const std::string& args : {catalogue, catalogue + " --sweep", std::string("--catalogue")}) {
      Outcome o = run(args);
      EXPECT_EQ(o.code, 2) << args;
      EXPECT_EQ(o.err, c.says) << args;
      EXPECT_TRUE(o.rows.empty()) << args;
    }
    EXPECT_EQ(run(explicit_model).code, 0);
    ASSERT_EQ(std::system(("cd '" + inst + "' && for f in *.old; do mv \"$f\" \"${f%.old}.fic\"; done").c_str()), 0);
  }
}

}  // namespace

namespace {

// Sweeps whose points the solver once lost: copper and sulfide at exact
// stoichiometry (its first point, 2 smallest steps in, was printed although
// it had not converged) and mercury with sulfide (four points dropped
// without a word). Every point is now solved, and each row is what --v
// gives at the same volume.
TEST_F(CalculatorTest, SweepPointsAreEachAConvergedSolution) {
  for (const char* metal : {"Cu2+", "Hg2+"}) {
    SCOPED_TRACE(metal);
    const std::string system = std::string(R"({"beaker": [[")") + metal +
                               R"(", 1e-3], ["Na2S", 1e-3]], "burette": [["NaOH", 0.1]], "V0": 10, "Vmax": 20})";
    Outcome sweep = Run(system, "--sweep");
    EXPECT_EQ(sweep.code, 0) << sweep.err;
    EXPECT_EQ(sweep.err, "");
    ASSERT_GT(sweep.rows.size(), 60u);
    EXPECT_EQ(sweep.rows[0], "v (ml),pH");
    for (std::size_t r : {std::size_t{1}, std::size_t{2}, sweep.rows.size() / 2, sweep.rows.size() - 1}) {
      auto cells = Cells(sweep.rows[r]);
      ASSERT_EQ(cells.size(), 2u) << sweep.rows[r];
      Outcome point = Run(system, "--v " + cells[0] + ":" + cells[0] + ":1");
      ASSERT_EQ(point.code, 0) << point.err;
      ASSERT_EQ(point.rows.size(), 2u);
      EXPECT_NEAR(std::stod(Cells(point.rows[1])[1]), std::stod(cells[1]), 1e-6) << "row " << r;
    }
  }
}

}  // namespace
