/*
 * Checks the matrix, vector, quaternion and plane functions against results worked out by hand and
 * against identities that tie them to one another. The functions write through an output pointer,
 * so small helpers wrap them to return a matrix by value, which lets case tables hold finished
 * matrices. Points are multiplied by the tests' own code, so swapped rows and columns show up as a
 * wrong point. The tolerance is zero where the arithmetic is exact or nothing may change, and
 * small where sines, roots or divisions round. Singular matrices, zero lengths and collinear
 * points have fixed results too, which are pinned here.
 */
#include "platform/gfx/GfxMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace plat::gfx {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTol = 1e-5f;

// Sums in[i] * m[i][j] over the rows i, so the translation in row 3 counts only as far as w is
// non-zero. There is no divide by w: projected points come out in clip space.
Vec4 Transform(const Vec4& p, const Matrix& m) {
  const float in[4] = {p.x, p.y, p.z, p.w};
  float out[4] = {};
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      out[j] += in[i] * m.m[i][j];
    }
  }
  return {out[0], out[1], out[2], out[3]};
}

// A tolerance of 0 demands equal entries. The checks do not stop at the first difference, so a
// failure lists each entry that is off.
void ExpectMatrixNear(const Matrix& a, const Matrix& b, float tol, const std::string& what) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << what << " at [" << i << "][" << j << "]";
    }
  }
}

// Drops the pointer that f returns, so it suits calls that are sure to fill the matrix, not an
// inverse that may fail.
Matrix Make(const std::function<Matrix*(Matrix*)>& f) {
  Matrix m;
  f(&m);
  return m;
}

Matrix Identity() {
  return Make([](Matrix* m) { return MatrixIdentity(m); });
}

// With row vectors the left factor acts first: scaling by 2 and then moving by 10 takes x = 1 to
// 12, while the other order would give 22.
Matrix Mul(const Matrix& a, const Matrix& b) {
  Matrix m;
  MatrixMultiply(&m, a, b);
  return m;
}

// Points through elementary matrices, worked out by hand in the row-vector, left-handed
// convention: p' = p * M.
TEST(GfxMathTest, ElementaryMatricesMovePointsAsComputedByHand) {
  struct Case {
    std::string name;
    Matrix m;
    Vec4 in, expected;
  };
  // The perspective cases expect values before the divide by w. With near 1 and far 101 the depth
  // scale is 101 / 100 = 1.01, so z = 101 gives 101 * 1.01 - 1.01 = 101 and w = 101, a ratio of 1.
  // At z = 1 the same sum gives 0.
  const std::vector<Case> cases = {
      {"rotation x 90",
       Make([](Matrix* m) { return MatrixRotationX(m, kPi / 2); }),
       {0, 1, 0, 1},
       {0, 0, 1, 1}},
      {"rotation y 90",
       Make([](Matrix* m) { return MatrixRotationY(m, kPi / 2); }),
       {1, 0, 0, 1},
       {0, 0, -1, 1}},
      {"rotation z 90",
       Make([](Matrix* m) { return MatrixRotationZ(m, kPi / 2); }),
       {1, 0, 0, 1},
       {0, 1, 0, 1}},
      {"axis (0,2,0) 90, not of unit length",
       Make([](Matrix* m) {
         // The axis has length 2 and must be normalized inside the call: the expected point is the
         // one of the plain y rotation above.
         return MatrixRotationAxis(m, {0, 2, 0}, kPi / 2);
       }),
       {1, 0, 0, 1},
       {0, 0, -1, 1}},
      {"axis (1,1,1) 120 cycles the axes",
       Make([](Matrix* m) {
         // A third of a turn about the diagonal takes x to y, y to z and z to x.
         return MatrixRotationAxis(m, {1, 1, 1}, 2 * kPi / 3);
       }),
       {1, 0, 0, 1},
       {0, 1, 0, 1}},
      {"quaternion of z 90",
       Make([](Matrix* m) {
         // A quaternion holds half the angle, so a turn of 90 degrees is written with the sine and
         // cosine of 45.
         return MatrixRotationQuaternion(m, {0, 0, std::sin(kPi / 4), std::cos(kPi / 4)});
       }),
       {1, 0, 0, 1},
       {0, 1, 0, 1}},
      {"scaling", Make([](Matrix* m) { return MatrixScaling(m, 2, 3, 4); }), {1, 1, 1, 1}, {2, 3, 4, 1}},
      {"translation moves points",
       Make([](Matrix* m) { return MatrixTranslation(m, 1, 2, 3); }),
       {1, 1, 1, 1},
       {2, 3, 4, 1}},
      {"translation leaves directions",
       Make([](Matrix* m) { return MatrixTranslation(m, 1, 2, 3); }),
       {1, 1, 1, 0},
       {1, 1, 1, 0}},
      {"scale then translate",
       Mul(Make([](Matrix* m) { return MatrixScaling(m, 2, 2, 2); }),
           Make([](Matrix* m) { return MatrixTranslation(m, 10, 0, 0); })),
       {1, 1, 1, 1},
       {12, 2, 2, 1}},
      {"look at from -z",
       Make([](Matrix* m) {
         // View z is the distance ahead of the eye: the origin plane lies 5 in front of an eye at
         // z = -5.
         return MatrixLookAtLH(m, {0, 0, -5}, {0, 0, 0}, {0, 1, 0});
       }),
       {1, 0, 0, 1},
       {1, 0, 5, 1}},
      {"look at from +x",
       Make([](Matrix* m) {
         // Looking along -x with y up, the right-hand direction is +z, so the point's z of 1
         // becomes view x and its distance of 5 becomes view z.
         return MatrixLookAtLH(m, {5, 0, 0}, {0, 0, 0}, {0, 1, 0});
       }),
       {0, 2, 1, 1},
       {1, 2, 5, 1}},
      {"perspective near plane",
       Make([](Matrix* m) { return MatrixPerspectiveFovLH(m, kPi / 2, 2, 1, 101); }),
       {2, 1, 1, 1},
       {1, 1, 0, 1}},
      {"perspective far plane",
       Make([](Matrix* m) { return MatrixPerspectiveFovLH(m, kPi / 2, 2, 1, 101); }),
       {0, 0, 101, 1},
       {0, 0, 101, 101}},
      {"ortho corner",
       Make([](Matrix* m) { return MatrixOrthoLH(m, 200, 100, 0, 1); }),
       {100, 50, 1, 1},
       {1, 1, 1, 1}},
      {"ortho with near plane",
       Make([](Matrix* m) { return MatrixOrthoLH(m, 2, 2, 1, 3); }),
       {0, 0, 2, 1},
       {0, 0, 0.5f, 1}},
  };
  for (const Case& c : cases) {
    const Vec4 got = Transform(c.in, c.m);
    EXPECT_NEAR(got.x, c.expected.x, kTol) << c.name;
    EXPECT_NEAR(got.y, c.expected.y, kTol) << c.name;
    EXPECT_NEAR(got.z, c.expected.z, kTol) << c.name;
    EXPECT_NEAR(got.w, c.expected.w, kTol) << c.name;
  }
}

// The determinant is 2 * 4 * 8 = 64. The inverse's translation is the negated one divided by the
// scale: -1/2, -2/4 and -3/8. All of these are exact in binary, which is why the comparison can
// use tolerance 0.
TEST(GfxMathTest, InverseOfAHandComputedMatrix) {
  Matrix m = Identity();
  m.m[0][0] = 2;
  m.m[1][1] = 4;
  m.m[2][2] = 8;
  m.m[3][0] = 1;
  m.m[3][1] = 2;
  m.m[3][2] = 3;
  Matrix expected = Identity();
  expected.m[0][0] = 0.5f;
  expected.m[1][1] = 0.25f;
  expected.m[2][2] = 0.125f;
  expected.m[3][0] = -0.5f;
  expected.m[3][1] = -0.5f;
  expected.m[3][2] = -0.375f;
  Matrix inv;
  float det = 0;
  ASSERT_EQ(MatrixInverse(&inv, &det, m), &inv);
  EXPECT_FLOAT_EQ(det, 64.0f);
  ExpectMatrixNear(inv, expected, 0, "inverse");
  // In place.
  ASSERT_EQ(MatrixInverse(&m, nullptr, m), &m);
  // Input and output were the same matrix here, so the inverse may not overwrite entries it still
  // has to read; the determinant pointer may be null.
  ExpectMatrixNear(m, expected, 0, "inverse in place");
}

TEST(GfxMathTest, SingularMatricesAreReportedAndLeaveTheOutputAlone) {
  const std::vector<std::pair<std::string, Matrix>> cases = {
      {"zero", Matrix{}},
      {"flattened", Make([](Matrix* m) { return MatrixScaling(m, 1, 0, 1); })},
      {"two equal rows",
       [] {
         // Row 1 becomes (1, 0, 0, 0), a copy of row 0.
         Matrix m = Identity();
         m.m[1][0] = 1;
         m.m[1][1] = 0;
         return m;
       }()},
  };
  for (const auto& [name, m] : cases) {
    // The output starts as a recognisable translation and det as 1, so that a stray write to the
    // matrix or a determinant left unset would show.
    Matrix out = Make([](Matrix* o) { return MatrixTranslation(o, 7, 7, 7); });
    const Matrix before = out;
    float det = 1;
    EXPECT_EQ(MatrixInverse(&out, &det, m), nullptr) << name;
    EXPECT_EQ(det, 0.0f) << name;
    ExpectMatrixNear(out, before, 0, name);
  }
}

// Identities over a spread of matrices: M * M^-1 = I, (M^T)^T = M, a rotation's inverse
// is its transpose, and a rotation survives the trip through a quaternion (including
// half turns, where the quaternion's w is 0 and another branch of the conversion runs).
TEST(GfxMathTest, IdentitiesHoldForManyMatrices) {
  std::vector<std::pair<std::string, Matrix>> rotations;
  for (const float angle : {0.0f, 0.3f, 1.0f, kPi / 2, 2.5f, kPi, -kPi / 3}) {
    for (const Vec3 axis :
         {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{1, 2, 3}, Vec3{-1, 0.5f, 0.2f}}) {
      Matrix r;
      MatrixRotationAxis(&r, axis, angle);
      rotations.emplace_back("axis (" + std::to_string(axis.x) + "," + std::to_string(axis.y) + "," +
                                 std::to_string(axis.z) + ") angle " + std::to_string(angle),
                             r);
    }
  }
  for (const auto& [name, r] : rotations) {
    Quat q;
    QuaternionRotationMatrix(&q, r);
    // The quaternion's sign is left open, since q and -q give the same matrix. Its length and the
    // matrix it leads back to are what count.
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f) << name;
    Matrix back;
    MatrixRotationQuaternion(&back, q);
    ExpectMatrixNear(back, r, 1e-5f, name + ": through a quaternion");

    Matrix inv, transposed;
    ASSERT_NE(MatrixInverse(&inv, nullptr, r), nullptr) << name;
    MatrixTranspose(&transposed, r);
    ExpectMatrixNear(inv, transposed, 1e-5f, name + ": inverse is transpose");
  }

  // rotations[9] depends on the loop order above: five axes per angle, so index 9 is angle 0.3
  // about the last axis, (-1, 0.5, 0.2). Changing either list changes which rotation is used.
  std::vector<std::pair<std::string, Matrix>> general = {
      {"scale rotate translate",
       Mul(Mul(Make([](Matrix* m) { return MatrixScaling(m, 2, 0.5f, 3); }), rotations[9].second),
           Make([](Matrix* m) { return MatrixTranslation(m, 4, -5, 6); }))},
      {"view", Make([](Matrix* m) {
         return MatrixLookAtLH(m, {3, 40, -7}, {0, 0, 0}, {0, 1, 0});
       })},
      {"projection", Make([](Matrix* m) { return MatrixPerspectiveFovLH(m, kPi / 4, 4.0f / 3, 1, 2000); })},
      {"ortho", Make([](Matrix* m) { return MatrixOrthoLH(m, 1024, 768, 0, 1); })},
  };
  // Indices 1 and 2 are the view and the projection in the list above; the view stands on the left
  // because it is applied first.
  general.emplace_back("view projection", Mul(general[1].second, general[2].second));
  for (const auto& [name, m] : general) {
    Matrix inv;
    ASSERT_NE(MatrixInverse(&inv, nullptr, m), nullptr) << name;
    // The tolerance is wider than for rotations because these matrices mix large and small
    // entries, such as 2 / 1024 in the ortho matrix and 512 in its inverse.
    ExpectMatrixNear(Mul(m, inv), Identity(), 5e-4f, name + ": M * inverse");
    ExpectMatrixNear(Mul(inv, m), Identity(), 5e-4f, name + ": inverse * M");
    Matrix t;
    MatrixTranspose(&t, m);
    // Transposes in place, so a pair of entries must be swapped without losing either. Values are
    // only moved, hence the exact comparison below.
    MatrixTranspose(&t, t);
    ExpectMatrixNear(t, m, 0, name + ": transpose twice");
  }
}

TEST(GfxMathTest, AxisRotationMatchesTheQuaternionOfTheSameTurn) {
  for (const float angle : {0.5f, -2.0f, 3.0f}) {
    const Vec3 axis{0.3f, -0.4f, 0.5f};
    Vec3 n;
    Vec3Normalize(&n, axis);
    const float s = std::sin(angle / 2);
    Matrix fromAxis, fromQuat;
    MatrixRotationAxis(&fromAxis, axis, angle);
    // The quaternion of a turn is the unit axis times sin(angle / 2), with cos(angle / 2) as w. It
    // needs the normalized n, while the axis call above takes the raw axis.
    MatrixRotationQuaternion(&fromQuat, {n.x * s, n.y * s, n.z * s, std::cos(angle / 2)});
    ExpectMatrixNear(fromAxis, fromQuat, 1e-6f, "angle " + std::to_string(angle));
  }
  // A zero axis names no rotation at all.
  Matrix m;
  MatrixRotationAxis(&m, {0, 0, 0}, 1.0f);
  ExpectMatrixNear(m, Identity(), 0, "zero axis");
}

TEST(GfxMathTest, NormalizationKeepsZeroAtZero) {
  struct Case {
    Vec3 in, expected;
  };
  for (const Case& c :
       {Case{{3, 4, 0}, {0.6f, 0.8f, 0}}, Case{{0, 0, -2}, {0, 0, -1}}, Case{{0, 0, 0}, {0, 0, 0}}}) {
    Vec3 v = c.in;
    // Input and output are the same vector. For (3, 4, 0) the length 5 must still be used for y
    // after x was written, giving (0.6, 0.8, 0).
    Vec3Normalize(&v, v);
    EXPECT_NEAR(v.x, c.expected.x, kTol);
    EXPECT_NEAR(v.y, c.expected.y, kTol);
    EXPECT_NEAR(v.z, c.expected.z, kTol);
    EXPECT_FALSE(std::isnan(v.x));
  }
  Quat q;
  QuaternionNormalize(&q, {0, 0, 0, 2});
  EXPECT_FLOAT_EQ(q.w, 1);
  QuaternionNormalize(&q, {0, 0, 0, 0});
  EXPECT_EQ(q.x + q.y + q.z + q.w, 0.0f);

  struct PlaneCase {
    Plane in, expected;
  };
  // The length comes from the normal alone, but d is divided by it as well: (0, 3, 4) has length
  // 5, so d = 10 becomes 2. A zero normal clears d too.
  for (const PlaneCase& c :
       {PlaneCase{{0, 3, 4, 10}, {0, 0.6f, 0.8f, 2}}, PlaneCase{{0, 0, 0, 5}, {0, 0, 0, 0}}}) {
    Plane p;
    PlaneNormalize(&p, c.in);
    EXPECT_NEAR(p.a, c.expected.a, kTol);
    EXPECT_NEAR(p.b, c.expected.b, kTol);
    EXPECT_NEAR(p.c, c.expected.c, kTol);
    EXPECT_NEAR(p.d, c.expected.d, kTol);
  }
}

TEST(GfxMathTest, PlanesThroughThreePoints) {
  struct Case {
    std::string name;
    Vec3 p1, p2, p3;
    Plane expected;
  };
  // The normal follows (p2 - p1) x (p3 - p1): for the floor, (0, 0, 1) x (1, 0, 0) = (0, 1, 0).
  // Swapping the last two points flips the whole plane. d is minus the normal times a point, so
  // height 2 gives -2.
  const std::vector<Case> cases = {
      {"floor", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0, 0}},
      {"raised floor", {0, 2, 0}, {0, 2, 1}, {1, 2, 0}, {0, 1, 0, -2}},
      {"reversed order faces down", {0, 2, 0}, {1, 2, 0}, {0, 2, 1}, {0, -1, 0, 2}},
      {"slanted, normal of unit length",
       {1, 0, 0},
       {0, 1, 0},
       {0, 0, 1},
       {1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f), -1 / std::sqrt(3.0f)}},
      {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Plane p;
    PlaneFromPoints(&p, c.p1, c.p2, c.p3);
    EXPECT_NEAR(p.a, c.expected.a, kTol) << c.name;
    EXPECT_NEAR(p.b, c.expected.b, kTol) << c.name;
    EXPECT_NEAR(p.c, c.expected.c, kTol) << c.name;
    EXPECT_NEAR(p.d, c.expected.d, kTol) << c.name;
    // Whatever the normal's direction, the three points must lie on the plane; the all-zero plane
    // of collinear points meets this trivially.
    for (const Vec3& v : {c.p1, c.p2, c.p3}) {
      EXPECT_NEAR(p.a * v.x + p.b * v.y + p.c * v.z + p.d, 0.0f, kTol) << c.name;
    }
  }
}

TEST(GfxMathTest, SlerpFollowsTheShorterArc) {
  const Quat identity{0, 0, 0, 1};
  const Quat quarterY{0, std::sin(kPi / 4), 0, std::cos(kPi / 4)};
  const Quat eighthY{0, std::sin(kPi / 8), 0, std::cos(kPi / 8)};
  const Quat negatedQuarterY{-quarterY.x, -quarterY.y, -quarterY.z, -quarterY.w};
  struct Case {
    std::string name;
    Quat a, b;
    float t;
    Quat expected;
  };
  // The quarter turn is stored with a half angle of 45 degrees, its midpoint with 22.5. The
  // negated end has a negative dot product with the start, so it must be flipped first or the path
  // would take the long way round. Equal ends have no angle between them and must come back
  // unchanged.
  const std::vector<Case> cases = {
      {"start", identity, quarterY, 0, identity},
      {"end", identity, quarterY, 1, quarterY},
      {"halfway", identity, quarterY, 0.5f, eighthY},
      {"the same turn written negated", identity, negatedQuarterY, 0.5f, eighthY},
      {"equal ends", quarterY, quarterY, 0.3f, quarterY},
  };
  for (const Case& c : cases) {
    Quat q;
    QuaternionSlerp(&q, c.a, c.b, c.t);
    // q and -q are the same rotation.
    const float sign = (q.w * c.expected.w + q.y * c.expected.y) < 0 ? -1.0f : 1.0f;
    // The sign was taken from w and y alone, which is enough because the cases all turn about y
    // and have x and z at 0.
    EXPECT_NEAR(sign * q.x, c.expected.x, kTol) << c.name;
    EXPECT_NEAR(sign * q.y, c.expected.y, kTol) << c.name;
    EXPECT_NEAR(sign * q.z, c.expected.z, kTol) << c.name;
    EXPECT_NEAR(sign * q.w, c.expected.w, kTol) << c.name;
  }
}

} // namespace
} // namespace plat::gfx
