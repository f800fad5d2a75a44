#include "support/game/LevelTestSupport.h"

#include "engine/core/CGame.h"
#include "engine/render/CCamera.h"
#include "engine/render/CLightRecord.h"
#include "engine/render/CRenderInstance.h"
#include "game/level/CGameCameraWorld.h"
#include "game/level/LevelGeometryFile.h"
#include "support/engine/RecordingState.h"
#include "tools/levels/SampleTutorial.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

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

  // The follow camera of play, settled behind `hero` in this world.
  void Follow(CCamera& camera, const CMatrix& hero) {
    camera.SetWorld(&world);
    camera.Init(0.7853982f, 4.0f / 3.0f, 1.0f, 2000.0f);
    camera.SetTarget(&hero);
    camera.SetHasTarget(true);
    camera.Update(1.0f);
    camera.Update(0.01f);
  }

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
  EXPECT_EQ(level.MeshObjects().size(), 5u) << "four walls and the floor";
  for (IGameObject* slot : level.SlotObjects()) {
    EXPECT_NE(slot, nullptr);
  }
  EXPECT_NE(level.FrontPiece(), nullptr);
  EXPECT_EQ(CLevelCollision::GetInstance()->CollisionBoxes().size(), 4u)
      << "the walls; nothing bumps into the floor";
  EXPECT_EQ(Lights().size(), 1u + 5u) << "the exit sign's and the lighting file's";
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// The item shop of the first level looks from a fixed eye at a fixed point: the sample
// level's six shop models stand in that view, in front of the eye and on the screen, or
// the shop shows an empty floor.
TEST_F(GameCameraWorldTest, TheSampleTreesShopModelsStandInTheFirstLevelsShopView) {
  std::string error;
  ASSERT_TRUE(tools::WriteSampleLevelTree(dir_.Path(), error)) << error;
  level.Load("Level1/Level.meb");
  CCamera camera;
  camera.SetWorld(&world);
  camera.Init(0.7853982f, 4.0f / 3.0f, 1.0f, 2000.0f);
  CMatrix hero; // the camera moves only while it has a target, which the scene view ignores
  hero.SetIdentity();
  camera.SetTarget(&hero);
  camera.SetHasTarget(true);
  camera.SetMode(CCamera::kSceneView);
  camera.Update(2.0f); // past the blend
  camera.Update(0.01f);
  ASSERT_NEAR(camera.Eye().x, 158.0f, 1e-3f) << "the first level's shop view";
  const CMatrix& v = camera.View();
  const CMatrix& p = camera.Projection();
  ASSERT_EQ(level.SlotObjects().size(), 6u);
  for (std::size_t slot = 0; slot < level.SlotObjects().size(); ++slot) {
    IGameObject* const model = level.SlotObjects()[slot];
    ASSERT_NE(model, nullptr) << slot;
    const CRenderInstance* const instance = model->GetRenderInstance();
    ASSERT_NE(instance, nullptr) << slot;
    // The middle of the model's box, ten high from where it is placed.
    const float world[4] = {instance->world.m[3][0], instance->world.m[3][1] + 5.0f, instance->world.m[3][2],
                            1.0f};
    float viewed[4] = {};
    float clip[4] = {};
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) {
        viewed[c] += world[r] * v.m[r][c];
      }
    }
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) {
        clip[c] += viewed[r] * p.m[r][c];
      }
    }
    ASSERT_GT(clip[3], 1.0f) << "model " << slot << " stands behind the eye";
    const float x = clip[0] / clip[3];
    const float y = clip[1] / clip[3];
    EXPECT_TRUE(std::fabs(x) < 0.9f && std::fabs(y) < 0.9f)
        << "model " << slot << " at (" << world[0] << ", " << world[1] << ", " << world[2]
        << ") lands off the screen at (" << x << ", " << y << ")";
  }
}

// The tutorial's room loads with its walls, its floor and lights of its own: a level
// without lights is drawn black.
TEST_F(GameCameraWorldTest, TheSampleTreesTutorialLevelLoadsLitWithAFloor) {
  std::string error;
  ASSERT_TRUE(tools::WriteSampleLevelTree(dir_.Path(), error)) << error;
  ASSERT_TRUE(tools::WriteSampleTutorialTree(dir_.Path(), error)) << error;
  level.Load("Tutorial/A/Level.meb");
  EXPECT_EQ(level.MeshObjects().size(), 5u) << "four walls and the floor";
  EXPECT_EQ(CLevelCollision::GetInstance()->CollisionBoxes().size(), 4u) << "the walls";
  const auto kindCount = [this](std::int32_t type) {
    return std::count_if(Lights().begin(), Lights().end(),
                         [type](const auto& light) { return light->type == type; });
  };
  EXPECT_EQ(kindCount(CLightRecord::kAmbient), 1) << "the lighting file's ambient light";
  EXPECT_GE(kindCount(CLightRecord::kPoint), 2) << "a lamp over each end";
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// Where the game places the hero facing south (back into the level): each wave at the
// end line, the tutorial at its start and at its later steps.
struct StartCase {
  const char* name;
  const char* level;
  bool atEndLine; // else at (x, z)
  float x, z;
};

void PrintTo(const StartCase& k, std::ostream* os) {
  *os << k.name;
}

class SampleRoomStartView : public GameCameraWorldTest, public ::testing::WithParamInterface<StartCase> {};

// The follow view stands 70 behind the hero, to the north: the sample room must hold
// that eye, or the view shows the backs of its walls and never the hero.
TEST_P(SampleRoomStartView, TheFollowViewStandsInsideTheRoom) {
  const StartCase& k = GetParam();
  std::string error;
  ASSERT_TRUE(tools::WriteSampleLevelTree(dir_.Path(), error)) << error;
  ASSERT_TRUE(tools::WriteSampleTutorialTree(dir_.Path(), error)) << error;
  level.Load(k.level);
  CMatrix hero;
  hero.SetIdentity();
  hero.m[0][0] = -1.0f;
  hero.m[2][2] = -1.0f;
  hero.m[3][0] = k.x;
  hero.m[3][2] = k.z;
  if (k.atEndLine) {
    std::ifstream file(dir_.Path() / "Resources/Levels" / k.level, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
    LevelGeometry geometry;
    ASSERT_EQ(ReadLevelGeometry(bytes, geometry, error), LevelGeometryRead::Read) << error;
    bool lineFound = false;
    for (const LevelPlacement& placement : geometry.placements) {
      if (placement.type == 10) {
        hero.m[3][0] = placement.world.m[3][0];
        hero.m[3][1] = placement.world.m[3][1];
        hero.m[3][2] = placement.world.m[3][2];
        lineFound = true;
      }
    }
    ASSERT_TRUE(lineFound) << "the level places an end line";
  }

  CCamera camera;
  Follow(camera, hero);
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

INSTANTIATE_TEST_SUITE_P(
    Starts, SampleRoomStartView,
    ::testing::Values(StartCase{"EachWaveAtTheEndLine", "Level1/Level.meb", true, 0.0f, 0.0f},
                      StartCase{"TutorialStart", "Tutorial/A/Level.meb", false, -10.0f, 300.0f},
                      StartCase{"TutorialAtTheLine", "Tutorial/A/Level.meb", false, 0.0f, 50.0f},
                      StartCase{"TutorialBesideTheLine", "Tutorial/A/Level.meb", false, 40.0f, 50.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// The part of a sample room's floor within reach of one of its point lights (a light
// volume's radius is 125), on a grid of 10.
float LitShareOfTheFloor(const CDeferredRenderer::LightList& lights) {
  constexpr float kReach = 125.0f;
  float low[2] = {1e9f, 1e9f};
  float high[2] = {-1e9f, -1e9f};
  for (const CollisionBox& box : CLevelCollision::GetInstance()->CollisionBoxes()) {
    low[0] = std::min(low[0], box.maximum.x);
    low[1] = std::min(low[1], box.maximum.z);
    high[0] = std::max(high[0], box.minimum.x);
    high[1] = std::max(high[1], box.minimum.z);
  }
  int points = 0;
  int lit = 0;
  for (float x = low[0] + 5.0f; x < high[0]; x += 10.0f) {
    for (float z = low[1] + 5.0f; z < high[1]; z += 10.0f) {
      ++points;
      lit += std::any_of(lights.begin(), lights.end(), [&](const auto& light) {
        return light->type == CLightRecord::kPoint &&
               std::hypot(light->position.x - x, light->position.z - z) < kReach;
      });
    }
  }
  return points > 0 ? static_cast<float>(lit) / static_cast<float>(points) : 0.0f;
}

// The tutorial's room is lit as well as the first level's: as large a part of its floor
// lies within reach of a lamp.
TEST_F(GameCameraWorldTest, TheSampleTutorialIsLitAsWellAsTheFirstLevel) {
  std::string error;
  ASSERT_TRUE(tools::WriteSampleLevelTree(dir_.Path(), error)) << error;
  ASSERT_TRUE(tools::WriteSampleTutorialTree(dir_.Path(), error)) << error;
  level.Load("Level1/Level.meb");
  const float firstLevel = LitShareOfTheFloor(Lights());
  level.Load("Tutorial/A/Level.meb");
  const float tutorial = LitShareOfTheFloor(Lights());
  EXPECT_GT(firstLevel, 0.5f);
  EXPECT_GE(tutorial, firstLevel) << "the first level's lit share " << firstLevel;
}

struct FollowCase {
  const char* name;
  const char* level;
  float x, z;
  float heading; // degrees from +z toward +x
};

class SampleRoomFollowView : public GameCameraWorldTest, public ::testing::WithParamInterface<FollowCase> {};

// Where a ray from `from` along `direction` (unit length) first meets `box`, grown by a
// hair so that a flat floor has some thickness; negative when it never does.
float RayMeetsBox(const CVector3& from, const CVector3& direction, const CollisionBox& box) {
  constexpr float kHair = 1e-3f;
  const float origin[3] = {from.x, from.y, from.z};
  const float along[3] = {direction.x, direction.y, direction.z};
  const float low[3] = {box.minimum.x - kHair, box.minimum.y - kHair, box.minimum.z - kHair};
  const float high[3] = {box.maximum.x + kHair, box.maximum.y + kHair, box.maximum.z + kHair};
  float enter = 0.0f;
  float leave = 1e30f;
  for (int axis = 0; axis < 3; ++axis) {
    if (along[axis] == 0.0f) {
      if (origin[axis] < low[axis] || origin[axis] > high[axis]) {
        return -1.0f;
      }
      continue;
    }
    float t0 = (low[axis] - origin[axis]) / along[axis];
    float t1 = (high[axis] - origin[axis]) / along[axis];
    if (t0 > t1) {
      std::swap(t0, t1);
    }
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
  }
  return enter <= leave ? enter : -1.0f;
}

// Wherever the hero stands in the sample rooms, every part of the follow view meets the
// level's own meshes within the far plane: the floor below the horizon, the walls above
// it. Nothing of the picture looks past the room into the empty world.
TEST_P(SampleRoomFollowView, SeesTheRoomsFloorAndWallsEverywhere) {
  const FollowCase& k = GetParam();
  std::string error;
  ASSERT_TRUE(tools::WriteSampleLevelTree(dir_.Path(), error)) << error;
  ASSERT_TRUE(tools::WriteSampleTutorialTree(dir_.Path(), error)) << error;
  level.Load(k.level);
  const PoolVector<CollisionBox>& meshes = CLevelCollision::GetInstance()->MeshBoxes();
  ASSERT_FALSE(meshes.empty());

  const float heading = k.heading * 3.14159265f / 180.0f;
  CMatrix hero;
  hero.SetIdentity();
  hero.m[0][0] = std::cos(heading);
  hero.m[0][2] = -std::sin(heading);
  hero.m[2][0] = std::sin(heading);
  hero.m[2][2] = std::cos(heading);
  hero.m[3][0] = k.x;
  hero.m[3][2] = k.z;
  CCamera camera;
  Follow(camera, hero);
  ASSERT_FALSE(camera.Occluded()) << "the eye stands inside the room";

  // The view's axes in the world: the columns of the view matrix's turn.
  const CMatrix& view = camera.View();
  const CMatrix& projection = camera.Projection();
  const CVector3 right(view.m[0][0], view.m[1][0], view.m[2][0]);
  const CVector3 up(view.m[0][1], view.m[1][1], view.m[2][1]);
  const CVector3 forward(view.m[0][2], view.m[1][2], view.m[2][2]);
  const CVector3 eye = camera.Eye();
  const CVector3 toHero(k.x - eye.x, -eye.y, k.z - eye.z);
  ASSERT_GT(CVector3::Dot(forward, toHero), 0.0f) << "the view looks toward the hero";

  constexpr int kSteps = 8;
  for (int row = 0; row <= kSteps; ++row) {
    for (int column = 0; column <= kSteps; ++column) {
      const float sx = -1.0f + 2.0f * static_cast<float>(column) / kSteps;
      const float sy = 1.0f - 2.0f * static_cast<float>(row) / kSteps;
      const float vx = sx / projection.m[0][0];
      const float vy = sy / projection.m[1][1];
      CVector3 direction(right.x * vx + up.x * vy + forward.x, right.y * vx + up.y * vy + forward.y,
                         right.z * vx + up.z * vy + forward.z);
      const float length = std::sqrt(CVector3::Dot(direction, direction));
      direction = CVector3(direction.x / length, direction.y / length, direction.z / length);
      float nearest = -1.0f;
      for (const CollisionBox& box : meshes) {
        const float t = RayMeetsBox(eye, direction, box);
        if (t >= 0.0f && (nearest < 0.0f || t < nearest)) {
          nearest = t;
        }
      }
      EXPECT_TRUE(nearest >= 0.0f && nearest <= camera.FarPlane())
          << "the view at (" << sx << ", " << sy << ") from (" << eye.x << ", " << eye.y << ", " << eye.z
          << ") looking " << (direction.y < 0.0f ? "down" : "up") << " meets no mesh of the room";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, SampleRoomFollowView,
    ::testing::Values(FollowCase{"AtTheEndLineFacingSouth", "Level1/Level.meb", 0.0f, 50.0f, 180.0f},
                      FollowCase{"InTheMiddleFacingNorth", "Level1/Level.meb", 0.0f, 0.0f, 0.0f},
                      FollowCase{"InTheMiddleFacingEast", "Level1/Level.meb", 0.0f, 0.0f, 90.0f},
                      FollowCase{"InTheMiddleFacingWest", "Level1/Level.meb", 0.0f, 0.0f, 270.0f},
                      FollowCase{"NearTheSouthWallFacingSouth", "Level1/Level.meb", 0.0f, -80.0f, 180.0f},
                      FollowCase{"TutorialFacingNorth", "Tutorial/A/Level.meb", 0.0f, 100.0f, 0.0f},
                      FollowCase{"TutorialFacingSouth", "Tutorial/A/Level.meb", -10.0f, 200.0f, 180.0f},
                      FollowCase{"TutorialStartFacingSouth", "Tutorial/A/Level.meb", -10.0f, 300.0f, 180.0f}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
