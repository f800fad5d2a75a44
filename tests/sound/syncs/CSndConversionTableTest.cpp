/*
 * Gives curves to a conversion table and compares its answers, first as plain numbers from
 * Convert, then as switch IDs from ConvertInt. Set has to accept the points before either call can
 * use them, and a refused Set leaves the table empty. The expected values pin down the order of
 * points, clamping past both ends, segment shapes, infinite ends and the dB and frequency scales.
 * ConvertInt reads the y field as the bits of an integer, which is why its curves are built with
 * IdPoint.
 */
#include "sound/core/syncs/CSndConversionTable.h"

#include "support/sound/SndTablesFixture.h"

#include <bit>
#include <limits>
#include <vector>

namespace {

// A point with this x is dropped as long as another point has a real x. When none has, the last
// point stands: y values 3 and 7 give 7.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Subtracting an infinite start and dividing by an infinite width gives NaN, so a segment from
// minus infinity needs an answer of its own: finite inputs take the value at its end. Between two
// infinite ends the answer is halfway, 0.5 for 0 and 1.
constexpr float kInf = std::numeric_limits<float>::infinity();

using CSndConversionTableTest = quill::test::SndTablesFixture;

struct ConvertCase {
  float x;
  float y;
};

struct CurveCase {
  const char* name;
  // A point's shape governs the segment to its right. With Log3 rising from 0 to 1, x 5 of 10
  // gives 1 - 0.5^3 = 0.875; with Exp3 falling back to 0, the next midpoint gives 1 - 0.5^3 again.
  std::vector<SndRTPCGraphPoint> points;
  // A scaling changes the space in which points are joined, while y goes in and comes out in dB or
  // Hz. On the mirrored dB curve x 0.25 lies halfway from the bottom to 0 dB and gives 20 *
  // log10(0.5) = -6.0206, not -48.15. On the frequency curve a third of the way from 20 to 20000
  // is one decade of three: 200.
  uint32_t scaling;
  std::vector<ConvertCase> checks;
};

TEST_F(CSndConversionTableTest, Convert) {
  // The span from -3e38 to 3e38 is 6e38, more than a float can hold, so the position in that
  // segment cannot come from a plain float subtraction of its ends.
  const CurveCase cases[] = {
      {"linear",
       {{0, 0, SndCurve_Linear}, {100, 1, SndCurve_Linear}},
       SndCurveScaling_None,
       {{25, 0.25f}, {-5, 0}, {150, 1}, {0, 0}, {100, 1}, {50, 0.5f}}},
      {"constant segment",
       {{0, 3, SndCurve_Constant}, {10, 7, SndCurve_Linear}},
       SndCurveScaling_None,
       {{0.1f, 3}, {5, 3}, {9.9f, 3}, {10, 7}}},
      {"s-curve midpoint",
       {{0, 10, SndCurve_SCurve}, {10, 30, SndCurve_Linear}},
       SndCurveScaling_None,
       {{5, 20}}},
      {"shape of the left point",
       {{0, 0, SndCurve_Log3}, {10, 1, SndCurve_Exp3}, {20, 0, SndCurve_Linear}},
       SndCurveScaling_None,
       {{5, 0.875f}, {10, 1}, {15, 0.875f}, {25, 0}}},
      {"equal x takes the first point there",
       {{0, 0, SndCurve_Linear},
        {10, 1, SndCurve_Linear},
        {10, 5, SndCurve_Linear},
        {20, 5, SndCurve_Linear}},
       SndCurveScaling_None,
       {{10, 1}, {10.5f, 5}}},
      {"one point", {{4, 9, SndCurve_Linear}}, SndCurveScaling_None, {{-100, 9}, {4, 9}, {100, 9}}},
      // Points as a tool may list them: put in order of x, equal x kept in their order.
      {"last point first",
       {{100, 1, SndCurve_Linear}, {0, 0, SndCurve_Linear}},
       SndCurveScaling_None,
       {{25, 0.25f}, {-5, 0}, {150, 1}}},
      {"out of order, equal x keep their order",
       {{20, 5, SndCurve_Linear},
        {10, 1, SndCurve_Linear},
        {0, 0, SndCurve_Linear},
        {10, 5, SndCurve_Linear}},
       SndCurveScaling_None,
       {{5, 0.5f}, {10, 1}, {10.5f, 5}, {30, 5}}},
      {"an x of no number left out",
       {{0, 0, SndCurve_Linear}, {kNaN, 50, SndCurve_Linear}, {10, 1, SndCurve_Linear}},
       SndCurveScaling_None,
       {{5, 0.5f}, {20, 1}}},
      {"every x of no number",
       {{kNaN, 3, SndCurve_Linear}, {kNaN, 7, SndCurve_Linear}},
       SndCurveScaling_None,
       {{0, 7}, {kNaN, 7}}},
      {"span past the largest float",
       {{-3e38f, 0, SndCurve_Linear}, {3e38f, 1, SndCurve_SCurve}},
       SndCurveScaling_None,
       {{0, 0.5f}, {1.5e38f, 0.75f}}},
      {"to infinity",
       {{0, 2, SndCurve_Linear}, {kInf, 1, SndCurve_Linear}},
       SndCurveScaling_None,
       {{5, 2}, {1e30f, 2}}},
      // Every input lies infinitely far from minus infinity and a finite way from the end.
      {"from minus infinity",
       {{-kInf, 2, SndCurve_Linear}, {0, 1, SndCurve_Linear}},
       SndCurveScaling_None,
       {{-5, 1}, {-1e30f, 1}, {0, 1}, {-kInf, 2}}},
      {"from minus infinity, shaped",
       {{-kInf, 2, SndCurve_SCurve}, {0, 1, SndCurve_Linear}},
       SndCurveScaling_None,
       {{-5, 1}}},
      {"from minus to plus infinity",
       {{-kInf, 0, SndCurve_Linear}, {kInf, 1, SndCurve_Linear}},
       SndCurveScaling_None,
       {{0, 0.5f}, {-1e30f, 0.5f}}},
      {"mirrored dB scale",
       {{0, -96.3f, SndCurve_Linear}, {1, 96.3f, SndCurve_Linear}},
       SndCurveScaling_Db,
       {{0.5f, 0}, {0.25f, -6.0206f}, {0.75f, 6.0206f}, {2, 96.3f}}},
      {"frequency scale",
       {{0, 20, SndCurve_Linear}, {1, 20000, SndCurve_Linear}},
       SndCurveScaling_Frequency,
       {{0, 20}, {1, 20000}, {6660.0f / 19980.0f, 200}}},
      {"unclamped dB scale stays on the table",
       {{0, 0, SndCurve_Linear}, {1, 500, SndCurve_Linear}},
       SndCurveScaling_DbUnclamped,
       {{1, 96.3f}, {0, 0}}},
  };
  for (const auto& c : cases) {
    // The failure message below prints just x, so the trace supplies the name of the curve.
    SCOPED_TRACE(c.name);
    CSndConversionTable curve;
    ASSERT_EQ(curve.Set(c.points.data(), static_cast<uint32_t>(c.points.size()), c.scaling), SND_Success);
    for (const auto& check : c.checks) {
      // The margin is 0.05 plus a thousandth of the expected value: about 0.05 around 0.25, but
      // 20.05 around 20000, where the way through a logarithm costs more precision.
      EXPECT_NEAR(curve.Convert(check.x), check.y, 0.05f + 1e-3f * std::abs(check.y)) << "x " << check.x;
    }
  }
}

TEST_F(CSndConversionTableTest, SetCopiesAndRefuses) {
  CSndConversionTable curve;
  EXPECT_EQ(curve.Convert(42.5f), 42.5f) << "no points: the input itself";
  std::vector<SndRTPCGraphPoint> points = {{0, 0, SndCurve_Linear}, {1, 2, SndCurve_Linear}};
  ASSERT_EQ(curve.Set(points.data(), 2, SndCurveScaling_None), SND_Success);
  points[1].y = 100; // the curve keeps its own copy
  // Halfway between 0 and 2. A table that still pointed at the caller's vector would answer 50.
  EXPECT_FLOAT_EQ(curve.Convert(0.5f), 1.0f);

  // Refusing zero points is not a no-op: it also drops the two points and the scaling set before.
  EXPECT_EQ(curve.Set(points.data(), 0, SndCurveScaling_Db), SND_InvalidParameter);
  EXPECT_EQ(curve.Count(), 0u) << "the old points are gone";
  EXPECT_EQ(curve.Scaling(), 0u);
  EXPECT_EQ(curve.Set(nullptr, 2, SndCurveScaling_None), SND_InvalidParameter);

  const SndMemPoolId pool = g_DefaultPoolId;
  // An invalid default pool makes the allocation inside Set fail. The check that follows is an
  // EXPECT, so the pool is put back even when it fails.
  g_DefaultPoolId = kSndInvalidPoolId;
  EXPECT_EQ(curve.Set(points.data(), 2, SndCurveScaling_None), SND_InsufficientMemory);
  g_DefaultPoolId = pool;
  EXPECT_EQ(curve.Count(), 0u);
}

// Stores the ID's bits in y without converting its value. Near 4000000000 neighbouring floats lie
// 256 apart, so a conversion would merge 4000000001 and 4000000003.
SndRTPCGraphPoint IdPoint(float x, uint32_t id, uint32_t shape) {
  return {x, std::bit_cast<float>(id), shape};
}

TEST_F(CSndConversionTableTest, ConvertIntReadsSwitchIds) {
  const std::vector<SndRTPCGraphPoint> points = {
      IdPoint(0, 100, SndCurve_Linear),          IdPoint(10, 300, SndCurve_Constant),
      IdPoint(20, 4000000001u, SndCurve_Linear), IdPoint(30, 4000000003u, SndCurve_SCurve),
      IdPoint(40, 0, SndCurve_Linear),
  };
  CSndConversionTable curve;
  ASSERT_EQ(curve.Set(points.data(), static_cast<uint32_t>(points.size()), SndCurveScaling_None),
            SND_Success);
  // Inputs before the first point and past the last are clamped to 100 and 0. Between 100 and 300,
  // x 7.5 of 10 gives 100 + 0.75 * 200 = 250, and the constant segment holds 300 at x 15.
  const std::pair<float, uint32_t> cases[] = {
      {-1, 100},         {0, 100},          {5, 200},          {7.5f, 250},
      {15, 300},         {20, 4000000001u}, {25, 4000000002u}, // interpolated in double precision
      {30, 4000000003u}, {99, 0},
  };
  for (const auto& [x, id] : cases) {
    EXPECT_EQ(curve.ConvertInt(x), id) << x;
  }
  // The S-curve segment from 4000000003 down to 0, in single precision, truncated.
  EXPECT_NEAR(static_cast<double>(curve.ConvertInt(35)), 2000000000.0, 300.0);
}

// A switch curve from minus infinity: every input takes the value at the segment's end,
// as a curve of volumes does, rather than the switch ID 0 of a position of no number.
TEST_F(CSndConversionTableTest, ConvertIntFromMinusInfinityTakesTheSegmentsEnd) {
  // Linear segments are interpolated in double and the S-curve in single precision, so both need
  // the check.
  for (const uint32_t shape : {SndCurve_Linear, SndCurve_SCurve}) {
    const std::vector<SndRTPCGraphPoint> points = {IdPoint(-kInf, 100, shape), IdPoint(0, 300, shape)};
    CSndConversionTable curve;
    ASSERT_EQ(curve.Set(points.data(), static_cast<uint32_t>(points.size()), SndCurveScaling_None),
              SND_Success);
    EXPECT_EQ(curve.ConvertInt(-5), 300u) << "shape " << shape;
    EXPECT_EQ(curve.ConvertInt(-1e30f), 300u) << "shape " << shape;
  }
}

TEST_F(CSndConversionTableTest, ConvertIntOrdersPoints) {
  // Listed backwards on purpose: once sorted, x 5 lies between IDs 100 and 200 and gives 150.
  const std::vector<SndRTPCGraphPoint> points = {
      IdPoint(20, 300, SndCurve_Linear),
      IdPoint(10, 200, SndCurve_Linear),
      IdPoint(0, 100, SndCurve_Linear),
  };
  CSndConversionTable curve;
  ASSERT_EQ(curve.Set(points.data(), static_cast<uint32_t>(points.size()), SndCurveScaling_None),
            SND_Success);
  const std::pair<float, uint32_t> cases[] = {{-5, 100}, {5, 150}, {15, 250}, {30, 300}};
  for (const auto& [x, id] : cases) {
    EXPECT_EQ(curve.ConvertInt(x), id) << x;
  }
}

} // namespace
