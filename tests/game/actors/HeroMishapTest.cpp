// What a player meets when the hero's moves and actions run into each other: a crowd
// of retirees against a wall, a wall around the hero, the gun drawn while an item is
// in use, and the retiree wearing the laser lost.
#include "support/game/HeroTestSupport.h"

#include "game/actors/CEnergyDrink.h"
#include "game/actors/CLaserA.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quill::test {
namespace {

constexpr float kPi = 3.14159265f;
constexpr std::uint8_t kKeyQ = 0x10;
constexpr std::uint32_t kLaserOffEvent = 0xF5CEAB32u;
// Where a wall leaves the hero's middle: its radius times the square root of three.
constexpr float kPushedOut = 9.0f * 1.732f;

class HeroMishapTest : public HeroTest {
protected:
  // The wave's own retirees: more than one, so that one leaving the world does not end
  // the wave.
  explicit HeroMishapTest(std::size_t retirees = 1) : retirees_(retirees) {}
  void SetUp() override {
    HeroTest::SetUp();
    StartPlaying(retirees_);
    PlaceHero(40.0f, -20.0f, kPi);
  }
  void TearDown() override {
    CEnergyDrink::GetInstance().SetActive(false);
    HeroTest::TearDown();
  }
  // Nothing but `box` in the level's walls.
  static void OnlyWall(const CollisionBox& box) {
    PoolVector<CollisionBox> boxes;
    boxes.push_back(box);
    CLevelCollision::GetInstance()->QuadTree().Build(
        CollisionBox{CVector3(-200.0f, -50.0f, -200.0f), CVector3(200.0f, 100.0f, 200.0f)}, boxes);
  }
  // Whether the hero's middle (10 up from its feet) lies inside `box`.
  bool Inside(const CollisionBox& box) const {
    const CVector3 p = Hero()->GetPosition();
    return p.x > box.minimum.x && p.x < box.maximum.x && p.z > box.minimum.z && p.z < box.maximum.z;
  }
  // A walker spawned into the hero's hands, then a wall across it: the hold is blocked.
  CRetiree* GrabIntoWall() {
    CRetiree* const held = Grab(CRetiree::kWalker);
    if (held == nullptr) {
      ADD_FAILURE() << "no retiree in the hero's hands";
      return nullptr;
    }
    EXPECT_EQ(held->GetState(), CRetiree::kIdle);
    const CVector3 at = held->GetPosition();
    OnlyWall(
        CollisionBox{CVector3(at.x - 60.0f, 0.0f, at.z - 4.0f), CVector3(at.x + 60.0f, 40.0f, at.z + 4.0f)});
    Frame();
    EXPECT_TRUE(Hero()->HeldRetireeBlocked());
    return held;
  }
  void RunClip(std::int32_t clip) {
    for (int i = 0; i < 80 && Hero()->CurrentClip() == clip; ++i) {
      Frame();
    }
  }
  // "CSpawnGrabbed"'s retiree, once the hero carries it in line.
  CRetiree* Grab(std::int32_t kind) {
    CRetiree* const held = SpawnGrabbed(kind);
    for (int i = 0; i < 60 && held != nullptr && held->GetState() != CRetiree::kIdle; ++i) {
      Frame();
    }
    return held;
  }

private:
  std::size_t retirees_;
};

// --- A crowd of retirees touched in one frame -------------------------------------

struct CrowdCase {
  const char* name;
  int retirees;
};

void PrintTo(const CrowdCase& c, std::ostream* os) {
  *os << c.name;
}

class HeroCrowdTest : public HeroMishapTest, public ::testing::WithParamInterface<CrowdCase> {
protected:
  // Set down around the hero's feet (a state that does not bump off it), close enough
  // to touch it.
  void Crowd(int count) {
    const CVector3 at = Hero()->GetPosition();
    for (int i = 0; i < count; ++i) {
      const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(count);
      CRetiree* const retiree =
          PlaceRetiree(CRetiree::kWaddler, at.x + 6.0f * std::sin(a), at.z + 6.0f * std::cos(a));
      retiree->SetState(CRetiree::kSetDown);
    }
  }
};

// The hero's move of the frame is taken back once, however many retirees it touches:
// taken back once for each, the hero went backwards by a step per retiree.
TEST_P(HeroCrowdTest, TheMoveIsTakenBackOnce) {
  CRur* const hero = Hero();
  Crowd(GetParam().retirees);
  const CVector3 before = hero->GetPosition();
  hero->SetVelocity(CVector3(0.0f, 0.0f, 100.0f));
  EXPECT_TRUE(hero->Collide(kFrame));
  const CVector3 after = hero->GetPosition();
  // Facing -z, its forward move of 3.125 is taken back toward +z.
  EXPECT_NEAR(after.z - before.z, 100.0f * kFrame, 1e-3f);
  EXPECT_NEAR(after.x, before.x, 1e-3f);
}

// Walking into the crowd with its back to a wall, the hero stays out of the wall: the
// steps taken back added up to more than the wall's reach, put it inside, and the
// frames after carried it through to the far side.
TEST_P(HeroCrowdTest, WalkingIntoItWithTheBackToAWallStaysOutOfTheWall) {
  CRur* const hero = Hero();
  const CollisionBox wall{CVector3(-100.0f, 0.0f, -110.0f), CVector3(100.0f, 40.0f, -100.0f)};
  // Facing +z, as far from the room's south wall as the wall leaves it.
  PlaceHero(40.0f, -100.0f + kPushedOut, 0.0f);
  Crowd(GetParam().retirees);
  hero->SetItemCount(CRur::kDrinkItem, 1);
  CEnergyDrink::GetInstance().SetActive(true);
  ASSERT_TRUE(CEnergyDrink::GetInstance().IsActive()) << "at the drink's 150 a second";
  for (int i = 0; i < 4; ++i) {
    hero->SetVelocity(CVector3(0.0f, 0.0f, 150.0f));
    hero->World().TranslateByVector(hero->Velocity() * kFrame);
    hero->Collide(kFrame);
    EXPECT_FALSE(Inside(wall)) << "frame " << i << " at z " << hero->GetPosition().z;
    EXPECT_GT(hero->GetPosition().z, -100.0f) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Retirees, HeroCrowdTest,
                         ::testing::Values(CrowdCase{"One", 1}, CrowdCase{"Two", 2}, CrowdCase{"Four", 4},
                                           CrowdCase{"Six", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A hero inside a wall -----------------------------------------------------------

struct InsideCase {
  const char* name;
  float x;
  float z;
  // Where the push leaves the hero.
  float outX;
  float outZ;
};

void PrintTo(const InsideCase& c, std::ostream* os) {
  *os << c.name;
}

class HeroInsideWallTest : public HeroMishapTest, public ::testing::WithParamInterface<InsideCase> {};

// A wall from x 90 to 130 and z -40 to 40, 40 high: the hero in it leaves through its
// nearest side and stands as far out as a wall leaves a hero that touches it. Pushed by
// nothing (it has no direction to the wall's surface), it stayed inside and walked on
// through the wall.
TEST_P(HeroInsideWallTest, TheHeroLeavesThroughTheNearestSide) {
  const InsideCase& c = GetParam();
  CRur* const hero = Hero();
  const CollisionBox wall{CVector3(90.0f, 0.0f, -40.0f), CVector3(130.0f, 40.0f, 40.0f)};
  OnlyWall(wall);
  PlaceHero(c.x, c.z, kPi);
  EXPECT_TRUE(hero->Collide(0.0f));
  const CVector3 at = hero->GetPosition();
  EXPECT_NEAR(at.x, c.outX, 1e-3f);
  EXPECT_NEAR(at.z, c.outZ, 1e-3f);
  EXPECT_EQ(at.y, 0.0f);
  EXPECT_FALSE(Inside(wall));
  // Out, it stays where it was left.
  hero->Collide(0.0f);
  EXPECT_NEAR(hero->GetPosition().x, c.outX, 1e-3f);
  EXPECT_NEAR(hero->GetPosition().z, c.outZ, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Places, HeroInsideWallTest,
    ::testing::Values(InsideCase{"NearTheWestSide", 100.0f, 0.0f, 90.0f - kPushedOut, 0.0f},
                      InsideCase{"OnTheWestSide", 90.0f, 0.0f, 90.0f - kPushedOut, 0.0f},
                      InsideCase{"NearTheEastSide", 125.0f, 10.0f, 130.0f + kPushedOut, 10.0f},
                      InsideCase{"NearTheNorthSide", 110.0f, 35.0f, 110.0f, 40.0f + kPushedOut},
                      InsideCase{"NearTheSouthSide", 112.0f, -38.0f, 112.0f, -40.0f - kPushedOut}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The gun drawn while an item is in use ------------------------------------------

struct ItemInUseCase {
  const char* name;
  std::int32_t item;
  std::int32_t clip;
};

void PrintTo(const ItemInUseCase& c, std::ostream* os) {
  *os << c.name;
}

class HeroGunDuringItemTest : public HeroMishapTest, public ::testing::WithParamInterface<ItemInUseCase> {
protected:
  // What the item did once its clip was over.
  bool TookEffect() {
    switch (GetParam().item) {
    case CRur::kWhistleItem:
      return Hero()->Whistle().BlastCount() == 1;
    case CRur::kDrinkItem:
      return CEnergyDrink::GetInstance().IsActive();
    default:
      return ObjectsOfType<IGameObject>(GameObjectType::Distraction).size() == 1;
    }
  }
};

// The player uses an item, steps the selection back to the bare gun and right-clicks
// while the item's clip still plays. The item, already taken from the count, has its
// effect and the gun stays away: drawn, the gun cut the clip short, and the whistle
// blew, the drink worked and the slot machine stood for nothing.
TEST_P(HeroGunDuringItemTest, TheItemHasItsEffectAndTheGunStaysAway) {
  const ItemInUseCase& c = GetParam();
  CRur* const hero = Hero();
  hero->SetSelectedItem(c.item);
  hero->SetItemCount(c.item, 1);
  Click(1);
  ASSERT_EQ(hero->CurrentClip(), c.clip);
  ASSERT_EQ(hero->ItemCount(c.item), 0);
  for (std::int32_t i = 0; i < c.item; ++i) {
    Tap(kKeyQ);
  }
  ASSERT_EQ(hero->SelectedItem(), CRur::kNoItem);
  ASSERT_EQ(hero->CurrentClip(), c.clip);
  Click(1);
  EXPECT_FALSE(hero->GunDrawn());
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);
  EXPECT_EQ(hero->CurrentClip(), c.clip);
  RunClip(c.clip);
  EXPECT_TRUE(TookEffect());
  // Its clip over, the gun comes out at the next right click.
  Click(1);
  EXPECT_TRUE(hero->GunDrawn());
  EXPECT_EQ(hero->GetActionState(), CRur::kGun);
}

INSTANTIATE_TEST_SUITE_P(Items, HeroGunDuringItemTest,
                         ::testing::Values(ItemInUseCase{"Whistle", CRur::kWhistleItem, CRur::kWhistleClip},
                                           ItemInUseCase{"Drink", CRur::kDrinkItem, CRur::kDrinkClip},
                                           ItemInUseCase{"SlotMachine", CRur::kSlotMachineItem,
                                                         CRur::kPlaceSlotMachineClip}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The retiree wearing the laser lost ---------------------------------------------

struct LostWearerCase {
  const char* name;
  // Whether the laser was on (its placing clip over) when the wearer was lost.
  bool shining;
  // How it was lost: it left the world (true), or the hold ended (a whistle's stun).
  bool removed;
};

void PrintTo(const LostWearerCase& c, std::ostream* os) {
  *os << c.name;
}

class HeroLaserWearerTest : public HeroMishapTest, public ::testing::WithParamInterface<LostWearerCase> {
protected:
  HeroLaserWearerTest() : HeroMishapTest(3) {}
};

// The laser's wearer leaves the world, or the hold ends while the laser is being put on:
// the laser is put away as a left click puts it away, its sound ends, and the next
// retiree held can wear the next laser. Kept placed, the laser stayed in the hero's hand
// with its sound playing, and no laser could be placed again until a retiree was held
// and nudged away.
TEST_P(HeroLaserWearerTest, TheLaserIsPutAwayAndTheNextOneCanBePlaced) {
  const LostWearerCase& c = GetParam();
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kLaserItem);
  hero->SetItemCount(CRur::kLaserItem, 2);
  CRetiree* const wearer = Grab(CRetiree::kWalker);
  ASSERT_NE(wearer, nullptr);
  ASSERT_EQ(wearer->GetState(), CRetiree::kIdle);
  Click(1);
  ASSERT_TRUE(hero->LaserPlaced());
  ASSERT_EQ(hero->CurrentClip(), CRur::kPlaceLaserClip + 1);
  if (c.shining) {
    RunClip(CRur::kPlaceLaserClip + 1);
    ASSERT_TRUE(hero->Laser()->IsActive());
  }
  if (c.removed) {
    wearer->Remove();
  } else {
    wearer->SetState(CRetiree::kWhistleStunned);
  }
  Frame();
  EXPECT_EQ(hero->HeldRetiree(), nullptr);
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);
  EXPECT_FALSE(hero->LaserPlaced());
  EXPECT_FALSE(hero->Laser()->IsActive());
  EXPECT_FALSE(hero->Laser()->GetRenderInstance()->visible) << "out of the hero's hand";
  EXPECT_EQ(Posted(kLaserOffEvent), 1u) << "its sound ended";

  hero->SetItemCooldown(CRur::kLaserItem, 0.0f);
  CRetiree* const next = Grab(CRetiree::kWaddler);
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(next->GetState(), CRetiree::kIdle);
  Click(1);
  EXPECT_EQ(hero->CurrentClip(), CRur::kPlaceLaserClip);
  // A laser whose putting on was cut short never shone: it was the hero's again.
  EXPECT_EQ(hero->ItemCount(CRur::kLaserItem), c.shining ? 0 : 1);
  RunClip(CRur::kPlaceLaserClip);
  EXPECT_TRUE(hero->Laser()->IsActive());
  EXPECT_EQ(hero->Laser()->BeamRetiree(), next);
}

INSTANTIATE_TEST_SUITE_P(Ways, HeroLaserWearerTest,
                         ::testing::Values(LostWearerCase{"RemovedWhileShining", true, true},
                                           LostWearerCase{"RemovedWhilePutOn", false, true},
                                           LostWearerCase{"StunnedWhilePutOn", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A grab clicked as the candidate changes state ----------------------------------

struct TurnedCandidateCase {
  const char* name;
  std::int32_t state;
};

void PrintTo(const TurnedCandidateCase& c, std::ostream* os) {
  *os << c.name;
}

class HeroGrabTest : public HeroMishapTest, public ::testing::WithParamInterface<TurnedCandidateCase> {};

// The candidate of the last frame has since gone into a state the hero may not grab
// from (its own update ran after the hero's): the click of this frame grabs nothing.
// Grabbed, it was pulled out of the line it had joined, or out of a shock or a daze.
TEST_P(HeroGrabTest, AClickOnACandidateThatTurnedUngrabbableGrabsNothing) {
  CRur* const hero = Hero();
  const CVector3 at = Ahead(30.0f);
  CRetiree* const retiree = PlaceRetiree(CRetiree::kWaddler, at.x, at.z);
  Frame();
  ASSERT_EQ(hero->GrabCandidate(), retiree);
  retiree->SetState(GetParam().state);
  Click(0);
  EXPECT_EQ(hero->HeldRetiree(), nullptr);
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);
  EXPECT_NE(retiree->GetState(), CRetiree::kHeld);
  EXPECT_NE(retiree->GetState(), CRetiree::kTurnedByHero);
  EXPECT_EQ(hero->GrabCandidate(), nullptr);
  EXPECT_EQ(retiree->GetRenderInstance()->outlineGroup, 0) << "no longer highlighted";
}

INSTANTIATE_TEST_SUITE_P(States, HeroGrabTest,
                         ::testing::Values(TurnedCandidateCase{"LiningUp", CRetiree::kLiningUp},
                                           TurnedCandidateCase{"WaitingAtLine", CRetiree::kWaitingAtLine},
                                           TurnedCandidateCase{"Electrocuted", CRetiree::kElectrocuted},
                                           TurnedCandidateCase{"Dizzy", CRetiree::kDizzy}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A hold that ends with a sombrero on ---------------------------------------------

// A sombrero already on the held retiree's head when the hold ends otherwise than by a
// nudge (the retiree dazed, sent hurrying, or gone from the world): the sombrero went
// with that retiree. The next retiree held can be given the next sombrero, and nudged
// without one it only walks ahead: counted as still placed, the hero refused every
// sombrero after it and sent the next retiree nudged off in the sombrero's state
// wearing none.
struct HoldEndCase {
  const char* name;
  void (*end)(CRetiree& held);
};

void PrintTo(const HoldEndCase& c, std::ostream* out) {
  *out << c.name;
}

class HeroSombreroHoldEndTest : public HeroMishapTest, public ::testing::WithParamInterface<HoldEndCase> {
protected:
  HeroSombreroHoldEndTest() : HeroMishapTest(3) {}
};

TEST_P(HeroSombreroHoldEndTest, TheSombreroGoesWithTheRetireeLetGo) {
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kSombreroItem);
  hero->SetItemCount(CRur::kSombreroItem, 2);
  CRetiree* const wearer = Grab(CRetiree::kWaddler);
  ASSERT_NE(wearer, nullptr);
  ASSERT_EQ(wearer->GetState(), 1);
  Click(1);
  RunClip(CRur::kPlaceSombreroClip);
  ASSERT_EQ(hero->CurrentClip(), CRur::kHoldIdleClip) << "carrying it again, crowned";
  ASSERT_EQ(hero->ItemCount(CRur::kSombreroItem), 1);
  GetParam().end(*wearer);
  Frames(2);
  ASSERT_EQ(hero->HeldRetiree(), nullptr) << "the hold is over";
  EXPECT_EQ(hero->GetActionState(), CRur::kFree);
  EXPECT_FALSE(hero->SombreroPlaced());

  hero->SetItemCooldown(CRur::kSombreroItem, 0.0f);
  CRetiree* const next = Grab(CRetiree::kWalker);
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(next->GetState(), 1);
  Click(1);
  EXPECT_EQ(hero->CurrentClip(), CRur::kPlaceSombreroClip + 1) << "the second sombrero goes on";
  EXPECT_EQ(hero->ItemCount(CRur::kSombreroItem), 0);
}

TEST_P(HeroSombreroHoldEndTest, TheNextRetireeNudgedBareWalksAhead) {
  CRur* const hero = Hero();
  hero->SetSelectedItem(CRur::kSombreroItem);
  hero->SetItemCount(CRur::kSombreroItem, 1);
  CRetiree* const wearer = Grab(CRetiree::kWaddler);
  ASSERT_NE(wearer, nullptr);
  Click(1);
  RunClip(CRur::kPlaceSombreroClip);
  GetParam().end(*wearer);
  Frames(2);
  ASSERT_EQ(hero->HeldRetiree(), nullptr);

  CRetiree* const next = Grab(CRetiree::kWalker);
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(next->GetState(), 1);
  Click(0);
  RunClip(CRur::kNudgeClip + 1);
  EXPECT_NE(next->GetState(), CRetiree::kSombrero);
  EXPECT_NE(next->PreviousState(), CRetiree::kSombrero);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, HeroSombreroHoldEndTest,
    ::testing::Values(HoldEndCase{"Dazed", [](CRetiree& held) { held.SetState(CRetiree::kDizzy); }},
                      HoldEndCase{"SentHurrying", [](CRetiree& held) { held.SetState(CRetiree::kHurrying); }},
                      HoldEndCase{"GoneFromTheWorld", [](CRetiree& held) { held.Remove(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A stop while walking into a retiree ---------------------------------------------

enum class Stop { Drink, Overview, WalkingSwitchedOff };

struct StopCase {
  const char* name;
  Stop stop;
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class HeroStopTest : public HeroMishapTest, public ::testing::WithParamInterface<StopCase> {
protected:
  // Stops the hero's walk with W still held.
  void StopWalking() {
    CRur* const hero = Hero();
    switch (GetParam().stop) {
    case Stop::Drink:
      hero->SetSelectedItem(CRur::kDrinkItem);
      hero->SetItemCount(CRur::kDrinkItem, 1);
      Click(1);
      ASSERT_EQ(hero->CurrentClip(), CRur::kDrinkClip);
      break;
    case Stop::Overview:
      Tap(plat::keys::Tab);
      ASSERT_EQ(CCamera::GetInstance().GetMode(), CCamera::kTopDown);
      break;
    case Stop::WalkingSwitchedOff:
      hero->SetWalkingEnabled(false);
      Frame();
      break;
    }
  }
};

// The player walks (W held) into a retiree that stays put (set down), then the walk
// stops: an item's clip begins, the overview camera is taken, or the tutorial switches
// walking off. The hero stands where it stopped: the move taken back at the touch was
// the last walking frame's, taken back again at every frame, and slid the standing hero
// backwards for as long as the touch lasted.
TEST_P(HeroStopTest, TheHeroStandsWhereItStopped) {
  CRur* const hero = Hero();
  const CVector3 at = Ahead(14.0f);
  CRetiree* const retiree = PlaceRetiree(CRetiree::kWaddler, at.x, at.z);
  retiree->SetState(CRetiree::kSetDown);
  Feed().Key(plat::keys::W, true);
  Frames(2);
  ASSERT_EQ(hero->CurrentClip(), CRur::kRunClip) << "walking into it";
  StopWalking();
  const CVector3 stopped = hero->GetPosition();
  for (int i = 0; i < 10; ++i) {
    Frame();
    ASSERT_EQ(retiree->GetState(), CRetiree::kSetDown) << "still touching, frame " << i;
    const CVector3 now = hero->GetPosition();
    EXPECT_NEAR(now.x, stopped.x, 1e-3f) << "frame " << i;
    EXPECT_NEAR(now.z, stopped.z, 1e-3f) << "frame " << i;
  }
  Feed().Key(plat::keys::W, false);
}

INSTANTIATE_TEST_SUITE_P(Stops, HeroStopTest,
                         ::testing::Values(StopCase{"Drink", Stop::Drink},
                                           StopCase{"Overview", Stop::Overview},
                                           StopCase{"WalkingSwitchedOff", Stop::WalkingSwitchedOff}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A retiree let go while it showed blocked -----------------------------------------

enum class LetGo { SecondSpawn, Dazed };

struct LetGoCase {
  const char* name;
  LetGo how;
};

void PrintTo(const LetGoCase& c, std::ostream* os) {
  *os << c.name;
}

class HeroBlockedLetGoTest : public HeroMishapTest, public ::testing::WithParamInterface<LetGoCase> {
protected:
  HeroBlockedLetGoTest() : HeroMishapTest(3) {}
};

// The retiree the hero carries stands in a wall and shows red; then the hold ends
// otherwise than by a nudge (a script hands the hero another, or the retiree is dazed).
// The retiree let go walks off in its own colours, and the hero does not count its next
// retiree as blocked. Left red, the retiree kept the warning for the rest of its life.
TEST_P(HeroBlockedLetGoTest, TheRetireeLetGoLosesTheRedAndTheBlock) {
  CRur* const hero = Hero();
  CRetiree* const first = GrabIntoWall();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(hero->HeldRetireeBlocked());
  ASSERT_EQ(first->GetRenderInstance()->ambient.g, 0.0f) << "shown red";
  switch (GetParam().how) {
  case LetGo::SecondSpawn:
    OnlyWall(CollisionBox{CVector3(-190.0f, 0.0f, -190.0f), CVector3(-180.0f, 40.0f, -180.0f)});
    ASSERT_NE(Grab(CRetiree::kWaddler), nullptr);
    break;
  case LetGo::Dazed:
    first->SetState(CRetiree::kDizzy);
    Frame();
    ASSERT_EQ(hero->HeldRetiree(), nullptr);
    break;
  }
  EXPECT_NE(hero->HeldRetiree(), first);
  EXPECT_EQ(first->GetRenderInstance()->ambient.g, 1.0f);
  EXPECT_EQ(first->GetRenderInstance()->ambient.b, 1.0f);
  EXPECT_FALSE(hero->HeldRetireeBlocked());
}

INSTANTIATE_TEST_SUITE_P(Ways, HeroBlockedLetGoTest,
                         ::testing::Values(LetGoCase{"SecondSpawn", LetGo::SecondSpawn},
                                           LetGoCase{"Dazed", LetGo::Dazed}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A load while the hero carried a blocked retiree ---------------------------------

enum class Reload { WaveRetried, LevelRestarted };

struct ReloadCase {
  const char* name;
  Reload how;
};

void PrintTo(const ReloadCase& c, std::ostream* os) {
  *os << c.name;
}

class HeroBlockedReloadTest : public HeroMishapTest, public ::testing::WithParamInterface<ReloadCase> {};

// The retiree carried into a wall is taken away by the load with its block. The first
// retiree the hero grabs afterwards, carried clear of every wall, goes off at the first
// left click.
TEST_P(HeroBlockedReloadTest, TheFirstNudgeAfterTheLoadIsNotLost) {
  CRur* const hero = Hero();
  CRetiree* const first = GrabIntoWall();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(hero->HeldRetireeBlocked());

  if (GetParam().how == Reload::LevelRestarted) {
    play.LoadLevel(play.CurrentLevel(), true);
  }
  play.LoadWave(play.CurrentWave(), false, true);
  ASSERT_EQ(play.Hero(), hero) << "the same level keeps its hero";
  OnlyWall(CollisionBox{CVector3(-190.0f, 0.0f, -190.0f), CVector3(-180.0f, 40.0f, -180.0f)});
  CCamera::GetInstance().SetMode(CCamera::kFollow);
  // The countdown, with the controls off, then its "GO".
  game.SetControlsEnabled(false);
  Frame();
  game.SetControlsEnabled(true);
  Frame();
  ASSERT_EQ(hero->GetActionState(), CRur::kFree);
  EXPECT_FALSE(hero->HeldRetireeBlocked());

  PlaceHero(40.0f, -20.0f, kPi);
  const CVector3 ahead = Ahead(25.0f);
  CRetiree* const next = PlaceRetiree(CRetiree::kWaddler, ahead.x, ahead.z, kPi);
  Frame();
  ASSERT_EQ(hero->GrabCandidate(), next);
  Click(0);
  ASSERT_EQ(hero->HeldRetiree(), next);
  for (int i = 0;
       i < 120 && !(next->GetState() == CRetiree::kIdle && hero->CurrentClip() == CRur::kHoldIdleClip); ++i) {
    Frame();
  }
  ASSERT_EQ(next->GetState(), CRetiree::kIdle);
  ASSERT_EQ(hero->CurrentClip(), CRur::kHoldIdleClip);
  Click(0);
  EXPECT_EQ(hero->CurrentClip(), CRur::kNudgeClip) << "the click nudges the Waddler off";
}

INSTANTIATE_TEST_SUITE_P(Loads, HeroBlockedReloadTest,
                         ::testing::Values(ReloadCase{"WaveRetried", Reload::WaveRetried},
                                           ReloadCase{"LevelRestarted", Reload::LevelRestarted}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
