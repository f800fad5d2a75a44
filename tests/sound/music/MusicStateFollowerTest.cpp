// What a follower of a state group (a music switch context following a state group is
// one) hears while playing music holds a change of that group until its sync point: the
// change when it is set, and nothing more when the held change is applied; the held
// change only moves the nodes' state offsets at the point.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "MusicTestSupport.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/hierarchy/CSndSwitchAware.h"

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
  ASSERT_EQ(log.scheduledDelays.size(), 1u) << "the music holds the change";
  EXPECT_EQ(State(), kOld);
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

} // namespace
} // namespace quill::test
