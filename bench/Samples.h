// Samples: durations of one user action, timed one by one, reported as the median and
// the 99th percentile. Google Benchmark's own figure is a mean; a user feels the tail.
// Behind a counting relay (RelayCounts.h) each action's statements and round trips too.
#pragma once
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstddef>
#include <vector>

#include "bench/RelayCounts.h"

namespace bench {

class Samples {
 public:
  using Clock = std::chrono::steady_clock;

  void Add(Clock::duration d) { us_.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  void AddTraffic(const RelayCounts& c) {
    statements_.push_back(static_cast<double>(c.statements));
    trips_.push_back(static_cast<double>(c.roundTrips));
  }
  std::size_t Count() const { return us_.size(); }

  // The q-quantile in microseconds (nearest rank); 0 when there are no samples.
  double Quantile(double q) const { return Quantile(us_, q); }
  static double Quantile(const std::vector<double>& values, double q) {
    if (values.empty()) return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(rank, sorted.size() - 1)];
  }

  // Sets the counters median_us, p99_us and actions (how many were timed, which is what
  // an instruction count under callgrind is divided by).
  void Report(benchmark::State& state) const {
    state.counters["median_us"] = Quantile(0.5);
    state.counters["p99_us"] = Quantile(0.99);
    state.counters["actions"] = static_cast<double>(Count());
    if (statements_.empty()) return;
    state.counters["statements"] = Quantile(statements_, 0.5);
    state.counters["round_trips"] = Quantile(trips_, 0.5);
    state.counters["round_trips_max"] = Quantile(trips_, 1.0);
  }

 private:
  std::vector<double> us_;
  std::vector<double> statements_, trips_;  // per action, behind a counting relay
};

// Under callgrind started with --collect-atstart=no, only the timed actions are counted
// (where valgrind's header is installed; elsewhere this costs nothing).
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define DUOGRID_TOGGLE_COUNTING() CALLGRIND_TOGGLE_COLLECT
#else
#define DUOGRID_TOGGLE_COUNTING() ((void)0)
#endif

// Times f once and records it, also as the benchmark's manual iteration time.
template <class F>
void TimeOnce(benchmark::State& state, Samples& samples, F&& f) {
  const std::optional<RelayCounts> before = RelayCounts::Now();
  DUOGRID_TOGGLE_COUNTING();  // on
  const auto start = Samples::Clock::now();
  f();
  const auto elapsed = Samples::Clock::now() - start;
  DUOGRID_TOGGLE_COUNTING();  // off
  samples.Add(elapsed);
  if (before) samples.AddTraffic(*RelayCounts::Now() - *before);
  state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
}

// Times making a window (make() returns it) and showing it, each iteration; destroying
// it is left out. Reports the median of each part as create_us and show_us.
template <class Make>
void TimeCreateAndShow(benchmark::State& state, Make&& make) {
  Samples create, show;
  for (auto _ : state) {
    const auto start = Samples::Clock::now();
    auto window = make();
    const auto created = Samples::Clock::now();
    window->Show();
    const auto end = Samples::Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    create.Add(created - start);
    show.Add(end - created);
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
  state.counters["create_us"] = create.Quantile(0.5);
  state.counters["show_us"] = show.Quantile(0.5);
}

}  // namespace bench
