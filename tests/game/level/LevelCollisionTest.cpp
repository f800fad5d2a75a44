/*
 * Checks the collision world of a level from both of its sources: the boxes, wall faces and bounds
 * that Setup derives from the meshes' vertices, and the boxes LoadAABBCollision reads from a file
 * into a list and a quadtree. The fixture sends a room of four walls through the writer and the
 * reader, moves its meshes in and then calls Setup. That order matters, since the tree is later
 * built over the bounds Setup worked out. Tests then write a box file, load it and query the tree,
 * or compare the notes the loader left. Those notes outlive a single test, so the fixture clears
 * them when it is torn down.
 */
#include "engine/base/FileNotice.h"
#include "game/level/AABBCollisionFile.h"
#include "game/level/CLevelCollision.h"
#include "game/level/CollisionMath.h"
#include "game/level/LevelGeometryFile.h"
#include "tools/formats/AABBCollisionWriter.h"
#include "tools/formats/LevelGeometryWriter.h"

#include "support/TempDir.h"
#include "support/game/CollisionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using quill::test::FloorBox;
using quill::test::ForEachLeaf;

// Copies by range rather than from a C string, so zero bytes within the binary data are kept.
std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The collision world of the room of four walls, read back from the writers' files as
// the level loader hands it over.
class RoomCollision : public ::testing::Test {
protected:
  void SetUp() override {
    LevelGeometry geometry;
    std::string error;
    // A fatal failure here makes the test body be skipped, so no test runs against a half-filled
    // room.
    ASSERT_EQ(ReadLevelGeometry(tools::WriteLevelGeometry(tools::RoomOfFourWalls()), geometry, error),
              LevelGeometryRead::Read)
        << error;
    // The geometry is local to this method, so its meshes can be moved out rather than copied.
    for (LevelMesh& mesh : geometry.meshes) {
      collision.CollisionMeshes().push_back(std::move(mesh));
    }
    // Must follow the loop above: boxes, faces and bounds come from the meshes present at this
    // call.
    collision.Setup();
  }
  // The loader says what it could not use; that is not left to the next test.
  void TearDown() override { ClearNotedUnusableFiles(); }

  // Returns the path of the written file, ready for LoadAABBCollision. An empty list gives a valid
  // file whose count is zero, not a missing one.
  std::string WriteBoxes(const std::vector<tools::AABBCollisionBox>& boxes) {
    return dir.Write("Level.meb.AABBcollision", AsText(tools::WriteAABBCollision(boxes))).string();
  }

  quill::test::TempDir dir;
  CLevelCollision collision;
};

TEST_F(RoomCollision, OneBoxPerMeshFromItsVertices) {
  // One mesh per wall. Box 0 is the wall at minimum z, 200 long and 10 thick, and box 3 the one at
  // minimum x. The bounds join the four, so the corners at 110 come from different walls.
  ASSERT_EQ(collision.MeshBoxes().size(), 4u);
  EXPECT_EQ(collision.MeshBoxes()[0], (CollisionBox{CVector3(-100, 0, -110), CVector3(100, 40, -100)}));
  EXPECT_EQ(collision.MeshBoxes()[3], (CollisionBox{CVector3(-110, 0, -100), CVector3(-100, 40, 100)}));
  EXPECT_EQ(collision.WorldBounds(), (CollisionBox{CVector3(-110, 0, -110), CVector3(110, 40, 110)}));
}

TEST_F(RoomCollision, FourOutwardFacesPerBoxInBoxOrder) {
  // Four boxes with four side faces each. Top and bottom give no face, so the normals below have
  // no y part.
  ASSERT_EQ(collision.WallFaces().size(), 16u);
  // Per box: minimum z, maximum x, maximum z, minimum x.
  const float normals[4][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};
  for (std::size_t i = 0; i < 16; ++i) {
    const WallFace& face = collision.WallFaces()[i];
    // Faces lie in groups of four: i = 6 is side 2, the maximum-z face, of box 1.
    const CollisionBox& box = collision.MeshBoxes()[i / 4];
    const float* n = normals[i % 4];
    EXPECT_FLOAT_EQ(face.plane.a, n[0]) << i;
    EXPECT_FLOAT_EQ(face.plane.b, n[1]) << i;
    EXPECT_FLOAT_EQ(face.plane.c, n[2]) << i;
    // The face's distance from the origin along its outward normal. The plane equation holds the
    // negative of it: for box 0 the minimum-z face has normal (0, 0, -1), distance 110 and d =
    // -110, so a point at z = -110 gives 110 - 110 = 0.
    const float sides[4] = {-box.minimum.z, box.maximum.x, box.maximum.z, -box.minimum.x};
    EXPECT_FLOAT_EQ(face.plane.d, -sides[i % 4]) << i;
    EXPECT_EQ(face.boxMinimum.x, box.minimum.x) << i;
    EXPECT_EQ(face.boxMaximum.z, box.maximum.z) << i;
  }
}

TEST_F(RoomCollision, CameraLineThroughTheSouthWallHitsItsOuterFace) {
  // From inside the room out through the south wall: the wall's minimum-z face lies at
  // z = -110, its inner face at z = -100.
  const WallFace& outer = collision.WallFaces()[0];
  CVector3 point;
  // The function wants the distance along the normal, not the plane's d, hence the minus sign. The
  // line stays at x = 0 and y = 20, well within the face's extent.
  ASSERT_TRUE(IntersectSegmentFace(CVector3(0, 20, 0), CVector3(0, 20, -200),
                                   CVector3(outer.plane.a, outer.plane.b, outer.plane.c), -outer.plane.d,
                                   outer.boxMinimum, outer.boxMaximum, point));
  EXPECT_FLOAT_EQ(point.z, -110.0f);
  // Face 2 of the same box looks back into the room. The line meets it against its normal and met
  // the outer face along its normal, so a face is hit from either side.
  const WallFace& inner = collision.WallFaces()[2];
  EXPECT_TRUE(IntersectSegmentFace(CVector3(0, 20, 0), CVector3(0, 20, -200),
                                   CVector3(inner.plane.a, inner.plane.b, inner.plane.c), -inner.plane.d,
                                   inner.boxMinimum, inner.boxMaximum, point));
  EXPECT_FLOAT_EQ(point.z, -100.0f);
}

TEST_F(RoomCollision, BoxesOfTheFileAreFoundInTheTree) {
  LoadAABBCollision(collision, WriteBoxes({{{-100, 0, -110}, {100, 40, -100}}, {{50, 0, 50}, {60, 20, 60}}}));
  ASSERT_EQ(collision.CollisionBoxes().size(), 2u);
  PoolVector<CollisionBox> out;
  // The query spans 45 to 55 in x and z and so meets the box that starts at 50, but not the wall
  // near z = -100.
  ASSERT_TRUE(collision.QuadTree().QueryBoxes(FloorBox(45, 45, 55, 55), out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], collision.CollisionBoxes()[1]);
  // Reuses the list that still holds one box. The size of 2 below shows that a query replaces the
  // contents instead of adding to them.
  ASSERT_TRUE(collision.QuadTree().QueryBoxes(FloorBox(-110, -110, 110, 110), out));
  EXPECT_EQ(out.size(), 2u);
}

// A query hands back what a walk into every node that meets it finds, box for box and
// in the same order: each leaf meeting the query, in the children's order, its boxes
// meeting the query, each once. Over seeded boxes spread across leaves and queries of
// every size, across leaf edges and outside the level.
void WalkEveryNodeMet(const QuadTreeNode& node, const CollisionBox& query, std::vector<CollisionBox>& out) {
  if (!node.rectangle.Overlaps(query)) {
    return;
  }
  if (node.leaf) {
    for (const CollisionBox& box : node.boxes) {
      // The search goes through what was found so far in any leaf, so a box that reaches across
      // several leaves keeps the place of its first one. The order compared later depends on this.
      if (box.OverlapsXZ(query) && std::find(out.begin(), out.end(), box) == out.end()) {
        out.push_back(box);
      }
    }
    return;
  }
  for (const QuadTreeNode::Ptr& child : node.children) {
    if (child) {
      WalkEveryNodeMet(*child, query, out);
    }
  }
}

TEST_F(RoomCollision, AQueryFindsWhatAWalkIntoEveryNodeMetFinds) {
  std::uint32_t seed = 2024;
  // A generator of fixed sequence, so a failing query number can be reproduced. The unsigned
  // product wraps modulo 2^32. The shift leaves 24 bits, which a float holds exactly, and the
  // division makes them a fraction from 0 up to but not including 1.
  const auto next = [&seed](float low, float high) {
    seed = seed * 1664525u + 1013904223u;
    return low + (high - low) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  std::vector<tools::AABBCollisionBox> boxes;
  for (int i = 0; i < 60; ++i) {
    const float x = next(-110.0f, 100.0f);
    const float z = next(-110.0f, 100.0f);
    // Ten of the sixty boxes are 60 wide and 30 deep, more than a leaf's 27.5, so they must land
    // in several leaves. A box may also start near 100 and reach past the level's edge at 110.
    const float size = i % 6 == 0 ? 60.0f : next(1.0f, 12.0f);
    boxes.push_back({{x, 0, z}, {x + size, 20, z + size / 2}});
  }
  LoadAABBCollision(collision, WriteBoxes(boxes));
  ASSERT_NE(collision.QuadTree().Root(), nullptr);
  PoolVector<CollisionBox> found;
  for (int q = 0; q < 400; ++q) {
    const float x = next(-130.0f, 130.0f);
    const float z = next(-130.0f, 130.0f);
    // Every tenth query is 160 across and meets many leaves. Small ones centred near 130 can miss
    // the level altogether, which covers the empty result.
    const float half = q % 10 == 0 ? 80.0f : next(0.0f, 15.0f);
    const CollisionBox query = FloorBox(x - half, z - half, x + half, z + half);
    std::vector<CollisionBox> walked;
    WalkEveryNodeMet(*collision.QuadTree().Root(), query, walked);
    EXPECT_EQ(collision.QuadTree().QueryBoxes(query, found), !walked.empty()) << "query " << q;
    // Compares order as well as content, and stops at the first query that differs.
    ASSERT_EQ(std::vector<CollisionBox>(found.begin(), found.end()), walked) << "query " << q;
  }
}

TEST_F(RoomCollision, CountZeroGivesSixtyFourEmptyLeaves) {
  LoadAABBCollision(collision, WriteBoxes({}));
  int leaves = 0;
  ForEachLeaf(collision.QuadTree().Root(), [&](const QuadTreeNode& leaf) {
    ++leaves;
    EXPECT_TRUE(leaf.boxes.empty());
    // The level is 220 across, and halving it three times gives 220 / 8 = 27.5.
    EXPECT_EQ(leaf.rectangle.xMaximum - leaf.rectangle.xMinimum, 27.5f);
  });
  EXPECT_EQ(leaves, 64);
}

TEST_F(RoomCollision, MissingFileStillBuildsATreeThatFindsNothing) {
  // Loads a box first, so that the failed load has something to clear away.
  LoadAABBCollision(collision, WriteBoxes({{{0, 0, 0}, {1, 1, 1}}}));
  LoadAABBCollision(collision, (dir / "Missing.meb.AABBcollision").string());
  EXPECT_TRUE(collision.CollisionBoxes().empty());
  ASSERT_NE(collision.QuadTree().Root(), nullptr);
  PoolVector<CollisionBox> out;
  EXPECT_FALSE(collision.QuadTree().QueryBoxes(FloorBox(-110, -110, 110, 110), out));
}

TEST_F(RoomCollision, CountBeyondTheDataKeepsTheWholeBoxes) {
  // The count says nine while three boxes follow, so the reader has to stop at the end of the data
  // and not trust the count.
  std::vector<std::uint8_t> bytes = tools::WriteAABBCollision(
      {{{0, 0, 0}, {5, 5, 5}}, {{20, 0, 20}, {25, 5, 25}}, {{40, 0, 40}, {45, 5, 45}}}, 9);
  bytes.resize(bytes.size() - 10); // the third box is cut short
  LoadAABBCollision(collision, dir.Write("Cut.AABBcollision", AsText(bytes)).string());
  ASSERT_EQ(collision.CollisionBoxes().size(), 2u);
  PoolVector<CollisionBox> out;
  EXPECT_TRUE(collision.QuadTree().QueryBoxes(FloorBox(21, 21, 22, 22), out));
  EXPECT_FALSE(collision.QuadTree().QueryBoxes(FloorBox(41, 41, 42, 42), out));
}

// A collision file cut short by its tool, or whose count disagrees with its boxes, keeps
// the whole boxes it has, and the loader says the file is damaged: the walls the cut took
// are missing from the level, which must not pass for a whole one. A whole file says
// nothing.
struct DamagedBoxesCase {
  // Becomes both the test's name and the file's name, so it may hold only letters, digits and
  // underscores.
  std::string name;
  std::function<std::vector<std::uint8_t>()> bytes;
  std::size_t boxes;
  std::string note; // after "quillmere: <path>: "; empty for none
};
// GoogleTest finds this by the argument's type and prints the case's name instead of its raw
// bytes.
void PrintTo(const DamagedBoxesCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<tools::AABBCollisionBox> kThreeBoxes = {
    {{0, 0, 0}, {5, 5, 5}}, {{20, 0, 20}, {25, 5, 25}}, {{40, 0, 40}, {45, 5, 45}}};

// Has to match the loader's message word for word, since the test compares whole lines.
std::string Damaged(std::size_t whole) {
  return "damaged: its box count does not match its boxes; the " + std::to_string(whole) +
         " whole box(es) it holds are used";
}

// Each row pairs the bytes with the number of boxes kept and the note expected. A count of 9 over
// three whole boxes keeps 3, while a count of -3 keeps none although the same three boxes follow
// it.
std::vector<DamagedBoxesCase> DamagedBoxesCases() {
  return {
      {"Whole", [] { return tools::WriteAABBCollision(kThreeBoxes); }, 3, ""},
      {"Empty", [] { return tools::WriteAABBCollision({}); }, 0, ""},
      {"ThirdBoxCutShort",
       [] {
         std::vector<std::uint8_t> bytes = tools::WriteAABBCollision(kThreeBoxes);
         bytes.resize(bytes.size() - 10);
         return bytes;
       },
       2, Damaged(2)},
      {"CountOfMoreBoxesThanTheFileHolds", [] { return tools::WriteAABBCollision(kThreeBoxes, 9); }, 3,
       Damaged(3)},
      {"NegativeCount", [] { return tools::WriteAABBCollision(kThreeBoxes, -3); }, 0, Damaged(0)},
      {"CountCutShort",
       [] {
         // Two bytes are too few even for the count, so there is no box to keep.
         return std::vector<std::uint8_t>{3, 0};
       },
       0, Damaged(0)},
  };
}

// Takes the room from its base fixture and adds only the parameter, so the damaged files are
// loaded into a level with real bounds.
class DamagedCollisionFile : public RoomCollision, public ::testing::WithParamInterface<DamagedBoxesCase> {
protected:
  void SetUp() override {
    RoomCollision::SetUp();
    // Comes after the base's SetUp, so the notes compared in the test can only stem from the load
    // under test.
    ClearNotedUnusableFiles();
  }
};

TEST_P(DamagedCollisionFile, KeepsTheWholeBoxesAndSaysTheFileIsDamaged) {
  const DamagedBoxesCase& c = GetParam();
  const std::string path = dir.Write(c.name + ".AABBcollision", AsText(c.bytes())).string();
  LoadAABBCollision(collision, path);
  EXPECT_EQ(collision.CollisionBoxes().size(), c.boxes);
  // Compares the whole list: a damaged file must leave exactly one line, and a whole one must
  // leave none.
  EXPECT_EQ(NotedUnusableFiles(), c.note.empty()
                                      ? std::vector<std::string>{}
                                      : std::vector<std::string>{"quillmere: " + path + ": " + c.note});
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedCollisionFile, ::testing::ValuesIn(DamagedBoxesCases()),
                         [](const ::testing::TestParamInfo<DamagedBoxesCase>& info) {
                           return info.param.name;
                         });

// With no vertex to widen them, the bounds keep a minimum greater than their maximum. A loaded box
// still enters the list, but the tree over such bounds gives back nothing, even for a query that
// encloses the box.
TEST(LevelCollision, WithoutMeshesTheBoundsStayInvertedAndNothingIsFound) {
  CLevelCollision collision;
  collision.Setup();
  EXPECT_TRUE(collision.MeshBoxes().empty());
  EXPECT_TRUE(collision.WallFaces().empty());
  const CollisionBox bounds = collision.WorldBounds();
  EXPECT_GT(bounds.minimum.x, bounds.maximum.x);
  quill::test::TempDir dir;
  LoadAABBCollision(
      collision,
      dir.Write("a.AABBcollision", AsText(tools::WriteAABBCollision({{{0, 0, 0}, {1, 1, 1}}}))).string());
  EXPECT_EQ(collision.CollisionBoxes().size(), 1u);
  PoolVector<CollisionBox> out;
  EXPECT_FALSE(collision.QuadTree().QueryBoxes(FloorBox(-1, -1, 2, 2), out));
}

// The first mesh has no vertices and the second a single one, so one box is inverted and the other
// is a point. Both still take their four faces, which keeps face i belonging to box i / 4.
TEST(LevelCollision, MeshWithoutVerticesKeepsItsPlaceInTheOrder) {
  CLevelCollision collision;
  collision.CollisionMeshes().resize(2);
  StaticMeshVertex corner{};
  corner.position[0] = 3;
  corner.position[2] = 4;
  collision.CollisionMeshes()[1].vertices.push_back(corner);
  collision.Setup();
  ASSERT_EQ(collision.MeshBoxes().size(), 2u);
  ASSERT_EQ(collision.WallFaces().size(), 8u);
  EXPECT_GT(collision.MeshBoxes()[0].minimum.x, collision.MeshBoxes()[0].maximum.x);
  EXPECT_EQ(collision.MeshBoxes()[1], (CollisionBox{CVector3(3, 0, 4), CVector3(3, 0, 4)}));
  // The empty mesh widens nothing.
  EXPECT_EQ(collision.WorldBounds(), collision.MeshBoxes()[1]);
  // Its faces, and those of the flat one, are no walls to the camera's line.
  CVector3 point;
  for (const WallFace& face : collision.WallFaces()) {
    // The line runs along x = z. It crosses x = 3 at z = 3 and z = 4 at x = 4, each time one unit
    // beside the point-sized box at (3, 0, 4).
    EXPECT_FALSE(IntersectSegmentFace(CVector3(-50, 0, -50), CVector3(50, 0, 50),
                                      CVector3(face.plane.a, face.plane.b, face.plane.c), -face.plane.d,
                                      face.boxMinimum, face.boxMaximum, point));
  }
}

// The tests above build objects of their own, so nothing they load reaches this shared instance.
TEST(LevelCollision, OneInstanceForTheGame) {
  EXPECT_EQ(CLevelCollision::GetInstance(), CLevelCollision::GetInstance());
  EXPECT_NE(CLevelCollision::GetInstance(), nullptr);
}

} // namespace
