// Peak memory of a whole process with the window shown, ours and the Qt way (plain and
// tuned), for the empty tables and each size: each figure is a fresh child process
// (duogrid-bench-window) reporting its VmHWM, so nothing of an earlier measurement is
// counted.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench/ChildProcess.h"
#include "bench/Fixture.h"
#include "bench/Registration.h"

namespace bench {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

double PeakMiB(const std::string& stack, const std::string& scenario, std::uint64_t masters) {
  const char* driver = std::getenv("DUOGRID_WINDOW_DRIVER");
  const ChildResult result = RunChild({driver && *driver ? driver : DUOGRID_WINDOW_DRIVER, stack, scenario,
                                       std::to_string(masters)},
                                      {{"QT_QPA_PLATFORM", "offscreen"}});
  const auto at = result.out.find("peak_bytes=");
  if (result.exitCode != 0 || at == std::string::npos)
    throw std::runtime_error("the window driver failed (" + std::to_string(result.exitCode) + "): " + result.out);
  return std::stod(result.out.substr(at + 11)) / kMiB;
}

void Register(const std::string& stack, const std::string& scenario, const std::string& action,
              const TableSize& size) {
  benchmark::RegisterBenchmark((stack + "/" + action + "/" + size.Label()).c_str(),
                               [=](benchmark::State& state) {
                                 Fixture::Get(size);  // built before the child starts, outside its figure
                                 double peak = 0;
                                 for (auto _ : state) peak = PeakMiB(stack, scenario, size.masters);
                                 state.counters["peak_MiB"] = peak;  // the time is the child's whole run
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
  std::vector<bench::TableSize> sizes{bench::EmptySize()};
  for (const bench::TableSize& size : bench::SelectedSizes()) sizes.push_back(size);
  for (const bench::TableSize& size : sizes)
    for (const char* stack : {"ours", "qt", "qttuned"}) {
      bench::Register(stack, "shown", "PeakMemoryShown", size);
      bench::Register(stack, "last", "PeakMemoryAfterLast", size);
    }
  return bench::RunRegistered(argc, argv);
}
