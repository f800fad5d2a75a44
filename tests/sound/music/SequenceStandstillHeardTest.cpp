// Playlists whose segments pass no time: a segment whose exit cue is its entry cue (or
// lies before it) puts the next segment on the very sample it was itself lined up on. A
// segment lined up again there only sounds over itself, at twice its level and more;
// looped, it would be lined up without end (or, its cues the wrong way round, never
// come to its point, the playlist standing still and silent). It is heard once, the
// playlist goes on to what follows, and a playlist that yields nothing else ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "MusicHeardSupport.h"
#include "sound/music/nodes/CSndMusicRandomSequenceContainer.h"

namespace quill::test {
namespace {

using namespace quill::tools;

constexpr SndUniqueID kStill = 7600;     // entry and exit cue at 0, 100 ms long
constexpr SndUniqueID kStillToo = 7610;  // the same, a level of its own
constexpr SndUniqueID kBackwards = 7620; // exit cue at 10 ms before the entry cue at 50 ms
constexpr SndUniqueID kMoving = 7630;    // entry cue at 0, exit cue at 100 ms
constexpr SndUniqueID kPlaylist = 7700;
constexpr float kLevelStill = 0.25f;
constexpr float kLevelStillToo = 0.125f;
constexpr float kLevelBackwards = 0.0625f;
constexpr float kLevelMoving = 0.5f;

struct StandstillCase {
  const char* name;
  // The root group (loop count, type) over leaves {segment, loop count}.
  uint16_t rootLoops;
  std::vector<std::pair<SndUniqueID, uint16_t>> leaves;
  float loudest; // the most heard at once
};

const StandstillCase kCases[] = {
    {"ASegmentLoopingForEver", 1, {{kStill, 0}}, kLevelStill},
    {"ASegmentInAGroupLoopingForEver", 0, {{kStill, 1}}, kLevelStill},
    {"TwoSegmentsTakingTurnsForEver", 0, {{kStill, 1}, {kStillToo, 1}}, kLevelStill + kLevelStillToo},
    // Played from its start, its exit cue comes 10 ms in: the second is lined up there, and
    // the third would come before the second's entry cue.
    {"CuesTheWrongWayRoundLoopingForEver", 1, {{kBackwards, 0}}, 2 * kLevelBackwards},
    // Its post-exit plays over the segment after it, once.
    {"ASegmentOfThreeLoopsThenOneThatMoves", 1, {{kStill, 3}, {kMoving, 1}}, kLevelStill + kLevelMoving},
};

class SequenceStandstillHeardTest : public MusicHeardTest,
                                    public ::testing::WithParamInterface<StandstillCase> {
protected:
  void SetUp() override {
    MusicHeardTest::SetUp();
    ASSERT_NE(Segment(kStill, kStill + 1, {{0.0, 100.0, kLevelStill}}, 0.0, 0.0, 100.0), nullptr);
    ASSERT_NE(Segment(kStillToo, kStillToo + 1, {{0.0, 100.0, kLevelStillToo}}, 0.0, 0.0, 100.0), nullptr);
    ASSERT_NE(Segment(kBackwards, kBackwards + 1, {{0.0, 100.0, kLevelBackwards}}, 50.0, 10.0, 100.0),
              nullptr);
    ASSERT_NE(Segment(kMoving, kMoving + 1, {{0.0, 100.0, kLevelMoving}}, 0.0, 100.0, 100.0), nullptr);
  }

  CSndMusicRandomSequenceContainer* Playlist(const StandstillCase& c) {
    SndMusicRandomSequenceDesc desc;
    SndMusicPlaylistItemDesc root;
    root.playlistItemID = 1;
    root.numChildren = static_cast<uint32_t>(c.leaves.size());
    root.loopCount = c.rootLoops;
    desc.playlist = {root};
    uint32_t id = 2;
    for (const auto& [segment, loops] : c.leaves) {
      if (std::find(desc.music.children.begin(), desc.music.children.end(), segment) ==
          desc.music.children.end()) {
        desc.music.children.push_back(segment);
      }
      SndMusicPlaylistItemDesc leaf;
      leaf.segmentID = segment;
      leaf.playlistItemID = id++;
      leaf.loopCount = loops;
      desc.playlist.push_back(leaf);
    }
    EXPECT_EQ(ReadItem(MusicRandomSequenceItem(kPlaylist, desc)), SND_Success);
    return Find<CSndMusicRandomSequenceContainer>(kPlaylist);
  }
};

TEST_P(SequenceStandstillHeardTest, NoSegmentSoundsOverItselfAndThePlaylistEnds) {
  CSndMusicRandomSequenceContainer* const container = Playlist(GetParam());
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(PlayNode(*container), SND_Success);
  uint32_t buffers = 0;
  for (; buffers < 40 && CSndMusicRenderer::Get()->GetNumTopLevelContexts() != 0; ++buffers) {
    Run(1);
  }
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u) << "the playlist ends";
  float loudest = 0.0f;
  for (const float sample : Heard()) {
    loudest = std::max(loudest, std::fabs(sample));
  }
  EXPECT_EQ(loudest, GetParam().loudest);
}

INSTANTIATE_TEST_SUITE_P(Playlists, SequenceStandstillHeardTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
