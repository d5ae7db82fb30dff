// Process start to both grids painted, ours beside the Qt way (plain and tuned), each run
// a fresh process: duogrid-bench-start-ours (the program's own start) and
// duogrid-bench-start-qt. The
// time runs from just before the parent starts the child to the moment the child saw
// both grids painted (one clock for both). Warm: the files as the run before left them
// in the page cache. Cold: the page cache dropped before each run (echo 3 >
// /proc/sys/vm/drop_caches), only with DUOGRID_BENCH_COLD=1 and as root, since it slows
// every process on the machine for a moment.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>

#include "bench/ChildProcess.h"
#include "bench/Fixture.h"
#include "bench/Registration.h"
#include "bench/Samples.h"

namespace bench {

namespace {

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Microseconds from the child's start to its first paint of both grids.
double StartToPaint(const std::string& stack, const Fixture& fixture) {
  std::vector<std::string> argv{stack == "ours" ? DUOGRID_START_OURS : DUOGRID_START_QT};
  if (stack != "ours") argv.push_back(fixture.folder.string());
  if (stack == "qttuned") argv.push_back("tuned");
  const long long start = NowNs();
  const ChildResult result = RunChild(argv, {{"DUOGRID_ENGINE_CONFIG", fixture.config.string()}});
  const auto at = result.out.find("painted_ns=");
  if (result.exitCode != 0 || at == std::string::npos)
    throw std::runtime_error(argv[0] + " failed (" + std::to_string(result.exitCode) + "): " + result.out);
  return static_cast<double>(std::stoll(result.out.substr(at + 11)) - start) / 1000.0;
}

bool DropPageCache() {
  ::sync();
  std::ofstream drop("/proc/sys/vm/drop_caches");
  drop << "3\n";
  drop.flush();
  return drop.good();
}

void Start(benchmark::State& state, const Fixture& fixture, const std::string& stack, bool cold) {
  const char* allowCold = std::getenv("DUOGRID_BENCH_COLD");
  if (cold && !(allowCold && std::string(allowCold) == "1")) {
    state.SkipWithError("cold runs need DUOGRID_BENCH_COLD=1 (and root)");
    return;
  }
  StartToPaint(stack, fixture);  // untimed: whatever this process built or ran before is settled
  Samples samples;
  for (auto _ : state) {
    if (cold && !DropPageCache()) {
      state.SkipWithError("cannot drop the page cache (not root?)");
      break;
    }
    const double us = StartToPaint(stack, fixture);
    samples.Add(std::chrono::duration_cast<Samples::Clock::duration>(std::chrono::duration<double, std::micro>(us)));
    state.SetIterationTime(us / 1e6);
  }
  samples.Report(state);
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
  for (const char* stack : {"ours", "qt", "qttuned"}) {
    const std::string name = stack;
    bench::RegisterForSizes(name + "/StartWarm", [name](benchmark::State& s, const bench::Fixture& f) {
      bench::Start(s, f, name, false);
    }, bench::Times(20));
    bench::RegisterForSizes(name + "/StartCold", [name](benchmark::State& s, const bench::Fixture& f) {
      bench::Start(s, f, name, true);
    }, bench::Times(5));
  }
  return bench::RunRegistered(argc, argv);
}
