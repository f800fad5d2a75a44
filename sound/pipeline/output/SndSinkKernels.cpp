#include "sound/pipeline/output/SndSinkKernels.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

namespace SndSinkKernels {

namespace {

constexpr float kScale = 32767.0f;
constexpr float kDownmixGain = 0.707f;

// [-1, 1] x 32767, truncated toward zero; not a number gives 0.
int16_t ClampTruncate(float sample) {
  if (std::isnan(sample)) {
    return 0;
  }
  return static_cast<int16_t>(std::clamp(sample, -1.0f, 1.0f) * kScale);
}

} // namespace

void ConvertFloatToInt16Plain(const float* in, int16_t* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    float scaled = in[i] * kScale;
    if (std::isnan(scaled)) {
      scaled = 0.0f;
    }
    // Clamping before the conversion is the 16-bit saturation, and keeps the conversion
    // defined for any magnitude.
    scaled = std::clamp(scaled, -32768.0f, 32767.0f);
    // The processor's own conversion under its rounding mode, as the packed one does.
    out[i] = static_cast<int16_t>(_mm_cvtss_si32(_mm_set_ss(scaled)));
  }
}

void Downmix51ToStereo(const float* in, int16_t* out, uint32_t frames) {
  for (uint32_t f = 0; f < frames; ++f) {
    const float* frame = in + 6 * f;
    const float centre = kDownmixGain * frame[2];
    out[2 * f] = ClampTruncate(frame[0] + centre + kDownmixGain * frame[4]);
    out[2 * f + 1] = ClampTruncate(frame[1] + centre + kDownmixGain * frame[5]);
  }
}

void UpmixStereoTo51(const float* in, int16_t* out, uint32_t frames) {
  std::fill(out, out + 6 * static_cast<size_t>(frames), int16_t{0});
  for (uint32_t f = 0; f < frames; ++f) {
    out[6 * f] = ClampTruncate(in[2 * f]);
    out[6 * f + 1] = ClampTruncate(in[2 * f + 1]);
  }
}

} // namespace SndSinkKernels
