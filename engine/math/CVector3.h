#pragma once

#include "platform/gfx/GfxMath.h"

// Three floats laid out exactly as the math helpers' vector, so a CVector3 is handed
// to them as it stands.
class CVector3 : public plat::gfx::Vec3 {
public:
  CVector3() = default;
  CVector3(float x_, float y_, float z_) : plat::gfx::Vec3{x_, y_, z_} {}
  CVector3(const CVector3&) = default;

  CVector3& operator=(const CVector3& other);

  friend CVector3 operator-(const CVector3& a, const CVector3& b);
  friend CVector3 operator*(const CVector3& v, float s);

  static float Dot(const CVector3& a, const CVector3& b);
  static CVector3 Cross(const CVector3& a, const CVector3& b);

  // In place; the zero vector stays zero.
  CVector3& Normalize();
  CVector3 GetNormalized() const;
  float Length() const;
  // Whether all three coordinates are finite numbers.
  bool IsFinite() const;
};

static_assert(sizeof(CVector3) == 3 * sizeof(float));

// The angle in radians between two unit directions whose dot product is x. Rounding
// can carry a dot product of unit vectors just past +-1, where the arc cosine is not
// defined; the input is held to [-1, 1] so that a turn never becomes NaN.
float AcosFloat(float x);
