/*
 * Drives a suit of armor through its strike on retirees, one hand-stepped update at a time, and
 * checks what it does to the victim, the sound calls, the loss count and the registry's instance
 * maps. A strike runs in order: an update picks a victim, action 0 turns the suit, action 1 plays
 * the attack clip, and its end removes the victim. The fixture's helpers place a suit with a known
 * facing and run a strike to its end. Parameterized suites vary the retiree's state, the angle to
 * it and its kind, and a derived fixture alters the mesh files before the suit is made.
 */
#include "support/game/RetireeTestSupport.h"

#include "game/actors/CArmor.h"
#include "game/actors/RemoveAllRetirees.h"
#include "tools/levels/SampleHero.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>

namespace quill::test {
namespace {

constexpr float kDt = 0.01f;

// A suit at the origin turned to face +z, and retirees walking about it.
class ArmorTest : public RetireeTest {
protected:
  // Place turns the suit by a random angle, so the world matrix is reset to identity. That leaves
  // it at the origin facing +z, and the tests can place retirees at known angles to it.
  CArmor* Suit() {
    CArmor* const suit = CArmor::Place(CVector3(0.0f, 0.0f, 0.0f));
    if (suit != nullptr) {
      CMatrix& w = suit->World();
      w.SetIdentity();
    }
    return suit;
  }
  // Updates the suit until it stops attacking (at most `limit` updates); how many ran.
  int StrikeThrough(CArmor& suit, int limit = 400) {
    // The update comes before the check because a strike only begins inside Update. With no victim
    // to find, the loop ends after one update, so a result of 1 can also mean that nothing was
    // attacked.
    int n = 0;
    while (n < limit) {
      suit.Update(kDt);
      ++n;
      if (!suit.Attacking()) {
        break;
      }
    }
    return n;
  }
  std::size_t StrikeSounds(const CArmor& suit) const {
    // Posts are matched on the suit's own sound id as well as the strike's code, so other sounds
    // in the log do not count.
    return std::count(sound.calls.begin(), sound.calls.end(),
                      PostOf(Code(CArmor::kStrikeSound), suit.GetSoundID()));
  }
};

// A retiree's state number and whether a suit may pick a retiree in that state.
struct StateCase {
  const char* name;
  std::int32_t state;
  bool struck;
};

// GoogleTest prints the parameter through this operator, so a failure shows the case's name
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const StateCase& c) {
  return os << c.name;
}

class ArmorStateTest : public ArmorTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(ArmorStateTest, StrikesOnlyRetireesInTheStatesItDoesNotSkip) {
  const StateCase& c = GetParam();
  CArmor* const suit = Suit();
  CRetiree* const retiree = Make(2, 10.0f, 10.0f);
  // A retiree already in the wanted state is left alone, so that state is not entered a second
  // time.
  if (retiree->GetState() != c.state) {
    retiree->SetState(c.state);
  }
  suit->Update(kDt);
  EXPECT_EQ(suit->Attacking(), c.struck);
  EXPECT_EQ(suit->Victim(), c.struck ? retiree : nullptr);
  // Being picked moves the retiree to the struck state at once, in the same update; a skipped one
  // keeps its state.
  EXPECT_EQ(retiree->GetState(), c.struck ? CArmor::kStruckState : c.state);
}

INSTANTIATE_TEST_SUITE_P(States, ArmorStateTest,
                         ::testing::Values(StateCase{"Walking", 2, true}, StateCase{"Roaming", 3, true},
                                           StateCase{"Eating", 7, false}, StateCase{"Boarding", 5, false},
                                           StateCase{"Held", 23, false}, StateCase{"Idle", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArmorTest, StandsFacingARandomDirectionWithItsInstancesInTheMaps) {
  // Seeding twice with the same value lets the test draw the number Place will draw. This holds
  // only while the heading is the first number Place takes from the generator.
  plat::SRand(7);
  const int expected = plat::Rand() % 360;
  plat::SRand(7);
  CArmor* const suit = CArmor::Place(CVector3(30.0f, 0.0f, -40.0f));
  ASSERT_NE(suit, nullptr);
  CMatrix turn;
  turn.SetIdentity();
  turn.RotateYDegrees(static_cast<float>(expected));
  // Row 2 of the world matrix is the facing direction and row 3 the position.
  EXPECT_NEAR(suit->World().m[2][0], turn.m[2][0], 1e-5f);
  EXPECT_NEAR(suit->World().m[2][2], turn.m[2][2], 1e-5f);
  EXPECT_EQ(suit->GetPosition().x, 30.0f);
  EXPECT_EQ(suit->GetPosition().z, -40.0f);
  EXPECT_EQ(suit->GetType(), GameObjectType::Armor);
  EXPECT_TRUE(Live(suit));
  EXPECT_EQ(registry.AnimatedInstances().at(suit->GetID()), suit->GetRenderInstance());
  EXPECT_GE(suit->GetRenderInstance()->meshIndex, 0);
  EXPECT_EQ(registry.StaticInstances().at(suit->Hammer().GetID()), suit->Hammer().GetRenderInstance());
  EXPECT_GE(suit->Hammer().GetRenderInstance()->meshIndex, 0);
  EXPECT_EQ(suit->Hammer().GetType(), GameObjectType::Decal);
}

TEST_F(ArmorTest, ARetireeStraightAheadIsAttackedOnTheNextUpdate) {
  CArmor* const suit = Suit();
  Make(1, 0.0f, 15.0f);
  suit->Update(kDt);
  ASSERT_TRUE(suit->Attacking());
  // Straight ahead there is no turn to wait for, so the second update already leaves action 0 and
  // advances the clip by one step.
  EXPECT_EQ(suit->TurnDuration(), 0.0f);
  EXPECT_EQ(suit->CurrentAction(), 0);
  suit->Update(kDt);
  EXPECT_EQ(suit->CurrentAction(), 1);
  EXPECT_NEAR(suit->ActionTimer(), kDt, 1e-6);
}

TEST_F(ArmorTest, ARetireeToTheSideTurnsTheSuitTowardsIt) {
  CArmor* const suit = Suit();
  Make(2, 15.0f, 0.0f); // a quarter turn to its side
  suit->Update(kDt);
  ASSERT_TRUE(suit->Attacking());
  EXPECT_NEAR(std::abs(suit->TurnAngle()), 3.14159265f / 2.0f, 1e-5f);
  // A quarter turn takes 0.9 s, or 0.01 s a degree. At 0.01 s an update that is about 90 updates,
  // well inside the loop's bound of 200.
  EXPECT_NEAR(suit->TurnDuration(), 0.9f, 1e-4f);
  for (int i = 0; i < 200 && suit->CurrentAction() == 0; ++i) {
    suit->Update(kDt);
  }
  EXPECT_EQ(suit->CurrentAction(), 1);
  // It ends facing the retiree.
  EXPECT_GT(suit->World().m[2][0], 0.9f);
}

// A turn shorter than a frame (a victim nearly straight ahead, the game's longest frame).
struct ShortTurnCase {
  const char* name;
  float degrees;
};

std::ostream& operator<<(std::ostream& os, const ShortTurnCase& c) {
  return os << c.name;
}

class ArmorShortTurnTest : public ArmorTest, public ::testing::WithParamInterface<ShortTurnCase> {};

TEST_P(ArmorShortTurnTest, EndsFacingTheVictimNotPastIt) {
  const ShortTurnCase& c = GetParam();
  // At the quarter turn's rate a 0.05 s frame covers 5 degrees, so a two-degree turn, due to last
  // 0.02 s, would overshoot by 3 if the frame were not cut to the time left.
  constexpr float kLongestFrame = 0.05f;
  constexpr float kRadians = 3.14159265f / 180.0f;
  CArmor* const suit = Suit();
  const float x = 15.0f * std::sin(c.degrees * kRadians);
  const float z = 15.0f * std::cos(c.degrees * kRadians);
  Make(2, x, z);
  suit->Update(kLongestFrame);
  ASSERT_TRUE(suit->Attacking());
  ASSERT_LT(suit->TurnDuration(), kLongestFrame);
  for (int i = 0; i < 10 && suit->CurrentAction() == 0; ++i) {
    suit->Update(kLongestFrame);
  }
  ASSERT_EQ(suit->CurrentAction(), 1);
  const CMatrix& w = suit->World();
  const CVector3 facing(w.m[2][0], w.m[2][1], w.m[2][2]);
  EXPECT_NEAR(facing.Length(), 1.0f, 1e-5f) << "the turn scaled the suit";
  // Rounding can lift the dot product just above 1, where acos gives NaN, hence the cap.
  const float off =
      std::acos(std::min(1.0f, CVector3::Dot(facing.GetNormalized(), CVector3(x, 0.0f, z).GetNormalized())));
  // The tolerance is half the smallest case's 0.1 degrees, so a suit that did not turn at all
  // would fail too.
  EXPECT_LT(off / kRadians, 0.05f) << "the suit faces " << off / kRadians << " degrees away from its victim";
}

INSTANTIATE_TEST_SUITE_P(Angles, ArmorShortTurnTest,
                         ::testing::Values(ShortTurnCase{"TwoDegrees", 2.0f},
                                           ShortTurnCase{"HalfADegree", 0.5f},
                                           ShortTurnCase{"TenthOfADegree", 0.1f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The direction to the victim has no length here, and normalizing it could put NaN in the matrix.
// The second update runs the empty turn before the matrix is checked.
TEST_F(ArmorTest, ARetireeAtTheSuitsOwnPositionTurnsItByNothing) {
  CArmor* const suit = Suit();
  Make(2, 0.0f, 0.0f);
  suit->Update(kDt);
  ASSERT_TRUE(suit->Attacking());
  EXPECT_EQ(suit->TurnAngle(), 0.0f);
  EXPECT_EQ(suit->TurnDuration(), 0.0f);
  suit->Update(kDt);
  EXPECT_TRUE(Finite(suit->World()));
}

TEST_F(ArmorTest, TheStrikeSoundsOnceAndTheVictimIsRemovedAsLost) {
  CArmor* const suit = Suit();
  CRetiree* const victim = Make(2, 0.0f, 15.0f);
  // About 91 updates: one picks the victim, then some 90 play 0.9 s of the clip.
  const int updates = StrikeThrough(*suit);
  EXPECT_FALSE(suit->Attacking());
  EXPECT_EQ(StrikeSounds(*suit), 1u);
  EXPECT_FALSE(Live(victim));
  EXPECT_EQ(play.lost, 1);
  EXPECT_EQ(suit->Victim(), nullptr);
  EXPECT_EQ(suit->CurrentAction(), 0);
  EXPECT_FALSE(suit->StrikeSounded());
  // The attack clip lasts 1.0 s; it ends 0.1 s early.
  EXPECT_NEAR(updates * kDt, 0.91f, 0.03f);
}

// The clip time after which a kind begins to flatten, and the divisor of its squash factor. The
// divisor is the time left from there to the strike's end at 0.9 s: 0.9 - 0.46 = 0.44.
struct KindCase {
  const char* name;
  std::int32_t kind;
  double threshold;
  float divisor;
};

std::ostream& operator<<(std::ostream& os, const KindCase& c) {
  return os << c.name;
}

class ArmorFlattenTest : public ArmorTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ArmorFlattenTest, FlatteningStartsAtTheKindsThreshold) {
  const KindCase& c = GetParam();
  CArmor* const suit = Suit();
  CRetiree* const victim = Make(c.kind, 0.0f, 15.0f);
  // The first update picks the victim and the second enters action 1, since a victim straight
  // ahead needs no turn.
  suit->Update(kDt);
  suit->Update(kDt);
  ASSERT_EQ(suit->CurrentAction(), 1);
  double started = -1.0;
  float squashAtStart = 0.0f;
  float height = 1.0f;
  while (suit->Attacking()) {
    // Timer and height are read before the update: the squash follows the timer as it stood then,
    // and the last update removes the victim, whose matrix must not be read afterwards.
    const double before = suit->ActionTimer();
    height = victim->World().m[1][1];
    suit->Update(kDt);
    if (started < 0.0 && suit->SquashFactor() != 1.0f) {
      started = before;
      squashAtStart = suit->SquashFactor();
    }
  }
  // Flattening must begin on the first update whose timer is past the threshold, so within one
  // step of it.
  EXPECT_GT(started, c.threshold);
  EXPECT_LE(started, c.threshold + kDt + 1e-6);
  // For a walker starting at 0.54 s this gives (1 - 0.54) / 0.37, about 1.24.
  EXPECT_NEAR(squashAtStart, (1.0f - static_cast<float>(started)) / c.divisor, 1e-4f);
  EXPECT_LT(height, 0.5f) << "flattened before it went";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArmorFlattenTest,
                         ::testing::Values(KindCase{"Waddler", 1, 0.46, 0.44f},
                                           KindCase{"Walker", 2, 0.53, 0.37f},
                                           KindCase{"Wheeler", 3, 0.53, 0.37f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArmorTest, OfTwoRetireesTouchingOnlyTheFirstIsStruck) {
  CArmor* const suit = Suit();
  // Both stand equally far away, one on either side, so distance cannot decide; the one made first
  // is struck.
  CRetiree* const first = Make(2, 10.0f, 10.0f);
  CRetiree* const second = Make(2, -10.0f, 10.0f);
  suit->Update(kDt);
  EXPECT_EQ(suit->Victim(), first);
  EXPECT_EQ(first->GetState(), CArmor::kStruckState);
  EXPECT_NE(second->GetState(), CArmor::kStruckState);
}

TEST_F(ArmorTest, AWaveLoadDuringAStrikeLetsTheVictimGoAndKeepsTheSuit) {
  CArmor* const suit = Suit();
  Make(2, 0.0f, 15.0f);
  // Fifty updates are 0.5 s, past the pick but short of the strike's end at about 0.9 s.
  for (int i = 0; i < 50; ++i) {
    suit->Update(kDt);
  }
  ASSERT_TRUE(suit->Attacking());
  ASSERT_NE(suit->Victim(), nullptr);
  RemoveAllRetirees();
  EXPECT_EQ(suit->Victim(), nullptr);
  // The strike plays out without a victim, and its end must cope with the null pointer.
  StrikeThrough(*suit);
  EXPECT_FALSE(suit->Attacking());
  EXPECT_EQ(play.lost, 0) << "no victim, nothing lost";
  EXPECT_TRUE(Live(suit));
  // It strikes again.
  CRetiree* const next = Make(1, 0.0f, 15.0f);
  suit->Update(kDt);
  EXPECT_EQ(suit->Victim(), next);
}

TEST_F(ArmorTest, DestroyedItTakesItsAndItsHammersInstancesOutOfTheMaps) {
  CArmor* const suit = Suit();
  // The ids are saved first because the suit cannot be asked for them once it is destroyed.
  const std::uint32_t id = suit->GetID();
  const std::uint32_t hammer = suit->Hammer().GetID();
  registry.DestroyObject(suit);
  EXPECT_EQ(registry.AnimatedInstances().count(id), 0u);
  EXPECT_EQ(registry.StaticInstances().count(hammer), 0u);
}

TEST_F(ArmorTest, TheHammerFollowsTheHandJoint) {
  CArmor* const suit = Suit();
  // Moving the suit off the origin shows that the hammer is placed from the suit's current matrix.
  suit->World().m[3][0] = 20.0f;
  suit->Update(kDt);
  const CMatrix& hammer = suit->HammerWorld();
  EXPECT_TRUE(Finite(hammer));
  EXPECT_NE(hammer.m[3][0], suit->World().m[3][0]) << "held in the hand, not at the suit";
}

// A suit whose files are missing parts: the idle mesh without the hand joint, or no
// attack clip at all.
class ArmorFilesTest : public ArmorTest {
protected:
  // Call this before Suit(), so that the suit is made from the changed file.
  void WriteIdleWithoutJoints() {
    dir_.Write("Resources/Meshes/ArmorSuitIdle.meb",
               AsText(tools::WriteSkinnedMeb(tools::HeroSkinnedMeb(1.0, 25.0f, false))));
  }
  void RemoveAttackClip() { std::filesystem::remove(dir_.Path() / "Resources/Meshes/ArmorSuitAttack.meb"); }
};

TEST_F(ArmorFilesTest, WithoutTheHandJointTheHammerStaysAtTheSuit) {
  WriteIdleWithoutJoints();
  CArmor* const suit = Suit();
  suit->World().m[3][0] = 20.0f;
  suit->Update(kDt);
  const CMatrix& hammer = suit->HammerWorld();
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) {
      // Without the joint the hammer takes the suit's matrix unchanged, so the elements are
      // compared exactly.
      EXPECT_EQ(hammer.m[r][k], suit->World().m[r][k]);
    }
  }
}

TEST_F(ArmorFilesTest, WithoutAnAttackClipTheStrikeEndsAtOnce) {
  RemoveAttackClip();
  plat::ClearRecordedMessageBoxes();
  CArmor* const suit = Suit();
  CRetiree* const victim = Make(2, 0.0f, 15.0f);
  const int updates = StrikeThrough(*suit);
  // One update picks the victim and one enters the attack, which leaves at most one more to end
  // it. The victim is still removed and counted as lost.
  EXPECT_LE(updates, 3);
  EXPECT_FALSE(suit->Attacking());
  EXPECT_FALSE(Live(victim));
  EXPECT_EQ(play.lost, 1);
}

} // namespace
} // namespace quill::test
