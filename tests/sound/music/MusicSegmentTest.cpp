// Segments from the bank: markers, duration and meter in samples, the sync points of
// every exit type and the entry positions of every entry type over a segment whose
// meter and markers are known, and the times that give no sample count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "MusicNodeSupport.h"
#include "platform/system/Random.h"
#include "sound/music/nodes/CSndMusicSegment.h"

namespace quill::test {
namespace {

using namespace quill::tools;

// Any nonzero ID would serve; the few-markers test also uses the next one up, so both segments can
// be in the index together.
constexpr SndUniqueID kSegment = 100;

// 120 beats a minute in 4/4: a beat of 0.5 s, a bar of 2 s; a grid of 250 ms from 100 ms.
// Entry cue at 500 ms, user cues at 1000 and 2000 ms, exit cue at 3000 ms, 3500 ms long.
SndMusicSegmentDesc KnownSegment() {
  SndMusicSegmentDesc desc;
  desc.music.meterOverride = 1;
  desc.music.tempo = 120.0f;
  desc.music.gridPeriodMs = 250.0;
  desc.music.gridOffsetMs = 100.0;
  desc.durationMs = 3500.0;
  // The first marker serves as the entry cue and the last as the exit cue; those between are user
  // cues. Positions handed to the segment count from the entry cue, so the user cues sit at 500
  // and 1500 ms and the exit at 2500 ms.
  desc.markers = {{1, 500.0}, {2, 1000.0}, {3, 2000.0}, {4, 3000.0}};
  return desc;
}

class MusicSegmentTest : public MusicNodeTest {
protected:
  // Uses EXPECT because gtest's ASSERT macros need a function that returns void, and this one
  // returns a reference.
  CSndMusicSegment& ReadKnown() {
    EXPECT_EQ(Read(MusicSegmentItem(kSegment, KnownSegment())), SND_Success);
    return *Find<CSndMusicSegment>(kSegment);
  }
};

TEST_F(MusicSegmentTest, TheBankTimesBecomeSamples) {
  const CSndMusicSegment& segment = ReadKnown();
  EXPECT_EQ(segment.GetDuration(), Ms(3500));
  ASSERT_EQ(segment.GetNumMarkers(), 4u);
  // The index is zero-based, so index 2 is the third marker, whose ID is 3.
  EXPECT_EQ(segment.GetMarker(2).markerID, 3u);
  EXPECT_EQ(segment.EntryCuePos(), Ms(500));
  EXPECT_EQ(segment.ExitCuePos(), Ms(3000));
  // Exit minus entry, 3000 - 500 ms; the post-exit below is the rest after the exit cue, 3500 -
  // 3000 ms.
  EXPECT_EQ(segment.ActiveDuration(), Ms(2500));
  EXPECT_EQ(segment.PostExitDuration(), Ms(500));
  const SndMeterInfo meter = segment.GetMeterInfo();
  // These counts fix the rate at 48 samples per millisecond: a 500 ms beat is 24000, and four of
  // them make the bar of 96000.
  EXPECT_EQ(meter.beatDuration, 24000);
  EXPECT_EQ(meter.barDuration, 96000);
  EXPECT_EQ(meter.gridPeriod, 12000);
  EXPECT_EQ(meter.gridOffset, 4800);
  // The range includes its start and excludes its end. From 0 to 1500 ms only the cue at 500 ms
  // counts: the entry cue at 0 is no user marker and the cue at 1500 ms lies on the open end.
  // Starting one sample after 500 ms drops that cue as well.
  EXPECT_EQ(segment.CountUserMarkers(0, Ms(1500)), 1u);
  EXPECT_EQ(segment.CountUserMarkers(Ms(500), Ms(1500)), 1u);
  EXPECT_EQ(segment.CountUserMarkers(Ms(500) + 1, Ms(2500)), 1u);
  EXPECT_EQ(segment.CountUserMarkers(Ms(500) + 1, Ms(1500)), 0u);
}

// A description without markers still yields an entry and an exit cue, both at 0, so nothing is
// active and the whole 1000 ms is post-exit.
TEST_F(MusicSegmentTest, ZeroMarkersKeepTwoAtZero) {
  SndMusicSegmentDesc desc;
  desc.durationMs = 1000.0;
  ASSERT_EQ(Read(MusicSegmentItem(kSegment, desc)), SND_Success);
  const CSndMusicSegment& segment = *Find<CSndMusicSegment>(kSegment);
  ASSERT_EQ(segment.GetNumMarkers(), 2u);
  EXPECT_EQ(segment.EntryCuePos(), 0);
  EXPECT_EQ(segment.ExitCuePos(), 0);
  EXPECT_EQ(segment.ActiveDuration(), 0);
  EXPECT_EQ(segment.PostExitDuration(), Ms(1000));
}

// Position and point are in samples from the entry cue, so negative values lie in the pre-entry.
struct SyncCase {
  const char* name;
  int32_t position;
  // The rows use 0 for immediate, 1 for grid, 2 for bar, 3 for beat, 4 for any marker, 5 for user
  // marker, 6 for entry cue and 7 for exit cue.
  uint32_t syncType;
  // When set, the pre-entry offers no point: immediate from -100 moves up to 0, and the entry cue
  // no longer counts as a marker to wait for.
  bool skipPreEntry;
  SNDRESULT result;
  int32_t point;
};

// Grid points lie at 4800 + n * 12000, so 5000 goes to 16800, while a position already on a point
// keeps it. A user marker must instead lie strictly after the position. The active part is 120000
// samples long: from 100000 the next bar would be 192000, past the exit, so the search fails.
// Position 120000 itself can still sync to the exit cue, but one sample later even immediate
// fails.
const SyncCase kSyncCases[] = {
    {"immediate", 5000, 0, false, SND_Success, 5000},
    {"immediate_held_at_the_start", -30000, 0, false, SND_Success, -Ms(500)},
    {"immediate_skipping_the_pre_entry", -100, 0, true, SND_Success, 0},
    {"grid_from_inside", 5000, 1, false, SND_Success, 16800},
    {"grid_before_its_offset", 0, 1, false, SND_Success, 4800},
    {"grid_on_a_point", 16800, 1, false, SND_Success, 16800},
    {"bar_at_the_start", 0, 2, false, SND_Success, 0},
    {"bar_just_after", 1, 2, false, SND_Success, 96000},
    {"bar_past_the_exit", 100000, 2, false, SND_Fail, 0},
    {"beat", 24001, 3, false, SND_Success, 48000},
    {"marker_in_the_pre_entry", -10000, 4, false, SND_Success, 0},
    {"marker_skipping_the_pre_entry", -10000, 4, true, SND_Success, Ms(500)},
    {"marker_after_the_entry", 1, 4, false, SND_Success, Ms(500)},
    {"marker_the_exit", Ms(1600), 4, false, SND_Success, Ms(2500)},
    {"user_marker_strictly_after", Ms(500), 5, false, SND_Success, Ms(1500)},
    {"user_marker_none_left", Ms(1500), 5, false, SND_Fail, 0},
    {"entry_cue_at_the_start", 0, 6, false, SND_Success, 0},
    {"entry_cue_from_the_pre_entry", -500, 6, false, SND_Success, 0},
    {"entry_cue_once_started", 1, 6, false, SND_Fail, 0},
    {"entry_cue_skipping_the_pre_entry", 0, 6, true, SND_Fail, 0},
    {"exit_cue", 500, 7, false, SND_Success, Ms(2500)},
    {"exit_cue_at_the_exit", Ms(2500), 7, false, SND_Success, Ms(2500)},
    {"past_the_active_part", Ms(2500) + 1, 0, false, SND_Fail, 0},
    {"unknown_type", 0, 8, false, SND_Fail, 0},
};

class MusicSyncTest : public MusicSegmentTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(MusicSyncTest, ExitSyncPositions) {
  const SyncCase& c = GetParam();
  const CSndMusicSegment& segment = ReadKnown();
  // No row expects -1, so a success that leaves the output unwritten shows up in the comparison.
  int32_t point = -1;
  ASSERT_EQ(segment.GetExitSyncPos(c.position, c.syncType, c.skipPreEntry, point), c.result);
  // The point in a failing row is only a filler and is not compared.
  if (c.result == SND_Success) {
    EXPECT_EQ(point, c.point);
  }
}

// gtest needs each name to be unique and made of letters, digits and underscores, hence the style
// of the name column.
INSTANTIATE_TEST_SUITE_P(Types, MusicSyncTest, ::testing::ValuesIn(kSyncCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct EntryCase {
  const char* name;
  uint32_t entryType;
  int32_t sourcePosition;
  SNDRESULT result;
  int32_t position;
};

// Same time carries the source position over unchanged, pre-entry included, but must fall before
// the exit cue: 2500 ms is refused here although an exit sync accepts it.
const EntryCase kEntryCases[] = {
    {"entry_cue", 0, 5000, SND_Success, 0},
    {"same_time", 1, 5000, SND_Success, 5000},
    {"same_time_in_the_pre_entry", 1, -5000, SND_Success, -5000},
    {"same_time_past_the_active_part", 1, Ms(2500), SND_Fail, 0},
    {"unknown_type", 4, 0, SND_Fail, 0},
};

class MusicEntryTest : public MusicSegmentTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(MusicEntryTest, EntryPositions) {
  const EntryCase& c = GetParam();
  const CSndMusicSegment& segment = ReadKnown();
  int32_t position = -1;
  ASSERT_EQ(segment.GetEntryPos(c.entryType, c.sourcePosition, position), c.result);
  if (c.result == SND_Success) {
    EXPECT_EQ(position, c.position);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, MusicEntryTest, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicSegmentTest, ARandomMarkerIsNeverTheExitCue) {
  const CSndMusicSegment& segment = ReadKnown();
  // A fixed seed keeps the draws repeatable; 300 rounds over at most three candidates make a
  // missed marker very unlikely.
  plat::SRand(7);
  std::set<int32_t> anyMarker;
  std::set<int32_t> userMarker;
  for (int i = 0; i < 300; ++i) {
    int32_t position = -1;
    ASSERT_EQ(segment.GetEntryPos(2, 0, position), SND_Success);
    anyMarker.insert(position);
    ASSERT_EQ(segment.GetEntryPos(3, 0, position), SND_Success);
    userMarker.insert(position);
  }
  // Type 2 draws from the entry cue and the user cues, type 3 from the user cues alone; neither
  // may yield the exit at 2500 ms.
  EXPECT_EQ(anyMarker, (std::set<int32_t>{0, Ms(500), Ms(1500)}));
  EXPECT_EQ(userMarker, (std::set<int32_t>{Ms(500), Ms(1500)}));
}

TEST_F(MusicSegmentTest, RandomEntriesWithFewMarkersLandOnTheEntryCue) {
  SndMusicSegmentDesc two;
  two.durationMs = 1000.0;
  two.markers = {{1, 100.0}, {2, 900.0}};
  SndMusicSegmentDesc one;
  one.durationMs = 1000.0;
  one.markers = {{1, 300.0}};
  ASSERT_EQ(Read(MusicSegmentItem(kSegment, two)), SND_Success);
  ASSERT_EQ(Read(MusicSegmentItem(kSegment + 1, one)), SND_Success);
  int32_t position = -1;
  // With only an entry and an exit cue there is no user marker to draw, so type 3 succeeds with
  // the entry cue rather than failing.
  EXPECT_EQ(Find<CSndMusicSegment>(kSegment)->GetEntryPos(3, 0, position), SND_Success);
  EXPECT_EQ(position, 0);
  // One marker is entry and exit cue at once: no marker but the exit to pick from.
  position = -1;
  EXPECT_EQ(Find<CSndMusicSegment>(kSegment + 1)->GetEntryPos(2, 0, position), SND_Success);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(Find<CSndMusicSegment>(kSegment + 1)->ActiveDuration(), 0);
}

TEST_F(MusicSegmentTest, NearestMarkerTakesTheEarlierOnATie) {
  const CSndMusicSegment& segment = ReadKnown();
  EXPECT_EQ(segment.GetNearestMarkerPos(Ms(200)), 0);
  EXPECT_EQ(segment.GetNearestMarkerPos(Ms(300)), Ms(500));
  EXPECT_EQ(segment.GetNearestMarkerPos(Ms(250)), 0); // halfway between entry and first user cue
  // Positions outside the markers go to the end ones: the entry cue before the start, the exit cue
  // past the end.
  EXPECT_EQ(segment.GetNearestMarkerPos(-Ms(2000)), 0);
  EXPECT_EQ(segment.GetNearestMarkerPos(Ms(9000)), Ms(2500));
}

struct RefusedTimeCase {
  const char* name;
  double durationMs;
  double markerMs;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// At 48 samples per millisecond, 44739243 ms is 2147483664 samples, 17 more than a signed 32-bit
// count holds; its negative is 16 below the lowest.
const RefusedTimeCase kRefusedTimes[] = {
    {"duration_not_a_number", kNaN, 0.0},           {"duration_infinite", kInf, 0.0},
    {"duration_past_32_bits", 44739243.0, 0.0},     {"marker_not_a_number", 1000.0, kNaN},
    {"marker_before_32_bits", 1000.0, -44739243.0},
};

class MusicSegmentTimeTest : public MusicSegmentTest,
                             public ::testing::WithParamInterface<RefusedTimeCase> {};

TEST_P(MusicSegmentTimeTest, TimesWithoutASampleCountAreRefused) {
  SndMusicSegmentDesc desc;
  desc.durationMs = GetParam().durationMs;
  // The first marker is valid in every row, so the refusal comes from the one bad time in the row.
  desc.markers = {{1, 0.0}, {2, GetParam().markerMs}};
  EXPECT_EQ(Read(MusicSegmentItem(kSegment, desc)), SND_Fail);
  // A refused segment must not stay findable under its ID.
  EXPECT_EQ(Find<CSndMusicSegment>(kSegment), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Times, MusicSegmentTimeTest, ::testing::ValuesIn(kRefusedTimes),
                         [](const auto& info) { return std::string(info.param.name); });

// The accepted side of the limit: one millisecond more is the duration refused in the table above.
TEST_F(MusicSegmentTest, TheLongestTimeThatFitsIsKept) {
  SndMusicSegmentDesc desc;
  desc.durationMs = 44739242.0; // 2147483616 samples
  ASSERT_EQ(Read(MusicSegmentItem(kSegment, desc)), SND_Success);
  EXPECT_EQ(Find<CSndMusicSegment>(kSegment)->GetDuration(), 2147483616);
}

} // namespace
} // namespace quill::test
