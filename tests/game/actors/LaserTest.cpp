#include "support/game/HeroTestSupport.h"

#include "engine/effects/IEffect.h"
#include "game/actors/CLaserA.h"
#include "game/actors/CLaserASegment.h"
#include "support/game/PoolUse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace quill::test {
namespace {

constexpr float kPi = 3.14159265f;

CVector3 Translation(const CMatrix& m) {
  return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

CVector3 Direction(const CMatrix& m) {
  return CVector3(m.m[2][0], m.m[2][1], m.m[2][2]).GetNormalized();
}

// A wall box from (x0, z0) to (x1, z1), 50 high.
CollisionBox Wall(float x0, float z0, float x1, float z1) {
  return CollisionBox{CVector3(x0, 0.0f, z0), CVector3(x1, 50.0f, z1)};
}

// A laser of the play state's hero, not in the registry, on a Waddler at the origin
// facing +z; the level's collision is the walls each test builds over -120..120 (or
// wider). The wave's own retirees are taken away first.
class LaserTest : public HeroTest {
protected:
  void SetUp() override {
    HeroTest::SetUp();
    StartPlaying();
    PlaceHero(90.0f, -90.0f, 0.0f);
    for (CRetiree* const retiree : ObjectsOfType<CRetiree>(GameObjectType::Retiree)) {
      retiree->Remove();
    }
    wearer = PlaceRetiree(1, 0.0f, 0.0f);
    laser = PoolNew<CLaserA>(Hero());
    ASSERT_NE(laser, nullptr);
    laser->World() = wearer->World();
    Walls({});
  }
  void TearDown() override {
    PoolDelete(laser);
    HeroTest::TearDown();
  }
  // The sample room's four walls (from -100 to 100), or all but the one across +z.
  static std::vector<CollisionBox> Room(bool openNorth = false) {
    std::vector<CollisionBox> walls;
    for (const tools::AABBCollisionBox& box : tools::RoomCollisionBoxes()) {
      const CollisionBox wall{CVector3(box.minimum[0], box.minimum[1], box.minimum[2]),
                              CVector3(box.maximum[0], box.maximum[1], box.maximum[2])};
      if (openNorth && wall.minimum.z > 50.0f) {
        continue;
      }
      walls.push_back(wall);
    }
    return walls;
  }
  // The nearest face of the room's walls across z, on the +z side and on the -z side.
  static float NorthFace() {
    float face = 1e9f;
    for (const CollisionBox& wall : Room()) {
      if (wall.minimum.z > 50.0f) {
        face = std::min(face, wall.minimum.z);
      }
    }
    return face;
  }
  static float SouthFace() {
    float face = -1e9f;
    for (const CollisionBox& wall : Room()) {
      if (wall.maximum.z < -50.0f) {
        face = std::max(face, wall.maximum.z);
      }
    }
    return face;
  }
  static void Walls(const std::vector<CollisionBox>& walls, float extent = 120.0f) {
    PoolVector<CollisionBox> boxes(walls.begin(), walls.end());
    CLevelCollision::GetInstance()->QuadTree().Build(
        CollisionBox{CVector3(-extent, -10.0f, -extent), CVector3(extent, 60.0f, extent)}, boxes);
  }
  void SwitchOn() {
    Hero()->SetHeldRetiree(wearer);
    laser->SetActive(true);
    Hero()->SetHeldRetiree(nullptr);
  }
  bool SegmentShown(std::int32_t i) const { return laser->Segment(i)->GetRenderInstance()->visible; }
  bool PointShown(std::int32_t i) const { return laser->TargetPoint(i).Visible(); }
  // The length a segment was stretched to (its depth axis' length).
  float Length(std::int32_t i) const {
    const CMatrix& m = laser->Segment(i)->World();
    return CVector3(m.m[2][0], m.m[2][1], m.m[2][2]).Length();
  }

  CRetiree* wearer = nullptr;
  CLaserA* laser = nullptr;
};

TEST_F(LaserTest, BuiltOffWithItsSegmentsAndDotsHidden) {
  EXPECT_EQ(laser->GetType(), GameObjectType::LaserA);
  EXPECT_FALSE(laser->IsActive());
  EXPECT_EQ(laser->Owner(), Hero());
  EXPECT_EQ(registry.StaticInstances().at(laser->GetID()), laser->GetRenderInstance());
  for (std::int32_t i = 0; i < CLaserA::kSegmentCount; ++i) {
    ASSERT_NE(laser->Segment(i), nullptr);
    EXPECT_FALSE(SegmentShown(i));
    EXPECT_FALSE(PointShown(i));
    EXPECT_EQ(registry.StaticInstances().at(laser->Segment(i)->GetID()),
              laser->Segment(i)->GetRenderInstance());
    EXPECT_GE(laser->Segment(i)->GetRenderInstance()->meshIndex, 0);
  }
}

TEST_F(LaserTest, AHeadOnWallTurnsTheBeamBackAndMarksTargetPoint2) {
  Walls({Wall(-100.0f, 60.0f, 100.0f, 70.0f)});
  SwitchOn();
  laser->Update(0.0f);
  const float r = wearer->CollisionRadius();
  ASSERT_TRUE(PointShown(2));
  const CVector3 turn = Translation(laser->TargetPoint(2).World());
  EXPECT_EQ(turn.y, 35.0f);
  // The probe stands r + 1 from the contact point on the wall's face.
  EXPECT_NEAR(60.0f - turn.z, r + 1.0f, 1e-4f);
  EXPECT_NEAR(turn.x, 0.0f, 1e-4f);
  // Segment 1 goes back along -z, to the level's bound behind the beam.
  ASSERT_TRUE(SegmentShown(1));
  const CVector3 back = Direction(laser->Segment(1)->World());
  EXPECT_NEAR(back.z, -1.0f, 1e-5f);
  EXPECT_NEAR(back.x, 0.0f, 1e-5f);
  EXPECT_FALSE(PointShown(1)) << "the beam ends at the bound, not at a turn";
  EXPECT_FALSE(PointShown(0));
  EXPECT_FALSE(SegmentShown(2));
  // The dot follows its point.
  if (IEffect* const dot = laser->TargetPoint(2).Dot()) {
    EXPECT_TRUE(dot->GetRenderInstance()->visible);
    EXPECT_EQ(Translation(dot->GetRenderInstance()->world).z, turn.z);
  }
}

// The retiree wearing the laser carried up against a wall, the beam's start already
// inside it: the beam leaves the wall by the face it is nearest to, turned back, and
// stands as far out as a beam that meets the face from outside. Pushed out by no more
// than a touch from outside, it stayed within reach of the same face, turned into the
// wall again at the next step and spent its three turns there.
struct InsideWallCase {
  const char* name;
  // How deep behind the wall's face (across z, at -depth) the beam starts.
  float depth;
};

void PrintTo(const InsideWallCase& c, std::ostream* os) {
  *os << c.name;
}

class LaserInsideWallTest : public LaserTest, public ::testing::WithParamInterface<InsideWallCase> {};

TEST_P(LaserInsideWallTest, TheBeamLeavesThroughTheNearestFaceTurnedBack) {
  const float face = -GetParam().depth;
  Walls({Wall(-100.0f, face, 100.0f, 60.0f)});
  SwitchOn();
  laser->Update(0.0f);
  const float r = wearer->CollisionRadius();
  ASSERT_TRUE(PointShown(2));
  const CVector3 turn = Translation(laser->TargetPoint(2).World());
  EXPECT_NEAR(face - turn.z, r + 1.0f, 1e-4f);
  EXPECT_NEAR(turn.x, 0.0f, 1e-4f);
  ASSERT_TRUE(SegmentShown(1));
  EXPECT_NEAR(Direction(laser->Segment(1)->World()).z, -1.0f, 1e-5f) << "away from the wall";
  EXPECT_FALSE(PointShown(1)) << "the beam ends at the bound, not at the wall again";
  EXPECT_FALSE(PointShown(0));
}

INSTANTIATE_TEST_SUITE_P(Depths, LaserInsideWallTest,
                         ::testing::Values(InsideWallCase{"AtTheFace", 0.0f}, InsideWallCase{"OneDeep", 1.0f},
                                           InsideWallCase{"FourDeep", 4.0f},
                                           InsideWallCase{"EightDeep", 8.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the game's pool full the beam still meets the wall and turns there: its walk
// along the beam asks the level for the walls near every step, and that answer is no
// reason to raise out of the laser's update.
TEST_F(LaserTest, WithAFullPoolAWallStillTurnsTheBeam) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  Walls({Wall(-100.0f, 60.0f, 100.0f, 70.0f)});
  SwitchOn();
  {
    const PoolWithRoom full(0);
    EXPECT_NO_THROW(laser->Update(0.0f));
  }
  ASSERT_TRUE(PointShown(2));
  EXPECT_NEAR(60.0f - Translation(laser->TargetPoint(2).World()).z, wearer->CollisionRadius() + 1.0f, 1e-4f);
  EXPECT_NEAR(Direction(laser->Segment(1)->World()).z, -1.0f, 1e-5f);
}

TEST_F(LaserTest, ARetireeFacingTheBeamTurnsItToTheRetireesBack) {
  PlaceRetiree(1, 0.0f, 50.0f, kPi);
  SwitchOn();
  laser->Update(0.0f);
  ASSERT_TRUE(PointShown(2));
  EXPECT_LT(Translation(laser->TargetPoint(2).World()).z, 50.0f);
  const CVector3 turned = Direction(laser->Segment(1)->World());
  EXPECT_NEAR(turned.z, 1.0f, 1e-5f) << "the facing retiree's backward direction";
  EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
}

TEST_F(LaserTest, ARetireeFromBehindMirrorsTheBeam) {
  // Facing away from the beam, a little to its side: the beam is mirrored about the
  // line from the retiree to the beam's point.
  PlaceRetiree(2, 8.0f, 50.0f);
  SwitchOn();
  laser->Update(0.0f);
  ASSERT_TRUE(PointShown(2));
  // The beam's point at the beam's height, the retiree's on the floor.
  const CVector3 p = Translation(laser->TargetPoint(2).World());
  const CVector3 m = (p - CVector3(8.0f, 0.0f, 50.0f)).GetNormalized();
  const CVector3 z(0.0f, 0.0f, 1.0f);
  const CVector3 mirrored = (z - m * (2.0f * CVector3::Dot(z, m))).GetNormalized();
  const CVector3 turned = Direction(laser->Segment(1)->World());
  EXPECT_NEAR(turned.x, mirrored.x, 1e-4f);
  EXPECT_NEAR(turned.y, mirrored.y, 1e-4f);
  EXPECT_NEAR(turned.z, mirrored.z, 1e-4f);
}

TEST_F(LaserTest, ThreeTurningPointsStopTheTraceUsingPoints2Then1Then0) {
  Walls(Room());
  SwitchOn();
  laser->Update(0.0f);
  const float r = wearer->CollisionRadius();
  EXPECT_EQ(laser->SegmentsLeft(), 0);
  for (std::int32_t i = 0; i < CLaserA::kSegmentCount; ++i) {
    EXPECT_TRUE(SegmentShown(i)) << i;
    EXPECT_TRUE(PointShown(i)) << i;
  }
  EXPECT_NEAR(laser->TargetPoint(2).World().m[3][2], NorthFace() - r - 1.0f, 1e-3f);
  EXPECT_NEAR(laser->TargetPoint(1).World().m[3][2], SouthFace() + r + 1.0f, 1e-3f);
  EXPECT_NEAR(laser->TargetPoint(0).World().m[3][2], NorthFace() - r - 1.0f, 1e-3f);
  // A segment is stretched from one step past the turning point before it to one step
  // past its own (the march steps on once after a turn, in the new direction).
  const float between = laser->TargetPoint(2).World().m[3][2] - laser->TargetPoint(1).World().m[3][2];
  EXPECT_NEAR(Length(1), between - 2.0f, 1e-3f);

  laser->SetActive(false);
  for (std::int32_t i = 0; i < CLaserA::kSegmentCount; ++i) {
    EXPECT_FALSE(SegmentShown(i)) << i;
    EXPECT_FALSE(PointShown(i)) << i;
  }
  laser->Update(0.0f);
  for (std::int32_t i = 0; i < CLaserA::kSegmentCount; ++i) {
    EXPECT_FALSE(SegmentShown(i)) << "switched off, nothing is traced";
  }
}

TEST_F(LaserTest, ARoomOpenOnOneSideEndsTheBeamAtTheBound) {
  Walls(Room(true));
  SwitchOn();
  laser->Update(0.0f);
  EXPECT_TRUE(SegmentShown(0));
  EXPECT_FALSE(SegmentShown(1));
  for (std::int32_t i = 0; i < CLaserA::kSegmentCount; ++i) {
    EXPECT_FALSE(PointShown(i));
  }
  // From the Waddler's tip to just past the bound at z = 120.
  EXPECT_NEAR(Length(0), 121.0f + 2.0f, 1.5f);
}

TEST_F(LaserTest, ABeamInAVastLevelEndsAtItsMaximumLength) {
  Walls({}, 100000.0f);
  SwitchOn();
  laser->Update(0.0f);
  EXPECT_TRUE(SegmentShown(0));
  EXPECT_NEAR(Length(0), static_cast<float>(CLaserA::kMaxSteps), 3.0f);
}

TEST_F(LaserTest, WithoutABeamRetireeTheLaserStaysDark) {
  laser->SetActive(true); // nothing held
  EXPECT_EQ(laser->BeamRetiree(), nullptr);
  laser->Update(0.0f);
  for (std::int32_t i = 0; i < CLaserA::kSegmentCount; ++i) {
    EXPECT_FALSE(SegmentShown(i));
    EXPECT_FALSE(PointShown(i));
  }
}

TEST_F(LaserTest, ABeamRetireeThatLeavesTheWorldSwitchesTheLaserOff) {
  Walls({Wall(-100.0f, 60.0f, 100.0f, 70.0f)});
  SwitchOn();
  laser->Update(0.0f);
  ASSERT_TRUE(SegmentShown(0));
  wearer->Remove();
  EXPECT_EQ(laser->BeamRetiree(), nullptr);
  EXPECT_FALSE(laser->IsActive());
  laser->Update(0.0f);
  for (std::int32_t i = 0; i < CLaserA::kSegmentCount; ++i) {
    EXPECT_FALSE(SegmentShown(i));
    EXPECT_FALSE(PointShown(i));
  }
}

TEST_F(LaserTest, ToggleTwiceLeavesTheLaserAsItWas) {
  Hero()->SetHeldRetiree(wearer);
  laser->Toggle();
  EXPECT_TRUE(laser->IsActive());
  EXPECT_EQ(laser->BeamRetiree(), wearer);
  EXPECT_TRUE(SegmentShown(0));
  EXPECT_TRUE(PointShown(2));
  laser->Toggle();
  Hero()->SetHeldRetiree(nullptr);
  EXPECT_FALSE(laser->IsActive());
  for (std::int32_t i = 0; i < CLaserA::kSegmentCount; ++i) {
    EXPECT_FALSE(SegmentShown(i));
    EXPECT_FALSE(PointShown(i));
  }
}

TEST_F(LaserTest, DestroyedItLeavesNoEntryOfItsOwnOrItsSegments) {
  std::vector<std::uint32_t> ids = {laser->GetID()};
  for (std::int32_t i = 0; i < CLaserA::kSegmentCount; ++i) {
    ids.push_back(laser->Segment(i)->GetID());
  }
  PoolDelete(laser);
  laser = nullptr;
  for (const std::uint32_t id : ids) {
    EXPECT_EQ(registry.StaticInstances().count(id), 0u) << id;
  }
}

} // namespace
} // namespace quill::test
