#include "engine/base/CMemoryPool.h"
#include "support/game/PoolUse.h"
#include "support/game/RetireeTestSupport.h"

namespace quill::test {
namespace {

// The room's walls stand from -100 to 100 inside (Gameplay world's room fixture).
using RetireeMovementTest = RetireeTest;

TEST_F(RetireeMovementTest, AWallPushesTheRetireeOutOnItsNearestSideAndBouncesIt) {
  // 8 from the east wall's inner face (x = 100), radius 9, heading +x.
  CRetiree* const retiree = Make(CRetiree::kWaddler, 92.0f, 0.0f, 90.0f);
  retiree->SetMoveVector(CVector3(1.0f, 0.0f, 0.0f));
  EXPECT_TRUE(retiree->MoveAndCollide(kFrame));
  EXPECT_EQ(retiree->GetState(), CRetiree::kBouncing);
  EXPECT_FLOAT_EQ(At(retiree).x, 92.0f - (9.0f - 8.0f + 1.0f));
  EXPECT_EQ(At(retiree).y, 0.0f);
  EXPECT_EQ(retiree->MoveVector().x, -1.0f);
  EXPECT_FLOAT_EQ(retiree->TurnDuration(), 1.8f);
  // It turns about over the bounce and roams on.
  for (int i = 0; i < 80 && retiree->GetState() == CRetiree::kBouncing; ++i) {
    Frames(1);
  }
  EXPECT_NE(retiree->GetState(), CRetiree::kBouncing);
  EXPECT_LT(retiree->World().m[2][0], -0.99f);
}

// A retiree's first wall step takes room for its list of nearby walls: with the pool
// full it still meets the wall, rather than raising out of its update through the game's
// loop.
TEST_F(RetireeMovementTest, WithAFullPoolAWallStillPushesTheRetireeOut) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  CRetiree* const retiree = Make(CRetiree::kWaddler, 92.0f, 0.0f, 90.0f);
  retiree->SetMoveVector(CVector3(1.0f, 0.0f, 0.0f));
  bool met = false;
  {
    const PoolWithRoom full(0);
    EXPECT_NO_THROW(met = retiree->MoveAndCollide(kFrame));
  }
  EXPECT_TRUE(met);
  EXPECT_EQ(retiree->GetState(), CRetiree::kBouncing);
  EXPECT_FLOAT_EQ(At(retiree).x, 92.0f - (9.0f - 8.0f + 1.0f));
}

TEST_F(RetireeMovementTest, AWallBounceOfAZeroMoveVectorTurnsByNothing) {
  CRetiree* const retiree = Make(CRetiree::kWaddler, 0.0f, -92.0f, 180.0f);
  retiree->SetMoveVector(CVector3(0.0f, 0.0f, 0.0f));
  EXPECT_TRUE(retiree->MoveAndCollide(kFrame));
  EXPECT_EQ(retiree->TurnDuration(), 0.0f);
  EXPECT_FLOAT_EQ(At(retiree).z, -90.0f);
  Frames(3);
  EXPECT_TRUE(Finite(retiree->World()));
}

TEST_F(RetireeMovementTest, AFloorFaceDoesNotPush) {
  // A low step under the retiree: the nearest face is its top.
  BuildWalls({CollisionBox{CVector3(-20.0f, 0.0f, -20.0f), CVector3(20.0f, 5.0f, 20.0f)}});
  CRetiree* const retiree = Make(CRetiree::kWaddler, 0.0f, 0.0f);
  EXPECT_FALSE(retiree->MoveAndCollide(kFrame));
  EXPECT_EQ(retiree->GetState(), CRetiree::kWalking);
  EXPECT_EQ(At(retiree).x, 0.0f);
  EXPECT_EQ(At(retiree).z, 0.0f);
}

TEST_F(RetireeMovementTest, InStateOneItIsOnlyBlocked) {
  CRetiree* const atWall = Make(CRetiree::kWaddler, 92.0f, 0.0f);
  CRetiree* const other = Make(CRetiree::kWaddler, 0.0f, 0.0f);
  CRetiree* const inFront = Make(CRetiree::kWaddler, 0.0f, 12.0f, 180.0f);
  CHazard* const hazard = Add<CHazard>(1);
  PlaceObject(*hazard, 0.0f, -10.0f);
  for (CRetiree* const idle : {atWall, other}) {
    idle->SetState(CRetiree::kIdle);
    const CVector3 before = At(idle);
    EXPECT_TRUE(idle->MoveAndCollide(kFrame));
    EXPECT_EQ(idle->GetState(), CRetiree::kIdle);
    EXPECT_EQ(At(idle).x, before.x);
    EXPECT_EQ(At(idle).z, before.z);
  }
  EXPECT_EQ(inFront->GetState(), CRetiree::kWalking);
  EXPECT_FALSE(Make(CRetiree::kWalker, -50.0f, -50.0f)->MoveAndCollide(kFrame));
}

// What sends a walking retiree elsewhere leaves one in state 1 where it is: a held one
// must stay in the hero's hands.
struct StateOneCase {
  const char* name;
  bool wearer;      // a sombrero wearer 40 away, its line zone reaching 60
  bool distraction; // a distraction 5 away, its reach 10
};

class RetireeInStateOneTest : public RetireeMovementTest,
                              public ::testing::WithParamInterface<StateOneCase> {};

TEST_P(RetireeInStateOneTest, StaysInStateOneWhereItIs) {
  const StateOneCase& c = GetParam();
  CRetiree* const wearer = c.wearer ? Make(CRetiree::kWalker, 0.0f, 0.0f) : nullptr;
  if (wearer != nullptr) {
    wearer->SetState(CRetiree::kSombrero);
  }
  if (c.distraction) {
    PlaceObject(*Add<StandInDistraction>(1, 2), -45.0f, 0.0f);
  }
  CRetiree* const idle = Make(CRetiree::kWaddler, -40.0f, 0.0f);
  idle->SetState(CRetiree::kIdle);
  for (int frame = 0; frame < 3; ++frame) {
    idle->MoveAndCollide(kFrame);
    EXPECT_EQ(idle->GetState(), CRetiree::kIdle) << "frame " << frame;
  }
  if (wearer != nullptr) {
    EXPECT_EQ(CRetiree::LineTail(), wearer) << "nobody joined the line";
  }
  EXPECT_EQ(At(idle).x, -40.0f);
}

INSTANTIATE_TEST_SUITE_P(Senders, RetireeInStateOneTest,
                         ::testing::Values(StateOneCase{"SombreroLine", true, false},
                                           StateOneCase{"DistractionInReach", false, true},
                                           StateOneCase{"Both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RetireeMovementTest, TwoThatMeetHeadOnBothTurnAbout) {
  CRetiree* const a = Make(CRetiree::kWaddler, 0.0f, 0.0f);
  CRetiree* const b = Make(CRetiree::kWaddler, 0.0f, 15.0f, 180.0f);
  EXPECT_FALSE(a->MoveAndCollide(kFrame));
  EXPECT_EQ(a->GetState(), CRetiree::kBouncing);
  EXPECT_FLOAT_EQ(a->TurnDuration(), 1.8f);
  EXPECT_NEAR(a->MoveVector().z, -1.0f, 1e-5f);
  EXPECT_NEAR(a->Facing().m[2][2], -1.0f, 1e-5f);
  // Moved back by the overlap and one more: 18 - 15 + 1.
  EXPECT_NEAR(At(a).z, -4.0f, 1e-4f);
  a->World().m[3][2] = 0.0f; // as it stood when the other met it
  EXPECT_FALSE(b->MoveAndCollide(kFrame));
  EXPECT_EQ(b->GetState(), CRetiree::kBouncing);
  EXPECT_NEAR(b->MoveVector().z, 1.0f, 1e-5f);
}

TEST_F(RetireeMovementTest, OneThatRunsIntoAnotherFromTheSideTurnsAside) {
  CRetiree* const a = Make(CRetiree::kWaddler, 0.0f, 0.0f);
  // The other faces +x: away from a.
  CRetiree* const b = Make(CRetiree::kWaddler, 5.0f, 12.0f, 90.0f);
  a->MoveAndCollide(kFrame);
  EXPECT_EQ(a->GetState(), CRetiree::kBouncing);
  // +z mirrored about the line to the other one: away from it.
  EXPECT_NEAR(a->MoveVector().x, -2.0f * 12.0f * 5.0f / 169.0f, 1e-5f);
  EXPECT_NEAR(a->MoveVector().z, 1.0f - 2.0f * 144.0f / 169.0f, 1e-5f);
  const float degrees = std::acos(a->MoveVector().z) * 57.29578f;
  EXPECT_NEAR(a->TurnDuration(), degrees * 0.01f, 1e-4f);
  EXPECT_LT(At(a).x, 0.0f);
  // The one bumped from behind walks on.
  b->MoveAndCollide(kFrame);
  EXPECT_EQ(b->GetState(), CRetiree::kWalking);
}

TEST_F(RetireeMovementTest, AStandingRetireeBumpsIntoNobody) {
  CRetiree* const a = Make(CRetiree::kWaddler, 0.0f, 0.0f);
  Make(CRetiree::kWaddler, 0.0f, 10.0f, 180.0f);
  a->SetSpeed(0.0f);
  a->MoveAndCollide(kFrame);
  EXPECT_EQ(a->GetState(), CRetiree::kWalking);
}

TEST_F(RetireeMovementTest, TwoDizzyRetireesThatTouchStopDrifting) {
  CRetiree* const a = Make(CRetiree::kWalker, 0.0f, 0.0f);
  CRetiree* const b = Make(CRetiree::kWalker, 20.0f, 0.0f);
  a->SetState(CRetiree::kDizzy);
  b->SetState(CRetiree::kDizzy);
  EXPECT_TRUE(a->MoveAndCollide(kFrame));
  EXPECT_TRUE(b->MoveAndCollide(kFrame));
  EXPECT_FALSE(a->IsDrifting());
  EXPECT_FALSE(b->IsDrifting());
  EXPECT_EQ(a->GetState(), CRetiree::kDizzy);
  // One dizzy against one walking: the dizzy one's step ends, still drifting.
  CRetiree* const c = Make(CRetiree::kWalker, 0.0f, 60.0f);
  Make(CRetiree::kWalker, 20.0f, 60.0f);
  c->SetState(CRetiree::kDizzy);
  EXPECT_TRUE(c->MoveAndCollide(kFrame));
  EXPECT_TRUE(c->IsDrifting());
}

TEST_F(RetireeMovementTest, TheSecondFollowerFollowsTheFirstAndKeepsBehindIt) {
  CRetiree* const wearer = Make(CRetiree::kWalker, 0.0f, 0.0f);
  CRetiree* const first = Make(CRetiree::kWaddler, 0.0f, -50.0f);
  CRetiree* const second = Make(CRetiree::kWaddler, 20.0f, -55.0f);
  wearer->SetState(CRetiree::kSombrero);
  first->MoveAndCollide(kFrame);
  EXPECT_EQ(first->GetState(), CRetiree::kFollowing);
  EXPECT_EQ(first->Leader(), wearer);
  EXPECT_EQ(CRetiree::LineTail(), first);
  second->MoveAndCollide(kFrame);
  EXPECT_EQ(second->GetState(), CRetiree::kFollowing);
  EXPECT_EQ(second->Leader(), first) << "the line's tail, not the wearer";
  EXPECT_EQ(CRetiree::LineTail(), second);
  // Run into the first from behind: kept at the two radii.
  second->World().m[3][0] = 0.0f;
  second->World().m[3][2] = -60.0f;
  second->MoveAndCollide(kFrame);
  EXPECT_EQ(second->GetState(), CRetiree::kFollowing);
  EXPECT_FLOAT_EQ(At(second).z, -50.0f - 18.0f);
  // Far from the wearer nobody joins.
  CRetiree* const stray = Make(CRetiree::kWaddler, 80.0f, 80.0f);
  stray->MoveAndCollide(kFrame);
  EXPECT_EQ(stray->GetState(), CRetiree::kWalking);
}

TEST_F(RetireeMovementTest, HazardsShockOrDazeWhatTouchesThem) {
  CHazard* const shocking = Add<CHazard>(1);
  PlaceObject(*shocking, -50.0f, 0.0f);
  CHazard* const dazing = Add<CHazard>(0);
  PlaceObject(*dazing, 50.0f, 0.0f);
  CRetiree* const shocked = Make(CRetiree::kWaddler, -45.0f, 0.0f);
  CRetiree* const dazed = Make(CRetiree::kWaddler, 45.0f, 0.0f);
  shocked->MoveAndCollide(kFrame);
  EXPECT_EQ(shocked->GetState(), CRetiree::kElectrocuted);
  dazed->MoveAndCollide(kFrame);
  EXPECT_EQ(dazed->GetState(), CRetiree::kDizzy);
  EXPECT_EQ(dazed->TargetPoint().x, 50.0f);
  // Leaving the daze and touching again at once does not daze it again.
  dazed->SetState(CRetiree::kHurrying);
  dazed->MoveAndCollide(kFrame);
  EXPECT_EQ(dazed->GetState(), CRetiree::kHurrying);
}

// A distraction 40 ahead draws with radius 100 and reaches with 10.
TEST_F(RetireeMovementTest, ADistractionDrawsAndHoldsARetiree) {
  StandInDistraction* const stall = Add<StandInDistraction>(1, 2);
  PlaceObject(*stall, 40.0f, 0.0f);
  CRetiree* const retiree = Make(CRetiree::kWaddler, 0.0f, 0.0f);
  retiree->MoveAndCollide(kFrame);
  EXPECT_EQ(retiree->GetState(), CRetiree::kAttracted);
  EXPECT_EQ(retiree->Distraction(), stall);
  EXPECT_EQ(retiree->TargetPoint().x, 40.0f);
  EXPECT_FLOAT_EQ(retiree->TurnAngle(), 90.0f);
  EXPECT_FLOAT_EQ(retiree->TurnDuration(), 0.9f);
  EXPECT_EQ(retiree->ThoughtIcon(), 4);
  // Walks there and is held.
  for (int i = 0; i < 200 && retiree->GetState() != CRetiree::kDistracted; ++i) {
    Frames(1);
  }
  EXPECT_EQ(retiree->GetState(), CRetiree::kDistracted);
  EXPECT_EQ(retiree->StateTimer(), 10.0f);
  // Carried out of its reach, it forgets it and roams.
  retiree->World().m[3][0] = -80.0f;
  retiree->MoveAndCollide(kFrame);
  EXPECT_EQ(retiree->Distraction(), nullptr);
  EXPECT_EQ(retiree->GetState(), CRetiree::kWalking);
}

TEST_F(RetireeMovementTest, ARetireeSwitchesOnlyToAHigherPriority) {
  StandInDistraction* const low = Add<StandInDistraction>(0, 1);
  PlaceObject(*low, 30.0f, 0.0f);
  StandInDistraction* const high = Add<StandInDistraction>(1, 2);
  PlaceObject(*high, -30.0f, 0.0f);
  CRetiree* const retiree = Make(CRetiree::kWaddler, 0.0f, 0.0f);
  retiree->MoveAndCollide(kFrame);
  EXPECT_EQ(retiree->Distraction(), high) << "the low one first, then the higher";
  // One drawn by a slot machine stays with it.
  StandInDistraction* const machine = Add<StandInDistraction>(4, 5);
  PlaceObject(*machine, 0.0f, 30.0f);
  CRetiree* const player = Make(CRetiree::kWaddler, 0.0f, 10.0f);
  player->SetDistraction(machine);
  player->SetState(CRetiree::kAttracted);
  player->MoveAndCollide(kFrame);
  EXPECT_EQ(player->Distraction(), machine);
  // A silent machine is let go.
  machine->active = false;
  player->MoveAndCollide(kFrame);
  EXPECT_NE(player->Distraction(), machine);
}

TEST_F(RetireeMovementTest, AHyperRetireeIgnoresDistractionsAndFood) {
  StandInDistraction* const stall = Add<StandInDistraction>(0);
  PlaceObject(*stall, 20.0f, 0.0f);
  StandInFood* const food = Add<StandInFood>();
  PlaceObject(*food, -20.0f, 0.0f);
  CRetiree* const retiree = Make(CRetiree::kWheeler, 0.0f, 0.0f);
  retiree->SetHyperTimer(4.0f);
  retiree->MoveAndCollide(kFrame);
  EXPECT_EQ(retiree->GetState(), CRetiree::kWalking);
  EXPECT_EQ(retiree->Distraction(), nullptr);
  EXPECT_EQ(retiree->Food(), nullptr);
}

TEST_F(RetireeMovementTest, FoodIsSensedSoughtAndEaten) {
  StandInFood* const food = Add<StandInFood>();
  PlaceObject(*food, 0.0f, 40.0f);
  food->landed = false;
  CRetiree* const retiree = Make(CRetiree::kWalker, 0.0f, 0.0f);
  retiree->MoveAndCollide(kFrame);
  EXPECT_EQ(retiree->Food(), nullptr) << "still flying";
  food->landed = true;
  retiree->MoveAndCollide(kFrame);
  EXPECT_EQ(retiree->GetState(), CRetiree::kSeekingFood);
  EXPECT_EQ(retiree->Food(), food);
  EXPECT_EQ(retiree->ThoughtIcon(), 8);
  for (int i = 0; i < 200 && retiree->GetState() == CRetiree::kSeekingFood; ++i) {
    Frames(1);
  }
  EXPECT_EQ(retiree->GetState(), CRetiree::kEating);
  EXPECT_EQ(food->eater, retiree);
  EXPECT_TRUE(food->taken);
  EXPECT_EQ(food->eatenCalls, 1);
}

TEST_F(RetireeMovementTest, FoodTakenByAnotherSendsTheSeekerBackToRoaming) {
  StandInFood* const food = Add<StandInFood>();
  PlaceObject(*food, 0.0f, 40.0f);
  CRetiree* const seeker = Make(CRetiree::kWaddler, 0.0f, 0.0f);
  CRetiree* const eater = Make(CRetiree::kWaddler, 60.0f, 60.0f);
  seeker->MoveAndCollide(kFrame);
  ASSERT_EQ(seeker->GetState(), CRetiree::kSeekingFood);
  food->SetEater(eater);
  seeker->MoveAndCollide(kFrame);
  EXPECT_EQ(seeker->GetState(), CRetiree::kWalking);
  EXPECT_TRUE(seeker->IsBubbleFading());
}

TEST_F(RetireeMovementTest, WithNoFoodLeftASeekerWalksOn) {
  StandInFood* const food = Add<StandInFood>();
  PlaceObject(*food, 0.0f, 40.0f);
  CRetiree* const seeker = Make(CRetiree::kWaddler, 0.0f, 0.0f);
  seeker->MoveAndCollide(kFrame);
  ASSERT_EQ(seeker->Food(), food);
  registry.DestroyObject(food);
  EXPECT_EQ(seeker->Food(), nullptr) << "the food's going reaches every retiree holding it";
  seeker->MoveAndCollide(kFrame);
  EXPECT_EQ(seeker->GetState(), CRetiree::kWalking);
}

// A push by another retiree never carries one into or through a wall (the room's west
// wall stands from x = -110 to -100): a hyper Wheeler hurrying head-on into a Walker
// at the wall is turned about and pushed back towards it, then on a frame of the
// longest time it bounces on along its push; a follower between the wall and the
// wearer it touches keeps its place behind the wearer only as far as the wall lets it.
struct WallPushCase {
  const char* name;
  bool follower;
};

void PrintTo(const WallPushCase& c, std::ostream* os) {
  *os << c.name;
}

class RetireeWallPushTest : public RetireeMovementTest, public ::testing::WithParamInterface<WallPushCase> {};

TEST_P(RetireeWallPushTest, APushKeepsTheRetireeOnItsSideOfTheWall) {
  constexpr float kLongestFrame = 0.05f;
  CRetiree* pushed = nullptr;
  if (GetParam().follower) {
    CRetiree* const wearer = Make(CRetiree::kWalker, -80.0f, 0.0f);
    wearer->SetState(CRetiree::kSombrero);
    wearer->SetSpeed(0.0f);
    pushed = Make(CRetiree::kWaddler, -90.0f, 0.0f, 90.0f);
  } else {
    pushed = Make(CRetiree::kWheeler, -94.5f, 0.0f, 90.0f);
    pushed->SetHyperTimer(30.0f);
    pushed->SetState(CRetiree::kHurrying);
    ASSERT_EQ(pushed->Speed(), 120.0f);
    CRetiree* const walker = Make(CRetiree::kWalker, -73.5f, 0.0f, -90.0f);
    walker->SetState(CRetiree::kIdle);
  }
  Frames(1, kLongestFrame);
  ASSERT_EQ(pushed->GetState(), GetParam().follower ? CRetiree::kFollowing : CRetiree::kBouncing);
  for (int i = 0; i < 20; ++i) {
    EXPECT_GE(At(pushed).x - pushed->CollisionRadius(), -100.0f) << "frame " << i;
    Frames(1, kLongestFrame);
  }
  EXPECT_GT(At(pushed).x, -100.0f);
}

INSTANTIATE_TEST_SUITE_P(Pushes, RetireeWallPushTest,
                         ::testing::Values(WallPushCase{"BouncedOffAnother", false},
                                           WallPushCase{"FollowerKeepingItsPlace", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With another cup lying out of its sensing, a seeker that loses its own (gone out of the
// world, or gone while it bounced) is not left seeking nothing: it roams, and a bounce
// does not send it back to seeking.
TEST_F(RetireeMovementTest, ASeekerWhoseFoodWentWhileOtherFoodLiesRoams) {
  StandInFood* const other = Add<StandInFood>();
  PlaceObject(*other, 80.0f, -80.0f);
  other->sensing = 1.0f;
  for (const bool bouncing : {false, true}) {
    StandInFood* const food = Add<StandInFood>();
    PlaceObject(*food, 0.0f, 40.0f);
    CRetiree* const seeker = Make(CRetiree::kWaddler, 0.0f, 0.0f);
    seeker->MoveAndCollide(kFrame);
    ASSERT_EQ(seeker->GetState(), CRetiree::kSeekingFood);
    if (bouncing) {
      seeker->SetState(CRetiree::kBouncing);
    }
    registry.DestroyObject(food);
    ASSERT_EQ(seeker->Food(), nullptr);
    int seekingNothing = 0;
    for (int i = 0; i < 5 * 32; ++i) {
      Frames(1);
      seekingNothing += seeker->GetState() == CRetiree::kSeekingFood ? 1 : 0;
    }
    EXPECT_EQ(seekingNothing, 0) << (bouncing ? "bouncing" : "seeking");
    EXPECT_NE(seeker->GetState(), CRetiree::kSeekingFood) << (bouncing ? "bouncing" : "seeking");
    seeker->Remove();
  }
}

// What changes in the world between one retiree's step and the next is what the next
// one meets: the step walks the registry's list through entries it keeps from step to
// step, which must never stand for a list, an object or a place that has gone. A walks
// first; then the world changes; then B, walking +z at the origin, steps.
class RetireeMeetsTheWorldAsItStandsTest;

struct WorldChangeCase {
  const char* name;
  // The change, given the far retiree C and the fixture.
  void (*change)(CRetiree& c, RetireeMeetsTheWorldAsItStandsTest& test);
  std::int32_t expected; // B's state after its step
};

class RetireeMeetsTheWorldAsItStandsTest : public RetireeMovementTest,
                                           public ::testing::WithParamInterface<WorldChangeCase> {
public:
  using RetireeMovementTest::Add;
  using RetireeMovementTest::registry;
};

// C's place as B meets it head on: 15 ahead of B, facing it.
void HeadOnWithB(CMatrix& world) {
  world.SetIdentity();
  world.RotateYDegrees(180.0f);
  world.m[3][2] = 15.0f;
}

TEST_P(RetireeMeetsTheWorldAsItStandsTest, TheNextStepMeetsIt) {
  const WorldChangeCase& c = GetParam();
  CRetiree* const a = Make(CRetiree::kWalker, -80.0f, -80.0f);
  CRetiree* const far = Make(CRetiree::kWaddler, 80.0f, 80.0f);
  // Ahead of B only in the list: a shocking hazard behind the far one, out of B's way.
  PlaceObject(*Add<CHazard>(1), 80.0f, -80.0f);
  CRetiree* const b = Make(CRetiree::kWaddler, 0.0f, 0.0f);
  a->MoveAndCollide(kFrame);
  c.change(*far, *this);
  b->MoveAndCollide(kFrame);
  EXPECT_EQ(b->GetState(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RetireeMeetsTheWorldAsItStandsTest,
    ::testing::Values(WorldChangeCase{"NothingChanges", [](CRetiree&, RetireeMeetsTheWorldAsItStandsTest&) {},
                                      CRetiree::kWalking},
                      // Another object's update set it down in front of B.
                      WorldChangeCase{
                          "ARetireeIsMovedInFront",
                          [](CRetiree& c, RetireeMeetsTheWorldAsItStandsTest&) { HeadOnWithB(c.World()); },
                          CRetiree::kBouncing},
                      // Its mesh handed it a fresh instance, which stands in front of B; the old one
                      // is gone.
                      WorldChangeCase{"ARetireeGetsAnotherInstanceInFront",
                                      [](CRetiree& c, RetireeMeetsTheWorldAsItStandsTest& test) {
                                        PoolPtr<CAnimatedRenderInstance> fresh =
                                            MakePooled<CAnimatedRenderInstance>();
                                        ASSERT_NE(fresh, nullptr);
                                        HeadOnWithB(fresh->world);
                                        test.registry.AddAnimatedInstance(&c, fresh.get());
                                        c.ReplaceRenderInstance(std::move(fresh));
                                      },
                                      CRetiree::kBouncing},
                      // A hazard comes at B's feet.
                      WorldChangeCase{"AHazardComes",
                                      [](CRetiree&, RetireeMeetsTheWorldAsItStandsTest& test) {
                                        PlaceObject(*test.Add<CHazard>(1), 0.0f, 5.0f);
                                      },
                                      CRetiree::kElectrocuted},
                      // C goes from the list, and the hazard behind it moves up to its place; then
                      // the hazard is carried to B's feet.
                      WorldChangeCase{"ARetireeGoesBeforeAHazard",
                                      [](CRetiree& c, RetireeMeetsTheWorldAsItStandsTest& test) {
                                        c.Remove();
                                        for (IGameObject* const object : test.registry.Objects()) {
                                          if (object->GetType() == GameObjectType::Hazard) {
                                            PlaceObject(*object, 0.0f, 5.0f);
                                          }
                                        }
                                      },
                                      CRetiree::kElectrocuted}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// A hurry sets the second timer, which keeps distractions away for 5 s; cut short, the
// timer still runs out.
TEST_F(RetireeMovementTest, AfterAHurryCutShortDistractionsDrawAgainFiveSecondsOn) {
  CRetiree* const retiree = Make(CRetiree::kWaddler, 0.0f, 0.0f);
  retiree->SetBounceCount(0);
  retiree->SetState(CRetiree::kHurrying); // no bounces: walks on at once
  Frames(1);
  ASSERT_EQ(retiree->GetState(), CRetiree::kWalking);
  StandInDistraction* const stall = Add<StandInDistraction>(0);
  stall->attraction = 1000.0f; // reaches across the room
  Frames(150);
  EXPECT_EQ(retiree->Distraction(), nullptr);
  Frames(20);
  EXPECT_EQ(retiree->Distraction(), stall);
}

} // namespace
} // namespace quill::test
