/*
 * Low-pass filters the channels of a planar buffer in place, one biquad per channel, whose last
 * two inputs and outputs carry over from one buffer to the next. The public routines differ in how
 * many channels they take and in whether they step a ramp; both kinds end in FilterChannels, which
 * runs groups of channels in SSE2 lanes and leaves the rest to FilterChannel. On a ramp, StepRamp
 * turns the new value into a cutoff and then coefficients before its sub-block is filtered.
 * Parameters and memories are the caller's and change here, so one set must follow one stream of
 * buffers in order.
 */
#include "sound/pipeline/CSndLPFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sound/pipeline/SndAudioFormat.h"
#include "sound/pipeline/SndOutputTiming.h"

namespace {

// Channels filtered: never more than the memories the filter holds (its own mask),
// nor more than the buffer carries.
uint32_t FilteredChannels(const SndAudioBuffer* buffer, const SndLPFilterParams* params,
                          uint32_t layoutChannels) {
  const uint32_t available = std::min(buffer->NumChannels(), SndChannelCount(params->channelMask));
  // The layout's count is a cap and 0 means no cap: the stereo routine given a one-channel mask
  // filters one channel.
  return layoutChannels == 0 ? available : std::min(layoutChannels, available);
}

uint32_t ValidFrames(const SndAudioBuffer* buffer) {
  // A valid count above the buffer's capacity is cut to it.
  return std::min<uint32_t>(buffer->validFrames, buffer->maxFrames);
}

#if defined(__SSE2__)

// Up to four channels in the lanes of one vector. The biquad runs through time, so its
// samples cannot be taken four at a time; the channels can, each lane doing exactly the
// arithmetic of FilterChannel, in the same order.
template <uint32_t kLanes> struct FilterLanes {
  __m128 x1, x2, y1, y2;
  float* samples[4];

  FilterLanes(SndLPFilterMemory* memory, float* const* channels) {
    // Turns the memories around: they lie one struct per channel, while each vector needs the same
    // field of several channels. Lanes past kLanes start at zero and are fed zeros, so they stay
    // zero.
    alignas(16) float m[4][4] = {};
    for (uint32_t k = 0; k < kLanes; ++k) {
      m[0][k] = memory[k].x1;
      m[1][k] = memory[k].x2;
      m[2][k] = memory[k].y1;
      m[3][k] = memory[k].y2;
      samples[k] = channels[k];
    }
    x1 = _mm_load_ps(m[0]);
    x2 = _mm_load_ps(m[1]);
    y1 = _mm_load_ps(m[2]);
    y2 = _mm_load_ps(m[3]);
  }

  void Store(SndLPFilterMemory* memory) const {
    alignas(16) float m[4][4];
    _mm_store_ps(m[0], x1);
    _mm_store_ps(m[1], x2);
    _mm_store_ps(m[2], y1);
    _mm_store_ps(m[3], y2);
    for (uint32_t k = 0; k < kLanes; ++k) {
      memory[k] = SndLPFilterMemory{m[0][k], m[1][k], m[2][k], m[3][k]};
    }
  }

  __m128 Step(const __m128* c, __m128 x) {
    const __m128 y =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c[0], _mm_add_ps(x, x2)), _mm_mul_ps(c[1], x1)),
                              _mm_mul_ps(c[2], y1)),
                   _mm_mul_ps(c[3], y2));
    // The history moves only after y is formed, and x2 takes the old x1 before x1 is overwritten;
    // another order would lose a sample.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  // Frames i to i + 3 of every lane: loaded across the channels, turned so each vector
  // holds one frame, filtered, turned back and stored.
  void FourFrames(const __m128* c, uint32_t i) {
    __m128 v[4];
    for (uint32_t k = 0; k < 4; ++k) {
      // Unused lanes have no samples pointer, so they must not be loaded.
      v[k] = k < kLanes ? _mm_loadu_ps(samples[k] + i) : _mm_setzero_ps();
    }
    _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
    // Strictly in time order, since each step needs the output of the one before.
    for (uint32_t j = 0; j < 4; ++j) {
      v[j] = Step(c, v[j]);
    }
    _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
    for (uint32_t k = 0; k < kLanes; ++k) {
      _mm_storeu_ps(samples[k] + i, v[k]);
    }
  }
};

// Two groups of lanes side by side, so that their two chains of dependent operations
// overlap.
template <uint32_t kFirst, uint32_t kSecond>
void FilterGroups(const float coefficients[4], SndLPFilterMemory* memory, float* const* channels,
                  uint32_t count) {
  const __m128 c[4] = {_mm_set1_ps(coefficients[0]), _mm_set1_ps(coefficients[1]),
                       _mm_set1_ps(coefficients[2]), _mm_set1_ps(coefficients[3])};
  FilterLanes<kFirst> first(memory, channels);
  FilterLanes<kSecond> second(memory + kFirst, channels + kFirst);
  // Rounds down to a multiple of four: of 10 frames, 8 go through the lanes and 2 through
  // FilterChannel below.
  const uint32_t whole = count & ~3u;
  for (uint32_t i = 0; i < whole; i += 4) {
    first.FourFrames(c, i);
    if constexpr (kSecond != 0) {
      second.FourFrames(c, i);
    }
  }
  // The lanes must be stored before the leftover frames are filtered, because FilterChannel
  // continues from the memories.
  first.Store(memory);
  second.Store(memory + kFirst);
  for (uint32_t k = 0; k < kFirst + kSecond; ++k) {
    CSndLPFilter::FilterChannel(coefficients, &memory[k], channels[k] + whole, count - whole);
  }
}

#endif

// Filters `count` frames from `first` on of the buffer's first `channels` channels.
void FilterChannels(const float coefficients[4], SndLPFilterMemory* memory, const SndAudioBuffer* buffer,
                    uint32_t channels, uint32_t first, uint32_t count) {
  float* pointers[8];
  uint32_t c = 0;
#if defined(__SSE2__)
  // One channel alone gains nothing from the lanes: its samples depend on each other.
  for (; channels - c >= 2; c += std::min(channels - c, 8u)) {
    for (uint32_t k = 0; k < 8 && c + k < channels; ++k) {
      pointers[k] = buffer->Channel(c + k) + first;
    }
    // Four channels run as 2 + 2 rather than as one full vector, to get two overlapping chains.
    // With 9 channels the first pass takes 8, and the last one falls to the loop below.
    switch (std::min(channels - c, 8u)) {
    case 2:
      FilterGroups<2, 0>(coefficients, memory + c, pointers, count);
      break;
    case 3:
      FilterGroups<3, 0>(coefficients, memory + c, pointers, count);
      break;
    case 4:
      FilterGroups<2, 2>(coefficients, memory + c, pointers, count);
      break;
    case 5:
      FilterGroups<3, 2>(coefficients, memory + c, pointers, count);
      break;
    case 6:
      FilterGroups<4, 2>(coefficients, memory + c, pointers, count);
      break;
    case 7:
      FilterGroups<4, 3>(coefficients, memory + c, pointers, count);
      break;
    default:
      FilterGroups<4, 4>(coefficients, memory + c, pointers, count);
      break;
    }
  }
#endif
  for (; c < channels; ++c) {
    CSndLPFilter::FilterChannel(coefficients, &memory[c], buffer->Channel(c) + first, count);
  }
}

// In bypass neither the samples nor the memories are touched.
void ProcessSettled(SndAudioBuffer* buffer, SndLPFilterParams* params, SndLPFilterMemory* memory,
                    uint32_t layoutChannels) {
  if (params->bypass != 0 || buffer->data == nullptr) {
    return;
  }
  const uint32_t channels = FilteredChannels(buffer, params, layoutChannels);
  const uint32_t frames = ValidFrames(buffer);
  FilterChannels(params->coefficients, memory, buffer, channels, 0, frames);
}

void ProcessRamp(SndAudioBuffer* buffer, SndLPFilterParams* params, SndLPFilterMemory* memory,
                 uint32_t layoutChannels) {
  if (buffer->data == nullptr) {
    return;
  }
  const uint32_t channels = FilteredChannels(buffer, params, layoutChannels);
  const uint32_t frames = ValidFrames(buffer);
  // A sub-block of 0 would keep the loop below from ever advancing.
  const uint32_t subBlock = std::max<uint32_t>(1, g_SndOutputTiming.filterSubBlock);
  // Start and delta are read once, before the loop, because StepRamp overwrites currentValue on
  // the way. With sub-blocks of 128, a buffer of 1000 frames takes eight steps, the last one
  // covering 104 frames.
  const float start = params->currentValue;
  const float delta = params->targetValue - start;
  for (uint32_t first = 0; first < frames; first += subBlock) {
    CSndLPFilter::StepRamp(params, memory, start, delta);
    if (params->bypass != 0) {
      // A bypassed sub-block passes unfiltered, but the ramp goes on: a later step may bring the
      // filter back in.
      continue;
    }
    const uint32_t count = std::min(subBlock, frames - first);
    FilterChannels(params->coefficients, memory, buffer, channels, first, count);
  }
}

} // namespace

void CSndLPFilter::StepRamp(SndLPFilterParams* params, SndLPFilterMemory* memory, float start, float delta) {
  // Once the eight steps are used up, the last coefficients stay in force for the remaining
  // sub-blocks.
  if (params->rampCounter >= kRampSteps) {
    return;
  }
  ++params->rampCounter;
  // Each step adds an eighth of the way: from 20 to 60 the values are 25, 30 and so on up to 60 at
  // step eight.
  params->currentValue = start + delta * static_cast<float>(params->rampCounter) * 0.125f;
  const Cutoff cutoff = ComputeCutoff(params->currentValue, params->feedback != 0);
  if (!cutoff.bypass) {
    ComputeCoefficients(cutoff.frequency, params->coefficients);
  } else if (params->bypass == 0) {
    // Entering bypass: a later return to filtering must start from silence, not from
    // what the filter held when it stopped.
    const uint32_t memories = SndChannelCount(params->channelMask);
    for (uint32_t c = 0; c < memories; ++c) {
      memory[c] = SndLPFilterMemory{};
    }
  }
  // Written last, because the branch above compares with the old state to clear the memories only
  // on the change into bypass. Coefficients are left stale in bypass and computed anew by the step
  // that leaves it.
  params->bypass = cutoff.bypass ? 1 : 0;
}

CSndLPFilter::Cutoff CSndLPFilter::ComputeCutoff(float value, bool feedback) {
  Cutoff result;
  if (value <= 0.1f) {
    // Returns the defaults, bypass with a frequency of 0, so callers must look at bypass before
    // using the frequency.
    return result;
  }
  if (feedback) {
    result.frequency = 187.5f - value * 1.865f;
    // Only values up to about 1 bypass: 1 gives 185.635, 2 gives 183.77 and is filtered, and 100
    // gives 1 Hz.
    result.bypass = result.frequency >= 185.625f;
    return result;
  }
  if (value < 30.0f) {
    // The straight line and the power curve meet at value 30, both at about 7000 Hz, so a ramp
    // across 30 makes no jump. Just above 0.1 the cutoff is near 19957 Hz, and at 100 it is about
    // 16.8 Hz.
    result.frequency = (30.0f - value) * 433.33334f + 7000.0f;
  } else {
    result.frequency = 16.797443f * std::pow(1.09f, 100.0f - value);
  }
  // A cutoff this close to Nyquist is not worth filtering. At 24000 Hz the limit is 10800: value
  // 20 gives 11333 and bypasses, value 25 gives 9167 and is filtered.
  result.bypass = result.frequency >= 0.45f * static_cast<float>(g_SndOutputTiming.sampleRate);
  return result;
}

void CSndLPFilter::ComputeCoefficients(float cutoff, float coefficients[4]) {
  const double rate = std::max<uint32_t>(1, g_SndOutputTiming.sampleRate);
  // Kept strictly inside (0, Nyquist): at either end the tangent is 0 or infinite and
  // the coefficients would not be numbers.
  const double frequency = std::clamp(static_cast<double>(cutoff), 1.0, 0.49 * rate);
  // The bilinear transform of the Butterworth section, with k the cotangent of the warped cutoff.
  // At a quarter of the rate k is 1 and a is 0.2929, giving coefficients of about 0.2929, 0.5858,
  // 0 and -0.1716.
  const double k = 1.0 / std::tan(std::numbers::pi * frequency / rate);
  const double sqrt2 = static_cast<double>(1.4142135f);
  const double a = 1.0 / (k * k + sqrt2 * k + 1.0);
  coefficients[0] = static_cast<float>(a);
  coefficients[1] = static_cast<float>(2.0 * a);
  // The two feedback coefficients are stored already negated, so the filter loops only add.
  // Together the four give a gain of 1 at zero frequency.
  coefficients[2] = static_cast<float>(-2.0 * a * (1.0 - k * k));
  coefficients[3] = static_cast<float>(-a * (1.0 - sqrt2 * k + k * k));
}

void CSndLPFilter::FilterChannel(const float coefficients[4], SndLPFilterMemory* memory, float* samples,
                                 uint32_t count) {
  const float c0 = coefficients[0];
  const float c1 = coefficients[1];
  const float c2 = coefficients[2];
  const float c3 = coefficients[3];
  float x1 = memory->x1;
  float x2 = memory->x2;
  float y1 = memory->y1;
  float y2 = memory->y2;
  for (uint32_t i = 0; i < count; ++i) {
    // The input is kept before its place is overwritten with the output, since the next two
    // samples need it unfiltered.
    const float x = samples[i];
    const float y = c0 * (x + x2) + c1 * x1 + c2 * y1 + c3 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    samples[i] = y;
  }
  memory->x1 = x1;
  memory->x2 = x2;
  memory->y1 = y1;
  memory->y2 = y2;
}

void CSndLPFilter::ProcessMono(SndAudioBuffer* buffer, SndLPFilterParams* params, SndLPFilterMemory* memory) {
  ProcessSettled(buffer, params, memory, 1);
}

void CSndLPFilter::ProcessStereo(SndAudioBuffer* buffer, SndLPFilterParams* params,
                                 SndLPFilterMemory* memory) {
  ProcessSettled(buffer, params, memory, 2);
}

void CSndLPFilter::ProcessMulti(SndAudioBuffer* buffer, SndLPFilterParams* params,
                                SndLPFilterMemory* memory) {
  ProcessSettled(buffer, params, memory, 0);
}

void CSndLPFilter::ProcessMonoRamp(SndAudioBuffer* buffer, SndLPFilterParams* params,
                                   SndLPFilterMemory* memory) {
  ProcessRamp(buffer, params, memory, 1);
}

void CSndLPFilter::ProcessStereoRamp(SndAudioBuffer* buffer, SndLPFilterParams* params,
                                     SndLPFilterMemory* memory) {
  ProcessRamp(buffer, params, memory, 2);
}

void CSndLPFilter::ProcessMultiRamp(SndAudioBuffer* buffer, SndLPFilterParams* params,
                                    SndLPFilterMemory* memory) {
  ProcessRamp(buffer, params, memory, 0);
}

SndLPFilterRoutine CSndLPFilter::Routine(uint32_t layout, bool ramping) {
  static constexpr SndLPFilterRoutine kRoutines[6] = {ProcessMono,     ProcessStereo,     ProcessMulti,
                                                      ProcessMonoRamp, ProcessStereoRamp, ProcessMultiRamp};
  // The ramping routines sit three places after the settled ones: layout 1 while ramping picks
  // entry 4, ProcessStereoRamp. Layouts above 2 count as 2.
  return kRoutines[std::min<uint32_t>(layout, 2) + (ramping ? 3 : 0)];
}
