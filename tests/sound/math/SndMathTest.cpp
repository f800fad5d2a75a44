/*
 * Checks the sound math helpers against fixed numbers, some of which record approximations instead
 * of exact mathematics. Most cases run through tables of input and expected value, streaming the
 * input so that a failure names its row. Vectors and matrices are also multiplied with an operand
 * as the output, since callers may rely on that aliasing. No state is shared between the tests.
 */
#include "sound/core/math/SndMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SndMathTest, DecibelsToLinear) {
  const std::pair<float, float> cases[] = {
      {-6.0f, 0.501187f}, // 10^-0.3, an entry of the table
      {-6.5f, 0.473936f}, // halfway between the entries for -7 and -6
      {-20.0f, 0.1f},     {-96.0f, 1.5849e-5f}, {-96.3f, 0.0f}, {-100.0f, 0.0f},
      {0.0f, 1.0f},       {3.0f, 1.0f},         {-1e-7f, 1.0f},
  };
  // The tolerance tells the table from the formula: at -6.5 dB the mean of the two entries is
  // 0.473936, while the exact power would be about 0.47315.
  for (const auto& [db, gain] : cases) {
    EXPECT_NEAR(SndMath::dBToLin(db), gain, 1e-5f) << db;
  }
  EXPECT_EQ(SndMath::dBToLin(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(SndMathTest, FastLog10) {
  const std::pair<float, float> cases[] = {
      {1.0f, 0.0f},      {0.5f, -0.30103f}, {0.25f, -0.60206f},
      {1.5f, 0.176034f}, {0.1f, -1.0f},     {0.0f, -38.2308f},
  };
  // Zero must give a finite value: -38.2308 is -127 times log10(2), not minus infinity.
  for (const auto& [x, expected] : cases) {
    EXPECT_NEAR(SndMath::FastLog10(x), expected, 2e-3f) << x;
  }
}

TEST(SndMathTest, DegreesToRadians) {
  EXPECT_NEAR(SndMath::ToRadians(180.0f), 3.14159265f, 1e-5f);
  EXPECT_NEAR(SndMath::ToRadians(90.0f), 1.5707963f, 1e-5f);
  // Only the number of whole turns comes off, not 360 degrees per turn.
  EXPECT_NEAR(SndMath::ToRadians(360.0f), 359.0f * 0.017453292f, 1e-5f);
  // Here -2 turns come off, so -720 becomes -718.
  EXPECT_NEAR(SndMath::ToRadians(-720.0f), -718.0f * 0.017453292f, 1e-4f);
}

TEST(SndMathTest, Vectors) {
  const SndVector x{1, 0, 0};
  const SndVector y{0, 1, 0};
  SndVector out{};
  EXPECT_EQ(&SndMath::CrossProduct(x, y, out), &out);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 1.0f);
  SndVector a{2, 3, 4};
  const SndVector b{5, 6, 7};
  // All three results need the old a: writing a.x = -3 before a.y is computed would spoil 4 * 5 -
  // 2 * 7.
  SndMath::CrossProduct(a, b, a); // in place
  EXPECT_EQ(a.x, 3 * 7 - 4 * 6);
  EXPECT_EQ(a.y, 4 * 5 - 2 * 7);
  EXPECT_EQ(a.z, 2 * 6 - 3 * 5);

  EXPECT_EQ(SndMath::DotProduct({1, 2, 3}, {4, -5, 6}), 12.0f);
  EXPECT_EQ(SndMath::Magnitude({3, 4, 0}), 5.0f);
  EXPECT_EQ(SndMath::Distance({1, 1, 1}, {1, 4, 5}), 5.0f);

  SndVector v{0, 3, 4};
  SndMath::Normalize(v);
  EXPECT_FLOAT_EQ(v.y, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  SndVector zero{0, 0, 0};
  // A zero vector has no length to divide by, so it must stay zero instead of turning into NaN.
  SndMath::Normalize(zero);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_FALSE(std::isnan(zero.y));
}

TEST(SndMathTest, InterpolateClamped) {
  const std::pair<float, float> cases[] = {{-1, 10}, {0, 10}, {1, 15}, {2, 20}, {3, 20}};
  for (const auto& [x, y] : cases) {
    EXPECT_EQ(SndMath::InterpolateClamped(0, 10, 2, 20, x), y) << x;
  }
  // With both ends at 1, x = 1 takes the lower end's value and anything above takes the upper's.
  EXPECT_EQ(SndMath::InterpolateClamped(1, 10, 1, 20, 1), 10.0f) << "an empty range never divides";
  EXPECT_EQ(SndMath::InterpolateClamped(1, 10, 1, 20, 2), 20.0f);
}

TEST(SndMathTest, MatrixProduct) {
  float a[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  const float b[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}; // rotates the columns
  float out[3][3];
  SndMath::MatrixMul3by3(a, b, out);
  const float expected[3][3] = {{3, 1, 2}, {6, 4, 5}, {9, 7, 8}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(out[r][c], expected[r][c]) << r << "," << c;
    }
  }
  // Each result row needs its whole old row, so storing 3 over a[0][0] too early would break the
  // rest of row 0.
  SndMath::MatrixMul3by3(a, b, a); // in place
  EXPECT_EQ(a[2][0], 9.0f);
  EXPECT_EQ(a[0][2], 2.0f);
}

TEST(SndMathTest, BufferMilliseconds) {
  EXPECT_EQ(SndMath::BufferMilliseconds(48000), 21u);
  EXPECT_EQ(SndMath::BufferMilliseconds(24000), 42u);
  EXPECT_EQ(SndMath::BufferMilliseconds(44100), 23u);
  EXPECT_EQ(SndMath::BufferMilliseconds(0), 0u);
}

} // namespace
