/*
 * Supplies the vector arithmetic on plain floats, leaving only normalization to the math helpers,
 * and an arc cosine that tolerates rounding.
 */
#include "engine/math/CVector3.h"

#include <algorithm>
#include <cmath>

CVector3& CVector3::operator=(const CVector3& other) {
  if (this != &other) {
    x = other.x;
    y = other.y;
    z = other.z;
  }
  return *this;
}

bool CVector3::IsFinite() const {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

CVector3 operator-(const CVector3& a, const CVector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

CVector3 operator*(const CVector3& v, float s) {
  return {v.x * s, v.y * s, v.z * s};
}

float CVector3::Dot(const CVector3& a, const CVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

CVector3 CVector3::Cross(const CVector3& a, const CVector3& b) {
  // The order matters: (1,0,0) with (0,1,0) gives (0,0,1), and swapping them gives (0,0,-1).
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

CVector3& CVector3::Normalize() {
  // The copy keeps the input intact while the result is written into this object.
  const plat::gfx::Vec3 copy = *this;
  plat::gfx::Vec3Normalize(this, copy);
  return *this;
}

CVector3 CVector3::GetNormalized() const {
  CVector3 out;
  plat::gfx::Vec3Normalize(&out, *this);
  return out;
}

float CVector3::Length() const {
  return std::sqrt(x * x + y * y + z * z);
}

float AcosFloat(float x) {
  // Clamping would let NaN through, as its comparisons are all false; it becomes no turn.
  if (std::isnan(x)) {
    return 0.0f;
  }
  return static_cast<float>(std::acos(static_cast<double>(std::clamp(x, -1.0f, 1.0f))));
}
