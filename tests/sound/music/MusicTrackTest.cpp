// Tracks from the bank: their sources, the clips made of the playlist items (trims,
// offsets wrapped into the source, clips that play nothing dropped), the sub-track
// count that only clips bring, the look-ahead scaled by the engine's ratio, and a track
// that a second bank completes.
#include <gtest/gtest.h>

#include <limits>

#include "MusicNodeSupport.h"
#include "platform/system/Random.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/music/nodes/CSndMusicTrack.h"
#include "sound/music/nodes/ISndMusicNodeHost.h"
#include "sound/music/nodes/SndMusicTime.h"

namespace quill::test {
namespace {

using namespace quill::tools;

constexpr SndUniqueID kTrack = 200;

SndSourceDesc Media(uint32_t id) {
  SndSourceDesc source;
  source.sourceID = id;
  source.fileID = 77;
  source.offset = 16;
  source.size = 64;
  return source;
}

SndSourceDesc Plugin(uint32_t id) {
  SndSourceDesc source;
  source.pluginKey = PluginKey(3, 0, kSndPluginTypeSource);
  source.sourceID = id;
  source.params = {1, 2, 3};
  return source;
}

SndMusicTrackDesc TwoClipTrack() {
  SndMusicTrackDesc desc;
  desc.sources = {Media(501), Plugin(502)};
  // 100 ms into the segment, its trim 50 ms before the source's start: wraps to the end.
  // Trimmed 2500 ms into a 1000 ms source, for 1500 ms: starts half way through.
  // Trimmed away entirely: dropped.
  desc.clips = {{0, 501, 100.0, -50.0, 0.0, 1000.0},
                {1, 502, 0.0, 2500.0, 3000.0, 1000.0},
                {1, 501, 1000.0, 2500.0, -500.0, 1000.0}};
  desc.subTracks = 2;
  desc.node.volume = {-6.0f, 0.0f, 0.0f};
  desc.loopCount = 3;
  desc.loopMax = 2;
  desc.trackType = 2;
  desc.lookAheadMs = 100;
  return desc;
}

using MusicTrackTest = MusicNodeTest;

TEST_F(MusicTrackTest, ClipsFromTheBankItems) {
  ASSERT_EQ(Read(MusicTrackItem(kTrack, TwoClipTrack())), SND_Success);
  CSndMusicTrack& track = *Find<CSndMusicTrack>(kTrack);
  EXPECT_EQ(track.GetCategory(), 6u);
  ASSERT_EQ(track.GetNumSources(), 2u);
  ASSERT_NE(track.GetSource(501), nullptr);
  EXPECT_EQ(track.GetSource(501)->GetSize(), 64u);
  ASSERT_NE(track.GetSource(502), nullptr);
  ASSERT_EQ(track.GetNumClips(), 2u);
  const SndTrackSrcInfo& first = track.GetClip(0);
  EXPECT_EQ(first.sourceID, 501u);
  EXPECT_EQ(first.start, Ms(50));
  EXPECT_EQ(first.playableLength, Ms(1050));
  EXPECT_EQ(first.sourceDuration, Ms(1000));
  EXPECT_EQ(first.sourceOffset, Ms(950));
  const SndTrackSrcInfo& second = track.GetClip(1);
  EXPECT_EQ(second.subTrack, 1u);
  EXPECT_EQ(second.start, Ms(2500));
  EXPECT_EQ(second.playableLength, Ms(1500));
  EXPECT_EQ(second.sourceOffset, Ms(500));
  EXPECT_EQ(track.GetNumSubTracks(), 2u);
  EXPECT_EQ(track.GetBaseVolume(), -60);
  EXPECT_EQ(track.GetBaseLoopCount(), 3);
  EXPECT_EQ(track.GetTrackType(), CSndMusicTrack::Type::Sequence);
  EXPECT_EQ(track.GetLookAhead(), Ms(100));
}

TEST_F(MusicTrackTest, ATrackWithoutClipsHasNoSubTrackCount) {
  SndMusicTrackDesc desc;
  desc.sources = {Media(501)};
  desc.node.volume = {-3.0f, 0.0f, 0.0f};
  desc.loopCount = 4;
  desc.trackType = 1;
  desc.lookAheadMs = 20;
  const SndBankItemDesc item = MusicTrackItem(kTrack, desc);
  // ID, source count, source record, clip count, then at once the node-base record.
  ASSERT_EQ(Read(item), SND_Success);
  const CSndMusicTrack& track = *Find<CSndMusicTrack>(kTrack);
  EXPECT_EQ(track.GetNumClips(), 0u);
  EXPECT_EQ(track.GetNumSubTracks(), 0u);
  EXPECT_EQ(track.GetBaseVolume(), -30);
  EXPECT_EQ(track.GetBaseLoopCount(), 4);
  EXPECT_EQ(track.GetTrackType(), CSndMusicTrack::Type::Random);
  EXPECT_EQ(track.GetLookAhead(), Ms(20));
}

TEST_F(MusicTrackTest, ATrackReadAgainKeepsItsOwnSettings) {
  ASSERT_EQ(Read(MusicTrackItem(kTrack, TwoClipTrack())), SND_Success);
  SndMusicTrackDesc again;
  again.sources = {Media(501), Media(503)};
  again.clips = {{0, 503, 0.0, 0.0, 0.0, 500.0}};
  again.subTracks = 1;
  again.loopCount = 9;
  again.loopMax = 0;
  again.trackType = 1;
  again.lookAheadMs = 900;
  ASSERT_EQ(Read(MusicTrackItem(kTrack, again)), SND_Success);
  const CSndMusicTrack& track = *Find<CSndMusicTrack>(kTrack);
  // Sources of new IDs join; the clips are replaced.
  EXPECT_EQ(track.GetNumSources(), 3u);
  ASSERT_EQ(track.GetNumClips(), 1u);
  EXPECT_EQ(track.GetClip(0).sourceID, 503u);
  EXPECT_EQ(track.GetNumSubTracks(), 1u);
  // Loop count and range, track type and look-ahead are the first bank's.
  EXPECT_EQ(track.GetBaseLoopCount(), 3);
  ASSERT_NE(track.GetRanges(), nullptr);
  EXPECT_EQ(track.GetRanges()->loopMax, 2);
  EXPECT_EQ(track.GetTrackType(), CSndMusicTrack::Type::Sequence);
  EXPECT_EQ(track.GetLookAhead(), Ms(100));
  // Both banks list it.
  EXPECT_EQ(slot->GetObjects().Count(), 2u);
}

TEST_F(MusicTrackTest, AFailedRereadGivesItsReferenceBack) {
  ASSERT_EQ(Read(MusicTrackItem(kTrack, TwoClipTrack())), SND_Success);
  SndBankItemDesc again = MusicTrackItem(kTrack, TwoClipTrack());
  again.body.resize(again.body.size() / 2); // inside the clips
  EXPECT_EQ(Read(again), SND_Fail);
  EXPECT_EQ(RefCount(*Find<CSndMusicTrack>(kTrack)), 1u);
  EXPECT_EQ(Find<CSndMusicTrack>(kTrack)->GetNumClips(), 2u);
}

TEST_F(MusicTrackTest, ASourceShorterThanASampleIsDropped) {
  SndMusicTrackDesc desc;
  desc.sources = {Media(501)};
  // 0.01 ms is under half a sample at 48000 Hz: the offset could not be taken modulo it.
  // So is a clip trimmed to under a sample.
  desc.clips = {
      {0, 501, 0.0, 0.3, 100.0, 0.01}, {0, 501, 0.0, 0.0, 0.0, 10.0}, {0, 501, 0.0, 999.995, 0.0, 1000.0}};
  ASSERT_EQ(Read(MusicTrackItem(kTrack, desc)), SND_Success);
  const CSndMusicTrack& track = *Find<CSndMusicTrack>(kTrack);
  ASSERT_EQ(track.GetNumClips(), 1u);
  EXPECT_EQ(track.GetClip(0).sourceDuration, Ms(10));
}

TEST_F(MusicTrackTest, ClipTimesWithoutASampleCountRefuseTheItem) {
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e12, -1e12}) {
    SndMusicTrackDesc desc;
    desc.sources = {Media(501)};
    desc.clips = {{0, 501, bad, 0.0, 0.0, 100.0}};
    EXPECT_EQ(Read(MusicTrackItem(kTrack, desc)), SND_Fail) << bad;
    EXPECT_EQ(Find<CSndMusicTrack>(kTrack), nullptr) << bad;
  }
}

TEST_F(MusicTrackTest, SubTrackChoiceByTrackType) {
  SndMusicTrackDesc desc;
  desc.sources = {Media(501)};
  desc.clips = {{0, 501, 0.0, 0.0, 0.0, 100.0}};
  desc.subTracks = 3;
  desc.trackType = 2;
  ASSERT_EQ(Read(MusicTrackItem(kTrack, desc)), SND_Success);
  CSndMusicTrack& track = *Find<CSndMusicTrack>(kTrack);
  std::vector<uint16_t> picks;
  for (int i = 0; i < 5; ++i) {
    picks.push_back(track.GetNextSubTrack());
  }
  EXPECT_EQ(picks, (std::vector<uint16_t>{0, 1, 2, 0, 1}));
  track.SetTrackType(CSndMusicTrack::Type::Random);
  plat::SRand(3);
  for (int i = 0; i < 50; ++i) {
    EXPECT_LT(track.GetNextSubTrack(), 3u);
  }
  track.SetTrackType(CSndMusicTrack::Type::Normal);
  EXPECT_EQ(track.GetNextSubTrack(), 0u);
}

TEST_F(MusicTrackTest, ARandomTrackWithoutSubTracksPicksTheFirst) {
  SndMusicTrackDesc desc;
  desc.trackType = 1;
  ASSERT_EQ(Read(MusicTrackItem(kTrack, desc)), SND_Success);
  EXPECT_EQ(Find<CSndMusicTrack>(kTrack)->GetNextSubTrack(), 0u);
}

// The engine's settings as the music renderer gives them.
class RatioHost final : public ISndMusicNodeHost {
public:
  explicit RatioHost(float ratio) : m_ratio(ratio) {}
  SNDRESULT Stop(CSndMusicNode&, CSndRegisteredObj*, uint32_t, uint32_t, SndPlayingID) override {
    return SND_Success;
  }
  SNDRESULT Pause(CSndMusicNode&, CSndRegisteredObj*, uint32_t, uint32_t) override { return SND_Success; }
  SNDRESULT Resume(CSndMusicNode&, CSndRegisteredObj*, uint32_t, uint32_t, bool) override {
    return SND_Success;
  }
  SNDRESULT SeekTimeAbsolute(CSndMusicNode&, CSndRegisteredObj*, int32_t, bool) override {
    return SND_Success;
  }
  SNDRESULT SeekPercent(CSndMusicNode&, CSndRegisteredObj*, float, bool) override { return SND_Success; }
  bool PlaysAtTopLevel(const CSndMusicNode&, CSndRegisteredObj*) const override { return false; }
  SNDRESULT PlayNode(CSndMusicNode&, SndPlaybackParams&) override { return SND_Success; }
  float GetLookAheadRatio() const override { return m_ratio; }

private:
  float m_ratio;
};

TEST_F(MusicTrackTest, TheLookAheadFollowsTheEngineRatio) {
  RatioHost host(0.25f);
  g_pMusicNodeHost = &host;
  SndMusicTrackDesc desc;
  desc.lookAheadMs = 1000;
  const SNDRESULT result = Read(MusicTrackItem(kTrack, desc));
  g_pMusicNodeHost = nullptr;
  ASSERT_EQ(result, SND_Success);
  EXPECT_EQ(Find<CSndMusicTrack>(kTrack)->GetLookAhead(), Ms(250));
}

TEST(MusicTimeTest, Conversions) {
  int32_t samples = 0;
  EXPECT_TRUE(SndMusicMsToSamples(0.0105, 48000, samples));
  EXPECT_EQ(samples, 1); // 0.504
  EXPECT_TRUE(SndMusicMsToSamples(-0.0105, 48000, samples));
  EXPECT_EQ(samples, -1);
  EXPECT_TRUE(SndMusicMsToSamples(0.0104, 48000, samples));
  EXPECT_EQ(samples, 0); // 0.4992
  EXPECT_TRUE(SndMusicMsToSamples(1.0 / 96.0, 48000, samples));
  EXPECT_EQ(samples, 1); // exactly half: away from zero
  EXPECT_FALSE(SndMusicMsToSamples(std::numeric_limits<double>::quiet_NaN(), 48000, samples));
  EXPECT_FALSE(SndMusicMsToSamples(44739243.0, 48000, samples));
  EXPECT_TRUE(SndMusicMsToSamples(-44739242.0, 48000, samples));
  // Whole milliseconds: the rate's whole samples per millisecond, held within 32 bits.
  EXPECT_EQ(SndMusicWholeMsToSamples(10, 44100), 440);
  EXPECT_EQ(SndMusicWholeMsToSamples(-10, 48000), -480);
  EXPECT_EQ(SndMusicWholeMsToSamples(int64_t{INT32_MAX}, 48000), INT32_MAX);
  EXPECT_EQ(SndMusicWholeMsToSamples(int64_t{INT32_MIN}, 48000), INT32_MIN);
  EXPECT_EQ(SndMusicWholeMsToSamples(int64_t{UINT32_MAX}, 48000), INT32_MAX);
  // Look-ahead: rounded, held, and a ratio that is not a number counts as 0.
  EXPECT_EQ(SndMusicLookAheadSamples(100, 0.5f, 48000), 2400);
  EXPECT_EQ(SndMusicLookAheadSamples(UINT32_MAX, 2.0f, 48000), INT32_MAX);
  EXPECT_EQ(SndMusicLookAheadSamples(100, std::numeric_limits<float>::quiet_NaN(), 48000), 0);
  EXPECT_EQ(SndMusicLookAheadSamples(100, -1.0f, 48000), 0);
}

} // namespace
} // namespace quill::test
