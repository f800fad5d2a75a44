// The low-pass filter over one 1024-frame buffer, settled and ramping, against a plain
// scalar loop of the same biquad.
#include <cmath>
#include <vector>

#include "bench/sound/KernelBenchSupport.h"
#include "sound/pipeline/CSndLPFilter.h"
#include "sound/pipeline/SndAudioFormat.h"

namespace {

// Each channel is filtered in place with history that carries over from call to call through m, so
// m needs one entry per channel. Samples are planar: with 1024 frames, channel 1 starts at index
// 1024. Four coefficients are enough because x and x2 share c[0].
void ReferenceBiquad(const float c[4], SndLPFilterMemory* m, float* samples, uint32_t channels,
                     uint32_t frames) {
  for (uint32_t k = 0; k < channels; ++k) {
    float* s = samples + k * frames;
    for (uint32_t i = 0; i < frames; ++i) {
      const float x = s[i];
      const float y = c[0] * (x + m[k].x2) + c[1] * m[k].x1 + c[2] * m[k].y1 + c[3] * m[k].y2;
      // The older slot takes its value before the newer one is overwritten; the other way round,
      // x2 would equal x1 and y2 would equal y1.
      m[k].x2 = m[k].x1;
      m[k].x1 = x;
      m[k].y2 = m[k].y1;
      m[k].y1 = y;
      s[i] = y;
    }
  }
}

void BM_LPFilter(benchmark::State& state, uint32_t mask, bool ramp) {
  const uint32_t channels = SndChannelCount(mask);
  std::vector<float> samples(1024 * channels);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = std::sin(0.05f * static_cast<float>(i));
  }
  SndAudioBuffer buffer;
  buffer.data = samples.data();
  buffer.channelMask = mask;
  buffer.maxFrames = 1024;
  buffer.validFrames = 1024;
  SndLPFilterParams params;
  params.channelMask = mask;
  params.bypass = 0;
  CSndLPFilter::ComputeCoefficients(3000.0f, params.coefficients);
  SndLPFilterMemory memory[6];
  // The first argument picks a routine by layout: mono gives 0, stereo 1, and the six-channel mask
  // 2.
  const SndLPFilterRoutine routine = CSndLPFilter::Routine(channels == 1 ? 0 : channels == 2 ? 1 : 2, ramp);
  auto run = [&] {
    // The ramp is wound back before each call, so every timed call starts at 40 heading for 60,
    // not wherever the last call left params.
    if (ramp) {
      params.currentValue = 40.0f;
      params.targetValue = 60.0f;
      params.rampCounter = 0;
    }
    routine(&buffer, &params, memory);
  };
  SndLPFilterMemory refMemory[6];
  // The reference runs over the same sample vector but with its own history, and it interpolates
  // nothing, so in the ramp cases the ratio also carries the ramp's cost.
  auto reference = [&] { ReferenceBiquad(params.coefficients, refMemory, samples.data(), channels, 1024); };
  kernelbench::Measure(state, 1024.0 * channels, run, reference);
}

BENCHMARK_CAPTURE(BM_LPFilter, mono, 0x4u, false);
BENCHMARK_CAPTURE(BM_LPFilter, stereo, 0x3u, false);
BENCHMARK_CAPTURE(BM_LPFilter, five_one, 0x3Fu, false);
BENCHMARK_CAPTURE(BM_LPFilter, stereo_ramp, 0x3u, true);
BENCHMARK_CAPTURE(BM_LPFilter, five_one_ramp, 0x3Fu, true);

} // namespace
