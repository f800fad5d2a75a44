// State changes that the playing music holds until its point: applied at once when no
// music plays or the point falls within the next frame, held and applied at the point
// otherwise, superseded by an earlier change of the group that was applied, and given
// elsewhere or applied at once when the item that held them goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "MusicTestSupport.h"

namespace quill::test {
namespace {

constexpr uint32_t kOld = 1;
constexpr uint32_t kFirst = 2;
constexpr uint32_t kSecond = 3;

class MusicStateChangeTest : public MusicFrameTest {
protected:
  void SetUp() override {
    MusicFrameTest::SetUp();
    g_pStateMgr->SetStateInternal(kGroup, kOld, true, true);
    ASSERT_EQ(State(), kOld);
  }
};

struct Timing {
  const char* name;
  bool music;                  // a context plays
  bool paused;                 // ... but is paused, which still counts as playing
  std::optional<int32_t> wait; // what it answers; none: it follows nothing
  bool atOnce;
};

const Timing kTimings[] = {
    {"NoMusic", false, false, std::nullopt, true},
    {"MusicThatWaitsForNothing", true, false, std::nullopt, true},
    {"PointWithinTheNextFrame", true, false, 1024, true},
    {"PointJustPastTheNextFrame", true, false, 1025, false},
    {"PointFarAhead", true, false, 40000, false},
    {"PausedMusicStillHolds", true, true, 40000, false},
};

class StateTiming : public MusicStateChangeTest, public ::testing::WithParamInterface<Timing> {};

TEST_P(StateTiming, IsAppliedAtOnceOnlyWithoutAPointBeyondTheNextFrame) {
  const Timing& c = GetParam();
  FakeMusicCtxLog& log = Log();
  if (c.music) {
    FakeMusicCtx* const context = FakeMusicCtx::Start(log);
    ASSERT_NE(context, nullptr);
    context->syncDelay = c.wait;
    if (c.paused) {
      ASSERT_EQ(context->_Pause(SndMusicCtxFade{}), SND_Success);
    }
  }
  SetState(kFirst);
  EXPECT_EQ(State(), c.atOnce ? kFirst : kOld);
  EXPECT_EQ(renderer->GetNumPendingStateChanges(), c.atOnce ? 0u : 1u);
  if (!c.atOnce) {
    EXPECT_EQ(log.scheduledDelays, std::vector<int32_t>{*c.wait}) << "held at the point itself";
  }
}

INSTANTIATE_TEST_SUITE_P(Points, StateTiming, ::testing::ValuesIn(kTimings),
                         [](const ::testing::TestParamInfo<Timing>& info) { return info.param.name; });

TEST_F(MusicStateChangeTest, AHeldChangeIsAppliedWhenItsPointComesWithoutBeingOfferedAgain) {
  FakeMusicCtxLog& log = Log();
  FakeMusicCtx* const context = FakeMusicCtx::Start(log);
  ASSERT_NE(context, nullptr);
  context->syncDelay = 3 * 1024 + 10; // within the fourth frame from now
  SetState(kFirst);                   // offered, held, and the first of the four frames
  ASSERT_EQ(State(), kOld);
  Frame(2);
  EXPECT_EQ(State(), kOld);
  Frame(); // the point: the change goes to the queue, for the next frame's messages
  EXPECT_EQ(State(), kOld);
  Frame();
  EXPECT_EQ(State(), kFirst);
  EXPECT_EQ(log.scheduledDelays.size(), 1u) << "the handler let its own change through";
  EXPECT_EQ(renderer->GetNumPendingStateChanges(), 0u) << "purged once applied";
}

TEST_F(MusicStateChangeTest, OfTwoChangesOfOneGroupTheSecondIsSupersededWhenTheFirstApplies) {
  FakeMusicCtxLog& log = Log();
  FakeMusicCtx* const context = FakeMusicCtx::Start(log);
  ASSERT_NE(context, nullptr);
  context->syncDelay = 2 * 1024;
  SetState(kFirst);
  context->syncDelay = 6 * 1024;
  SetState(kSecond); // one frame later: due four frames after the first
  ASSERT_EQ(renderer->GetNumPendingStateChanges(), 2u);
  Frame(); // the first's point
  Frame();
  EXPECT_EQ(State(), kFirst);
  EXPECT_EQ(renderer->GetNumPendingStateChanges(), 1u) << "the second stays held until its item lets go";
  Frame(8);
  EXPECT_EQ(State(), kFirst) << "the second never applies";
  EXPECT_EQ(renderer->GetNumPendingStateChanges(), 0u);
}

// A change set without its transition, or without notification, passes the music by and
// applies at once; a change the music still holds for the group is older and must not
// undo it when its point comes, or when the item that held it goes.
struct WithoutTransition {
  const char* name;
  bool skipTransition;
  bool skipNotification;
  bool itemGoes; // the held change's item goes before its point
};

const WithoutTransition kWithoutTransition[] = {
    {"NoTransition_AtThePoint", true, false, false},
    {"NoTransition_WhenTheItemGoes", true, false, true},
    {"NoNotification_AtThePoint", false, true, false},
    {"NoNotification_WhenTheItemGoes", false, true, true},
    {"NeitherTransitionNorNotification_AtThePoint", true, true, false},
};

class StateWithoutTransition : public MusicStateChangeTest,
                               public ::testing::WithParamInterface<WithoutTransition> {};

TEST_P(StateWithoutTransition, IsNotUndoneByAnOlderHeldChange) {
  const WithoutTransition& c = GetParam();
  FakeMusicCtxLog& log = Log();
  FakeMusicCtx* const context = FakeMusicCtx::Start(log);
  ASSERT_NE(context, nullptr);
  context->syncDelay = 3 * 1024 + 10;
  SetState(kFirst);
  ASSERT_EQ(State(), kOld);
  ASSERT_EQ(renderer->GetNumPendingStateChanges(), 1u);
  ASSERT_EQ(SND::SoundEngine::SetStateInternal(kGroup, kSecond, c.skipTransition, c.skipNotification),
            SND_Success);
  Frame();
  ASSERT_EQ(State(), kSecond);
  if (c.itemGoes) {
    ASSERT_EQ(context->_Stop(SndMusicCtxFade{}, -1), SND_Success);
  }
  for (int frame = 0; frame < 6; ++frame) {
    Frame(); // past the held change's point, and past the message that applies it there
  }
  EXPECT_EQ(State(), kSecond) << "the change held before it applied over it";
  EXPECT_EQ(renderer->GetNumPendingStateChanges(), 0u);
}

INSTANTIATE_TEST_SUITE_P(HeldChanges, StateWithoutTransition, ::testing::ValuesIn(kWithoutTransition),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicStateChangeTest, AChangeWhoseItemGoesMovesToAContextThatStillWaitsElseAppliesAtOnce) {
  FakeMusicCtxLog& firstLog = Log();
  FakeMusicCtxLog& secondLog = Log();
  FakeMusicCtx* const first = FakeMusicCtx::Start(firstLog);
  FakeMusicCtx* const second = FakeMusicCtx::Start(secondLog);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first->syncDelay = 5000;
  second->syncDelay = 9000;
  SetState(kFirst);
  ASSERT_EQ(firstLog.scheduledDelays.size(), 1u) << "the nearer point holds it";
  ASSERT_EQ(secondLog.scheduledDelays.size(), 0u);

  ASSERT_EQ(first->_Stop(SndMusicCtxFade{}, -1), SND_Success);
  EXPECT_EQ(secondLog.scheduledDelays, std::vector<int32_t>{9000});
  EXPECT_EQ(renderer->GetNumPendingStateChanges(), 1u);

  ASSERT_EQ(second->_Stop(SndMusicCtxFade{}, -1), SND_Success);
  EXPECT_EQ(renderer->GetNumPendingStateChanges(), 0u);
  Frame();
  EXPECT_EQ(State(), kFirst) << "no music holds it any more";
}

TEST_F(MusicStateChangeTest, AChangeNoItemCanHoldIsAppliedAtOnce) {
  FakeMusicCtxLog& log = Log();
  FakeMusicCtx* const context = FakeMusicCtx::Start(log);
  ASSERT_NE(context, nullptr);
  context->syncDelay = 40000;
  context->refuseSchedule = true;
  SetState(kFirst);
  EXPECT_EQ(State(), kFirst);
  EXPECT_EQ(renderer->GetNumPendingStateChanges(), 0u);
}

struct TwoContexts {
  const char* name;
  std::optional<int32_t> first; // none: it follows nothing of the group
  std::optional<int32_t> second;
  bool atOnce;
};

const TwoContexts kTwoContexts[] = {
    {"OneFollowsNothing", std::nullopt, 40000, false},
    {"TheOtherFollowsNothing", 40000, std::nullopt, false},
    {"NeitherFollowsAnything", std::nullopt, std::nullopt, true},
    {"OneAppliesAtOnce", 0, 40000, true},
};

class StateWithTwoContexts : public MusicStateChangeTest, public ::testing::WithParamInterface<TwoContexts> {};

TEST_P(StateWithTwoContexts, OnlyMusicThatFollowsTheGroupHasASay) {
  const TwoContexts& c = GetParam();
  FakeMusicCtxLog& a = Log();
  FakeMusicCtxLog& b = Log();
  FakeMusicCtx* const first = FakeMusicCtx::Start(a);
  FakeMusicCtx* const second = FakeMusicCtx::Start(b);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first->syncDelay = c.first;
  second->syncDelay = c.second;
  SetState(kFirst);
  EXPECT_EQ(State(), c.atOnce ? kFirst : kOld);
  EXPECT_EQ(renderer->GetNumPendingStateChanges(), c.atOnce ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(States, StateWithTwoContexts, ::testing::ValuesIn(kTwoContexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicStateChangeTest, TheNearestPointOfThePlayingContextsWinsTheFirstOnATie) {
  FakeMusicCtxLog& a = Log();
  FakeMusicCtxLog& b = Log();
  FakeMusicCtxLog& c = Log();
  FakeMusicCtx* const far = FakeMusicCtx::Start(a);
  FakeMusicCtx* const nearOne = FakeMusicCtx::Start(b);
  FakeMusicCtx* const nearTwo = FakeMusicCtx::Start(c);
  far->syncDelay = 9000;
  nearOne->syncDelay = 4000;
  nearTwo->syncDelay = 4000;
  CSndMusicCtx* chosen = nullptr;
  CSndScheduledItem* item = nullptr;
  EXPECT_EQ(renderer->GetDelayedStateChangeData(kGroup, chosen, item), 4000 - 1024);
  // New contexts go to the head of the list: the last started is met first.
  EXPECT_EQ(chosen, nearTwo);
  static_cast<void>(nearOne);
}

} // namespace
} // namespace quill::test
