/*
 * Exercises the quadtree that sorts collision boxes into leaves by their x and z extent. Build
 * splits the world three times into 64 leaves and puts each box into every leaf it touches, and a
 * query gathers the boxes of the leaves it meets, each once. Tests look either at query results
 * or, through ForEachLeaf, at the leaves themselves, since a box missing from one leaf could go
 * unseen in a query. Boxes are compared by value, which is what lets equal ones merge and a
 * removal find its box. Further cases cover unbuilt trees, worlds at the limits of float and
 * memory use over repeated builds.
 */
#include "game/level/LevelQuadTree.h"

#include "support/game/CollisionTestSupport.h"
#include "support/game/PoolUse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using quill::test::FloorBox;
using quill::test::ForEachLeaf;
using ::testing::UnorderedElementsAreArray;

// A level 80 across in x and z from the origin: leaves of 10 by 10.
const CollisionBox kWorld = FloorBox(0, 0, 80, 80);

// The tree takes and fills pool vectors, which the tests build from plain lists through this
// helper.
PoolVector<CollisionBox> Boxes(std::initializer_list<CollisionBox> boxes) {
  return PoolVector<CollisionBox>(boxes.begin(), boxes.end());
}

// One list per leaf, empty ones included, in the order of the walk. Comparing two such results
// shows a change in any leaf, even one that no query would reveal.
std::vector<std::vector<CollisionBox>> LeafContents(const LevelQuadTree& tree) {
  std::vector<std::vector<CollisionBox>> contents;
  ForEachLeaf(tree.Root(),
              [&](const QuadTreeNode& leaf) { contents.emplace_back(leaf.boxes.begin(), leaf.boxes.end()); });
  return contents;
}

struct QueryCase {
  std::string name;
  std::vector<CollisionBox> boxes;
  CollisionBox query;
  // The order here does not matter, as the comparison ignores it.
  std::vector<CollisionBox> found;
};

class QuadTreeQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QuadTreeQuery, FindsEachMeetingBoxOnce) {
  const QueryCase& c = GetParam();
  LevelQuadTree tree;
  tree.Build(kWorld, PoolVector<CollisionBox>(c.boxes.begin(), c.boxes.end()));
  // Starts the output with a box that no case uses, so a query that added to the list instead of
  // replacing it would fail.
  PoolVector<CollisionBox> out = Boxes({FloorBox(-9, -9, -8, -8)});
  EXPECT_EQ(tree.QueryBoxes(c.query, out), !c.found.empty());
  EXPECT_THAT(std::vector<CollisionBox>(out.begin(), out.end()), UnorderedElementsAreArray(c.found));
}

// With leaves 10 wide, this box crosses the edge at x = 10 and lies in two leaves. The next one
// lies only in the second, and the third ends exactly on the edge.
const CollisionBox kAcrossTwoLeaves = FloorBox(5, 1, 15, 2);
const CollisionBox kInSecondLeaf = FloorBox(12, 3, 13, 4);
const CollisionBox kOnLeafEdge = FloorBox(5, 5, 10, 6);

// Touching counts as meeting: the query from (13, 4) shares only a corner with the box that ends
// there. The query from x = 11 to 19 stays within the second leaf and still finds the box that
// starts in the first, because each touched leaf holds it. The box at 100 touches no leaf, so even
// a query that covers it finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, QuadTreeQuery,
    ::testing::Values(
        QueryCase{"box_across_two_leaves_once",
                  {kAcrossTwoLeaves, kInSecondLeaf},
                  FloorBox(0, 0, 20, 5),
                  {kAcrossTwoLeaves, kInSecondLeaf}},
        QueryCase{"second_leaf_alone_still_gives_both",
                  {kAcrossTwoLeaves, kInSecondLeaf},
                  FloorBox(11, 0, 19, 5),
                  {kAcrossTwoLeaves, kInSecondLeaf}},
        QueryCase{"query_touching_box_edge", {kInSecondLeaf}, FloorBox(13, 4, 14, 5), {kInSecondLeaf}},
        QueryCase{"query_touching_box_on_leaf_edge", {kOnLeafEdge}, FloorBox(10, 5, 10.5f, 6), {kOnLeafEdge}},
        QueryCase{
            "query_apart_finds_nothing", {kAcrossTwoLeaves, kInSecondLeaf}, FloorBox(30, 30, 40, 40), {}},
        QueryCase{"equal_boxes_given_once",
                  {kInSecondLeaf, kInSecondLeaf},
                  FloorBox(0, 0, 80, 80),
                  {kInSecondLeaf}},
        QueryCase{"box_outside_the_level_never_found",
                  {FloorBox(100, 100, 110, 110)},
                  FloorBox(0, 0, 200, 200),
                  {}},
        QueryCase{"box_across_the_whole_level_once", {kWorld}, FloorBox(-1, -1, 81, 81), {kWorld}}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return info.param.name; });

TEST(LevelQuadTree, SixtyFourEqualLeavesAtDepthThree) {
  LevelQuadTree tree;
  tree.Build(kWorld, {});
  int leaves = 0;
  ForEachLeaf(tree.Root(), [&](const QuadTreeNode& leaf) {
    ++leaves;
    EXPECT_EQ(leaf.depth, QuadTreeNode::kLeafDepth);
    // 80 halved three times is 10.
    EXPECT_EQ(leaf.rectangle.xMaximum - leaf.rectangle.xMinimum, 10.0f);
    EXPECT_EQ(leaf.rectangle.zMaximum - leaf.rectangle.zMinimum, 10.0f);
    EXPECT_TRUE(leaf.boxes.empty());
  });
  EXPECT_EQ(leaves, 64);
}

TEST(LevelQuadTree, ChildrenSplitUpperZFirstThenLowerX) {
  LevelQuadTree tree;
  tree.Build(kWorld, {});
  const QuadTreeNode* root = tree.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(root->leaf);
  // The columns are minimum z, maximum z, maximum x and minimum x. Child 0 is upper z with lower
  // x, and child 3 is lower z with upper x. Queries visit the children in this order, so it also
  // decides the order of their results.
  const float expected[4][4] = {{40, 80, 40, 0}, {40, 80, 80, 40}, {0, 40, 40, 0}, {0, 40, 80, 40}};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(root->children[i], nullptr);
    const QuadTreeNode::Rectangle& r = root->children[i]->rectangle;
    EXPECT_EQ(r.zMinimum, expected[i][0]) << i;
    EXPECT_EQ(r.zMaximum, expected[i][1]) << i;
    EXPECT_EQ(r.xMaximum, expected[i][2]) << i;
    EXPECT_EQ(r.xMinimum, expected[i][3]) << i;
  }
}

TEST(LevelQuadTree, BoxOnALeafEdgeLandsInBothLeaves) {
  LevelQuadTree tree;
  tree.Build(kWorld, Boxes({kOnLeafEdge}));
  int holders = 0;
  ForEachLeaf(tree.Root(), [&](const QuadTreeNode& leaf) {
    if (!leaf.boxes.empty()) {
      ++holders;
      // The box spans x from 5 to 10, so it belongs to the leaf from 0 to 10 and, by its edge
      // alone, to the one from 10 to 20.
      EXPECT_TRUE(leaf.rectangle.xMinimum == 0.0f || leaf.rectangle.xMinimum == 10.0f);
    }
  });
  EXPECT_EQ(holders, 2);
}

// Before Build there is no root. A query must still empty the list it is given, and inserting or
// removing with a null node, which otherwise stands for the root, must do nothing.
TEST(LevelQuadTree, WithoutATreeNothingIsFoundOrChanged) {
  LevelQuadTree tree;
  PoolVector<CollisionBox> out = Boxes({kInSecondLeaf});
  EXPECT_FALSE(tree.QueryBoxes(kWorld, out));
  EXPECT_TRUE(out.empty());
  tree.InsertBox(nullptr, kInSecondLeaf);
  tree.RemoveBox(nullptr, kInSecondLeaf);
  EXPECT_EQ(tree.Root(), nullptr);
  EXPECT_FALSE(tree.QueryBoxes(kWorld, out));
}

TEST(LevelQuadTree, RemovingABoxNeverInsertedChangesNothing) {
  LevelQuadTree tree;
  tree.Build(kWorld, Boxes({kAcrossTwoLeaves, kInSecondLeaf}));
  const auto before = LeafContents(tree);
  // Differs from a stored box only in its maximum z, 4.5 instead of 4. Overlapping is not enough
  // for a removal: the box has to be equal.
  tree.RemoveBox(nullptr, FloorBox(12, 3, 13, 4.5f));
  tree.RemoveBox(nullptr, FloorBox(50, 50, 60, 60));
  EXPECT_EQ(LeafContents(tree), before);
}

TEST(LevelQuadTree, InsertedBoxIsFoundUntilRemoved) {
  LevelQuadTree tree;
  tree.Build(kWorld, Boxes({kInSecondLeaf}));
  // Spans x from 35 to 45 and so crosses 40, where the root itself splits. Insertion and removal
  // both have to go down two of its children.
  const CollisionBox door = FloorBox(35, 35, 45, 36);
  PoolVector<CollisionBox> out;
  tree.InsertBox(nullptr, door);
  // A second insertion of the same box is one box still: one removal opens the way.
  tree.InsertBox(nullptr, door);
  ASSERT_TRUE(tree.QueryBoxes(FloorBox(30, 30, 50, 50), out));
  EXPECT_THAT(std::vector<CollisionBox>(out.begin(), out.end()), UnorderedElementsAreArray({door}));
  tree.RemoveBox(nullptr, door);
  EXPECT_FALSE(tree.QueryBoxes(FloorBox(30, 30, 50, 50), out));
  // The box given to Build must outlive the removal of the other one.
  EXPECT_TRUE(tree.QueryBoxes(kInSecondLeaf, out));
}

TEST(LevelQuadTree, InsertUnderANodeReachesOnlyItsLeaves) {
  LevelQuadTree tree;
  tree.Build(kWorld, {});
  // The first child covers upper z and lower x; the box reaches across all four.
  tree.InsertBox(tree.Root()->children[0].get(), kWorld);
  int holders = 0;
  ForEachLeaf(tree.Root(), [&](const QuadTreeNode& leaf) {
    if (!leaf.boxes.empty()) {
      ++holders;
      EXPECT_GE(leaf.rectangle.zMinimum, 40.0f);
      EXPECT_LE(leaf.rectangle.xMaximum, 40.0f);
    }
  });
  EXPECT_EQ(holders, 16);
}

// Such bounds are what a level without meshes hands over, so Build must cope with a minimum above
// its maximum and leave a tree that can be queried.
TEST(LevelQuadTree, InvertedBoundsFindNothing) {
  LevelQuadTree tree;
  tree.Build(CollisionBox{CVector3(1, 1, 1), CVector3(-1, -1, -1)}, Boxes({kInSecondLeaf}));
  PoolVector<CollisionBox> out;
  EXPECT_FALSE(tree.QueryBoxes(kWorld, out));
}

// A level mesh may stretch the world to the ends of the float range (a stray vertex,
// a tool's "far away"), where a node's width no longer fits a float: the level's walls
// must still be found where they stand, and nothing from a query that is no number.
struct WorldCase {
  std::string name;
  CollisionBox world;
};

class QuadTreeWideWorld : public ::testing::TestWithParam<WorldCase> {};

TEST_P(QuadTreeWideWorld, FindsTheWallsWhereTheyStand) {
  LevelQuadTree tree;
  tree.Build(GetParam().world, Boxes({kAcrossTwoLeaves, kInSecondLeaf, kOnLeafEdge}));
  PoolVector<CollisionBox> out;
  // In the widest worlds these boxes can share one huge leaf, so the leaf alone no longer
  // separates them. The box that ends at x = 10 must be dropped by comparing it with the query,
  // which starts at 11.
  EXPECT_TRUE(tree.QueryBoxes(FloorBox(11, 0, 19, 5), out));
  EXPECT_THAT(std::vector<CollisionBox>(out.begin(), out.end()),
              UnorderedElementsAreArray({kAcrossTwoLeaves, kInSecondLeaf}));
  // A query without depth, at z = 5.5. It still meets the box from z = 5 to 6.
  EXPECT_TRUE(tree.QueryBoxes(FloorBox(9, 5.5f, 9.5f, 5.5f), out));
  EXPECT_THAT(std::vector<CollisionBox>(out.begin(), out.end()), UnorderedElementsAreArray({kOnLeafEdge}));
  EXPECT_FALSE(tree.QueryBoxes(FloorBox(30, 30, 40, 40), out));
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // Any ordered comparison with NaN is false, so an overlap test that only looks for a gap would
  // take this query to meet everything.
  EXPECT_FALSE(tree.QueryBoxes(CollisionBox{CVector3(kNaN, kNaN, kNaN), CVector3(kNaN, kNaN, kNaN)}, out));
  EXPECT_TRUE(out.empty());
}

constexpr float kFar = std::numeric_limits<float>::max();

// The width from -kFar to kFar overflows to infinity, and so does that from -3e38 to 3e38, as a
// float ends near 3.4e38. A split point worked out from such a width would be lost. From 0 to kFar
// the width still just fits.
INSTANTIATE_TEST_SUITE_P(
    Worlds, QuadTreeWideWorld,
    ::testing::Values(WorldCase{"level_sized", kWorld},
                      WorldCase{"to_the_greatest_floats_both_ways", FloorBox(-kFar, -kFar, kFar, kFar)},
                      WorldCase{"to_the_greatest_float_one_way", FloorBox(0, 0, kFar, kFar)},
                      WorldCase{"from_the_lowest_float", FloorBox(-kFar, -kFar, 80, 80)},
                      WorldCase{"wider_than_a_float_holds", FloorBox(-3e38f, -1e38f, 3e38f, 80)}),
    [](const ::testing::TestParamInfo<WorldCase>& info) { return info.param.name; });

TEST(LevelQuadTree, RebuildingGivesTheOldNodesBack) {
  LevelQuadTree tree;
  const PoolVector<CollisionBox> boxes = Boxes({kAcrossTwoLeaves, kInSecondLeaf, kWorld});
  // Counted in blocks: a block the pool hands out whole may be a little larger than
  // asked for, by what earlier tests left free, so the bytes of the same nodes differ
  // from one build to the next. The rebuilds are measured from a tree already rebuilt
  // once, its leaves' lists at their size.
  tree.Build(kWorld, boxes);
  tree.Build(kWorld, boxes);
  const auto first = quill::test::PoolBlocksInUse();
  const auto firstBytes = quill::test::PoolBytesInUse();
  // Without an arena the helper gives no value. Leaving here also keeps the dereferences at the
  // end of the test valid.
  if (!first) {
    GTEST_SKIP() << "the pass-through pool has no arena to measure";
  }
  for (int i = 0; i < 50; ++i) {
    tree.Build(kWorld, boxes);
  }
  // Fifty rebuilds would multiply even a single block left behind, so the count has to match
  // exactly.
  EXPECT_EQ(quill::test::PoolBlocksInUse(), first);
  // And no block grew by more than what a whole-handed block can add.
  EXPECT_LE(*quill::test::PoolBytesInUse(), *firstBytes + *first * CMemoryPool::kBlockOverhead);
}

} // namespace
