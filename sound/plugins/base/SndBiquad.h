#pragma once
// Second-order filter sections shared by the parametric EQ and the reverb's tone
// filters: coefficients from a shape, frequency, gain and Q, normalised by a0.

#include <cmath>
#include <cstdint>

#include "sound/plugins/base/SndFxCommon.h"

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
// is not positive, anything that computes to a non-finite coefficient, or a section
// whose poles do not lie inside the unit circle).
[[nodiscard]] bool SndComputeBiquad(SndBiquadShape shape, float sampleRate, float frequency, float gainDb,
                                    float q, SndBiquadCoefs& out);

// A state holding anything but finite numbers (a NaN or infinite sample went through
// the filter) would feed it back into every later output: it starts again from silence.
// So does one whose every value has decayed far below hearing: left to itself it ends
// circling in subnormal numbers, which the processor works through many times slower,
// at every sample for as long as the filter lives. True when the state was cleared.
inline bool SndSettleBiquadState(SndBiquadState& s) {
  const bool finite =
      std::isfinite(s.x1) && std::isfinite(s.x2) && std::isfinite(s.y1) && std::isfinite(s.y2);
  const bool silent = std::fabs(s.x1) < kSndInaudible && std::fabs(s.x2) < kSndInaudible &&
                      std::fabs(s.y1) < kSndInaudible && std::fabs(s.y2) < kSndInaudible;
  if (finite && !silent) {
    return false;
  }
  s = SndBiquadState{};
  return true;
}

// The state is held in locals while the loop runs: the samples may alias it as far as
// the compiler knows, and a store and reload of it every sample would lengthen the
// chain each output waits on.
inline void SndRunBiquad(const SndBiquadCoefs& k, SndBiquadState& s, float* samples, uint32_t frames) {
  float x1 = s.x1;
  float x2 = s.x2;
  float y1 = s.y1;
  float y2 = s.y2;
  for (uint32_t i = 0; i < frames; ++i) {
    const float x = samples[i];
    const float y = k.b0 * x + k.b1 * x1 + k.b2 * x2 + k.a1 * y1 + k.a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    samples[i] = y;
  }
  s = SndBiquadState{x1, x2, y1, y2};
}

// Two channels through the same section in one loop, each with exactly the operations
// SndRunBiquad gives it: every output waits on the one before it, so one channel alone
// leaves the processor idle most of the time, and a second one fills it.
inline void SndRunBiquadPair(const SndBiquadCoefs& k, SndBiquadState& sa, SndBiquadState& sb, float* a,
                             float* b, uint32_t frames) {
  float ax1 = sa.x1;
  float ax2 = sa.x2;
  float ay1 = sa.y1;
  float ay2 = sa.y2;
  float bx1 = sb.x1;
  float bx2 = sb.x2;
  float by1 = sb.y1;
  float by2 = sb.y2;
  for (uint32_t i = 0; i < frames; ++i) {
    const float xa = a[i];
    const float xb = b[i];
    const float ya = k.b0 * xa + k.b1 * ax1 + k.b2 * ax2 + k.a1 * ay1 + k.a2 * ay2;
    const float yb = k.b0 * xb + k.b1 * bx1 + k.b2 * bx2 + k.a1 * by1 + k.a2 * by2;
    ax2 = ax1;
    ax1 = xa;
    ay2 = ay1;
    ay1 = ya;
    bx2 = bx1;
    bx1 = xb;
    by2 = by1;
    by1 = yb;
    a[i] = ya;
    b[i] = yb;
  }
  sa = SndBiquadState{ax1, ax2, ay1, ay2};
  sb = SndBiquadState{bx1, bx2, by1, by2};
}

} // namespace SND
