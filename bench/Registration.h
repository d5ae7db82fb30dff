// Registration: every benchmark runs once per selected table size, named
// "<stack>/<action>/<masters>x<details>" so that the report pairs ours with the Qt way.
#pragma once
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/Fixture.h"

namespace bench {

// A benchmark that measured the wrong thing (Ctrl+End short of the last record, a post
// that did not happen) is an error, not a figure: the binary then exits with 1, which is
// what the smoke tests in CTest check.
inline bool& AnyFailed() {
  static bool failed = false;
  return failed;
}
inline void Require(benchmark::State& state, bool ok, const std::string& what) {
  if (ok) return;
  AnyFailed() = true;
  state.SkipWithError(what.c_str());
}

// Initializes Google Benchmark, runs what was registered; 1 when anything failed.
inline int RunRegistered(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return AnyFailed() ? 1 : 0;
}

using SizedBenchmark = std::function<void(benchmark::State&, const Fixture&)>;

// Registers fn for every selected size, timed manually, reported in microseconds. The
// fixture is built before the first run, outside any timing.
inline benchmark::internal::Benchmark* RegisterSized(const std::string& name, const TableSize& size,
                                                     SizedBenchmark fn) {
  return benchmark::RegisterBenchmark((name + "/" + size.Label()).c_str(),
                                      [size, fn](benchmark::State& state) {
                                        const Fixture& fixture = Fixture::Get(size);
                                        fixture.UseConfig();
                                        fn(state, fixture);
                                      })
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
}

// A tune for RegisterForSizes: exactly n runs (an action that changes the tables, or one
// too slow for Google Benchmark's own choice of how many).
inline std::function<void(benchmark::internal::Benchmark*)> Times(int n) {
  return [n](benchmark::internal::Benchmark* b) { b->Iterations(n); };
}

// DUOGRID_BENCH_ITERATIONS=n runs every benchmark exactly n times, once: what counting
// instructions under callgrind needs (no runs to find the number of iterations).
inline void RegisterForSizes(const std::string& name, const SizedBenchmark& fn,
                             const std::function<void(benchmark::internal::Benchmark*)>& tune = {}) {
  const char* iterations = std::getenv("DUOGRID_BENCH_ITERATIONS");
  for (const TableSize& size : SelectedSizes()) {
    benchmark::internal::Benchmark* b = RegisterSized(name, size, fn);
    if (tune) tune(b);
    if (iterations && *iterations) b->Iterations(std::stoll(iterations));
  }
}

}  // namespace bench
