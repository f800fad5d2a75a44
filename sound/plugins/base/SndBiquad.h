#pragma once
// Second-order filter sections shared by the parametric EQ and the reverb's tone
// filters: coefficients from a shape, frequency, gain and Q, normalised by a0.

#include <cstdint>

namespace SND {

enum class SndBiquadShape : uint32_t {
  LowPass = 0,
  HighPass = 1,
  BandPass = 2,
  Notch = 3,
  LowShelf = 4,
  HighShelf = 5,
  Peaking = 6,
};

struct SndBiquadCoefs {
  float b0 = 1.0f; // b0 / a0
  float b1 = 0.0f; // b1 / a0
  float b2 = 0.0f; // b2 / a0
  float a1 = 0.0f; // -a1 / a0
  float a2 = 0.0f; // -a2 / a0
};

// Direct-form state of one channel: x[n-1], x[n-2], y[n-1], y[n-2].
struct SndBiquadState {
  float x1 = 0.0f;
  float x2 = 0.0f;
  float y1 = 0.0f;
  float y2 = 0.0f;
};

// False, with `out` untouched, when the values give no usable filter (a frequency that
// is not positive, or anything that computes to a non-finite coefficient).
[[nodiscard]] bool SndComputeBiquad(SndBiquadShape shape, float sampleRate, float frequency, float gainDb,
                                    float q, SndBiquadCoefs& out);

inline void SndRunBiquad(const SndBiquadCoefs& k, SndBiquadState& s, float* samples, uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) {
    const float x = samples[i];
    const float y = k.b0 * x + k.b1 * s.x1 + k.b2 * s.x2 + k.a1 * s.y1 + k.a2 * s.y2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    samples[i] = y;
  }
}

} // namespace SND
