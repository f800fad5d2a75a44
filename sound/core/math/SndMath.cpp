/*
 * Plain stateless arithmetic on vectors, matrices, angles and buffer lengths, with `Distance` and
 * `Normalize` built on the two magnitude functions, in float and double respectively.
 */
#include "sound/core/math/SndMath.h"

#include "sound/core/SndTypes.h"

#include <array>
#include <bit>
#include <cmath>

namespace SndMath {

float ToRadians(float degrees) {
  // Truncation goes toward zero, so an angle short of a full turn either way converts unchanged.
  return (degrees - std::trunc(degrees * 0.0027777778f)) * 0.017453292f;
}

float Magnitude(const SndVector& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float DotProduct(const SndVector& a, const SndVector& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

SndVector& CrossProduct(const SndVector& a, const SndVector& b, SndVector& out) {
  // Computed whole before `out` is written, since `out` may be an operand.
  const SndVector result{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  out = result;
  return out;
}

float Distance(const SndVector& a, const SndVector& b) {
  return Magnitude(SndVector{a.x - b.x, a.y - b.y, a.z - b.z});
}

double PreciseDotProduct(const SndVector& a, const SndVector& b) {
  // Widening one factor makes each product, and so the sum, double.
  return double{a.x} * b.x + double{a.y} * b.y + double{a.z} * b.z;
}

double PreciseMagnitude(const SndVector& v) {
  return std::sqrt(PreciseDotProduct(v, v));
}

bool IsFinite(const SndVector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void Normalize(SndVector& v) {
  // In double, so that a long vector does not become zero nor a short one keep its length.
  const double length = PreciseMagnitude(v);
  // Dividing by a zero length would turn the components into NaN.
  if (length != 0.0) {
    v.x = static_cast<float>(v.x / length);
    v.y = static_cast<float>(v.y / length);
    v.z = static_cast<float>(v.z / length);
  }
}

float InterpolateClamped(float x0, float y0, float x1, float y1, float x) {
  if (x <= x0) {
    return y0;
  }
  if (x >= x1) {
    return y1;
  }
  // Here x0 < x < x1 unless an input is NaN, so the divisor is not zero: from (0, 0) to (10, 4), x
  // = 2.5 gives 1.
  return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

void MatrixMul3by3(const float (&a)[3][3], const float (&b)[3][3], float (&out)[3][3]) {
  float result[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      result[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    }
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out[r][c] = result[r][c];
    }
  }
}

uint32_t BufferMilliseconds(uint32_t sampleRate) {
  // A zero rate would divide to infinity, whose conversion to an integer is undefined.
  if (sampleRate == 0) {
    return 0;
  }
  return static_cast<uint32_t>(static_cast<double>(kSndBufferFrames) / (0.001 * sampleRate));
}

} // namespace SndMath
