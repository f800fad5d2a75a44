#include "support/game/HeroTestSupport.h"

#include "engine/sound/SoundEventIds.h"
#include "game/actors/CEnergyDrink.h"
#include "game/actors/CLaserA.h"
#include "game/actors/CRetireeSombrero.h"
#include "game/actors/LiveObjects.h"
#include "game/actors/RetireeRemovalNotice.h"
#include "game/actors/WaveStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quill::test {
namespace {

constexpr float kPi = 3.14159265f;

CVector3 ZAxis(const CMatrix& m) {
  return {m.m[2][0], m.m[2][1], m.m[2][2]};
}

// The hero out of the end line's zone, at (40, 0, -20) facing -z, its feet on the floor.
class HeroActionTest : public HeroTest {
protected:
  void SetUp() override {
    HeroTest::SetUp();
    StartPlaying();
    PlaceHero(40.0f, -20.0f, kPi);
  }
};

TEST_F(HeroActionTest, BuiltInThePartsOrderWithTheCameraOnIt) {
  CRur* const hero = Hero();
  EXPECT_TRUE(hero->Built());
  EXPECT_EQ(hero->GetType(), GameObjectType::Rur);
  EXPECT_EQ(CCamera::GetInstance().Target(), &hero->World());
  for (const std::int32_t type : CRur::kListenedEvents) {
    EXPECT_TRUE(CEventSystem::GetInstance()->IsRegistered(type, hero)) << type;
  }
  EXPECT_TRUE(CEventSystem::GetInstance()->IsRegistered(CGun::kFireEvent, &hero->Gun()));
  EXPECT_NE(hero->Laser(), nullptr);
  EXPECT_EQ(hero->Laser()->GetType(), GameObjectType::LaserA);
  EXPECT_EQ(registry.AnimatedInstances().count(hero->GetID()), 1u);
  EXPECT_TRUE(InStaticMap(hero->Gun()));
  // The map holds the instance the gun's mesh was loaded into, not the one before it.
  EXPECT_EQ(registry.StaticInstances().at(hero->Gun().GetID()), hero->Gun().GetRenderInstance());
  EXPECT_EQ(registry.AnimatedInstances().at(hero->GetID()), hero->GetRenderInstance());
  for (std::int32_t i = 0; i < CGun::kDotCount; ++i) {
    ASSERT_TRUE(InStaticMap(hero->Gun().Dot(i))) << i;
    EXPECT_FALSE(hero->Gun().Dot(i).GetRenderInstance()->visible);
  }
  // Every clip of the table, each under its slot.
  for (std::int32_t slot = 0; slot < CRur::kClipCount; ++slot) {
    const CAnimationClip* clip = video.GetAnimationClipIndex(hero->GetRenderInstance()->meshIndex, slot);
    ASSERT_NE(clip, nullptr) << slot;
    EXPECT_EQ(clip->name, CRur::ClipFiles()[static_cast<std::size_t>(slot)]);
  }
  EXPECT_EQ(CRur::ClipLoadOrder()[0], 14);
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

TEST_F(HeroActionTest, ANewHeroStartsAtThreeHundredTurnedAbout) {
  CRur hero;
  const CMatrix& w = hero.World();
  EXPECT_EQ(w.m[0][0], -1.0f);
  EXPECT_EQ(w.m[2][2], -1.0f);
  EXPECT_EQ(w.m[1][1], 1.0f);
  EXPECT_EQ(w.m[3][2], 300.0f);
  EXPECT_EQ(hero.GetActionState(), CRur::kWaiting);
  EXPECT_EQ(hero.CurrentClip(), CRur::kIdleClip);
  for (std::int32_t item = 1; item <= CRur::kItemCount; ++item) {
    EXPECT_EQ(hero.ItemCount(item), 0);
  }
  EXPECT_TRUE(hero.MouseTurningEnabled() && hero.WalkingEnabled() && hero.GunEnabled() &&
              hero.ItemSelectionEnabled());
}

TEST_F(HeroActionTest, DestroyingTheHeroClearsTheCamerasTargetAndTheGunsInstances) {
  CRur* const hero = Hero();
  const std::uint32_t gunId = hero->Gun().GetID();
  std::vector<std::uint32_t> dots;
  for (std::int32_t i = 0; i < CGun::kDotCount; ++i) {
    dots.push_back(hero->Gun().Dot(i).GetID());
  }
  CLaserA* const laser = hero->Laser();
  ASSERT_NE(laser, nullptr);
  registry.DestroyObject(hero);
  EXPECT_EQ(CCamera::GetInstance().Target(), nullptr) << "the camera would read a freed matrix";
  EXPECT_EQ(laser->Owner(), nullptr) << "the laser the registry keeps lets go of its hero";
  laser->SetActive(true);
  EXPECT_EQ(laser->BeamRetiree(), nullptr);
  EXPECT_EQ(registry.StaticInstances().count(gunId), 0u);
  for (const std::uint32_t id : dots) {
    EXPECT_EQ(registry.StaticInstances().count(id), 0u);
  }
  // The camera goes on updating without a target.
  Frame();
}

TEST_F(HeroActionTest, PlayingTheCurrentClipRestartsNothing) {
  CRur* const hero = Hero();
  // Aiming leaves the clip alone.
  hero->SetActionState(CRur::kGun);
  hero->PlayAnimation(CRur::kGunReadyIdleClip, 0.1f);
  hero->Update(0.05f);
  const double time = hero->ClipTime();
  ASSERT_GT(time, 0.0);
  hero->PlayAnimation(CRur::kGunReadyIdleClip, 0.3f);
  EXPECT_EQ(hero->ClipTime(), time);
  EXPECT_EQ(hero->CurrentClip(), CRur::kGunReadyIdleClip);
}

TEST_F(HeroActionTest, ACooldownOfTwoHundredthsWithAFrameOfFiveIsExactlyZero) {
  CRur* const hero = Hero();
  hero->SetItemCooldown(CRur::kDrinkItem, 0.02f);
  hero->Update(0.05f);
  EXPECT_EQ(hero->ItemCooldown(CRur::kDrinkItem), 0.0f);
  EXPECT_FALSE(std::signbit(hero->ItemCooldown(CRur::kDrinkItem)));
}

TEST_F(HeroActionTest, ItemCountsNeverGoBelowZero) {
  CRur* const hero = Hero();
  hero->SetItemCount(CRur::kWhistleItem, -3);
  EXPECT_EQ(hero->ItemCount(CRur::kWhistleItem), 0);
  hero->AddItems(CRur::kLaserItem, 2);
  hero->AddItems(CRur::kLaserItem, -5);
  EXPECT_EQ(hero->ItemCount(CRur::kLaserItem), 0);
  EXPECT_EQ(hero->ItemCount(0), 0);
  EXPECT_EQ(hero->ItemCount(6), 0);
}

TEST_F(HeroActionTest, DuringTheCountdownTheHeroWaitsIdleAndIgnoresWalking) {
  CRur* const hero = Hero();
  game.SetControlsEnabled(false);
  Feed().Key(plat::keys::W, true);
  Frame();
  const float z = hero->World().m[3][2];
  Frames(3);
  EXPECT_EQ(hero->GetActionState(), CRur::kWaiting);
  EXPECT_EQ(hero->CurrentClip(), CRur::kIdleClip);
  EXPECT_EQ(hero->World().m[3][2], z);
  // "G   O": free on the next frame.
  game.SetControlsEnabled(true);
  Frame();
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);
  Frame();
  EXPECT_NE(hero->World().m[3][2], z) << "walking again";
  Feed().Key(plat::keys::W, false);
}

TEST_F(HeroActionTest, SpacePostsTheBoardEventEvenWithItemSelectionOff) {
  CRur* const hero = Hero();
  hero->SetItemSelectionEnabled(false);
  struct Board final : IListener {
    void HandleEvent(const GameEvent& e) override { events.push_back(e); }
    std::vector<GameEvent> events;
  } board;
  CEventSystem::GetInstance()->RegisterListener(CRur::kBoardEvent, &board);
  Tap(plat::keys::Space);
  Frame();
  CEventSystem::GetInstance()->UnregisterListener(CRur::kBoardEvent, &board);
  ASSERT_EQ(board.events.size(), 1u);
  EXPECT_EQ(board.events[0].data, 0u);
}

// Item selection: what the frame's wheel and keys do to the selected item.
struct SelectionCase {
  const char* name;
  std::int32_t from;
  std::int32_t wheel;
  std::vector<std::uint8_t> keys;
  bool enabled;
  std::int32_t expected;
};

void PrintTo(const SelectionCase& c, std::ostream* out) {
  *out << c.name;
}

class HeroSelectionTest : public HeroActionTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(HeroSelectionTest, TheWheelQAndEStepTheItemOnce) {
  const SelectionCase& c = GetParam();
  CRur* const hero = Hero();
  hero->SetSelectedItem(c.from);
  hero->SetItemSelectionEnabled(c.enabled);
  if (c.wheel != 0) {
    Feed().MouseWheel(c.wheel);
  }
  for (const std::uint8_t key : c.keys) {
    Feed().Key(key, true);
  }
  Frame();
  EXPECT_EQ(hero->SelectedItem(), c.expected);
  for (const std::uint8_t key : c.keys) {
    Feed().Key(key, false);
  }
  Frame();
  EXPECT_EQ(hero->SelectedItem(), c.expected) << "one step per press";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HeroSelectionTest,
    ::testing::Values(SelectionCase{"WheelUpFromNoneWrapsToSombrero", 0, 120, {}, true, 5},
                      SelectionCase{"EFromSombreroWrapsToNone", 5, 0, {plat::keys::E}, true, 0},
                      SelectionCase{"QGoesBack", 3, 0, {plat::keys::Q}, true, 2},
                      SelectionCase{"WheelDownGoesForward", 0, -120, {}, true, 1},
                      SelectionCase{"WheelUpAndEOnlyGoBack", 2, 120, {plat::keys::E}, true, 1},
                      SelectionCase{"QAndEOnlyGoBack", 2, 0, {plat::keys::Q, plat::keys::E}, true, 1},
                      SelectionCase{"NothingWhileSelectionIsOff", 2, 120, {plat::keys::E}, false, 2}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

// Walking: keys held, the drink, the clip chosen and the velocity.
struct WalkCase {
  const char* name;
  std::vector<std::uint8_t> keys;
  bool drink;
  std::int32_t clip;
  float x;
  float z;
};

void PrintTo(const WalkCase& c, std::ostream* out) {
  *out << c.name;
}

class HeroWalkTest : public HeroActionTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(HeroWalkTest, TheKeysPickTheClipAndTheVelocity) {
  const WalkCase& c = GetParam();
  CRur* const hero = Hero();
  // The drink takes effect only for a hero that has one.
  hero->SetItemCount(CRur::kDrinkItem, c.drink ? 1 : 0);
  CEnergyDrink::GetInstance().SetActive(c.drink);
  for (const std::uint8_t key : c.keys) {
    Feed().Key(key, true);
  }
  const CVector3 before = hero->GetPosition();
  Frame();
  EXPECT_EQ(hero->CurrentClip(), c.clip);
  EXPECT_EQ(hero->Velocity().x, c.x);
  EXPECT_EQ(hero->Velocity().y, 0.0f);
  EXPECT_EQ(hero->Velocity().z, c.z);
  // Facing -z: its own frame's forward and right are world -z and -x.
  const CVector3 after = hero->GetPosition();
  EXPECT_NEAR(after.x - before.x, -c.x * kFrame, kTolerance);
  EXPECT_NEAR(after.z - before.z, -c.z * kFrame, kTolerance);
  for (const std::uint8_t key : c.keys) {
    Feed().Key(key, false);
  }
  Frame();
  EXPECT_EQ(hero->CurrentClip(), c.keys.empty() ? CRur::kIdleClip : CRur::kIdleClip)
      << "every key released: the idle clip";
  CEnergyDrink::GetInstance().SetActive(false);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HeroWalkTest,
    ::testing::Values(WalkCase{"WAndD", {plat::keys::W, plat::keys::D}, false, 7, 100.0f, 100.0f},
                      WalkCase{"WAndDWithTheDrink", {plat::keys::W, plat::keys::D}, true, 7, 150.0f, 150.0f},
                      WalkCase{"W", {plat::keys::W}, false, 0, 0.0f, 100.0f},
                      WalkCase{"SAndA", {plat::keys::S, plat::keys::A}, false, 4, -100.0f, -100.0f},
                      WalkCase{"SAndD", {plat::keys::S, plat::keys::D}, false, 5, 100.0f, -100.0f},
                      WalkCase{"WAndA", {plat::keys::W, plat::keys::A}, false, 6, -100.0f, 100.0f},
                      WalkCase{"S", {plat::keys::S}, false, 1, 0.0f, -100.0f},
                      WalkCase{"A", {plat::keys::A}, false, 2, -100.0f, 0.0f},
                      WalkCase{"DWithTheDrink", {plat::keys::D}, true, 3, 150.0f, 0.0f},
                      WalkCase{"WAndSGoForward", {plat::keys::W, plat::keys::S}, false, 0, 0.0f, 100.0f}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST_F(HeroActionTest, TheIdleClipIsNotRestartedWhileIdle) {
  CRur* const hero = Hero();
  Frames(2);
  EXPECT_EQ(hero->CurrentClip(), CRur::kIdleClip);
  const double time = hero->ClipTime();
  Frame();
  EXPECT_GT(hero->ClipTime(), time);
}

// The grab reach: a Waddler's is 2 x (9 + 9 + 3) = 42 with a facing cosine above 0.75.
struct ReachCase {
  const char* name;
  std::int32_t kind;
  float distance;
  float degrees;
  bool candidate;
};

void PrintTo(const ReachCase& c, std::ostream* out) {
  *out << c.name;
}

class HeroReachTest : public HeroActionTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(HeroReachTest, ARetireeWithinReachAndInFrontIsTheCandidate) {
  const ReachCase& c = GetParam();
  const CVector3 at = Ahead(c.distance, c.degrees);
  CRetiree* const retiree = PlaceRetiree(c.kind, at.x, at.z);
  Frame();
  EXPECT_EQ(Hero()->GrabCandidate() == retiree, c.candidate);
  EXPECT_EQ(retiree->GetRenderInstance()->outlineGroup, c.candidate ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Positions, HeroReachTest,
                         ::testing::Values(ReachCase{"WaddlerThirtyAhead", 1, 30.0f, 0.0f, true},
                                           ReachCase{"WaddlerThirtyAtSixtyDegrees", 1, 30.0f, 60.0f, false},
                                           ReachCase{"WaddlerFortyThreeAhead", 1, 43.0f, 0.0f, false},
                                           ReachCase{"WalkerFiftyFiveAhead", 2, 55.0f, 0.0f, true},
                                           ReachCase{"WaddlerBehind", 1, 20.0f, 180.0f, false}),
                         [](const ::testing::TestParamInfo<ReachCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(HeroActionTest, OfTwoCandidatesTheNearerIsHighlightedAndAtEqualDistanceTheFirst) {
  // On x = 0 the mirrored places are exactly as far.
  PlaceHero(0.0f, -20.0f, kPi);
  const CVector3 far = Ahead(25.0f, 10.0f);
  const CVector3 near = Ahead(20.0f, -10.0f);
  CRetiree* const first = PlaceRetiree(1, far.x, far.z);
  CRetiree* const second = PlaceRetiree(1, near.x, near.z);
  Frame();
  EXPECT_EQ(Hero()->GrabCandidate(), second);
  EXPECT_EQ(second->GetRenderInstance()->outlineGroup, 2);
  EXPECT_EQ(first->GetRenderInstance()->outlineGroup, 0);
  // The same distance: the one earlier in the list.
  second->Remove();
  const CVector3 mirror = Ahead(25.0f, -10.0f);
  CRetiree* const third = PlaceRetiree(1, mirror.x, mirror.z);
  Frame();
  EXPECT_EQ(Hero()->GrabCandidate(), first);
  EXPECT_EQ(third->GetRenderInstance()->outlineGroup, 0);
}

TEST_F(HeroActionTest, AGrabNinetyDegreesToTheRightTurnsTheHeroOverNineTenths) {
  CRur* const hero = Hero();
  // Within reach but not in front: the candidate is taken over while it walks on.
  const CVector3 at = Ahead(20.0f, 30.0f);
  CRetiree* const retiree = PlaceRetiree(1, at.x, at.z);
  Frame();
  ASSERT_EQ(hero->GrabCandidate(), retiree);
  // Now it stands 90 degrees to the right.
  const CVector3 side = Ahead(20.0f, 90.0f);
  retiree->World().m[3][0] = side.x;
  retiree->World().m[3][2] = side.z;
  // The grab of the next frame comes before the candidate is looked at again.
  const CVector3 startZ = ZAxis(hero->World());
  Click(0);
  ASSERT_EQ(hero->GetActionState(), CRur::kHolding);
  EXPECT_EQ(hero->HeldRetiree(), retiree);
  EXPECT_EQ(retiree->GetState(), 23) << "held while the hero turns";
  EXPECT_NEAR(hero->TurnDuration(), 0.9f, 1e-4f);
  EXPECT_NEAR(hero->TurnAngle(), kPi / 2.0f, 1e-4f);
  EXPECT_EQ(hero->ApproachTimer(), 3.0f);
  EXPECT_EQ(retiree->GetRenderInstance()->outlineGroup, 0);
  // The grab's frame turned for 1/32 s; 0.9 s in all, then the turn is over.
  EXPECT_EQ(hero->TurnElapsed(), kFrame);
  for (int i = 0; i < 18; ++i) {
    EXPECT_TRUE(hero->TurnStep(hero->TurnTarget(), hero->TurnDuration(), 0.05f)) << i;
  }
  EXPECT_FALSE(hero->TurnStep(hero->TurnTarget(), hero->TurnDuration(), 0.05f));
  const CVector3 endZ = ZAxis(hero->World());
  EXPECT_NEAR(CVector3::Dot(startZ, endZ), 0.0f, 1e-3f);
  const CVector3 toRetiree = (retiree->GetPosition() - hero->GetPosition()).GetNormalized();
  EXPECT_NEAR(CVector3::Dot(endZ, toRetiree), 1.0f, 1e-3f);
}

TEST_F(HeroActionTest, AClickWithoutACandidateFallsThroughToTheItem) {
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kDrinkItem);
  hero->SetItemCount(CRur::kDrinkItem, 1);
  Feed().MouseButton(0, true);
  Feed().MouseButton(1, true);
  Frame();
  Feed().MouseButton(0, false);
  Feed().MouseButton(1, false);
  EXPECT_EQ(hero->CurrentClip(), CRur::kDrinkClip);
  EXPECT_EQ(hero->ItemCount(CRur::kDrinkItem), 0);
  EXPECT_EQ(hero->ItemCooldown(CRur::kDrinkItem), 10.0f);
  // A second right click within the cooldown does nothing.
  hero->PlayAnimation(CRur::kIdleClip, 0.1f);
  hero->SetItemCount(CRur::kDrinkItem, 1);
  Click(1);
  EXPECT_EQ(hero->CurrentClip(), CRur::kIdleClip);
  EXPECT_EQ(hero->ItemCount(CRur::kDrinkItem), 1);
}

TEST_F(HeroActionTest, ARetireeWalkingIntoTheHeroFromTheFrontBouncesAndFromBehindIsSetDown) {
  CRur* const hero = Hero();
  const CVector3 here = hero->GetPosition();
  // In front of the retiree (it faces the hero) and behind another (facing away).
  CRetiree* const facing = PlaceRetiree(1, here.x, here.z - 10.0f, 0.0f);
  CRetiree* const away = PlaceRetiree(1, here.x, here.z + 10.0f, 0.0f);
  facing->SetBounceCount(2);
  facing->SetStateTimer(20.0f);
  facing->SetMoveVector(CVector3(0.0f, 0.0f, 1.0f));
  EXPECT_TRUE(hero->Collide(kFrame));
  EXPECT_EQ(facing->GetState(), 4);
  EXPECT_EQ(away->GetState(), 18);
  // Entering state 4 sets the retiree's own timers; the bump's part is the heading,
  // mirrored away from the hero.
  EXPECT_NEAR(facing->MoveVector().z, -1.0f, 1e-6f);
}

TEST_F(HeroActionTest, AWallPushesTheHeroOutToItsRadiusTimesTheSquareRootOfThree) {
  CRur* const hero = Hero();
  // The room's wall at x = 100 (its inner face); stand closer than 9 * sqrt(3).
  PoolVector<CollisionBox> boxes;
  boxes.push_back(CollisionBox{CVector3(100.0f, 0.0f, -100.0f), CVector3(110.0f, 40.0f, 100.0f)});
  CLevelCollision::GetInstance()->QuadTree().Build(
      CollisionBox{CVector3(-200.0f, -50.0f, -200.0f), CVector3(200.0f, 100.0f, 200.0f)}, boxes);
  PlaceHero(95.0f, 0.0f, kPi);
  EXPECT_TRUE(hero->Collide(0.0f));
  EXPECT_NEAR(100.0f - hero->GetPosition().x, 9.0f * 1.732f, 1e-3f);
  EXPECT_EQ(hero->GetPosition().y, 0.0f);
}

TEST_F(HeroActionTest, SpawnGrabbedPlacesAWalkerTwentyEightAheadAndHoldsIt) {
  CRur* const hero = Hero();
  const CVector3 expected = Ahead(28.0f);
  lua_State* L = GetLuaState();
  lua_getglobal(L, "CSpawnGrabbed");
  lua_pushnumber(L, 2);
  ASSERT_EQ(lua_pcall(L, 1, LUA_MULTRET, 0), 0);
  EXPECT_EQ(lua_gettop(L), 0);
  CRetiree* const walker = hero->HeldRetiree();
  ASSERT_NE(walker, nullptr);
  EXPECT_EQ(walker->Kind(), CRetiree::kWalker);
  EXPECT_NEAR(walker->GetPosition().x, expected.x, kTolerance);
  EXPECT_NEAR(walker->GetPosition().z, expected.z, kTolerance);
  EXPECT_EQ(hero->GetActionState(), CRur::kHolding);
  EXPECT_EQ(hero->ApproachTimer(), 1.0f);
  EXPECT_EQ(walker->GetState(), 23);
  EXPECT_TRUE(hero->Turning());
}

TEST_F(HeroActionTest, SpawnGrabbedOfAnotherKindSpawnsNothing) {
  const std::size_t before = ObjectsOfType<CRetiree>(GameObjectType::Retiree).size();
  lua_State* L = GetLuaState();
  for (const char* argument : {"0", "4", "x", "-1"}) {
    lua_getglobal(L, "CSpawnGrabbed");
    lua_pushstring(L, argument);
    ASSERT_EQ(lua_pcall(L, 1, LUA_MULTRET, 0), 0);
    EXPECT_EQ(lua_gettop(L), 0);
  }
  EXPECT_EQ(ObjectsOfType<CRetiree>(GameObjectType::Retiree).size(), before);
  EXPECT_EQ(Hero()->HeldRetiree(), nullptr);
  EXPECT_EQ(Hero()->GetActionState(), CRur::kFree);
}

// "CSetRurPosition" with numbers, strings and anything else.
TEST_F(HeroActionTest, SetRurPositionTakesNumbersAndNumericStringsElseZero) {
  lua_State* L = GetLuaState();
  lua_getglobal(L, "CSetRurPosition");
  lua_pushstring(L, "12");
  lua_newtable(L);
  lua_pushnumber(L, -7.5);
  ASSERT_EQ(lua_pcall(L, 3, LUA_MULTRET, 0), 0);
  EXPECT_EQ(lua_gettop(L), 0);
  const CMatrix& w = Hero()->World();
  EXPECT_EQ(w.m[3][0], 12.0f);
  EXPECT_EQ(w.m[3][1], 0.0f);
  EXPECT_EQ(w.m[3][2], -7.5f);
  EXPECT_EQ(w.m[3][3], 1.0f);
}

// A script's position that is not finite as floats leaves the hero where he stands.
TEST_F(HeroActionTest, SetRurPositionIgnoresAPlaceThatIsNotFinite) {
  lua_State* const L = GetLuaState();
  const CMatrix before = Hero()->World();
  for (const char* script : {"CSetRurPosition(0/0, 0, 0)", "CSetRurPosition(0, 1/0, 0)",
                             "CSetRurPosition(0, 0, -math.huge)", "CSetRurPosition(1e39, 0, 0)"}) {
    SCOPED_TRACE(script);
    ASSERT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
    EXPECT_EQ(lua_gettop(L), 0);
    const CMatrix& w = Hero()->World();
    EXPECT_EQ(w.m[3][0], before.m[3][0]);
    EXPECT_EQ(w.m[3][1], before.m[3][1]);
    EXPECT_EQ(w.m[3][2], before.m[3][2]);
  }
  lua_settop(L, 0);
}

TEST_F(HeroActionTest, LoadRurInfoReturnsTheMatrixAndTheVelocity) {
  Hero()->SetVelocity(CVector3(1.0f, 0.0f, -2.0f));
  lua_State* L = GetLuaState();
  lua_getglobal(L, "CLoadRurInfo");
  ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
  ASSERT_EQ(lua_gettop(L), 19);
  const CMatrix& w = Hero()->World();
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(static_cast<float>(lua_tonumber(L, i + 1)), w.m[i / 4][i % 4]) << i;
  }
  EXPECT_EQ(lua_tonumber(L, 17), 1.0);
  EXPECT_EQ(lua_tonumber(L, 19), -2.0);
  lua_settop(L, 0);
}

TEST_F(HeroActionTest, EventNineteenResetsTheFacingAndSwitchesTheLaserOff) {
  CRur* const hero = Hero();
  hero->SetFacing(1.0f);
  hero->Laser()->SetActive(true);
  hero->HandleEvent(GameEvent{19, 0});
  EXPECT_EQ(hero->Facing(), 3.14159274f);
  EXPECT_FALSE(hero->Laser()->IsActive());
  EXPECT_EQ(CCamera::GetInstance().GetMode(), CCamera::kFollow);
  EXPECT_FALSE(CCamera::GetInstance().InTransition());
  hero->HandleEvent(GameEvent{19, 1});
  EXPECT_EQ(CCamera::GetInstance().GetMode(), CCamera::kSceneView);
}

TEST_F(HeroActionTest, TheTopDownViewHidesTheHeroAndShowsItsMarkerFiftyUp) {
  CRur* const hero = Hero();
  ASSERT_NE(hero->FloorMarker(), nullptr);
  CCamera::GetInstance().SetMode(CCamera::kTopDown);
  hero->Update(0.0f);
  EXPECT_FALSE(hero->GetRenderInstance()->visible);
  const CRenderInstance* const marker = hero->FloorMarker()->GetRenderInstance();
  EXPECT_TRUE(marker->visible);
  EXPECT_EQ(marker->world.m[3][1], 50.0f);
  EXPECT_EQ(marker->world.m[3][0], hero->World().m[3][0]);
  EXPECT_EQ(marker->world.m[3][2], hero->World().m[3][2]);
  CCamera::GetInstance().SetMode(CCamera::kFollow);
  hero->Update(0.0f);
  EXPECT_TRUE(hero->GetRenderInstance()->visible);
  EXPECT_FALSE(marker->visible);
}

TEST_F(HeroActionTest, TheDrinkTakesEffectWhenItsClipHasPlayedThrough) {
  CRur* const hero = Hero();
  CEnergyDrink::GetInstance().SetActive(false);
  hero->SetSelectedItem(CRur::kDrinkItem);
  hero->SetItemCount(CRur::kDrinkItem, 1);
  Click(1);
  ASSERT_EQ(hero->CurrentClip(), CRur::kDrinkClip);
  Frames(20);
  EXPECT_FALSE(CEnergyDrink::GetInstance().IsActive()) << "not before the clip's end";
  for (int i = 0; i < 20 && hero->CurrentClip() == CRur::kDrinkClip; ++i) {
    Frame();
  }
  EXPECT_EQ(hero->CurrentClip(), CRur::kIdleClip);
  EXPECT_TRUE(CEnergyDrink::GetInstance().IsActive());
  EXPECT_EQ(Posted(kSoundEventIds[50]), 1u) << "drink taken, at 0.8 s";
  EXPECT_EQ(Posted(kSoundEventIds[52]), 1u) << "drink finished";
  EXPECT_FALSE(CEnergyDrink::GetInstance().GetRenderInstance()->visible);
  // The glow: blue and green pulse while it lasts.
  Frame();
  EXPECT_LT(hero->GetRenderInstance()->ambient.b, 1.0f);
  CEnergyDrink::GetInstance().SetActive(false);
  Frame();
  EXPECT_EQ(hero->GetRenderInstance()->ambient.b, 1.0f);
  EXPECT_EQ(hero->GetRenderInstance()->ambient.g, 1.0f);
}

// An item clip cut short after its effect, by a wave loaded with the controls off (the
// countdown that follows): the item's model leaves the hero's hand, and its next use
// has its effect and its sound again.
struct CutClipCase {
  const char* name;
  std::int32_t item;
  std::int32_t clip;
  // The sound entry of the effect, played once per use.
  std::int32_t sound;
};

void PrintTo(const CutClipCase& c, std::ostream* os) {
  *os << c.name;
}

class HeroCutClipTest : public HeroActionTest, public ::testing::WithParamInterface<CutClipCase> {
protected:
  CRenderInstance* Model() {
    return GetParam().item == CRur::kDrinkItem ? CEnergyDrink::GetInstance().GetRenderInstance()
                                               : Hero()->Whistle().GetRenderInstance();
  }
  // Right click, then frames until the effect's sound was played `uses` times in all.
  void UseUntilItsEffect(std::size_t uses) {
    const CutClipCase& c = GetParam();
    Click(1);
    ASSERT_EQ(Hero()->CurrentClip(), c.clip);
    for (int i = 0; i < 80 && Posted(kSoundEventIds[c.sound]) < uses && Hero()->CurrentClip() == c.clip;
         ++i) {
      Frame();
    }
  }
};

TEST_P(HeroCutClipTest, AClipCutShortHidesItsModelAndTheNextUseWorksAgain) {
  const CutClipCase& c = GetParam();
  CRur* const hero = Hero();
  CEnergyDrink::GetInstance().SetActive(false);
  hero->SetSelectedItem(c.item);
  hero->SetItemCount(c.item, 2);
  UseUntilItsEffect(1);
  ASSERT_EQ(Posted(kSoundEventIds[c.sound]), 1u);
  ASSERT_EQ(hero->CurrentClip(), c.clip) << "cut before its end";
  ASSERT_TRUE(Model()->visible);

  play.LoadWave(play.CurrentWave(), false, true);
  game.SetControlsEnabled(false);
  Frames(2);
  EXPECT_EQ(hero->CurrentClip(), CRur::kIdleClip);
  EXPECT_FALSE(Model()->visible) << "out of the hand once its clip is over";

  RunCountdown();
  game.SetControlsEnabled(true);
  hero->SetItemCooldown(c.item, 0.0f);
  Frame();
  UseUntilItsEffect(2);
  EXPECT_EQ(Posted(kSoundEventIds[c.sound]), 2u) << "the second use has its effect";
  CEnergyDrink::GetInstance().SetActive(false);
}

INSTANTIATE_TEST_SUITE_P(Items, HeroCutClipTest,
                         ::testing::Values(CutClipCase{"Drink", CRur::kDrinkItem, CRur::kDrinkClip, 50},
                                           CutClipCase{"Whistle", CRur::kWhistleItem, CRur::kWhistleClip,
                                                       51}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeroActionTest, TheSlotMachineStandsWhereTheHeroIsWhenItsClipEnds) {
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kSlotMachineItem);
  hero->SetItemCount(CRur::kSlotMachineItem, 1);
  Click(1);
  ASSERT_EQ(hero->CurrentClip(), CRur::kPlaceSlotMachineClip);
  EXPECT_EQ(hero->ItemCooldown(CRur::kSlotMachineItem), 30.0f);
  // The hero is moved during the clip: the machine takes the place of its end.
  PlaceHero(-40.0f, -20.0f, kPi);
  for (int i = 0; i < 40 && hero->CurrentClip() == CRur::kPlaceSlotMachineClip; ++i) {
    Frame();
  }
  const auto machines = ObjectsOfType<IGameObject>(GameObjectType::Distraction);
  ASSERT_EQ(machines.size(), 1u);
  const CVector3 at = machines[0]->GetPosition();
  EXPECT_NEAR(at.x, -40.0f, 1e-3f);
  EXPECT_NEAR(at.z, -20.0f - 24.0f, 1e-3f) << "24 ahead along the hero's facing (-z)";
  EXPECT_EQ(at.y, 8.0f);
}

// The machine's coins shower for as long as their script loops: once the machine has
// rung, faded and gone, nothing of it may go on showering where it stood, nor stay in
// the registry wave after wave.
TEST_F(HeroActionTest, TheSlotMachinesCoinsGoWithTheMachine) {
  tools::EffectScript coins("particle");
  coins.Property("Duration", 1000);
  coins.Property("Looped", 1);
  coins.Set("PARTICLE SPAWNER", "ParticleTypes", 1);
  dir.Write("Resources/Scripts/SlotMachine.effect", coins.Text());
  ReloadEffects();
  CRur* const hero = Hero();
  const auto effectsBefore = ObjectsOfType<IGameObject>(GameObjectType::Effect);
  hero->SetSelectedItem(CRur::kSlotMachineItem);
  hero->SetItemCount(CRur::kSlotMachineItem, 1);
  Click(1);
  ASSERT_EQ(hero->CurrentClip(), CRur::kPlaceSlotMachineClip);
  for (int i = 0; i < 40 && hero->CurrentClip() == CRur::kPlaceSlotMachineClip; ++i) {
    Frame();
  }
  const auto machines = ObjectsOfType<IGameObject>(GameObjectType::Distraction);
  ASSERT_EQ(machines.size(), 1u);
  std::vector<std::pair<IGameObject*, std::uint32_t>> made;
  for (IGameObject* const effect : ObjectsOfType<IGameObject>(GameObjectType::Effect)) {
    if (std::find(effectsBefore.begin(), effectsBefore.end(), effect) == effectsBefore.end()) {
      made.emplace_back(effect, effect->GetID());
    }
  }
  ASSERT_FALSE(made.empty()) << "the coins shower while the machine rings";
  // 20 s of ringing and 5 s of fading, and a moment for whatever ends by itself.
  const int frames = static_cast<int>(27.0 * 1e9 / static_cast<double>(kFrameNs));
  for (int i = 0; i < frames; ++i) {
    Frame();
  }
  ASSERT_TRUE(ObjectsOfType<IGameObject>(GameObjectType::Distraction).empty()) << "the machine is gone";
  for (const auto& [effect, id] : made) {
    EXPECT_EQ(LiveObject(effect, id), nullptr) << "an effect of the machine outlives it";
  }
}

TEST_F(HeroActionTest, ACelebrationPlaysTheWavePassOrOnTheLastWaveTheWinClip) {
  CRur* const hero = Hero();
  // The only wave of the level is its last.
  hero->SetActionState(CRur::kCelebrating);
  hero->SetCelebrationStart(true);
  Frame();
  EXPECT_EQ(hero->CurrentClip(), CRur::kWinClip);
  EXPECT_FALSE(hero->CelebrationStart());
  for (int i = 0; i < 40 && hero->CurrentClip() == CRur::kWinClip; ++i) {
    Frame();
  }
  EXPECT_EQ(hero->CurrentClip(), CRur::kIdleClip) << "played through";
  EXPECT_EQ(hero->GetActionState(), CRur::kCelebrating);
}

// The fault: a held retiree that leaves the world is let go of everywhere.
TEST_F(HeroActionTest, AHeldRetireeThatLeavesTheWorldIsLetGoOf) {
  CRur* const hero = Hero();
  CRetiree* const held = SpawnGrabbed(1);
  ASSERT_NE(held, nullptr);
  hero->Laser()->SetActive(true);
  ASSERT_EQ(hero->Laser()->BeamRetiree(), held);
  held->Remove();
  EXPECT_EQ(hero->HeldRetiree(), nullptr);
  EXPECT_EQ(hero->GrabCandidate(), nullptr);
  EXPECT_EQ(hero->Laser()->BeamRetiree(), nullptr);
  EXPECT_FALSE(hero->Laser()->IsActive());
  Frame();
  EXPECT_EQ(hero->GetActionState(), CRur::kFree) << "the hold is over";
}

TEST_F(HeroActionTest, ACandidateThatLeavesTheWorldIsForgotten) {
  CRur* const hero = Hero();
  const CVector3 at = Ahead(20.0f);
  CRetiree* const retiree = PlaceRetiree(1, at.x, at.z);
  Frame();
  ASSERT_EQ(hero->GrabCandidate(), retiree);
  retiree->Remove();
  EXPECT_EQ(hero->GrabCandidate(), nullptr);
  Click(0);
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);
}

// A script hands the hero a retiree ("CSpawnGrabbed") while another stands highlighted
// as the one a click would grab: the highlight goes with the hero's choice. Kept, the
// retiree stayed lit as grabbable through the hold and after it, whatever it did.
TEST_F(HeroActionTest, ARetireeSpawnedIntoTheHandsTakesTheHighlightOffTheCandidate) {
  CRur* const hero = Hero();
  const CVector3 at = Ahead(30.0f, 35.0f);
  CRetiree* const candidate = PlaceRetiree(CRetiree::kWaddler, at.x, at.z);
  Frame();
  ASSERT_EQ(hero->GrabCandidate(), candidate);
  ASSERT_EQ(candidate->GetRenderInstance()->outlineGroup, 2);
  CRetiree* const held = SpawnGrabbed(CRetiree::kWalker);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(hero->GrabCandidate(), nullptr);
  EXPECT_EQ(candidate->GetRenderInstance()->outlineGroup, 0);
  Frames(3);
  EXPECT_EQ(candidate->GetRenderInstance()->outlineGroup, 0) << "not lit through the hold";
}

TEST_F(HeroActionTest, ScriptCommandsWithoutAHeroReturnNothingAndTouchNothing) {
  // The play state's hero goes with the state.
  game.ChangeState(&other);
  ASSERT_EQ(play.Hero(), nullptr);
  lua_State* L = GetLuaState();
  lua_getglobal(L, "CLoadRurInfo");
  ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
  EXPECT_EQ(lua_gettop(L), 0);
  lua_getglobal(L, "CSetRurPosition");
  lua_pushnumber(L, 1);
  lua_pushnumber(L, 2);
  lua_pushnumber(L, 3);
  ASSERT_EQ(lua_pcall(L, 3, LUA_MULTRET, 0), 0);
  EXPECT_EQ(lua_gettop(L), 0);
  lua_getglobal(L, "CSpawnGrabbed");
  lua_pushnumber(L, 1);
  ASSERT_EQ(lua_pcall(L, 1, LUA_MULTRET, 0), 0);
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_TRUE(ObjectsOfType<CRetiree>(GameObjectType::Retiree).empty());
}

TEST_F(HeroActionTest, AFlattenedRetireesAxesAreNormalisedBeforeTheirAngle) {
  CRur* const hero = Hero();
  CRetiree* const held = SpawnGrabbed(1);
  ASSERT_NE(held, nullptr);
  // Flattened: its axes are scaled, its facing the hero's.
  CMatrix& w = held->World();
  for (int column = 0; column < 3; ++column) {
    w.m[0][column] *= 3.0f;
    w.m[1][column] *= 0.2f;
    w.m[2][column] *= 3.0f;
  }
  Frames(3);
  EXPECT_FALSE(hero->Turning());
  EXPECT_EQ(hero->CurrentClip(), CRur::kHoldIdleClip) << "aligned: the Waddler's hold-idle clip";
  EXPECT_TRUE(std::isfinite(hero->Facing()));
  EXPECT_EQ(held->GetState(), 1) << "its own turn (state 22) has brought it into line";
}

// Holding: spawned held, aligned, carried, crowned, lasered and nudged away.
class HeroHoldTest : public HeroActionTest {
protected:
  CRetiree* Grab(std::int32_t kind) {
    CRetiree* const held = SpawnGrabbed(kind);
    for (int i = 0; i < 60 && held != nullptr && held->GetState() != 1; ++i) {
      Frame();
    }
    return held;
  }
  void RunClip(std::int32_t clip) {
    for (int i = 0; i < 60 && Hero()->CurrentClip() == clip; ++i) {
      Frame();
    }
  }
};

TEST_F(HeroHoldTest, ACarriedRetireeIsHeldInFrontAtTheHoldingDistance) {
  CRur* const hero = Hero();
  CRetiree* const held = Grab(CRetiree::kWalker);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->GetState(), 1);
  EXPECT_EQ(hero->CurrentClip(), CRur::kHoldIdleClip + 1);
  Feed().MouseMove(100, 0);
  Frame();
  Frame();
  const float distance = (held->GetPosition() - hero->GetPosition()).Length();
  EXPECT_NEAR(distance, 9.0f + 18.0f + 3.0f, 0.5f);
  EXPECT_GT(CVector3::Dot(ZAxis(held->World()), ZAxis(hero->World())), 0.99f) << "it turns with the hero";
  EXPECT_FALSE(hero->HeldRetireeBlocked());
}

// A sombrero wearer walking by 40 aside draws followers from 60 away, but not the one in
// the hero's hands: that one stays in state 1 and held.
TEST_F(HeroHoldTest, ASombreroWearerPassingByLeavesTheCarriedRetireeInTheHeroesHands) {
  CRur* const hero = Hero();
  CRetiree* const held = Grab(CRetiree::kWalker);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->GetState(), 1);
  const CVector3 at = held->GetPosition();
  const CMatrix& w = hero->World();
  const CVector3 side(w.m[0][0], 0.0f, w.m[0][2]);
  // Walking the way the hero looks, level with the held one.
  CRetiree* const wearer =
      PlaceRetiree(CRetiree::kWalker, at.x + side.x * 40.0f, at.z + side.z * 40.0f, hero->Facing());
  wearer->SetState(CRetiree::kSombrero);
  Frame();
  Frame();
  EXPECT_EQ(hero->HeldRetiree(), held);
  EXPECT_EQ(hero->GetActionState(), CRur::kHolding);
  EXPECT_EQ(held->GetState(), 1);
  EXPECT_NE(CRetiree::LineTail(), held) << "no follower of the wearer";
}

TEST_F(HeroHoldTest, ALeftClickNudgesTheRetireeAwayAndEndsTheHold) {
  CRur* const hero = Hero();
  CRetiree* const held = Grab(CRetiree::kWaddler);
  ASSERT_NE(held, nullptr);
  Click(0);
  EXPECT_EQ(hero->CurrentClip(), CRur::kNudgeClip);
  RunClip(CRur::kNudgeClip);
  EXPECT_EQ(hero->HeldRetiree(), nullptr);
  EXPECT_EQ(held->PreviousState() == 3 || held->GetState() == 3, true) << "sent hurrying";
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);
  EXPECT_EQ(hero->CurrentClip(), CRur::kIdleClip);
}

TEST_F(HeroHoldTest, ASombreroIsPlacedThenTheNudgeSendsTheRetireeToTheLine) {
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kSombreroItem);
  hero->SetItemCount(CRur::kSombreroItem, 1);
  CRetiree* const held = Grab(CRetiree::kWaddler);
  ASSERT_NE(held, nullptr);
  Click(1);
  EXPECT_EQ(hero->CurrentClip(), CRur::kPlaceSombreroClip);
  EXPECT_EQ(hero->ItemCount(CRur::kSombreroItem), 0);
  EXPECT_EQ(hero->ItemCooldown(CRur::kSombreroItem), 15.0f);
  EXPECT_TRUE(hero->SombreroPlaced());
  RunClip(CRur::kPlaceSombreroClip);
  EXPECT_EQ(hero->CurrentClip(), CRur::kHoldIdleClip);
  ASSERT_NE(held->Sombrero(), nullptr);
  EXPECT_TRUE(held->Sombrero()->GetRenderInstance()->visible);
  // No second sombrero; the count is 0 anyway.
  Click(1);
  EXPECT_EQ(hero->CurrentClip(), CRur::kHoldIdleClip);
  Click(0);
  RunClip(CRur::kNudgeClip);
  EXPECT_FALSE(hero->SombreroPlaced());
  EXPECT_TRUE(held->GetState() == 24 || held->PreviousState() == 24) << "the sombrero state";
}

// A sombrero placed on a held retiree goes with it when a load (a lost wave's retry of
// the wave or of the level) takes the retiree away before the nudge: the next retiree
// nudged only walks ahead, wearing none.
struct RetryCase {
  const char* name;
  void (*load)(CTestingState& play);
};

void PrintTo(const RetryCase& c, std::ostream* out) {
  *out << c.name;
}

class HeroSombreroLoadTest : public HeroHoldTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(HeroSombreroLoadTest, TheNextRetireeNudgedGetsNoSombrero) {
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kSombreroItem);
  hero->SetItemCount(CRur::kSombreroItem, 2);
  ASSERT_NE(Grab(CRetiree::kWaddler), nullptr);
  Click(1);
  ASSERT_TRUE(hero->SombreroPlaced());
  RunClip(CRur::kPlaceSombreroClip);
  GetParam().load(play);
  Frame();
  ASSERT_EQ(Hero(), hero);
  EXPECT_EQ(hero->HeldRetiree(), nullptr);
  EXPECT_FALSE(hero->SombreroPlaced());

  CRetiree* const second = Grab(CRetiree::kWalker);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->GetState(), 1);
  Click(0);
  RunClip(CRur::kNudgeClip + 1);
  EXPECT_NE(second->GetState(), 24);
  EXPECT_NE(second->PreviousState(), 24);
  EXPECT_EQ(hero->ItemCount(CRur::kSombreroItem), 1);
}

// The loads that post event 19 and keep the hero.
const RetryCase kRetries[] = {
    {"WaveRetried", [](CTestingState& play) { play.LoadWave(play.CurrentWave(), false, true); }},
    {"LevelRetried", [](CTestingState& play) { play.LoadLevel(play.CurrentLevel(), true); }},
};

std::string RetryName(const ::testing::TestParamInfo<RetryCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Loads, HeroSombreroLoadTest, ::testing::ValuesIn(kRetries), RetryName);

class HeroLaserLoadTest : public HeroHoldTest, public ::testing::WithParamInterface<RetryCase> {};

// A load switches a laser that shines from a retiree off as a left click would: its
// model leaves the hero's hand and its sound gets its end.
TEST_P(HeroLaserLoadTest, ALoadPutsTheLaserAwayAndEndsItsSound) {
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kLaserItem);
  hero->SetItemCount(CRur::kLaserItem, 1);
  ASSERT_NE(Grab(CRetiree::kWheeler), nullptr);
  Click(1);
  RunClip(CRur::kPlaceLaserClip + 2);
  ASSERT_TRUE(hero->Laser()->IsActive());
  ASSERT_EQ(Posted(kSoundEventIds[79]), 1u) << "the laser-on sound";
  GetParam().load(play);
  Frames(2);
  ASSERT_EQ(Hero(), hero);
  EXPECT_FALSE(hero->LaserPlaced());
  EXPECT_FALSE(hero->Laser()->IsActive());
  EXPECT_FALSE(hero->Laser()->GetRenderInstance()->visible) << "the model out of the hand";
  EXPECT_EQ(Posted(0xF5CEAB32u), 1u) << "the laser-off event";
}

INSTANTIATE_TEST_SUITE_P(Loads, HeroLaserLoadTest, ::testing::ValuesIn(kRetries), RetryName);

// A script's "CSpawnGrabbed" while the hero still holds a retiree, just spawned (held,
// state 23) or carried in line (state 1): nothing moves a retiree out of either state
// but the hero's hold, and none of the hero, the whistle or the suit takes one in it,
// so the first, dropped from the hero's hands, must walk off rather than stand held.
struct SecondSpawnCase {
  const char* name;
  bool carried;
};

void PrintTo(const SecondSpawnCase& c, std::ostream* out) {
  *out << c.name;
}

class HeroSecondSpawnTest : public HeroHoldTest, public ::testing::WithParamInterface<SecondSpawnCase> {};

TEST_P(HeroSecondSpawnTest, TheFirstRetireeIsLetGoToWalkOn) {
  CRur* const hero = Hero();
  CRetiree* const first = GetParam().carried ? Grab(CRetiree::kWaddler) : SpawnGrabbed(CRetiree::kWaddler);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->GetState(), GetParam().carried ? 1 : 23);
  CRetiree* const second = SpawnGrabbed(CRetiree::kWalker);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(hero->HeldRetiree(), second);
  EXPECT_EQ(first->GetState(), 2) << "walking again, as a hold that ends in a collision leaves it";
  // The hero then takes the second in line; the first roams (the hero may bump it) but
  // is never again held.
  for (int i = 0; i < 60 && second->GetState() != 1; ++i) {
    Frame();
  }
  EXPECT_EQ(second->GetState(), 1) << "the second is carried in line";
  for (const std::int32_t held : {1, 22, 23}) {
    EXPECT_NE(first->GetState(), held);
  }
}

// The sombrero placed on the retiree let go goes with it: the retiree spawned in its
// place, nudged, only walks ahead.
TEST_F(HeroHoldTest, ASombreroGoesWithTheRetireeASecondSpawnLetsGo) {
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kSombreroItem);
  hero->SetItemCount(CRur::kSombreroItem, 1);
  ASSERT_NE(Grab(CRetiree::kWaddler), nullptr);
  Click(1);
  ASSERT_TRUE(hero->SombreroPlaced());
  RunClip(CRur::kPlaceSombreroClip);
  CRetiree* const second = Grab(CRetiree::kWalker);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->GetState(), 1);
  EXPECT_FALSE(hero->SombreroPlaced());
  Click(0);
  RunClip(CRur::kNudgeClip + 1);
  EXPECT_NE(second->GetState(), 24);
  EXPECT_NE(second->PreviousState(), 24);
}

// A second spawn while the sombrero is still in the hero's hands: the hat shows on
// nobody's head, the retiree spawned wears none, and the sombrero not yet placed is the
// hero's again for the next retiree.
TEST_F(HeroHoldTest, ASecondSpawnDuringThePlacingClipShowsNoSombrero) {
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kSombreroItem);
  hero->SetItemCount(CRur::kSombreroItem, 1);
  CRetiree* const first = Grab(CRetiree::kWaddler);
  ASSERT_NE(first, nullptr);
  Click(1);
  ASSERT_EQ(hero->CurrentClip(), CRur::kPlaceSombreroClip);
  Frames(5);
  ASSERT_EQ(hero->CurrentClip(), CRur::kPlaceSombreroClip);
  ASSERT_LT(hero->ClipTime(), 0.83);
  CRetiree* const second = SpawnGrabbed(CRetiree::kWalker);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second->Sombrero(), nullptr);
  for (int i = 0; i < 90; ++i) {
    Frame();
    ASSERT_FALSE(second->Sombrero()->GetRenderInstance()->visible) << "frame " << i;
    ASSERT_FALSE(first->Sombrero()->GetRenderInstance()->visible) << "frame " << i;
  }
  EXPECT_EQ(second->GetState(), 1);
  EXPECT_FALSE(hero->SombreroPlaced());
  EXPECT_EQ(hero->ItemCount(CRur::kSombreroItem), 1);
}

const SecondSpawnCase kSecondSpawns[] = {
    {"WhileJustSpawned", false},
    {"WhileCarried", true},
};

INSTANTIATE_TEST_SUITE_P(Holds, HeroSecondSpawnTest, ::testing::ValuesIn(kSecondSpawns),
                         [](const ::testing::TestParamInfo<SecondSpawnCase>& info) {
                           return std::string(info.param.name);
                         });

// A laser or sombrero the hero begins to place on the retiree it holds, its clip cut
// short by the end of the hold before the item did anything (the retiree walked off or
// was dazed). The item
// stays the hero's (its cooldown runs on as for a use), and no sombrero is left counted
// as placed on the next retiree nudged.
struct HeldItemCutCase {
  const char* name;
  std::int32_t item;
  std::int32_t clip;
  void (*cut)(CRetiree& held);
};

void PrintTo(const HeldItemCutCase& c, std::ostream* out) {
  *out << c.name;
}

class HeroHeldItemCutTest : public HeroHoldTest, public ::testing::WithParamInterface<HeldItemCutCase> {};

TEST_P(HeroHeldItemCutTest, AHeldItemCutShortBeforeItsEffectStaysTheHeros) {
  const HeldItemCutCase& c = GetParam();
  CRur* const hero = Hero();
  hero->SetSelectedItem(c.item);
  hero->SetItemCount(c.item, 1);
  CRetiree* const held = Grab(CRetiree::kWaddler);
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->GetState(), 1);
  Click(1);
  ASSERT_EQ(hero->CurrentClip(), c.clip);
  ASSERT_EQ(hero->ItemCount(c.item), 0) << "the use began";
  Frame();
  c.cut(*held);
  Frames(3);
  ASSERT_NE(hero->CurrentClip(), c.clip) << "the clip was cut short";
  EXPECT_EQ(hero->ItemCount(c.item), 1);
  EXPECT_GT(hero->ItemCooldown(c.item), 0.0f);
  EXPECT_FALSE(hero->Laser()->IsActive());
  EXPECT_FALSE(hero->LaserPlaced());
  EXPECT_FALSE(hero->SombreroPlaced());
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, HeroHeldItemCutTest,
    ::testing::Values(HeldItemCutCase{"LaserByTheHoldsEnd", CRur::kLaserItem, CRur::kPlaceLaserClip,
                                      [](CRetiree& held) { held.SetState(CRetiree::kWalking); }},
                      HeldItemCutCase{"SombreroByTheHoldsEnd", CRur::kSombreroItem, CRur::kPlaceSombreroClip,
                                      [](CRetiree& held) { held.SetState(CRetiree::kWalking); }},
                      HeldItemCutCase{"LaserByADaze", CRur::kLaserItem, CRur::kPlaceLaserClip,
                                      [](CRetiree& held) { held.SetState(CRetiree::kDizzy); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The ways the hero goes while the laser shines from the retiree it holds: the game
// leaves the play state (for the main menu), or the item shop after a won level starts
// the next level, which builds a new hero. The laser's sound gets its end either way.
struct LeaveCase {
  const char* name;
  void (*leave)(CGame& game, CTestingState& play, IGameState& menu);
};

void PrintTo(const LeaveCase& c, std::ostream* out) {
  *out << c.name;
}

class HeroLaserLeaveTest : public HeroTest, public ::testing::WithParamInterface<LeaveCase> {
protected:
  void SetUp() override {
    HeroTest::SetUp();
    WriteWaves({{WaveSpec{0, OnPoints(1)}}, {WaveSpec{0, OnPoints(1)}}});
    WriteLevel(0, Room(1));
    WriteLevel(1, Room(1));
    Start();
    Feed().SetActive(true);
    game.SetControlsEnabled(true);
    Frame();
    ASSERT_NE(Hero(), nullptr);
    PlaceHero(40.0f, -20.0f, kPi);
  }
};

TEST_P(HeroLaserLeaveTest, TheLasersSoundEndsWithTheHero) {
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kLaserItem);
  hero->SetItemCount(CRur::kLaserItem, 1);
  ASSERT_NE(hero->SpawnGrabbed(CRetiree::kWalker), nullptr);
  for (int i = 0; i < 60 && hero->CurrentClip() != CRur::kHoldIdleClip + 1; ++i) {
    Frame();
  }
  Click(1);
  for (int i = 0; i < 60 && hero->CurrentClip() == CRur::kPlaceLaserClip + 1; ++i) {
    Frame();
  }
  ASSERT_TRUE(hero->Laser()->IsActive());
  ASSERT_EQ(Posted(kSoundEventIds[79]), 1u) << "the laser-on sound";
  ASSERT_EQ(Posted(0xF5CEAB32u), 0u);
  GetParam().leave(game, play, other);
  Frames(2);
  ASSERT_TRUE(Hero() == nullptr || play.CurrentLevel() == 1) << "the hero went";
  EXPECT_EQ(Posted(0xF5CEAB32u), 1u) << "the laser-off event";
}

INSTANTIATE_TEST_SUITE_P(Leaves, HeroLaserLeaveTest,
                         ::testing::Values(LeaveCase{"ToTheMenu",
                                                     [](CGame& game, CTestingState&, IGameState& menu) {
                                                       game.ChangeState(&menu);
                                                     }},
                                           LeaveCase{"ToTheNextLevel",
                                                     [](CGame&, CTestingState& play, IGameState&) {
                                                       play.LoadWave(play.CurrentWave() + 1, true, true);
                                                     }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeroHoldTest, TheLaserIsPlacedOnTheHeldRetireeAndSwitchedOnAtTheClipsEnd) {
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kLaserItem);
  hero->SetItemCount(CRur::kLaserItem, 2);
  CRetiree* const held = Grab(CRetiree::kWheeler);
  ASSERT_NE(held, nullptr);
  Click(1);
  EXPECT_EQ(hero->CurrentClip(), CRur::kPlaceLaserClip + 2);
  EXPECT_TRUE(hero->LaserPlaced());
  EXPECT_EQ(hero->ItemCount(CRur::kLaserItem), 1);
  EXPECT_TRUE(hero->Laser()->GetRenderInstance()->visible);
  RunClip(CRur::kPlaceLaserClip + 2);
  EXPECT_EQ(hero->CurrentClip(), CRur::kHoldIdleClip + 2);
  EXPECT_TRUE(hero->Laser()->IsActive());
  EXPECT_EQ(hero->Laser()->BeamRetiree(), held);
  // On the Wheeler's head.
  EXPECT_NEAR(hero->Laser()->GetRenderInstance()->world.m[3][1], 25.043444f, 1e-4f);
  // A second laser while one is placed: nothing.
  hero->SetItemCooldown(CRur::kLaserItem, 0.0f);
  Click(1);
  EXPECT_EQ(hero->ItemCount(CRur::kLaserItem), 1);
  // The nudge switches it off.
  Click(0);
  EXPECT_FALSE(hero->LaserPlaced());
  EXPECT_FALSE(hero->Laser()->IsActive());
  EXPECT_EQ(Posted(0xF5CEAB32u), 1u) << "the laser-off event";
}

TEST_F(HeroActionTest, ATutorialHeroLooksForCandidatesInTheTutorialsList) {
  struct Tutorial final : IWaveState {
    CEndline& Endline() override { return line; }
    CRur* Hero() const override { return hero; }
    std::uint32_t SavedCount() const override { return 0; }
    void AddSaved(std::uint32_t) override {}
    CEndline line;
    CRur* hero = nullptr;
  } tutorial;
  SetTutorialWaveState(&tutorial);
  RecordingState tutorialState{"Tutorial", log};
  flow.roles[&tutorialState] = Role::Tutorial;
  // A retiree of the play state's, then the tutorial goes on top with its own hero.
  const CVector3 ahead = Ahead(20.0f);
  CRetiree* const played = PlaceRetiree(1, ahead.x, ahead.z);
  game.PushState(&tutorialState);
  {
    CRur hero;
    tutorial.hero = &hero;
    EXPECT_TRUE(hero.IsTutorialHero());
    hero.World() = Hero()->World();
    hero.UpdateFree();
    EXPECT_EQ(hero.GrabCandidate(), nullptr) << "the play state's retiree is not in the tutorial";
    const CVector3 near = Ahead(25.0f);
    CRetiree* const taught = PlaceRetiree(1, near.x, near.z);
    hero.UpdateFree();
    EXPECT_EQ(hero.GrabCandidate(), taught);
    // "CSpawnGrabbed" with the tutorial on top gives the tutorial's hero its retiree.
    lua_State* L = GetLuaState();
    lua_getglobal(L, "CSpawnGrabbed");
    lua_pushnumber(L, 3);
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);
    ASSERT_NE(hero.HeldRetiree(), nullptr);
    EXPECT_EQ(hero.HeldRetiree()->Kind(), CRetiree::kWheeler);
    EXPECT_EQ(Hero()->HeldRetiree(), nullptr);
    tutorial.hero = nullptr;
  }
  game.PopState(&tutorialState);
  SetTutorialWaveState(nullptr);
  EXPECT_EQ(played->Endline(), &play.Endline());
  // The tutorial's retirees go with its line.
  for (CRetiree* retiree : Retirees()) {
    if (retiree->Endline() == &tutorial.line) {
      retiree->Remove();
    }
  }
}

TEST_F(HeroActionTest, AWallMetAfterTheApproachTimerRanOutEndsTheHold) {
  CRur* const hero = Hero();
  CRetiree* const held = SpawnGrabbed(1);
  ASSERT_NE(held, nullptr);
  // Beyond the south wall: the hero walks up to it and stays there.
  held->World().m[3][2] = -150.0f;
  bool approached = false;
  for (int i = 0; i < 90 && hero->GetActionState() == CRur::kHolding; ++i) {
    Frame();
    approached = approached || hero->Approaching();
    if (hero->GetActionState() == CRur::kHolding) {
      EXPECT_TRUE(hero->ApproachTimer() > 0.0f || hero->Approaching()) << i;
    }
  }
  EXPECT_TRUE(approached);
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);
  EXPECT_EQ(hero->HeldRetiree(), nullptr);
  EXPECT_LE(hero->ApproachTimer(), 0.0f) << "only once the timer had run out";
  EXPECT_EQ(held->GetState(), 2) << "it walks off";
  EXPECT_GT(hero->GetPosition().z, -100.0f) << "kept out of the wall";
}

TEST_F(HeroActionTest, TheLastWaveTestWithoutACurrentLevelReadsNoTable) {
  CRur* const hero = Hero();
  spawn.Clear();
  hero->SetActionState(CRur::kCelebrating);
  hero->SetCelebrationStart(true);
  hero->Update(kFrame);
  EXPECT_EQ(hero->CurrentClip(), CRur::kWavePassClip);
  EXPECT_FALSE(hero->CelebrationStart());
}

TEST_F(HeroActionTest, DefeatPlaysTheLoseClipThenItsIdle) {
  CRur* const hero = Hero();
  hero->SetActionState(CRur::kDefeated);
  hero->Update(kFrame);
  EXPECT_EQ(hero->CurrentClip(), CRur::kLoseClip);
  for (int i = 0; i < 40 && hero->CurrentClip() == CRur::kLoseClip; ++i) {
    hero->Update(kFrame);
  }
  EXPECT_EQ(hero->CurrentClip(), CRur::kLoseIdleClip);
  EXPECT_EQ(hero->GetActionState(), CRur::kDefeated);
}

// Heroes of meshes the test writes itself.
class HeroMeshTest : public HeroTest {
protected:
  void WriteClip(const std::string& file, const tools::SkinnedMeb& mesh) {
    dir.Write("Resources/Meshes/" + file, AsText(tools::WriteSkinnedMeb(mesh)));
  }
  // The palette matrix of the gun's joint (joint 1).
  float GunJointHeight() const {
    return static_cast<const CAnimatedRenderInstance*>(Hero()->GetRenderInstance())->palette[1].m[3][1];
  }
};

TEST_F(HeroMeshTest, ABlendOfFiveHundredthsFadesOverATenth) {
  // The aiming clip holds the gun joint 10 higher than every other clip.
  WriteClip("RurGunReadyIdle.meb", tools::HeroSkinnedMeb(1.0, tools::kHeroHandHeight + 10.0f));
  StartPlaying();
  CRur* const hero = Hero();
  hero->SetActionState(CRur::kGun);
  hero->Update(0.05f);
  EXPECT_NEAR(GunJointHeight(), 0.0f, kTolerance);
  hero->PlayAnimation(CRur::kGunReadyIdleClip, 0.05f);
  hero->Update(0.05f);
  EXPECT_NEAR(GunJointHeight(), 5.0f, 0.1f) << "half way through a fade of 0.1 s";
  hero->Update(0.05f);
  hero->Update(0.0f);
  EXPECT_NEAR(GunJointHeight(), 10.0f, kTolerance) << "the aiming pose after 0.1 s";
}

TEST_F(HeroMeshTest, WithoutTheGunAndHandJointsTheItemsStayAtTheHerosMatrix) {
  for (const auto& [name, bytes] : tools::HeroMeshFiles()) {
    if (name.rfind("Rur", 0) == 0) {
      WriteClip(name, tools::HeroSkinnedMeb(1.0, tools::kHeroHandHeight, false));
    }
  }
  StartPlaying();
  CRur* const hero = Hero();
  Frame();
  const CMatrix& world = hero->World();
  CMatrix gun = world;
  gun.RotateY(3.14159274f);
  gun.RotateX(3.14159274f / 2.0f);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_EQ(hero->HandMatrix().m[row][column], world.m[row][column]);
      EXPECT_NEAR(hero->Gun().World().m[row][column], gun.m[row][column], kTolerance);
    }
  }
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

TEST_F(HeroMeshTest, AMissingClipKeepsTheCurrentOnePlayingAndCountsAsPlayedThrough) {
  std::filesystem::remove(dir / "Resources/Meshes/RurGunDraw.meb");
  StartPlaying();
  CRur* const hero = Hero();
  hero->SetActionState(CRur::kGun);
  const CAnimationClip* const playing = hero->Controller().Current()->clip;
  hero->HandleEvent(GameEvent{CRur::kDrawGunEvent, 0});
  EXPECT_EQ(hero->CurrentClip(), CRur::kGunDrawClip);
  EXPECT_EQ(hero->Controller().Current()->clip, playing);
  EXPECT_FALSE(hero->Controller().Blending());
  // The draw clip has played through at once: the shot follows.
  hero->Update(kFrame);
  EXPECT_EQ(hero->CurrentClip(), CRur::kGunShootClip);
  EXPECT_TRUE(hero->GunDrawn());
}

TEST_F(HeroMeshTest, TheWhistleBlowsAtOneSecondIntoItsClip) {
  // A whistle clip of 2 s: the blast at 1.0 s comes well before its end.
  WriteClip("RurWhistle.meb", tools::HeroSkinnedMeb(2.0));
  StartPlaying();
  PlaceHero(40.0f, -20.0f, kPi);
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kWhistleItem);
  hero->SetItemCount(CRur::kWhistleItem, 2);
  Click(1);
  ASSERT_EQ(hero->CurrentClip(), CRur::kWhistleClip);
  EXPECT_EQ(hero->ItemCount(CRur::kWhistleItem), 1);
  EXPECT_EQ(hero->ItemCooldown(CRur::kWhistleItem), 3.0f);
  EXPECT_TRUE(hero->Whistle().GetRenderInstance()->visible);
  // 1/32 s frames: the blast comes in the first frame that starts at a clip time of
  // 1.0 s or more.
  while (hero->ClipTime() < 1.0 && hero->CurrentClip() == CRur::kWhistleClip) {
    Frame();
    ASSERT_EQ(hero->Whistle().BlastCount(), 0);
  }
  Frame();
  EXPECT_EQ(hero->Whistle().BlastCount(), 1);
  for (int i = 0; i < 40 && hero->CurrentClip() == CRur::kWhistleClip; ++i) {
    Frame();
  }
  EXPECT_EQ(hero->Whistle().BlastCount(), 1) << "once";
  EXPECT_EQ(hero->CurrentClip(), CRur::kIdleClip);
  EXPECT_FALSE(hero->Whistle().GetRenderInstance()->visible);
}

} // namespace
} // namespace quill::test
