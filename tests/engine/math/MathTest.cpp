/*
 * Checks matrix and vector arithmetic against hand-worked numbers and against matrices built by
 * the plat::gfx functions. The matrix tests read a result in two ways: Transform sends a point
 * through it, and ExpectNear compares it element by element with a second matrix. Points are row
 * vectors, so in a product the left factor acts first and a translation sits in row 3; the
 * expected values rest on that convention. The remaining tests cover values at the edge of the
 * floats: infinities, NaN, a zero-length vector and a cosine just outside its range.
 */
#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace {

// Multiplies the row vector (x, y, z, w) by the matrix. With w = 1 row 3 is added in full, so
// translations show; w = 0 would leave them out.
plat::gfx::Vec4 Transform(const CMatrix& m, float x, float y, float z, float w = 1.0f) {
  const float p[4] = {x, y, z, w};
  float out[4] = {};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      out[c] += p[r] * m.m[r][c];
    }
  }
  return {out[0], out[1], out[2], out[3]};
}

// A tolerance of 0 demands equal values, and a NaN on either side fails at any tolerance.
void ExpectNear(const CMatrix& a, const plat::gfx::Matrix& b, float tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "element " << r << "," << c;
    }
  }
}

// A default matrix drops x, y and z but keeps w: (3, 4, 5, 2) becomes (0, 0, 0, 2). Code that
// composes onto a new matrix must therefore call SetIdentity first.
TEST(MatrixTest, DefaultIsNotTheIdentity) {
  const CMatrix m;
  const auto p = Transform(m, 3, 4, 5, 2);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.y, 0.0f);
  EXPECT_EQ(p.z, 0.0f);
  EXPECT_EQ(p.w, 2.0f);
}

TEST(MatrixTest, RotateYDegreesUsesTheSinglePrecisionFactor) {
  CMatrix m;
  m.SetIdentity();
  m.RotateYDegrees(90.0f);
  plat::gfx::Matrix expected;
  // The cosine of this angle is about -4.4e-8, so an angle one float step away would already
  // change the element and fail the exact comparison.
  plat::gfx::MatrixRotationY(&expected, 1.5707964f);
  ExpectNear(m, expected, 0.0f);
}

TEST(MatrixTest, PreOperationsActFirstAndPostOperationsLast) {
  const float half = std::numbers::pi_v<float> / 2;
  // Translate then RotateY: the rotation acts first on a point, then the translation.
  CMatrix pre;
  pre.SetIdentity();
  pre.Translate(1, 0, 0);
  pre.RotateY(half);
  plat::gfx::Matrix r;
  plat::gfx::Matrix t;
  plat::gfx::Matrix expected;
  plat::gfx::MatrixRotationY(&r, half);
  plat::gfx::MatrixTranslation(&t, 1, 0, 0);
  // Rotation is the left factor although Translate was called first: (1,0,0) turns to (0,0,-1),
  // then moves to (1,0,-1).
  plat::gfx::MatrixMultiply(&expected, r, t);
  ExpectNear(pre, expected, 1e-6f);

  // A post-translation moves the point after rotating it.
  CMatrix post;
  post.SetIdentity();
  post.RotateY(half);
  post.PostTranslate(0, 0, 5);
  const auto p = Transform(post, 1, 0, 0);
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.z, 4.0f, 1e-6f); // (1,0,0) turns to (0,0,-1), then moves by 5
}

TEST(MatrixTest, LerpAndInterpolateEnds) {
  CMatrix a;
  a.SetIdentity();
  a.RotateY(0.7f);
  a.Scale(2, 3, 4); // S * R: each row a scaled rotation row
  a.PostTranslate(1, 2, 3);
  CMatrix b;
  b.SetIdentity();
  b.RotateX(-0.4f);
  b.PostTranslate(-5, 6, 7);

  CMatrix out;
  // The argument is the start and the object the end: 0 gives a, 1 gives b. Half-way, x lies
  // between 1 and -5, at -2.
  b.Lerp(a, 0.0f, out);
  ExpectNear(out, a, 0.0f);
  b.Lerp(a, 1.0f, out);
  ExpectNear(out, b, 1e-6f);
  b.Lerp(a, 0.5f, out);
  EXPECT_FLOAT_EQ(out.m[3][0], -2.0f);

  // Here the start comes first, the reverse of the roles in Lerp.
  CMatrix::Interpolate(a, b, 0.0f, out);
  ExpectNear(out, a, 1e-2f); // the one-step row lengths are off by up to about 0.2 %
  CMatrix::Interpolate(a, b, 1.0f, out);
  ExpectNear(out, b, 1e-2f);
  CMatrix::Interpolate(a, b, 0.5f, out);
  EXPECT_FLOAT_EQ(out.m[3][0], -2.0f);
  EXPECT_FLOAT_EQ(out.m[3][3], 1.0f);
}

TEST(MatrixTest, SelfAssignmentKeepsValues) {
  CMatrix m;
  m.SetIdentity();
  m.Translate(1, 2, 3);
  const CMatrix before(m);
  CMatrix& alias = m;
  m = alias;
  ExpectNear(m, before, 0.0f);

  CVector3 v(1, 2, 3);
  CVector3& valias = v;
  v = valias;
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.z, 3.0f);
}

// A matrix is finite while every one of its sixteen elements is: each kind of value
// that is not, and the extremes that still are, at every place.
struct FiniteCase {
  // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  float value;
};

class MatrixFiniteTest : public ::testing::TestWithParam<FiniteCase> {};

TEST_P(MatrixFiniteTest, OneElementDecidesAtEveryPlace) {
  const float value = GetParam().value;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      CMatrix m;
      m.SetIdentity();
      // The other fifteen elements stay finite, so this one alone decides the answer.
      m.m[r][c] = value;
      EXPECT_EQ(m.IsFinite(), std::isfinite(value)) << "element " << r << "," << c;
    }
  }
}

// The largest floats must count as finite; a check that squared them would overflow to infinity.
INSTANTIATE_TEST_SUITE_P(
    Values, MatrixFiniteTest,
    ::testing::Values(FiniteCase{"Infinity", std::numeric_limits<float>::infinity()},
                      FiniteCase{"NegativeInfinity", -std::numeric_limits<float>::infinity()},
                      FiniteCase{"QuietNaN", std::numeric_limits<float>::quiet_NaN()},
                      FiniteCase{"NegativeNaN", -std::numeric_limits<float>::quiet_NaN()},
                      FiniteCase{"SignalingNaN", std::numeric_limits<float>::signaling_NaN()},
                      FiniteCase{"Largest", std::numeric_limits<float>::max()},
                      FiniteCase{"NegativeLargest", std::numeric_limits<float>::lowest()},
                      FiniteCase{"Subnormal", std::numeric_limits<float>::denorm_min()},
                      FiniteCase{"NegativeZero", -0.0f}),
    [](const ::testing::TestParamInfo<FiniteCase>& info) { return std::string(info.param.name); });

TEST(VectorTest, Operations) {
  const CVector3 a(1, 2, 3);
  const CVector3 b(4, 5, 6);
  EXPECT_EQ(CVector3::Dot(a, b), 32.0f);
  // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
  const CVector3 c = CVector3::Cross(a, b);
  EXPECT_EQ(c.x, -3.0f);
  EXPECT_EQ(c.y, 6.0f);
  EXPECT_EQ(c.z, -3.0f);
  const CVector3 d = b - a;
  EXPECT_EQ(d.x, 3.0f);
  const CVector3 e = a * 2.0f;
  EXPECT_EQ(e.z, 6.0f);
  EXPECT_FLOAT_EQ(CVector3(3, 4, 0).Length(), 5.0f);
  const CVector3 n = CVector3(0, 0, 2).GetNormalized();
  EXPECT_FLOAT_EQ(n.z, 1.0f);
  CVector3 zero(0, 0, 0);
  // Dividing by the zero length would give NaN; the vector must stay zero.
  zero.Normalize();
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
}

TEST(VectorTest, AcosNeverTurnsToNaN) {
  struct Case {
    float x;
    float expected;
  };
  const float pi = std::numbers::pi_v<float>;
  // Inputs beyond 1 or -1 take the angle of the nearer end, and NaN gives 0; a plain acos returns
  // NaN for all of these.
  const Case cases[] = {
      {1.0f, 0.0f},      {1.0000001f, 0.0f}, // a rounded dot product of unit vectors
      {-1.0000001f, pi}, {5.0f, 0.0f},       {0.0f, pi / 2}, {std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& c : cases) {
    const float angle = AcosFloat(c.x);
    EXPECT_FALSE(std::isnan(angle)) << c.x;
    EXPECT_NEAR(angle, c.expected, 1e-6f) << c.x;
  }
}

} // namespace
