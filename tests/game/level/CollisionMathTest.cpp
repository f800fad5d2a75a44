/*
 * Checks the collision geometry on plain values: capsules against each other, a segment against a
 * box face, reflection, the way out of a box, and the building of boxes. Functions with several
 * distinct outcomes run through tables of named cases, the others through a few direct calls.
 * Where a function writes to an output argument, the test first fills it with a marker that no row
 * expects, so it also shows when the output must be left alone.
 */
#include "game/level/CollisionMath.h"

#include "support/game/CollisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Allows a few units in the last place and takes -0 as equal to 0, which negated components can
// yield. A NaN on either side fails.
void ExpectVector(const CVector3& actual, const CVector3& expected) {
  EXPECT_FLOAT_EQ(actual.x, expected.x);
  EXPECT_FLOAT_EQ(actual.y, expected.y);
  EXPECT_FLOAT_EQ(actual.z, expected.z);
}

Capsule Upright(float x, float y, float z, float radius) {
  return Capsule{CVector3(x, y, z), CVector3(x, y + 40.0f, z), radius};
}

struct CapsuleCase {
  std::string name;
  Capsule a;
  Capsule b;
  CVector3 v;
  bool collide;
  CVector3 reflected; // both outputs, on contact
};

class CollideCapsulesTable : public ::testing::TestWithParam<CapsuleCase> {};

TEST_P(CollideCapsulesTable, ReflectsAboutTheLineBetweenTheBottoms) {
  const CapsuleCase& c = GetParam();
  const CVector3 untouched(7, 7, 7);
  CVector3 first = untouched;
  CVector3 second = untouched;
  // A wrong verdict ends the test here, as the outputs below are judged by which verdict was due.
  ASSERT_EQ(CollideCapsules(c.a, c.b, c.v, first, second), c.collide);
  if (c.collide) {
    ExpectVector(first, c.reflected);
    ExpectVector(second, c.reflected);
  } else {
    ExpectVector(first, untouched);
    ExpectVector(second, untouched);
  }
}

// Contact needs a distance below the sum of the radii: with 2 + 3, a distance of 5 is a miss and 4
// a hit. The result is v - 2(v.n)n, n being the direction between the bottoms: (1, 0, 1) with n
// along z gives (1, 0, -1), while (0, 0, 2) with n along x stays as it is. Coincident bottoms give
// no direction, so v is simply negated.
INSTANTIATE_TEST_SUITE_P(
    Table, CollideCapsulesTable,
    ::testing::Values(
        CapsuleCase{"apart", Upright(0, 0, 0, 2), Upright(10, 0, 0, 3), {1, 0, 0}, false, {}},
        CapsuleCase{
            "radii_summing_to_the_distance", Upright(0, 0, 0, 2), Upright(5, 0, 0, 3), {1, 0, 0}, false, {}},
        CapsuleCase{
            "overlapping_head_on", Upright(0, 0, 0, 2), Upright(4, 0, 0, 3), {1, 0, 0}, true, {-1, 0, 0}},
        CapsuleCase{
            "overlapping_glancing", Upright(0, 0, 0, 2), Upright(0, 0, 4, 3), {1, 0, 1}, true, {1, 0, -1}},
        CapsuleCase{"bottoms_decide_not_tops",
                    Capsule{CVector3(0, 0, 0), CVector3(100, 0, 0), 1},
                    Capsule{CVector3(1, 0, 0), CVector3(-100, 0, 0), 1},
                    {0, 0, 2},
                    true,
                    {0, 0, 2}},
        CapsuleCase{"coincident_bottoms_turn_back",
                    Upright(3, 0, 3, 2),
                    Upright(3, 0, 3, 2),
                    {2, 0, 1},
                    true,
                    {-2, 0, -1}},
        CapsuleCase{"coincident_bottoms_at_rest",
                    Upright(3, 0, 3, 2),
                    Upright(3, 0, 3, 2),
                    {0, 0, 0},
                    true,
                    {0, 0, 0}}),
    [](const ::testing::TestParamInfo<CapsuleCase>& info) { return info.param.name; });

struct SegmentCase {
  std::string name;
  CVector3 start;
  CVector3 end;
  CVector3 n;
  // The plane holds the points p with n.p = k, so (1, 0, 0) with 10 and (-1, 0, 0) with -10 both
  // describe x = 10.
  float k;
  bool hit;
  CVector3 point; // where the segment meets the plane, hit or not
  // False also when the segment stops short of the plane or starts past it; the row's point is
  // then ignored.
  bool meetsPlane = true;
};

class IntersectSegmentFaceTable : public ::testing::TestWithParam<SegmentCase> {};

// The face of a box from (0, 0, 0) to (10, 20, 10).
const CVector3 kBoxMinimum(0, 0, 0);
const CVector3 kBoxMaximum(10, 20, 10);

TEST_P(IntersectSegmentFaceTable, HitsOnlyWithinTheSegmentAndTheFace) {
  const SegmentCase& c = GetParam();
  CVector3 point(-1, -1, -1);
  // A miss can still fill in the point, when the plane is met outside the face, so only the
  // returned value tells a hit.
  EXPECT_EQ(IntersectSegmentFace(c.start, c.end, c.n, c.k, kBoxMinimum, kBoxMaximum, point), c.hit);
  // A segment that never meets the plane (a parallel one above all) leaves the point
  // as it was, rather than filling it with the result of a division by zero.
  ExpectVector(point, c.meetsPlane ? c.point : CVector3(-1, -1, -1));
}

// Comparisons with NaN are false, so a range check that rejects t < 0 or t > 1 would let a NaN t
// through; it has to accept only what lies within.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// With t = (k - n.start) / n.(end - start), going from x = 20 to 10 gives (10 - 20) / -10 = 1, and
// both ends of the range count as hits. The slanted plane is met at 14t = 7, so t = 0.5 and the
// point is (5, 5, 5); it lies within the box but is a miss, as the normal is along neither x nor
// z.
INSTANTIATE_TEST_SUITE_P(
    Table, IntersectSegmentFaceTable,
    ::testing::Values(
        // The face x = 10 faces +x: n = (1, 0, 0), k = 10.
        SegmentCase{"crossing_x_face", {0, 5, 5}, {20, 5, 5}, {1, 0, 0}, 10, true, {10, 5, 5}},
        SegmentCase{"ending_on_the_face_t_is_one", {20, 5, 5}, {10, 5, 5}, {1, 0, 0}, 10, true, {10, 5, 5}},
        SegmentCase{
            "starting_on_the_face_t_is_zero", {10, 5, 5}, {20, 5, 5}, {1, 0, 0}, 10, true, {10, 5, 5}},
        SegmentCase{"parallel_to_the_face", {0, 5, 5}, {0, 5, 20}, {1, 0, 0}, 10, false, {}, false},
        SegmentCase{"parallel_inside_the_plane", {10, 5, 0}, {10, 5, 20}, {1, 0, 0}, 10, false, {}, false},
        SegmentCase{"short_of_the_face", {0, 5, 5}, {9, 5, 5}, {1, 0, 0}, 10, false, {}, false},
        SegmentCase{"behind_the_start", {11, 5, 5}, {20, 5, 5}, {1, 0, 0}, 10, false, {}, false},
        SegmentCase{"past_the_face_in_z", {0, 5, 12}, {20, 5, 12}, {1, 0, 0}, 10, false, {10, 5, 12}},
        SegmentCase{"height_not_tested", {0, 500, 5}, {20, 500, 5}, {-1, 0, 0}, -10, true, {10, 500, 5}},
        // The face z = 0 faces -z: n = (0, 0, -1), k = 0.
        SegmentCase{"crossing_z_face", {4, 5, -5}, {4, 5, 5}, {0, 0, -1}, 0, true, {4, 5, 0}},
        SegmentCase{"past_the_face_in_x", {14, 5, -5}, {14, 5, 5}, {0, 0, -1}, 0, false, {14, 5, 0}},
        SegmentCase{"slanted_face_never_hits", {0, 5, 0}, {10, 5, 10}, {0.6f, 0, 0.8f}, 7, false, {5, 5, 5}},
        SegmentCase{"zero_plane_of_a_flat_box", {0, 5, 5}, {20, 5, 5}, {0, 0, 0}, 0, false, {}, false},
        SegmentCase{"broken_plane", {0, 5, 5}, {20, 5, 5}, {kNaN, 0, 0}, 10, false, {}, false}),
    [](const ::testing::TestParamInfo<SegmentCase>& info) { return info.param.name; });

// In the first call v.n = -2, so y becomes -2 + 4 = 2. A normal of either sign gives the same
// result, and a zero normal changes nothing.
TEST(CollisionMath, ReflectMirrorsAboutTheNormal) {
  ExpectVector(Reflect(CVector3(1, -2, 3), CVector3(0, 1, 0)), CVector3(1, 2, 3));
  ExpectVector(Reflect(CVector3(1, 0, 1), CVector3(-1, 0, 0)), CVector3(-1, 0, 1));
  ExpectVector(Reflect(CVector3(1, 2, 3), CVector3(0, 0, 0)), CVector3(1, 2, 3));
}

struct FaceCase {
  std::string name;
  CVector3 nearest; // a point of the box 0..10 x 0..20 x 0..30
  CVector3 normal;
};

class LeastPenetrationTable : public ::testing::TestWithParam<FaceCase> {};

TEST_P(LeastPenetrationTable, PushesOutThroughTheShallowestFace) {
  const CollisionBox box{CVector3(0, 0, 0), CVector3(10, 20, 30)};
  ExpectVector(LeastPenetrationNormal(box, GetParam().nearest), GetParam().normal);
}

// The depth is the distance from the point to each face: at (1, 10, 15) the near x face is 1 away
// and every other face at least 9, so the normal is -x. The two tie rows pin down the order in
// which equal depths are settled.
INSTANTIATE_TEST_SUITE_P(
    Faces, LeastPenetrationTable,
    ::testing::Values(FaceCase{"near_x_face", {1, 10, 15}, {-1, 0, 0}},
                      FaceCase{"far_x_face", {9, 10, 15}, {1, 0, 0}},
                      FaceCase{"top_face", {5, 19.5f, 15}, {0, 1, 0}},
                      FaceCase{"near_z_face", {5, 10, 0.5f}, {0, 0, -1}},
                      FaceCase{"far_z_face", {5, 10, 29.5f}, {0, 0, 1}},
                      // Equally deep behind both x faces: the far one wins.
                      FaceCase{"tie_goes_to_the_far_face", {5, 10, 15}, {1, 0, 0}},
                      // On the near x face and the near z face at once: x comes first.
                      FaceCase{"corner_takes_the_lower_axis", {0, 10, 0}, {-1, 0, 0}}),
    [](const ::testing::TestParamInfo<FaceCase>& info) { return info.param.name; });

// Each axis is clamped by itself: -5 rises to 0, 25 drops to 20 and 12 stays. A point inside comes
// back unchanged. The cube's size is half its edge, so 4 gives edges of 8.
TEST(CollisionMath, NearestPointAndCubeAround) {
  const CollisionBox box{CVector3(0, 0, 0), CVector3(10, 20, 30)};
  ExpectVector(NearestPointInBox(box, CVector3(-5, 25, 12)), CVector3(0, 20, 12));
  ExpectVector(NearestPointInBox(box, CVector3(3, 4, 5)), CVector3(3, 4, 5));
  EXPECT_EQ(CubeAround(CVector3(1, 2, 3), 4), (CollisionBox{CVector3(-3, -2, -1), CVector3(5, 6, 7)}));
}

// The arguments are x and z; the box reaches 30 to each side in x and 60 in z, and its height is
// fixed at 0 to 20.
TEST(CollisionMath, TriggerBoxSurroundsThePoint) {
  EXPECT_EQ(MakeTriggerBox(100, -50), (CollisionBox{CVector3(70, 0, -110), CVector3(130, 20, 10)}));
}

} // namespace
