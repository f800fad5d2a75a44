#pragma once
// Benchmarks whose work cannot take turns with its baseline (the work leaves state the
// next round needs, or is timed by hand because it waits on another thread) run the
// work and then the plain baseline in every iteration, in that order. The benchmark's
// own time is the work's alone (UseManualTime); both sums are kept for the ratio.

#include <benchmark/benchmark.h>

#include <chrono>

namespace quill::bench {

inline double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct WorkAndBaselineSeconds {
  // Summed over the run.
  double work = 0.0;
  double baseline = 0.0;

  double WorkOverBaseline() const { return baseline > 0.0 ? work / baseline : 0.0; }
};

// Runs `work()` then `baseline()` in every iteration of `state`, timing each.
template <class Work, class Baseline>
WorkAndBaselineSeconds TimeWorkThenBaseline(benchmark::State& state, Work&& work, Baseline&& baseline) {
  WorkAndBaselineSeconds seconds;
  for (auto _ : state) {
    const auto workStart = std::chrono::steady_clock::now();
    work();
    const auto workEnd = std::chrono::steady_clock::now();
    baseline();
    const auto baselineEnd = std::chrono::steady_clock::now();
    seconds.work += Seconds(workEnd - workStart);
    seconds.baseline += Seconds(baselineEnd - workEnd);
    state.SetIterationTime(Seconds(workEnd - workStart));
  }
  return seconds;
}

} // namespace quill::bench
