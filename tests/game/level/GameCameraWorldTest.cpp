#include "support/game/LevelTestSupport.h"

#include "engine/core/CGame.h"
#include "engine/render/CCamera.h"
#include "game/level/CGameCameraWorld.h"
#include "game/level/LevelGeometryFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include "support/engine/RecordingState.h"

namespace quill::test {
namespace {

using Scene = ICameraWorld::Scene;
using ObjectList = ICameraWorld::ObjectList;

// The room loaded as the play state's level, the play state on top of the game's
// stack, and the game's camera looking through the world.
class GameCameraWorldTest : public LevelTest {
protected:
  GameCameraWorldTest() : world(*CLevelCollision::GetInstance()) {
    // Three hideable decals: 25, 45 and 65 from the south wall's outer face.
    std::vector<std::int32_t> types(19, 1);
    types[0] = 4;
    types[9] = 19;
    types[18] = 28;
    WriteRoom(types);
    level.Load(kLevelName);
    world.SetScene(Scene::Play, &play, &level);
    CGame::GetInstance()->PushState(&play);
  }
  ~GameCameraWorldTest() override { CGame::GetInstance()->PopState(&play); }

  std::vector<std::string> log;
  RecordingState play{"Play", log};
  RecordingState other{"Other", log};
  CGameCameraWorld world;
};

TEST_F(GameCameraWorldTest, TheTopStateNamesTheScene) {
  EXPECT_EQ(world.TopScene(), Scene::Play);
  CGame::GetInstance()->PushState(&other);
  EXPECT_EQ(world.TopScene(), Scene::Other);
  world.SetScene(Scene::Tutorial, &other, nullptr);
  EXPECT_EQ(world.TopScene(), Scene::Tutorial);
  CGame::GetInstance()->PopState(&other);
}

TEST_F(GameCameraWorldTest, TheListsAreTheLevelsAndTheWallsTheCollisions) {
  EXPECT_EQ(world.ObjectCount(Scene::Play, ObjectList::LevelMeshes), 4u);
  EXPECT_EQ(world.ObjectCount(Scene::Play, ObjectList::Hideable), 3u);
  EXPECT_EQ(world.ObjectCount(Scene::Play, ObjectList::Fading), 0u);
  EXPECT_EQ(world.ObjectCount(Scene::Play, ObjectList::FrontPiece), 0u);
  EXPECT_EQ(world.ObjectCount(Scene::Tutorial, ObjectList::LevelMeshes), 0u);
  EXPECT_EQ(world.ObjectInstance(Scene::Play, ObjectList::LevelMeshes, 2),
            level.MeshObjects()[2]->GetRenderInstance());
  EXPECT_EQ(world.ObjectInstance(Scene::Play, ObjectList::LevelMeshes, 4), nullptr);
  EXPECT_EQ(world.ObjectInstance(Scene::MainMenu, ObjectList::Hideable, 0), nullptr);
  ASSERT_EQ(world.WallCount(), 16u);
  const CameraWall south = world.Wall(0);
  EXPECT_FLOAT_EQ(south.plane.c, -1.0f);
  EXPECT_FLOAT_EQ(south.plane.d, -110.0f);
  EXPECT_EQ(south.boxMaximum.z, -100.0f);
  CVector3 hit;
  EXPECT_TRUE(world.IntersectSegmentFace(CVector3(0, 5, -60), CVector3(0, 5, -130), CVector3(0, 0, -1),
                                         110.0f, south.boxMinimum, south.boxMaximum, hit));
  EXPECT_FLOAT_EQ(hit.z, -110.0f);
}

TEST_F(GameCameraWorldTest, TheSouthWallBetweenHeroAndEyeHidesItselfAndTheObjectsNearIt) {
  CCamera camera;
  camera.SetWorld(&world);
  camera.Init(0.7853982f, 4.0f / 3.0f, 1.0f, 2000.0f);
  CMatrix hero;
  hero.SetIdentity();
  hero.m[3][1] = 5.0f;
  hero.m[3][2] = -60.0f; // the eye stands 70 behind, outside the south wall
  camera.SetTarget(&hero);
  camera.SetHasTarget(true);
  camera.Update(1.0f);
  camera.Update(0.01f);
  EXPECT_TRUE(camera.Occluded());
  const auto& walls = level.MeshObjects();
  EXPECT_FALSE(walls[0]->GetRenderInstance()->visible);
  EXPECT_TRUE(walls[1]->GetRenderInstance()->visible);
  EXPECT_TRUE(walls[2]->GetRenderInstance()->visible);
  EXPECT_TRUE(walls[3]->GetRenderInstance()->visible);
  const auto& near = level.HideableObjects();
  EXPECT_FALSE(near[0]->GetRenderInstance()->visible) << "25 from the wall";
  EXPECT_FALSE(near[1]->GetRenderInstance()->visible) << "45 from the wall";
  EXPECT_TRUE(near[2]->GetRenderInstance()->visible) << "65 from the wall";
}

TEST_F(GameCameraWorldTest, TheSampleTreesFirstLevelLoads) {
  std::string error;
  ASSERT_TRUE(tools::WriteSampleLevelTree(dir_.Path(), error)) << error;
  level.Load("Level1/Level.meb");
  EXPECT_EQ(level.MeshObjects().size(), 4u);
  for (IGameObject* slot : level.SlotObjects()) {
    EXPECT_NE(slot, nullptr);
  }
  EXPECT_NE(level.FrontPiece(), nullptr);
  EXPECT_EQ(CLevelCollision::GetInstance()->CollisionBoxes().size(), 4u);
  EXPECT_EQ(Lights().size(), 1u + 3u) << "the exit sign's and the lighting file's";
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// Each wave starts with the hero at the end line, turned to face back into the level
// (south), and the follow view 70 behind it: the sample room must hold that eye, or the
// view shows the backs of its walls and never the hero.
TEST_F(GameCameraWorldTest, TheSampleLevelsFollowViewFromTheEndLineStandsInsideTheRoom) {
  std::string error;
  ASSERT_TRUE(tools::WriteSampleLevelTree(dir_.Path(), error)) << error;
  level.Load("Level1/Level.meb");
  std::ifstream file(dir_.Path() / "Resources/Levels/Level1/Level.meb", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  LevelGeometry geometry;
  ASSERT_EQ(ReadLevelGeometry(bytes, geometry, error),
            LevelGeometryRead::Read)
      << error;
  CMatrix hero;
  hero.SetIdentity();
  hero.m[0][0] = -1.0f;
  hero.m[2][2] = -1.0f;
  bool lineFound = false;
  for (const LevelPlacement& placement : geometry.placements) {
    if (placement.type == 10) {
      hero.m[3][0] = placement.world.m[3][0];
      hero.m[3][1] = placement.world.m[3][1];
      hero.m[3][2] = placement.world.m[3][2];
      lineFound = true;
    }
  }
  ASSERT_TRUE(lineFound) << "the sample level places an end line";

  CCamera camera;
  camera.SetWorld(&world);
  camera.Init(0.7853982f, 4.0f / 3.0f, 1.0f, 2000.0f);
  camera.SetTarget(&hero);
  camera.SetHasTarget(true);
  camera.Update(1.0f);
  camera.Update(0.01f);
  EXPECT_FALSE(camera.Occluded()) << "no wall stands between the hero and the eye";
  const CVector3 eye = camera.Eye();
  EXPECT_GT(eye.z, hero.m[3][2]) << "behind the hero, who faces south";
  // Within the walls' outer bounds and clear of every wall, with room for the near
  // plane: inside the room they close.
  const float margin = camera.NearPlane() + 5.0f;
  CVector3 low(1e9f, 0.0f, 1e9f);
  CVector3 high(-1e9f, 0.0f, -1e9f);
  for (const CollisionBox& box : CLevelCollision::GetInstance()->CollisionBoxes()) {
    low.x = std::min(low.x, box.minimum.x);
    low.z = std::min(low.z, box.minimum.z);
    high.x = std::max(high.x, box.maximum.x);
    high.z = std::max(high.z, box.maximum.z);
    const bool clear = eye.x + margin < box.minimum.x || eye.x - margin > box.maximum.x ||
                       eye.z + margin < box.minimum.z || eye.z - margin > box.maximum.z;
    EXPECT_TRUE(clear) << "the eye (" << eye.x << ", " << eye.z << ") against a wall";
  }
  EXPECT_TRUE(low.x + margin < eye.x && eye.x < high.x - margin && low.z + margin < eye.z &&
              eye.z < high.z - margin)
      << "the eye (" << eye.x << ", " << eye.z << ") outside the room";
}

} // namespace
} // namespace quill::test
