// Reading the calculator's system file: a valid system carrying a large
// nested member (parsed whole, up to the size limit), at three sizes to
// show the time grows with the text and no faster; and a list of 200,000
// objects (refused at the member beyond the model's limits, where the
// library's callback parser once took seconds).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/state.h"
#include "frame/startup.h"
#include "calc/program_system.h"

namespace {

using namespace kx;

// An explicit system whose "sweep" member holds `blocks` lists of 64 lists
// of 40 numbers (some 12 KB a block).
std::string LargeSystem(int blocks) {
  std::string text = R"({"constituents": [{"name": "A-", "pKa": [4.8]}], "PCINI": {"A-": 0.1}, "sweep": {"data": [)";
  for (int b = 0; b < blocks; ++b) {
    text += b ? ",[" : "[";
    for (int l = 0; l < 64; ++l) {
      text += l ? ",[" : "[";
      for (int n = 0; n < 40; ++n) text += n ? ",0.25" : "0.25";
      text += "]";
    }
    text += "]";
  }
  return text + "]}}";
}

void BM_ValidSystemWithALargeMember(benchmark::State& state) {
  const std::string text = LargeSystem(static_cast<int>(state.range(0)));
  std::string sweep, error;
  for (auto _ : state) {
    ResetState();
    PP = false;
    INITIALISE();  // as the calculator starts: PKI 14, volumes 10 ml
    if (!LoadSystemText(text, "bench.json", sweep, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(sweep.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ValidSystemWithALargeMember)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_TwoHundredThousandObjects(benchmark::State& state) {
  std::string text = "[";
  for (int k = 0; k < 200000; ++k) text += k ? ",{}" : "{}";
  text += "]";
  std::string sweep, error;
  for (auto _ : state) {
    ResetState();
    const bool ok = LoadSystemText(text, "bench.json", sweep, error);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_TwoHundredThousandObjects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
