#include "sound/plugins/base/SndBiquad.h"

#include <cmath>

#include "sound/plugins/base/SndFxCommon.h"

namespace SND {

namespace {

// The shapes' formulas in the precision T, the constants and the frequency limit as the
// float values they are written with. False when a coefficient is not finite.
template <class T>
bool ComputeIn(SndBiquadShape shape, float sampleRate, float frequency, float gainDb, float q,
               SndBiquadCoefs& out) {
  constexpr float kTwoPi = 6.2831855f;
  constexpr float kPi = 3.1415927f;
  constexpr float kSqrt2 = 1.4142135f;
  const T fs = sampleRate;
  const T f = frequency >= 0.45f * sampleRate ? 0.45f * sampleRate : frequency;
  const T w = T{kTwoPi} * f / fs;
  // A shelf's or a peak's gain is a level like any other: hundreds of dB of boost give
  // finite coefficients whose output no float holds.
  const T a = std::pow(T{10}, T{SndFxBoundedDb(gainDb)} * T{0.025f});
  const T sinW = std::sin(w);
  const T cosW = std::cos(w);
  const T alpha = sinW / (T{2} * T{q});
  const T one = 1;
  const T two = 2;
  const T sqrt2 = kSqrt2;

  T b0, b1, b2, a0, a1, a2;
  switch (shape) {
  case SndBiquadShape::LowPass:
  case SndBiquadShape::HighPass: {
    const bool low = shape == SndBiquadShape::LowPass;
    const T t = std::tan(T{kPi} * f / fs);
    const T c = low ? one / t : t;
    const T k = one / (c * c + one + sqrt2 * c);
    b0 = k;
    b1 = low ? two * k : -two * k;
    b2 = k;
    a0 = one;
    a1 = low ? two * k * (one - c * c) : two * k * (c * c - one);
    a2 = k * (c * c + one - sqrt2 * c);
    break;
  }
  case SndBiquadShape::BandPass:
    b0 = alpha;
    b1 = 0;
    b2 = -alpha;
    a0 = one + alpha;
    a1 = -two * cosW;
    a2 = one - alpha;
    break;
  case SndBiquadShape::Notch:
    b0 = one;
    b1 = -two * cosW;
    b2 = one;
    a0 = one + alpha;
    a1 = -two * cosW;
    a2 = one - alpha;
    break;
  case SndBiquadShape::LowShelf: {
    const T beta = sqrt2 * std::sqrt(a) * sinW;
    b0 = a * ((a + one) - (a - one) * cosW + beta);
    b1 = two * a * ((a - one) - (a + one) * cosW);
    b2 = a * ((a + one) - (a - one) * cosW - beta);
    a0 = (a + one) + (a - one) * cosW + beta;
    a1 = -two * ((a - one) + (a + one) * cosW);
    a2 = (a + one) + (a - one) * cosW - beta;
    break;
  }
  case SndBiquadShape::HighShelf: {
    const T beta = sqrt2 * std::sqrt(a) * sinW;
    b0 = a * ((a + one) + (a - one) * cosW + beta);
    b1 = -two * a * ((a - one) + (a + one) * cosW);
    b2 = a * ((a + one) + (a - one) * cosW - beta);
    a0 = (a + one) - (a - one) * cosW + beta;
    a1 = two * ((a - one) - (a + one) * cosW);
    a2 = (a + one) - (a - one) * cosW - beta;
    break;
  }
  case SndBiquadShape::Peaking:
    b0 = one + alpha * a;
    b1 = -two * cosW;
    b2 = one - alpha * a;
    a0 = one + alpha / a;
    a1 = -two * cosW;
    a2 = one - alpha / a;
    break;
  default:
    return false;
  }
  const SndBiquadCoefs k{static_cast<float>(b0 / a0), static_cast<float>(b1 / a0),
                         static_cast<float>(b2 / a0), static_cast<float>(-a1 / a0),
                         static_cast<float>(-a2 / a0)};
  if (!std::isfinite(k.b0) || !std::isfinite(k.b1) || !std::isfinite(k.b2) || !std::isfinite(k.a1) ||
      !std::isfinite(k.a2)) {
    return false;
  }
  out = k;
  return true;
}

// Whether both poles of the section lie strictly inside the unit circle, worked out
// exactly from the float coefficients it runs with (the triangle of stable second-order
// sections). On the circle or outside it, the output never dies away or grows without
// bound.
bool PolesInside(const SndBiquadCoefs& k) {
  const double c1 = k.a1;
  const double c2 = k.a2;
  return std::fabs(c2) < 1.0 && std::fabs(c1) < 1.0 - c2;
}

} // namespace

bool SndComputeBiquad(SndBiquadShape shape, float sampleRate, float frequency, float gainDb, float q,
                      SndBiquadCoefs& out) {
  // A frequency at or below 0 puts the poles on the unit circle, and a Q at or below 0
  // puts them outside it for the shapes that use Q.
  const bool usesQ =
      shape == SndBiquadShape::BandPass || shape == SndBiquadShape::Notch || shape == SndBiquadShape::Peaking;
  if (!(sampleRate > 0.0f) || !(frequency > 0.0f) || (usesQ && !(q > 0.0f))) {
    return false;
  }
  SndBiquadCoefs k;
  if (ComputeIn<float>(shape, sampleRate, frequency, gainDb, q, k) && PolesInside(k)) {
    out = k;
    return true;
  }
  // Far below the rate (a few hertz at 48000 Hz, some twenty at 192000 Hz) the poles
  // crowd against 1, and the float formulas, cos w rounding to 1 among them, put them
  // on the unit circle or past it: the filter grew without bound on any low content.
  // The same formulas in double place them where they belong, inside; a section that
  // not even those keep inside (a Q near 0 or past any use, a frequency of a fraction
  // of a hertz) is no usable filter.
  if (ComputeIn<double>(shape, sampleRate, frequency, gainDb, q, k) && PolesInside(k)) {
    out = k;
    return true;
  }
  return false;
}

} // namespace SND
