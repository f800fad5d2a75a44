#pragma once
// The small numeric helpers of the engine: 3D vectors, a 3x3 matrix product, angles,
// decibels and a fast logarithm good enough for gains.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "sound/core/SndVector.h"

namespace SndMath {

// Degrees to radians after taking off the number of whole turns (not 360 per turn, so
// 360 degrees come out as 359 degrees' worth).
float ToRadians(float degrees);

float Magnitude(const SndVector& v);
// The length and the dot product in double: in float the square of a component past
// about 1.8e19 overflows and one under about 1e-19 vanishes, though the vector has a
// direction.
double PreciseMagnitude(const SndVector& v);
double PreciseDotProduct(const SndVector& a, const SndVector& b);
// Whether every component is a finite number.
bool IsFinite(const SndVector& v);
float DotProduct(const SndVector& a, const SndVector& b);
// out = a x b; `out` may be `a` or `b`.
SndVector& CrossProduct(const SndVector& a, const SndVector& b, SndVector& out);
float Distance(const SndVector& a, const SndVector& b);
// Divides by the length in place; a zero vector stays as it is.
void Normalize(SndVector& v);

// y0 at or below x0, y1 at or above x1, linear between.
float InterpolateClamped(float x0, float y0, float x1, float y1, float x);

// out = a b, row-major; `out` may be `a` or `b`.
void MatrixMul3by3(const float (&a)[3][3], const float (&b)[3][3], float (&out)[3][3]);

// 10^((i - 97) / 20) for i = 0 .. 97, then a guard entry so that i + 1 is always there.
inline const std::array<float, 99>& DbTable() {
  static const std::array<float, 99> table = [] {
    std::array<float, 99> t{};
    for (int i = 0; i <= 97; ++i) {
      t[static_cast<size_t>(i)] = static_cast<float>(std::pow(10.0, (i - 97) / 20.0));
    }
    t[98] = 1.0f;
    return t;
  }();
  return table;
}

// A level in dB to a linear gain: 0 at or below -96.3 dB, 1 at or above 0 dB, and in
// between from a table of whole decibels. Inline: the 3D pan calls it for every speaker
// of every voice in every buffer.
inline float dBToLin(float db) {
  if (db <= -96.3f) {
    return 0.0f;
  }
  if (!(db < 0.0f)) { // NaN as well
    return db >= 0.0f ? 1.0f : 0.0f;
  }
  const float t = db + 97.0f;
  const auto i = static_cast<uint32_t>(t);
  const float f = t - static_cast<float>(i);
  const auto& table = DbTable();
  return f * table[i + 1] + (1.0f - f) * table[i];
}

// log10 of a gain in (0, 2) from the exponent and a short series on the mantissa; 0
// gives about -38.2 rather than minus infinity. Inline: the 3D pan takes every speaker's
// gain of every position of every voice back to decibels through it.
inline float FastLog10(float x) {
  const auto bits = std::bit_cast<uint32_t>(x);
  const float m = std::bit_cast<float>(bits | 0x3F800000u);
  const auto e = static_cast<int32_t>((bits >> 23) & 0xFFu);
  const float s = (m - 1.0f) / (m + 1.0f);
  const float ln = 2.0f * s * (1.0f + s * s * 0.33333334f) + static_cast<float>(e - 127) * 0.6931472f;
  return ln * 0.4342945f;
}

// The length of one audio buffer in whole milliseconds at an output rate (21 at 48000 Hz).
uint32_t BufferMilliseconds(uint32_t sampleRate);

} // namespace SndMath
