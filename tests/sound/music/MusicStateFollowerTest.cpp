// What a follower of a state group (a music switch context following a state group is
// one) hears while playing music holds a change of that group until its sync point: the
// change when it is set, and nothing more when the held change is applied; the held
// change only moves the nodes' state offsets at the point.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "MusicTestSupport.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/hierarchy/CSndSwitchAware.h"
#include "sound/music/engine/CSndMusicSwitchCtx.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/CSndMusicSwitchContainer.h"
#include "tools/sound/SndMusicItems.h"

namespace quill::test {
namespace {

constexpr uint32_t kOld = 1;
constexpr uint32_t kNew = 2;

class Follower final : public CSndSwitchAware {
public:
  void SetSwitch(uint32_t switchID, CSndRegisteredObj* gameObj) override {
    heard.emplace_back(switchID, gameObj);
  }

  std::vector<std::pair<uint32_t, CSndRegisteredObj*>> heard;
};

class MusicStateFollowerTest : public MusicFrameTest {
protected:
  void SetUp() override {
    MusicFrameTest::SetUp();
    g_pStateMgr->SetStateInternal(kGroup, kOld, true, true);
    ASSERT_EQ(g_pStateMgr->RegisterSwitch(&follower, kGroup), SND_Success);
  }
  void TearDown() override {
    g_pStateMgr->UnregisterSwitch(&follower);
    MusicFrameTest::TearDown();
  }

  Follower follower;
};

TEST_F(MusicStateFollowerTest, HearsAHeldChangeWhenSetAndNotAgainWhenItIsApplied) {
  FakeMusicCtxLog& log = Log();
  FakeMusicCtx* const context = FakeMusicCtx::Start(log);
  ASSERT_NE(context, nullptr);
  context->syncDelay = 3 * 1024 + 10;
  SetState(kNew);
  const std::vector<std::pair<uint32_t, CSndRegisteredObj*>> once = {{kNew, nullptr}};
  EXPECT_EQ(follower.heard, once) << "told at once, for every game object";

  Frame(3); // the point: the change goes to the queue, for the next frame's messages
  EXPECT_EQ(State(), kOld);
  Frame();
  EXPECT_EQ(State(), kNew) << "applied at its point";
  EXPECT_EQ(follower.heard, once) << "the applied change tells nobody again";
}

TEST_F(MusicStateFollowerTest, HearsAChangeNoMusicHoldsOnce) {
  SetState(kNew);
  EXPECT_EQ(State(), kNew);
  const std::vector<std::pair<uint32_t, CSndRegisteredObj*>> once = {{kNew, nullptr}};
  EXPECT_EQ(follower.heard, once);
  SetState(kNew);
  EXPECT_EQ(follower.heard, once) << "the same state again is no change";
}

// A music switch context following the state group, with one segment for each of the
// two states, made as a bank would make them.
class MusicStateSwitchTest : public MusicStateFollowerTest {
protected:
  static constexpr SndUniqueID kOldMusic = 9110;
  static constexpr SndUniqueID kNewMusic = 9210;
  static constexpr SndUniqueID kSwitch = 9310;

  void SetUp() override {
    MusicStateFollowerTest::SetUp();
    const SndMusicMarker markers[] = {{1, 0}, {2, 96000}};
    for (const SndUniqueID id : {kOldMusic, kNewMusic}) {
      CSndMusicSegment* const segment = CSndMusicSegment::Create(id);
      ASSERT_NE(segment, nullptr);
      ASSERT_TRUE(segment->SetMarkers(markers, 2));
      segment->SetDuration(96000);
      segments.push_back(segment);
    }
    tools::SndMusicSwitchDesc desc;
    desc.music.children = {kOldMusic, kNewMusic};
    desc.groupType = 1;
    desc.groupID = kGroup;
    desc.pairs = {{kOld, kOldMusic}, {kNew, kNewMusic}};
    container = CSndMusicSwitchContainer::Create(kSwitch);
    ASSERT_NE(container, nullptr);
    const tools::SndBankItemDesc item = tools::MusicSwitchItem(kSwitch, desc);
    ASSERT_EQ(container->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size()), false),
              SND_Success);
  }
  void TearDown() override {
    if (container != nullptr) {
      container->RemoveAllChildren();
      container->Release();
    }
    for (CSndMusicSegment* segment : segments) {
      segment->Release();
    }
    MusicStateFollowerTest::TearDown();
  }

  CSndMusicSwitchCtx* StartSwitch() {
    auto* const context = SndNew<CSndMusicSwitchCtx>(g_DefaultPoolId, *container, nullptr);
    EXPECT_EQ(context->Init(nullptr, SndPlaybackInstanceUserParams{}), SND_Success);
    context->HoldUntilEnd();
    EXPECT_EQ(context->_Play(SndMusicCtxFade{}, 0), SND_Success);
    return context;
  }

  std::vector<CSndMusicSegment*> segments;
  CSndMusicSwitchContainer* container = nullptr;
};

// A music switch context following the state group hears the new state when it is set
// and lines its transition up by its own rule (here the exit cue), whatever the nodes'
// state offsets wait for.
TEST_F(MusicStateSwitchTest, AMusicSwitchContextHearsTheStateWhenItIsSet) {
  CSndMusicSwitchCtx* const context = StartSwitch();
  Frame(2);
  EXPECT_EQ(context->GetActiveNode(), segments[0]);

  SetState(kNew);
  EXPECT_EQ(context->GetCurrentSwitch(), kNew) << "the context heard it when it was set";
  EXPECT_EQ(context->GetNumPendingTransitions(), 1u) << "and follows its own rule (the exit cue)";
  Frame(3);
  EXPECT_EQ(context->GetNumPendingTransitions(), 1u) << "nothing rescheduled";
  EXPECT_FALSE(context->HasDeferredSwitch());
}

// The game's own form of a state change that passes the music's handler by still moves
// the music that follows the group: the state and the music would disagree for good.
TEST_F(MusicStateSwitchTest, AChangePassingTheHandlerByReachesTheMusic) {
  CSndMusicSwitchCtx* const context = StartSwitch();
  Frame(2);
  ASSERT_EQ(context->GetCurrentSwitch(), kOld);

  ASSERT_EQ(SND::SoundEngine::SetStateInternal(kGroup, kNew, false, true), SND_Success);
  Frame();
  EXPECT_EQ(State(), kNew);
  EXPECT_EQ(context->GetCurrentSwitch(), kNew);
  EXPECT_EQ(follower.heard, (std::vector<std::pair<uint32_t, CSndRegisteredObj*>>{{kNew, nullptr}}));
}

// Music of the group that starts while other music holds a change of it starts on the
// state the followers were told, not on the one the nodes' offsets still show.
TEST_F(MusicStateSwitchTest, MusicStartedWhileAChangeIsHeldFollowsIt) {
  FakeMusicCtxLog& log = Log();
  FakeMusicCtx* const holder = FakeMusicCtx::Start(log);
  ASSERT_NE(holder, nullptr);
  holder->syncDelay = 3 * 1024 + 10;
  SetState(kNew);
  ASSERT_EQ(State(), kOld) << "held";

  CSndMusicSwitchCtx* const context = StartSwitch();
  Frame(4); // the point: the change goes to the queue, for the next frame's messages
  Frame();
  ASSERT_EQ(State(), kNew) << "applied at its point";
  EXPECT_EQ(context->GetCurrentSwitch(), kNew);
}

// A return to the applied state while music holds a change away from it: the followers
// heard the held change, so they hear the return too, or the music would stay on a state
// the group has left.
TEST_F(MusicStateSwitchTest, AReturnToTheAppliedStateWhileAChangeIsHeldReachesTheMusic) {
  FakeMusicCtxLog& log = Log();
  FakeMusicCtx* const holder = FakeMusicCtx::Start(log);
  ASSERT_NE(holder, nullptr);
  CSndMusicSwitchCtx* const context = StartSwitch();
  Frame(2);
  holder->syncDelay = 3 * 1024 + 10;
  SetState(kNew);
  ASSERT_EQ(State(), kOld) << "held";
  ASSERT_EQ(context->GetCurrentSwitch(), kNew);

  holder->syncDelay.reset(); // the music no longer waits: the return applies at once
  SetState(kOld);
  EXPECT_EQ(State(), kOld);
  EXPECT_TRUE(context->HasDeferredSwitch()) << "kept until the move to the held state's music is made";
  Frame(100); // past the exit cue, where that move is made
  EXPECT_EQ(State(), kOld);
  EXPECT_EQ(context->GetCurrentSwitch(), kOld);
  EXPECT_FALSE(context->HasDeferredSwitch());
}

} // namespace
} // namespace quill::test
