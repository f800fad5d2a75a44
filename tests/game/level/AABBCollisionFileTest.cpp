/*
 * Checks that the collision file reader turns bytes back into boxes and copes with files that do
 * not match their own count. The tests write boxes with the tools' writer, read them back and
 * compare the boxes, their order and the returned verdict. Damage comes from a false count or from
 * bytes cut off the end, odd corners from the boxes themselves. A turned or left-out box does not
 * make the verdict false.
 */
#include "game/level/AABBCollisionFile.h"
#include "tools/formats/AABBCollisionWriter.h"

#include "support/game/CollisionTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// The eighteen numbers all differ in size, so a float read into the wrong place shows, and each
// minimum lies below its maximum, so no box here gets turned.
const std::vector<tools::AABBCollisionBox> kThree = {
    {{0, 1, 2}, {3, 4, 5}}, {{-6, -7, -8}, {9, 10, 11}}, {{12, 13, 14}, {15, 16, 17}}};

struct ReadCase {
  std::string name;
  std::optional<std::int32_t> count; // written in place of 3
  std::size_t cut;                   // bytes taken off the end
  std::size_t boxes;                 // whole boxes kept
  bool complete;
};

class AABBCollisionRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AABBCollisionRead, KeepsTheWholeBoxesItHas) {
  const ReadCase& c = GetParam();
  std::vector<std::uint8_t> bytes = tools::WriteAABBCollision(kThree, c.count);
  // The subtraction is unsigned, so a cut must not exceed the 76 bytes of the file.
  bytes.resize(bytes.size() - c.cut);
  // Starts with five boxes, more than any row expects, so a reader that kept or added to the old
  // contents fails the size check.
  PoolVector<CollisionBox> out(5);
  EXPECT_EQ(ReadAABBCollision(bytes, out), c.complete);
  ASSERT_EQ(out.size(), c.boxes);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const tools::AABBCollisionBox& b = kThree[i];
    EXPECT_EQ(out[i], (CollisionBox{CVector3(b.minimum[0], b.minimum[1], b.minimum[2]),
                                    CVector3(b.maximum[0], b.maximum[1], b.maximum[2])}))
        << i;
  }
}

// A file is a 4-byte count and 24 bytes a box, here 4 + 3 * 24 = 76. Cutting 20 leaves 56: the
// count, two boxes and one float of the third, which is dropped. Data beyond the count is no
// error, but too little data or a negative count is.
INSTANTIATE_TEST_SUITE_P(Table, AABBCollisionRead,
                         ::testing::Values(ReadCase{"three_boxes", {}, 0, 3, true},
                                           ReadCase{"count_zero", 0, 0, 0, true},
                                           ReadCase{"count_below_the_data", 2, 0, 2, true},
                                           ReadCase{"count_beyond_the_data", 1000, 0, 3, false},
                                           ReadCase{"largest_count", 0x7FFFFFFF, 0, 3, false},
                                           ReadCase{"last_box_cut_short", {}, 1, 2, false},
                                           ReadCase{"last_box_cut_to_one_float", {}, 20, 2, false},
                                           ReadCase{"negative_count", -1, 0, 0, false},
                                           ReadCase{"only_the_count", {}, 72, 0, false},
                                           ReadCase{"count_cut_short", {}, 74, 0, false},
                                           ReadCase{"empty_file", {}, 76, 0, false}),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Two opposite corners in the other order name the same box; the first box is right.
TEST(AABBCollisionRead, ABoxWithItsCornersTheOtherWayAboutIsTheBoxBetweenThem) {
  const std::vector<tools::AABBCollisionBox> boxes = {
      {{0, 1, 2}, {3, 4, 5}}, {{3, 4, 5}, {0, 1, 2}}, {{0, 4, 2}, {3, 1, 5}}, {{3, 1, 2}, {0, 4, 5}}};
  PoolVector<CollisionBox> out;
  std::size_t turned = 99;
  EXPECT_TRUE(ReadAABBCollision(tools::WriteAABBCollision(boxes), out, &turned));
  // Counts boxes, not swapped axes: the second box has three axes swapped, the third only y and
  // the fourth only x.
  EXPECT_EQ(turned, 3u);
  ASSERT_EQ(out.size(), 4u);
  for (const CollisionBox& box : out) {
    EXPECT_EQ(box, (CollisionBox{CVector3(0, 1, 2), CVector3(3, 4, 5)}));
  }
}

// A corner that is not a finite number, or at the greatest float (a bound "to infinity"
// where the tool has none, or the box of a mesh without vertices), bounds no wall: the
// box is left out and counted, the boxes around it kept in their order.
TEST(AABBCollisionRead, ABoxWhoseCornersAreNotAllFiniteIsLeftOut) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  constexpr float kGreatest = std::numeric_limits<float>::max();
  const std::vector<tools::AABBCollisionBox> boxes = {
      {{0, 1, 2}, {3, 4, 5}},
      {{kNaN, 1, 2}, {3, 4, 5}},
      {{-kInfinity, 1, 2}, {kInfinity, 4, 5}},
      {{0, 1, 2}, {3, kNaN, 5}},
      {{6, 7, 8}, {9, 10, 11}},
      {{0, 1, -kInfinity}, {3, 4, 5}},
      {{-kGreatest, 1, 2}, {3, 4, 5}},
      {{0, 1, 2}, {3, 4, kGreatest}},
      {{kGreatest, kGreatest, kGreatest}, {-kGreatest, -kGreatest, -kGreatest}}};
  PoolVector<CollisionBox> out;
  std::size_t unbounded = 0;
  EXPECT_TRUE(ReadAABBCollision(tools::WriteAABBCollision(boxes), out, nullptr, &unbounded));
  EXPECT_EQ(unbounded, 7u);
  EXPECT_EQ(out, (PoolVector<CollisionBox>{CollisionBox{CVector3(0, 1, 2), CVector3(3, 4, 5)},
                                           CollisionBox{CVector3(6, 7, 8), CVector3(9, 10, 11)}}));
}

} // namespace
