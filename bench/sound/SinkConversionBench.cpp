// The sink's conversion of one 1024-frame buffer of the final mix into the device's
// 16-bit frames, stereo and 5.1: the SSE2 kernel against the plain scalar loop.
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/sound/KernelBenchSupport.h"
#include "sound/pipeline/output/SndSinkKernels.h"

namespace {

void BM_SinkConvert(benchmark::State& state, uint32_t channels) {
  const uint32_t count = 1024 * channels;
  std::vector<float> in(count);
  for (uint32_t i = 0; i < count; ++i) {
    in[i] = 1.2f * std::sin(0.01f * static_cast<float>(i)); // some samples past full scale
  }
  std::vector<int16_t> out(count);
  kernelbench::Measure(
      state, count, [&] { SndSinkKernels::ConvertFloatToInt16SSE2(in.data(), out.data(), count); },
      [&] { SndSinkKernels::ConvertFloatToInt16Plain(in.data(), out.data(), count); });
}

BENCHMARK_CAPTURE(BM_SinkConvert, stereo, 2u);
BENCHMARK_CAPTURE(BM_SinkConvert, five_one, 6u);

} // namespace
