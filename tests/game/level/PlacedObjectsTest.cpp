/*
 * Builds the objects a level places (decal, exit sign, hazard, doors, price board), steps them by
 * hand with fixed times and checks what they leave behind. The fixture first writes small meshes
 * and textures to disk. Dress then gives an object the render instance and mesh that a loaded
 * level would. Doors and the price board come with their own and are used as constructed. Results
 * are read from state the tests share: the resources in `video`, the call log in `sound`, the
 * lists in `registry` and the level's lights. A test therefore clears the log before the stretch
 * it wants to compare.
 */
#include "support/game/LevelTestSupport.h"

#include "engine/render/CAnimatedRenderInstance.h"
#include "game/level/CDecal.h"
#include "game/level/CFlashingExitSign.h"
#include "game/level/CHazard.h"
#include "game/level/CLevelEntrance.h"
#include "game/level/CLevelExit.h"
#include "game/level/CPriceBoard.h"
#include "game/level/LevelLights.h"

#include <cmath>

namespace quill::test {
namespace {

constexpr const char* kSignMesh = "../resources/Levels/Props/Sign.meb";
constexpr const char* kTexturedMesh = "../resources/Levels/Props/Textured.meb";

class PlacedObjectsTest : public LevelTest {
protected:
  // The files are written before a test body makes any object, because an exit sign already holds
  // its textures once constructed.
  PlacedObjectsTest() {
    dir_.Write("Resources/Levels/Props/Sign.meb", AsText(tools::WriteStaticMeb(tools::PropMesh())));
    dir_.Write("Resources/Levels/Props/Textured.meb",
               AsText(tools::WriteStaticMeb(tools::OneTriangleStaticMeb({"art/crate.tga"}))));
    dir_.Write("Resources/Levels/crate.tga", TinyTga());
    dir_.Write("Resources/Levels/T_Sign_D.png", TinyTga());
    dir_.Write("Resources/Levels/T_Sign2_D.png", TinyTga());
  }

  // What the level's common finish gives a placed object: a fresh instance and a mesh.
  static void Dress(IGameObject& object, const char* mesh, float x, float y, float z) {
    // The instance is attached before LoadMesh, which is handed only the object; the mesh index is
    // later read from that instance.
    PoolPtr<CRenderInstance> instance = MakePooled<CRenderInstance>();
    instance->CreateLock();
    object.ReplaceRenderInstance(std::move(instance));
    GameServices::Video().LoadMesh(object, mesh, true);
    CRenderInstance& placed = *object.GetRenderInstance();
    placed.world.SetIdentity();
    // Row 3 of the matrix holds the translation; the identity set just before leaves the object
    // unturned and unscaled.
    placed.world.m[3][0] = x;
    placed.world.m[3][1] = y;
    placed.world.m[3][2] = z;
  }
  std::int32_t UsesOf(std::int32_t index) const { return video.GetResource(index)->useCount; }
  // The texture is read from the mesh, not from the instance, so two objects on one mesh report
  // the same value.
  std::int32_t MeshTexture(IGameObject& object) {
    return Mesh(object.GetRenderInstance()->meshIndex)->textureIndex;
  }
  // Counts the posts of one event since `sound.calls` was last cleared.
  int Posts(std::uint32_t eventId) const {
    const std::string wanted = "PostEvent " + RecordingSoundEngine::Hex(eventId);
    int n = 0;
    for (const std::string& call : sound.calls) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // and whatever follows the event id is ignored.
      n += call.rfind(wanted, 0) == 0 ? 1 : 0;
    }
    return n;
  }
};

TEST_F(PlacedObjectsTest, ADecalLoadsItsTextureAgainOnceItWasGivenUp) {
  CDecal decal;
  EXPECT_EQ(decal.GetType(), GameObjectType::Decal);
  Dress(decal, kTexturedMesh, 0, 0, 0);
  const std::int32_t texture = MeshTexture(decal);
  ASSERT_NE(texture, -1);
  const std::int32_t uses = UsesOf(texture);
  decal.Update(0.01f);
  EXPECT_EQ(UsesOf(texture), uses) << "a loaded texture is left alone";
  // Giving the texture up drops its object but keeps its entry, so the index stays usable and the
  // use count can still be read.
  video.GetResource(texture)->Release();
  ASSERT_EQ(video.GetResourceObject(texture), nullptr);
  decal.Update(0.01f);
  EXPECT_NE(video.GetResourceObject(texture), nullptr);
  // The texture returns under its old index, with one use more than before it was given up.
  EXPECT_EQ(UsesOf(texture), uses + 1);
}

TEST_F(PlacedObjectsTest, TheExitSignsLightFlashes25ThenDarkThen20) {
  CFlashingExitSign sign;
  EXPECT_EQ(sign.GetType(), GameObjectType::Decal);
  Dress(sign, kSignMesh, 3, 4, 5);
  ASSERT_EQ(Lights().size(), 1u);
  CLightRecord* light = sign.Light();
  // The sign hands out the very record in the level's list, so the intensities read below are what
  // Update wrote there.
  ASSERT_EQ(light, Lights()[0].get());
  EXPECT_EQ(light->type, CLightRecord::kPoint);
  EXPECT_EQ(light->green, 1.0f);
  EXPECT_FLOAT_EQ(light->blue, 0.8f);
  EXPECT_EQ(light->attenuationExponent, 2u);
  EXPECT_STREQ(video.GetResource(sign.CurrentTexture())->FileName(), CFlashingExitSign::kLitTexture);
  EXPECT_STREQ(video.GetResource(sign.OtherTexture())->FileName(), CFlashingExitSign::kDarkTexture);
  const std::int32_t lit = sign.CurrentTexture();
  const std::int32_t dark = sign.OtherTexture();

  // Steps of 0.25 s; the light changes once a whole second has passed.
  std::vector<float> intensities;
  std::vector<std::int32_t> textures;
  for (int step = 0; step < 16; ++step) {
    sign.Update(0.25f);
    intensities.push_back(light->intensity);
    textures.push_back(MeshTexture(sign));
  }
  // Quarter seconds add up exactly in floats. The fourth step reaches 1.0 s and still shows 25;
  // the change appears on the fifth, and then every four steps.
  const std::vector<float> expected = {25, 25, 25, 25, 0, 0, 0, 0, 20, 20, 20, 20, 0, 0, 0, 0};
  EXPECT_EQ(intensities, expected);
  EXPECT_EQ(textures[3], -1) << "the sign's mesh keeps its own texture until the first swap";
  EXPECT_EQ(textures[4], dark);
  EXPECT_EQ(textures[8], lit);
  EXPECT_EQ(light->position.x, 3.0f);
  // The light was made with the sign, before Dress placed it, so it has to follow the placement
  // later: 25 above the sign's y of 4 gives 29.
  EXPECT_EQ(light->position.y, 29.0f);
  EXPECT_EQ(light->position.z, 5.0f);
}

TEST_F(PlacedObjectsTest, TwoExitSignsOnOneMeshSwapEachOthersTexture) {
  CFlashingExitSign first;
  CFlashingExitSign second;
  Dress(first, kSignMesh, 0, 0, 0);
  Dress(second, kSignMesh, 50, 0, 0);
  ASSERT_EQ(first.GetRenderInstance()->meshIndex, second.GetRenderInstance()->meshIndex);
  // A full second only fills the timer; the short update after it makes the swap.
  first.Update(1.0f);
  first.Update(0.01f);
  // The second sign was never updated: it shows the first one's texture because the index sits on
  // the mesh they share.
  EXPECT_EQ(MeshTexture(second), first.CurrentTexture());
}

TEST_F(PlacedObjectsTest, AnExitSignGivesBackItsTexturesAndLeavesItsLightToTheNextLoad) {
  std::int32_t lit = -1;
  std::int32_t uses = 0;
  {
    // No Dress here: both the textures and the light come with construction alone.
    CFlashingExitSign sign;
    lit = sign.CurrentTexture();
    uses = UsesOf(lit);
  }
  EXPECT_EQ(UsesOf(lit), uses - 1);
  EXPECT_EQ(Lights().size(), 1u);
}

TEST_F(PlacedObjectsTest, AnExitSignWhoseLightALoadDeletedFlashesWithoutIt) {
  CFlashingExitSign sign;
  Dress(sign, kSignMesh, 0, 0, 0);
  // The lights go while the sign still lives. A pointer taken from Light() earlier would now
  // dangle, so it has to be asked for again.
  DeleteLevelLights();
  EXPECT_EQ(sign.Light(), nullptr);
  sign.Update(1.0f);
  sign.Update(0.01f);
  EXPECT_EQ(MeshTexture(sign), sign.CurrentTexture());
  EXPECT_TRUE(Lights().empty());
}

// Hazards of each kind.
struct HazardCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique.
  const char* name;
  std::int32_t kind;
  float radius;
  // How many posts of the hum event construction alone is expected to make.
  int humPosts;
};

// WithParamInterface adds just the parameter, since the fixture already brings in gtest's Test
// base; TestWithParam would bring in a second one.
class HazardTest : public PlacedObjectsTest, public ::testing::WithParamInterface<HazardCase> {};

TEST_P(HazardTest, RegistersASoundObjectWithItsRadiusAndHum) {
  const HazardCase& c = GetParam();
  // Reading the next id does not use it up: the hazard made below receives this same number.
  const std::uint32_t soundId = CSoundManager::GetInstance().NextGameObjectId();
  {
    CHazard hazard(c.kind);
    EXPECT_EQ(hazard.GetType(), GameObjectType::Hazard);
    EXPECT_EQ(hazard.GetSoundID(), soundId);
    EXPECT_EQ(hazard.Radius(), c.radius);
    EXPECT_EQ(Posts(0xBD7AE500u), c.humPosts);
    const std::vector<std::string> made = {"RegisterGameObj " + std::to_string(soundId),
                                           "SetAttenuation " + std::to_string(soundId) + " 1"};
    // Only the first two calls are compared, because a humming kind posts its event as well.
    EXPECT_EQ(std::vector<std::string>(sound.calls.begin(), sound.calls.begin() + 2), made);

    Dress(hazard, kSignMesh, 4, 1, -2);
    sound.calls.clear();
    hazard.Update(0.01f);
    hazard.Update(0.01f);
    EXPECT_EQ(hazard.GetRenderInstance()->outlineGroup, 1);
    EXPECT_EQ(hazard.GetRenderInstance()->keyColor, 0.3603f);
    EXPECT_EQ(sound.calls,
              (std::vector<std::string>{"SetPosition " + std::to_string(soundId) + " 0xFFFFFFFF",
                                        "SetPosition " + std::to_string(soundId) + " 0xFFFFFFFF"}));
    EXPECT_EQ(Posts(0xBD7AE500u), 0) << "the hum is posted once, when the hazard is made";

    Capsule capsule;
    hazard.GetCapsule(capsule);
    EXPECT_EQ(capsule.bottom.x, 4.0f);
    EXPECT_EQ(capsule.bottom.y, 1.0f);
    // The capsule stands on the placed point: bottom at y 1, top at 1 + 40 = 41.
    EXPECT_EQ(capsule.top.y, 41.0f);
    EXPECT_EQ(capsule.top.z, -2.0f);
    EXPECT_EQ(capsule.radius, c.radius);
    // Cleared as the last step of the scope, so that the log compared below holds only what the
    // destructor calls.
    sound.calls.clear();
  }
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"UnregisterGameObj " + std::to_string(soundId)}));
}

// Kinds 0 to 2 have a radius of 5 and kind 1 alone hums; 3 and -1 lie outside that range and get
// radius 0 and no hum.
INSTANTIATE_TEST_SUITE_P(Kinds, HazardTest,
                         ::testing::Values(HazardCase{"Stun", 0, 5.0f, 0}, HazardCase{"Shock", 1, 5.0f, 1},
                                           HazardCase{"KindTwo", 2, 5.0f, 0},
                                           HazardCase{"KindThree", 3, 0.0f, 0},
                                           HazardCase{"NegativeKind", -1, 0.0f, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlacedObjectsTest, AHazardWithoutAnInstanceHasItsCapsuleAtTheOrigin) {
  CHazard hazard(0);
  Capsule capsule;
  hazard.GetCapsule(capsule);
  EXPECT_EQ(capsule.bottom.x, 0.0f);
  EXPECT_EQ(capsule.top.y, CHazard::kHeight);
}

// A placed hazard moved by SetPosition is drawn, touched and heard where it was moved to;
// its turn stays.
TEST_F(PlacedObjectsTest, SetPositionMovesAPlacedHazard) {
  CHazard hazard(1);
  Dress(hazard, kSignMesh, 4, 1, -2);
  CMatrix& world = hazard.GetRenderInstance()->world;
  // A quarter turn about the y axis. With an identity matrix, a SetPosition that rebuilt the whole
  // matrix would go unnoticed.
  world.m[0][0] = 0.0f;
  world.m[0][2] = -1.0f;
  world.m[2][0] = 1.0f;
  world.m[2][2] = 0.0f;
  // A copy, whereas `world` is a reference into the instance and changes with the move.
  const CMatrix before = world;

  hazard.SetPosition(CVector3(-30.0f, 0.0f, 12.0f));
  const CVector3 at = hazard.GetPosition();
  EXPECT_EQ(at.x, -30.0f);
  EXPECT_EQ(at.y, 0.0f);
  EXPECT_EQ(at.z, 12.0f);
  Capsule capsule;
  hazard.GetCapsule(capsule);
  EXPECT_EQ(capsule.bottom.x, -30.0f);
  EXPECT_EQ(capsule.bottom.z, 12.0f);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(world.m[r][c], before.m[r][c]) << "row " << r << " column " << c;
    }
  }
  EXPECT_EQ(world.m[3][3], 1.0f);
  // The sound position is passed on by Update, so it is checked only after one.
  hazard.Update(0.01f);
  EXPECT_EQ(hazard.GetSoundPosition().position.x, -30.0f);
  EXPECT_EQ(hazard.GetSoundPosition().position.z, 12.0f);
}

// The door's palette is the controller's pose.
void ExpectPaletteIsThePose(IAnimatedObject& door, const CAnimationController& controller) {
  // The cast is unchecked: the door must carry an animated instance, with at least as many palette
  // entries as the controller has outputs.
  const auto& palette = static_cast<CAnimatedRenderInstance*>(door.GetRenderInstance())->palette;
  // Without outputs the loops would compare nothing and pass.
  ASSERT_FALSE(controller.Output().empty());
  for (std::size_t i = 0; i < controller.Output().size(); ++i) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(palette[i].m[r][c], controller.Output()[i].combined.m[r][c]);
        // Equality already fails on NaN, but two equal infinities would pass it.
        EXPECT_TRUE(std::isfinite(palette[i].m[r][c]));
      }
    }
  }
}

TEST_F(PlacedObjectsTest, AnEntranceIsADrawnRegisteredDoor) {
  // The registry owns a door made this way, so the test does not delete it.
  auto* door = PoolNew<CLevelEntrance>(15);
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->GetType(), GameObjectType::LevelEntrance);
  EXPECT_EQ(door->EntranceType(), 15);
  EXPECT_TRUE(RegistryOwns(door));
  auto* instance = dynamic_cast<CAnimatedRenderInstance*>(door->GetRenderInstance());
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(registry.AnimatedInstances().at(door->GetID()), instance);
  EXPECT_FALSE(instance->castsShadow);
  EXPECT_FALSE(instance->translucent);
  EXPECT_TRUE(instance->visible);
  EXPECT_EQ(instance->ambient, (RenderColor{1, 1, 1, 1}));
  EXPECT_STREQ(video.GetResource(instance->meshIndex)->FileName(), CLevelEntrance::kMeshFile);
  ASSERT_NE(door->Controller().Current(), nullptr);
  EXPECT_NE(door->Controller().Current()->clip, nullptr);
}

TEST_F(PlacedObjectsTest, AnEntranceOpensHoldsAndClosesOnItsTimer) {
  auto* door = PoolNew<CLevelEntrance>(11);
  door->Open();
  EXPECT_TRUE(door->IsOpen());
  EXPECT_EQ(door->OpenTimeLeft(), 1.0f);
  std::vector<float> amounts;
  for (int i = 0; i < 12; ++i) {
    door->Update(0.1f);
    // Repeated steps of 0.1 are not exact in floats; rounding to hundredths lets the list below be
    // compared for equality.
    amounts.push_back(std::round(door->OpenAmount() * 100.0f) / 100.0f);
  }
  // Opens to 0.5 and holds there; at 1 s the time runs out and it closes from there.
  const std::vector<float> expected = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.5f,
                                       0.5f, 0.5f, 0.5f, 0.5f, 0.4f, 0.3f};
  EXPECT_EQ(amounts, expected);
  EXPECT_FALSE(door->IsOpen());
  // While the door closes, the clip runs on past its middle instead of backwards: an amount of 0.3
  // stands at 1 - 0.3 = 0.7.
  EXPECT_NEAR(door->Controller().Current()->time, 0.7, 1e-5);
  ExpectPaletteIsThePose(*door, door->Controller());
}

TEST_F(PlacedObjectsTest, AnEntranceWhoseTimeRunsOutWhileOpeningClosesFromWhereItGot) {
  auto* door = PoolNew<CLevelEntrance>(11);
  door->Open();
  door->Update(0.3f);
  EXPECT_FLOAT_EQ(door->OpenAmount(), 0.3f);
  // 0.3 + 0.8 passes the one second. This update only ends the open time, with the rest clamped to
  // 0; the amount starts to fall on the next one.
  door->Update(0.8f);
  EXPECT_FALSE(door->IsOpen());
  EXPECT_EQ(door->OpenTimeLeft(), 0.0f);
  EXPECT_FLOAT_EQ(door->OpenAmount(), 0.3f);
  door->Update(0.1f);
  EXPECT_FLOAT_EQ(door->OpenAmount(), 0.2f);
  door->Update(0.2f);
  // One step more than is needed, to show that the amount stops at exactly 0.
  door->Update(0.1f);
  EXPECT_EQ(door->OpenAmount(), 0.0f);
  // Once shut, the clip is back at its start, not at its end.
  EXPECT_EQ(door->Controller().Current()->time, 0.0);
}

TEST_F(PlacedObjectsTest, TheExitDoorPostsItsOpeningAndClosingSoundsOncePerMove) {
  auto* door = PoolNew<CLevelExit>();
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->GetType(), GameObjectType::Endline);
  EXPECT_FALSE(door->GetRenderInstance()->translucent);
  EXPECT_FALSE(door->GetRenderInstance()->culling);
  EXPECT_EQ(door->SoundState(), CLevelExit::Sound::None);
  sound.calls.clear();

  door->SetOpen(true);
  // Five steps reach 0.5; the other three show that a door standing open does not post its sound
  // again.
  for (int i = 0; i < 8; ++i) {
    door->Update(0.1f);
  }
  EXPECT_EQ(Posts(0x497E1D95u), 1);
  EXPECT_EQ(door->SoundState(), CLevelExit::Sound::Opening);
  EXPECT_EQ(door->OpenAmount(), 0.5f);

  door->SetOpen(false);
  door->Update(0.1f);
  door->Update(0.1f);
  EXPECT_EQ(Posts(0x81A94AA3u), 1);
  EXPECT_EQ(door->SoundState(), CLevelExit::Sound::Closing);

  door->SetOpen(true); // again while it closes
  door->Update(0.1f);
  EXPECT_EQ(Posts(0x497E1D95u), 2);
  door->SetOpen(false);
  // The door is at most half open, so eight steps of 0.1 are enough to shut it. The sound state
  // then returns to None, while a fully open door keeps Opening.
  for (int i = 0; i < 8; ++i) {
    door->Update(0.1f);
  }
  EXPECT_EQ(Posts(0x81A94AA3u), 2);
  EXPECT_EQ(door->SoundState(), CLevelExit::Sound::None);
  EXPECT_EQ(door->OpenAmount(), 0.0f);
  ExpectPaletteIsThePose(*door, door->Controller());
}

TEST_F(PlacedObjectsTest, TheExitDoorTakesItsSoundObjectWithItWhenItGoes) {
  auto* door = PoolNew<CLevelExit>();
  // Read now, because the door is gone after DestroyObject.
  const std::uint32_t soundId = door->GetSoundID();
  EXPECT_GE(soundId, CSoundManager::kFirstGameObjectId);
  sound.calls.clear();
  // Taken out of the animated list first, since this call still needs a living door.
  registry.RemoveAnimatedInstance(door);
  registry.DestroyObject(door);
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"UnregisterGameObj " + std::to_string(soundId)}));
}

TEST_F(PlacedObjectsTest, ADoorClipWithoutLengthStaysFinite) {
  // Replaces the door's mesh with one whose clip has length zero; it must be on disk before the
  // door is made.
  dir_.Write("Resources/Meshes/ExitDoorOpenClose.meb",
             AsText(tools::WriteSkinnedMeb(tools::TwoJointSkinnedMeb(0.0))));
  auto* door = PoolNew<CLevelExit>();
  door->SetOpen(true);
  // The door is run both ways, so that opening and closing each meet the zero length, where a
  // division by it would yield NaN or infinity.
  for (int i = 0; i < 10; ++i) {
    door->Update(0.1f);
  }
  door->SetOpen(false);
  door->Update(0.1f);
  EXPECT_EQ(door->Controller().Current()->time, 0.0);
  ExpectPaletteIsThePose(*door, door->Controller());
}

TEST_F(PlacedObjectsTest, ThePriceBoardShowsItsFirstPriceAndStaysOutOfTheRegistry) {
  // The board makes its own instance and loads its mesh and textures when constructed, so it needs
  // no Dress.
  CPriceBoard board;
  EXPECT_EQ(board.GetType(), GameObjectType::None);
  const CRenderInstance* instance = board.GetRenderInstance();
  ASSERT_NE(instance, nullptr);
  const CGPUMesh* mesh = Mesh(instance->meshIndex);
  ASSERT_NE(mesh, nullptr);
  EXPECT_STREQ(mesh->FileName(), CPriceBoard::kMeshFile);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(video.GetResource(board.Textures()[i])->FileName(), CPriceBoard::kTextureFiles[i]);
  }
  EXPECT_EQ(mesh->textureIndex, board.Textures()[0]);
  // The board is the only object this test makes, so empty lists prove that it did not register
  // itself.
  EXPECT_TRUE(registry.Objects().empty());
  EXPECT_TRUE(registry.StaticInstances().empty());
}

} // namespace
} // namespace quill::test
