#pragma once
// Every kernel benchmark reports nanoseconds per frame per channel for the kernel and
// for a plain scalar loop of the same arithmetic, timed in the same run, with their
// ratio; and the cost of a plain copy of the same samples for scale.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace kernelbench {

template <typename Body> double NsPerCall(Body&& body, int64_t calls) {
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < calls; ++i) {
    body();
    benchmark::ClobberMemory();
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(calls);
}

// Runs the kernel under the benchmark loop, then the reference and a copy the same
// number of times (at most 20000), and reports the three per-sample costs.
template <typename Kernel, typename Reference>
void Measure(benchmark::State& state, double samplesPerCall, Kernel&& kernel, Reference&& reference) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    kernel();
    benchmark::ClobberMemory();
  }
  const double kernelNs =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  const int64_t calls = std::min<int64_t>(state.iterations(), 20000);
  const double referenceNs = NsPerCall(reference, calls);
  std::vector<float> from(static_cast<size_t>(samplesPerCall), 0.5f), to(from.size());
  const double copyNs =
      NsPerCall([&] { std::memcpy(to.data(), from.data(), from.size() * sizeof(float)); }, calls);
  state.counters["ns_per_frame_ch"] = kernelNs / samplesPerCall;
  state.counters["reference_ns"] = referenceNs / samplesPerCall;
  state.counters["copy_ns"] = copyNs / samplesPerCall;
  state.counters["reference_over_kernel"] = referenceNs / kernelNs;
}

} // namespace kernelbench
