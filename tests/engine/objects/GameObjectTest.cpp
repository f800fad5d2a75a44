/*
 * Checks what the base classes of game objects set up and pass on: ids in construction order, the
 * default kind, an empty animation state, the place a sound is played from, and ownership of
 * pooled render instances. The small classes below add little beyond empty overrides, so the
 * values tested come from the bases. For the sound tests a recording engine is installed among the
 * game's services, and its list of calls is compared with the expected text.
 */
#include "engine/base/CPoolDeleter.h"
#include "engine/objects/IAnimatedObject.h"
#include "engine/objects/IGameObject.h"
#include "engine/render/CAnimatedRenderInstance.h"
#include "support/engine/FakeGameServices.h"
#include "support/engine/ScopedGameServices.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using quill::test::RecordingSoundEngine;

// Sets no kind of its own, so it shows the base class's defaults.
class Prop final : public IGameObject {
public:
  void Update(float) override {}
  void Render() override {}
};

// An object with another embedded in it, as the armor suit carries its decal.
class Suit final : public IGameObject {
public:
  // Sets the kind of the outer object alone; the embedded decal keeps the default.
  Suit() { SetType(GameObjectType::Armor); }
  void Update(float) override {}
  void Render() override {}

  // A base class is constructed before the members, so the suit takes its id first and the decal
  // the next one.
  Prop decal;
};

class Walker final : public IAnimatedObject {
public:
  Walker() { SetType(GameObjectType::Retiree); }
  void Update(float) override {}
  void Render() override {}
};

// Ids are compared with the first object's, because earlier tests in the same process may have
// taken some. If first has id n, the suit gets n+1, its decal n+2, the walker n+3 and last n+4.
TEST(GameObjectTest, EveryConstructionTakesTheNextIdEmbeddedObjectsToo) {
  const Prop first;
  const Suit suit;
  const Walker walker;
  const Prop last;
  EXPECT_EQ(suit.GetID(), first.GetID() + 1);
  EXPECT_EQ(suit.decal.GetID(), first.GetID() + 2);
  EXPECT_EQ(walker.GetID(), first.GetID() + 3);
  EXPECT_EQ(last.GetID(), first.GetID() + 4);
  for (const IGameObject* object :
       std::vector<const IGameObject*>{&first, &suit, &suit.decal, &walker, &last}) {
    // Until SetSoundID is called, an object's sound id equals its own id.
    EXPECT_EQ(object->GetSoundID(), object->GetID());
    EXPECT_EQ(object->GetPosition().x, 0.0f);
    EXPECT_EQ(object->GetPosition().y, 0.0f);
    EXPECT_EQ(object->GetPosition().z, 0.0f);
  }
}

TEST(GameObjectTest, AClassWithoutAKindOfItsOwnHasKindTwelve) {
  const Prop prop;
  const Suit suit;
  const Walker walker;
  // The casts pin the numeric values, so reordering the enumerators fails here even where the
  // names still match.
  EXPECT_EQ(static_cast<std::int32_t>(prop.GetType()), 12);
  EXPECT_EQ(prop.GetType(), GameObjectType::None);
  EXPECT_EQ(static_cast<std::int32_t>(suit.GetType()), 11);
  EXPECT_EQ(suit.decal.GetType(), GameObjectType::None);
  EXPECT_EQ(static_cast<std::int32_t>(walker.GetType()), 1);
}

TEST(GameObjectTest, AnAnimatedObjectStartsWithoutAClip) {
  Walker walker;
  EXPECT_EQ(walker.AnimationInstance().clip, nullptr);
  EXPECT_TRUE(walker.AnimationInstance().nodes.empty());
  EXPECT_EQ(walker.GetRenderInstance(), nullptr);
}

// The world matrix's translation and third row, and what the sound engine is told.
struct SoundPlace {
  const char* name;
  float translation[3];
  float thirdRow[3];
  ISoundEngineApi::Position expected;
};

// GoogleTest prints a parameter through this overload; without it, it would dump the struct's raw
// bytes, pointer included.
void PrintTo(const SoundPlace& c, std::ostream* out) {
  *out << c.name;
}

class GameObjectSoundTest : public ::testing::TestWithParam<SoundPlace> {
protected:
  // Starts from a copy of the installed services, so replacing the sound engine leaves the others
  // in place.
  static GameServices WithEngine(ISoundEngineApi* engine) {
    GameServices services = GameServices::Installed();
    services.soundEngine = engine;
    return services;
  }

  // Must stay declared before services, which is given its address: members are destroyed in
  // reverse order, so the engine outlives the services object.
  RecordingSoundEngine engine;
  quill::test::ScopedGameServices services{WithEngine(&engine)};
};

void ExpectPosition(const ISoundEngineApi::Position& actual, const ISoundEngineApi::Position& expected) {
  EXPECT_FLOAT_EQ(actual.position.x, expected.position.x);
  EXPECT_FLOAT_EQ(actual.position.y, expected.position.y);
  EXPECT_FLOAT_EQ(actual.position.z, expected.position.z);
  EXPECT_FLOAT_EQ(actual.orientation.x, expected.orientation.x);
  EXPECT_FLOAT_EQ(actual.orientation.y, expected.orientation.y);
  EXPECT_FLOAT_EQ(actual.orientation.z, expected.orientation.z);
}

TEST_P(GameObjectSoundTest, SoundsFromTheFloorBelowItsInstanceFacingAlongTheThirdRow) {
  const SoundPlace& c = GetParam();
  Prop prop;
  prop.ReplaceRenderInstance(MakePooled<CRenderInstance>());
  CMatrix& world = prop.GetRenderInstance()->world;
  for (int i = 0; i < 3; ++i) {
    // Row 3 of the world matrix holds the translation and row 2 the facing direction.
    world.m[3][i] = c.translation[i];
    world.m[2][i] = c.thirdRow[i];
  }
  // A fixed sound id keeps the expected text independent of how many objects were built before.
  prop.SetSoundID(5);
  prop.UpdateSoundPosition();
  EXPECT_EQ(engine.calls, std::vector<std::string>{"SetPosition 5 0xFFFFFFFF"});
  ExpectPosition(engine.lastPosition, c.expected);
  ExpectPosition(prop.GetSoundPosition(), c.expected);
}

// The height becomes 0 and the facing's x changes sign: (4, 7, -2) is sent as (4, 0, -2), and
// (0.6, 0, 0.8) as (-0.6, 0, 0.8). The tilted row loses its y of 0.7 without being scaled back to
// unit length.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameObjectSoundTest,
    ::testing::Values(
        SoundPlace{"turned", {4, 7, -2}, {0.6f, 0, 0.8f}, {{4, 0, -2}, {-0.6f, 0, 0.8f}}},
        SoundPlace{"tilted_row_flattened", {-1, 3, 9}, {0.5f, 0.7f, -0.5f}, {{-1, 0, 9}, {-0.5f, 0, -0.5f}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The place of an object's sound is its render instance's: without one there is no
// place to send.
TEST_F(GameObjectSoundTest, AnObjectWithoutARenderInstanceSendsNothing) {
  Prop prop;
  prop.UpdateSoundPosition();
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(GameObjectSoundTest, WithoutASoundEngineThePlaceIsOnlyKept) {
  // Hides the fixture's engine for this test; the recording engine stays around to show that no
  // call reached it.
  const quill::test::ScopedGameServices none{WithEngine(nullptr)};
  Prop prop;
  prop.ReplaceRenderInstance(MakePooled<CRenderInstance>());
  prop.GetRenderInstance()->world.m[3][0] = 2;
  prop.UpdateSoundPosition();
  EXPECT_EQ(prop.GetSoundPosition().position.x, 2.0f);
  EXPECT_TRUE(engine.calls.empty());
}

// A default matrix is not the identity: it is zero except for a 1 in the last corner.
TEST(AnimatedRenderInstanceTest, APaletteOfSixtyDefaultMatricesThatCastsShadows) {
  const CAnimatedRenderInstance instance;
  ASSERT_EQ(instance.palette.size(), 60u);
  for (const CMatrix& bone : instance.palette) {
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(bone.m[row][column], row == 3 && column == 3 ? 1.0f : 0.0f);
      }
    }
  }
  EXPECT_TRUE(instance.castsShadow);
  // The rest as any render instance.
  EXPECT_EQ(instance.lock, nullptr);
  EXPECT_TRUE(instance.visible);
  EXPECT_FALSE(instance.customRender);
  EXPECT_EQ(instance.outlineGroup, 0);
  EXPECT_EQ(instance.keyColor, 0.0f);
  EXPECT_EQ(instance.world.m[3][3], 1.0f);
}

TEST(AnimatedRenderInstanceTest, AnObjectOwnsItThroughItsRenderInstance) {
  Walker walker;
  PoolPtr<CAnimatedRenderInstance> made = MakePooled<CAnimatedRenderInstance>();
  ASSERT_NE(made, nullptr);
  // Writing to the last of the 60 matrices needs a pool block that holds the whole derived
  // instance.
  made->palette[59].m[0][0] = 2.0f;
  // Taken before the move, which empties `made`. It must not be dereferenced once the instance is
  // replaced below.
  CAnimatedRenderInstance* const animated = made.get();
  walker.ReplaceRenderInstance(std::move(made));
  EXPECT_EQ(walker.GetRenderInstance(), animated);
  // Replacing it gives the whole instance back to the pool.
  walker.ReplaceRenderInstance(MakePooled<CAnimatedRenderInstance>());
  EXPECT_NE(walker.GetRenderInstance(), nullptr);
}

} // namespace
