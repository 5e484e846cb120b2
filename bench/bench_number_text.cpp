// The calculator's numbers, ns a number: the numbers of a long curve's rows
// in the order the calculator writes them (volume, pH, logs of the free
// forms, the concentrations), and random doubles of every magnitude, each
// written by FormatG10 and by to_chars (the same bytes). The instructions a
// number, which do not drift with the machine's load:
//   valgrind --tool=callgrind --callgrind-out-file=/tmp/cg.out build/kemitrax-calc bench/inputs/copper_ammonia.json --v 0:20:0.00020000400008000159 > /dev/null
//   callgrind_annotate --inclusive=yes /tmp/cg.out | grep FormatG10
// (the count over the 1,499,985 numbers of the 99,999 rows).
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "titration/number_text.h"
#include "titration/titration.h"

namespace {

using namespace kx::titration;

// A copper-ammonia titration at 4,000 volumes with its composition, as the
// calculator's rows give it.
std::vector<double> CurveNumbers() {
  System s;
  s.model.constituents = {{"NH3", {9.25}}, {"Cu2+", {}}};
  s.model.complexes = {{4.1, {{"Cu2+", 1}, {"NH3", 1}}}, {7.6, {{"Cu2+", 1}, {"NH3", 2}}},
                       {10.5, {{"Cu2+", 1}, {"NH3", 3}}}, {12.6, {{"Cu2+", 1}, {"NH3", 4}}}};
  s.model.beaker = {{"Cu2+", 0.01}, {"H+", 0.05}};
  s.model.burette = {{"NH3", 0.5}};
  s.V0 = 10;
  s.Vmax = 20;
  Request request;
  request.y1 = {Quantity::pH, {}};
  std::vector<double> volumes;
  for (int k = 0; k < 4000; ++k) volumes.push_back(k * 0.0050001250031250781);
  request.volumes = Volumes::List(volumes);
  request.composition = true;
  const Result result = Compute(s, request);
  std::vector<double> numbers;
  if (!result.ok || result.runs.empty()) return numbers;
  for (const Point& p : result.runs[0].points) {
    if (p.composition.empty()) continue;
    numbers.push_back(p.v);
    numbers.push_back(-std::log10(p.composition[0]));
    for (std::size_t i = 0; i <= 2 && i < p.composition.size(); ++i) numbers.push_back(std::log10(p.composition[i]));
    for (std::size_t i = 3; i < p.composition.size(); ++i) numbers.push_back(p.composition[i]);
  }
  return numbers;
}

std::vector<double> RandomNumbers() {
  std::uint64_t state = 34;
  std::vector<double> numbers;
  for (int i = 0; i < 100000; ++i) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    numbers.push_back(std::bit_cast<double>(z ^ (z >> 31)));
  }
  return numbers;
}

void Write(benchmark::State& state, const std::vector<double>& numbers, bool fast) {
  if (numbers.empty()) {
    state.SkipWithError("no numbers");
    return;
  }
  std::vector<char> text(numbers.size() * 32);
  for (auto _ : state) {
    char* p = text.data();
    for (double x : numbers)
      p = fast ? kx::FormatG10(p, x) : std::to_chars(p, p + 32, x, std::chars_format::general, 10).ptr;
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.counters["ns/number"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(numbers.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RowNumbers(benchmark::State& state, bool fast) {
  static const std::vector<double> numbers = CurveNumbers();
  Write(state, numbers, fast);
}
BENCHMARK_CAPTURE(BM_RowNumbers, format_g10, true);
BENCHMARK_CAPTURE(BM_RowNumbers, to_chars, false);

void BM_RandomBits(benchmark::State& state, bool fast) {
  static const std::vector<double> numbers = RandomNumbers();
  Write(state, numbers, fast);
}
BENCHMARK_CAPTURE(BM_RandomBits, format_g10, true);
BENCHMARK_CAPTURE(BM_RandomBits, to_chars, false);

}  // namespace
