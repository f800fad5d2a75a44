// Stingers heard: a trigger plays the playing segment's stinger on its next sync point,
// over the music; a second trigger inside the don't-repeat time is refused, and a
// don't-repeat time too long for the sample count holds instead of wrapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "MusicHeardSupport.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/syncs/CSndStateMgr.h"
#include "sound/music/engine/CSndMusicCtx.h"
#include "sound/music/engine/CSndMusicRoot.h"
#include "sound/music/engine/CSndScheduledItem.h"
#include "sound/music/engine/CSndSegmentCtx.h"
#include "sound/music/nodes/CSndMusicSwitchContainer.h"

namespace quill::test {
namespace {

constexpr SndUniqueID kMain = 6300;
constexpr SndUniqueID kMainTrack = 63;
constexpr SndUniqueID kStinger = 6400;
constexpr SndUniqueID kStingerTrack = 64;
constexpr uint32_t kTrigger = 0x7700;

class StingerHeardTest : public MusicHeardTest {
protected:
  // The main segment (0.25 for 4800 samples, beats of 2000, bars of 4000) and a stinger
  // of 480 samples at 0.5.
  CSndMusicSegment* Music(uint32_t syncType, uint32_t dontRepeatMs) {
    ASSERT_NE_RETURN(Segment(kStinger, kStingerTrack, {{0.0, 10.0, 0.5f}}, 0.0, 10.0, 10.0));
    tools::SndMusicStingerDesc stinger;
    stinger.triggerID = kTrigger;
    stinger.segmentID = kStinger;
    stinger.syncType = syncType;
    stinger.dontRepeatMs = dontRepeatMs;
    CSndMusicSegment* const main =
        Segment(kMain, kMainTrack, {{0.0, 100.0, 0.25f}}, 0.0, 100.0, 100.0, 0, {stinger});
    EXPECT_EQ(main->SetMeter(1000.0, 0.0, 1440.0f, 2, 4), SND_Success);
    return main;
  }
  static CSndMusicSegment* ASSERT_NE_RETURN(CSndMusicSegment* segment) {
    EXPECT_NE(segment, nullptr);
    return segment;
  }
  CSndMusicRoot& Root() const { return *CSndMusicRenderer::Get()->GetFirstTopLevelContext()->GetMusicRoot(); }
  void Trigger() { g_pStateMgr->Trigger(kTrigger, nullptr); }
};

struct SyncCase {
  const char* name;
  uint32_t syncType;
  size_t at; // the stinger's first sample, from the main segment's
};

const SyncCase kSyncs[] = {
    {"Immediate", 0, 1024},
    {"NextBar", 2, 4000},
    {"NextBeat", 3, 2000},
};

class StingerSync : public StingerHeardTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(StingerSync, TheStingerPlaysOverTheMusicFromItsSyncPoint) {
  CSndMusicSegment* const main = Music(GetParam().syncType, 0);
  ASSERT_EQ(PlayNode(*main), SND_Success);
  Run(1);
  Trigger();
  EXPECT_EQ(Root().GetNumStingers(), 1u);
  Run(6);
  const std::vector<float> heard = Heard();
  const size_t s0 = SegmentStart(heard);
  const std::vector<float> expected = Expected({{0, 4800, 0.25f}, {GetParam().at, 480, 0.5f}}, 5000);
  ASSERT_GE(heard.size(), s0 + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(heard[s0 + i], expected[i]) << "sample " << i;
  }
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u) << "the music ended, the stinger with it";
}

INSTANTIATE_TEST_SUITE_P(Stingers, StingerSync, ::testing::ValuesIn(kSyncs),
                         [](const auto& info) { return std::string(info.param.name); });

struct RepeatCase {
  const char* name;
  uint32_t dontRepeatMs;
  bool secondPlays;
};

const RepeatCase kRepeats[] = {
    {"NoDontRepeatTime", 0, true},
    {"InsideTheDontRepeatTime", 1000, false},
    {"ATimeBeyondTheSampleCountSaturates", 0xFFFFFFFFu, false},
};

class StingerRepeat : public StingerHeardTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(StingerRepeat, ASecondTriggerAfterTheFirstEndedPlaysOnlyOutsideTheDontRepeatTime) {
  CSndMusicSegment* const main = Music(0, GetParam().dontRepeatMs);
  ASSERT_EQ(PlayNode(*main), SND_Success);
  Trigger();
  Trigger(); // still scheduled: refused whatever the time
  EXPECT_EQ(Root().GetNumStingers(), 1u);
  Run(2); // the first has played its 480 samples
  Trigger();
  Run(1);
  const std::vector<float> heard = Heard();
  const size_t s0 = SegmentStart(heard);
  std::vector<HeardClip> clips = {{0, 4800, 0.25f}, {0, 480, 0.5f}};
  if (GetParam().secondPlays) {
    clips.push_back({2048, 480, 0.5f});
  }
  const std::vector<float> expected = Expected(clips, 3072);
  ASSERT_GE(heard.size(), s0 + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(heard[s0 + i], expected[i]) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Stingers, StingerRepeat, ::testing::ValuesIn(kRepeats),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// A change scheduled before a stinger's point takes it back: the stinger is not heard
// and may be triggered again at once.
TEST_F(StingerHeardTest, AStingerAfterThePointTakenBackIsNotHeard) {
  CSndMusicSegment* const main = Music(2, 1000); // next bar: 4000
  ASSERT_EQ(PlayNode(*main), SND_Success);
  Run(1);
  Trigger();
  ASSERT_EQ(Root().GetNumStingers(), 1u);
  CSndScheduledItem* const item = CSndMusicRenderer::Get()->GetFirstTopLevelContext()->GetChain()->pCurrent;
  ASSERT_NE(item, nullptr);
  Root().RescheduleAfter(*item, 3000); // the stinger starts at 4000 from the sync point
  EXPECT_EQ(Root().GetNumStingers(), 0u);
  Run(4);
  const std::vector<float> heard = Heard();
  const size_t s0 = SegmentStart(heard);
  const std::vector<float> expected = Expected({{0, 4800, 0.25f}}, 4800);
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(heard[s0 + i], expected[i]) << "sample " << i;
  }
}

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

constexpr SndUniqueID kNext = 6600;
constexpr SndUniqueID kNextTrack = 66;

struct LookAheadCase {
  const char* name;
  uint32_t segmentsLookAhead;
  bool heard;
};

const LookAheadCase kLookAheads[] = {
    {"OneSegmentAheadPlaysOnTheNextSegmentsBar", 1, true},
    {"NoLookAheadIsRefused", 0, false},
};

class StingerLookAhead : public StingerHeardTest, public ::testing::WithParamInterface<LookAheadCase> {};

// The main segment's last bar lies behind: the next one is the following segment's first.
TEST_P(StingerLookAhead, ASyncPointPastTheExitIsLookedForInTheNextSegmentOnlyWithLookAhead) {
  ASSERT_NE(Segment(kStinger, kStingerTrack, {{0.0, 10.0, 0.5f}}, 0.0, 10.0, 10.0), nullptr);
  CSndMusicSegment* const next = Segment(kNext, kNextTrack, {{0.0, 10.0, 0.125f}}, 0.0, 10.0, 10.0);
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(next->SetMeter(1000.0, 0.0, 1440.0f, 2, 4), SND_Success);
  tools::SndMusicStingerDesc stinger;
  stinger.triggerID = kTrigger;
  stinger.segmentID = kStinger;
  stinger.syncType = 2; // next bar
  stinger.segmentsLookAhead = GetParam().segmentsLookAhead;
  CSndMusicSegment* const main =
      Segment(kMain, kMainTrack, {{0.0, 100.0, 0.25f}}, 0.0, 100.0, 100.0, 0, {stinger});
  ASSERT_EQ(main->SetMeter(1000.0, 0.0, 1440.0f, 2, 4), SND_Success);
  ASSERT_EQ(PlayNode(*main), SND_Success);
  // The next segment follows at the main one's end, as a playlist would place it.
  CSndMusicCtx* const top = CSndMusicRenderer::Get()->GetFirstTopLevelContext();
  CSndSegmentCtx* const context = SndNew<CSndSegmentCtx>(g_DefaultPoolId, *next, top);
  ASSERT_EQ(context->Init(nullptr, top->GetMusicRoot()->GetUserParams()), SND_Success);
  auto* const item = SndNew<CSndScheduledItem>(g_DefaultPoolId, kNext, context);
  context->Release();
  const int32_t lead = item->Prepare(0, SndMusicCtxFade{}, true);
  item->SetTimeToSync(4800 + lead);
  item->SetStop(480, SndMusicCtxFade{});
  top->GetChain()->Append(*item);

  Run(4); // at 4096: the bar at 4000 is behind, 8000 past the exit
  Trigger();
  EXPECT_EQ(Root().GetNumStingers(), GetParam().heard ? 1u : 0u);
  Run(3);
  const std::vector<float> heard = Heard();
  const size_t s0 = SegmentStart(heard);
  std::vector<HeardClip> clips = {{0, 4800, 0.25f}, {4800, 480, 0.125f}};
  if (GetParam().heard) {
    clips.push_back({4800, 480, 0.5f});
  }
  const std::vector<float> expected = Expected(clips, 6144);
  ASSERT_GE(heard.size(), s0 + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(heard[s0 + i], expected[i]) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Stingers, StingerLookAhead, ::testing::ValuesIn(kLookAheads),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

constexpr SndUniqueID kSwitch = 6700;
constexpr SndUniqueID kAfter = 6800;
constexpr SndUniqueID kAfterTrack = 68;
constexpr uint32_t kGroup = 0x6710;

struct AcrossCase {
  const char* name;
  uint32_t exitSyncType; // of the switch from the main segment
  bool heard;
};

// The stinger waits for the main segment's bar at 4000; the state changes at 1024.
const AcrossCase kAcross[] = {
    {"ASwitchBeforeTheStingersPointTakesItBack", 0, false},
    {"ASwitchAtTheExitCueAfterItsPointLetsItPlay", 7, true},
};

class StingerAcrossSwitch : public StingerHeardTest, public ::testing::WithParamInterface<AcrossCase> {};

// A music switch moves away from the main segment: a stinger placed on a bar of the main
// segment that comes after the switch point would sound on a point of music no longer
// heard, over the music switched to.
TEST_P(StingerAcrossSwitch, AStingerIsHeardOnlyWhenItsPointComesBeforeTheSwitch) {
  ASSERT_EQ(g_pStateMgr->AddStateGroup(kGroup), SND_Success);
  ASSERT_NE(Music(2, 0), nullptr);
  ASSERT_NE(Segment(kAfter, kAfterTrack, {{0.0, 300.0, 0.125f}}, 0.0, 300.0, 300.0), nullptr);
  tools::SndMusicSwitchDesc music;
  music.groupType = 1;
  music.groupID = kGroup;
  music.pairs = {{1, kMain}, {2, kAfter}};
  tools::SndMusicRuleDesc rule;
  rule.exitSyncType = GetParam().exitSyncType;
  rule.playPostExit = 0;
  music.rules = {rule};
  ASSERT_EQ(ReadItem(tools::MusicSwitchItem(kSwitch, music)), SND_Success);
  g_pStateMgr->SetStateInternal(kGroup, 1, true, true);
  auto* const container = Find<CSndMusicSwitchContainer>(kSwitch);
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(PlayNode(*container), SND_Success);
  Run(1);
  Trigger();
  ASSERT_EQ(Root().GetNumStingers(), 1u);
  g_pStateMgr->SetStateInternal(kGroup, 2, false, false);
  EXPECT_EQ(Root().GetNumStingers(), GetParam().heard ? 1u : 0u);
  Run(8);
  // Alone the music never goes above 0.375 (where the two segments cross); the stinger's
  // 0.5 over either does.
  const std::vector<float> heard = Heard();
  const bool stingerHeard = std::any_of(heard.begin(), heard.end(), [](float v) { return v >= 0.625f; });
  EXPECT_EQ(stingerHeard, GetParam().heard);
}

INSTANTIATE_TEST_SUITE_P(Stingers, StingerAcrossSwitch, ::testing::ValuesIn(kAcross),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
