// Continuation lists and the bookkeeping of the containers that open sub-chains on them:
// the levels a list holds and what they keep referenced, a container shared by two
// chains counting each list's children apart and handing a list back only when the last
// of them has ended, and a list that goes withdrawing its sub-chains.
#include <gtest/gtest.h>

#include "NodeTestSupport.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/hierarchy/containers/CSndContinuationList.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/hierarchy/containers/CSndSwitchContainer.h"
#include "sound/hierarchy/containers/SndContinuousContext.h"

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
  // Two children on the first chain, one on the second: each child its own list.
  CSndContinuationList* firstA = nullptr;
  CSndContinuationList* firstB = nullptr;
  CSndContinuationList* secondA = nullptr;
  ASSERT_EQ(switches->OpenSubChain(first, firstA), SND_Success);
  ASSERT_EQ(switches->OpenSubChain(first, firstB), SND_Success);
  ASSERT_EQ(switches->OpenSubChain(second, secondA), SND_Success);
  EXPECT_NE(firstA, firstB);
  EXPECT_EQ(switches->GetNumContinuationLists(), 2u);
  EXPECT_EQ(switches->GetContinuationCount(first), 2u);
  EXPECT_EQ(switches->GetContinuationCount(second), 1u);
  EXPECT_EQ(first->Count(), 1u) << "the chain above is left as it was";
  ASSERT_EQ(firstA->Count(), 1u);
  EXPECT_EQ(firstA->Last()->pMultiPlayNode, switches);
  EXPECT_EQ(firstA->Last()->pSubList, first) << "the child's first level names the chain above";
  EXPECT_EQ(firstA->Last()->loop.count, 3u) << "the level takes the loop of the one above";
  EXPECT_EQ(firstA->Last()->loop.flags, SndLoopRecord::kLooping);

  EXPECT_EQ(firstA->ReleaseLevel(), nullptr) << "one child still plays on the first chain";
  EXPECT_TRUE(firstA->Empty());
  CSndContinuationList* const secondBack = secondA->ReleaseLevel();
  EXPECT_EQ(secondBack, second) << "the other chain goes on";
  CSndContinuationList* const firstBack = firstB->ReleaseLevel();
  EXPECT_EQ(firstBack, first);
  EXPECT_EQ(switches->ReleaseContinuationList(first), nullptr) << "no longer recorded";
  EXPECT_EQ(switches->GetNumContinuationLists(), 0u);
  for (CSndContinuationList* list : {firstBack, secondBack, firstA, firstB, secondA, first, second}) {
    list->Release(); // the handed-back references, the children's and the callers'
  }
}

// A child stopped before its end leaves the count; the last one stopped lets the chain
// go without going on.
TEST_F(ContinuationListTest, AChildListThatGoesWithdrawsItsChildAndLetsItsContainersGo) {
  CSndContinuationList* const chain = Chain(SndLoopRecord{});
  CSndContinuationList* first = nullptr;
  CSndContinuationList* second = nullptr;
  ASSERT_EQ(switches->OpenSubChain(chain, first), SND_Success);
  ASSERT_EQ(switches->OpenSubChain(chain, second), SND_Success);
  EXPECT_EQ(RefCount(*switches), 3u);
  EXPECT_EQ(first->Release(), 0u);
  EXPECT_EQ(switches->GetContinuationCount(chain), 1u) << "one child withdrawn";
  EXPECT_EQ(RefCount(*switches), 2u);
  CSndContinuationList* const back = second->ReleaseLevel();
  EXPECT_EQ(back, chain) << "the child left goes on with the chain";
  back->Release();
  EXPECT_EQ(second->Release(), 0u);

  ASSERT_EQ(switches->OpenSubChain(chain, first), SND_Success);
  EXPECT_EQ(first->Release(), 0u);
  EXPECT_EQ(switches->GetNumContinuationLists(), 0u) << "withdrawn from the container";
  EXPECT_EQ(RefCount(*switches), 1u);
  EXPECT_EQ(chain->Release(), 0u);
  EXPECT_EQ(RefCount(*sequence), 1u);
}

TEST_F(ContinuationListTest, ASubChainNeedsAList) {
  CSndContinuationList* sub = nullptr;
  EXPECT_EQ(switches->OpenSubChain(nullptr, sub), SND_InsufficientMemory);
  EXPECT_EQ(sub, nullptr);
  EXPECT_EQ(switches->GetNumContinuationLists(), 0u);
  CSndContinuationList* const empty = CSndContinuationList::Create();
  ASSERT_EQ(switches->OpenSubChain(empty, sub), SND_Success);
  EXPECT_EQ(sub->Last()->loop.count, 1u) << "a first level plays once";
  EXPECT_EQ(sub->Last()->loop.flags, 0u);
  sub->Release();
  empty->Release();
}

// The end of a child that no instance hands on: the chain goes on only after the last.
TEST_F(ContinuationListTest, ContinueAfterChildGoesOnWithTheChainAfterTheLastChild) {
  CSndContinuationList* const chain = Chain(SndLoopRecord{});
  CSndContinuationList* first = nullptr;
  CSndContinuationList* second = nullptr;
  ASSERT_EQ(switches->OpenSubChain(chain, first), SND_Success);
  ASSERT_EQ(switches->OpenSubChain(chain, second), SND_Success);
  SndContinuousContext context;
  context.pList = chain;
  SndPlaybackParams params;
  params.continuousKind = 1;
  params.pContinuousContext = &context;
  EXPECT_EQ(switches->ContinueAfterChild(params), SND_Success);
  EXPECT_EQ(switches->GetContinuationCount(chain), 1u);
  EXPECT_EQ(chain->Count(), 1u) << "not walked while a child remains";
  // The last: the chain is walked; its sequence has nothing left, so it ends.
  EXPECT_EQ(switches->ContinueAfterChild(params), SND_Fail);
  EXPECT_TRUE(chain->Empty());
  EXPECT_EQ(switches->GetNumContinuationLists(), 0u);
  SndPlaybackParams none;
  EXPECT_EQ(switches->ContinueAfterChild(none), SND_Fail) << "no chain";
  first->Release();
  second->Release();
  chain->Release();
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
