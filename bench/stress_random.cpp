// Robustness tool: titrates random systems at the limits of the model and
// reports the points where no equilibrium was found, those a solve from the
// previous point missed, those the second method gave, and unsound ones.
// Usage: stress_random [systems=10000] [points=100] [first seed=1] [stepwise]
// (stepwise: without the second method, as the solver was without it)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "simulation/random_systems.h"

using namespace kx;

int main(int argc, char** argv) {
  const int systems = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int points = argc > 2 ? std::atoi(argv[2]) : 100;
  const std::uint64_t first = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  SolveOptions options;
  options.second_method = !(argc > 4 && std::string(argv[4]) == "stepwise");
  testsys::TitrationCount total;
  int refused = 0, bad_systems = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < systems; ++k) {
    const std::uint64_t seed = first + static_cast<std::uint64_t>(k);
    ResetState();
    std::string error;
    if (!LoadSystem(testsys::RandomSystem(seed), error)) {
      ++refused;
      std::printf("seed %llu refused: %s\n", static_cast<unsigned long long>(seed), error.c_str());
      continue;
    }
    PrepareSimulation();
    if (!PrepareRun(1).ok) {
      ++refused;
      continue;
    }
    testsys::TitrationCount c = testsys::TitrateAndCheck(points, options);
    total.points += c.points;
    total.failed += c.failed;
    total.first_failed += c.first_failed;
    total.second_method += c.second_method;
    total.unsound += c.unsound;
    if (c.failed > 0 || c.unsound > 0) {
      ++bad_systems;
      std::printf("seed %llu: %d failed, %d unsound of %d (NCT %d, NCPLX %d, NPR %d)\n",
                  static_cast<unsigned long long>(seed), c.failed, c.unsound, c.points, static_cast<int>(NCT),
                  static_cast<int>(NCPLX), static_cast<int>(NPR));
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf(
      "systems %d (refused %d), points %d: not converged %d in %d systems, unsound %d; "
      "missed from the previous point %d, given by the second method %d; %.3f s (%.2f us a point)\n",
      systems, refused, total.points, total.failed, bad_systems, total.unsound, total.first_failed,
      total.second_method, seconds, 1e6 * seconds / (total.points > 0 ? total.points : 1));
  return total.failed > 0 || total.unsound > 0 ? 1 : 0;
}
