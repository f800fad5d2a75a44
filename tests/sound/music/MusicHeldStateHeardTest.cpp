// A state change the playing segment's track waits for is held until the segment's next
// sync point of that kind and applied in the frame that plays it; one that no node waits
// for applies at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MusicHeardSupport.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/music/nodes/CSndMusicSwitchContainer.h"
#include "tools/sound/SndMusicItems.h"
#include "tools/sound/SndNodeStateGroupsWriter.h"

namespace quill::test {
namespace {

constexpr SndUniqueID kSegment = 6500;
constexpr SndUniqueID kTrack = 65;
constexpr uint32_t kGroup = 0x6510;

struct HeldCase {
  const char* name;
  uint8_t syncType;    // of the track for the group
  uint32_t heardAfter; // buffers run after the change was asked for
};

// Beats of 2000 samples, bars of 4000, the exit cue at 4320; the change is asked for
// after the first buffer. The state manager carries it out with the next buffer, so that
// a held change is in force from the first buffer starting after its point.
const HeldCase kHeld[] = {
    {"NotWaitedFor", 0, 1},
    {"NextBar", 2, 4},
    {"NextBeatWithinAFrameAppliesAtOnce", 3, 1},
    {"ExitCue", 7, 5},
};

class MusicHeldState : public MusicHeardTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(MusicHeldState, TheChangeIsAppliedInTheFrameOfItsSyncPoint) {
  ASSERT_EQ(g_pStateMgr->AddStateGroup(kGroup), SND_Success);
  const std::vector<uint8_t> groups = tools::StateGroupsPart({{kGroup, GetParam().syncType, {}}});
  CSndMusicSegment* const segment =
      Segment(kSegment, kTrack, {{0.0, 100.0, 0.25f}}, 0.0, 90.0, 100.0, 0, {}, groups);
  ASSERT_NE(segment, nullptr);
  ASSERT_EQ(segment->SetMeter(1000.0, 0.0, 1440.0f, 2, 4), SND_Success);
  ASSERT_EQ(PlayNode(*segment), SND_Success);
  Run(1);
  ASSERT_EQ(SND::SoundEngine::SetStateInternal(kGroup, 5, false, false), SND_Success);
  uint32_t frame = 1;
  for (; frame < 6 && g_pStateMgr->GetState(kGroup) != 5; ++frame) {
    Run(1);
  }
  EXPECT_EQ(frame - 1, GetParam().heardAfter);
}

INSTANTIATE_TEST_SUITE_P(States, MusicHeldState, ::testing::ValuesIn(kHeld),
                         [](const auto& info) { return std::string(info.param.name); });

// The same held change, the segment played by a playlist, or alongside other music that
// follows nothing of the group: neither changes when it is heard.
class MusicHeldStateAround : public MusicHeardTest {
protected:
  void SetUp() override {
    MusicHeardTest::SetUp();
    ASSERT_EQ(g_pStateMgr->AddStateGroup(kGroup), SND_Success);
  }

  // The metered segment of the cases above, its track waiting for the next bar, or
  // following nothing; its music lasts past the buffers the cases run.
  CSndMusicSegment* MeteredSegment(SndUniqueID segmentID, SndUniqueID trackID, bool follows) {
    const std::vector<uint8_t> groups =
        follows ? tools::StateGroupsPart({{kGroup, 2, {}}}) : std::vector<uint8_t>{0, 0, 0, 0};
    CSndMusicSegment* const segment =
        Segment(segmentID, trackID, {{0.0, 200.0, 0.25f}}, 0.0, 90.0, 200.0, 0, {}, groups);
    EXPECT_NE(segment, nullptr);
    if (segment != nullptr) {
      EXPECT_EQ(segment->SetMeter(1000.0, 0.0, 1440.0f, 2, 4), SND_Success);
    }
    return segment;
  }

  // Buffers run from the change asked for after the first one until it is in force.
  uint32_t HeardAfter() {
    Run(1);
    EXPECT_EQ(SND::SoundEngine::SetStateInternal(kGroup, 5, false, false), SND_Success);
    uint32_t frame = 1;
    for (; frame < 6 && g_pStateMgr->GetState(kGroup) != 5; ++frame) {
      Run(1);
    }
    return frame - 1;
  }
};

TEST_F(MusicHeldStateAround, APlaylistHoldsTheChangeForItsPlayingSegmentsPoint) {
  ASSERT_NE(MeteredSegment(kSegment, kTrack, true), nullptr);
  tools::SndMusicRandomSequenceDesc desc;
  desc.music.children = {kSegment};
  tools::SndMusicPlaylistItemDesc root;
  root.playlistItemID = 1;
  root.numChildren = 1;
  tools::SndMusicPlaylistItemDesc leaf;
  leaf.segmentID = kSegment;
  leaf.playlistItemID = 2;
  desc.playlist = {root, leaf};
  constexpr SndUniqueID kPlaylist = 6600;
  ASSERT_EQ(ReadItem(tools::MusicRandomSequenceItem(kPlaylist, desc)), SND_Success);
  auto* const playlist = Find<CSndParameterNodeBase>(kPlaylist);
  ASSERT_NE(playlist, nullptr);
  ASSERT_EQ(PlayNode(*playlist), SND_Success);
  EXPECT_EQ(HeardAfter(), 4u) << "the next bar, as the segment played alone";
}

TEST_F(MusicHeldStateAround, MusicFollowingNothingOfTheGroupDoesNotHaveItAppliedAtOnce) {
  CSndMusicSegment* const waiting = MeteredSegment(kSegment, kTrack, true);
  CSndMusicSegment* const other = MeteredSegment(kSegment + 1, kTrack + 1, false);
  ASSERT_NE(waiting, nullptr);
  ASSERT_NE(other, nullptr);
  // Both orders: the renderer meets the last played first.
  ASSERT_EQ(PlayNode(*waiting), SND_Success);
  ASSERT_EQ(PlayNode(*other), SND_Success);
  EXPECT_EQ(HeardAfter(), 4u);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 2u);
}

TEST_F(MusicHeldStateAround, MusicFollowingNothingPlayedFirstDoesNotEither) {
  CSndMusicSegment* const waiting = MeteredSegment(kSegment, kTrack, true);
  CSndMusicSegment* const other = MeteredSegment(kSegment + 1, kTrack + 1, false);
  ASSERT_NE(waiting, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(PlayNode(*other), SND_Success);
  ASSERT_EQ(PlayNode(*waiting), SND_Success);
  EXPECT_EQ(HeardAfter(), 4u);
}

TEST_F(MusicHeldStateAround, MusicFollowingTheGroupAtOnceStillHasItAppliedAtOnce) {
  CSndMusicSegment* const waiting = MeteredSegment(kSegment, kTrack, true);
  const std::vector<uint8_t> groups = tools::StateGroupsPart({{kGroup, 0, {}}});
  CSndMusicSegment* const atOnce =
      Segment(kSegment + 1, kTrack + 1, {{0.0, 100.0, 0.25f}}, 0.0, 90.0, 100.0, 0, {}, groups);
  ASSERT_NE(waiting, nullptr);
  ASSERT_NE(atOnce, nullptr);
  ASSERT_EQ(PlayNode(*waiting), SND_Success);
  ASSERT_EQ(PlayNode(*atOnce), SND_Success);
  EXPECT_EQ(HeardAfter(), 1u) << "the earliest point of the music playing wins";
}

// A change held for the next bar of a segment that a music switch then moves away from,
// the segment fading out past the switch point: from the point on the music that plays
// is the switch's new segment, and the change waits for that music's point instead (here
// it follows nothing of the group, so the change is in force at once), not for the bar of
// music that is going.
TEST_F(MusicHeldStateAround, AChangeHeldByMusicASwitchMovesAwayFromWaitsForTheNewMusic) {
  constexpr uint32_t kSwitchGroup = 0x6520;
  constexpr SndUniqueID kSwitch = 6700;
  ASSERT_EQ(g_pStateMgr->AddStateGroup(kSwitchGroup), SND_Success);
  g_pStateMgr->SetStateInternal(kSwitchGroup, 1, true, true);
  const std::vector<uint8_t> groups = tools::StateGroupsPart({{kGroup, 2, {}}});
  // 120 beats a minute in 2/4: the next bar about 47 buffers away.
  CSndMusicSegment* const waiting =
      Segment(kSegment, kTrack, {{0.0, 8000.0, 0.25f}}, 0.0, 8000.0, 8000.0, 0, {}, groups);
  CSndMusicSegment* const next = MeteredSegment(kSegment + 1, kTrack + 1, false);
  ASSERT_NE(waiting, nullptr);
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(waiting->SetMeter(1000.0, 0.0, 120.0f, 2, 4), SND_Success);
  tools::SndMusicSwitchDesc desc;
  desc.music.children = {kSegment, kSegment + 1};
  tools::SndMusicRuleDesc rule;
  rule.exitSyncType = 0;
  // The fade-out begins at the point and lasts past the waiting segment's bar.
  rule.sourceFade.timeMs = 3000;
  rule.sourceFade.offsetMs = 3000;
  desc.rules = {rule};
  desc.groupType = 1;
  desc.groupID = kSwitchGroup;
  desc.pairs = {{1, kSegment}, {2, kSegment + 1}};
  ASSERT_EQ(ReadItem(tools::MusicSwitchItem(kSwitch, desc)), SND_Success);
  auto* const container = Find<CSndMusicSwitchContainer>(kSwitch);
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(PlayNode(*container), SND_Success);
  Run(2);
  ASSERT_EQ(SND::SoundEngine::SetStateInternal(kGroup, 5, false, false), SND_Success);
  Run(2);
  ASSERT_EQ(CSndMusicRenderer::Get()->GetNumPendingStateChanges(), 1u) << "held for the bar";
  ASSERT_EQ(SND::SoundEngine::SetStateInternal(kSwitchGroup, 2, false, false), SND_Success);
  uint32_t frame = 0;
  for (; frame < 60 && g_pStateMgr->GetState(kGroup) != 5; ++frame) {
    Run(1);
  }
  EXPECT_LE(frame, 3u) << "in force with the switch point, not at the bar of the music going";
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumPendingStateChanges(), 0u);
}

// A change held for the next bar, then, with the bar less than a buffer away, another of
// the same group, which applies at once: the held one, older, must not undo it at the bar.
TEST_F(MusicHeldStateAround, AChangeAppliedAtOnceIsNotUndoneByAnOlderOneHeldForThePoint) {
  ASSERT_NE(MeteredSegment(kSegment, kTrack, true), nullptr);
  auto* const segment = Find<CSndMusicSegment>(kSegment);
  ASSERT_EQ(PlayNode(*segment), SND_Success);
  Run(1);
  ASSERT_EQ(SND::SoundEngine::SetStateInternal(kGroup, 5, false, false), SND_Success);
  Run(1);
  ASSERT_EQ(CSndMusicRenderer::Get()->GetNumPendingStateChanges(), 1u);
  const auto wait = [] {
    CSndMusicCtx* context = nullptr;
    CSndScheduledItem* item = nullptr;
    return CSndMusicRenderer::Get()->GetDelayedStateChangeData(kGroup, context, item);
  };
  for (uint32_t frame = 0; frame < 8 && wait() >= 1; ++frame) {
    Run(1);
  }
  ASSERT_LT(wait(), 1) << "the bar less than a buffer away";
  ASSERT_EQ(CSndMusicRenderer::Get()->GetNumPendingStateChanges(), 1u) << "the first still held";
  ASSERT_EQ(SND::SoundEngine::SetStateInternal(kGroup, 6, false, false), SND_Success);
  Run(4);
  EXPECT_EQ(g_pStateMgr->GetState(kGroup), 6u) << "the last change asked for";
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumPendingStateChanges(), 0u);
}

} // namespace
} // namespace quill::test
