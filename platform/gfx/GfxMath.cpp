/*
 * Does the vector, matrix, quaternion and plane arithmetic for a left-handed space with row
 * vectors: translation sits in row 3, and in a product a * b the transform a applies first.
 * Functions write through `out` and return it so that calls nest; the matrix inverse returns null
 * when it fails. Nothing is shared between calls. Matrix builders mostly start from the identity
 * and overwrite the entries they need, while degenerate vectors, quaternions and planes normalize
 * to zeros instead of dividing by zero.
 */
#include "platform/gfx/GfxMath.h"

#include <cmath>

namespace plat::gfx {

float Vec3Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The result is built in a local first, so `out` may be the same object as `a` or `b`.
Vec3* Vec3Cross(Vec3* out, const Vec3& a, const Vec3& b) {
  const Vec3 r{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  *out = r;
  return out;
}

float Vec3Length(const Vec3& v) {
  return std::sqrt(Vec3Dot(v, v));
}

// (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A zero vector stays zero, which
// MatrixRotationAxis relies on to produce the identity.
Vec3* Vec3Normalize(Vec3* out, const Vec3& v) {
  const float length = Vec3Length(v);
  if (length == 0.0f) {
    *out = Vec3{};
    return out;
  }
  *out = Vec3{v.x / length, v.y / length, v.z / length};
  return out;
}

Matrix* MatrixIdentity(Matrix* out) {
  *out = Matrix{};
  for (int i = 0; i < 4; ++i) {
    out->m[i][i] = 1.0f;
  }
  return out;
}

// Order matters: scaling by 2 times a translation of x = 5 keeps row 3 at 5, while the translation
// times the scaling makes it 10. The local `r` lets `out` alias either operand.
Matrix* MatrixMultiply(Matrix* out, const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] =
          a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  *out = r;
  return out;
}

// Writing straight into `out` would overwrite entries still to be read when transposing in place.
Matrix* MatrixTranspose(Matrix* out, const Matrix& m) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = m.m[j][i];
    }
  }
  *out = r;
  return out;
}

// Returns null and leaves `out` untouched when there is no finite inverse. Test the return value
// rather than `determinant`: a tiny determinant can round to 0 as a float although the inverse
// succeeds.
Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix& m) {
  // Cofactors by 2x2 sub-determinants of the top and bottom row pairs, in double so
  // that ill-conditioned but invertible matrices keep their precision.
  double a[4][4];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m.m[i][j];
    }
  }
  // s0 to s5 take rows 0 and 1 over the column pairs 01, 02, 03, 12, 13, 23; c0 to c5 take rows 2
  // and 3 over the same pairs.
  const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  // Each s is paired with the c of the two other columns, hence indices adding up to 5. For
  // diag(2, 3, 4, 1) only s0 = 6 and c5 = 4 are nonzero, giving 24.
  const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (determinant != nullptr) {
    *determinant = static_cast<float>(det);
  }
  // The finite test also stops infinities and NaNs coming from the input.
  if (det == 0.0 || !std::isfinite(det)) {
    return nullptr;
  }
  const double k = 1.0 / det;
  double r[4][4];
  // Entry [i][j] is the signed cofactor of a[j][i] over the determinant, so the transpose is
  // already built into these formulas.
  r[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k;
  r[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k;
  r[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k;
  r[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k;
  r[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k;
  r[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k;
  r[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k;
  r[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k;
  r[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k;
  r[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k;
  r[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k;
  r[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k;
  r[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k;
  r[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k;
  r[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k;
  r[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k;
  Matrix result;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      result.m[i][j] = static_cast<float>(r[i][j]);
      // An entry that fits a double may exceed the float range, as 1 / 1e-39 does.
      if (!std::isfinite(result.m[i][j])) {
        return nullptr;
      }
    }
  }
  *out = result;
  return out;
}

// Angles are in radians. A quarter turn takes +y to +z here, +z to +x about Y, and +x to +y about
// Z.
Matrix* MatrixRotationX(Matrix* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  MatrixIdentity(out);
  out->m[1][1] = c;
  out->m[1][2] = s;
  out->m[2][1] = -s;
  out->m[2][2] = c;
  return out;
}

Matrix* MatrixRotationY(Matrix* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  MatrixIdentity(out);
  out->m[0][0] = c;
  out->m[0][2] = -s;
  out->m[2][0] = s;
  out->m[2][2] = c;
  return out;
}

Matrix* MatrixRotationZ(Matrix* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  MatrixIdentity(out);
  out->m[0][0] = c;
  out->m[0][1] = s;
  out->m[1][0] = -s;
  out->m[1][1] = c;
  return out;
}

Matrix* MatrixRotationAxis(Matrix* out, const Vec3& axis, float angle) {
  Vec3 v;
  Vec3Normalize(&v, axis);
  return MatrixRotationUnitAxis(out, v, angle);
}

// `v` must have unit length, otherwise the matrix also scales: (0, 0, 2) at a quarter turn gives
// m[2][2] = 4 instead of 1.
Matrix* MatrixRotationUnitAxis(Matrix* out, const Vec3& v, float angle) {
  MatrixIdentity(out);
  // Without this exit a zero axis would leave cos(angle) on the diagonal, a scaling rather than no
  // rotation.
  if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) {
    return out;
  }
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  out->m[0][0] = t * v.x * v.x + c;
  out->m[0][1] = t * v.x * v.y + s * v.z;
  out->m[0][2] = t * v.x * v.z - s * v.y;
  out->m[1][0] = t * v.x * v.y - s * v.z;
  out->m[1][1] = t * v.y * v.y + c;
  out->m[1][2] = t * v.y * v.z + s * v.x;
  out->m[2][0] = t * v.x * v.z + s * v.y;
  out->m[2][1] = t * v.y * v.z - s * v.x;
  out->m[2][2] = t * v.z * v.z + c;
  return out;
}

// Expects a unit quaternion; other lengths distort the matrix, except that all zeros gives the
// identity. (0, 0, 0.7071, 0.7071) gives m[0][1] = 1, the quarter turn of MatrixRotationZ.
Matrix* MatrixRotationQuaternion(Matrix* out, const Quat& q) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
  MatrixIdentity(out);
  out->m[0][0] = 1.0f - 2.0f * (yy + zz);
  out->m[0][1] = 2.0f * (xy + zw);
  out->m[0][2] = 2.0f * (xz - yw);
  out->m[1][0] = 2.0f * (xy - zw);
  out->m[1][1] = 1.0f - 2.0f * (xx + zz);
  out->m[1][2] = 2.0f * (yz + xw);
  out->m[2][0] = 2.0f * (xz + yw);
  out->m[2][1] = 2.0f * (yz - xw);
  out->m[2][2] = 1.0f - 2.0f * (xx + yy);
  return out;
}

Matrix* MatrixScaling(Matrix* out, float sx, float sy, float sz) {
  MatrixIdentity(out);
  out->m[0][0] = sx;
  out->m[1][1] = sy;
  out->m[2][2] = sz;
  return out;
}

Matrix* MatrixTranslation(Matrix* out, float x, float y, float z) {
  MatrixIdentity(out);
  out->m[3][0] = x;
  out->m[3][1] = y;
  out->m[3][2] = z;
  return out;
}

// `eye` and `at` must differ and `up` must not be parallel to the view direction, or axes collapse
// to zero and the matrix is singular.
Matrix* MatrixLookAtLH(Matrix* out, const Vec3& eye, const Vec3& at, const Vec3& up) {
  Vec3 zAxis, xAxis, yAxis;
  Vec3Normalize(&zAxis, Vec3{at.x - eye.x, at.y - eye.y, at.z - eye.z});
  Vec3Cross(&xAxis, up, zAxis);
  Vec3Normalize(&xAxis, xAxis);
  // Needs no normalizing, since both operands are perpendicular unit vectors.
  Vec3Cross(&yAxis, zAxis, xAxis);
  MatrixIdentity(out);
  // The axes go into columns, which inverts the camera's rotation; the dot products in row 3 undo
  // its position. With the eye at (0, 0, -5) looking at the origin, the origin lands at z = 5.
  out->m[0][0] = xAxis.x;
  out->m[1][0] = xAxis.y;
  out->m[2][0] = xAxis.z;
  out->m[0][1] = yAxis.x;
  out->m[1][1] = yAxis.y;
  out->m[2][1] = yAxis.z;
  out->m[0][2] = zAxis.x;
  out->m[1][2] = zAxis.y;
  out->m[2][2] = zAxis.z;
  out->m[3][0] = -Vec3Dot(xAxis, eye);
  out->m[3][1] = -Vec3Dot(yAxis, eye);
  out->m[3][2] = -Vec3Dot(zAxis, eye);
  return out;
}

Matrix* MatrixPerspectiveFovLH(Matrix* out, float fovY, float aspect, float zn, float zf) {
  const float yScale = 1.0f / std::tan(fovY / 2.0f);
  *out = Matrix{};
  out->m[0][0] = yScale / aspect;
  out->m[1][1] = yScale;
  // Depth runs from 0 at `zn` to 1 at `zf` after the divide by w. With zn = 1 and zf = 101 the
  // terms are 1.01 and -1.01, so z = 101 gives 101 / 101 = 1.
  out->m[2][2] = zf / (zf - zn);
  // Copies view z into w; m[3][3] has to stay 0, which is why this matrix does not start from the
  // identity.
  out->m[2][3] = 1.0f;
  out->m[3][2] = -zn * zf / (zf - zn);
  return out;
}

// w stays 1, so depth is linear: zn = 1 and zf = 5 give 0.25 * z - 0.25. `w` and `h` are the full
// extents of the view volume, and neither they nor zf - zn may be zero.
Matrix* MatrixOrthoLH(Matrix* out, float w, float h, float zn, float zf) {
  MatrixIdentity(out);
  out->m[0][0] = 2.0f / w;
  out->m[1][1] = 2.0f / h;
  out->m[2][2] = 1.0f / (zf - zn);
  out->m[3][2] = zn / (zn - zf);
  return out;
}

// Expects a pure rotation without scale. In each branch s is four times the component chosen
// first, and sums or differences of mirrored entries yield the others.
Quat* QuaternionRotationMatrix(Quat* out, const Matrix& matrix) {
  const auto& m = matrix.m;
  const float trace = m[0][0] + m[1][1] + m[2][2];
  Quat q;
  // Divide by the largest of the four candidates, so the square root never takes a
  // value near zero.
  if (trace > 0.0f) {
    // The identity has trace 3, so s = 4 and w = 1.
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q.w = 0.25f * s;
    q.x = (m[1][2] - m[2][1]) / s;
    q.y = (m[2][0] - m[0][2]) / s;
    q.z = (m[0][1] - m[1][0]) / s;
  } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
    // A half turn about x, diag(1, -1, -1), has trace -1 and comes here: s = 4, x = 1, w = 0.
    const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
    q.x = 0.25f * s;
    q.y = (m[0][1] + m[1][0]) / s;
    q.z = (m[0][2] + m[2][0]) / s;
    q.w = (m[1][2] - m[2][1]) / s;
  } else if (m[1][1] >= m[2][2]) {
    const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
    q.y = 0.25f * s;
    q.x = (m[0][1] + m[1][0]) / s;
    q.z = (m[1][2] + m[2][1]) / s;
    q.w = (m[2][0] - m[0][2]) / s;
  } else {
    const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
    q.z = 0.25f * s;
    q.x = (m[0][2] + m[2][0]) / s;
    q.y = (m[1][2] + m[2][1]) / s;
    q.w = (m[0][1] - m[1][0]) / s;
  }
  *out = q;
  return out;
}

// Zero input gives all zeros, not the identity quaternion.
Quat* QuaternionNormalize(Quat* out, const Quat& q) {
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (length == 0.0f) {
    *out = Quat{0, 0, 0, 0};
    return out;
  }
  *out = Quat{q.x / length, q.y / length, q.z / length, q.w / length};
  return out;
}

// Both inputs should be unit quaternions; the result is not normalized again.
Quat* QuaternionSlerp(Quat* out, const Quat& a, const Quat& b, float t) {
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  float sign = 1.0f;
  // q and -q are the same rotation, so a negative dot means the shorter arc leads to -b.
  if (dot < 0.0f) {
    dot = -dot;
    sign = -1.0f;
  }
  // These linear weights stand when the quaternions nearly coincide, where sinTheta would approach
  // zero as a divisor.
  float wa = 1.0f - t;
  float wb = t;
  // Near-equal rotations: the arc is too short for the sine ratio to be accurate.
  if (1.0f - dot > 1e-6f) {
    const float theta = std::acos(dot < 1.0f ? dot : 1.0f);
    const float sinTheta = std::sin(theta);
    // At theta = 90 degrees and t = 0.5 both weights are 0.7071.
    wa = std::sin((1.0f - t) * theta) / sinTheta;
    wb = std::sin(t * theta) / sinTheta;
  }
  wb *= sign;
  *out = Quat{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
  return out;
}

// The normal is (p2 - p1) x (p3 - p1), so swapping two points flips it. (0, 0, 2), (1, 0, 2), (0,
// 1, 2) give (0, 0, 1, -2). Collinear points give a zero normal.
Plane* PlaneFromPoints(Plane* out, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
  Vec3 normal;
  Vec3Cross(&normal, Vec3{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z},
            Vec3{p3.x - p1.x, p3.y - p1.y, p3.z - p1.z});
  Vec3Normalize(&normal, normal);
  *out = Plane{normal.x, normal.y, normal.z, -Vec3Dot(normal, p1)};
  return out;
}

// Only the normal sets the length, but d is divided too, so the plane stays where it was: (0, 0,
// 2, -6) becomes (0, 0, 1, -3). A zero normal clears d as well.
Plane* PlaneNormalize(Plane* out, const Plane& p) {
  const float length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
  if (length == 0.0f) {
    *out = Plane{};
    return out;
  }
  *out = Plane{p.a / length, p.b / length, p.c / length, p.d / length};
  return out;
}

} // namespace plat::gfx
