// The solver against facts of chemistry that do not depend on its code:
// mass balances and mass-action laws recomputed from the model, textbook
// pH values, equivalence volumes, the appearance and dissolution of
// precipitates found by an independent one-dimensional search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "simulation/program_solver.h"
#include "systems.h"

namespace kx {
namespace {

using testsys::Point;

class ChemistryFacts : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    ResetMachine();
  }
  SimulationState& sim = g_state.simulation;

  void Load(const SystemSpec& spec) { ASSERT_TRUE(testsys::Prepare(spec)); }
  double PhAt(double v) {
    SolveResult r = SolveAt(v);
    EXPECT_TRUE(r.converged()) << "v = " << v;
    return -sim.speciation[1].log;
  }
};

std::string G(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

// A dissolved species as the model defines it, derived here from PPKA,
// PXST and PKI rather than from the solver's tables.
struct ModelSpecies {
  Tab<int, 1, kMaxComponents> coef;
  double logk = 0;
};

std::vector<ModelSpecies> SpeciesOfModel() {
  std::vector<ModelSpecies> list;
  for (int j = 1; j <= NCT; ++j) {
    double sum = 0;
    int protons = 0;
    for (int n = PNPK[j]; n >= 1; --n) {
      if (!(PPKA[j][n] > 0)) continue;
      ModelSpecies m;
      sum += PPKA[j][n];
      m.coef[1] = ++protons;
      m.coef[j + 1] = 1;
      m.logk = sum;
      list.push_back(m);
    }
  }
  for (int c = 1; c <= NCPLX; ++c) {
    ModelSpecies m;
    for (int i = 1; i <= NCT + 1; ++i) m.coef[i] = PXST[i][c];
    // log beta is from the hydroxide ion; with h as the component, OH = Kw / h.
    m.logk = PPKD[c] + (PXST[1][c] < 0 ? PXST[1][c] * PKI : 0);
    list.push_back(m);
  }
  return list;
}

// Checks a converged point: every species obeys its mass-action law, every
// balance holds to 1e-9 of its own scale once the precipitated amount is
// counted, present precipitates are saturated and absent ones are not.
void ExpectEquilibrium(const Point& pt) {
  ASSERT_TRUE(pt.result.converged()) << "v = " << pt.v;
  const int nc = NCT + 1;
  const auto species = SpeciesOfModel();
  const double kw = std::pow(10.0, -PKI);
  Tab<double, 1, kMaxComponents> tot, logc;
  for (int i = 1; i <= nc; ++i) {
    tot[i] = (PCINI[i] * VO + PCTIT[i] * pt.v) / (VO + pt.v);
    double c = pt.table[i].conc;
    logc[i] = c > 0 ? std::log10(c) : -1e300;
  }
  const double h = pt.table[1].conc;
  Tab<double, 1, kMaxComponents> residual, scale;
  for (int i = 1; i <= nc; ++i) {
    residual[i] = tot[i] - pt.table[i].conc;
    scale[i] = i == 1 ? std::fabs(tot[1]) + h + kw / h : tot[i];
  }
  residual[1] += kw / h;
  for (std::size_t s = 0; s < species.size(); ++s) {
    const ModelSpecies& m = species[s];
    double conc = pt.table[nc + static_cast<int>(s) + 1].conc;
    bool zero = false;
    double law = m.logk;
    for (int i = 1; i <= nc; ++i) {
      if (m.coef[i] == 0) continue;
      if (pt.table[i].conc == 0) zero = true;
      law += m.coef[i] * logc[i];
    }
    double expected = zero ? 0 : std::pow(10.0, law);
    EXPECT_NEAR(conc, expected, 1e-9 * expected + 1e-300) << "species " << s + 1 << " v = " << G(pt.v);
    for (int i = 1; i <= nc; ++i) {
      residual[i] -= m.coef[i] * conc;
      if (m.coef[i] != 0) scale[i] += std::fabs(m.coef[i]) * conc;
    }
  }
  // The precipitated amounts x of the present precipitates account for the
  // residuals: least squares over the balances, then every balance checked.
  std::vector<int> present;
  for (int p = 1; p <= NPR; ++p) {
    double si = PPKS[p];
    for (int i = 1; i <= nc; ++i) {
      if (PXPR[i][p] == 0) continue;
      si += PXPR[i][p] * logc[i];
      if (i == 1 && PXPR[1][p] < 0) si += PXPR[1][p] * PKI;
    }
    if (pt.result.present[p]) {
      present.push_back(p);
      EXPECT_NEAR(si, 0, 1e-9) << "precipitate " << p << " v = " << G(pt.v);
    } else {
      EXPECT_LT(si, 1e-9) << "absent precipitate " << p << " supersaturated, v = " << G(pt.v);
    }
  }
  const int np = static_cast<int>(present.size());
  std::vector<double> x(np, 0);
  if (np > 0) {
    // Normal equations of the balances weighted by their scales.
    std::vector<std::vector<double>> a(np, std::vector<double>(np + 1, 0));
    for (int i = 1; i <= nc; ++i) {
      if (scale[i] == 0) continue;
      double w = 1 / (scale[i] * scale[i]);
      for (int r = 0; r < np; ++r) {
        for (int c = 0; c < np; ++c) a[r][c] += w * PXPR[i][present[r]] * PXPR[i][present[c]];
        a[r][np] += w * PXPR[i][present[r]] * residual[i];
      }
    }
    for (int k = 0; k < np; ++k) {
      for (int r = k + 1; r < np; ++r) {
        double m = a[r][k] / a[k][k];
        for (int c = k; c <= np; ++c) a[r][c] -= m * a[k][c];
      }
    }
    for (int k = np - 1; k >= 0; --k) {
      double sum = a[k][np];
      for (int c = k + 1; c < np; ++c) sum -= a[k][c] * x[c];
      x[k] = sum / a[k][k];
      EXPECT_GT(x[k], 0) << "amount of precipitate " << present[k] << ", v = " << G(pt.v);
    }
  }
  for (int i = 1; i <= nc; ++i) {
    if (scale[i] == 0) continue;
    double precipitated = 0;
    for (int k = 0; k < np; ++k) precipitated += PXPR[i][present[k]] * x[k];
    EXPECT_LT(std::fabs(residual[i] - precipitated) / scale[i], 1e-9)
        << "balance of component " << i << " at v = " << G(pt.v) << ": residual " << G(residual[i]);
  }
}

struct Case {
  const char* name;
  SystemSpec (*system)();
};

const Case kSystems[] = {
    {"strong acid by strong base", testsys::StrongAcidStrongBase},
    {"ethanoic acid by NaOH", testsys::EthanoicAcidNaOH},
    {"phosphoric acid by NaOH", testsys::PhosphoricAcidNaOH},
    {"copper(II) by ammonia", testsys::CopperAmmonia},
    {"chloride by silver nitrate", testsys::ChlorideSilver},
    {"zinc(II) by 1 M NaOH", testsys::ZincNaOH},
    {"chloride with chromate by silver nitrate", testsys::MohrTitration},
};

TEST_F(ChemistryFacts, BalancesHoldAtEveryPointOfASweep) {
  for (const Case& c : kSystems) {
    SCOPED_TRACE(c.name);
    ResetState();
    Load(c.system());
    for (const Point& pt : testsys::Titrate(248)) ExpectEquilibrium(pt);
  }
}

TEST_F(ChemistryFacts, BalancesHoldAtTheStartingVolume) {
  // v = 0: burette components have no total yet.
  for (const Case& c : kSystems) {
    SCOPED_TRACE(c.name);
    ResetState();
    Load(c.system());
    Point pt;
    pt.v = 0;
    pt.result = SolveAt(0);
    pt.table = sim.speciation;
    ExpectEquilibrium(pt);
  }
}

TEST_F(ChemistryFacts, EthanoicAcidTenthMolar) {
  Load(testsys::EthanoicAcidNaOH());
  EXPECT_NEAR(PhAt(0), 2.88, 0.005);
}

TEST_F(ChemistryFacts, HalfEquivalenceGivesPka) {
  Load(testsys::EthanoicAcidNaOH());
  EXPECT_NEAR(PhAt(5), 4.76, 0.01);
  Load(testsys::PhosphoricAcidNaOH());
  EXPECT_NEAR(PhAt(15), 7.20, 0.02);  // between the first and second equivalences
}

TEST_F(ChemistryFacts, StrongAcidEquivalenceVolume) {
  // 1 mmol of HCl is neutralised by 10 ml of 0.1 M NaOH.
  Load(testsys::StrongAcidStrongBase());
  EXPECT_NEAR(PhAt(10), 7, 1e-6);
  sim.init = false;
  EXPECT_NEAR(PhAt(9.9), -std::log10(0.1 * 0.1 / 19.9), 1e-6);
  EXPECT_NEAR(PhAt(10.1), 14 + std::log10(0.1 * 0.1 / 20.1), 1e-6);
  // The steepest rise of a 248-point sweep is at 10 ml.
  ResetState();
  Load(testsys::StrongAcidStrongBase());
  auto pts = testsys::Titrate(248);
  double steepest = 0, at = 0;
  for (std::size_t k = 1; k < pts.size(); ++k) {
    double rise = pts[k - 1].table[1].log - pts[k].table[1].log;
    if (rise > steepest) {
      steepest = rise;
      at = (pts[k].v + pts[k - 1].v) / 2;
    }
  }
  EXPECT_NEAR(at, 10, 20.0 / 248);
}

TEST_F(ChemistryFacts, ClosedFormAgreesWithNewton) {
  for (auto system : {testsys::EthanoicAcidNaOH, testsys::PhosphoricAcidNaOH}) {
    ResetState();
    Load(system());
    ASSERT_TRUE(PABSEUL);
    int compared = 0;
    for (double ph = 1.6; ph <= 12.6; ph += 0.25) {
      ClosedFormResult cf = ClosedForm(ph);
      if (!cf.ok || !(cf.v_unclamped > 0 && cf.v_unclamped < sim.Vmax)) continue;
      auto table = sim.speciation;
      sim.init = true;
      SolveResult r = SolveAt(cf.v);
      ASSERT_TRUE(r.converged());
      EXPECT_NEAR(-sim.L[1], ph, 1e-6) << "v = " << G(cf.v);
      for (int e = 2; e <= sim.NC + sim.NS; ++e)
        EXPECT_NEAR(sim.speciation[e].conc, table[e].conc, 1e-6 * table[e].conc + 1e-15) << "entry " << e;
      ++compared;
    }
    EXPECT_GT(compared, 10);
  }
}

// --- Independent search for zinc hydroxide --------------------------------------

// Saturation index of Zn(OH)2 in the precipitate-free solution at v, by
// bisection on log h of the proton balance (zinc system, pKe 14).
double ZincSaturationWithoutPrecipitate(double v) {
  const double v0 = 10, zn0 = 0.01, naoh = 1.0;
  const double tzn = zn0 * v0 / (v0 + v), th = -naoh * v / (v0 + v);
  const double logb[5] = {0, 5.0, 10.2, 13.9, 15.5};
  auto zinc_free = [&](double oh) {
    double d = 1;
    for (int n = 1; n <= 4; ++n) d += std::pow(10.0, logb[n]) * std::pow(oh, n);
    return tzn / d;
  };
  auto balance = [&](double lh) {  // protons given minus protons found; decreasing in lh
    double h = std::pow(10.0, lh), oh = 1e-14 / h, zn = zinc_free(oh);
    double bound_oh = 0;
    for (int n = 1; n <= 4; ++n) bound_oh += n * std::pow(10.0, logb[n]) * std::pow(oh, n) * zn;
    return th - (h - oh - bound_oh);
  };
  double lo = -15, hi = 1;
  for (int it = 0; it < 200; ++it) {
    double mid = (lo + hi) / 2;
    (balance(mid) > 0 ? lo : hi) = mid;
  }
  double oh = 1e-14 / std::pow(10.0, lo);
  return std::log10(zinc_free(oh)) + 2 * std::log10(oh) + 15.8;
}

double Crossing(const std::function<double(double)>& f, double a, double b) {
  for (int it = 0; it < 100; ++it) {
    double m = (a + b) / 2;
    ((f(a) > 0) == (f(m) > 0) ? a : b) = m;
  }
  return (a + b) / 2;
}

TEST_F(ChemistryFacts, ZincHydroxideAppearsAndDissolvesAsZincate) {
  const double v_on = Crossing(ZincSaturationWithoutPrecipitate, 0, 0.1);
  const double v_off = Crossing(ZincSaturationWithoutPrecipitate, 0.1, 5);
  EXPECT_GT(v_on, 0.0005);
  EXPECT_LT(v_on, 0.005);
  EXPECT_GT(v_off, 1.5);
  EXPECT_LT(v_off, 2.5);

  Load(testsys::ZincNaOH());
  // The sweep's way: very fine steps near the start, then steady ones.
  std::vector<double> volumes;
  for (int k = 1; k <= 60; ++k) volumes.push_back(0.0001 * k);
  for (int k = 1; k <= 250; ++k) volumes.push_back(0.02 * k);
  sim.init = true;
  for (double v : volumes) {
    SolveResult r = SolveAt(v);
    sim.init = false;
    ASSERT_TRUE(r.converged()) << "v = " << v;
    if (std::fabs(v - v_on) < 0.0002 || std::fabs(v - v_off) < 0.02) continue;
    bool expected = v > v_on && v < v_off;
    EXPECT_EQ(r.present[1], expected) << "v = " << v;
  }
  // In the large excess (0.3 M HO-) the zinc is mostly zincate Zn(OH)4 2-,
  // the rest Zn(OH)3-: beta4 [HO-] / beta3 = 10^1.6 x 0.31 = 12.
  EXPECT_GT(sim.Cs[4] / sim.TOT[2], 0.9);
  EXPECT_NEAR(sim.Cs[4] / sim.Cs[3], std::pow(10.0, 15.5 - 13.9) * sim.OH, 1e-9 * sim.Cs[4] / sim.Cs[3]);
}

TEST_F(ChemistryFacts, SilverChloridePrecipitatesAtTheFirstDrop) {
  Load(testsys::ChlorideSilver());
  const double dvmin = VM / 64 / 256;  // the sweep's first volume
  SolveResult r = SolveAt(dvmin);
  ASSERT_TRUE(r.converged());
  EXPECT_TRUE(r.present[1]);
  EXPECT_NEAR(sim.L[2] + sim.L[3], -9.75, 1e-9);
  // At equivalence (5 ml) free silver and chloride are equal.
  sim.init = false;
  ASSERT_TRUE(SolveAt(5).converged());
  EXPECT_NEAR(sim.C[3] / sim.C[2], 1, 1e-3);
  EXPECT_NEAR(sim.L[3], -9.75 / 2, 1e-3);
}

TEST_F(ChemistryFacts, ChromateShowsTheEndOfAChlorideTitration) {
  // Silver chromate appears only once the chloride is used up (5 ml), and
  // then beside silver chloride.
  Load(testsys::MohrTitration());
  auto pts = testsys::Titrate(500);
  double first_chromate = 0;
  for (const Point& pt : pts) {
    ASSERT_TRUE(pt.result.converged());
    EXPECT_TRUE(pt.result.present[1]) << "AgCl, v = " << pt.v;
    if (pt.result.present[2] && first_chromate == 0) first_chromate = pt.v;
    if (first_chromate > 0) {
      EXPECT_TRUE(pt.result.present[2]) << "Ag2CrO4 stays, v = " << pt.v;
    }
  }
  // Independent estimate: [Ag+]^2 [CrO4 2-] = Ks with [Ag+] = Ks(AgCl) / [Cl-]
  // past equivalence; the chromate total 0.005 x 10 / 15 at 5 ml.
  double ag = std::sqrt(std::pow(10.0, -11.95) / (0.005 * 10 / 15));
  double excess_ml = (ag * 15) / 0.1;  // silver left dissolved
  EXPECT_GT(first_chromate, 5.0);
  EXPECT_NEAR(first_chromate, 5.0 + excess_ml, 0.03);
}

TEST_F(ChemistryFacts, MoreStableOfTwoHydroxidesRemains) {
  // Zn(OH)2 and ZnO over the same two components cannot both be present:
  // only the more stable ZnO is. A stepwise solve that meets both
  // supersaturated at once cannot eliminate them; the second method takes
  // the point over.
  SystemSpec s = testsys::ZincNaOH();
  s.precipitates.push_back({16.7, {{"Zn2+", 1}, {"HO-", 2}}});
  Load(s);
  int converged = 0, stalled = 0;
  sim.init = true;
  for (int k = 1; k <= 75; ++k) {
    Point pt;
    pt.v = 0.02 * k;
    pt.result = SolveAt(pt.v);
    pt.table = sim.speciation;
    if (!pt.result.converged()) {
      EXPECT_EQ(pt.result.status, SolveStatus::Stalled) << "v = " << pt.v;
      ++stalled;
      continue;
    }
    sim.init = false;
    ++converged;
    EXPECT_FALSE(pt.result.present[1]) << "v = " << pt.v;
    EXPECT_TRUE(pt.result.present[2]) << "v = " << pt.v;
    ExpectEquilibrium(pt);
  }
  EXPECT_EQ(stalled, 0);
  // Started from scratch with both supersaturated: no elimination.
  sim.init = true;
  for (int p = 1; p <= 6; ++p) sim.accepted[p] = false;
  SolveOptions stepwise;
  stepwise.second_method = false;
  EXPECT_EQ(SolveAt(0.5, stepwise).status, SolveStatus::Stalled);
  sim.init = true;
  for (int p = 1; p <= 6; ++p) sim.accepted[p] = false;
  SolveResult r = SolveAt(0.5);
  ASSERT_TRUE(r.converged());
  EXPECT_TRUE(r.second_method);
  EXPECT_FALSE(r.present[1]);
  EXPECT_TRUE(r.present[2]);
}

TEST_F(ChemistryFacts, CopperTetraammineDominatesInExcessAmmonia) {
  Load(testsys::CopperAmmonia());
  ASSERT_TRUE(SolveAt(20).converged());
  // 2 mmol NH3 for 0.1 mmol Cu: Cu(NH3)4 2+ (species NH + 4) is the main
  // copper species, beside Cu(NH3)3 2+ in the ratio beta4 [NH3] / beta3.
  double tetra = sim.Cs[NH + 4];
  EXPECT_GT(tetra / sim.TOT[3], 0.75);
  for (int k = 1; k <= NCPLX; ++k) EXPECT_LE(sim.Cs[NH + k], tetra);
  EXPECT_NEAR(tetra / sim.Cs[NH + 3], std::pow(10.0, 12.35 - 10.27) * sim.C[2], 1e-9 * tetra / sim.Cs[NH + 3]);
}

}  // namespace
}  // namespace kx
