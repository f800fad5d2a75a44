// Continuation lists and the bookkeeping of the containers that open sub-chains on them:
// the levels a list holds and what they keep referenced, a container shared by two
// chains counting each list's children apart and handing a list back only when the last
// of them has ended, and a list that goes withdrawing its sub-chains.
#include <gtest/gtest.h>

#include "NodeTestSupport.h"
#include "sound/hierarchy/containers/CSndContinuationList.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/hierarchy/containers/CSndSwitchContainer.h"

namespace {

class ContinuationListTest : public quill::test::NodeTest {
protected:
  void SetUp() override {
    NodeTest::SetUp();
    switches = CSndSwitchContainer::Create(700);
    sequence = CSndRandomSequenceContainer::Create(701, 1);
    ASSERT_NE(switches, nullptr);
    ASSERT_NE(sequence, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(switches->Release(), 0u) << "no list holds it any more";
    EXPECT_EQ(sequence->Release(), 0u);
    NodeTest::TearDown();
  }
  // A chain walking the sequence container with that loop record.
  CSndContinuationList* Chain(SndLoopRecord loop) {
    CSndContinuationList* const list = CSndContinuationList::Create();
    SndContinueListItem* const item = list->Append();
    item->pContainer = sequence;
    sequence->AddRef();
    item->loop = loop;
    return list;
  }

  CSndSwitchContainer* switches = nullptr;
  CSndRandomSequenceContainer* sequence = nullptr;
};

TEST_F(ContinuationListTest, AContainerSharedByTwoChainsContinuesEachWhenItsLastChildEnds) {
  CSndContinuationList* const first = Chain(SndLoopRecord::FromLoopCount(3));
  CSndContinuationList* const second = Chain(SndLoopRecord{});
  CSndContinuationList* firstSub = nullptr;
  CSndContinuationList* secondSub = nullptr;
  ASSERT_EQ(switches->OpenSubChain(first, firstSub), SND_Success);
  ASSERT_EQ(switches->AddContinuationList(firstSub), SND_Success); // two children on it
  ASSERT_EQ(switches->OpenSubChain(second, secondSub), SND_Success);
  EXPECT_EQ(switches->GetNumContinuationLists(), 2u);
  EXPECT_EQ(switches->GetContinuationCount(firstSub), 2u);
  EXPECT_EQ(switches->GetContinuationCount(secondSub), 1u);
  ASSERT_EQ(first->Count(), 2u);
  EXPECT_EQ(first->Last()->pMultiPlayNode, switches);
  EXPECT_EQ(first->Last()->loop.count, 3u) << "the level takes the loop of the one above";
  EXPECT_EQ(first->Last()->loop.flags, SndLoopRecord::kLooping);

  EXPECT_EQ(switches->ReleaseContinuationList(firstSub), nullptr) << "one child still plays on it";
  EXPECT_EQ(switches->ReleaseContinuationList(secondSub), secondSub) << "the other chain goes on";
  EXPECT_EQ(switches->ReleaseContinuationList(firstSub), firstSub);
  EXPECT_EQ(switches->ReleaseContinuationList(firstSub), nullptr) << "no longer recorded";
  EXPECT_EQ(switches->GetNumContinuationLists(), 0u);
  for (CSndContinuationList* list : {firstSub, firstSub, secondSub, secondSub, first, second}) {
    list->Release(); // the handed-back references and the callers'
  }
}

TEST_F(ContinuationListTest, AListThatGoesWithdrawsItsSubChainsAndLetsItsContainersGo) {
  CSndContinuationList* const chain = Chain(SndLoopRecord{});
  CSndContinuationList* sub = nullptr;
  ASSERT_EQ(switches->OpenSubChain(chain, sub), SND_Success);
  sub->Release();
  EXPECT_EQ(RefCount(*sequence), 2u);
  EXPECT_EQ(RefCount(*switches), 2u);
  EXPECT_EQ(chain->Release(), 0u);
  EXPECT_EQ(switches->GetNumContinuationLists(), 0u) << "withdrawn from the container";
  EXPECT_EQ(RefCount(*sequence), 1u);
  EXPECT_EQ(RefCount(*switches), 1u);
}

TEST_F(ContinuationListTest, ASubChainNeedsAList) {
  CSndContinuationList* sub = nullptr;
  EXPECT_EQ(switches->OpenSubChain(nullptr, sub), SND_InsufficientMemory);
  EXPECT_EQ(sub, nullptr);
  CSndContinuationList* const empty = CSndContinuationList::Create();
  ASSERT_EQ(switches->OpenSubChain(empty, sub), SND_Success);
  EXPECT_EQ(empty->Last()->loop.count, 1u) << "a first level plays once";
  EXPECT_EQ(empty->Last()->loop.flags, 0u);
  sub->Release();
  empty->Release();
}

TEST_F(ContinuationListTest, PoppingALevelDestroysItsState) {
  CSndContinuationList* const chain = Chain(SndLoopRecord{});
  SndContinueListItem* const second = chain->Append();
  second->pContainer = sequence;
  sequence->AddRef();
  ASSERT_EQ(sequence->AddPlaylistItem(41, 50), SND_Success);
  ASSERT_EQ(sequence->AddPlaylistItem(42, 50), SND_Success);
  uint16_t index = 0;
  SndUniqueID id = 0;
  EXPECT_EQ(sequence->GetNextToPlayContinuous(nullptr, index, id, second->pState, second->loop), nullptr);
  EXPECT_NE(second->pState, nullptr);
  chain->Pop();
  EXPECT_EQ(chain->Count(), 1u);
  EXPECT_EQ(RefCount(*sequence), 2u);
  chain->Clear();
  EXPECT_TRUE(chain->Empty());
  EXPECT_EQ(chain->Release(), 0u);
}

} // namespace
