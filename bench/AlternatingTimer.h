#pragma once
// A benchmark sets its measured work against a plain baseline timed in the same run:
// each iteration runs both once, and the one that goes first changes every iteration,
// so that a change of the machine's load, or a cache the first turn warmed, weighs on
// both alike. What a turn needs around it (switching the game's services, reading a
// result) runs untimed before and after it.

#include <benchmark/benchmark.h>

#include <chrono>

namespace quill::bench {

struct AlternatingTimes {
  // Wall time of each side, in nanoseconds, summed over the run.
  double measuredNs = 0.0;
  double baselineNs = 0.0;

  double MeasuredOverBaseline() const { return baselineNs > 0.0 ? measuredNs / baselineNs : 0.0; }
  double BaselineOverMeasured() const { return measuredNs > 0.0 ? baselineNs / measuredNs : 0.0; }
};

// Nothing to do around a turn.
struct UntimedNothing {
  void operator()(bool /*measured*/) const {}
};

// Runs `measured()` and `baseline()` once in every iteration of `state`, alternating
// which goes first; `before(measured)` and `after(measured)` frame each turn untimed.
template <class Measured, class Baseline, class Before = UntimedNothing, class After = UntimedNothing>
AlternatingTimes TimeAlternately(benchmark::State& state, Measured&& measured, Baseline&& baseline,
                                 Before&& before = Before{}, After&& after = After{}) {
  AlternatingTimes times;
  bool measuredFirst = true;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool measuring = (turn == 0) == measuredFirst;
      before(measuring);
      const auto start = std::chrono::steady_clock::now();
      if (measuring) {
        measured();
      } else {
        baseline();
      }
      const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
      (measuring ? times.measuredNs : times.baselineNs) += spent.count();
      after(measuring);
    }
    measuredFirst = !measuredFirst;
  }
  return times;
}

} // namespace quill::bench
