#include "engine/math/CMatrix.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace {

// The length of a row's first three elements by one refined step of the approximate
// inverse square root; its last bits differ from an exact length, as intended.
float ApproxRowLength(const float row[4]) {
  const float s = row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
  const std::uint32_t bits = 0x5F3759DFu - (std::bit_cast<std::uint32_t>(s) >> 1);
  float y = std::bit_cast<float>(bits);
  y = y * (1.5f - 0.5f * s * y * y);
  return 1.0f / y;
}

void NormalizeRow(float row[4]) {
  plat::gfx::Vec3 v{row[0], row[1], row[2]};
  plat::gfx::Vec3Normalize(&v, v);
  row[0] = v.x;
  row[1] = v.y;
  row[2] = v.z;
}

float Mix(float a, float b, float t) {
  return a + (b - a) * t;
}

} // namespace

void CMatrix::Copy(const CMatrix& other) {
  std::memmove(m, other.m, sizeof(m));
}

void CMatrix::SetIdentity() {
  plat::gfx::MatrixIdentity(this);
}

CMatrix CMatrix::Times(const CMatrix& other) const {
  CMatrix out;
  plat::gfx::MatrixMultiply(&out, *this, other);
  return out;
}

CMatrix CMatrix::Transposed() const {
  CMatrix out;
  plat::gfx::MatrixTranspose(&out, *this);
  return out;
}

CMatrix CMatrix::InverseOrIdentity() const {
  CMatrix out;
  if (plat::gfx::MatrixInverse(&out, nullptr, *this) == nullptr) {
    out.SetIdentity();
    return out;
  }
  // A determinant too small for single precision inverts to infinities.
  if (!out.IsFinite()) {
    out.SetIdentity();
  }
  return out;
}

// A float is infinite or NaN when its exponent bits are all set. The draws ask this of
// several matrices each, almost always of finite ones: the sixteen are tested a row at a
// time, without a branch for each.
bool CMatrix::IsFinite() const {
  const __m128i exponent = _mm_set1_epi32(0x7F800000);
  __m128i unbounded = _mm_setzero_si128();
  for (const auto& row : m) {
    const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    unbounded = _mm_or_si128(unbounded, _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent));
  }
  return _mm_movemask_epi8(unbounded) == 0;
}

void CMatrix::PreMultiply(const plat::gfx::Matrix& x) {
  CMatrix product;
  plat::gfx::MatrixMultiply(&product, x, *this);
  *this = product;
}

void CMatrix::RotateX(float angle) {
  CMatrix r;
  plat::gfx::MatrixRotationX(&r, angle);
  PreMultiply(r);
}

void CMatrix::RotateY(float angle) {
  CMatrix r;
  plat::gfx::MatrixRotationY(&r, angle);
  PreMultiply(r);
}

void CMatrix::RotateZ(float angle) {
  CMatrix r;
  plat::gfx::MatrixRotationZ(&r, angle);
  PreMultiply(r);
}

void CMatrix::RotateYDegrees(float degrees) {
  // pi/180 in single precision, held as a double; the product is rounded to float
  // before the rotation is built.
  const float radians = static_cast<float>(static_cast<double>(degrees) * 0.01745329238474369);
  RotateY(radians);
}

void CMatrix::Scale(float x, float y, float z) {
  CMatrix s;
  plat::gfx::MatrixScaling(&s, x, y, z);
  PreMultiply(s);
}

void CMatrix::Translate(float x, float y, float z) {
  CMatrix t;
  plat::gfx::MatrixTranslation(&t, x, y, z);
  PreMultiply(t);
}

void CMatrix::TranslateByVector(const CVector3& v) {
  Translate(v.x, v.y, v.z);
}

void CMatrix::PostRotateY(float angle) {
  CMatrix r;
  plat::gfx::MatrixRotationY(&r, angle);
  plat::gfx::MatrixMultiply(this, *this, r);
}

void CMatrix::PostTranslate(float x, float y, float z) {
  CMatrix t;
  plat::gfx::MatrixTranslation(&t, x, y, z);
  plat::gfx::MatrixMultiply(this, *this, t);
}

void CMatrix::Lerp(const CMatrix& other, float t, CMatrix& out) const {
  CMatrix result;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      result.m[r][c] = other.m[r][c] + (m[r][c] - other.m[r][c]) * t;
    }
  }
  out = result;
}

void CMatrix::Interpolate(const CMatrix& a, const CMatrix& b, float t, CMatrix& out) {
  CMatrix ta(a);
  CMatrix tb(b);

  float scaleA[3];
  float scaleB[3];
  for (int r = 0; r < 3; ++r) {
    scaleA[r] = ApproxRowLength(ta.m[r]);
    scaleB[r] = ApproxRowLength(tb.m[r]);
    NormalizeRow(ta.m[r]);
    NormalizeRow(tb.m[r]);
  }
  plat::gfx::Quat qa;
  plat::gfx::Quat qb;
  plat::gfx::QuaternionRotationMatrix(&qa, ta);
  plat::gfx::QuaternionRotationMatrix(&qb, tb);

  float scale[3];
  float translation[3];
  for (int i = 0; i < 3; ++i) {
    scale[i] = Mix(scaleA[i], scaleB[i], t);
    translation[i] = Mix(a.m[3][i], b.m[3][i], t);
  }
  plat::gfx::Quat q;
  plat::gfx::QuaternionSlerp(&q, qa, qb, t);

  CMatrix result;
  result.SetIdentity();
  plat::gfx::MatrixRotationQuaternion(&result, q);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      result.m[r][c] *= scale[r];
    }
    result.m[3][r] = translation[r];
  }
  result.m[3][3] = 1.0f;
  out = result;
}
