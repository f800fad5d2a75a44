// The repeated search for the sync point of a same-time entry: it moves on until the
// destination's lead fits, and it ends when the point does not move or the lead never
// fits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MusicNodeSupport.h"
#include "sound/music/engine/SndSameTimeSync.h"
#include "sound/music/nodes/CSndMusicSegment.h"

namespace quill::test {
namespace {

using namespace quill::tools;

constexpr SndUniqueID kSegment = 40;
constexpr uint32_t kSyncBar = 2;
constexpr uint32_t kSyncBeat = 3;
constexpr uint32_t kSyncEntryCue = 6;

// 120 beats a minute in 4/4 (a beat of 24000 samples, a bar of 96000); entry cue at
// 500 ms, exit cue at 8500 ms.
class MusicSameTimeSyncTest : public MusicNodeTest {
protected:
  const CSndMusicSegment& ReadSegment() {
    SndMusicSegmentDesc desc;
    desc.music.meterOverride = 1;
    desc.music.tempo = 120.0f;
    desc.durationMs = 9000.0;
    desc.markers = {{1, 500.0}, {2, 8500.0}};
    EXPECT_EQ(Read(MusicSegmentItem(kSegment, desc)), SND_Success);
    return *Find<CSndMusicSegment>(kSegment);
  }
};

TEST_F(MusicSameTimeSyncTest, ALeadThatFitsKeepsTheFirstPoint) {
  const CSndMusicSegment& segment = ReadSegment();
  int32_t point = 96000;
  EXPECT_EQ(SndFitSameTimeSyncPoint(segment, kSyncBar, 10000, point, [](int32_t) { return 86000; }),
            SND_Success);
  EXPECT_EQ(point, 96000);
}

TEST_F(MusicSameTimeSyncTest, ALongerLeadMovesToTheNextPointFromThePointPlusTheLead) {
  const CSndMusicSegment& segment = ReadSegment();
  std::vector<int32_t> asked;
  int32_t point = 48000;
  const auto lead = [&asked](int32_t at) {
    asked.push_back(at);
    return at < 90000 ? 40000 : 30000; // entering later needs less
  };
  ASSERT_EQ(SndFitSameTimeSyncPoint(segment, kSyncBeat, 20000, point, lead), SND_Success);
  // 48000 + 40000 = 88000, the next beat from there is 96000, where 30000 fits.
  EXPECT_EQ(point, 96000);
  EXPECT_EQ(asked, (std::vector<int32_t>{48000, 96000}));
}

TEST_F(MusicSameTimeSyncTest, APointThatDoesNotMoveIsRefused) {
  const CSndMusicSegment& segment = ReadSegment();
  // The entry cue lies behind the source's position; with no lead the search from the
  // point itself finds the same point.
  int32_t point = 0;
  int calls = 0;
  EXPECT_EQ(SndFitSameTimeSyncPoint(segment, kSyncEntryCue, 5000, point,
                                    [&calls](int32_t) {
                                      ++calls;
                                      return 0;
                                    }),
            SND_Fail);
  EXPECT_EQ(calls, 1);
}

TEST_F(MusicSameTimeSyncTest, ALeadThatNeverFitsEndsTheSearch) {
  const CSndMusicSegment& segment = ReadSegment();
  int32_t point = 24000;
  int calls = 0;
  const int32_t now = 0;
  // Always one sample more than the time left, a beat at a time.
  EXPECT_EQ(SndFitSameTimeSyncPoint(segment, kSyncBeat, now, point,
                                    [&calls](int32_t at) {
                                      ++calls;
                                      return at - now + 1;
                                    }),
            SND_Fail);
  EXPECT_LE(calls, static_cast<int>(kSndMaxSameTimeSearches) + 1);
}

TEST_F(MusicSameTimeSyncTest, ABoundedSearchGivesUpOnALeadThatGrowsWithThePoint) {
  const CSndMusicSegment& segment = ReadSegment();
  int32_t point = 0;
  int calls = 0;
  // Immediate sync points move one sample past each lead; the lead keeps outgrowing them.
  EXPECT_EQ(SndFitSameTimeSyncPoint(segment, 0, -24000, point,
                                    [&calls](int32_t at) {
                                      ++calls;
                                      return at + 24001;
                                    }),
            SND_Fail);
  EXPECT_LE(calls, static_cast<int>(kSndMaxSameTimeSearches) + 1);
}

TEST_F(MusicSameTimeSyncTest, AnEntryThatCannotBeMadeIsRefused) {
  const CSndMusicSegment& segment = ReadSegment();
  int32_t point = 24000;
  EXPECT_EQ(SndFitSameTimeSyncPoint(segment, kSyncBeat, 0, point, [](int32_t) { return -1; }), SND_Fail);
}

} // namespace
} // namespace quill::test
