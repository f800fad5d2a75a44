// A play action carried out on a pending-action record against a node that records the
// request it is handed: every field of the request, a random fade drawn anew for each
// post, a target that is not loaded, and what the action gives back whatever the node
// answers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HierarchyItemSupport.h"
#include "platform/system/Random.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndPoolNew.h"
#include "support/sound/FrameFakes.h"
#include "tools/sound/SndActionItems.h"

namespace {

using quill::test::FakeFrameNode;
using quill::tools::ActionRecordItem;
using quill::tools::PlayActionParams;
using quill::tools::SndActionDesc;

constexpr SndUniqueID kAction = 600;
constexpr SndUniqueID kTarget = 41;

class PlayActionTest : public quill::test::HierarchyItemTest {
protected:
  void SetUp() override {
    HierarchyItemTest::SetUp();
    node = FakeFrameNode::Create(kTarget);
    gameObj = SndNew<CSndRegisteredObj>(g_DefaultPoolId, 9);
    const SndExternalSourceInfo info{123, 4, nullptr, nullptr, 0, 55};
    sources = SndExternalSourceArray::Create(&info, 1);
    ASSERT_NE(gameObj, nullptr);
    ASSERT_NE(sources, nullptr);
  }
  void TearDown() override {
    node->Release();
    gameObj->Release();
    sources->Release();
    HierarchyItemTest::TearDown();
  }

  // The action made from a writer-made item, as the bank reader makes it.
  CSndAction* MakePlay(const SndActionDesc& desc) {
    const auto item = ActionRecordItem(kAction, kSndActionPlay, desc);
    CSndAction* const action = CSndAction::Create(kSndActionPlay, kAction);
    EXPECT_NE(action, nullptr);
    EXPECT_EQ(action->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size())), SND_Success);
    return action;
  }

  // A record as the audio manager hands it over: bound to the game object, with the
  // post's words, sources and playing ID, launched 300 samples into its buffer.
  void Fill(SndPendingAction& record, CSndAction* action) {
    record.pAction = action;
    record.SetGameObject(gameObj);
    record.SetExternalSources(sources);
    record.customParams[0] = 11;
    record.customParams[1] = 22;
    record.customParams[2] = 33;
    record.playingID = 4242;
    record.sampleOffset = 300;
  }

  FakeFrameNode* node = nullptr;
  CSndRegisteredObj* gameObj = nullptr;
  SndExternalSourceArray* sources = nullptr;
};

TEST_F(PlayActionTest, TheRequestCarriesEveryFieldOfThePost) {
  CSndAction* const action = MakePlay({kTarget, 0, 0, 0, PlayActionParams({250, 0, 0, 6}, 77)});
  SndPendingAction record;
  Fill(record, action);
  EXPECT_EQ(action->Execute(record), SND_Success);
  ASSERT_EQ(node->plays.size(), 1u);
  const SndPlaybackParams& p = node->plays[0];
  EXPECT_EQ(p.continuousKind, 0u);
  EXPECT_EQ(p.pCreator, static_cast<CSndPlaybackInstanceAware*>(node));
  EXPECT_EQ(p.gameObj, gameObj);
  EXPECT_EQ(p.transitionMs, 250u);
  EXPECT_EQ(p.curve, 6u);
  EXPECT_EQ(p.customParams[0], 11u);
  EXPECT_EQ(p.customParams[1], 22u);
  EXPECT_EQ(p.customParams[2], 33u);
  EXPECT_EQ(p.pExternalSources, sources);
  EXPECT_EQ(p.playingID, 4242u);
  EXPECT_EQ(p.playHistory.depth, 0u);
  EXPECT_EQ(p.playHistory.continuousBits, 0u);
  EXPECT_EQ(p.startPaused, 0u);
  EXPECT_EQ(p.frameOffset, 300u);
  EXPECT_EQ(p.pContinuousContext, nullptr);
  EXPECT_EQ(p.continuationID, 0u);
  EXPECT_FALSE(p.motionInstance);
  EXPECT_TRUE(p.firstPlay);
  EXPECT_EQ(RefCount(*node), 1u) << "the node is given back";
  action->Release();
}

// Without a parameter block the play fades in over 0 ms along the linear curve, and an
// unbound record plays for no game object.
TEST_F(PlayActionTest, WithoutABlockThePlayHasNoFade) {
  CSndAction* const action = MakePlay({kTarget, 0, 0, 0, std::nullopt});
  SndPendingAction record;
  record.pAction = action;
  record.sampleOffset = 1023;
  EXPECT_EQ(action->Execute(record), SND_Success);
  ASSERT_EQ(node->plays.size(), 1u);
  EXPECT_EQ(node->plays[0].transitionMs, 0u);
  EXPECT_EQ(node->plays[0].curve, 4u);
  EXPECT_EQ(node->plays[0].gameObj, nullptr);
  EXPECT_EQ(node->plays[0].pExternalSources, nullptr);
  EXPECT_EQ(node->plays[0].frameOffset, 1023u);
  action->Release();
}

TEST_F(PlayActionTest, ARandomFadeIsDrawnAnewForEachPost) {
  CSndAction* const action = MakePlay({kTarget, 0, 0, 0, PlayActionParams({100, 0, 4000, 4}, 1)});
  std::vector<uint32_t> expected;
  plat::SRand(1234);
  for (int i = 0; i < 4; ++i) {
    expected.push_back(100u +
                       static_cast<uint32_t>(std::trunc(plat::Rand() * (1.0 / 32767.0) * 4000.0 + 0.5)));
  }
  plat::SRand(1234);
  for (int i = 0; i < 4; ++i) {
    SndPendingAction record;
    Fill(record, action);
    EXPECT_EQ(action->Execute(record), SND_Success);
  }
  ASSERT_EQ(node->plays.size(), 4u);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(node->plays[i].transitionMs, expected[i]) << "post " << i;
  }
  EXPECT_NE(node->plays[0].transitionMs, node->plays[1].transitionMs);
  action->Release();
}

TEST_F(PlayActionTest, ATargetNotLoadedGives15AndPlaysNothing) {
  CSndAction* const action = MakePlay({kTarget + 1, 0, 0, 0, PlayActionParams({100, 0, 4000, 4}, 1)});
  SndPendingAction record;
  Fill(record, action);
  plat::SRand(3);
  EXPECT_EQ(action->Execute(record), SND_IdNotFound);
  const int next = plat::Rand();
  plat::SRand(3);
  EXPECT_EQ(next, plat::Rand()) << "no fade was drawn";
  EXPECT_TRUE(node->plays.empty());
  action->Release();
}

struct NodeAnswer {
  const char* name;
  SNDRESULT result;
};

void PrintTo(const NodeAnswer& c, std::ostream* os) {
  *os << c.name;
}

class PlayAnswerTest : public PlayActionTest, public ::testing::WithParamInterface<NodeAnswer> {};

// Whatever the node answers is the action's result; the node and the request's hold on
// the external sources are given back in every case (a source array kept or freed twice
// shows in the pool count at the end, and to ASan).
TEST_P(PlayAnswerTest, TheNodeAndTheSourcesAreGivenBack) {
  node->playResult = GetParam().result;
  CSndAction* const action = MakePlay({kTarget, 0, 0, 0, std::nullopt});
  {
    SndPendingAction record;
    Fill(record, action);
    EXPECT_EQ(action->Execute(record), GetParam().result);
  }
  EXPECT_EQ(node->plays.size(), 1u);
  EXPECT_EQ(RefCount(*node), 1u);
  EXPECT_EQ(gameObj->AddRef(), 2u) << "only the test's reference is left";
  gameObj->Release();
  action->Release();
}

INSTANTIATE_TEST_SUITE_P(Answers, PlayAnswerTest,
                         ::testing::Values(NodeAnswer{"success", SND_Success},
                                           NodeAnswer{"failure", SND_Fail},
                                           NodeAnswer{"refused", SND_NotHandled},
                                           NodeAnswer{"out_of_memory", SND_InsufficientMemory}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
