// Whole-process timings, as a user or a script pays them: the program
// started headless to its main menu (an empty key script), and the
// calculator on the 248-point curves of bench/inputs and a 99,999-point one
// (its time a point in the counter). Output goes to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs argv to its end with stdout and stderr on /dev/null; its exit status.
int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

void BM_ProcessStartUpToMainMenu(benchmark::State& state) {
  const std::string script = std::string(KX_BENCH_TMP) + "/empty-script.txt";
  if (FILE* f = std::fopen(script.c_str(), "w")) std::fclose(f);
  const std::vector<std::string> args = {std::string(KX_BUILD_DIR) + "/kemitrax", "--headless", script};
  for (auto _ : state)
    if (Run(args) != 0) state.SkipWithError("kemitrax failed");
}
BENCHMARK(BM_ProcessStartUpToMainMenu)->Unit(benchmark::kMillisecond)->UseRealTime();

// A curve of `points` volumes from 0 to vmax: the step that lands on vmax.
void BM_Calculator(benchmark::State& state, const char* input, double vmax, long points) {
  char range[64];
  std::snprintf(range, sizeof range, "0:%g:%.12f", vmax, vmax / static_cast<double>(points - 1));
  const std::vector<std::string> args = {std::string(KX_BUILD_DIR) + "/kemitrax-calc",
                                         std::string(KX_BENCH_INPUTS) + "/" + input, "--v", range};
  for (auto _ : state)
    if (Run(args) != 0) state.SkipWithError("kemitrax-calc failed");
  state.counters["us/pt"] = benchmark::Counter(static_cast<double>(points) * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_Calculator, copper_ammonia_248, "copper_ammonia.json", 20.0, 248)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Calculator, zinc_hydroxide_248, "zinc_naoh.json", 5.0, 248)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Calculator, copper_ammonia_99999, "copper_ammonia.json", 20.0, 99999)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
