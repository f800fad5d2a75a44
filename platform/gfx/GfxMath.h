#pragma once

namespace plat::gfx {

// Vectors, quaternions, planes and 4x4 matrices in the row-vector convention: a point
// is a row vector multiplied on the left (p' = p * M), so in a product A * B the
// transform A applies first, and a matrix's translation sits in its fourth row.
// Every function writes its result through `out` and returns `out`; `out` may alias
// an input.

struct Vec2 {
  float x = 0, y = 0;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

// x, y, z: the axis times sin(angle / 2); w: cos(angle / 2).
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
};

// The points p with a*p.x + b*p.y + c*p.z + d = 0.
struct Plane {
  float a = 0, b = 0, c = 0, d = 0;
};

struct Matrix {
  float m[4][4] = {};
};

// Vectors.
float Vec3Dot(const Vec3& a, const Vec3& b);
Vec3* Vec3Cross(Vec3* out, const Vec3& a, const Vec3& b);
float Vec3Length(const Vec3& v);
// The zero vector stays zero.
Vec3* Vec3Normalize(Vec3* out, const Vec3& v);

// Matrices.
Matrix* MatrixIdentity(Matrix* out);
Matrix* MatrixMultiply(Matrix* out, const Matrix& a, const Matrix& b);
Matrix* MatrixTranspose(Matrix* out, const Matrix& m);
// Returns nullptr and leaves `out` alone when `m` is singular (determinant 0, or so
// near 0 that the inverse would not be finite). `determinant` may be null.
Matrix* MatrixInverse(Matrix* out, float* determinant, const Matrix& m);
// Rotations by `angle` radians, clockwise when looking along the axis toward the origin
// (the left-handed sense).
Matrix* MatrixRotationX(Matrix* out, float angle);
Matrix* MatrixRotationY(Matrix* out, float angle);
Matrix* MatrixRotationZ(Matrix* out, float angle);
// The axis need not be of unit length; a zero axis gives the identity.
Matrix* MatrixRotationAxis(Matrix* out, const Vec3& axis, float angle);
// The same about an axis already made unit by Vec3Normalize (or zero), for many turns
// about one axis without normalising it again for each.
Matrix* MatrixRotationUnitAxis(Matrix* out, const Vec3& unitAxis, float angle);
Matrix* MatrixRotationQuaternion(Matrix* out, const Quat& q);
Matrix* MatrixScaling(Matrix* out, float sx, float sy, float sz);
Matrix* MatrixTranslation(Matrix* out, float x, float y, float z);
// A left-handed view matrix: the eye at the origin looking down +z, +y up.
Matrix* MatrixLookAtLH(Matrix* out, const Vec3& eye, const Vec3& at, const Vec3& up);
// A left-handed perspective projection mapping depth zn..zf to 0..1;
// fovY is the vertical field of view in radians.
Matrix* MatrixPerspectiveFovLH(Matrix* out, float fovY, float aspect, float zn, float zf);
// A left-handed orthographic projection of a w x h view volume centred on the axis.
Matrix* MatrixOrthoLH(Matrix* out, float w, float h, float zn, float zf);

// Quaternions.
// The rotation of the upper 3x3 of `m`, which must be a pure rotation.
Quat* QuaternionRotationMatrix(Quat* out, const Matrix& m);
// The zero quaternion stays zero.
Quat* QuaternionNormalize(Quat* out, const Quat& q);
// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc.
Quat* QuaternionSlerp(Quat* out, const Quat& a, const Quat& b, float t);

// Planes.
// The plane through three points, its normal (p2 - p1) x (p3 - p1) of unit length;
// collinear points give the zero plane.
Plane* PlaneFromPoints(Plane* out, const Vec3& p1, const Vec3& p2, const Vec3& p3);
// Scales the plane so that its normal has unit length; a zero normal gives the zero plane.
Plane* PlaneNormalize(Plane* out, const Plane& p);

} // namespace plat::gfx
