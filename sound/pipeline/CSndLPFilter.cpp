#include "sound/pipeline/CSndLPFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sound/pipeline/SndAudioFormat.h"
#include "sound/pipeline/SndOutputTiming.h"

namespace {

// Channels filtered: never more than the memories the filter holds (its own mask),
// nor more than the buffer carries.
uint32_t FilteredChannels(const SndAudioBuffer* buffer, const SndLPFilterParams* params,
                          uint32_t layoutChannels) {
  const uint32_t available = std::min(buffer->NumChannels(), SndChannelCount(params->channelMask));
  return layoutChannels == 0 ? available : std::min(layoutChannels, available);
}

uint32_t ValidFrames(const SndAudioBuffer* buffer) {
  return std::min<uint32_t>(buffer->validFrames, buffer->maxFrames);
}

void ProcessSettled(SndAudioBuffer* buffer, SndLPFilterParams* params, SndLPFilterMemory* memory,
                    uint32_t layoutChannels) {
  if (params->bypass != 0 || buffer->data == nullptr) {
    return;
  }
  const uint32_t channels = FilteredChannels(buffer, params, layoutChannels);
  const uint32_t frames = ValidFrames(buffer);
  for (uint32_t c = 0; c < channels; ++c) {
    CSndLPFilter::FilterChannel(params->coefficients, &memory[c], buffer->Channel(c), frames);
  }
}

void ProcessRamp(SndAudioBuffer* buffer, SndLPFilterParams* params, SndLPFilterMemory* memory,
                 uint32_t layoutChannels) {
  if (buffer->data == nullptr) {
    return;
  }
  const uint32_t channels = FilteredChannels(buffer, params, layoutChannels);
  const uint32_t memories = SndChannelCount(params->channelMask);
  const uint32_t frames = ValidFrames(buffer);
  const uint32_t subBlock = std::max<uint32_t>(1, g_SndOutputTiming.filterSubBlock);
  const float start = params->currentValue;
  const float delta = params->targetValue - start;
  for (uint32_t first = 0; first < frames; first += subBlock) {
    if (params->rampCounter < CSndLPFilter::kRampSteps) {
      ++params->rampCounter;
      params->currentValue = start + delta * static_cast<float>(params->rampCounter) * 0.125f;
      const CSndLPFilter::Cutoff cutoff =
          CSndLPFilter::ComputeCutoff(params->currentValue, params->feedback != 0);
      if (!cutoff.bypass) {
        CSndLPFilter::ComputeCoefficients(cutoff.frequency, params->coefficients);
      } else if (params->bypass == 0) {
        // Entering bypass: a later return to filtering must start from silence, not
        // from what the filter held when it stopped.
        for (uint32_t c = 0; c < memories; ++c) {
          memory[c] = SndLPFilterMemory{};
        }
      }
      params->bypass = cutoff.bypass ? 1 : 0;
    }
    if (params->bypass != 0) {
      continue;
    }
    const uint32_t count = std::min(subBlock, frames - first);
    for (uint32_t c = 0; c < channels; ++c) {
      CSndLPFilter::FilterChannel(params->coefficients, &memory[c], buffer->Channel(c) + first, count);
    }
  }
}

} // namespace

CSndLPFilter::Cutoff CSndLPFilter::ComputeCutoff(float value, bool feedback) {
  Cutoff result;
  if (value <= 0.1f) {
    return result;
  }
  if (feedback) {
    result.frequency = 187.5f - value * 1.865f;
    result.bypass = result.frequency >= 185.625f;
    return result;
  }
  if (value < 30.0f) {
    result.frequency = (30.0f - value) * 433.33334f + 7000.0f;
  } else {
    result.frequency = 16.797443f * std::pow(1.09f, 100.0f - value);
  }
  result.bypass = result.frequency >= 0.45f * static_cast<float>(g_SndOutputTiming.sampleRate);
  return result;
}

void CSndLPFilter::ComputeCoefficients(float cutoff, float coefficients[4]) {
  const double rate = std::max<uint32_t>(1, g_SndOutputTiming.sampleRate);
  // Kept strictly inside (0, Nyquist): at either end the tangent is 0 or infinite and
  // the coefficients would not be numbers.
  const double frequency = std::clamp(static_cast<double>(cutoff), 1.0, 0.49 * rate);
  const double k = 1.0 / std::tan(std::numbers::pi * frequency / rate);
  const double sqrt2 = static_cast<double>(1.4142135f);
  const double a = 1.0 / (k * k + sqrt2 * k + 1.0);
  coefficients[0] = static_cast<float>(a);
  coefficients[1] = static_cast<float>(2.0 * a);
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
  return kRoutines[std::min<uint32_t>(layout, 2) + (ramping ? 3 : 0)];
}
