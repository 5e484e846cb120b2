// Titrations on several threads at once give bit for bit what the same
// titrations give one after the other: nothing is shared between calls, and
// a Titrator kept from call to call carries nothing over. Built with
// ThreadSanitizer too (make tsan), which reports any data race.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <utility>
#include <thread>
#include <vector>

#include "titration/titration.h"

namespace kx::titration {
namespace {

// System k of 100: acid-base, complexes and precipitates in turn, with
// concentrations, constants and volumes varied by k.
System Numbered(int k) {
  System s;
  const double f = 1 + 0.01 * k;
  switch (k % 4) {
    case 0:
      s.model.constituents = {{"A", {4.75 * f}}};
      s.model.beaker = {{"A", 0.1 * f}, {"H+", 0.1 * f}};
      s.model.burette = {{"HO-", 0.1}};
      s.Vmax = 20;
      break;
    case 1:
      s.model.constituents = {{"PO4", {2.1, 7.2 + 0.03 * (k % 40), 12.3}}};
      s.model.beaker = {{"PO4", 0.05}, {"H+", 0.15 * f}};
      s.model.burette = {{"HO-", 0.2}};
      s.Vmax = 25;
      break;
    case 2:
      s.model.constituents = {{"NH3", {9.25}}, {"Cu2+", {}}};
      s.model.complexes = {{4.1 * f, {{"Cu2+", 1}, {"NH3", 1}}}, {7.6, {{"Cu2+", 1}, {"NH3", 2}}}};
      s.model.beaker = {{"Cu2+", 0.01 * f}, {"H+", 0.05}};
      s.model.burette = {{"NH3", 0.5}};
      s.Vmax = 5;
      break;
    default:
      s.model.constituents = {{"Zn2+", {}}};
      s.model.complexes = {{5.0, {{"Zn2+", 1}, {"HO-", 1}}}, {15.5 * f, {{"Zn2+", 1}, {"HO-", 4}}}};
      s.model.precipitates = {{15.8, {{"Zn2+", 1}, {"HO-", 2}}}};
      s.model.beaker = {{"Zn2+", 0.01 * f}};
      s.model.burette = {{"HO-", 1}};
      s.Vmax = 5;
      break;
  }
  s.V0 = 10 * f;
  return s;
}

Request Curves(int k) {
  Request r;
  r.y1 = {Quantity::pH, {}};
  if (k % 2 == 1) r.volumes = Volumes::List({0, 0.5, 1, 2, 3, 4, 5});
  if (k % 3 == 0) r.runs = 2;
  r.composition = k % 5 == 0;
  return r;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every number and flag of two results, bit for bit.
bool Same(const Result& a, const Result& b) {
  if (a.ok != b.ok || a.error != b.error || a.runs.size() != b.runs.size()) return false;
  for (std::size_t r = 0; r < a.runs.size(); ++r) {
    const auto &x = a.runs[r], &y = b.runs[r];
    if (x.points.size() != y.points.size() || x.curves.size() != y.curves.size()) return false;
    for (std::size_t k = 0; k < x.points.size(); ++k) {
      const Point &p = x.points[k], &q = y.points[k];
      if (!SameBits(p.v, q.v) || !SameBits(p.x, q.x) || p.values.size() != q.values.size() ||
          p.method != q.method || p.iterations != q.iterations || p.precipitates != q.precipitates ||
          p.converged != q.converged)
        return false;
      for (std::size_t c = 0; c < p.values.size(); ++c)
        if (!SameBits(p.values[c], q.values[c])) return false;
      if (p.composition.size() != q.composition.size()) return false;
      for (std::size_t c = 0; c < p.composition.size(); ++c)
        if (!SameBits(p.composition[c], q.composition[c])) return false;
    }
  }
  return true;
}

TEST(Threads, EightThreadsOverAHundredSystemsGiveTheSequentialResults) {
  constexpr int kSystems = 100, kThreads = 8;
  std::vector<Result> alone(kSystems);
  for (int k = 0; k < kSystems; ++k) alone[k] = Compute(Numbered(k), Curves(k));
  for (int k = 0; k < kSystems; ++k) ASSERT_TRUE(alone[k].ok) << k << ": " << alone[k].error;

  std::vector<Result> together(kSystems);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &together] {
      // Each thread takes every eighth system, from its own start, so that
      // different systems run side by side; one Titrator serves them all,
      // and a refused system now and then leaves its tables half-filled.
      Titrator titrator;
      for (int k = t; k < kSystems; k += kThreads) {
        together[k] = titrator.Compute(Numbered(k), Curves(k));
        if (k % 3 == 0) {
          // Refused after two points were solved: a volume past Vmax.
          Request past = Curves(k + 1);
          past.volumes = Volumes::List({0, 1, 1000});
          EXPECT_FALSE(titrator.Compute(Numbered(k + 1), past).ok);
        }
      }
    });
  for (std::thread& th : threads) th.join();
  for (int k = 0; k < kSystems; ++k) EXPECT_TRUE(Same(alone[k], together[k])) << "system " << k;
}

// A kept Titrator after requests that fill many tables (species curves on
// both ordinates, a family, adaptive steps over a precipitate) gives for a
// plain request what new tables give: nothing chosen or stored before is
// seen again.
TEST(Threads, AKeptTitratorGivesWhatNewTablesGive) {
  Request species = Curves(2);
  species.y1 = {Quantity::Concentration, {"Cu2+", "NH3"}};
  species.y2 = Axis{Quantity::pH, {}};
  species.runs = 3;
  Request plain;
  plain.y1 = {Quantity::pH, {}};
  Request one_species = Curves(2);
  one_species.y1 = {Quantity::Concentration, {"NH3"}};
  Request plain_fixed = plain;
  plain_fixed.volumes = Volumes::List({0, 1, 2, 3, 4});
  plain_fixed.composition = true;
  const std::pair<System, Request> calls[] = {
      {Numbered(2), species},     {Numbered(6), one_species}, {Numbered(6), plain},       {Numbered(3), Curves(3)},
      {Numbered(0), plain_fixed}, {Numbered(7), plain},       {Numbered(2), species},
      {Numbered(10), plain_fixed}, {Numbered(1), plain},
  };
  Titrator titrator;
  for (std::size_t k = 0; k < std::size(calls); ++k) {
    const Result fresh = Compute(calls[k].first, calls[k].second);
    ASSERT_TRUE(fresh.ok) << k << ": " << fresh.error;
    EXPECT_TRUE(Same(fresh, titrator.Compute(calls[k].first, calls[k].second))) << "call " << k;
  }
}

TEST(Threads, PointsStreamedToASinkAreThePointsOfTheResult) {
  Titrator titrator;
  for (int k : {0, 1, 2, 3, 5, 6, 9, 10}) {
    const Result whole = Compute(Numbered(k), Curves(k));
    std::vector<std::vector<Point>> seen;
    Result streamed = titrator.Compute(Numbered(k), Curves(k), nullptr, [&seen](int run, const Point& p) {
      if (static_cast<int>(seen.size()) < run) seen.resize(static_cast<std::size_t>(run));
      seen[static_cast<std::size_t>(run - 1)].push_back(p);
    });
    ASSERT_EQ(streamed.runs.size(), seen.size()) << k;
    for (std::size_t r = 0; r < seen.size(); ++r) {
      EXPECT_TRUE(streamed.runs[r].points.empty());
      EXPECT_EQ(streamed.runs[r].curves.size(), whole.runs[r].curves.size());
      streamed.runs[r].points = seen[r];
    }
    EXPECT_TRUE(Same(whole, streamed)) << "system " << k;
  }
}

}  // namespace
}  // namespace kx::titration
