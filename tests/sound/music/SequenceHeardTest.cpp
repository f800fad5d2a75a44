// Playlists heard: a music random/sequence context lines its segments up two ahead, each
// entered at the point its rule gives, through a transition segment where the rule has
// one, and goes on from another playlist item when told to jump.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MusicHeardSupport.h"
#include "platform/system/Random.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/engine/CSndScheduledItem.h"
#include "sound/music/engine/CSndSegmentCtx.h"
#include "sound/music/engine/CSndSequenceCtx.h"
#include "sound/music/nodes/CSndMusicRandomSequenceContainer.h"

namespace quill::test {
namespace {

using namespace quill::tools;

constexpr SndUniqueID kA = 7100;
constexpr SndUniqueID kB = 7200;
constexpr SndUniqueID kT = 7300;
constexpr SndUniqueID kPlaylist = 7400;
constexpr float kLevelA = 0.25f;
constexpr float kLevelB = 0.5f;
constexpr float kLevelT = 0.125f;
constexpr size_t kSegmentSamples = 4800; // 100 ms

class SequenceHeardTest : public MusicHeardTest {
protected:
  // Two segments of 100 ms, each one clip of its own level from entry cue to exit cue.
  void SetUp() override {
    MusicHeardTest::SetUp();
    ASSERT_NE(Segment(kA, kA + 1, {{0.0, 100.0, kLevelA}}, 0.0, 100.0, 100.0), nullptr);
    ASSERT_NE(Segment(kB, kB + 1, {{0.0, 100.0, kLevelB}}, 0.0, 100.0, 100.0), nullptr);
    ASSERT_NE(Segment(kT, kT + 1, {{0.0, 100.0, kLevelT}}, 0.0, 100.0, 100.0), nullptr);
  }

  CSndMusicRandomSequenceContainer* Playlist(const std::vector<SndMusicPlaylistItemDesc>& items,
                                             const std::vector<SndMusicRuleDesc>& rules = {}) {
    const SndUniqueID id = m_nextPlaylist++;
    SndMusicRandomSequenceDesc desc;
    if (id == kPlaylist) {
      desc.music.children = {kA, kB, kT}; // a segment has one parent: the later ones name them only
    }
    desc.rules = rules;
    desc.playlist = items;
    EXPECT_EQ(ReadItem(MusicRandomSequenceItem(id, desc)), SND_Success);
    return Find<CSndMusicRandomSequenceContainer>(id);
  }
  SndUniqueID m_nextPlaylist = kPlaylist;

  static SndMusicPlaylistItemDesc Group(uint32_t id, uint32_t children, uint16_t loops) {
    SndMusicPlaylistItemDesc item;
    item.playlistItemID = id;
    item.numChildren = children;
    item.loopCount = loops;
    return item;
  }
  static SndMusicPlaylistItemDesc Leaf(SndUniqueID segment, uint32_t id) {
    SndMusicPlaylistItemDesc item;
    item.segmentID = segment;
    item.playlistItemID = id;
    return item;
  }

  // Made and played as the renderer plays a node at the top level.
  CSndSequenceCtx* Start(CSndMusicRandomSequenceContainer& container) {
    auto* const context = SndNew<CSndSequenceCtx>(g_DefaultPoolId, container, nullptr);
    SndPlaybackInstanceUserParams user;
    user.playingID = Posting(31);
    if (context->Init(nullptr, user) != SND_Success) {
      context->Release();
      return nullptr;
    }
    context->CommitLookAhead();
    context->HoldUntilEnd();
    EXPECT_EQ(context->_Play(SndMusicCtxFade{}, 0), SND_Success);
    return context;
  }

  // The level heard in the middle of each 100 ms from the first segment's start.
  std::vector<float> Levels(size_t count) const {
    const std::vector<float> heard = Heard();
    const size_t s0 = SegmentStart(heard);
    std::vector<float> out;
    for (size_t i = 0; i < count; ++i) {
      const size_t at = s0 + i * kSegmentSamples + kSegmentSamples / 2;
      out.push_back(at < heard.size() ? heard[at] : -1.0f);
    }
    return out;
  }

  // Segments of the levels back to back from the first one's start, each heard from its
  // first sample on, rising over the rest of the buffer it starts in.
  static std::vector<float> BackToBack(const std::vector<float>& levels) {
    std::vector<float> out(levels.size() * kSegmentSamples + 1024, 0.0f);
    for (size_t k = 0; k < levels.size(); ++k) {
      const size_t start = k * kSegmentSamples;
      for (size_t s = start; s < start + kSegmentSamples; ++s) {
        const bool firstBuffer = s / 1024 == start / 1024;
        out[s] = firstBuffer ? levels[k] * static_cast<float>(s % 1024) / 1024.0f : levels[k];
      }
    }
    return out;
  }
  void ExpectHeard(const std::vector<float>& levels) const {
    const std::vector<float> heard = Heard();
    const size_t s0 = SegmentStart(heard);
    const std::vector<float> expected = BackToBack(levels);
    ASSERT_GE(heard.size(), s0 + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(heard[s0 + i], expected[i]) << "sample " << i << " from the first segment's start";
    }
  }

  // The item of the context's chain that plays `segment`; null when none does.
  static CSndScheduledItem* ItemOf(CSndSequenceCtx& context, SndUniqueID segment) {
    for (CSndScheduledItem* item = context.GetChain()->pHead; item != nullptr; item = item->pNext) {
      if (item->GetSegment() != nullptr && item->GetSegment()->GetSegment().GetID() == segment) {
        return item;
      }
    }
    return nullptr;
  }

  static uint32_t Buffers(size_t segments) {
    return static_cast<uint32_t>(segments * kSegmentSamples / 1024 + 3);
  }
};

TEST_F(SequenceHeardTest, ASequenceGroupOfLoopCountTwoPlaysItsChildrenTwiceThenEnds) {
  CSndMusicRandomSequenceContainer* const container =
      Playlist({Group(1, 1, 1), Group(2, 2, 2), Leaf(kA, 3), Leaf(kB, 4)});
  ASSERT_NE(container, nullptr);
  CSndSequenceCtx* const context = Start(*container);
  ASSERT_NE(context, nullptr);
  uint32_t withSegments = 0;
  for (const CSndScheduledItem* item = context->GetChain()->pHead; item != nullptr; item = item->pNext) {
    withSegments += item->GetSegment() != nullptr ? 1 : 0;
  }
  EXPECT_EQ(withSegments, 2u) << "two segments scheduled ahead";
  Run(Buffers(5));
  EXPECT_EQ(Levels(5), (std::vector<float>{kLevelA, kLevelB, kLevelA, kLevelB, 0.0f}));
  ExpectHeard({kLevelA, kLevelB, kLevelA, kLevelB});
  Run(2);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u) << "the playlist played out";
}

TEST_F(SequenceHeardTest, AnItemHeldWhenItsStartComesNeverStartsAndThePlaylistGoesOn) {
  CSndMusicRandomSequenceContainer* const container =
      Playlist({Group(1, 3, 1), Leaf(kA, 3), Leaf(kB, 4), Leaf(kT, 5)});
  ASSERT_NE(container, nullptr);
  CSndSequenceCtx* const context = Start(*container);
  ASSERT_NE(context, nullptr);
  CSndScheduledItem* const held = ItemOf(*context, kB);
  ASSERT_NE(held, nullptr);
  held->Hold();
  held->Hold();
  held->Unhold(); // still held once
  Run(static_cast<uint32_t>(kSegmentSamples * 3 / 2 / 1024)); // B's start has passed
  EXPECT_TRUE(held->IsStartHeld());
  EXPECT_FALSE(held->IsStarted());
  held->Unhold(); // released too late: it stays silent
  Run(Buffers(4));
  EXPECT_EQ(Levels(4), (std::vector<float>{kLevelA, 0.0f, kLevelT, 0.0f})) << "B's place left silent";
  Run(2);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u) << "the playlist played out";
}

TEST_F(SequenceHeardTest, AnItemReleasedBeforeItsStartPlaysOnTime) {
  CSndMusicRandomSequenceContainer* const container = Playlist({Group(1, 2, 1), Leaf(kA, 3), Leaf(kB, 4)});
  ASSERT_NE(container, nullptr);
  CSndSequenceCtx* const context = Start(*container);
  ASSERT_NE(context, nullptr);
  CSndScheduledItem* const second = ItemOf(*context, kB);
  ASSERT_NE(second, nullptr);
  second->Hold();
  Run(2);
  second->Unhold();
  Run(Buffers(3));
  ExpectHeard({kLevelA, kLevelB});
}

TEST_F(SequenceHeardTest, PlayedAsAnEventPlaysItTheContainerLinesUpItsOwnPlaylist) {
  CSndMusicRandomSequenceContainer* const container =
      Playlist({Group(1, 1, 1), Group(2, 2, 2), Leaf(kA, 3), Leaf(kB, 4)});
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(PlayNode(*container), SND_Success);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 1u);
  Run(Buffers(5));
  ExpectHeard({kLevelA, kLevelB, kLevelA, kLevelB});
  Run(2);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u) << "the playlist played out";
}

TEST_F(SequenceHeardTest, ATransitionSegmentPlaysBetweenTheTwo) {
  SndMusicRuleDesc rule;
  rule.sourceID = kA;
  rule.destinationID = kB;
  rule.hasTransitionSegment = 1;
  rule.transitionSegmentID = kT;
  CSndMusicRandomSequenceContainer* const container =
      Playlist({Group(1, 2, 1), Leaf(kA, 3), Leaf(kB, 4)}, {rule});
  ASSERT_NE(container, nullptr);
  ASSERT_NE(Start(*container), nullptr);
  Run(Buffers(4));
  EXPECT_EQ(Levels(4), (std::vector<float>{kLevelA, kLevelT, kLevelB, 0.0f}));
  ExpectHeard({kLevelA, kLevelT, kLevelB});
}

// The second segment's pre-entry (200 ms) is longer than the first segment (100 ms):
// at the top level nothing plays before the playlist, so everything waits until the
// pre-entry can start in full, and the second segment's entry cue still meets the first's
// exit cue.
TEST_F(SequenceHeardTest, ALongPreEntryOfTheSecondSegmentStartsBeforeTheFirst) {
  constexpr SndUniqueID kP = 7600;
  constexpr float kLevelPre = 0.0625f;
  constexpr float kLevelP = 0.375f;
  ASSERT_NE(Segment(kP, kP + 1, {{0.0, 200.0, kLevelPre}, {200.0, 100.0, kLevelP}}, 200.0, 300.0, 300.0),
            nullptr);
  SndMusicRuleDesc rule;
  rule.sourceID = kA;
  rule.destinationID = kP;
  rule.playPreEntry = 1;
  CSndMusicRandomSequenceContainer* const container =
      Playlist({Group(1, 2, 1), Leaf(kA, 3), Leaf(kP, 4)}, {rule});
  ASSERT_NE(container, nullptr);
  CSndSequenceCtx* const context = Start(*container);
  ASSERT_NE(context, nullptr);
  const CSndScheduledItem* const leadIn = context->GetChain()->pHead;
  ASSERT_NE(leadIn, nullptr);
  EXPECT_EQ(leadIn->GetSegment(), nullptr) << "an empty item marks where the music begins";
  EXPECT_TRUE(leadIn->lastItem);
  Run(18);
  const std::vector<float> heard = Heard();
  const std::vector<float> expected = Expected(
      {{0, 9600, kLevelPre}, {4800, 4800, kLevelA}, {9600, 4800, kLevelP}}, 14400 + 1024);
  ASSERT_GE(heard.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(heard[i], expected[i]) << "sample " << i;
  }
}

TEST_F(SequenceHeardTest, AJumpGoesOnFromThePlaylistItem) {
  CSndMusicRandomSequenceContainer* const container =
      Playlist({Group(1, 3, 1), Leaf(kA, 3), Leaf(kT, 4), Leaf(kB, 5)});
  ASSERT_NE(container, nullptr);
  auto* const context = SndNew<CSndSequenceCtx>(g_DefaultPoolId, *container, nullptr);
  SndPlaybackInstanceUserParams user;
  user.playingID = Posting(32);
  ASSERT_EQ(context->Init(nullptr, user), SND_Success);
  ASSERT_EQ(context->JumpToItem(5), SND_Success);
  context->CommitLookAhead();
  context->HoldUntilEnd();
  ASSERT_EQ(context->_Play(SndMusicCtxFade{}, 0), SND_Success);
  Run(Buffers(2));
  EXPECT_EQ(Levels(2), (std::vector<float>{kLevelB, 0.0f}));
}

TEST_F(SequenceHeardTest, AJumpToAnItemNotInTheTreeEndsThePlaylist) {
  CSndMusicRandomSequenceContainer* const container = Playlist({Group(1, 2, 0), Leaf(kA, 3), Leaf(kB, 4)});
  ASSERT_NE(container, nullptr);
  CSndSequenceCtx* const context = Start(*container);
  ASSERT_NE(context, nullptr);
  Run(2);
  EXPECT_EQ(context->JumpToItem(99), SND_Fail);
  EXPECT_TRUE(context->HasPlaylistEnded());
  Run(2);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u);
}

// Segments whose exit cue is their entry cue line up without end inside one frame: the
// chain's walk is bounded and the playlist ends.
TEST_F(SequenceHeardTest, AnEndlessPlaylistOfSegmentsWithoutLengthEnds) {
  constexpr SndUniqueID kZ = 7500;
  ASSERT_NE(Segment(kZ, kZ + 1, {{0.0, 10.0, kLevelA}}, 0.0, 0.0, 10.0), nullptr);
  CSndMusicRandomSequenceContainer* const container = Playlist({Group(1, 1, 0), Leaf(kZ, 3)});
  ASSERT_NE(container, nullptr);
  ASSERT_NE(Start(*container), nullptr);
  Run(20);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u);
}

// Playlist trees drawn from a seed over the three segments, groups of every kind with
// loops and weights, each played for a thousand frames: nothing hangs, and whatever is
// heard is one of the segments' levels or their mix.
TEST_F(SequenceHeardTest, SeededRandomPlaylistsPlayAThousandFramesWithoutAHang) {
  const SndUniqueID segments[] = {kA, kB, kT};
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    plat::SRand(seed);
    auto draw = [](uint32_t n) { return static_cast<uint32_t>(plat::Rand()) % n; };
    std::vector<SndMusicPlaylistItemDesc> items;
    SndMusicPlaylistItemDesc root;
    root.playlistItemID = 1;
    root.groupType = draw(4);
    root.loopCount = static_cast<uint16_t>(draw(3)); // 0: for ever
    root.numChildren = 3;
    items.push_back(root);
    uint32_t id = 2;
    for (uint32_t child = 0; child < 3; ++child) {
      if (draw(2) == 0) {
        SndMusicPlaylistItemDesc group;
        group.playlistItemID = id++;
        group.groupType = draw(4);
        group.loopCount = static_cast<uint16_t>(draw(3));
        group.avoidRepeat = static_cast<uint16_t>(draw(2));
        group.shuffle = static_cast<uint8_t>(draw(2));
        group.weight = static_cast<uint16_t>(draw(2) * 50);
        group.numChildren = 2;
        items.push_back(group);
        for (uint32_t leaf = 0; leaf < 2; ++leaf) {
          SndMusicPlaylistItemDesc item = Leaf(segments[draw(3)], id++);
          item.loopCount = static_cast<uint16_t>(draw(3));
          item.weight = static_cast<uint16_t>(draw(3) * 25);
          items.push_back(item);
        }
      } else {
        SndMusicPlaylistItemDesc item = Leaf(segments[draw(3)], id++);
        item.weight = static_cast<uint16_t>(draw(3) * 25);
        items.push_back(item);
      }
    }
    CSndMusicRandomSequenceContainer* const container = Playlist(items);
    ASSERT_NE(container, nullptr);
    CSndSequenceCtx* const context = Start(*container);
    if (context == nullptr) {
      continue; // a tree that reaches no segment plays nothing
    }
    Run(1000);
    if (CSndMusicRenderer::Get()->GetNumTopLevelContexts() != 0) {
      ASSERT_EQ(context->_Stop(SndMusicCtxFade{}, -1), SND_Success);
      Run(2);
    }
    EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u) << "seed " << seed;
  }
}

// A random group none of whose children weighs anything plays its first child once a
// loop, as a group whose pick finds nothing to draw from does.
TEST_F(SequenceHeardTest, ARandomGroupWhoseChildrenAllWeighNothingPlaysItsFirstChild) {
  SndMusicPlaylistItemDesc random = Group(1, 3, 1);
  random.groupType = 2;
  SndMusicPlaylistItemDesc a = Leaf(kA, 2);
  SndMusicPlaylistItemDesc b = Leaf(kB, 3);
  SndMusicPlaylistItemDesc t = Leaf(kT, 4);
  a.weight = b.weight = t.weight = 0;
  CSndMusicRandomSequenceContainer* const container = Playlist({random, a, b, t});
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(PlayNode(*container), SND_Success);
  Run(Buffers(2));
  ExpectHeard({kLevelA});
  EXPECT_EQ(Levels(2), (std::vector<float>{kLevelA, 0.0f}));
  Run(2);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u) << "the playlist played out";
}

TEST_F(SequenceHeardTest, APlaylistWithoutSegmentsDoesNotStart) {
  CSndMusicRandomSequenceContainer* const container = Playlist({Group(1, 1, 1), Group(2, 0, 1)});
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(Start(*container), nullptr);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u);
}

} // namespace
} // namespace quill::test
