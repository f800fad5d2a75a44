#include "sound/plugins/base/SndBiquad.h"

#include <cmath>

#include "sound/plugins/base/SndFxCommon.h"

namespace SND {

bool SndComputeBiquad(SndBiquadShape shape, float sampleRate, float frequency, float gainDb, float q,
                      SndBiquadCoefs& out) {
  // A frequency at or below 0 puts the poles on the unit circle, and a Q at or below 0
  // puts them outside it for the shapes that use Q.
  const bool usesQ =
      shape == SndBiquadShape::BandPass || shape == SndBiquadShape::Notch || shape == SndBiquadShape::Peaking;
  if (!(sampleRate > 0.0f) || !(frequency > 0.0f) || (usesQ && !(q > 0.0f))) {
    return false;
  }
  constexpr float kTwoPi = 6.2831855f;
  constexpr float kPi = 3.1415927f;
  constexpr float kSqrt2 = 1.4142135f;
  const float f = frequency >= 0.45f * sampleRate ? 0.45f * sampleRate : frequency;
  const float w = kTwoPi * f / sampleRate;
  // A shelf's or a peak's gain is a level like any other: hundreds of dB of boost give
  // finite coefficients whose output no float holds.
  const float a = std::pow(10.0f, SndFxBoundedDb(gainDb) * 0.025f);
  const float sinW = std::sin(w);
  const float cosW = std::cos(w);
  const float alpha = sinW / (2.0f * q);

  float b0, b1, b2, a0, a1, a2;
  switch (shape) {
  case SndBiquadShape::LowPass:
  case SndBiquadShape::HighPass: {
    const bool low = shape == SndBiquadShape::LowPass;
    const float t = std::tan(kPi * f / sampleRate);
    const float c = low ? 1.0f / t : t;
    const float k = 1.0f / (c * c + 1.0f + kSqrt2 * c);
    b0 = k;
    b1 = low ? 2.0f * k : -2.0f * k;
    b2 = k;
    a0 = 1.0f;
    a1 = low ? 2.0f * k * (1.0f - c * c) : 2.0f * k * (c * c - 1.0f);
    a2 = k * (c * c + 1.0f - kSqrt2 * c);
    break;
  }
  case SndBiquadShape::BandPass:
    b0 = alpha;
    b1 = 0.0f;
    b2 = -alpha;
    a0 = 1.0f + alpha;
    a1 = -2.0f * cosW;
    a2 = 1.0f - alpha;
    break;
  case SndBiquadShape::Notch:
    b0 = 1.0f;
    b1 = -2.0f * cosW;
    b2 = 1.0f;
    a0 = 1.0f + alpha;
    a1 = -2.0f * cosW;
    a2 = 1.0f - alpha;
    break;
  case SndBiquadShape::LowShelf: {
    const float beta = kSqrt2 * std::sqrt(a) * sinW;
    b0 = a * ((a + 1.0f) - (a - 1.0f) * cosW + beta);
    b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cosW);
    b2 = a * ((a + 1.0f) - (a - 1.0f) * cosW - beta);
    a0 = (a + 1.0f) + (a - 1.0f) * cosW + beta;
    a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * cosW);
    a2 = (a + 1.0f) + (a - 1.0f) * cosW - beta;
    break;
  }
  case SndBiquadShape::HighShelf: {
    const float beta = kSqrt2 * std::sqrt(a) * sinW;
    b0 = a * ((a + 1.0f) + (a - 1.0f) * cosW + beta);
    b1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cosW);
    b2 = a * ((a + 1.0f) + (a - 1.0f) * cosW - beta);
    a0 = (a + 1.0f) - (a - 1.0f) * cosW + beta;
    a1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * cosW);
    a2 = (a + 1.0f) - (a - 1.0f) * cosW - beta;
    break;
  }
  case SndBiquadShape::Peaking:
    b0 = 1.0f + alpha * a;
    b1 = -2.0f * cosW;
    b2 = 1.0f - alpha * a;
    a0 = 1.0f + alpha / a;
    a1 = -2.0f * cosW;
    a2 = 1.0f - alpha / a;
    break;
  default:
    return false;
  }
  const SndBiquadCoefs k{b0 / a0, b1 / a0, b2 / a0, -a1 / a0, -a2 / a0};
  if (!std::isfinite(k.b0) || !std::isfinite(k.b1) || !std::isfinite(k.b2) || !std::isfinite(k.a1) ||
      !std::isfinite(k.a2)) {
    return false;
  }
  out = k;
  return true;
}

} // namespace SND
