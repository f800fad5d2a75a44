// Segments heard: every clip of a segment starts on its sample (the pre-entry and the
// post-exit included), a clip entered under way starts as far into its source as the
// music is into it, a stop without fade and pauses counted until a master resume.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MusicHeardSupport.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/engine/CSndMusicPBI.h"
#include "sound/music/engine/CSndSegmentCtx.h"
#include "sound/music/nodes/ISndMusicNodeHost.h"

namespace quill::test {
namespace {

constexpr SndUniqueID kSegment = 6100;
constexpr SndUniqueID kTrack = 61;

class SegmentHeardTest : public MusicHeardTest {
protected:
  std::vector<CSndMusicPBI*> Clips() const {
    std::vector<CSndMusicPBI*> out;
    for (CSndPlaybackInstance* i = upper->GetFirstActive(); i != nullptr; i = i->m_pNextActive) {
      if (auto* const clip = dynamic_cast<CSndMusicPBI*>(i)) {
        out.push_back(clip);
      }
    }
    return out;
  }
};

TEST_F(SegmentHeardTest, EveryClipStartsOnItsSampleFromThePreEntryToThePostExit) {
  // Entry cue at 480, exit cue at 3840, 4800 long: one clip in the pre-entry running
  // over the entry cue, one inside, one in the post-exit.
  CSndMusicSegment* const segment = Segment(
      kSegment, kTrack, {{0.0, 30.0, 0.25f}, {40.0, 20.0, 0.5f}, {85.0, 10.0, 0.125f}}, 10.0, 80.0, 100.0);
  ASSERT_NE(segment, nullptr);
  ASSERT_EQ(PlayNode(*segment), SND_Success);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 1u);
  Run(8);
  const std::vector<float> heard = Heard();
  const size_t s0 = SegmentStart(heard);
  ASSERT_LT(s0, heard.size());
  EXPECT_EQ(s0 % 1024, 0u) << "the segment starts with a frame";
  const std::vector<float> expected =
      Expected({{0, 1440, 0.25f}, {1920, 960, 0.5f}, {4080, 480, 0.125f}}, 6000);
  ASSERT_GE(heard.size(), s0 + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(heard[s0 + i], expected[i]) << "sample " << i << " of the segment";
  }
  Run(3);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u) << "it ends past its end by itself";
  EXPECT_TRUE(Clips().empty());
}

// A clip trimmed to end inside a buffer falls silent on its last sample, though its
// source goes on: a 40 ms source with an end trim of -10 ms is heard for 30 ms exactly.
TEST_F(SegmentHeardTest, AClipTrimmedToEndInsideABufferFallsSilentOnItsSample) {
  CSndMusicSegment* const segment =
      Segment(kSegment, kTrack, {{0.0, 40.0, 0.25f, 0.0, -10.0}}, 0.0, 80.0, 80.0);
  ASSERT_NE(segment, nullptr);
  ASSERT_EQ(PlayNode(*segment), SND_Success);
  Run(5);
  const std::vector<float> heard = Heard();
  const size_t s0 = SegmentStart(heard);
  EXPECT_EQ(s0 % 1024, 0u) << "the segment starts with a frame";
  const std::vector<float> expected = Expected({{0, 1440, 0.25f}}, 3840);
  ASSERT_GE(heard.size(), s0 + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(heard[s0 + i], expected[i]) << "sample " << i << " of the segment";
  }
  EXPECT_TRUE(Clips().empty()) << "the clip ended with its buffer";
}

// Each playing clip waits in the segment's stop list for its end; the list holds 256. A
// clip that finds it full would have nothing to stop it, so it is stopped at once and
// never heard: 258 clips at the same sample sound as 256.
TEST_F(SegmentHeardTest, AClipThatFindsTheStopListFullIsNotHeard) {
  constexpr size_t kClips = CSndSegmentCtx::kMaxStops + 2;
  constexpr float kLevel = 1.0f / 1024.0f;
  const std::vector<Clip> clips(kClips, Clip{0.0, 50.0, kLevel});
  CSndMusicSegment* const segment = Segment(kSegment, kTrack, clips, 0.0, 50.0, 50.0);
  ASSERT_NE(segment, nullptr);
  ASSERT_EQ(PlayNode(*segment), SND_Success);
  Run(1);
  EXPECT_EQ(Clips().size(), size_t{CSndSegmentCtx::kMaxStops});
  Run(5);
  const std::vector<float> heard = Heard();
  const size_t s0 = SegmentStart(heard);
  const std::vector<float> expected =
      Expected({{0, 2400, kLevel * static_cast<float>(CSndSegmentCtx::kMaxStops)}}, 4096);
  ASSERT_GE(heard.size(), s0 + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(heard[s0 + i], expected[i]) << "sample " << i << " of the segment";
  }
  Run(3);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u) << "it ends by itself";
  EXPECT_TRUE(Clips().empty());
}

// A clip entered after its start begins as far into its source as the music is into it,
// wrapping at the source's end; a clip of a source under one sample is never started.
TEST_F(SegmentHeardTest, AClipUnderWayStartsAtTheMatchingSourceOffsetWrappingAtItsEnd) {
  // Source of 1000 samples, trimmed 500 in at the front and played 1500 past its end.
  const double sourceMs = 1000.0 / 48.0;
  CSndMusicSegment* const segment =
      Segment(kSegment, kTrack, {{0.0, sourceMs, 0.25f, 500.0 / 48.0, 1500.0 / 48.0}, {0.0, 0.01, 0.5f}}, 0.0,
              80.0, 100.0);
  ASSERT_NE(segment, nullptr);
  CSndSegmentCtx* const context = SndNew<CSndSegmentCtx>(g_DefaultPoolId, *segment, nullptr);
  SndPlaybackInstanceUserParams user;
  user.playingID = Posting(9);
  ASSERT_EQ(context->Init(nullptr, user), SND_Success);
  // The clip starts at 500 in the segment, 500 into its source: 1200 into the segment is
  // 1200 into the source, wrapped to 200.
  EXPECT_EQ(context->Prepare(1200, false), 0);
  context->HoldUntilEnd();
  ASSERT_EQ(context->_Play(SndMusicCtxFade{}, 0), SND_Success);
  Run(2);
  // 800 samples are left of the source from 200 on: heard from the frame's start.
  const std::vector<float> heard = Heard();
  const size_t s0 = SegmentStart(heard);
  EXPECT_EQ(s0 % 1024, 0u);
  const std::vector<float> expected = Expected({{0, 800, 0.25f}}, 2048);
  ASSERT_GE(heard.size(), s0 + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(heard[s0 + i], expected[i]) << "sample " << i;
  }
  EXPECT_EQ(context->GetNumStops(), 0u) << "the clip that ended by itself left the stop list";
}

struct PauseCase {
  const char* name;
  uint32_t pauses;
  bool master;
  bool heardAfterResume;
};

const PauseCase kPauses[] = {
    {"OnePauseOneResume", 1, false, true},
    {"TwoPausesOnePlainResume", 2, false, false},
    {"TwoPausesOneMasterResume", 2, true, true},
};

class SegmentPauseHeard : public SegmentHeardTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(SegmentPauseHeard, PausesCountUntilAMasterResume) {
  CSndMusicSegment* const segment = Segment(kSegment, kTrack, {{0.0, 500.0, 0.25f}}, 0.0, 400.0, 500.0);
  ASSERT_NE(segment, nullptr);
  ASSERT_EQ(PlayNode(*segment), SND_Success);
  Run(2);
  EXPECT_EQ(Heard().back(), 0.25f);
  for (uint32_t i = 0; i < GetParam().pauses; ++i) {
    ASSERT_EQ(g_pMusicNodeHost->Pause(*segment, nullptr, 0, 4), SND_Success);
  }
  Run(2);
  EXPECT_EQ(Heard().back(), 0.0f) << "paused";
  ASSERT_EQ(g_pMusicNodeHost->Resume(*segment, nullptr, 0, 4, GetParam().master), SND_Success);
  Run(2);
  EXPECT_EQ(Heard().back(), GetParam().heardAfterResume ? 0.25f : 0.0f);
  const CSndMusicCtx* const context = CSndMusicRenderer::Get()->GetFirstTopLevelContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->IsPaused(), !GetParam().heardAfterResume);
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentPauseHeard, ::testing::ValuesIn(kPauses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SegmentHeardTest, AStopWithoutFadeSilencesTheSegmentInTheSameFrameAndEndsIt) {
  CSndMusicSegment* const segment = Segment(kSegment, kTrack, {{0.0, 500.0, 0.25f}}, 0.0, 400.0, 500.0);
  ASSERT_NE(segment, nullptr);
  ASSERT_EQ(PlayNode(*segment), SND_Success);
  Run(2);
  ASSERT_EQ(g_pMusicNodeHost->Stop(*segment, nullptr, 0, 4, 0), SND_Success);
  const size_t before = Heard().size();
  Run(2);
  const std::vector<float> heard = Heard();
  // The voice falls to silence over the next buffer, then nothing.
  for (size_t k = 0; k < 1024; ++k) {
    ASSERT_EQ(heard[before + k], 0.25f * static_cast<float>(1024 - k) / 1024.0f) << k;
  }
  for (size_t i = before + 1024; i < heard.size(); ++i) {
    ASSERT_EQ(heard[i], 0.0f) << i;
  }
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u);
}

// One posting that plays two segments (an event with two plays) keeps the position of
// the one still playing for the game after the other has ended: both contexts write the
// same entry of the posting, and the first to go must not take it from the second.
TEST_F(SegmentHeardTest, APostingKeepsItsSegmentPositionWhileOneOfItsSegmentsStillPlays) {
  CSndMusicSegment* const shortOne = Segment(kSegment, kTrack, {{0.0, 10.0, 0.25f}}, 0.0, 10.0, 10.0);
  CSndMusicSegment* const longOne =
      Segment(kSegment + 1, kTrack + 1, {{0.0, 100.0, 0.25f}}, 0.0, 80.0, 100.0);
  ASSERT_NE(shortOne, nullptr);
  ASSERT_NE(longOne, nullptr);
  SndPlayingItemParams item;
  item.playingID = 41;
  ASSERT_EQ(playing.AddItem(item, nullptr, nullptr, kSndCallbackSegmentInfo, 77), SND_Success);
  ASSERT_EQ(PlayNode(*longOne, 41), SND_Success);
  ASSERT_EQ(PlayNode(*shortOne, 41), SND_Success);
  Run(3);
  ASSERT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 1u) << "the short segment has ended";
  // A frame writes the position the music stands at as it begins.
  SndSegmentInfo playing;
  ASSERT_EQ(CSndMusicRenderer::Get()->GetFirstTopLevelContext()->GetPlayingSegmentInfo(playing), SND_Success);
  Run(1);
  SndSegmentInfo info;
  ASSERT_EQ(SND::MusicEngine::GetPlayingSegmentInfo(41, info, false), SND_Success);
  EXPECT_EQ(info.activeDuration, 80);
  EXPECT_EQ(info.currentPosition, playing.currentPosition);
  EXPECT_GT(info.currentPosition, 0);
  Run(4);
  ASSERT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u);
  EXPECT_EQ(SND::MusicEngine::GetPlayingSegmentInfo(41, info, false), SND_Fail) << "gone with the last";
}

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

struct SeekCase {
  const char* name;
  int32_t ms;
  bool snap;
  int32_t writtenBack; // ms
  size_t heardFrom;    // samples into the clip's source heard first
};

// A clip of 4800 samples from the entry cue; markers at 0 (entry), 30 ms and 80 ms (exit).
const SeekCase kSeeks[] = {
    {"Plain", 20, false, 20, 960},
    {"SnappedToTheNearestMarker", 25, true, 30, 1440},
    {"SnappedBackToTheEntryCue", 10, true, 0, 0},
};

class SegmentSeekHeard : public SegmentHeardTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SegmentSeekHeard, TheSegmentPlaysAgainFromThePositionSought) {
  const SeekCase& c = GetParam();
  CSndMusicSegment* const segment = Segment(kSegment, kTrack, {{0.0, 100.0, 0.25f}}, 0.0, 80.0, 100.0);
  ASSERT_NE(segment, nullptr);
  ASSERT_TRUE(segment->SetMarkers(std::vector<SndMusicMarker>{{1, 0}, {3, 1440}, {2, 3840}}.data(), 3));
  ASSERT_EQ(PlayNode(*segment), SND_Success);
  Run(2);
  CSndMusicCtx* const context = CSndMusicRenderer::Get()->GetFirstTopLevelContext();
  ASSERT_NE(context, nullptr);
  int32_t ms = c.ms;
  ASSERT_EQ(context->SeekTimeAbsolute(ms, c.snap), SND_Success);
  EXPECT_EQ(ms, c.writtenBack);
  SndSegmentInfo info;
  ASSERT_EQ(context->GetPlayingSegmentInfo(info), SND_Success);
  EXPECT_EQ(info.currentPosition, c.writtenBack) << "ms from the entry cue";
  EXPECT_EQ(info.activeDuration, 80);
  EXPECT_EQ(info.postExitDuration, 20);
  Run(1);
  // The clip is heard again from its place: what is left of its source, fading in over
  // the buffer in which the voice it replaces fades out.
  const std::vector<float> heard = Heard();
  const size_t from = heard.size() - 1024;
  for (size_t k = 0; k < 1024; ++k) {
    const float out = 0.25f * static_cast<float>(1024 - k) / 1024.0f;
    const float in = 0.25f * static_cast<float>(k) / 1024.0f;
    ASSERT_EQ(heard[from + k], out + in) << k;
  }
  EXPECT_EQ(context->GetRefCount() > 0, true);
  Run(5);
  const std::vector<float> after = Heard();
  const size_t left = 4800 - c.heardFrom;
  for (size_t k = 1024; k < 6 * 1024; ++k) {
    ASSERT_EQ(after[from + k], k < left ? 0.25f : 0.0f) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentSeekHeard, ::testing::ValuesIn(kSeeks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SegmentHeardTest, DuringThePreEntryThePositionIsBeforeTheEntryCue) {
  CSndMusicSegment* const segment = Segment(kSegment, kTrack, {{0.0, 100.0, 0.25f}}, 50.0, 80.0, 100.0);
  ASSERT_NE(segment, nullptr);
  ASSERT_EQ(PlayNode(*segment), SND_Success);
  CSndMusicCtx* const context = CSndMusicRenderer::Get()->GetFirstTopLevelContext();
  ASSERT_NE(context, nullptr);
  SndSegmentInfo info;
  ASSERT_EQ(context->GetPlayingSegmentInfo(info), SND_Success);
  EXPECT_EQ(info.currentPosition, -50);
  EXPECT_EQ(info.preEntryDuration, 50);
  Run(1);
  ASSERT_EQ(context->GetPlayingSegmentInfo(info), SND_Success);
  EXPECT_EQ(info.currentPosition, (-2400 + 1024) / 48) << "1024 samples on, in whole ms";
}

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

// A context's fades go to every clip below it through the clip's mute map: a fade-in
// rises to full level, a fade-out falls to silence and ends the music.
TEST_F(SegmentHeardTest, AFadeInRisesToFullAndAFadeOutFallsToSilenceAndEndsTheMusic) {
  CSndMusicSegment* const segment = Segment(kSegment, kTrack, {{0.0, 500.0, 0.25f}}, 0.0, 400.0, 500.0);
  ASSERT_NE(segment, nullptr);
  SndPlaybackParams params;
  params.playingID = Posting(31);
  params.firstPlay = true;
  params.transitionMs = 63; // three buffers
  ASSERT_EQ(segment->Play(params), SND_Success);
  Run(6);
  std::vector<float> heard = Heard();
  const size_t s0 = SegmentStart(heard);
  // Each buffer's last sample: rising while the fade runs, then full.
  std::vector<float> ends;
  for (size_t b = 0; b < 6 && s0 + (b + 1) * 1024 <= heard.size(); ++b) {
    ends.push_back(heard[s0 + (b + 1) * 1024 - 1]);
  }
  ASSERT_GE(ends.size(), 5u);
  EXPECT_LT(ends[0], 0.25f);
  for (size_t b = 1; b < ends.size(); ++b) {
    EXPECT_GE(ends[b], ends[b - 1]) << b;
  }
  EXPECT_EQ(ends.back(), 0.25f);

  ASSERT_EQ(g_pMusicNodeHost->Stop(*segment, nullptr, 63, 4, 0), SND_Success);
  const size_t stopAt = Heard().size();
  Run(6);
  heard = Heard();
  EXPECT_LT(heard[stopAt + 1023], 0.25f);
  EXPECT_GT(heard[stopAt + 1023], 0.0f) << "still fading";
  EXPECT_EQ(heard.back(), 0.0f);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u);
}

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

struct DelayCase {
  const char* name;
  int32_t offset;
  size_t silentBuffers;
};

const DelayCase kDelays[] = {
    {"NoOffset", 0, 0},
    {"UnderAFrame", 1000, 0},
    {"TwoFrames", 2048, 2},
};

class SegmentFadeDelay : public SegmentHeardTest, public ::testing::WithParamInterface<DelayCase> {};

// A fade-in's offset puts its start off by whole frames: silent until then, then rising.
TEST_P(SegmentFadeDelay, AFadeInBeginsItsOffsetInWholeFramesLater) {
  CSndMusicSegment* const segment = Segment(kSegment, kTrack, {{0.0, 500.0, 0.25f}}, 0.0, 400.0, 500.0);
  ASSERT_NE(segment, nullptr);
  CSndSegmentCtx* const context = SndNew<CSndSegmentCtx>(g_DefaultPoolId, *segment, nullptr);
  SndPlaybackInstanceUserParams user;
  user.playingID = Posting(12);
  ASSERT_EQ(context->Init(nullptr, user), SND_Success);
  static_cast<void>(context->Prepare(0, false));
  context->HoldUntilEnd();
  ASSERT_EQ(context->_Play(SndMusicCtxFade{63, 4, GetParam().offset}, 0), SND_Success);
  Run(4);
  const std::vector<float> heard = Heard();
  ASSERT_EQ(heard.size(), 4u * 1024);
  for (size_t i = 0; i < GetParam().silentBuffers * 1024; ++i) {
    ASSERT_EQ(heard[i], 0.0f) << i;
  }
  const size_t first = GetParam().silentBuffers * 1024;
  // The transition's first step comes with the buffer after its start.
  EXPECT_GT(heard[first + 2047], 0.0f);
  EXPECT_LT(heard[first + 2047], 0.25f);
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentFadeDelay, ::testing::ValuesIn(kDelays),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test

namespace quill::test {
namespace {

struct PreEntrySeekCase {
  const char* name;
  int32_t ms;
  int32_t positionMs; // where the music stands once sought, from the entry cue
  size_t heard;       // samples of the clip heard from the seek to the segment's end
};

// The entry cue at 480 (10 ms), the exit cue and the end at 3840 (80 ms); the one clip
// runs 100 ms from the segment's start, so the segment's end is what silences it.
const PreEntrySeekCase kPreEntrySeeks[] = {
    {"ToTheSegmentsStart", -10, -10, 3840},
    {"HalfWayIntoThePreEntry", -5, -5, 3600},
    {"BeforeTheSegmentsStart", -50, -10, 3840},
    {"FarBeforeTheSegmentsStart", -2000000, -10, 3840},
};

class SegmentPreEntrySeekHeard : public SegmentHeardTest,
                                 public ::testing::WithParamInterface<PreEntrySeekCase> {};

// A seek into the pre-entry plays from the place sought, and one before the segment's
// start from that start; either way the segment falls silent at its end.
TEST_P(SegmentPreEntrySeekHeard, TheSegmentPlaysFromThePlaceSoughtToItsEnd) {
  const PreEntrySeekCase& c = GetParam();
  CSndMusicSegment* const segment = Segment(kSegment, kTrack, {{0.0, 100.0, 0.25f}}, 10.0, 80.0, 80.0);
  ASSERT_NE(segment, nullptr);
  ASSERT_EQ(PlayNode(*segment), SND_Success);
  Run(2);
  ASSERT_EQ(g_pMusicNodeHost->SeekTimeAbsolute(*segment, nullptr, c.ms, false), SND_Success);
  CSndMusicCtx* const context = CSndMusicRenderer::Get()->GetFirstTopLevelContext();
  ASSERT_NE(context, nullptr);
  SndSegmentInfo info;
  ASSERT_EQ(context->GetPlayingSegmentInfo(info), SND_Success);
  EXPECT_EQ(info.currentPosition, c.positionMs);
  const size_t from = Heard().size();
  Run(6);
  const std::vector<float> heard = Heard();
  ASSERT_GE(heard.size(), from + 6 * 1024);
  // The clip sought fades in over the buffer in which the one it replaces fades out,
  // then holds until the segment's end.
  for (size_t k = 0; k < 1024; ++k) {
    const float out = 0.25f * static_cast<float>(1024 - k) / 1024.0f;
    const float in = 0.25f * static_cast<float>(k) / 1024.0f;
    ASSERT_EQ(heard[from + k], out + in) << k;
  }
  for (size_t k = 1024; k < 6 * 1024; ++k) {
    ASSERT_EQ(heard[from + k], k < c.heard ? 0.25f : 0.0f) << "sample " << k << " from the seek";
  }
  Run(2);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u) << "the segment ended";
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentPreEntrySeekHeard, ::testing::ValuesIn(kPreEntrySeeks),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
