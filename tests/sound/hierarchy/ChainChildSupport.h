#pragma once
// A child of a container in a continuous chain, standing in for what would play: each
// play is logged as its playback instance would keep it (the request, with a reference
// on the chain's list it was handed), and a stop lets the lists go as its instances would.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "HierarchyFrameSupport.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndNodeActionParams.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/containers/CSndContinuationList.h"
#include "sound/hierarchy/containers/CSndMultiPlayNode.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/hierarchy/containers/SndContinuousContext.h"
#include "sound/hierarchy/nodes/CSndParameterNode.h"

namespace quill::test {

// A played item as its playback instance would keep it: the request, with a reference
// on the chain's list.
struct PlayedItem {
  SndUniqueID id = 0;
  SndPlaybackParams params;
  CSndContinuationList* list = nullptr;
  uint32_t listLevels = 0;
};

class ChainChild final : public CSndParameterNode {
public:
  ChainChild(SndUniqueID id, std::vector<PlayedItem>& log) : CSndParameterNode(id), m_log(log) {}
  static ChainChild* Create(SndUniqueID id, std::vector<PlayedItem>& log) {
    auto* const node = SndNew<ChainChild>(g_DefaultPoolId, id, log);
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
    return node;
  }
  uint32_t GetCategory() const override { return 3; }
  SNDRESULT ExecuteAction(const SndNodeActionParams& params) override {
    actions.push_back(params);
    if (params.kind != SndNodeActionKind::Stop) {
      return SND_Success;
    }
    // What plays of it stops at once: its instances let their lists go.
    for (PlayedItem& item : m_log) {
      if (item.id == GetID() && item.list != nullptr) {
        item.list->Release();
        item.list = nullptr;
      }
    }
    return SND_Success;
  }
  SNDRESULT Play(SndPlaybackParams& params) override {
    PlayedItem item{GetID(), params, nullptr, 0};
    if (params.pContinuousContext != nullptr && params.pContinuousContext->pList != nullptr) {
      item.list = params.pContinuousContext->pList;
      item.list->AddRef();
      item.listLevels = item.list->Count();
    }
    item.params.pContinuousContext = nullptr;
    m_log.push_back(item);
    return SND_Success;
  }

  std::vector<SndNodeActionParams> actions;

private:
  std::vector<PlayedItem>& m_log;
};

// A chain over logged children: the containers a test reads over them (let go from the
// front, so that an outer one lets its children go first), the chain's first play, and
// a played item's end asking the chain for the next.
class ChainTest : public HierarchyFrameTest {
protected:
  explicit ChainTest(std::vector<SndUniqueID> childIDs) : childIDs_(std::move(childIDs)) {}

  void SetUp() override {
    HierarchyFrameTest::SetUp();
    for (const SndUniqueID id : childIDs_) {
      children.push_back(ChainChild::Create(id, log));
    }
    object = Register(1);
  }
  void TearDown() override {
    Forget();
    for (CSndParentNode* container : containers) {
      container->RemoveAllChildren();
      container->Release();
    }
    for (ChainChild* child : children) {
      child->Release();
    }
    HierarchyFrameTest::TearDown();
  }

  // The plays logged so far are forgotten, with the lists they held.
  void Forget() {
    for (PlayedItem& item : log) {
      if (item.list != nullptr) {
        item.list->Release();
      }
    }
    log.clear();
  }

  SNDRESULT PlayFirst(CSndRandomSequenceContainer& container) {
    SndPlaybackParams params;
    params.gameObj = object;
    params.playingID = 5;
    return container.Play(params);
  }

  // A played item ends: the chain is asked for the next.
  SNDRESULT EndItem(CSndRandomSequenceContainer& container, size_t index) {
    PlayedItem& item = log[index];
    SndContinuousContext context;
    context.pList = item.list;
    SndPlaybackParams params = item.params;
    params.pContinuousContext = &context;
    return container.PlayAndContinue(params);
  }

  // The chain `outer` has just played the two children `both` at once through `node`:
  // each goes on on a list of its own naming the chain above, which goes on with `next`
  // only after the last of them has ended.
  void ExpectTheChainWaitsForBoth(CSndRandomSequenceContainer& outer, const CSndMultiPlayNode& node,
                                  const std::vector<SndUniqueID>& both, SndUniqueID next) {
    ASSERT_EQ(Played(), both);
    ASSERT_NE(log[0].list, nullptr);
    EXPECT_NE(log[0].list, log[1].list) << "each child goes on on a list of its own";
    EXPECT_EQ(log[0].listLevels, 1u) << "whose first level names the chain above";
    EXPECT_EQ(node.GetNumContinuationLists(), 1u) << "the chain above waits for both";
    EXPECT_EQ(EndItem(outer, 0), SND_NotHandled) << "Y still plays";
    Frame(10);
    Frame(1);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(EndItem(outer, 1), SND_Success) << "the last child's end lets the chain go on";
    Frame(10);
    Frame(1);
    EXPECT_EQ(Played(), (std::vector<SndUniqueID>{both[0], both[1], next}));
    EXPECT_EQ(node.GetNumContinuationLists(), 0u);
  }

  std::vector<SndUniqueID> Played() const {
    std::vector<SndUniqueID> ids;
    for (const PlayedItem& item : log) {
      ids.push_back(item.id);
    }
    return ids;
  }

  std::vector<PlayedItem> log;
  std::vector<ChainChild*> children;
  std::vector<CSndParentNode*> containers;
  CSndRegisteredObj* object = nullptr;

private:
  std::vector<SndUniqueID> childIDs_;
};

} // namespace quill::test
