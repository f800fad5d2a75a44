/*
 * Tests the hero's two power-ups, the whistle that stuns retirees and the energy drink that runs
 * for a limited time, in a play state built by the fixture. Each is switched on with SetActive or
 * Toggle, but the whistle does its work in the next Update, while the drink decides in SetActive
 * whether it starts and then counts down in Update. The whistle is reached through the hero; the
 * drink is a singleton that outlives a test, so the fixture switches it off before and after. Some
 * tests take the play wave state away for a moment and put it back, since both power-ups find the
 * hero through it.
 */
#include "support/game/HeroTestSupport.h"

#include "engine/core/IListener.h"
#include "game/actors/CEnergyDrink.h"
#include "game/actors/CWhistle.h"
#include "game/actors/IPlayWaveState.h"
#include "game/actors/WaveStates.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quill::test {
namespace {

constexpr float kPi = 3.14159265f;

// Counts the events of one type that reach it.
class EventCounter final : public IListener {
public:
  // Registers itself for the one type and unregisters under the same type on destruction, so the
  // event system keeps no pointer to a counter that has left its scope.
  explicit EventCounter(std::int32_t type) : type_(type) {
    CEventSystem::GetInstance()->RegisterListener(type, this);
  }
  ~EventCounter() { CEventSystem::GetInstance()->UnregisterListener(type_, this); }
  void HandleEvent(const GameEvent& event) override {
    ++count;
    data = event.data;
  }
  int count = 0;
  // Starts at a value the tested event does not carry, so reading 0 later shows that the handler
  // really wrote it.
  std::uintptr_t data = 99;

private:
  std::int32_t type_;
};

// The hero of the play state at (40, 0, -20) facing -z, with the whistle and the drink
// as the game builds them.
class PowerUpTest : public HeroTest {
protected:
  void SetUp() override {
    HeroTest::SetUp();
    StartPlaying();
    PlaceHero(40.0f, -20.0f, kPi);
    CEnergyDrink::GetInstance().SetActive(false);
  }
  void TearDown() override {
    CEnergyDrink::GetInstance().SetActive(false);
    HeroTest::TearDown();
  }
  CWhistle& Whistle() { return Hero()->Whistle(); }
  // A retiree of `kind` `distance` units to the hero's side (+x), in state `state`.
  CRetiree* Beside(float distance, std::int32_t kind = 2) {
    // Only x is shifted, so the flat distance to the hero is exactly `distance`: 149 puts the
    // retiree at x = 189, z = -20.
    const CVector3 at = Hero()->GetPosition();
    return PlaceRetiree(kind, at.x + distance, at.z);
  }
};

struct BlastCase {
  const char* name;
  float distance;
  std::int32_t state;
  bool stunned;
};

std::ostream& operator<<(std::ostream& os, const BlastCase& c) {
  return os << c.name;
}

class WhistleBlastTest : public PowerUpTest, public ::testing::WithParamInterface<BlastCase> {};

TEST_P(WhistleBlastTest, StunsWalkersStrictlyWithinTheRadiusAndSparesSomeStates) {
  const BlastCase& c = GetParam();
  CRetiree* const walker = Beside(c.distance);
  if (c.state != walker->GetState()) {
    walker->SetState(c.state);
  }
  // Set after the state, so that entering the state cannot overwrite it. For a retiree already in
  // state 21 the state looks the same either way; only a timer still at 1.5 instead of 8 shows
  // that the blast passed it by.
  walker->SetStateTimer(1.5f);
  Whistle().SetActive(true);
  // A step of zero sets off the blast and takes nothing from the recharge, which therefore reads
  // its full 3 seconds.
  Whistle().Update(0.0f);
  EXPECT_FALSE(Whistle().IsActive());
  EXPECT_EQ(Whistle().BlastCount(), 1);
  EXPECT_EQ(Whistle().RechargeTime(), 3.0f);
  if (c.stunned) {
    EXPECT_EQ(walker->GetState(), 21);
    EXPECT_EQ(walker->StateTimer(), 8.0f);
  } else {
    EXPECT_EQ(walker->GetState(), c.state);
    EXPECT_EQ(walker->StateTimer(), 1.5f);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WhistleBlastTest,
                         ::testing::Values(BlastCase{"WalkingAt149", 149.0f, 2, true},
                                           BlastCase{"WalkingAt150", 150.0f, 2, false},
                                           BlastCase{"WalkingNextToIt", 20.0f, 2, true},
                                           BlastCase{"AlreadyStunned", 20.0f, 21, false},
                                           BlastCase{"Held", 20.0f, 23, false},
                                           BlastCase{"Turned", 20.0f, 22, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PowerUpTest, TheWhistleSetsItsValuesAtInitAndToggleTwiceLeavesItAsItWas) {
  CWhistle& whistle = Whistle();
  EXPECT_EQ(whistle.Radius(), 150.0f);
  EXPECT_EQ(whistle.StunTime(), 8.0f);
  EXPECT_EQ(whistle.Owner(), Hero());
  EXPECT_FALSE(whistle.IsActive());
  // No Update runs between the two toggles, so the whistle is switched on and off without a blast.
  whistle.Toggle();
  EXPECT_TRUE(whistle.IsActive());
  whistle.Toggle();
  EXPECT_FALSE(whistle.IsActive());
  EXPECT_EQ(whistle.BlastCount(), 0);
  // The model enters the render map with its mesh loaded.
  ASSERT_NE(whistle.GetRenderInstance(), nullptr);
  EXPECT_EQ(registry.StaticInstances().at(whistle.GetID()), whistle.GetRenderInstance());
  EXPECT_GE(whistle.GetRenderInstance()->meshIndex, 0);
}

TEST_F(PowerUpTest, TheRechargeRunsDownAndDoesNotBlockANewBlast) {
  CRetiree* const walker = Beside(30.0f);
  Whistle().SetActive(true);
  Whistle().Update(0.5f);
  EXPECT_EQ(Whistle().RechargeTime(), 2.5f);
  // The first blast left the walker in state 21, which a blast spares. Back in state 2 it can show
  // that the second blast, fired with 2.5 seconds of recharge left, reached it.
  walker->SetState(2);
  Whistle().SetActive(true);
  Whistle().Update(0.5f);
  EXPECT_EQ(Whistle().BlastCount(), 2);
  EXPECT_EQ(walker->GetState(), 21);
}

TEST_F(PowerUpTest, AWhistleWithoutAnOwnerOrWithoutAHeroOnTopDoesNothing) {
  CRetiree* const walker = Beside(30.0f);
  CWhistle& whistle = Whistle();
  whistle.SetOwner(nullptr);
  whistle.SetActive(true);
  whistle.Update(0.0f);
  EXPECT_FALSE(whistle.IsActive());
  EXPECT_EQ(whistle.BlastCount(), 0);
  EXPECT_EQ(walker->GetState(), 2);
  // With the owner back, the missing play state is the only thing that can hold back the next
  // blast.
  whistle.SetOwner(Hero());

  IPlayWaveState* const wave = PlayWaveState();
  const IGameState* const state = game.TopState();
  SetPlayWaveState(nullptr, nullptr);
  whistle.SetActive(true);
  whistle.Update(0.0f);
  SetPlayWaveState(state, wave);
  EXPECT_EQ(whistle.BlastCount(), 0);
  EXPECT_EQ(walker->GetState(), 2);
}

TEST_F(PowerUpTest, TheDrinkWearsOffOnceAndPostsItsEvent) {
  EventCounter worn(CEnergyDrink::kWornOffEvent);
  // With none left and no drink clip playing, SetActive(true) would be refused.
  Hero()->SetItemCount(CRur::kDrinkItem, 1);
  CEnergyDrink& drink = CEnergyDrink::GetInstance();
  drink.SetActive(true);
  ASSERT_TRUE(drink.IsActive());
  EXPECT_EQ(drink.TimeLeft(), 10.0f);
  // 10 - 9.6 leaves 0.4, so the drink is still on; the next step of 0.5 passes zero and ends it.
  drink.Update(9.6f);
  EXPECT_NEAR(drink.TimeLeft(), 0.4f, 1e-5f);
  EXPECT_TRUE(drink.IsActive());
  drink.Update(0.5f);
  EXPECT_FALSE(drink.IsActive());
  // Further updates of a drink that has ended must not post the event again.
  drink.Update(0.5f);
  drink.Update(0.5f);
  CEventSystem::GetInstance()->DispatchEvents();
  EXPECT_EQ(worn.count, 1);
  EXPECT_EQ(worn.data, 0u);
}

TEST_F(PowerUpTest, TheDrinkRestartsItsTimeAndToggles) {
  Hero()->SetItemCount(CRur::kDrinkItem, 1);
  CEnergyDrink& drink = CEnergyDrink::GetInstance();
  drink.SetActive(true);
  drink.Update(4.0f);
  // 6 seconds are left here; a second start sets the time back to 10 rather than adding up to 16.
  drink.SetActive(true);
  EXPECT_EQ(drink.TimeLeft(), 10.0f);
  drink.Toggle();
  EXPECT_FALSE(drink.IsActive());
  drink.Toggle();
  EXPECT_TRUE(drink.IsActive());
}

struct DrinkCase {
  const char* name;
  std::int32_t count;
  bool drinking;
  bool heroOnTop;
  bool active;
};

std::ostream& operator<<(std::ostream& os, const DrinkCase& c) {
  return os << c.name;
}

class DrinkCountTest : public PowerUpTest, public ::testing::WithParamInterface<DrinkCase> {};

// The hero takes the drink out of its count when the drink clip starts; the last one
// still takes effect at the clip's end.
TEST_P(DrinkCountTest, TheDrinkLooksAtTheCountBeforeTheUse) {
  const DrinkCase& c = GetParam();
  Hero()->SetItemCount(CRur::kDrinkItem, c.count);
  // The playing clip is what tells a last drink already taken out of the count from having none:
  // both cases have a count of 0.
  if (c.drinking) {
    Hero()->PlayAnimation(CRur::kDrinkClip, 0.1f);
  }
  IPlayWaveState* const wave = PlayWaveState();
  const IGameState* const state = game.TopState();
  // This case has 3 drinks in the count, so a refusal can only come from the missing play state.
  if (!c.heroOnTop) {
    SetPlayWaveState(nullptr, nullptr);
  }
  CEnergyDrink::GetInstance().SetActive(true);
  SetPlayWaveState(state, wave);
  EXPECT_EQ(CEnergyDrink::GetInstance().IsActive(), c.active);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrinkCountTest,
                         ::testing::Values(DrinkCase{"LastDrinkBeingDrunk", 0, true, true, true},
                                           DrinkCase{"OneLeftNotDrinking", 1, false, true, true},
                                           DrinkCase{"NoneLeftNotDrinking", 0, false, true, false},
                                           DrinkCase{"NoHeroOnTop", 3, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PowerUpTest, TheDrinkSitsInTheHandAndLeavesTheRenderMapWhenAsked) {
  CEnergyDrink& drink = CEnergyDrink::GetInstance();
  ASSERT_NE(drink.GetRenderInstance(), nullptr);
  EXPECT_EQ(registry.StaticInstances().at(drink.GetID()), drink.GetRenderInstance());
  CMatrix hand;
  hand.SetIdentity();
  drink.GetRenderInstance()->world = hand;
  // Update turns and shifts the matrix it finds in the render instance, so the hand's matrix has
  // to be there first.
  drink.Update(0.0f);
  CMatrix expected = hand;
  // Rotations do not commute, so X comes before Y as in the drink; the same calls in the same
  // order also allow an exact comparison of floats.
  expected.RotateX(-1.4f);
  expected.RotateY(0.2f);
  expected.TranslateByVector(CVector3(1.8f, 0.8f, 0.4f));
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(drink.GetRenderInstance()->world.m[r][k], expected.m[r][k]);
    }
  }
  drink.RemoveFromRenderList();
  EXPECT_EQ(registry.StaticInstances().count(drink.GetID()), 0u);
  drink.Init();
  EXPECT_EQ(registry.StaticInstances().count(drink.GetID()), 1u);
}

} // namespace
} // namespace quill::test
