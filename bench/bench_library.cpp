// The titration library's calls: one adaptive titration, the same on several
// threads at once (each thread its own titrations: the time per titration
// should stay as the cores allow), and a list of fixed volumes: each call on
// new tables, on a kept Titrator, and streamed to a sink.
#include <benchmark/benchmark.h>

#include <vector>

#include "titration/titration.h"

namespace {

using namespace kx::titration;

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

void BM_AdaptiveTitration(benchmark::State& state) {
  const System system = CopperAmmonia();
  Request request;
  request.y1 = {Quantity::pH, {}};
  for (auto _ : state) benchmark::DoNotOptimize(Compute(system, request));
}
BENCHMARK(BM_AdaptiveTitration)->Threads(1)->Threads(2)->UseRealTime();

void BM_FixedVolumes248(benchmark::State& state) {
  const System system = CopperAmmonia();
  Request request;
  request.y1 = {Quantity::pH, {}};
  std::vector<double> volumes;
  for (int k = 0; k < 248; ++k) volumes.push_back(5.0 * k / 247);
  request.volumes = Volumes::List(volumes);
  request.composition = true;
  const int mode = static_cast<int>(state.range(0));
  Titrator titrator;
  double sum = 0;
  const PointSink sink = [&sum](int, const Point& p) { sum += p.values[0]; };
  for (auto _ : state) {
    if (mode == 0) benchmark::DoNotOptimize(Compute(system, request));
    if (mode == 1) benchmark::DoNotOptimize(titrator.Compute(system, request));
    if (mode == 2) benchmark::DoNotOptimize(titrator.Compute(system, request, nullptr, sink));
  }
  benchmark::DoNotOptimize(sum);
  state.SetLabel(mode == 0 ? "Compute" : mode == 1 ? "Titrator" : "Titrator+sink");
}
BENCHMARK(BM_FixedVolumes248)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
