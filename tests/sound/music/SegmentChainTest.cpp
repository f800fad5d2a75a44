// A chain walks at most 64 items in one frame: past them the walk stops (the items left
// keep their times) and its owner hears that its playlist ends; the item whose sync point
// falls in the frame becomes the current one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MusicNodeSupport.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndMusicCtx.h"
#include "sound/music/engine/CSndScheduledItem.h"

namespace quill::test {
namespace {

class OwnerCtx final : public CSndMusicCtx {
public:
  OwnerCtx() : CSndMusicCtx(nullptr) {}
  SNDRESULT GetPlayingSegmentInfo(SndSegmentInfo& info) override {
    info = {};
    return SND_Success;
  }
  void ProcessFrame(uint32_t) override {}
  CSndParameterNodeBase* GetPlayingNode() const override { return nullptr; }
  void OnItemCurrent(CSndScheduledItem& item) override { current.push_back(&item); }
  void OnPlaylistEnds() override { ++ends; }

  std::vector<CSndScheduledItem*> current;
  int ends = 0;
};

class SegmentChainTest : public MusicNodeTest {
protected:
  void TearDown() override {
    chain.Clear();
    MusicNodeTest::TearDown();
  }
  // `count` empty items, the n-th n frames away.
  void Items(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      auto* const item = SndNew<CSndScheduledItem>(g_DefaultPoolId, 0xFFFFFFFFu, nullptr);
      item->SetTimeToSync(static_cast<int32_t>(i * 1024));
      chain.Append(*item);
      items.push_back(item);
    }
  }

  CSndSegmentChain chain;
  std::vector<CSndScheduledItem*> items;
};

TEST_F(SegmentChainTest, AtMost64ItemsAreWalkedInAFrameAndTheOwnerHearsThePlaylistEnd) {
  Items(70);
  OwnerCtx owner;
  chain.ProcessFrame(1024, owner);
  EXPECT_EQ(owner.ends, 1);
  ASSERT_EQ(owner.current.size(), 1u);
  EXPECT_EQ(owner.current[0], items[0]);
  EXPECT_EQ(chain.pCurrent, items[0]);
  // Walked items moved one frame nearer; the 65th on did not move.
  EXPECT_EQ(items[1]->GetTimeToSync(), 0);
  EXPECT_EQ(items[63]->GetTimeToSync(), 62 * 1024);
  EXPECT_EQ(items[64]->GetTimeToSync(), 64 * 1024);
  EXPECT_EQ(items[69]->GetTimeToSync(), 69 * 1024);
}

TEST_F(SegmentChainTest, PassedItemsGoExceptTheCurrentAndTheLast) {
  Items(3);
  OwnerCtx owner;
  chain.ProcessFrame(1024, owner); // item 0 current
  chain.ProcessFrame(1024, owner); // item 1 current: item 0 passed and goes
  EXPECT_EQ(owner.ends, 0);
  EXPECT_EQ(chain.count, 2u);
  EXPECT_EQ(chain.pHead, items[1]);
  EXPECT_FALSE(chain.HasEnded());
  chain.ProcessFrame(1024, owner);
  chain.ProcessFrame(1024, owner);
  EXPECT_EQ(chain.count, 1u) << "the last stays";
  EXPECT_TRUE(chain.HasEnded());
}

} // namespace
} // namespace quill::test
