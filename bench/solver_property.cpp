// The solver's property run at full size: 100000 random systems at the
// model's limits, each solved along a titration (see
// tests/simulation/solver_property.h). Prints the counts and the first
// faults with their seeds; exit code 1 when a property fails (a point that
// does not converge is one).
//   solver_property [SYSTEMS [POINTS [FIRST_SEED]]]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "simulation/solver_property.h"

int main(int argc, char** argv) {
  const long systems = argc > 1 ? std::atol(argv[1]) : 100000;
  const int points = argc > 2 ? std::atoi(argv[2]) : 24;
  const unsigned long long first = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  if (systems < 1 || points < 2) {
    std::fprintf(stderr, "usage: solver_property [SYSTEMS [POINTS [FIRST_SEED]]]\n");
    return 2;
  }
  kx::property::Stats st;
  const auto start = std::chrono::steady_clock::now();
  for (long k = 0; k < systems; ++k) kx::property::RunSystem(first + static_cast<unsigned long long>(k), points, st);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kx::property::Print(st, stdout);
  std::printf("%.1f s, %.0f solves/s\n", seconds, static_cast<double>(st.points) / seconds);
  return st.sound() ? 0 : 1;
}
