// Continuous play of random/sequence containers through the audio manager's frames:
// the first item plays at once on the chain's list, each item's end queues a
// play-and-continue action for the next (10240 samples later, or the container's delay),
// the chain ends with the container's passes, and a break reaching the waiting action
// cancels it or re-aims it at the next child of an outer container.
#include <gtest/gtest.h>

#include <vector>

#include "ChainChildSupport.h"
#include "HierarchyFrameSupport.h"
#include "sound/core/engine/SndNodeActionParams.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/containers/CSndContinuationList.h"
#include "sound/hierarchy/containers/CSndLayerContainer.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/hierarchy/containers/CSndSwitchContainer.h"
#include "sound/hierarchy/containers/SndContinuousContext.h"
#include "tools/sound/SndContainerItems.h"

namespace {

using quill::tools::SndRandomSequenceDesc;

constexpr SndUniqueID kOuter = 800;
constexpr SndUniqueID kInner = 801;
constexpr SndUniqueID kX = 41;
constexpr SndUniqueID kY = 42;
constexpr SndUniqueID kZ = 43;
constexpr SndUniqueID kW = 44;

using quill::test::PlayedItem;

class ContinuousChainTest : public quill::test::ChainTest {
protected:
  ContinuousChainTest() : ChainTest({kX, kY, kZ, kW}) {}

  CSndRandomSequenceContainer* Make(SndUniqueID id, const SndRandomSequenceDesc& desc) {
    const quill::tools::SndBankItemDesc item = quill::tools::RandomSequenceItem(id, desc);
    CSndRandomSequenceContainer* const container = CSndRandomSequenceContainer::Create(id, 0);
    EXPECT_EQ(
        container->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size()), false, false),
        SND_Success);
    containers.insert(containers.begin(), container); // the outer ones let their children go first
    return container;
  }
  // A switch container of `group` that follows its switch: X for value 1, Y for 2, nothing
  // for any other (no default package). Let go with the test's other containers.
  CSndSwitchContainer* FollowingSwitchOfXAndY(SndUniqueID id, uint32_t group) {
    quill::tools::SndSwitchContainerDesc desc;
    desc.groupID = group;
    desc.continuousValidation = true;
    desc.children = {kX, kY};
    desc.packages = {{1, {kX}}, {2, {kY}}};
    desc.childParams = {{kX, false, false, 1, 0, 0}, {kY, false, false, 1, 0, 0}};
    const quill::tools::SndBankItemDesc item = quill::tools::SwitchContainerItem(id, desc);
    CSndSwitchContainer* const switches = CSndSwitchContainer::Create(id);
    if (switches == nullptr) {
      return nullptr;
    }
    containers.push_back(switches);
    EXPECT_EQ(switches->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size()), false, false),
              SND_Success);
    return switches;
  }
  static SndRandomSequenceDesc Sequence(const std::vector<SndUniqueID>& ids, bool continuous) {
    SndRandomSequenceDesc desc;
    desc.playMode = 1;
    desc.continuous = continuous;
    desc.children = ids;
    for (SndUniqueID id : ids) {
      desc.playlist.push_back({id, 50});
    }
    return desc;
  }
  // The last played item ends: the chain is asked for the next.
  SNDRESULT EndLast(CSndRandomSequenceContainer& container) { return EndItem(container, log.size() - 1); }
  SNDRESULT PlayFor(CSndRandomSequenceContainer& container, CSndRegisteredObj* gameObj) {
    SndPlaybackParams params;
    params.gameObj = gameObj;
    params.playingID = 5;
    return container.Play(params);
  }
};

TEST_F(ContinuousChainTest, EachEndQueuesTheNextItemUntilThePassesAreDone) {
  SndRandomSequenceDesc desc = Sequence({kX, kY, kZ}, true);
  desc.loopCount = 1;
  CSndRandomSequenceContainer* const container = Make(kOuter, desc);
  ASSERT_EQ(PlayFirst(*container), SND_Success);
  ASSERT_EQ(Played(), (std::vector<SndUniqueID>{kX}));
  const PlayedItem& first = log[0];
  EXPECT_EQ(first.params.continuousKind, 1u);
  EXPECT_EQ(first.params.pCreator, container) << "the container makes the item's instance";
  EXPECT_EQ(first.params.playHistory.depth, 1u);
  EXPECT_EQ(first.params.playHistory.continuousBits, 0x1u);
  EXPECT_EQ(first.listLevels, 1u);

  ASSERT_EQ(EndLast(*container), SND_Success);
  Frame(10);
  EXPECT_EQ(log.size(), 1u) << "10240 samples are ten buffers: due in the frame that starts after them";
  Frame(1);
  ASSERT_EQ(Played(), (std::vector<SndUniqueID>{kX, kY}));
  EXPECT_EQ(log[1].params.playHistory.positions[0], 1u);
  EXPECT_EQ(log[1].params.continuousKind, 1u);
  EXPECT_EQ(log[1].params.playingID, 5u);

  ASSERT_EQ(EndLast(*container), SND_Success);
  Frame(10);
  Frame(1);
  EXPECT_EQ(Played(), (std::vector<SndUniqueID>{kX, kY, kZ}));
  EXPECT_EQ(EndLast(*container), SND_Fail) << "one pass only";
  EXPECT_TRUE(log.back().list->Empty());
  Frame(20);
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(ContinuousChainTest, TheDelayModeWaitsTheTransitionTime) {
  SndRandomSequenceDesc desc = Sequence({kX, kY}, true);
  desc.transitionMode = 3;
  desc.transitionTime = 500.0f; // 24000 samples: 23 buffers and 448 samples
  CSndRandomSequenceContainer* const container = Make(kOuter, desc);
  ASSERT_EQ(PlayFirst(*container), SND_Success);
  ASSERT_EQ(EndLast(*container), SND_Success);
  Frame(23);
  EXPECT_EQ(log.size(), 1u);
  Frame(1);
  EXPECT_EQ(Played(), (std::vector<SndUniqueID>{kX, kY}));
  EXPECT_EQ(log.back().params.frameOffset, 24000u - 23u * 1024u);
}

TEST_F(ContinuousChainTest, ABreakOfTheWalkedContainerCancelsTheWaitingItem) {
  CSndRandomSequenceContainer* const container = Make(kOuter, Sequence({kX, kY, kZ}, true));
  ASSERT_EQ(PlayFirst(*container), SND_Success);
  ASSERT_EQ(EndLast(*container), SND_Success);
  audio.StopPendingPlayActions(kOuter, object);
  Frame(20);
  EXPECT_EQ(Played(), (std::vector<SndUniqueID>{kX}));
}

TEST_F(ContinuousChainTest, ABreakOfAnInnerContainerReAimsTheWaitingItemAtTheOuterNextChild) {
  Make(kInner, Sequence({kX, kY}, true));
  CSndRandomSequenceContainer* const outer = Make(kOuter, Sequence({kInner, kW}, true));
  ASSERT_EQ(PlayFirst(*outer), SND_Success);
  ASSERT_EQ(Played(), (std::vector<SndUniqueID>{kX}));
  EXPECT_EQ(log[0].listLevels, 2u) << "the outer level and the inner one";
  EXPECT_EQ(log[0].params.playHistory.depth, 2u);
  ASSERT_EQ(EndLast(*outer), SND_Success); // Y waits
  audio.StopPendingPlayActions(kInner, object);
  Frame(10);
  Frame(1);
  ASSERT_EQ(Played(), (std::vector<SndUniqueID>{kX, kW})) << "the inner level went; the outer goes on";
  EXPECT_EQ(log[1].listLevels, 1u);
  EXPECT_EQ(log[1].params.playHistory.positions[0], 1u);
  EXPECT_EQ(EndLast(*outer), SND_Fail);
}

// A container that does not play continuously plays one child for its turn in a chain,
// the request passing through it: the chain above goes on after that child, and the
// step container's own place moves on for the next turn.
TEST_F(ContinuousChainTest, AStepContainerInAChainPlaysOneChildForItsTurn) {
  Make(kInner, Sequence({kX, kY}, false));
  SndRandomSequenceDesc desc = Sequence({kInner, kW}, true);
  desc.loopCount = 2;
  CSndRandomSequenceContainer* const outer = Make(kOuter, desc);
  ASSERT_EQ(PlayFirst(*outer), SND_Success);
  ASSERT_EQ(Played(), (std::vector<SndUniqueID>{kX}));
  EXPECT_EQ(log[0].listLevels, 1u) << "the step container adds no level";
  EXPECT_EQ(log[0].params.playHistory.depth, 2u);
  EXPECT_EQ(log[0].params.playHistory.continuousBits, 0x1u) << "its level is not continuous";
  EXPECT_EQ(log[0].params.pCreator, outer);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(EndLast(*outer), SND_Success);
    Frame(10);
    Frame(1);
  }
  EXPECT_EQ(Played(), (std::vector<SndUniqueID>{kX, kW, kY, kW}));
  EXPECT_EQ(EndLast(*outer), SND_Fail) << "two passes";
}

// The transition time's curve is read when a time is computed, never pushed to what
// plays; a negative sum gives 0.
TEST_F(ContinuousChainTest, TheTransitionTimeFollowsItsCurveForTheGameObject) {
  constexpr uint32_t kRtpc = 90;
  SndRandomSequenceDesc desc = Sequence({kX, kY}, true);
  desc.transitionTime = 200.0f;
  desc.node.curves = {
      quill::tools::LinearCurve(kRtpc, CSndRandomSequenceContainer::kTransitionTimeParam, 1, 2.0f)};
  CSndRandomSequenceContainer* const container = Make(kOuter, desc);
  ASSERT_TRUE(container->IsRTPCDriven(CSndRandomSequenceContainer::kTransitionTimeParam));
  ASSERT_TRUE(children[0]->IncrementActivityCount(kSndCountAllRoutes));
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kRtpc, 50.0f, object), SND_Success);
  EXPECT_FLOAT_EQ(container->GetTransitionTime(object), 1200.0f) << "200 ms and 1 s of the curve";
  EXPECT_FLOAT_EQ(container->GetTransitionTime(nullptr), 200.0f);
  EXPECT_TRUE(children[0]->actions.empty());
  children[0]->DecrementActivityCount(kSndCountAllRoutes);
}

// Once played, a change of the playlist's settings stops what plays of the container and
// drops its waiting items.
TEST_F(ContinuousChainTest, AChangeOfTheSettingsStopsWhatPlaysAndTheWaitingItems) {
  CSndRandomSequenceContainer* const container = Make(kOuter, Sequence({kX, kY, kZ}, true));
  container->SetAvoidRepeatCount(1);
  EXPECT_TRUE(children[0]->actions.empty()) << "not played yet";
  ASSERT_EQ(PlayFirst(*container), SND_Success);
  ASSERT_EQ(EndLast(*container), SND_Success);
  ASSERT_TRUE(children[0]->IncrementActivityCount(kSndCountAllRoutes)); // X plays
  container->SetTransitionMode(2);
  ASSERT_EQ(children[0]->actions.size(), 1u);
  EXPECT_EQ(children[0]->actions[0].kind, SndNodeActionKind::Stop);
  EXPECT_EQ(children[0]->actions[0].gameObj, nullptr);
  EXPECT_EQ(children[0]->actions[0].transitionMs, 0u);
  Frame(20);
  EXPECT_EQ(Played(), (std::vector<SndUniqueID>{kX})) << "Y no longer waits";
  children[0]->DecrementActivityCount(kSndCountAllRoutes);
}

// A switch container inside a chain: one child carries the chain on, no package lets
// the chain go on at once, several children each go on on a list of their own.
TEST_F(ContinuousChainTest, ASwitchContainerInAChainCarriesItOnOrLetsItGoOn) {
  constexpr SndUniqueID kSwitch = 802;
  constexpr uint32_t kGroup = 70;
  quill::tools::SndSwitchContainerDesc switchDesc;
  switchDesc.groupID = kGroup;
  switchDesc.children = {kX, kY};
  switchDesc.packages = {{1, {kX}}, {2, {kX, kY}}};
  const quill::tools::SndBankItemDesc item = quill::tools::SwitchContainerItem(kSwitch, switchDesc);
  CSndSwitchContainer* const switches = CSndSwitchContainer::Create(kSwitch);
  ASSERT_EQ(switches->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size()), false, false),
            SND_Success);
  SndRandomSequenceDesc outerDesc = Sequence({kSwitch, kZ}, true);
  outerDesc.resetEachPlay = true; // each run starts with the switch container
  CSndRandomSequenceContainer* const outer = Make(kOuter, outerDesc);

  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  ASSERT_EQ(PlayFirst(*outer), SND_Success);
  ASSERT_EQ(Played(), (std::vector<SndUniqueID>{kX}));
  EXPECT_EQ(log[0].listLevels, 1u) << "one child carries the chain on";
  ASSERT_EQ(EndLast(*outer), SND_Success);
  Frame(10);
  Frame(1);
  EXPECT_EQ(Played(), (std::vector<SndUniqueID>{kX, kZ}));

  Forget();
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 3, object), SND_Success);
  ASSERT_EQ(PlayFirst(*outer), SND_Success);
  EXPECT_TRUE(log.empty());
  Frame(10);
  Frame(1);
  EXPECT_EQ(Played(), (std::vector<SndUniqueID>{kZ})) << "no package: the chain went on with the next item";

  Forget();
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 2, object), SND_Success);
  ASSERT_EQ(PlayFirst(*outer), SND_Success);
  ASSERT_NO_FATAL_FAILURE(ExpectTheChainWaitsForBoth(*outer, *switches, {kX, kY}, kZ));

  // Two chains through the one container: each goes on after its own last child.
  Forget();
  CSndRegisteredObj* const other = Register(2);
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 2, other), SND_Success);
  ASSERT_EQ(PlayFor(*outer, object), SND_Success);
  ASSERT_EQ(PlayFor(*outer, other), SND_Success);
  ASSERT_EQ(Played(), (std::vector<SndUniqueID>{kX, kY, kX, kY}));
  EXPECT_EQ(switches->GetNumContinuationLists(), 2u);
  EXPECT_EQ(EndItem(*outer, 0), SND_NotHandled);
  EXPECT_EQ(EndItem(*outer, 2), SND_NotHandled);
  EXPECT_EQ(EndItem(*outer, 3), SND_Success) << "the second chain's last child";
  Frame(10);
  Frame(1);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[4].id, kZ);
  EXPECT_EQ(log[4].params.gameObj, other);
  EXPECT_EQ(EndItem(*outer, 1), SND_Success) << "the first chain's last child";
  Frame(10);
  Frame(1);
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[5].id, kZ);
  EXPECT_EQ(log[5].params.gameObj, object);
  Forget();
  switches->RemoveAllChildren();
  switches->Release();
}

// A switch container that follows its switch while it plays in a chain: a change swaps
// its child and the chain goes on after the new one; a change to a value without
// children lets the chain go on at once.
TEST_F(ContinuousChainTest, ASwitchChangeInAChainSwapsTheChildAndTheChainGoesOnAfterIt) {
  constexpr SndUniqueID kSwitch = 803;
  constexpr uint32_t kGroup = 71;
  CSndSwitchContainer* const switches = FollowingSwitchOfXAndY(kSwitch, kGroup);
  ASSERT_NE(switches, nullptr);
  SndRandomSequenceDesc outerDesc = Sequence({kSwitch, kZ}, true);
  outerDesc.resetEachPlay = true;
  CSndRandomSequenceContainer* const outer = Make(kOuter, outerDesc);

  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  ASSERT_EQ(PlayFirst(*outer), SND_Success);
  ASSERT_EQ(Played(), (std::vector<SndUniqueID>{kX}));
  EXPECT_EQ(log[0].listLevels, 1u) << "a child that may be swapped goes on on a list of its own";
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 2, object), SND_Success);
  ASSERT_EQ(Played(), (std::vector<SndUniqueID>{kX, kY}));
  ASSERT_EQ(children[0]->actions.size(), 1u);
  EXPECT_EQ(children[0]->actions[0].kind, SndNodeActionKind::Stop);
  EXPECT_EQ(log[0].list, nullptr) << "X stopped";
  Frame(11);
  EXPECT_EQ(log.size(), 2u) << "the chain waits for Y";
  EXPECT_EQ(EndItem(*outer, 1), SND_Success);
  Frame(10);
  Frame(1);
  EXPECT_EQ(Played(), (std::vector<SndUniqueID>{kX, kY, kZ}));

  switches->Stop(object, 0, 0, 4); // the container forgets the request it followed
  EXPECT_EQ(switches->GetNumActiveRequests(), 0u);
  Forget();
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  ASSERT_EQ(PlayFirst(*outer), SND_Success);
  ASSERT_EQ(Played(), (std::vector<SndUniqueID>{kX}));
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 3, object), SND_Success);
  EXPECT_EQ(log[0].list, nullptr) << "X stopped";
  Frame(10);
  Frame(1);
  EXPECT_EQ(Played(), (std::vector<SndUniqueID>{kX, kZ})) << "nothing to swap in: the chain went on";
  Forget();
  switches->Stop(object, 0, 0, 4);
}

// A switch container that follows its switch, played in a chain for a value that names
// no children, lets the chain go on with its next item, as one that does not follow its
// switch does; a later change of the value plays the new children for the play.
TEST_F(ContinuousChainTest, AFollowingSwitchContainerWithNothingToPlayLetsTheChainGoOn) {
  constexpr SndUniqueID kSwitch = 804;
  constexpr uint32_t kGroup = 72;
  CSndSwitchContainer* const switches = FollowingSwitchOfXAndY(kSwitch, kGroup); // nothing for 3
  ASSERT_NE(switches, nullptr);
  SndRandomSequenceDesc outerDesc = Sequence({kSwitch, kZ}, true);
  outerDesc.resetEachPlay = true;
  CSndRandomSequenceContainer* const outer = Make(kOuter, outerDesc);

  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 3, object), SND_Success);
  EXPECT_EQ(PlayFirst(*outer), SND_Success);
  EXPECT_TRUE(log.empty());
  Frame(10);
  Frame(1);
  EXPECT_EQ(Played(), (std::vector<SndUniqueID>{kZ})) << "the chain went on with the next item";
  EXPECT_EQ(switches->GetNumActiveRequests(), 1u) << "the play still follows the switch";
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  EXPECT_EQ(Played(), (std::vector<SndUniqueID>{kZ, kX}));
  switches->Stop(object, 0, 0, 4);
  EXPECT_EQ(switches->GetNumActiveRequests(), 0u);
}

// Where a switch container that follows its switch sits in a looping chain: an item of
// the chain itself, or a layer beside W (a layer container starts each of its children
// on a list of its own, made anew on every pass).
struct LoopingSwitchCase {
  const char* name;
  bool besideALayer;
};

class LoopingSwitchChainTest : public ContinuousChainTest,
                               public ::testing::WithParamInterface<LoopingSwitchCase> {};

// A looping chain that comes back to a switch container that follows its switch holds
// one play of it, not one per pass: a change of the value swaps its child once.
TEST_P(LoopingSwitchChainTest, HoldsOnePlayOfTheSwitchContainer) {
  constexpr SndUniqueID kSwitch = 805;
  constexpr SndUniqueID kLayers = 806;
  constexpr uint32_t kGroup = 73;
  CSndSwitchContainer* const switches = FollowingSwitchOfXAndY(kSwitch, kGroup);
  ASSERT_NE(switches, nullptr);
  SndUniqueID first = kSwitch;
  std::vector<SndUniqueID> onePass = {kX};
  if (GetParam().besideALayer) {
    quill::tools::SndLayerContainerDesc layerDesc;
    layerDesc.children = {kSwitch, kW};
    const quill::tools::SndBankItemDesc layerItem = quill::tools::LayerContainerItem(kLayers, layerDesc);
    CSndLayerContainer* const layers = CSndLayerContainer::Create(kLayers);
    ASSERT_NE(layers, nullptr);
    containers.insert(containers.begin(), layers);
    ASSERT_EQ(layers->ReadFromBank(layerItem.body.data(), static_cast<uint32_t>(layerItem.body.size()), false,
                                   false),
              SND_Success);
    first = kLayers;
    onePass = {kX, kW};
  }
  SndRandomSequenceDesc outerDesc = Sequence({first, kZ}, true);
  outerDesc.loopCount = 0; // for ever
  CSndRandomSequenceContainer* const outer = Make(kOuter, outerDesc);

  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 1, object), SND_Success);
  ASSERT_EQ(PlayFirst(*outer), SND_Success);
  std::vector<SndUniqueID> expected = onePass;
  for (int pass = 0; pass < 3; ++pass) {
    const size_t passStart = log.size() - onePass.size();
    for (size_t i = passStart; i < log.size(); ++i) {
      ASSERT_EQ(EndItem(*outer, i), i + 1 < log.size() ? SND_NotHandled : SND_Success);
    }
    Frame(10);
    Frame(1);
    ASSERT_EQ(EndLast(*outer), SND_Success); // Z ends: the first item again
    Frame(10);
    Frame(1);
    expected.push_back(kZ);
    expected.insert(expected.end(), onePass.begin(), onePass.end());
  }
  ASSERT_EQ(Played(), expected);
  EXPECT_EQ(switches->GetNumActiveRequests(), 1u) << "one play held for the chain";
  ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kGroup, 2, object), SND_Success);
  expected.push_back(kY);
  EXPECT_EQ(Played(), expected) << "Y once";
  switches->Stop(object, 0, 0, 4);
  EXPECT_EQ(switches->GetNumActiveRequests(), 0u);
  Forget();
}

INSTANTIATE_TEST_SUITE_P(Chains, LoopingSwitchChainTest,
                         ::testing::Values(LoopingSwitchCase{"InTheChain", false},
                                           LoopingSwitchCase{"BesideALayer", true}),
                         [](const ::testing::TestParamInfo<LoopingSwitchCase>& info) {
                           return info.param.name;
                         });

} // namespace
