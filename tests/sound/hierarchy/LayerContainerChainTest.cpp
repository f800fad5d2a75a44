// A layer container inside a continuous chain of a random/sequence container: several
// children each go on on a list of their own naming the chain above, which goes on after
// the last of them; a single child carries the chain on, and a container with nothing to
// play lets the chain go on with the next item.
#include <gtest/gtest.h>

#include <vector>

#include "ChainChildSupport.h"
#include "HierarchyFrameSupport.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/containers/CSndContinuationList.h"
#include "sound/hierarchy/containers/CSndLayerContainer.h"
#include "sound/hierarchy/containers/CSndRandomSequenceContainer.h"
#include "sound/hierarchy/containers/SndContinuousContext.h"
#include "tools/sound/SndContainerItems.h"

namespace {

constexpr SndUniqueID kOuter = 800;
constexpr SndUniqueID kLayers = 802;
constexpr SndUniqueID kX = 41;
constexpr SndUniqueID kY = 42;
constexpr SndUniqueID kZ = 43;

using quill::test::ChainChild;
using quill::test::PlayedItem;

class LayerContainerChainTest : public quill::test::HierarchyFrameTest {
protected:
  void SetUp() override {
    HierarchyFrameTest::SetUp();
    for (SndUniqueID id : {kX, kY, kZ}) {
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

  void Forget() {
    for (PlayedItem& item : log) {
      if (item.list != nullptr) {
        item.list->Release();
      }
    }
    log.clear();
  }

  // The layer container with these children, first in a continuous sequence before Z.
  CSndRandomSequenceContainer* Chain(const std::vector<SndUniqueID>& layered) {
    quill::tools::SndLayerContainerDesc layerDesc;
    layerDesc.children = layered;
    const quill::tools::SndBankItemDesc layerItem = quill::tools::LayerContainerItem(kLayers, layerDesc);
    CSndLayerContainer* const layers = CSndLayerContainer::Create(kLayers);
    EXPECT_EQ(layers->ReadFromBank(layerItem.body.data(), static_cast<uint32_t>(layerItem.body.size()), false,
                                   false),
              SND_Success);
    quill::tools::SndRandomSequenceDesc desc;
    desc.playMode = 1;
    desc.continuous = true;
    desc.resetEachPlay = true;
    desc.children = {kLayers, kZ};
    desc.playlist = {{kLayers, 50}, {kZ, 50}};
    const quill::tools::SndBankItemDesc item = quill::tools::RandomSequenceItem(kOuter, desc);
    CSndRandomSequenceContainer* const outer = CSndRandomSequenceContainer::Create(kOuter, 0);
    EXPECT_EQ(outer->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size()), false, false),
              SND_Success);
    containers = {outer, layers}; // the outer one lets its children go first
    return outer;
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

  SNDRESULT PlayFirst(CSndRandomSequenceContainer& container) {
    SndPlaybackParams params;
    params.gameObj = object;
    params.playingID = 5;
    return container.Play(params);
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
};

TEST_F(LayerContainerChainTest, SeveralChildrenEachGoOnAndTheChainWaitsForTheLast) {
  CSndRandomSequenceContainer* const outer = Chain({kX, kY});
  ASSERT_EQ(PlayFirst(*outer), SND_Success);
  ASSERT_EQ(Played(), (std::vector<SndUniqueID>{kX, kY}));
  ASSERT_NE(log[0].list, nullptr);
  EXPECT_NE(log[0].list, log[1].list) << "each child goes on on a list of its own";
  EXPECT_EQ(log[0].listLevels, 1u) << "whose first level names the chain above";
  auto* const layers = static_cast<CSndLayerContainer*>(containers[1]);
  EXPECT_EQ(layers->GetNumContinuationLists(), 1u) << "the chain above waits for both";
  EXPECT_EQ(EndItem(*outer, 0), SND_NotHandled) << "Y still plays";
  Frame(10);
  Frame(1);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(EndItem(*outer, 1), SND_Success) << "the last child's end lets the chain go on";
  Frame(10);
  Frame(1);
  EXPECT_EQ(Played(), (std::vector<SndUniqueID>{kX, kY, kZ}));
  EXPECT_EQ(layers->GetNumContinuationLists(), 0u);
}

TEST_F(LayerContainerChainTest, OneChildCarriesTheChainOn) {
  CSndRandomSequenceContainer* const outer = Chain({kX});
  ASSERT_EQ(PlayFirst(*outer), SND_Success);
  ASSERT_EQ(Played(), (std::vector<SndUniqueID>{kX}));
  EXPECT_EQ(log[0].listLevels, 1u) << "the chain's own list";
}

TEST_F(LayerContainerChainTest, NothingToPlayLetsTheChainGoOn) {
  CSndRandomSequenceContainer* const outer = Chain({});
  ASSERT_EQ(PlayFirst(*outer), SND_Success);
  EXPECT_TRUE(log.empty());
  Frame(10);
  Frame(1);
  EXPECT_EQ(Played(), (std::vector<SndUniqueID>{kZ}));
}

} // namespace
