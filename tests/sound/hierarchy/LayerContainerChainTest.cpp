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

class LayerContainerChainTest : public quill::test::ChainTest {
protected:
  LayerContainerChainTest() : ChainTest({kX, kY, kZ}) {}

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
};

TEST_F(LayerContainerChainTest, SeveralChildrenEachGoOnAndTheChainWaitsForTheLast) {
  CSndRandomSequenceContainer* const outer = Chain({kX, kY});
  ASSERT_EQ(PlayFirst(*outer), SND_Success);
  const auto* const layers = static_cast<CSndLayerContainer*>(containers[1]);
  ASSERT_NO_FATAL_FAILURE(ExpectTheChainWaitsForBoth(*outer, *layers, {kX, kY}, kZ));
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
