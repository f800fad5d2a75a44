/*
 * Removes retirees, and once a distraction, mostly while the registry is partway through its
 * update pass, and checks that nothing left behind still points at what has gone: the sombrero
 * line's tail and leaders, the food, the end line's records and the hero's two pointers. A small
 * registry object carries the removal as an action, and tests reorder the registry's list so that
 * it runs ahead of chosen retirees. The usual path is to set up the links, run a frame and read
 * them again.
 */
#include "game/actors/RemoveAllRetirees.h"
#include "support/game/RetireeTestSupport.h"

#include <functional>

namespace quill::test {
namespace {

// An object whose update runs an action once, so that something leaves the world in
// the middle of the registry's pass.
class Midframe final : public IGameObject {
public:
  explicit Midframe(std::function<void()> action) : action_(std::move(action)) {}
  void Update(float) override {
    if (action_) {
      // The action is moved out before it is called, so action_ is already empty while it runs and
      // later frames do nothing. What the action captured stays alive until the call returns.
      std::exchange(action_, nullptr)();
    }
  }
  void Render() override {}

private:
  std::function<void()> action_;
};

using RetireeRemovalTest = RetireeTest;

TEST_F(RetireeRemovalTest, TheLineTailGoingMidFrameLeavesNoPointerToIt) {
  CRetiree* const wearer = Make(CRetiree::kWalker, 0.0f, 0.0f);
  wearer->SetState(CRetiree::kSombrero);
  wearer->SetSpeed(0.0f);
  CRetiree* const first = Make(CRetiree::kWaddler, 0.0f, -50.0f);
  first->MoveAndCollide(kFrame);
  ASSERT_EQ(first->Leader(), wearer);
  ASSERT_EQ(CRetiree::LineTail(), first);
  // The tail goes between the wearer's update and its own.
  registry.AddObject(PoolNew<Midframe>([first] { first->Remove(); }));
  registry.AddObject(PoolNew<Midframe>([] {}));
  // Objects() is read-only to callers, so the cast is what lets the test reorder the pass. The
  // list goes from wearer, tail, action, empty action to wearer, action, tail, empty action.
  std::swap(const_cast<PoolVector<IGameObject*>&>(registry.Objects())[1],
            const_cast<PoolVector<IGameObject*>&>(registry.Objects())[2]);
  Frames(1);
  EXPECT_FALSE(Live(first));
  EXPECT_EQ(CRetiree::LineTail(), wearer) << "the line closes up";
  EXPECT_EQ(play.removed, 1);
  Frames(3);
  EXPECT_EQ(wearer->GetState(), CRetiree::kSombrero);
}

TEST_F(RetireeRemovalTest, ALeaderGoingMidFrameLetsItsFollowerCloseUp) {
  CRetiree* const wearer = Make(CRetiree::kWalker, 0.0f, 0.0f);
  wearer->SetState(CRetiree::kSombrero);
  wearer->SetSpeed(0.0f);
  CRetiree* const first = Make(CRetiree::kWaddler, 0.0f, -50.0f);
  CRetiree* const second = Make(CRetiree::kWaddler, 20.0f, -55.0f);
  first->MoveAndCollide(kFrame);
  second->MoveAndCollide(kFrame);
  ASSERT_EQ(second->Leader(), first);
  registry.AddObject(PoolNew<Midframe>([first] { first->Remove(); }));
  auto& objects = const_cast<PoolVector<IGameObject*>&>(registry.Objects());
  // The action moves from last to first: wearer, first, second, action becomes action, wearer,
  // first, second. The middle of the line is then gone before any retiree has its update in this
  // frame.
  std::rotate(objects.begin(), objects.end() - 1, objects.end()); // first in the pass
  Frames(1);
  EXPECT_FALSE(Live(first));
  EXPECT_EQ(second->Leader(), wearer);
  EXPECT_EQ(second->GetState(), CRetiree::kFollowing);
  EXPECT_EQ(CRetiree::LineTail(), second);
  // The wearer going breaks the line up.
  wearer->Remove();
  EXPECT_EQ(second->Leader(), nullptr);
  EXPECT_EQ(CRetiree::LineTail(), nullptr);
  Frames(1);
  EXPECT_NE(second->GetState(), CRetiree::kFollowing);
}

TEST_F(RetireeRemovalTest, AnEaterGoingIsForgottenByItsFood) {
  StandInFood* const food = Add<StandInFood>();
  PlaceObject(*food, 0.0f, 3.0f);
  CRetiree* const eater = Make(CRetiree::kWheeler, 0.0f, 0.0f);
  eater->SetFood(food);
  eater->SetState(CRetiree::kSeekingFood);
  // Moving beside the food makes the link on both sides: the food learns its eater and the retiree
  // starts to eat.
  eater->MoveAndCollide(kFrame);
  ASSERT_EQ(food->eater, eater);
  ASSERT_EQ(eater->GetState(), CRetiree::kEating);
  registry.AddObject(PoolNew<Midframe>([eater] { eater->Remove(); }));
  Frames(1);
  EXPECT_FALSE(Live(eater));
  EXPECT_EQ(food->eater, nullptr);
  EXPECT_TRUE(food->taken) << "eaten once, it stays taken";
}

TEST_F(RetireeRemovalTest, ADistractionGoingMidFrameIsForgottenByEveryRetireeDrawnToIt) {
  StandInDistraction* const machine = Add<StandInDistraction>(4, 5);
  PlaceObject(*machine, 0.0f, 60.0f);
  CRetiree* const drawn = Make(CRetiree::kWaddler, 0.0f, 0.0f);
  CRetiree* const held = Make(CRetiree::kWalker, 30.0f, 50.0f);
  // The two come by their distraction in different ways: one by moving with the machine ahead of
  // it, the other by being given it and put straight into the distracted state.
  drawn->MoveAndCollide(kFrame);
  held->SetDistraction(machine);
  held->SetState(CRetiree::kDistracted);
  ASSERT_EQ(drawn->Distraction(), machine);
  ASSERT_EQ(held->StateTimer(), 7.5f);
  registry.AddObject(PoolNew<Midframe>([this, machine] { registry.DestroyObject(machine); }));
  Frames(1);
  EXPECT_FALSE(Live(machine));
  EXPECT_EQ(drawn->Distraction(), nullptr);
  EXPECT_EQ(held->Distraction(), nullptr);
  // A retiree distracted again reads no distraction.
  held->SetState(CRetiree::kDistracted);
  Frames(5);
}

TEST_F(RetireeRemovalTest, TheRecordGoesFromTheEndLineItJoinedNotTheOneOnTopNow) {
  CRetiree* const retiree = Make(CRetiree::kWaddler);
  ASSERT_EQ(play.endline.Records().size(), 1u);
  StandInPlay tutorial;
  // Retirees made from here on join the tutorial's end line, while the first one's record stays
  // with play. Each removal below has to find the line its retiree joined.
  SetPlayWaveState(nullptr, &tutorial);
  CRetiree* const later = Make(CRetiree::kWalker, 40.0f, 0.0f);
  ASSERT_EQ(tutorial.endline.Records().size(), 1u);
  retiree->Remove();
  EXPECT_TRUE(play.endline.Records().empty());
  EXPECT_EQ(tutorial.endline.Records().size(), 1u);
  later->Remove();
  EXPECT_TRUE(tutorial.endline.Records().empty());
  // tutorial is a local, so play is installed again before it goes out of scope.
  SetPlayWaveState(nullptr, &play);
}

TEST_F(RetireeRemovalTest, TheHeroForgetsItsCandidateAndHeldRetiree) {
  StandInHero hero;
  CRetiree* const candidate = Make(CRetiree::kWaddler, 0.0f, 20.0f);
  CRetiree* const held = Make(CRetiree::kWalker, 50.0f, 20.0f);
  hero.target = candidate;
  hero.held = held;
  registry.AddObject(PoolNew<Midframe>([] { RemoveAllRetirees(); }));
  auto& objects = const_cast<PoolVector<IGameObject*>&>(registry.Objects());
  std::rotate(objects.begin(), objects.end() - 1, objects.end());
  Frames(1);
  EXPECT_EQ(hero.target, nullptr);
  EXPECT_EQ(hero.held, nullptr);
  EXPECT_EQ(play.removed, 2);
}

// Each state that removes the retiree from its own update leaves the pass to go on.
TEST_F(RetireeRemovalTest, RetireesThatRemoveThemselvesLeaveThePassWhole) {
  CRetiree* const leaving = Make(CRetiree::kWaddler, -40.0f, 0.0f);
  CRetiree* const shocked = Make(CRetiree::kWalker, 0.0f, 0.0f);
  CRetiree* const walker = Make(CRetiree::kWheeler, 40.0f, 0.0f);
  leaving->SetState(CRetiree::kRemoved);
  shocked->SetState(CRetiree::kElectrocuted);
  // Shorter than a frame of 1/32 s, so the shock ends in this very pass.
  shocked->SetStateTimer(0.01f);
  const float before = At(walker).z;
  // By ID: the poof may take the memory of a retiree gone before it.
  const std::uint32_t gone[2] = {leaving->GetID(), shocked->GetID()};
  Frames(1);
  for (const IGameObject* object : registry.Objects()) {
    EXPECT_NE(object->GetID(), gone[0]);
    EXPECT_NE(object->GetID(), gone[1]);
  }
  EXPECT_TRUE(Live(walker));
  EXPECT_NE(At(walker).z, before) << "the one after them still had its update";
  EXPECT_EQ(play.removed, 2);
  // Both removals are counted, but only the shocked retiree counts as lost.
  EXPECT_EQ(play.lost, 1);
}

} // namespace
} // namespace quill::test
