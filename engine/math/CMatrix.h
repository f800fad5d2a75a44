#pragma once

#include "engine/math/CVector3.h"
#include "platform/gfx/GfxMath.h"

// A 4x4 float matrix laid out as the math helpers' matrix (row-major, row vectors:
// p' = p * M, translation in row 3, A * B applies A first).
//
// Default construction is deliberately not the identity: all zero with m[3][3] = 1.
// Code that builds a world matrix from scratch relies on that; call SetIdentity when
// the identity is wanted.
class CMatrix : public plat::gfx::Matrix {
public:
  // Inline and trivial: matrices are copied by the thousand a frame, and the records
  // that hold them move as plain bytes.
  CMatrix() { m[3][3] = 1.0f; }
  CMatrix(const CMatrix& other) = default;
  explicit CMatrix(const plat::gfx::Matrix& other) : plat::gfx::Matrix(other) {}

  CMatrix& operator=(const CMatrix& other) = default;

  void Copy(const CMatrix& other);
  void SetIdentity();

  // Pre-multiplied (M = X * M): act in the object's local frame, before its transform.
  void RotateX(float angle);
  void RotateY(float angle);
  void RotateZ(float angle);
  void RotateYDegrees(float degrees);
  void Scale(float x, float y, float z);
  void Translate(float x, float y, float z);
  void TranslateByVector(const CVector3& v);

  // Post-multiplied (M = M * X): act in the parent frame, after the transform.
  void PostRotateY(float angle);
  void PostTranslate(float x, float y, float z);

  // out = other + (this - other) * t, element by element.
  void Lerp(const CMatrix& other, float t, CMatrix& out) const;

  // this * other: this transform first, then the other.
  CMatrix Times(const CMatrix& other) const;
  CMatrix Transposed() const;
  // The inverse. A singular matrix (the zero world of a fresh render instance) has
  // none and gives the identity, so that no effect is handed NaN or an unwritten
  // matrix; so does one whose inverse does not fit in single precision.
  // Whether every element is a finite number.
  bool IsFinite() const;
  CMatrix InverseOrIdentity() const;

  // Blends two rigid transforms with per-axis scale: scale and translation linearly,
  // rotation by quaternion slerp. t = 0 gives a, t = 1 gives b.
  static void Interpolate(const CMatrix& a, const CMatrix& b, float t, CMatrix& out);

private:
  void PreMultiply(const plat::gfx::Matrix& x);
};

static_assert(sizeof(CMatrix) == 16 * sizeof(float));
