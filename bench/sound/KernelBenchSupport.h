#pragma once
// Every kernel benchmark reports nanoseconds per frame per channel for the kernel and
// for a plain scalar loop of the same arithmetic, with their ratio; and the cost of a
// plain copy of the same samples for scale.
//
// The machine is shared, so its load moves while a benchmark runs. Kernel and plain
// loop therefore take turns in short rounds (the one that goes first alternates too),
// each round gives one ratio, and the median of the rounds is reported: a round that a
// change of load or a preemption spoils is an outlier the median ignores.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "sound/pipeline/SndFlushToZero.h"

namespace kernelbench {

// About this long per batch of calls: short enough that the load rarely changes within
// a round, long enough that the clock's own cost does not count.
inline constexpr double kRoundNs = 40000.0;

template <typename Body> double NsPerCall(Body&& body, int64_t calls) {
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < calls; ++i) {
    body();
    benchmark::ClobberMemory();
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(calls);
}

inline double Median(std::vector<double> values) {
  if (values.empty()) {
    return 0.0;
  }
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
  return values[middle];
}

// Calls that fill about one round, from a few timed calls after a warm-up.
template <typename Body> int64_t CallsPerRound(Body&& body) {
  NsPerCall(body, 4);
  const double ns = NsPerCall(body, 16);
  return std::max<int64_t>(1, static_cast<int64_t>(kRoundNs / std::max(ns, 1.0)));
}

struct Rounds {
  double kernelNs = 0.0;    // per call, median of the rounds
  double referenceNs = 0.0; // per call, median of the rounds
  double ratio = 0.0;       // reference over kernel, median of the rounds' ratios
  int64_t callsPerRound = 1;
};

// Each benchmark iteration is one round: a batch of kernel calls and a batch of
// reference calls, in alternating order.
template <typename Kernel, typename Reference>
Rounds MeasureRounds(benchmark::State& state, Kernel&& kernel, Reference&& reference) {
  Rounds result;
  result.callsPerRound = std::min(CallsPerRound(kernel), CallsPerRound(reference));
  const int64_t calls = result.callsPerRound;
  std::vector<double> kernelNs;
  std::vector<double> referenceNs;
  std::vector<double> ratios;
  bool kernelFirst = true;
  for (auto _ : state) {
    double k;
    double r;
    if (kernelFirst) {
      k = NsPerCall(kernel, calls);
      r = NsPerCall(reference, calls);
    } else {
      r = NsPerCall(reference, calls);
      k = NsPerCall(kernel, calls);
    }
    kernelFirst = !kernelFirst;
    kernelNs.push_back(k);
    referenceNs.push_back(r);
    ratios.push_back(r / k);
  }
  result.kernelNs = Median(kernelNs);
  result.referenceNs = Median(referenceNs);
  result.ratio = Median(ratios);
  return result;
}

template <typename Kernel, typename Reference>
void Measure(benchmark::State& state, double samplesPerCall, Kernel&& kernel, Reference&& reference) {
  // As on the audio thread: a filter run over the same buffer again and again would
  // otherwise decay into denormals, and time those instead of itself.
  const SndFlushToZeroScope flushToZero;
  const Rounds rounds = MeasureRounds(state, kernel, reference);
  std::vector<float> from(static_cast<size_t>(samplesPerCall), 0.5f), to(from.size());
  const double copyNs = NsPerCall(
      [&] {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(float));
        benchmark::DoNotOptimize(to.data());
      },
      rounds.callsPerRound);
  state.counters["ns_per_frame_ch"] = rounds.kernelNs / samplesPerCall;
  state.counters["reference_ns"] = rounds.referenceNs / samplesPerCall;
  state.counters["copy_ns"] = copyNs / samplesPerCall;
  state.counters["reference_over_kernel"] = rounds.ratio;
}

} // namespace kernelbench
