// The model operations TRANSF, CHARGECONC, SUPPRESS and the complex table
// overflow, over small database files written by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chemistry/database.h"
#include "chemistry/model.h"
#include "frame/startup.h"
#include "platform/machine.h"

namespace kx {
namespace {

// Acid-base classes (record n is class n) and ligand x cation pairs.
struct Databases {
  std::vector<PkaRecord> pka;
  std::map<std::pair<int, int>, PksRecord> pks;

  void Write(const std::string& dir, const char* pka_name, const char* pks_name) const {
    std::FILE* f = std::fopen((dir + pka_name).c_str(), "wb");
    for (const PkaRecord& r : pka) {
      byte buf[kPkaRecordBytes]{};
      PackPka(r, buf);
      std::fwrite(buf, 1, sizeof buf, f);
    }
    std::fclose(f);
    f = std::fopen((dir + pks_name).c_str(), "wb");
    for (int i = 1; i <= kPksRows; ++i) {
      for (int j = 1; j <= kPksCols; ++j) {
        byte buf[kPksRecordBytes]{};
        auto it = pks.find({i, j});
        if (it != pks.end()) PackPks(it->second, buf);
        std::fwrite(buf, 1, sizeof buf, f);
      }
    }
    std::fclose(f);
  }
};

PkaRecord Class(const char* base, std::initializer_list<int> tenths) {
  PkaRecord r;
  r.name = base;
  int j = 1;
  for (int t : tenths) r.pk_tenths[j++] = static_cast<byte>(t);
  return r;
}

PksRecord Pair(int ligands, int cations, int pks_tenths, std::initializer_list<int> logb_fifths) {
  PksRecord r;
  r.ligand_count = static_cast<byte>(ligands);
  r.cation_count = static_cast<byte>(cations);
  r.pks_tenths = static_cast<integer>(pks_tenths);
  int n = 1;
  for (int b : logb_fifths) r.logb_fifths[n++] = static_cast<byte>(b);
  return r;
}

INPROD Product(int cind, const char* name, int ciab, int cjab, int cipr, int cjpr) {
  INPROD p;
  p.CIND = static_cast<integer>(cind);
  p.CNOM = name;
  p.CIAB = static_cast<byte>(ciab);
  p.CJAB = static_cast<byte>(cjab);
  p.CIPR = static_cast<byte>(cipr);
  p.CJPR = static_cast<byte>(cjpr);
  return p;
}

// Catalogue of the tests: classes 3 ethanoate, 4 ammonia, 5 chloride;
// ligand rows 2 NH3, 3 Cl-; cation columns 1 Cu2+, 2 Ag+.
const INPROD kHCl = Product(2, "HCl", 1, 0, 0, 0);
const INPROD kNaOH = Product(1, "NaOH", 2, 0, 1, 0);
const INPROD kAcid = Product(37, "CH3COOH", 3, 1, 0, 0);
const INPROD kSalt = Product(38, "CH3COONa", 3, 0, 0, 0);
const INPROD kNH3 = Product(66, "NH3", 4, 0, 2, 0);
const INPROD kNaCl = Product(83, "NaCl", 5, 0, 3, 0);
const INPROD kCu = Product(96, "Cu2+", 0, 0, 0, 1);
const INPROD kAg = Product(95, "Ag+", 0, 0, 0, 2);

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    ResetMachine();
    char tmpl[] = "/tmp/kx_model_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    M().program_path = dir_ + "kemitrax";
    PP = false;
    INITIALISE();
    db_.pka = {Class("", {}), Class("", {}), Class("CH3COO-", {48}), Class("NH3", {92}), Class("Cl-", {})};
    db_.pks[{2, 1}] = Pair(0, 0, 0, {20, 37, 51, 60});    // Cu(NH3)n, log beta 4.0 7.4 10.2 12.0
    db_.pks[{1, 1}] = Pair(2, 1, 193, {33, 59});          // Cu(OH)2 pKs 19.3; CuOH+, Cu(OH)2
    db_.pks[{3, 2}] = Pair(1, 1, 98, {17, 26});           // AgCl pKs 9.8; AgCl, AgCl2-
    db_.pks[{1, 2}] = Pair(1, 1, 77, {10});               // AgOH pKs 7.7
    db_.pks[{2, 2}] = Pair(0, 0, 0, {17, 36});            // Ag(NH3)n
    db_.Write(dir_, "pka.fic", "pKs.fic");
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Appends a product as the definition screen does, then TRANSF.
  int Add(INPROD p, double cc, bool beaker) {
    p.CC = cc;
    p.CV = beaker ? VO : 0;
    PRODUIT = p;
    ++NCTD;
    ++NCT;
    if (!beaker) ++NRT;
    SELPROD[NCTD] = PRODUIT;
    return TRANSF(false);
  }

  std::string dir_;
  Databases db_;
};

TEST_F(ModelTest, AcidAndItsSaltShareOneConstituent) {
  Add(kAcid, 0.1, true);
  Add(kSalt, 0.05, false);
  EXPECT_EQ(NCT, 1);
  EXPECT_EQ(NCTD, 2);
  EXPECT_EQ(NRT, 1);
  EXPECT_EQ(PASSAGE[1][1], 1);
  EXPECT_EQ(PASSAGE[2][1], 1);
  EXPECT_EQ(PASSAGE[1][2], 2);
  EXPECT_EQ(PASSAGE[2][2], 1);
  EXPECT_DOUBLE_EQ(PCINI[1], 0.1);  // CJAB x CC of the acid
  EXPECT_DOUBLE_EQ(PCINI[2], 0.1);
  EXPECT_DOUBLE_EQ(PCTIT[1], 0);    // the salt carries no proton
  EXPECT_DOUBLE_EQ(PCTIT[2], 0.05);
  EXPECT_EQ(PSNOM[1], std::string_view("CH3COO-"));
  EXPECT_EQ(PNPK[1], 1);
  EXPECT_DOUBLE_EQ(PPKA[1][1], 4.8);
}

TEST_F(ModelTest, SameProductTwiceReadsNoFile) {
  Add(kCu, 0.01, true);
  Add(kNH3, 0.1, false);
  const integer complexes = NCPLX, precipitates = NPR;
  ASSERT_EQ(complexes, 6);
  ASSERT_EQ(precipitates, 1);
  // Without the files a read would end the program.
  std::remove((dir_ + "pka.fic").c_str());
  std::remove((dir_ + "pKs.fic").c_str());
  Add(kNH3, 0.2, true);
  EXPECT_EQ(NCT, 2);
  EXPECT_EQ(PASSAGE[3][1], PASSAGE[2][1]);
  EXPECT_EQ(NCPLX, complexes);
  EXPECT_EQ(NPR, precipitates);
  EXPECT_DOUBLE_EQ(PCINI[3], 0.2);
}

TEST_F(ModelTest, StrongBaseInBurette) {
  Add(kHCl, 0.1, true);
  Add(kNaOH, 0.2, false);
  EXPECT_EQ(NCT, 0);
  EXPECT_EQ(PASSAGE[2][1], 0);
  EXPECT_DOUBLE_EQ(PCINI[1], 0.1);
  EXPECT_DOUBLE_EQ(PCTIT[1], -0.2);
  EXPECT_EQ(NCPLX, 0);  // the hydroxide row of a strong base forms nothing
  SUPPRESS(2);
  EXPECT_DOUBLE_EQ(PCTIT[1], 0);
  EXPECT_EQ(NCTD, 1);
  EXPECT_EQ(NRT, 0);
}

TEST_F(ModelTest, ConcentrationChangeThroughChargeconc) {
  Add(kAcid, 0.1, true);
  PRODUIT = SELPROD[1];
  PRODUIT.CC = -PRODUIT.CC;
  CHARGECONC(1);
  EXPECT_DOUBLE_EQ(PCINI[1], 0);
  EXPECT_DOUBLE_EQ(PCINI[2], 0);
}

TEST_F(ModelTest, ComplexesAndPrecipitatesInProductOrder) {
  Add(kNH3, 0.1, false);  // ligand first
  Add(kCu, 0.01, true);   // then the cation: pass 1 (ammine), pass 2 (hydroxo)
  ASSERT_EQ(NCPLX, 6);
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(PXST[2][n], n);  // NH3 is constituent 1
    EXPECT_EQ(PXST[3][n], 1);  // Cu2+ constituent 2
  }
  EXPECT_DOUBLE_EQ(PPKD[1], 4.0);
  EXPECT_DOUBLE_EQ(PPKD[4], 12.0);
  EXPECT_EQ(PXST[1][5], -1);
  EXPECT_EQ(PXST[1][6], -2);
  EXPECT_EQ(PXST[3][6], 1);
  ASSERT_EQ(NPR, 1);
  EXPECT_EQ(PXPR[3][1], 1);
  EXPECT_EQ(PXPR[1][1], -2);
  EXPECT_DOUBLE_EQ(PPKS[1], 19.3);

  // A ligand after a cation: pass 3.
  Add(kNaCl, 0.05, true);
  EXPECT_EQ(NCPLX, 6) << "no Cu-Cl pair in the test files";
  Add(kAg, 0.1, false);  // Ag+ after NH3 and Cl-: Ag(NH3)n, then AgCl, then hydroxo
  EXPECT_EQ(NCPLX, 11);
  EXPECT_EQ(PXST[2][7], 1);   // Ag(NH3)
  EXPECT_EQ(PXST[5][7], 1);
  EXPECT_EQ(PXST[4][10], 2);  // AgCl2-
  EXPECT_EQ(PXST[1][11], -1);  // AgOH
  EXPECT_EQ(NPR, 3);           // Cu(OH)2, AgCl, AgOH
  EXPECT_EQ(PXPR[4][2], 1);
  EXPECT_EQ(PXPR[5][2], 1);
  EXPECT_DOUBLE_EQ(PPKS[2], 9.8);
}

TEST_F(ModelTest, PkaRecordAcidityCount) {
  struct {
    std::initializer_list<int> tenths;
    int count;
    double pk1, pk2;
  } cases[] = {
      {{45, 0, 0, 0}, 1, 4.5, 0},
      {{0, 0, 0, 0}, 0, 0, 0},
      {{0, 45, 0, 0}, 2, 0, 4.5},  // a first acidity without pK
      {{21, 72, 124, 0}, 3, 2.1, 7.2},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    db_.pka.push_back(Class("L-", c.tenths));
    db_.Write(dir_, "pka.fic", "pKs.fic");
    Add(Product(200, "NaL", 6, 0, 0, 0), 0.1, true);
    EXPECT_EQ(PNPK[1], c.count);
    EXPECT_DOUBLE_EQ(PPKA[1][1], c.pk1);
    EXPECT_DOUBLE_EQ(PPKA[1][2], c.pk2);
  }
}

TEST_F(ModelTest, FilesFoundInAnyCase) {
  std::remove((dir_ + "pka.fic").c_str());
  std::remove((dir_ + "pKs.fic").c_str());
  db_.Write(dir_, "PKA.FIC", "PKS.FIC");
  Add(kNH3, 0.1, false);
  Add(kCu, 0.01, true);
  EXPECT_EQ(PSNOM[1], std::string_view("NH3"));
  EXPECT_EQ(NCPLX, 6);
}

TEST_F(ModelTest, RemovingAMiddleConstituentRenumbers) {
  Add(kNH3, 0.1, false);   // constituent 1
  Add(kCu, 0.01, true);    // constituent 2
  Add(kNaCl, 0.05, true);  // constituent 3
  Add(kAg, 0.1, false);    // constituent 4
  ASSERT_EQ(NCT, 4);
  SUPPRESS(2);  // Cu2+ alone carries constituent 2
  EXPECT_EQ(NCT, 3);
  EXPECT_EQ(NCTD, 3);
  EXPECT_EQ(PASSAGE[1][1], 1);
  EXPECT_EQ(PASSAGE[2][1], 2);  // NaCl, was 3
  EXPECT_EQ(PASSAGE[3][1], 3);  // Ag+, was 4
  EXPECT_EQ(PASSAGE[4][1], 0);
  EXPECT_EQ(PSNOM[2], std::string_view("Cl-"));
  EXPECT_EQ(PSNOM[3], std::string_view("Ag+"));
  EXPECT_EQ(PSNOM[4], std::string_view("           "));
  EXPECT_DOUBLE_EQ(PCINI[3], 0.05);
  EXPECT_DOUBLE_EQ(PCTIT[4], 0.1);
  EXPECT_DOUBLE_EQ(PCINI[5], 0);
  EXPECT_DOUBLE_EQ(PCTIT[5], 0);
  EXPECT_EQ(PNPK[1], 1);
  EXPECT_EQ(PNPK[2], 0);
  // Every copper complex and precipitate is gone; silver's moved up a row.
  ASSERT_EQ(NCPLX, 5);
  EXPECT_EQ(PXST[2][1], 1);  // Ag(NH3)
  EXPECT_EQ(PXST[4][1], 1);
  EXPECT_EQ(PXST[3][4], 2);  // AgCl2-
  EXPECT_EQ(PXST[1][5], -1);
  for (int c = 1; c <= 12; ++c) EXPECT_EQ(PXST[5][c], 0);
  for (int c = NCPLX + 1; c <= 12; ++c) EXPECT_EQ(PPKD[c], 0);
  ASSERT_EQ(NPR, 2);
  EXPECT_EQ(PXPR[3][1], 1);  // AgCl
  EXPECT_EQ(PXPR[4][1], 1);
  EXPECT_EQ(PXPR[5][1], 0);
  EXPECT_EQ(SELPROD[4].CIND, 0);
}

TEST_F(ModelTest, RemovingASharedConstituentKeepsIt) {
  Add(kAcid, 0.1, true);
  Add(kSalt, 0.05, true);
  SUPPRESS(1);
  EXPECT_EQ(NCT, 1);
  EXPECT_EQ(PASSAGE[1][1], 1);
  EXPECT_DOUBLE_EQ(PCINI[1], 0);
  EXPECT_NEAR(PCINI[2], 0.05, 1e-15);
  EXPECT_EQ(SELPROD[1].CIND, 38);
}

TEST_F(ModelTest, SeventhPrecipitateIsDropped) {
  // Three cations with a hydroxide each, a ligand precipitating all three,
  // then a ligand precipitating the first: seven precipitates for six slots.
  for (int j = 1; j <= 3; ++j) {
    db_.pks[{1, 10 + j}] = Pair(2, 1, 150, {});
    db_.pks[{5, 10 + j}] = Pair(1, 1, 80, {});
  }
  db_.pks[{6, 11}] = Pair(1, 1, 90, {25});
  db_.Write(dir_, "pka.fic", "pKs.fic");
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(Add(Product(100 + j, "M2+", 0, 0, 0, 10 + j), 0.01, true), 0);
  EXPECT_EQ(Add(Product(110, "X-", 0, 0, 5, 0), 0.01, true), 0);
  EXPECT_EQ(NPR, 6);
  EXPECT_EQ(Add(Product(111, "Y-", 0, 0, 6, 0), 0.01, true), 1);
  EXPECT_EQ(NPR, 6);
  EXPECT_DOUBLE_EQ(PPKS[6], 8.0);
  EXPECT_EQ(NCPLX, 1) << "the pair's complex is still added";
  EXPECT_EQ(NCT, 5);
  std::string status;
  for (const TextCell& c : M().text.cell[22]) status.push_back(static_cast<char>(c.ch));
  EXPECT_NE(status.find("6 pr"), std::string::npos) << status;
}

// Two products sharing a constituent (an acid and its salt, or one cation
// twice) pair with a later cation or ligand once, as the constituent alone does.
TEST_F(ModelTest, SharedConstituentPairsOnce) {
  const INPROD kNH4Cl = Product(67, "NH4Cl", 4, 1, 2, 0);
  const INPROD kCuSalt = Product(96, "Cu2+", 0, 0, 0, 1);
  struct Case {
    const char* what;
    std::vector<std::pair<INPROD, bool>> shared;  // products of one constituent
    INPROD later;
  };
  const Case cases[] = {
      {"NH4Cl + NH3, then Cu2+", {{kNH4Cl, true}, {kNH3, false}}, kCu},
      {"NH3 + NH4Cl, then Ag+", {{kNH3, true}, {kNH4Cl, true}}, kAg},
      {"Cu2+ twice, then NH3", {{kCu, true}, {kCuSalt, false}}, kNH3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    INITIALISE();
    Add(c.shared[0].first, 0.1, c.shared[0].second);
    Add(c.later, 0.01, true);
    const integer complexes = NCPLX, precipitates = NPR;
    const auto constants = PPKD;
    ASSERT_GT(complexes, 0);
    INITIALISE();
    for (const auto& [product, beaker] : c.shared) Add(product, 0.1, beaker);
    ASSERT_EQ(NCT, 1);
    Add(c.later, 0.01, true);
    EXPECT_EQ(NCPLX, complexes);
    EXPECT_EQ(NPR, precipitates);
    for (int k = 1; k <= complexes; ++k) EXPECT_DOUBLE_EQ(PPKD[k], constants[k]) << k;
  }
}

// --- Complex table overflow -----------------------------------------------------------

class OverflowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    // Twelve complexes of log beta per particle 1..12 (coefficients 1 and 1).
    for (int c = 1; c <= 12; ++c) ASSERT_TRUE(AddComplex(2.0 * (13 - c), 2, 1, 3, 1));
    ASSERT_EQ(NCPLX, 12);
  }
};

TEST_F(OverflowTest, StrongerNewcomerReplacesTheWeakest) {
  // Column 12 has ratio 1; the newcomer 3 / (2 + 1) = 1 is not larger.
  EXPECT_FALSE(AddComplex(3.0, 2, 2, 3, 1));
  EXPECT_DOUBLE_EQ(PPKD[12], 2.0);
  // 6 / 3 = 2 > 1: column 12 goes, the newcomer takes its place.
  EXPECT_TRUE(AddComplex(6.0, 2, 2, 3, 1));
  EXPECT_EQ(NCPLX, 12);
  EXPECT_DOUBLE_EQ(PPKD[12], 6.0);
  EXPECT_EQ(PXST[2][12], 2);
  EXPECT_DOUBLE_EQ(PPKD[11], 4.0);
}

TEST_F(OverflowTest, WeakestInTheMiddleMovesTheOthersDown) {
  PPKD[5] = 0.5;  // ratio 0.25
  EXPECT_TRUE(AddComplex(1.0, 1, -1, 2, 1));  // ratio 0.5
  EXPECT_DOUBLE_EQ(PPKD[5], 2.0 * (13 - 6));
  EXPECT_DOUBLE_EQ(PPKD[11], 2.0);
  EXPECT_DOUBLE_EQ(PPKD[12], 1.0);
  EXPECT_EQ(PXST[1][12], -1);
  EXPECT_EQ(PXST[3][12], 0);
}

TEST_F(OverflowTest, ComplexWithoutCoefficientsGoesFirst) {
  for (int r = 1; r <= 7; ++r) PXST[r][3] = 0;  // left by the conditions editor
  EXPECT_TRUE(AddComplex(0.1, 2, 1, 3, 1));
  EXPECT_DOUBLE_EQ(PPKD[3], 2.0 * (13 - 4));
  EXPECT_DOUBLE_EQ(PPKD[12], 0.1);
}

TEST_F(OverflowTest, TiesGoToTheFirstInTableOrder) {
  PPKD[4] = 0.2;
  PPKD[8] = 0.2;
  EXPECT_TRUE(AddComplex(5.0, 2, 1, 3, 1));
  EXPECT_DOUBLE_EQ(PPKD[4], 2.0 * (13 - 5));
  EXPECT_DOUBLE_EQ(PPKD[7], 0.2);  // the second one, moved down
}

}  // namespace
}  // namespace kx
