// Every pair of catalogue products a titration is made of (an acid by a
// base, a cation by a ligand, a cation by sodium hydroxide), at three
// concentration levels, titrated volume by volume as the sweep solves it:
// every point converges, with finite values and its balances met.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chemistry/database.h"
#include "chemistry/model.h"
#include "frame/startup.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "simulation/random_systems.h"

namespace kx {
namespace {

struct Pair {
  INPROD beaker, burette;
};

class CatalogueStress : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    ResetMachine();
    M().program_path = std::string(KX_BUILD_DIR) + "/kemitrax";
    PP = false;
    INITIALISE();
    BuildCatalogueGrid(grid_);
  }

  // The model of beaker (at c) titrated by burette (at 10 c), as the
  // definition screen builds it, prepared for run 1.
  bool Load(const Pair& pair, double c) {
    ResetState();
    PP = false;
    INITIALISE();
    Add(pair.beaker, c, true);
    Add(pair.burette, 10 * c, false);
    VO = 10;
    VM = 20;
    PrepareSimulation();
    return PrepareRun(1).ok;
  }

  void Add(INPROD p, double cc, bool beaker) {
    p.CC = cc;
    p.CV = beaker ? VO : 0;
    PRODUIT = p;
    ++NCTD;
    ++NCT;
    if (!beaker) ++NRT;
    SELPROD[NCTD] = PRODUIT;
    TRANSF(false);
  }

  std::vector<INPROD> Products() const {
    std::vector<INPROD> all;
    for (int e = 1; e <= 256; ++e)
      if (grid_[e].CIND >= 1 && grid_[e].CIND <= 253) all.push_back(grid_[e]);
    return all;
  }

  CatalogueGrid grid_;
};

TEST_F(CatalogueStress, EveryPairConvergesAtThreeLevels) {
  const std::vector<INPROD> all = Products();
  std::vector<INPROD> acids, bases, cations, ligands, hydroxides;
  for (const INPROD& p : all) {
    const bool weak = p.CIAB >= 3 && p.CIAB <= 249;
    if (p.CIAB == 1 || (weak && p.CJAB > 0)) acids.push_back(p);
    if (p.CIAB == 2 || (weak && p.CJAB == 0 && PkaCount(ReadPka(p.CIAB)) > 0)) bases.push_back(p);
    if (p.CIAB == 2) hydroxides.push_back(p);
    if (p.CJPR > 0) cations.push_back(p);
    if (p.CIPR > 1) ligands.push_back(p);
  }
  ASSERT_FALSE(acids.empty());
  ASSERT_FALSE(bases.empty());
  ASSERT_FALSE(cations.empty());
  ASSERT_FALSE(ligands.empty());
  ASSERT_FALSE(hydroxides.empty());
  std::vector<Pair> pairs;
  for (const INPROD& a : acids)
    for (const INPROD& b : bases) pairs.push_back({a, b});
  for (const INPROD& c : cations) {
    for (const INPROD& l : ligands) pairs.push_back({c, l});
    pairs.push_back({c, hydroxides.front()});
  }
  int systems = 0;
  for (const Pair& pair : pairs) {
    for (double c : {1e-3, 1e-2, 1e-1}) {
      ASSERT_TRUE(Load(pair, c));
      testsys::TitrationCount count = testsys::TitrateAndCheck(60);
      ++systems;
      EXPECT_EQ(count.failed + count.unsound, 0)
          << ToUtf8(pair.beaker.CNOM.view()) << " by " << ToUtf8(pair.burette.CNOM.view())
          << " at " << c << " mol/l: " << count.failed << " failed, " << count.unsound << " unsound";
    }
  }
  // The catalogue holds 3500 such pairs: fewer means a class of products
  // went missing from the ones tried.
  EXPECT_GE(pairs.size(), 3500u);
  RecordProperty("systems", systems);
}

}  // namespace
}  // namespace kx
