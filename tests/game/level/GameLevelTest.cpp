/*
 * Runs a level through loading against files that each test writes to a temporary tree, then
 * checks what came of it: wall decals, placed objects, lights, collision data, message boxes and
 * noted lines. Control mostly goes from writing a room, through Load or Init, to looking objects
 * up by the spot where their placement stood. A loaded object ends up either in the registry or
 * among those the level keeps, and many tests turn on that split. Tests that load twice usually
 * destroy the registered objects in between, because a load frees only the level's own.
 */
#include "support/game/LevelTestSupport.h"

#include "engine/core/CGame.h"
#include "engine/effects/IEffect.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "game/actors/CArmor.h"
#include "game/actors/CDistraction.h"
#include "game/level/CFlashingExitSign.h"
#include "game/level/CHazard.h"
#include "game/level/CLevelEntrance.h"
#include "game/level/CLevelExit.h"
#include "platform/gfx/headless/HeadlessBuffer.h"
#include "support/engine/RecordingState.h"

#include <set>

namespace quill::test {
namespace {

using plat::gfx::GfxCall;
using plat::gfx::GfxResult;

// The room with one placement of every type the loader builds something for, of every
// type it hands to its state, and of the items' types.
class GameLevelTest : public LevelTest {
protected:
  // The order of this list is the order of the placements in the room, so the index of a type here
  // is also the number of its spot. Types appended later must go through the same list or the
  // lookups below would point at the wrong spot.
  GameLevelTest() {
    types = tools::BuiltPlacementTypes();
    types.insert(types.end(), tools::LaterPlacementTypes().begin(), tools::LaterPlacementTypes().end());
    types.insert(types.end(), tools::ItemPlacementTypes().begin(), tools::ItemPlacementTypes().end());
    WriteRoom(types);
  }
  // Gives the first match. A type that is not in the room yields types.size(), one past the last
  // placement, and not an error, so callers should ask only for types the constructor put in.
  std::size_t IndexOf(std::int32_t type) const {
    return static_cast<std::size_t>(std::find(types.begin(), types.end(), type) - types.begin());
  }
  // Finds an object by where it stands, not by what it is. An object that was moved off its
  // placement, as the doors are, cannot be found this way, and a placement that built nothing
  // gives null.
  IGameObject* Placed(std::int32_t type) { return ObjectAt(Spot(IndexOf(type))); }

  std::vector<std::int32_t> types;
};

// The type code is None until Init runs, so it is Init and not the constructor that sets it. No
// message box may appear, which also shows that the room written by the fixture is complete enough
// to load without complaint.
TEST_F(GameLevelTest, InitLoadsTheLevelAndTakesTheLevelsTypeCode) {
  EXPECT_EQ(level.GetType(), GameObjectType::None);
  level.Init(kLevelName);
  EXPECT_EQ(level.GetType(), GameObjectType::GameLevel);
  EXPECT_FALSE(level.IsTutorial());
  EXPECT_EQ(level.GetRenderInstance(), nullptr);
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(GameLevelTest, EachMeshBecomesAWallDecalInFileOrder) {
  level.Load(kLevelName);
  ASSERT_EQ(level.MeshObjects().size(), 4u);
  std::set<std::int32_t> meshes;
  for (IGameObject* wall : level.MeshObjects()) {
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->GetType(), GameObjectType::Decal);
    EXPECT_TRUE(RegistryOwns(wall));
    const CRenderInstance* instance = wall->GetRenderInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(registry.StaticInstances().at(wall->GetID()), instance);
    EXPECT_EQ(instance->ambient, (RenderColor{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_FALSE(instance->castsShadow);
    EXPECT_FALSE(instance->translucent);
    // A diagonal of 1 and a translation of 0 show that a wall is not moved by its decal: its
    // vertices are already in level coordinates.
    EXPECT_EQ(instance->world.m[0][0], 1.0f);
    EXPECT_EQ(instance->world.m[3][0], 0.0f);
    const CGPUMesh* mesh = Mesh(instance->meshIndex);
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->FileName(), "wall");
    EXPECT_FALSE(mesh->fileBacked);
    EXPECT_TRUE(mesh->loaded);
    EXPECT_EQ(mesh->vertexCount, 8u);
    EXPECT_EQ(mesh->triangleCount, 12u);
    // 40 bytes for each of the 8 vertices, and 6 bytes for each of the 12 triangles, which is
    // three indices of 2 bytes. The 2-byte index is what makes an index of 65536 wrap in a later
    // test.
    EXPECT_EQ(mesh->vertexBuffer->GetDesc().length, 8u * 40u);
    EXPECT_EQ(mesh->indexBuffer->GetDesc().length, 12u * 6u);
    EXPECT_STREQ(video.GetResource(mesh->textureIndex)->FileName(), "../resources/Levels/wall.png");
    EXPECT_STREQ(video.GetResource(mesh->shaderIndex)->FileName(),
                 "../resources/shaders/StaticObjectDiffuseTextured.fx");
    // All four walls share the file name "wall", so the name cannot tell them apart. Collecting
    // the indices in a set shows that they are not merged into one shared mesh.
    meshes.insert(instance->meshIndex);
  }
  EXPECT_EQ(meshes.size(), 4u) << "a mesh of its own per wall";
}

TEST_F(GameLevelTest, ALoadingFrameIsDrawnPerMeshPerPlacementAndBeforeTheLights) {
  const std::uint32_t before = device->PresentCount();
  level.Load(kLevelName);
  // One frame for each of the 4 meshes, one for each placement and one before the lights.
  // Placements that build nothing count too, since the sum uses the full list of types.
  EXPECT_EQ(device->PresentCount() - before, 4u + types.size() + 1u);
}

TEST_F(GameLevelTest, TheCollisionTakesTheMeshesAndTheBoxFile) {
  level.Load(kLevelName);
  CLevelCollision& collision = *CLevelCollision::GetInstance();
  ASSERT_EQ(collision.CollisionMeshes().size(), 4u);
  EXPECT_EQ(collision.CollisionMeshes()[0].vertices.size(), 8u);
  // 12 triangles of three indices each make 36.
  EXPECT_EQ(collision.CollisionMeshes()[0].indices.size(), 36u);
  ASSERT_EQ(collision.MeshBoxes().size(), 4u);
  EXPECT_EQ(collision.MeshBoxes()[0].minimum.z, -110.0f);
  EXPECT_EQ(collision.WallFaces().size(), 16u);
  EXPECT_EQ(collision.CollisionBoxes().size(), 4u);
  PoolVector<CollisionBox> found;
  // The query box spans z from -105 to -95 around x = 0, so it touches just one of the four boxes
  // in the file. This checks the tree's filtering as well as its filling.
  EXPECT_TRUE(
      collision.QuadTree().QueryBoxes(CollisionBox{CVector3(-5, 0, -105), CVector3(5, 10, -95)}, found));
  EXPECT_EQ(found.size(), 1u);
}

TEST_F(GameLevelTest, PlacementsLandInTheirLists) {
  level.Load(kLevelName);
  // Collects types instead of pointers, so that a failure prints which placement types are missing
  // or extra.
  std::set<std::int32_t> hideable;
  for (IGameObject* object : level.HideableObjects()) {
    for (const std::int32_t type : types) {
      if (object == Placed(type)) {
        hideable.insert(type);
      }
    }
  }
  // The doors stand off their spots; they are counted apart.
  EXPECT_EQ(hideable,
            (std::set<std::int32_t>{4, 9, 19, 28, 31, 32, 33, 38, 58, 60, 69, 70, 71, 72, 73, 74, 79, 90}));
  // The set holds 18 types, and two entrances and one exit come on top, making 21. Comparing the
  // sizes also catches an object that was listed twice or that stands at no known spot.
  EXPECT_EQ(level.HideableObjects().size(), hideable.size() + 3u);

  ASSERT_EQ(level.GroupObjects().size(), 6u);
  for (const std::int32_t type : {29, 41, 42, 43, 44, 75}) {
    EXPECT_TRUE(Holds(level.GroupObjects(), Placed(type))) << type;
  }
  EXPECT_EQ(level.FrontPiece(), Placed(34));
  ASSERT_EQ(level.SlotObjects().size(), CGameLevel::kSlotCount);
  // The slot is the type less 62, so type 62 goes to slot 0 and type 67 to slot 5. The slot
  // depends on the type, not on the order of placements in the file.
  for (std::int32_t type = 62; type <= 67; ++type) {
    EXPECT_EQ(level.SlotObjects()[static_cast<std::size_t>(type - 62)], Placed(type)) << type;
  }
  ASSERT_EQ(level.FadingObjects().size(), 1u);
  EXPECT_EQ(level.FadingObjects()[0], Placed(68));
}

TEST_F(GameLevelTest, TheRegistryUpdatesAllButThePlainDecalsWhichTheLevelKeeps) {
  level.Load(kLevelName);
  // These 20 types include the three doors, 11, 12 and 15, which the loop skips because they
  // cannot be found at their spots. That leaves the 17 counted in the sum at the end.
  const std::set<std::int32_t> registered = {8,  11, 12, 15, 16, 38, 58, 62, 63, 64,
                                             65, 66, 67, 68, 69, 70, 71, 72, 73, 74};
  for (const std::int32_t type : tools::BuiltPlacementTypes()) {
    if (type == 11 || type == 12 || type == 15) {
      continue; // the doors, below
    }
    IGameObject* object = Placed(type);
    ASSERT_NE(object, nullptr) << type;
    // This line and the next hold the ownership rule: a built placement is either in the registry
    // or in the level's own list, never in both and never in neither. An object in both would have
    // two owners.
    EXPECT_EQ(RegistryOwns(object), registered.count(type) == 1) << type;
    EXPECT_EQ(Holds(level.OwnedObjects(), object), registered.count(type) == 0) << type;
    // Drawing does not depend on ownership. Decals the level keeps are entered among the
    // registry's static instances as well.
    EXPECT_EQ(registry.StaticInstances().at(object->GetID()), object->GetRenderInstance()) << type;
  }
  // Four walls, the seventeen registered placements, the three doors, the shocking
  // hazard's effect, the four distractions, the effect of type 5's and the armor suit.
  EXPECT_EQ(registry.Objects().size(), 4u + 17u + 3u + 1u + 4u + 1u + 1u);
}

// These types still take up a spot in the room, so the placements after them keep their own
// positions even though nothing stands here.
TEST_F(GameLevelTest, PlacementsHandedToAMissingStateBuildNothing) {
  level.Load(kLevelName);
  for (const std::int32_t type : tools::LaterPlacementTypes()) {
    EXPECT_EQ(Placed(type), nullptr) << type << " at " << IndexOf(type);
  }
}

// Each placed distraction is of its type's kind, updated by the registry once a frame
// and drawn at its placement; the armor suit stands at its placement's spot.
TEST_F(GameLevelTest, TheItemsStandAtTheirPlacements) {
  level.Load(kLevelName);
  // Pairs of placement type and expected kind. The kinds do not follow the order of the types:
  // type 6 is kind 0, while type 5 is kind 2.
  const std::pair<std::int32_t, std::int32_t> kinds[] = {{5, 2}, {6, 0}, {9, 1}, {60, 3}};
  for (const auto& [type, kind] : kinds) {
    auto* const distraction = dynamic_cast<CDistraction*>(Placed(type));
    ASSERT_NE(distraction, nullptr) << type;
    EXPECT_EQ(distraction->DistractionKind(), kind) << type;
    // Counting exactly one entry matters because an object registered twice would be updated twice
    // a frame.
    EXPECT_EQ(std::count(registry.Objects().begin(), registry.Objects().end(), distraction), 1) << type;
    EXPECT_EQ(distraction->GetRenderInstance()->world.m[3][0], Spot(IndexOf(type)).x) << type;
  }
  CArmor* suit = nullptr;
  // The suit is searched for by class, and the check inside the loop fails if a second one turns
  // up. Only x and z are compared with the placement below, so its height is left open.
  for (IGameObject* const object : registry.Objects()) {
    if (auto* const found = dynamic_cast<CArmor*>(object)) {
      EXPECT_EQ(suit, nullptr) << "one suit";
      suit = found;
    }
  }
  ASSERT_NE(suit, nullptr);
  const CVector3 at = suit->GetPosition();
  EXPECT_EQ(at.x, Spot(IndexOf(52)).x);
  EXPECT_EQ(at.z, Spot(IndexOf(52)).z);
  EXPECT_EQ(registry.AnimatedInstances().at(suit->GetID()), suit->GetRenderInstance());
  // The suit and its hammer are drawn separately: the suit is an animated instance, while the
  // hammer has an ID of its own among the static ones.
  EXPECT_EQ(registry.StaticInstances().at(suit->Hammer().GetID()), suit->Hammer().GetRenderInstance());
}

TEST_F(GameLevelTest, ClassesFollowTheTypes) {
  level.Load(kLevelName);
  EXPECT_NE(dynamic_cast<CFlashingExitSign*>(Placed(38)), nullptr);
  auto* stun = dynamic_cast<CHazard*>(Placed(8));
  auto* shock = dynamic_cast<CHazard*>(Placed(16));
  ASSERT_NE(stun, nullptr);
  ASSERT_NE(shock, nullptr);
  EXPECT_EQ(stun->Kind(), 0);
  EXPECT_EQ(shock->Kind(), 1);
  EXPECT_EQ(Placed(1)->GetType(), GameObjectType::Decal);
}

TEST_F(GameLevelTest, TheDoorsStandInsideTheirPlacements) {
  level.Load(kLevelName);
  std::vector<CLevelEntrance*> entrances;
  CLevelExit* exit = nullptr;
  // The doors are picked out by class, since their position differs from their placement's. The
  // entrances come in the order of the list, which is why type 11 is expected before type 15.
  for (IGameObject* object : level.HideableObjects()) {
    if (auto* entrance = dynamic_cast<CLevelEntrance*>(object)) {
      entrances.push_back(entrance);
    } else if (auto* found = dynamic_cast<CLevelExit*>(object)) {
      exit = found;
    }
  }
  ASSERT_EQ(entrances.size(), 2u);
  EXPECT_EQ(entrances[0]->EntranceType(), 11);
  EXPECT_EQ(entrances[1]->EntranceType(), 15);
  const CVector3 at11 = Spot(IndexOf(11));
  const CRenderInstance& entrance = *entrances[0]->GetRenderInstance();
  EXPECT_EQ(entrance.world.m[3][0], at11.x);
  // The entrance is moved by -3 in z and not at all in x, so its x can be compared exactly.
  EXPECT_FLOAT_EQ(entrance.world.m[3][2], at11.z - 3.0f);
  EXPECT_FALSE(entrance.castsShadow);
  EXPECT_TRUE(RegistryOwns(entrances[0]));
  EXPECT_EQ(registry.AnimatedInstances().count(entrances[0]->GetID()), 1u);

  ASSERT_NE(exit, nullptr);
  const CVector3 at12 = Spot(IndexOf(12));
  const CRenderInstance& door = *exit->GetRenderInstance();
  // Turned about, then moved 3.5 along its own depth: towards -z... of its turned frame.
  EXPECT_NEAR(door.world.m[3][0], at12.x, 1e-4f);
  // After a half turn the door's own z axis points the other way, so a move of -3.5 along it
  // becomes +3.5 in the level. The tolerances allow for the rounding of a turn computed in floats,
  // where the sine of a half turn is not exactly zero.
  EXPECT_NEAR(door.world.m[3][2], at12.z + 3.5f, 1e-4f);
  EXPECT_NEAR(door.world.m[0][0], -1.0f, 1e-6f);
  EXPECT_FALSE(door.castsShadow);
  EXPECT_FALSE(door.translucent);
}

// The common finish, by type.
struct FinishCase {
  const char* name;
  std::int32_t type;
  bool translucent;
  bool culling;
  std::int32_t outline;
  bool castsShadow;
  // True when the mesh gets the textured diffuse effect. The test compares it as a yes or no, so a
  // false here demands some other effect.
  bool texturedEffect;
};

// Builds on LevelTest directly, so the room holds just the one placement of the case, and that
// placement is at spot 0.
class PlacementFinishTest : public LevelTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(PlacementFinishTest, DressesTheInstance) {
  const FinishCase& c = GetParam();
  tools::LevelGeometryFile room = tools::RoomWithPlacements({c.type});
  // The four values make a quarter turn about y. The translation row is left as it was, so the
  // object is still found at its spot.
  room.placements[0].world[0][0] = 0.0f; // a turn, to see the matrix copied whole
  room.placements[0].world[0][2] = -1.0f;
  room.placements[0].world[2][0] = 1.0f;
  room.placements[0].world[2][2] = 0.0f;
  WriteLevel(room);
  level.Load(kLevelName);
  IGameObject* object = ObjectAt(Spot(0));
  ASSERT_NE(object, nullptr);
  const CRenderInstance& instance = *object->GetRenderInstance();
  EXPECT_EQ(instance.translucent, c.translucent);
  EXPECT_EQ(instance.culling, c.culling);
  EXPECT_EQ(instance.outlineGroup, c.outline);
  EXPECT_EQ(instance.castsShadow, c.castsShadow);
  EXPECT_EQ(instance.ambient, (RenderColor{1, 1, 1, 1}));
  // In a matrix without the turn both of these elements would be 0, so they show that the rotation
  // came along with the position.
  EXPECT_EQ(instance.world.m[0][2], -1.0f);
  EXPECT_EQ(instance.world.m[2][0], 1.0f);
  const CGPUMesh* mesh = Mesh(instance.meshIndex);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->FileName(), "../resources/Levels/" + tools::PropMeshName(c.type));
  EXPECT_TRUE(mesh->level);
  const std::string effect = video.GetResource(mesh->shaderIndex)->FileName();
  // Both sides are booleans, so this fails in either direction: a textured case with another
  // effect, or an untextured case with this one.
  EXPECT_EQ(effect == "../resources/shaders/StaticObjectDiffuseTextured.fx", c.texturedEffect) << effect;
}

INSTANTIATE_TEST_SUITE_P(
    Types, PlacementFinishTest,
    ::testing::Values(FinishCase{"PlainDecal", 1, false, true, 0, true, false},
                      FinishCase{"TexturedTranslucent31", 31, true, true, 0, true, true},
                      FinishCase{"TexturedTranslucent55", 55, true, true, 0, true, true},
                      FinishCase{"Translucent61", 61, true, true, 0, true, false},
                      FinishCase{"TranslucentUnculled89", 89, true, false, 0, true, false},
                      FinishCase{"Unculled53", 53, false, false, 0, true, false},
                      FinishCase{"Outlined14", 14, false, true, 3, true, false},
                      FinishCase{"Outlined59", 59, false, true, 3, true, false},
                      FinishCase{"NoShadow17", 17, false, true, 0, false, false},
                      FinishCase{"NoShadow33", 33, false, true, 0, false, false},
                      FinishCase{"HazardKeepsItsShadow8", 8, false, true, 0, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameLevelTest, TheShockingHazardBringsTheFirstEffectWhereItStands) {
  // Type 16 comes first and so stands at spot 0, where its effect is looked for. Type 8 is there
  // to show that being a hazard is not enough to bring an effect.
  WriteLevel(tools::RoomWithPlacements({16, 8}));
  level.Load(kLevelName);
  std::vector<IEffect*> effects;
  for (IGameObject* object : registry.Objects()) {
    if (auto* effect = dynamic_cast<IEffect*>(object)) {
      effects.push_back(effect);
    }
  }
  ASSERT_EQ(effects.size(), 1u) << "type 8's hazard brings none";
  const CRenderInstance& instance = *effects[0]->GetRenderInstance();
  EXPECT_EQ(registry.StaticInstances().at(effects[0]->GetID()), &instance);
  EXPECT_EQ(instance.world.m[3][0], Spot(0).x);
  EXPECT_EQ(instance.world.m[3][2], Spot(0).z);
  const IEffect& placed = *effects[0];
  const IEffect& made = *CEffectLibrary::GetInstance().Template(0);
  // Applied to references of a polymorphic class, typeid gives the class of the object itself, so
  // this compares the concrete effect made with that of template 0.
  EXPECT_EQ(typeid(placed), typeid(made));
}

TEST_F(GameLevelTest, TheLightsAreTheDistractionsAndTheExitSigns) {
  tools::LevelGeometryFile room = tools::RoomWithPlacements({6, 38});
  // Type 6 turned so that its first row is (0, 0, 1).
  auto& world = room.placements[0].world;
  // With this turn the offset along the first row shows up in z and not in x, which tells an
  // offset in the object's own frame from one in the level's.
  world[0][0] = 0.0f;
  world[0][2] = 1.0f;
  world[2][0] = -1.0f;
  world[2][2] = 0.0f;
  world[3][1] = 4.0f;
  WriteLevel(room);
  level.Load(kLevelName);
  ASSERT_EQ(Lights().size(), 2u);
  const CLightRecord& light = *Lights()[0];
  EXPECT_EQ(light.type, CLightRecord::kPoint);
  EXPECT_EQ(light.intensity, 10.0f);
  EXPECT_EQ(light.red, 1.0f);
  EXPECT_EQ(light.blue, 1.0f);
  EXPECT_EQ(light.attenuationExponent, 2u);
  EXPECT_FALSE(light.castsShadows);
  EXPECT_FALSE(light.halfIntensity);
  EXPECT_TRUE(light.enabled);
  EXPECT_STREQ(video.GetResource(light.effect)->FileName(), "../resources/shaders/deferredPointLight.fx");
  // The placement is at x = -85, z = -85 and height 4. The light sits 20 higher, at 24, and 8 back
  // along the first row: -8 times (0, 0, 1) gives z = -93 and leaves x alone.
  EXPECT_FLOAT_EQ(light.position.x, -85.0f);
  EXPECT_FLOAT_EQ(light.position.y, 24.0f);
  EXPECT_FLOAT_EQ(light.position.z, -85.0f - 8.0f);
  // The second light belongs to the exit sign, since lights are made in the order of the
  // placements.
  EXPECT_EQ(Lights()[1]->intensity, 25.0f);
  EXPECT_FLOAT_EQ(Lights()[1]->blue, 0.8f);
}

TEST_F(GameLevelTest, TheLightingFilesLightsFollowThePlacedOnes) {
  WriteLevel(tools::RoomWithPlacements({6}));
  // Two entries in the file and one light from the placement make three. The indices below rely on
  // placements being handled before the lighting file is read.
  WriteLighting({tools::AmbientLightEntry(0.2f, 0.2f, 0.3f, 1.5f),
                 tools::PointLightEntry(1, 0.5f, 0, 30, 10, 40, -20, 2, true)});
  level.Load(kLevelName);
  ASSERT_EQ(Lights().size(), 3u);
  EXPECT_EQ(Lights()[0]->intensity, 10.0f) << "the distraction's, made among the placements";
  EXPECT_EQ(Lights()[1]->type, CLightRecord::kAmbient);
  EXPECT_EQ(Lights()[1]->intensity, 1.5f);
  EXPECT_EQ(Lights()[2]->type, CLightRecord::kPoint);
  EXPECT_TRUE(Lights()[2]->castsShadows);
  EXPECT_STREQ(video.GetResource(Lights()[1]->effect)->FileName(),
               "../resources/shaders/deferredAmbientLight.fx");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GameLevelTest, AMissingLightingFileIsReportedAndTheLevelStillLoads) {
  std::filesystem::remove(dir_ / (std::string("Resources/Levels/") + kLevelName + ".lighting"));
  level.Load(kLevelName);
  EXPECT_EQ(level.MeshObjects().size(), 4u);
  // The room has four distractions but only two lights: type 6 and the exit sign, type 38, each
  // bring one, and the other distractions bring none.
  EXPECT_EQ(Lights().size(), 2u) << "the placed objects' lights";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"ERROR: ERROR: Attempted to load invalid lighting file"}));
}

TEST_F(GameLevelTest, LoadingTwiceKeepsOneSetOfLightsAndSixSlots) {
  level.Load(kLevelName);
  const std::size_t lights = Lights().size();
  ASSERT_EQ(lights, 2u) << "the distraction's and the exit sign's";
  // Clears away the objects of the first load that the registry owns. The second load must then
  // replace the lights and lists instead of adding to them; otherwise there would be four lights
  // and twelve slots.
  DestroyRegistered();
  level.Load(kLevelName);
  EXPECT_EQ(Lights().size(), lights);
  EXPECT_EQ(level.SlotObjects().size(), CGameLevel::kSlotCount);
  EXPECT_EQ(level.MeshObjects().size(), 4u);
  EXPECT_EQ(level.GroupObjects().size(), 6u);
  EXPECT_EQ(level.FadingObjects().size(), 1u);
}

TEST_F(GameLevelTest, EachLoadResetsEveryListAndFreesTheDecalsItKept) {
  level.Load(kLevelName);
  ASSERT_NE(level.FrontPiece(), nullptr);
  // Notes the IDs and not the pointers, because the second load frees these decals and the
  // pointers would dangle by the time they are checked.
  std::vector<std::uint32_t> kept;
  for (IGameObject* object : level.OwnedObjects()) {
    kept.push_back(object->GetID());
  }
  ASSERT_FALSE(kept.empty());
  WriteRoom({1}, "Other/Level.meb");
  DestroyRegistered();
  level.Load("Other/Level.meb");
  EXPECT_EQ(level.FrontPiece(), nullptr);
  EXPECT_TRUE(level.GroupObjects().empty());
  EXPECT_TRUE(level.HideableObjects().empty());
  EXPECT_TRUE(level.FadingObjects().empty());
  // The slot list is not emptied like the others. It keeps its fixed length with null in each
  // place, so indexing by slot stays valid in a level that has no such placements.
  EXPECT_EQ(level.SlotObjects(), PoolVector<IGameObject*>(CGameLevel::kSlotCount, nullptr));
  // The new room's single placement, type 1, is a plain decal, which the level keeps itself.
  EXPECT_EQ(level.OwnedObjects().size(), 1u);
  for (const std::uint32_t id : kept) {
    EXPECT_EQ(registry.StaticInstances().count(id), 0u) << "a freed decal is no longer drawn";
  }
}

TEST_F(GameLevelTest, WallMeshesOfDestroyedDecalsAreMadeAgainInPlace) {
  // Lists the mesh indices in wall order, so comparing two lists checks the order as well as the
  // members. It needs walls that were really made, as it does not test for null.
  const auto wallMeshes = [this] {
    std::vector<std::int32_t> out;
    for (IGameObject* wall : level.MeshObjects()) {
      out.push_back(wall->GetRenderInstance()->meshIndex);
    }
    return out;
  };
  level.Load(kLevelName);
  const std::vector<std::int32_t> first = wallMeshes();
  level.Load(kLevelName); // the first walls are still drawn
  const std::vector<std::int32_t> second = wallMeshes();
  for (const std::int32_t index : second) {
    // While the first walls still use their meshes, none of those may be taken over, so the second
    // load has to make four new ones.
    EXPECT_EQ(std::count(first.begin(), first.end(), index), 0);
  }
  // Taken after two loads, so the count covers both sets of wall meshes. The third load must fit
  // within it.
  const std::int32_t resources = video.ResourceCount();
  DestroyRegistered();
  for (const std::int32_t index : first) {
    EXPECT_EQ(Mesh(index)->useCount, 0) << "the decal gave its use back";
  }
  level.Load(kLevelName);
  EXPECT_EQ(video.ResourceCount(), resources);
  // After both sets are released, eight wall meshes are free. The third load takes the first four
  // again in the same order, so it gets exactly the indices of the first load.
  EXPECT_EQ(wallMeshes(), first);
  for (const std::int32_t index : first) {
    EXPECT_EQ(Mesh(index)->useCount, 1);
    EXPECT_EQ(Mesh(index)->triangleCount, 12u);
    // The record is reused but its contents are made anew: it has one user again and a vertex
    // buffer of its own.
    EXPECT_NE(Mesh(index)->vertexBuffer.Get(), nullptr);
  }
}

TEST_F(GameLevelTest, AMissingLevelLoadsNothingAndLeavesNoLists) {
  // A full load comes first so that there is something to clear. On a fresh level the empty lists
  // below would prove nothing.
  level.Load(kLevelName);
  DestroyRegistered();
  ClearNotedUnusableFiles(); // the test's tree has none of the level's pictures
  level.Load("Missing/Level.meb");
  EXPECT_TRUE(Lights().empty());
  EXPECT_TRUE(level.MeshObjects().empty());
  EXPECT_EQ(level.FrontPiece(), nullptr);
  EXPECT_TRUE(level.OwnedObjects().empty());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Notes(),
            (std::vector<std::string>{
                "quillmere: ../resources/Levels/Missing/Level.meb: no such file; the level stays empty"}));
}

TEST_F(GameLevelTest, UnloadFreesTheKeptDecalsAndEmptiesTheLists) {
  level.Load(kLevelName);
  // The ID is read before unloading, as the decal no longer exists afterwards.
  const std::uint32_t kept = level.OwnedObjects().front()->GetID();
  level.Unload();
  EXPECT_TRUE(level.OwnedObjects().empty());
  EXPECT_TRUE(level.HideableObjects().empty());
  EXPECT_TRUE(level.MeshObjects().empty());
  EXPECT_EQ(registry.StaticInstances().count(kept), 0u);
}

// The game goes on with an empty level; standard error says which file and why, once
// however often the level is loaded again.
TEST_F(GameLevelTest, ADamagedLevelFileLoadsAsAMissingOneAfterALineNamingIt) {
  auto bytes = tools::WriteLevelGeometry(tools::RoomWithPlacements({1, 4}));
  // Cutting 30 bytes off the end leaves a file that starts out valid and then breaks off. Nothing
  // read before the break may survive, so even the walls must be absent.
  bytes.resize(bytes.size() - 30);
  dir_.Write("Resources/Levels/Cut/Level.meb", AsText(bytes));
  level.Load("Cut/Level.meb");
  level.Load("Cut/Level.meb");
  EXPECT_TRUE(level.MeshObjects().empty());
  EXPECT_TRUE(registry.Objects().empty());
  EXPECT_TRUE(Lights().empty());
  EXPECT_TRUE(Boxes().empty());
  ASSERT_EQ(Notes().size(), 1u);
  // A search with rfind from position 0 can match only at the start, so this tests for a prefix
  // and leaves the reason after "damaged: " open.
  EXPECT_EQ(Notes()[0].rfind("quillmere: ../resources/Levels/Cut/Level.meb: damaged: ", 0), 0u) << Notes()[0];
  EXPECT_NE(Notes()[0].find("; the level stays empty"), std::string::npos) << Notes()[0];
}

TEST_F(GameLevelTest, ALevelFileOfAnotherVersionIsPassedOverWithALine) {
  tools::LevelGeometryFile room = tools::RoomWithPlacements({1});
  // The loader takes version 2, so 3 is refused. The rest of the file is well formed, which leaves
  // the version as the only reason.
  room.version = 3;
  WriteLevel(room);
  level.Load(kLevelName);
  EXPECT_TRUE(level.MeshObjects().empty());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Notes(),
            (std::vector<std::string>{"quillmere: " + std::string(kLevelPath) +
                                      ": not a level geometry file of version 2; the level stays empty"}));
}

TEST_F(GameLevelTest, WithoutADeviceEveryMeshIsReportedAndSkipped) {
  video.SetDevice(nullptr);
  level.Load(kLevelName);
  ASSERT_EQ(level.MeshObjects().size(), 4u);
  // A wall that could not be made leaves a null in its place, so the list still has one entry per
  // mesh of the file. Code that walks this list has to expect null.
  for (IGameObject* wall : level.MeshObjects()) {
    EXPECT_EQ(wall, nullptr);
  }
  const std::vector<std::string> boxes = Boxes();
  // Counts this one message instead of comparing the whole list, so other boxes raised without a
  // device do not matter.
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "D3D Error: D3D Device is NULL"), 4);
  EXPECT_EQ(CLevelCollision::GetInstance()->MeshBoxes().size(), 4u) << "the walls still collide";
  for (std::int32_t i = 0; i < video.ResourceCount(); ++i) {
    // A failed mesh must not leave a record behind in the video resources.
    EXPECT_STRNE(video.GetResource(i)->FileName(), "wall");
  }
}

TEST_F(GameLevelTest, AMeshWhoseBufferCannotBeMadeIsSkipped) {
  // Fails only the next index buffer, which is that of the first wall. The second wall then loads
  // as usual, so one failure does not end the loop over the meshes.
  device->FailNext(GfxCall::CreateIndexBuffer, GfxResult::OutOfVideoMemory);
  level.Load(kLevelName);
  ASSERT_EQ(level.MeshObjects().size(), 4u);
  EXPECT_EQ(level.MeshObjects()[0], nullptr);
  EXPECT_NE(level.MeshObjects()[1], nullptr);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("D3D Error: ", 0), 0u);
  // The usual sum with three walls instead of four, which makes 30.
  EXPECT_EQ(registry.Objects().size(), 3u + 17u + 3u + 1u + 4u + 1u + 1u);
}

TEST_F(GameLevelTest, TheTutorialFlagIsTheTopStateAtInit) {
  std::vector<std::string> log;
  RecordingState tutorial{"T", log};
  FakeFlow flow{log};
  flow.roles[&tutorial] = IGameFlow::Role::Tutorial;
  CGame& game = *CGame::GetInstance();
  // The game object is a singleton shared with other tests, so its services are saved here and put
  // back before the checks.
  const GameServices before = game.Services();
  GameServices services = before;
  services.flow = &flow;
  game.SetServices(services);
  game.PushState(&tutorial);
  // The state has to be on the stack when Init runs, since that is when the flag is taken. It is
  // read only after the state is popped, which shows that it is stored and not worked out on each
  // call.
  level.Init(kLevelName);
  game.PopState(&tutorial);
  game.SetServices(before);
  EXPECT_TRUE(level.IsTutorial());
  // With the tutorial state gone, a second Init must clear the flag again.
  level.Init(kLevelName);
  EXPECT_FALSE(level.IsTutorial());
}

// A level whose only mesh has the given texture names and an index of 65536.
class LevelMeshCaseTest : public LevelTest {
protected:
  void WriteOneMesh(std::vector<std::string> textures) {
    tools::LevelGeometryFile level;
    tools::StaticMeb mesh = tools::OneTriangleStaticMeb(std::move(textures));
    // 65536 is one more than 16 bits can hold. The mesh is a single triangle, so the other two
    // indices are ordinary ones.
    mesh.indices = {65536, 1, 2};
    level.meshes.push_back(mesh);
    WriteLevel(level);
  }
  // Call it only after a load that made the wall: at() throws on an empty list, but a null entry
  // or a missing mesh is not checked.
  const CGPUMesh& OnlyMesh() const {
    return *Mesh(level.MeshObjects().at(0)->GetRenderInstance()->meshIndex);
  }
};

TEST_F(LevelMeshCaseTest, AMeshWithoutTexturesHasNoneAndThePlainEffect) {
  WriteOneMesh({});
  level.Load(kLevelName);
  // -1 stands for no texture and must not be used as a resource index.
  EXPECT_EQ(OnlyMesh().textureIndex, -1);
  EXPECT_STREQ(video.GetResource(OnlyMesh().shaderIndex)->FileName(),
               "../resources/shaders/StaticObjectDiffuse.fx");
}

TEST_F(LevelMeshCaseTest, OnlyTheLastPartOfTheFirstTextureIsUsed) {
  WriteOneMesh({"Art/Walls/brick.png", "Art/other.png"});
  level.Load(kLevelName);
  // The folders "Art/Walls/" are dropped and the file name is put under the levels folder. The
  // second texture name is ignored.
  EXPECT_STREQ(video.GetResource(OnlyMesh().textureIndex)->FileName(), "../resources/Levels/brick.png");
}

TEST_F(LevelMeshCaseTest, AnIndexOf65536IsVertexZero) {
  WriteOneMesh({});
  level.Load(kLevelName);
  const auto* indices = dynamic_cast<const plat::gfx::HeadlessIndexBuffer*>(OnlyMesh().indexBuffer.Get());
  ASSERT_NE(indices, nullptr);
  // Cut to 16 bits, 65536 becomes 0. The collision's copy is checked as well, so that what is
  // drawn and what is collided with use the same vertices.
  EXPECT_EQ(indices->Index(0), 0u);
  EXPECT_EQ(indices->Index(1), 1u);
  EXPECT_EQ(CLevelCollision::GetInstance()->CollisionMeshes().at(0).indices.at(0), 0u);
}

// Placements that make nothing, whatever the name table says of them.
struct SkipCase {
  const char* name;
  std::int32_t type;
  // The number of entries in the name table. Only types from 0 up to one less than this have an
  // entry.
  std::int32_t nameCount;
  std::optional<std::string> entry; // what the table names the type with, when in it
};

class PlacementSkipTest : public LevelTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(PlacementSkipTest, MakesNothing) {
  const SkipCase& c = GetParam();
  std::vector<std::optional<std::string>> names = tools::PropNames(c.nameCount);
  // The entry is replaced only when the type has a place in the table. For types outside it, such
  // as -3, or 40 in a table of 40, indexing here would be out of bounds.
  if (c.type >= 0 && c.type < c.nameCount) {
    names[static_cast<std::size_t>(c.type)] = c.entry;
  }
  WriteNames(names);
  WriteLevel(tools::RoomWithPlacements({c.type, 1}));
  level.Load(kLevelName);
  EXPECT_EQ(ObjectAt(Spot(0)), nullptr);
  EXPECT_NE(ObjectAt(Spot(1)), nullptr) << "the placement after it is made";
  // Just the four walls. The type 1 decal was made but belongs to the level, so it does not appear
  // in the registry.
  EXPECT_EQ(registry.Objects().size(), 4u);
  EXPECT_TRUE(Boxes().empty());
}

// Types 0, 20 and 21 have a usable name and are skipped for their type alone. The others are
// skipped for the table: the type lies outside it, the entry is missing or empty, or the path is
// too long. For the last, the 20 characters of the folder and 80 of the name make 100.
INSTANTIATE_TEST_SUITE_P(Placements, PlacementSkipTest,
                         ::testing::Values(SkipCase{"TypeZero", 0, 40, tools::PropMeshName(0)},
                                           SkipCase{"Type20", 20, 40, tools::PropMeshName(20)},
                                           SkipCase{"Type21", 21, 40, tools::PropMeshName(21)},
                                           SkipCase{"TypeEqualToTheNameCount", 40, 40, std::nullopt},
                                           SkipCase{"TypePastTheNames", 75, 40, std::nullopt},
                                           SkipCase{"NegativeType", -3, 40, std::nullopt},
                                           SkipCase{"EntryWithoutText", 4, 40, std::nullopt},
                                           SkipCase{"EntryOfEmptyText", 4, 40, std::string()},
                                           SkipCase{"PathOf100Characters", 4, 40, std::string(80, 'p')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelTest, APathJustUnder100CharactersIsStillMade) {
  std::vector<std::optional<std::string>> names = tools::PropNames(10);
  // "../resources/Levels/" is 20 characters.
  const std::string name = "Props/" + std::string(79 - 6 - 4, 'q') + ".meb";
  ASSERT_EQ(20 + name.size(), 99u);
  names[4] = name;
  // The mesh file must really exist under this long name, or the placement could come out empty
  // for a reason other than its length.
  dir_.Write("Resources/Levels/" + name, AsText(tools::WriteStaticMeb(tools::PropMesh())));
  WriteNames(names);
  WriteLevel(tools::RoomWithPlacements({4}));
  level.Load(kLevelName);
  EXPECT_NE(ObjectAt(Spot(0)), nullptr);
}

TEST_F(LevelTest, ATableThatIsNoXmlSkipsEveryPlacementAfterABox) {
  // The object element is never closed, so the text is not well-formed XML. Only the placements
  // depend on this table; the walls and collision boxes are still expected.
  dir_.Write("Resources/Scripts/LevelObjects.xml", "<LevelObjects><object>Props/Prop1.meb</LevelObjects>");
  WriteRoom({1, 4});
  level.Load(kLevelName);
  EXPECT_EQ(level.MeshObjects().size(), 4u);
  EXPECT_EQ(registry.Objects().size(), 4u);
  EXPECT_EQ(CLevelCollision::GetInstance()->CollisionBoxes().size(), 4u);
  // One box for the table as a whole, although two placements are skipped because of it.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(
      Boxes()[0].rfind("Error: Level object table \"../Resources/Scripts/LevelObjects.xml\" is damaged", 0),
      0u)
      << Boxes()[0];
}

TEST_F(LevelTest, WithoutATableEveryPlacementIsSkippedQuietly) {
  std::filesystem::remove(dir_ / "Resources/Scripts/LevelObjects.xml");
  WriteRoom({1, 4});
  level.Load(kLevelName);
  EXPECT_EQ(level.MeshObjects().size(), 4u);
  EXPECT_EQ(registry.Objects().size(), 4u);
  // Unlike a damaged table, an absent one raises no box, though the outcome for walls and
  // placements is the same.
  EXPECT_TRUE(Boxes().empty());
}

} // namespace
} // namespace quill::test
