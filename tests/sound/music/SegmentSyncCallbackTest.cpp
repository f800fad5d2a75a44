// The music sync callbacks of a playing segment: entry, bars, beats, grid points and
// exit posted in the frame that plays them, each with the segment's meter in seconds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MusicHeardSupport.h"
#include "sound/core/engine/SndCallback.h"
#include "sound/music/engine/SndMusicTypes.h"

namespace quill::test {
namespace {

constexpr SndUniqueID kSegment = 6200;
constexpr SndUniqueID kTrack = 62;
constexpr SndPlayingID kPlaying = 88;

struct Posted {
  uint32_t frame;
  uint32_t type;
  float durations[4];
};
std::vector<Posted> g_posted;
uint32_t g_frame = 0;

void Record(SndCallbackType type, SndCallbackInfo* info) {
  if ((type & kSndMusicSyncBits) == 0) {
    return;
  }
  const auto* const music = static_cast<const SndMusicCallbackInfo*>(info);
  Posted posted{g_frame, type, {}};
  for (uint32_t i = 0; i < 4; ++i) {
    posted.durations[i] = music->durations[i];
  }
  g_posted.push_back(posted);
}

class SegmentSyncCallbackTest : public MusicHeardTest {
protected:
  void SetUp() override {
    MusicHeardTest::SetUp();
    g_posted.clear();
    g_frame = 0;
  }

  // 1440 beats a minute: a beat of 2000 samples, bars of two beats, a grid of 3000.
  CSndMusicSegment* MeteredSegment() {
    CSndMusicSegment* const segment = Segment(kSegment, kTrack, {{0.0, 250.0, 0.25f}}, 0.0, 250.0, 250.0);
    EXPECT_EQ(segment->SetMeter(62.5, 0.0, 1440.0f, 2, 4), SND_Success);
    return segment;
  }
};

TEST_F(SegmentSyncCallbackTest, EachPointIsPostedInTheFrameThatPlaysItWithTheMeterInSeconds) {
  CSndMusicSegment* const segment = MeteredSegment();
  SndPlayingItemParams item;
  item.playingID = kPlaying;
  const uint32_t flags =
      kSndMusicSyncEntry | kSndMusicSyncBar | kSndMusicSyncBeat | kSndMusicSyncGrid | kSndMusicSyncExit;
  ASSERT_EQ(playing.AddItem(item, &Record, nullptr, flags, 77), SND_Success);
  ASSERT_EQ(PlayNode(*segment, kPlaying), SND_Success);
  for (g_frame = 0; g_frame < 14; ++g_frame) {
    Run(1);
  }
  struct Expected {
    uint32_t frame;
    uint32_t type;
  };
  // Frames of 1024 from the entry cue: 2000 in frame 1, 3000 in 2, 4000 in 3, ...
  const std::vector<Expected> expected = {
      {0, kSndMusicSyncEntry}, {0, kSndMusicSyncBar},  {0, kSndMusicSyncBeat},  {0, kSndMusicSyncGrid},
      {1, kSndMusicSyncBeat},  {2, kSndMusicSyncGrid}, {3, kSndMusicSyncBar},   {3, kSndMusicSyncBeat},
      {5, kSndMusicSyncBeat},  {5, kSndMusicSyncGrid}, {7, kSndMusicSyncBar},   {7, kSndMusicSyncBeat},
      {8, kSndMusicSyncGrid},  {9, kSndMusicSyncBeat}, {11, kSndMusicSyncExit},
  };
  ASSERT_EQ(g_posted.size(), expected.size());
  const uint32_t first = g_posted.front().frame;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g_posted[i].frame - first, expected[i].frame) << i;
    EXPECT_EQ(g_posted[i].type, expected[i].type) << i;
    EXPECT_FLOAT_EQ(g_posted[i].durations[0], 2000.0f / 48000.0f);
    EXPECT_FLOAT_EQ(g_posted[i].durations[1], 4000.0f / 48000.0f);
    EXPECT_FLOAT_EQ(g_posted[i].durations[2], 3000.0f / 48000.0f);
    EXPECT_EQ(g_posted[i].durations[3], 0.0f);
  }
}

TEST_F(SegmentSyncCallbackTest, APostingThatAskedForNoSyncHearsNone) {
  CSndMusicSegment* const segment = MeteredSegment();
  SndPlayingItemParams item;
  item.playingID = kPlaying;
  ASSERT_EQ(playing.AddItem(item, &Record, nullptr, SndCallback_EndOfEvent, 77), SND_Success);
  ASSERT_EQ(PlayNode(*segment, kPlaying), SND_Success);
  Run(14);
  EXPECT_TRUE(g_posted.empty());
}

// Without a meter every step is 0 samples long: no beat, bar or grid point is counted
// (none would end), only the entry and the exit.
TEST_F(SegmentSyncCallbackTest, WithoutAMeterOnlyTheEntryAndTheExitArePosted) {
  CSndMusicSegment* const segment = Segment(kSegment, kTrack, {{0.0, 250.0, 0.25f}}, 0.0, 250.0, 250.0);
  ASSERT_NE(segment, nullptr);
  SndPlayingItemParams item;
  item.playingID = kPlaying;
  const uint32_t flags =
      kSndMusicSyncEntry | kSndMusicSyncBar | kSndMusicSyncBeat | kSndMusicSyncGrid | kSndMusicSyncExit;
  ASSERT_EQ(playing.AddItem(item, &Record, nullptr, flags, 77), SND_Success);
  ASSERT_EQ(PlayNode(*segment, kPlaying), SND_Success);
  for (g_frame = 0; g_frame < 14; ++g_frame) {
    Run(1);
  }
  ASSERT_EQ(g_posted.size(), 2u);
  EXPECT_EQ(g_posted[0].type, kSndMusicSyncEntry);
  EXPECT_EQ(g_posted[1].type, kSndMusicSyncExit);
  EXPECT_EQ(g_posted[1].frame - g_posted[0].frame, 11u);
}

} // namespace
} // namespace quill::test
